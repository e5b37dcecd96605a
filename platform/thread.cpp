// Threads of the library over std::thread, with start failures turned into results and whatever
// escapes a thread's body kept from ending the process.
#include "platform/thread.h"

#include <cxxabi.h>

#include <new>
#include <thread>

#include "platform/write_now.h"

struct PlThread {
    std::thread thread;
};

namespace {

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

}  // namespace

PlThread *pl_thread_start(pl_thread_fn fn, void *arg)
{
    if (!fn)
        return nullptr;
    PlThread *t = new (std::nothrow) PlThread;
    if (!t)
        return nullptr;
    try {
        t->thread = std::thread(run_body, fn, arg);
    } catch (...) {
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
    if (!fn)
        return false;
    try {
        std::thread(run_body, fn, arg).detach();
    } catch (...) {
        return false;
    }
    return true;
}
