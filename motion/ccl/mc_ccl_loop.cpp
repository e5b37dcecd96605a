// Bringing a closed-loop axis up and keeping it honest: the DMI and amplifier made ready at set-up,
// faults found and cleared, the settle check of a wait, the Z switch of a system, and the flag that
// the closed loop's home is still valid.
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "hw/can/can_dmi.h"
#include "hw/can/can_sdo.h"
#include "motion/ccl/mc_ccl.h"
#include "motion/ccl/mc_ccl_objects.h"
#include "motion/mc_record.h"

namespace {

constexpr uint32_t kDmiNeedsReset = 0x1;
constexpr int64_t kDmiResetPauseMs = 1000;
constexpr int64_t kAmpResetPauseMs = 2000;
constexpr int64_t kSettleWindowSeconds = 5;

// Either source is enough: the fault bit of the status word or the fault bit of the status
// register.
bool faulted(uint32_t word, uint32_t reg)
{
    return (word & MC_CCL_STATUS_FAULT) != 0 || (reg & MC_CCL_REG_FAULT) != 0;
}

// The DMI is reset only when its status asks for it. A single reset is tried, and a request that
// is still standing after the pause becomes ERR_MC_CAN_CLOSED_LOOP_DMI_INIT.
int32_t dmi_ready()
{
    uint32_t status = 0;
    if (int32_t st = can_dmi_read_all_status(&status))
        return st;
    if ((status & kDmiNeedsReset) == 0)
        return 0;
    if (int32_t st = can_dmi_reset())
        return st;
    u_sleep_ms(kDmiResetPauseMs);
    u_yield_hook();
    if (int32_t st = can_dmi_read_all_status(&status))
        return st;
    return (status & kDmiNeedsReset) != 0 ? ERR_MC_CAN_CLOSED_LOOP_DMI_INIT : 0;
}

// The loop is closed last, once the DMI is ready and the amplifier reports no fault, so a failure
// in either leaves the loop switch untouched.
int32_t init(motionCtrlInfo *mci, uint16_t axis)
{
    if (int32_t st = dmi_ready())
        return st;
    uint8_t ok = 0;
    if (int32_t st = mc_ccl_clear_fault(mci, axis, 1, &ok))
        return st;
    // mc_ccl_clear_fault returns 0 even when the fault outlives the reset, so its ok flag has to
    // be tested separately from its status.
    if (!ok)
        return ERR_MC_CAN_CLOSED_LOOP_AMP_INIT;
    return mc_ccl_set_closed_loop(mci, axis, 1);
}

int32_t settle(motionCtrlInfo *mci, uint16_t axis, uint8_t *settled)
{
    int32_t window = 0, error = 0;
    int32_t st = mc_ccl_get_amplifier_position_window(mci, axis, &window);
    if (st == 0) {
        // The allowed error: twice the window, rounded.
        const int64_t allowed = static_cast<int64_t>(2.0 * window + 0.5);
        st = mc_ccl_get_amplifier_position_error(mci, axis, &error);
        // The error is widened before it is negated, because the lowest 32-bit value has no
        // positive counterpart in 32 bits. With a window of 10 the limit is 20: an error of -18
        // counts as settled, while 25 gives the timeout code.
        const int64_t magnitude = error < 0 ? -static_cast<int64_t>(error) : error;
        if (st == 0 && magnitude <= allowed)
            *settled = 1;
        else if (st == 0)
            st = ERR_MC_CAN_CLOSED_LOOP_TIMEOUT;
    }
    return st;
}

}  // namespace

int32_t mc_ccl_init(motionCtrlInfo *mci, uint16_t axis)
{
    int32_t st = init(mci, axis);
    if (st != 0)
        u_print_hook("%s failed: %s\n", "mc_ccl_init", err_name(st));
    return st;
}

int32_t mc_ccl_clear_fault(motionCtrlInfo *mci, uint16_t axis, uint8_t reset, uint8_t *ok)
{
    *ok = 0;
    uint32_t word = 0, reg = 0;
    if (int32_t st = mc_ccl_get_amplifier_status(mci, axis, &word, &reg))
        return st;
    if (!faulted(word, reg)) {
        *ok = 1;
        return 0;
    }
    // A fault withdraws the valid-home flag before anything else happens, also when the caller
    // only asked for the state and wants no reset.
    if (int32_t st = mc_ccl_set_home_ok(mci, axis, 0))
        return st;
    if (reset != 1)
        return 0;
    if (int32_t st = mc_ccl_reset_amplifier(mci, axis))
        return st;
    u_sleep_ms(kAmpResetPauseMs);
    u_yield_hook();
    // The first reading is out of date after the reset, so the status is read again once the pause
    // is over, and *ok is decided from the new one.
    if (int32_t st = mc_ccl_get_amplifier_status(mci, axis, &word, &reg))
        return st;
    *ok = faulted(word, reg) ? 0 : 1;
    return 0;
}

int32_t mc_ccl_check_settled(motionCtrlInfo *mci, uint16_t axis, int64_t *time, uint8_t *settled)
{
    *settled = 0;
    int64_t now = 0, micro = 0;
    u_get_time(&now, &micro);
    // The caller keeps *time between calls and sets it to 0 to start a new wait. The first call
    // only notes the present second and reports not settled.
    if (*time == 0) {
        *time = now;
        return 0;
    }
    // The wait must be exceeded, not just reached: first seen at second 100, the axis is still
    // waiting at 105 and is examined at 106.
    if (now - *time <= kSettleWindowSeconds)
        return 0;
    // The loop is opened while the window and error are read, and closed again whatever they say.
    int32_t st = mc_ccl_set_closed_loop(mci, axis, 0);
    if (st != 0)
        return st;
    st = settle(mci, axis, settled);
    // The loop is closed again before the result of the check is looked at, so a failed read or a
    // timeout does not leave it open. The check's code takes precedence; a failure to close is
    // returned only when the check itself gave 0.
    int32_t on = mc_ccl_set_closed_loop(mci, axis, 1);
    return st != 0 ? st : on;
}

int32_t mc_ccl_set_z_closed_loop(sysInfo *si, uint8_t on)
{
    static const char kName[] = "mc_ccl_set_z_closed_loop";
    auto *mci = si != nullptr ? static_cast<motionCtrlInfo *>(si->motionCtrlInfo) : nullptr;
    // The order of the chain protects the later tests: the system record before its motion record,
    // and the Z number's range before it indexes the axis table. The first reason found is the one
    // printed.
    const char *why = nullptr;
    if (si == nullptr || si->zExternalClosedLoop == 0)
        why = "sip->zExternalClosedLoop == FALSE\n";
    else if (mci == nullptr)
        why = "sip->motionCtrlInfo == NULL\n";
    else if (mci->z_axis == MC_AXIS_NOT_FOUND || mci->z_axis >= MC_N_AXES)
        why = "mci->z_axis == MC_AXIS_NOT_FOUND\n";
    else if (mci->axis[mci->z_axis].can_closed_loop == 0)
        why = "mci->axis[mci->z_axis].can_closed_loop == FALSE\n";
    int32_t st = 0;
    if (why != nullptr) {
        u_print_hook("%s", why);
        st = ERR_INTERNAL_WX;
    } else {
        st = mc_ccl_set_closed_loop(mci, mci->z_axis, on);
    }
    if (st != 0)
        u_print_hook("%s: %s\n", kName, err_name(st));
    return st;
}

int32_t mc_ccl_set_home_ok(motionCtrlInfo *mci, uint16_t axis, uint8_t ok)
{
    static const char kName[] = "mc_ccl_set_home_ok";
    int32_t st = 0;
    if (mc_ccl_guard(mci, axis, kName, &st)) {
        // Withdrawing the flag changes only the record. Setting it first clears the DMI's
        // home-required state, and if that fails the flag keeps its old value.
        if (ok != 1) {
            mci->axis[axis].home_ok = 0;
        } else {
            st = can_dmi_reset_home_required();
            if (st == 0)
                mci->axis[axis].home_ok = 1;
        }
    }
    if (st != 0)
        u_print_hook("%s: %s\n", kName, err_name(st));
    return st;
}

int32_t mc_ccl_get_home_ok(motionCtrlInfo *mci, uint16_t axis, uint8_t *ok)
{
    static const char kName[] = "mc_ccl_get_home_ok";
    *ok = 0;
    int32_t st = 0;
    // The DMI is asked only while the record still claims a valid home; otherwise the answer is 0
    // with status 0.
    if (mc_ccl_guard(mci, axis, kName, &st) && mci->axis[axis].home_ok == 1) {
        uint8_t required = 1;
        st = can_dmi_read_home_required(&required);
        // Once the DMI requires a home, the record's flag is dropped as well, and later calls
        // answer 0 until mc_ccl_set_home_ok sets it again. A failed read leaves the flag alone but
        // still reports *ok as 0.
        if (st == 0 && required)
            mci->axis[axis].home_ok = 0;
        else if (st == 0)
            *ok = 1;
    }
    if (st != 0)
        u_print_hook("%s: %s\n", kName, err_name(st));
    return st;
}
