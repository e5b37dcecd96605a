// Threads of the library: start one (joinable or detached) without letting an exception escape, and
// run its body so that nothing that escapes it ends the process.
#pragma once

struct PlThread;   // opaque joinable thread

using pl_thread_fn = void (*)(void *arg);

// Starts fn(arg) on a new thread; null when the system refuses. What escapes fn ends that thread
// only, said on standard error.
PlThread *pl_thread_start(pl_thread_fn fn, void *arg);
// Whether the last start this thread asked for (pl_thread_start or pl_thread_start_detached) was
// refused for want of memory: the thread's record, or the system's resources for a thread (its stack
// is memory the system maps, and a refused mapping is its "resources temporarily unavailable").
bool pl_thread_refused_for_memory();
// Waits for the thread to end and releases it.
void pl_thread_join(PlThread *thread);
// Starts fn(arg) on a new thread that runs on its own until it returns or the process ends (or
// something escapes fn, as above); false when the system refuses.
bool pl_thread_start_detached(pl_thread_fn fn, void *arg);
