// Threads of the library over std::thread, with start failures turned into results.
#include "platform/thread.h"

#include <new>
#include <thread>

struct PlThread {
    std::thread thread;
};

PlThread *pl_thread_start(pl_thread_fn fn, void *arg)
{
    if (!fn)
        return nullptr;
    PlThread *t = new (std::nothrow) PlThread;
    if (!t)
        return nullptr;
    try {
        t->thread = std::thread(fn, arg);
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
        std::thread(fn, arg).detach();
    } catch (...) {
        return false;
    }
    return true;
}
