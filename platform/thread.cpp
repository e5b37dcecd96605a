// Threads of the library over std::thread, with start failures turned into results and whatever
// escapes a thread's body kept from ending the process.
#include "platform/thread.h"

#include <cxxabi.h>

#include <new>
#include <system_error>
#include <thread>

#include "platform/write_now.h"

struct PlThread {
    std::thread thread;
};

namespace {

// Plain storage: a thread-local flag has nothing to register at a thread's first use.
thread_local bool t_refused_for_memory = false;

// A thread's body runs here. std::thread ends the whole process (std::terminate) for anything that
// leaves a thread's function, and a failure of a background thread must never take the session, the
// instrument's power-off and the user's files with it: the thread ends instead, said on standard error
// in words that need no memory. Bodies that someone waits on turn their failures into a status of
// their own before this; this is the last stop.
void run_body(pl_thread_fn fn, void *arg)
{
    try {
        fn(arg);
    } catch (abi::__forced_unwind &) {
        throw;   // a thread being cancelled goes on unwinding
    } catch (const std::bad_alloc &) {
        pl_say_now("A thread of the program ran out of memory and ended\n");
    } catch (...) {
        pl_say_now("A thread of the program ended on a failure it did not handle\n");
    }
}

// Inside the handler of a failed std::thread start: whether memory refused it (the state handed to the
// thread, or the system's EAGAIN for a thread it has no room for).
bool refused_for_memory()
{
    try {
        throw;
    } catch (const std::bad_alloc &) {
        return true;
    } catch (const std::system_error &e) {
        return e.code() == std::errc::resource_unavailable_try_again || e.code() == std::errc::not_enough_memory;
    } catch (...) {
        return false;
    }
}

}  // namespace

PlThread *pl_thread_start(pl_thread_fn fn, void *arg)
{
    t_refused_for_memory = false;
    if (!fn)
        return nullptr;
    PlThread *t = new (std::nothrow) PlThread;
    if (!t) {
        t_refused_for_memory = true;
        return nullptr;
    }
    try {
        t->thread = std::thread(run_body, fn, arg);
    } catch (...) {
        t_refused_for_memory = refused_for_memory();
        delete t;
        return nullptr;
    }
    return t;
}

void pl_thread_join(PlThread *thread)
{
    if (!thread)
        return;
    if (thread->thread.joinable())
        thread->thread.join();
    delete thread;
}

bool pl_thread_start_detached(pl_thread_fn fn, void *arg)
{
    t_refused_for_memory = false;
    if (!fn)
        return false;
    try {
        std::thread(run_body, fn, arg).detach();
    } catch (...) {
        t_refused_for_memory = refused_for_memory();
        return false;
    }
    return true;
}

bool pl_thread_refused_for_memory()
{
    return t_refused_for_memory;
}
