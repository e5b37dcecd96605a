// A test program whose memory can run out on purpose: while refusing, operator new throws
// std::bad_alloc on every thread but the one that asked (the test's own, which goes on checking), as
// when the process's memory has run out under the simulated devices' threads; or, on the test's own
// thread, one chosen request fails, as when memory ran out at that one step of what the test calls.
#pragma once

#include <cstddef>

namespace refused_memory {

// From the test's own thread: refuse (true) or give (false) the other threads' memory.
void refuse_other_threads(bool refuse);
// How many requests of the other threads have been refused so far.
long refused_to_other_threads();

// Counts the calling thread's requests from now on, and refuses the one numbered `at` (from 0) of
// them, that one only (-1: none, only counting).
void refuse_on_this_thread_once(long at);
// The calling thread's requests counted since refuse_on_this_thread_once; the count stops (and no
// request is refused any more) with stop_on_this_thread.
long requests_on_this_thread();
void stop_on_this_thread();

// Runs f with the calling thread's first request refused: how many requests it made (0: it took no
// memory), and in *threw whether it threw.
template <class F>
long requests_with_the_first_refused(F &&f, bool *threw)
{
    *threw = false;
    refuse_on_this_thread_once(0);
    try {
        f();
    } catch (...) {
        *threw = true;
    }
    const long requests = requests_on_this_thread();
    stop_on_this_thread();
    return requests;
}

// A print hook (u_print_hook = refused_memory::keep_said) that keeps what is said in a buffer of its
// own, so that saying takes no memory while it is refused; what it kept (cut at 8 KB) since
// forget_said.
int keep_said(const char *format, ...);
const char *said();
size_t said_length();
void forget_said();

// The descriptors the process holds now, which a step refused its memory must not leave more of.
int open_descriptors();

}  // namespace refused_memory
