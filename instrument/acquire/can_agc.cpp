// The CAN gain control's module: applicability, the thread's start and bounded stop, the counted
// suspend, and the mode the main thread reads while the thread may clear it.
#include "instrument/acquire/can_agc.h"

#include <atomic>

#include "config/sb_predicates.h"
#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/util_time.h"
#include "hw/can/can_accessory.h"
#include "instrument/acquire/ac_llc.h"
#include "instrument/camera/fg.h"
#include "platform/event.h"
#include "platform/thread.h"

can_agc_frames_t can_agc_frames = {fg_grab_frames, fg_copy_frame, fg_copy_fb};

namespace {

constexpr int64_t STOP_WAIT_MS = 5000;
constexpr uint8_t INVERTED = 1;   // the wheel's level as the light control reads and writes it
constexpr uint8_t ALIGN_MODE = 1;

// Written by the main thread only, except the active mode (cleared by a thread that fails) and
// the last status (set by the thread before it signals done).
struct AgcState {
    PlThread *thread = nullptr;
    // Whether a thread is known: the CAN layer asks it from the thread itself (its level writes).
    std::atomic<bool> known{false};
    PlEvent *stop = nullptr;
    PlEvent *done = nullptr;   // set by the thread as it ends; lives for the process
    std::atomic<uint32_t> active{0};
    uint32_t requested = 0;
    int32_t suspends = 0;
    std::atomic<int32_t> last_status{0};
};

AgcState &state()
{
    static AgcState s;
    return s;
}

// A thread that could not start: its status stands for it, as an ended thread's does.
int32_t start_failed(int32_t status)
{
    state().last_status = status;
    return status;
}

// Joins a thread that has ended, so that a new one may start.
void reap_ended()
{
    AgcState &s = state();
    if (s.thread != nullptr && s.done != nullptr && pl_event_is_set(s.done)) {
        pl_thread_join(s.thread);
        s.thread = nullptr;
        s.known = false;
    }
}

}  // namespace

bool can_agc_applicable(const sysInfo *si)
{
    return si != nullptr && si->instrBdType == IB_CAN &&
           sb_code_in(si->systemType, {SYSTEM_HVT_CAN, SYSTEM_ARDEN_PH, SYSTEM_RDX_CAN, SYSTEM_TFXSI_CAN,
                                       SYSTEM_WSHVT_CAN, SYSTEM_TRU_CAN}) &&
           sb_inst_has_focus_ndw(si);
}

int32_t can_agc_init()
{
    AgcState &s = state();
    if (s.stop == nullptr)
        s.stop = pl_event_create(true, false);
    if (s.done == nullptr)
        s.done = pl_event_create(true, false);
    if (s.stop == nullptr || s.done == nullptr) {
        // An event is refused only for want of memory: the failure says so.
        u_log_stamped("%s: Error creating event object\n", "can_agc_init");
        return ERR_NO_MEM;
    }
    s.active = 0;
    s.requested = 0;
    s.suspends = 0;
    return NO_ERROR;
}

int32_t can_agc_start_thread(sysInfo *si)
{
    AgcState &s = state();
    reap_ended();
    if (s.done == nullptr)
        s.done = pl_event_create(true, false);
    // A thread that did not stop is still known: a second one would share its frames and wheel.
    if (s.thread != nullptr || s.done == nullptr) {
        u_log_stamped("%s: Failed to create AGC thread\n", "can_agc_start_thread");
        return s.thread != nullptr ? ERR_INTERNAL_WX : start_failed(ERR_NO_MEM);
    }
    if (s.stop != nullptr)
        pl_event_reset(s.stop);
    pl_event_reset(s.done);
    s.last_status = NO_ERROR;   // a new thread: an earlier one's status no longer answers for it
    s.known = true;
    s.thread = pl_thread_start(can_agc_thread_func, si);
    if (s.thread == nullptr) {
        const bool no_memory = pl_thread_refused_for_memory();
        s.known = false;
        u_log_stamped("%s: Failed to create AGC thread\n", "can_agc_start_thread");
        return start_failed(no_memory ? ERR_NO_MEM : ERR_INTERNAL_WX);
    }
    return NO_ERROR;
}

int32_t can_agc_stop_thread()
{
    AgcState &s = state();
    if (s.thread == nullptr)
        return NO_ERROR;
    if (s.stop != nullptr)
        pl_event_set(s.stop);
    if (pl_event_wait(s.done, STOP_WAIT_MS) != PL_WAIT_SIGNALLED) {
        u_log_stamped("%s: failed to stop thread within %g sec\n", "can_agc_stop_thread", STOP_WAIT_MS / 1000.0);
        return ERR_INTERNAL_WX;
    }
    pl_thread_join(s.thread);
    s.thread = nullptr;
    s.known = false;
    return NO_ERROR;
}

int32_t can_agc_start(sysInfo *si, uint32_t mode)
{
    if (!can_agc_applicable(si)) {
        u_log_stamped("%s: CAN AGC is not applicable\n", "can_agc_start");
        return NO_ERROR;
    }
    if (mode == 0)
        return ERR_INVALID_PARAM;
    uint8_t av = 0;
    if (int32_t status = can_get_av_mode(si, &av))
        return status;
    if (av == ALIGN_MODE)
        return NO_ERROR;
    AgcState &s = state();
    s.requested = mode;
    if (s.suspends != 0 || !si->grabLive)
        return NO_ERROR;
    s.active = mode;
    int32_t status = can_agc_start_thread(si);
    if (status != NO_ERROR)
        s.active = 0;
    return status;
}

int32_t can_agc_stop(sysInfo *si)
{
    if (!can_agc_applicable(si))
        return NO_ERROR;
    AgcState &s = state();
    const bool known = s.thread != nullptr;
    if (known) {
        if (int32_t status = can_agc_stop_thread())
            return status;
    }
    // Also during a suspend: a later resume must not bring back a mode the user has left. The
    // suspend count is the suspenders' own: a stop inside a suspend (the power-on setting the light
    // or the mode of its bring-up) must not let a start run the thread before they resume.
    s.active = 0;
    s.requested = 0;
    if (!known)
        return NO_ERROR;
    uint16_t level = 0;
    if (int32_t status = can_read_ndw_llcLevel(si, &level, INVERTED))
        return status;
    ac_llc_selected(si)->curLightLevel = static_cast<int16_t>(level);
    return NO_ERROR;
}

int32_t can_agc_suspend(sysInfo *si, uint8_t suspend)
{
    if (!can_agc_applicable(si))
        return NO_ERROR;
    AgcState &s = state();
    if (suspend) {
        ++s.suspends;
        if (s.thread != nullptr) {
            if (int32_t status = can_agc_stop_thread())
                return status;
            // The requested mode stays the user's: a thread that ended on a failure (memory that ran
            // out) cleared only the active mode, and the resume starts the control again.
            s.active = 0;
        }
        return NO_ERROR;
    }
    if (s.suspends > 0)
        --s.suspends;
    if (s.suspends != 0 || s.thread != nullptr || s.requested == 0 || !si->grabLive)
        return NO_ERROR;
    s.active = s.requested;
    int32_t status = can_agc_start_thread(si);
    if (status != NO_ERROR)
        s.active = 0;
    return status;
}

int32_t can_agc_done()
{
    AgcState &s = state();
    if (int32_t status = can_agc_stop_thread())
        return status;
    // No thread is known any more, so nobody waits on the stop event.
    if (s.stop != nullptr) {
        pl_event_destroy(s.stop);
        s.stop = nullptr;
    }
    return NO_ERROR;
}

uint32_t can_agc_get_mode()
{
    return state().active;
}

bool can_agc_thread_running()
{
    return state().known;
}

int32_t can_agc_unregulated()
{
    AgcState &s = state();
    if (s.requested == 0 || s.active != 0)
        return NO_ERROR;
    return s.last_status;
}

int32_t can_agc_last_status()
{
    return state().last_status;
}

PlEvent *can_agc_stop_event()
{
    return state().stop;
}

void can_agc_thread_ended(int32_t status)
{
    AgcState &s = state();
    if (status != NO_ERROR)
        s.active = 0;
    s.last_status = status;
    pl_event_set(s.done);
}
