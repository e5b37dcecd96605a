// Events with manual or automatic reset over a mutex and a condition variable, and the registry of
// named events.
#include "platform/event.h"

#include "platform/clock.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <new>
#include <string>

struct PlEvent {
    std::mutex lock;
    std::condition_variable changed;
    bool manual = false;
    bool set = false;
};

PlEvent *pl_event_create(bool manual, bool initially_set)
{
    PlEvent *ev = new (std::nothrow) PlEvent;
    if (ev) {
        ev->manual = manual;
        ev->set = initially_set;
    }
    return ev;
}

void pl_event_destroy(PlEvent *ev) { delete ev; }

void pl_event_set(PlEvent *ev)
{
    if (!ev)
        return;
    {
        std::lock_guard<std::mutex> hold(ev->lock);
        ev->set = true;
    }
    if (ev->manual)
        ev->changed.notify_all();
    else
        ev->changed.notify_one();
}

void pl_event_reset(PlEvent *ev)
{
    if (!ev)
        return;
    std::lock_guard<std::mutex> hold(ev->lock);
    ev->set = false;
}

bool pl_event_is_set(PlEvent *ev)
{
    if (!ev)
        return false;
    std::lock_guard<std::mutex> hold(ev->lock);
    return ev->set;
}

PlWaitResult pl_event_wait(PlEvent *ev, int64_t timeout_ms)
{
    if (!ev)
        return PL_WAIT_FAILED;
    std::unique_lock<std::mutex> hold(ev->lock);
    auto is_set = [ev] { return ev->set; };
    if (timeout_ms < 0) {
        ev->changed.wait(hold, is_set);
    } else {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(pl_real_ms(timeout_ms));
        if (!ev->changed.wait_until(hold, deadline, is_set))
            return PL_WAIT_TIMEOUT;
    }
    if (!ev->manual)
        ev->set = false;
    return PL_WAIT_SIGNALLED;
}

namespace {

struct Registry {
    std::mutex lock;
    std::map<std::string, PlEvent *> events;
};

Registry &registry()
{
    static Registry *reg = new Registry;   // lives for the process, like the events it holds
    return *reg;
}

}  // namespace

PlEvent *pl_event_open_named(const char *name, bool manual, bool initially_set, bool *created)
{
    if (created)
        *created = false;
    if (!name)
        return nullptr;
    Registry &reg = registry();
    std::lock_guard<std::mutex> hold(reg.lock);
    auto found = reg.events.find(name);
    if (found != reg.events.end())
        return found->second;
    PlEvent *ev = pl_event_create(manual, initially_set);
    if (!ev)
        return nullptr;
    try {
        reg.events.emplace(name, ev);
    } catch (...) {
        pl_event_destroy(ev);
        return nullptr;
    }
    if (created)
        *created = true;
    return ev;
}

PlEvent *pl_event_find_named(const char *name)
{
    if (!name)
        return nullptr;
    Registry &reg = registry();
    std::lock_guard<std::mutex> hold(reg.lock);
    auto found = reg.events.find(name);
    return found == reg.events.end() ? nullptr : found->second;
}
