// Events with manual or automatic reset over a mutex and a condition variable, waitable timers,
// the wait for the first of several events, and the registry of named events.
#include "platform/event.h"

#include "platform/clock.h"

#include <algorithm>
#include <atomic>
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
    int64_t due_us = 0;   // an armed timer: the library time (pl_clock_us) it becomes signalled; 0 none
};

namespace {

using Clock = std::chrono::steady_clock;

// A timer's real waking time is worked out from the time scale when a wait starts; a scale changed
// meanwhile is caught by looking again at least this often while a timer is armed.
constexpr auto kTimerRecheck = std::chrono::milliseconds(100);
constexpr int64_t kTimerMaxMs = int64_t(1) << 40;

// The waits for the first of several events share one condition: every set and every arming wakes
// them, and each looks at its own list again. While none waits, a set does not touch it.
struct AnyWaiters {
    std::mutex lock;
    std::condition_variable changed;
    std::atomic<int> waiting{0};
};

AnyWaiters &any_waiters()
{
    // Made in place, never destroyed (it lives for the process, like the waits on it), and never on
    // the heap: every event's set comes here, and a set where memory has run out must not throw.
    alignas(AnyWaiters) static unsigned char room[sizeof(AnyWaiters)];
    static AnyWaiters *w = new (room) AnyWaiters;
    return *w;
}

void wake_any_waiters()
{
    AnyWaiters &w = any_waiters();
    if (w.waiting.load() == 0)
        return;
    // Taking the lock once orders this wake after a waiter's look at its list (it holds the lock
    // from that look until it sleeps), so no wake is lost.
    { std::lock_guard<std::mutex> hold(w.lock); }
    w.changed.notify_all();
}

// Whether the event is signalled; a timer whose time has come becomes so. The caller holds its lock.
bool signalled(PlEvent *ev)
{
    if (!ev->set && ev->due_us != 0 && pl_clock_us() >= ev->due_us) {
        ev->set = true;
        ev->due_us = 0;
    }
    return ev->set;
}

// The wait that takes a signalled automatic event resets it. The caller holds its lock.
void take(PlEvent *ev)
{
    if (!ev->manual)
        ev->set = false;
}

// When a wait must look again: at until, or sooner when the event is an armed timer.
Clock::time_point timer_wake(const PlEvent *ev, Clock::time_point until)
{
    if (ev->due_us == 0)
        return until;
    const int64_t left_ms = (ev->due_us - pl_clock_us() + 999) / 1000;
    const Clock::time_point now = Clock::now();
    const Clock::time_point at = now + std::min<Clock::duration>(std::chrono::milliseconds(pl_real_ms(left_ms)),
                                                                 kTimerRecheck);
    return std::min(at, until);
}

Clock::time_point deadline_of(int64_t timeout_ms)
{
    return Clock::now() + std::chrono::milliseconds(pl_real_ms(timeout_ms));
}

}  // namespace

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
    wake_any_waiters();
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
    return signalled(ev);
}

PlWaitResult pl_event_wait(PlEvent *ev, int64_t timeout_ms)
{
    if (!ev)
        return PL_WAIT_FAILED;
    const bool forever = timeout_ms < 0;
    const Clock::time_point deadline = forever ? Clock::time_point{} : deadline_of(timeout_ms);
    std::unique_lock<std::mutex> hold(ev->lock);
    while (!signalled(ev)) {
        if (forever && ev->due_us == 0) {
            ev->changed.wait(hold);
            continue;
        }
        if (!forever && Clock::now() >= deadline)
            return PL_WAIT_TIMEOUT;
        ev->changed.wait_until(hold, timer_wake(ev, forever ? Clock::now() + kTimerRecheck : deadline));
    }
    take(ev);
    return PL_WAIT_SIGNALLED;
}

PlWaitResult pl_event_wait_any(PlEvent *const *events, int count, int64_t timeout_ms, int *which)
{
    if (!events || count < 1)
        return PL_WAIT_FAILED;
    for (int i = 0; i < count; ++i)
        if (!events[i])
            return PL_WAIT_FAILED;
    const bool forever = timeout_ms < 0;
    const Clock::time_point deadline = forever ? Clock::time_point{} : deadline_of(timeout_ms);
    AnyWaiters &w = any_waiters();
    w.waiting.fetch_add(1);
    PlWaitResult result = PL_WAIT_TIMEOUT;
    {
        std::unique_lock<std::mutex> hold(w.lock);
        for (;;) {
            int found = -1;
            bool timers = false;
            Clock::time_point wake = forever ? Clock::now() + kTimerRecheck : deadline;
            for (int i = 0; i < count && found < 0; ++i) {
                PlEvent *ev = events[i];
                std::lock_guard<std::mutex> ev_hold(ev->lock);
                if (signalled(ev)) {
                    take(ev);
                    found = i;
                } else if (ev->due_us != 0) {
                    timers = true;
                    wake = timer_wake(ev, wake);
                }
            }
            if (found >= 0) {
                if (which)
                    *which = found;
                result = PL_WAIT_SIGNALLED;
                break;
            }
            if (!forever && Clock::now() >= deadline)
                break;
            if (forever && !timers)
                w.changed.wait(hold);
            else
                w.changed.wait_until(hold, wake);
        }
    }
    w.waiting.fetch_sub(1);
    return result;
}

PlEvent *pl_timer_create()
{
    return pl_event_create(true, false);
}

bool pl_timer_arm(PlEvent *timer, int64_t delay_ms)
{
    if (!timer)
        return false;
    const int64_t delay = std::clamp<int64_t>(delay_ms, 0, kTimerMaxMs);
    {
        std::lock_guard<std::mutex> hold(timer->lock);
        timer->set = false;
        timer->due_us = std::max<int64_t>(pl_clock_us() + delay * 1000, 1);
    }
    // Waits already under way worked out their waking time without this arming.
    timer->changed.notify_all();
    wake_any_waiters();
    return true;
}

namespace {

struct Registry {
    std::mutex lock;
    std::map<std::string, PlEvent *, std::less<>> events;   // looked up by the name's text, taking no memory
};

Registry &registry()
{
    // Made in place, never destroyed (it lives for the process, like the events it holds), and never
    // on the heap: a look-up takes no memory, and a first opening short of memory answers null.
    alignas(Registry) static unsigned char room[sizeof(Registry)];
    static Registry *reg = new (room) Registry;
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
