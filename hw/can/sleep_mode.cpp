// Sleep mode: the watching thread, its start and stop, and the Reset that every SDO transfer gives.
#include "hw/can/sleep_mode.h"

#include <atomic>
#include <mutex>

#include "config/sb_predicates.h"
#include "core/err.h"
#include "core/hooks.h"
#include "hw/can/can_event_codes.h"
#include "hw/can/can_events.h"
#include "hw/can/can_sdo.h"
#include "platform/event.h"
#include "platform/thread.h"

namespace {

constexpr int64_t kStopWaitMs = 5000;
constexpr int64_t kPostPeriodMs = 1000;

// The timer and the four events. Other threads set Exit and Reset whenever they like, so once made
// they are kept for the whole process: a thread's end never closes what someone may still set.
struct SleepObjects {
    PlEvent *timer = nullptr;    // manual reset
    PlEvent *exit = nullptr;     // manual, made clear
    PlEvent *reset = nullptr;    // manual, made clear
    PlEvent *wakeup = nullptr;   // manual, made set
    PlEvent *sleep = nullptr;    // manual, made clear
};

std::mutex objects_lock;   // making the objects
SleepObjects objects;      // objects_lock
std::atomic<PlEvent *> reset_signal{nullptr};

// The thread, from its start until it is joined; the lock is held across a stop's wait, and the
// thread itself never takes it.
std::mutex state_lock;
PlThread *thread = nullptr;   // state_lock
PlEvent *thread_done = nullptr;   // set by the thread as its last act; made once, kept

// Makes the objects still missing; ERR_NO_MEM with the failing one's message. objects_lock held.
int32_t make_objects()
{
    struct Wanted {
        PlEvent **slot;
        bool timer, set;
        const char *message;
    };
    const Wanted wanted[] = {
        {&objects.timer, true, false, "Error creating Sleep Mode Timer (%s)\n"},
        {&objects.exit, false, false, "Error creating Sleep Mode Exit Event (%s)\n"},
        {&objects.reset, false, false, "Error creating Sleep Mode Reset Event (%s)\n"},
        {&objects.wakeup, false, true, "Error creating Sleep Mode Wakeup Event (%s)\n"},
        {&objects.sleep, false, false, "Error creating Sleep Mode Sleep Event (%s)\n"},
    };
    for (const Wanted &w : wanted) {
        if (*w.slot != nullptr)
            continue;
        *w.slot = w.timer ? pl_timer_create() : pl_event_create(true, w.set);
        if (*w.slot == nullptr) {
            // The only way an event cannot be had is memory running out, said in words.
            u_print_hook(w.message, "Out of memory");
            return ERR_NO_MEM;
        }
    }
    reset_signal = objects.reset;
    return NO_ERROR;
}

SleepObjects the_objects()
{
    std::lock_guard<std::mutex> hold(objects_lock);
    return objects;
}

void signal_reset()
{
    pl_event_set(reset_signal.load());
}

// Posts one sleep request under the event lock, as the processing of the queues takes it.
void post_sleep_request()
{
    std::lock_guard<std::mutex> hold(can_event_mutex);
    can_queue_pdo_event(can_pdo_event_t{uint32_t(CAN_EVENT_SLEEP), can_pdo_rec_t{}});
}

void run(void *arg)
{
    // Whatever ends the watch, the thread says it is done: a stop waits for that.
    try {
        sleep_mode_thread(static_cast<const sysInfo *>(arg));
    } catch (...) {
        // Its requests take no memory of their own, and what they say needs none: nothing is left
        // to tell but its end.
    }
    // The transfers stop restarting a timer nobody watches; then the thread is known to be done.
    can_sleep_reset_hook = nullptr;
    pl_event_set(thread_done);
}

// Joins the known thread when it has ended. state_lock held.
void reap_ended()
{
    if (thread != nullptr && pl_event_is_set(thread_done)) {
        pl_thread_join(thread);
        thread = nullptr;
    }
}

}  // namespace

int32_t sleep_mode_is_enabled(const sysInfo *si)
{
    return sb_inst_has_sleep_mode(si) && si->sleepTimeout > 0 ? 1 : 0;
}

int32_t sleep_mode_thread(const sysInfo *si)
{
    {
        std::lock_guard<std::mutex> hold(objects_lock);
        const int32_t status = make_objects();
        if (status != NO_ERROR)
            return status;
    }
    const SleepObjects o = the_objects();
    const int64_t sleep_ms = int64_t(si != nullptr ? si->sleepTimeout : 0) * 1000;
    PlEvent *const watching[] = {o.exit, o.reset, o.timer};   // in order of priority
    PlEvent *const posting[] = {o.exit, o.sleep};
    PlEvent *const asleep[] = {o.exit, o.wakeup};
    enum { kExit = 0, kReset = 1, kTimer = 2 };
    while (!pl_event_is_set(o.exit)) {
        // Every pass starts the full time again.
        if (!pl_timer_arm(o.timer, sleep_ms)) {
            u_print_hook("Error setting Sleep Mode timer (%d)\n", EINVAL);
            return ERR_SLEEP_TIMER_SET;
        }
        int which = kExit;
        if (pl_event_wait_any(watching, 3, PL_WAIT_FOREVER, &which) != PL_WAIT_SIGNALLED || which == kExit)
            break;
        if (which == kReset) {
            pl_event_reset(o.reset);
            continue;
        }
        // The time passed without a transfer: a request every second until Exit or Sleep. Transfers
        // meanwhile do not stop it; Reset is only looked at while watching.
        pl_event_reset(o.sleep);
        do
            post_sleep_request();
        while (pl_event_wait_any(posting, 2, kPostPeriodMs, &which) == PL_WAIT_TIMEOUT);
        if (!pl_event_is_set(o.exit)) {
            pl_event_reset(o.wakeup);
            if (pl_event_wait_any(asleep, 2, PL_WAIT_FOREVER, &which) == PL_WAIT_SIGNALLED && which == 1)
                pl_event_reset(o.wakeup);
        }
        pl_event_reset(o.sleep);
    }
    return NO_ERROR;
}

int32_t sleep_mode_start(sysInfo *si)
{
    if (!sleep_mode_is_enabled(si))
        return NO_ERROR;
    std::lock_guard<std::mutex> hold(state_lock);
    reap_ended();
    // A thread still known runs, or was told to end and has not yet: never a second one beside it.
    if (thread != nullptr)
        return NO_ERROR;
    {
        std::lock_guard<std::mutex> objects_hold(objects_lock);
        if (int32_t status = make_objects())
            return status;
        // As the thread would find freshly made objects.
        pl_event_reset(objects.exit);
        pl_event_reset(objects.reset);
        pl_event_set(objects.wakeup);
        pl_event_reset(objects.sleep);
    }
    if (thread_done == nullptr)
        thread_done = pl_event_create(true, false);
    if (thread_done != nullptr) {
        pl_event_reset(thread_done);
        can_sleep_reset_hook = signal_reset;
        thread = pl_thread_start(run, si);
    }
    if (thread == nullptr) {
        can_sleep_reset_hook = nullptr;
        u_print_hook("Failed to start Sleep Mode thread\n");
        // An event or a thread is refused only for want of memory (its record, or the stack the
        // system maps for it).
        return thread_done == nullptr || pl_thread_refused_for_memory() ? ERR_NO_MEM : ERR_CREATE_THREAD;
    }
    return NO_ERROR;
}

bool sleep_mode_stop()
{
    std::lock_guard<std::mutex> hold(state_lock);
    reap_ended();
    if (thread == nullptr)
        return false;
    pl_event_set(the_objects().exit);
    if (pl_event_wait(thread_done, kStopWaitMs) == PL_WAIT_SIGNALLED)
        reap_ended();
    return true;
}

bool sleep_mode_is_running()
{
    std::lock_guard<std::mutex> hold(state_lock);
    reap_ended();
    return thread != nullptr;
}
