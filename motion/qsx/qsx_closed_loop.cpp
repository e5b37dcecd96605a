// The external closed loop of the QSX controller's axes and the align/view indicator, each asking
// for a newer library where the library lacks its entry points.
#include "core/err.h"
#include "core/hooks.h"
#include "motion/mc_record.h"
#include "motion/mc_status.h"
#include "motion/qsx/mc_qsx.h"
#include "motion/qsx/qsx_entries.h"

namespace {

// Reads and switches the external closed loop of one axis, and sets the align/view indicator,
// through the entry table mc_qsx. The four per-axis operations begin with loop_axis, which refuses
// a bad state or axis before the library is called, and they return 0 without asking the library
// when the axis has no motor number. The two plain queries share loop_flag and read an unbound
// entry as 0, while the setter and the amplifier fault query answer it with a version error.
// Library numbers go through mc_qsx_map_error and failures are logged by mc_qsx_failed.
const char kLoopVersion[] =
    "Support for motion axes with external closed loop requires v1.5.1.17780 or later of the motion DLL\n";
const char kAlignVersion[] =
    "Support for setting the align/view indicator requires v1.5.1.17787 or later of the motion DLL\n";

// The common start: the state check, an axis 0..5 that exists.
int32_t loop_axis(const char *name, motionCtrlInfo *mci, uint16_t axis)
{
    // The failure line needs a handle, and mci may be null at this point, so MC_CLOSED is used
    // instead of reading the record.
    if (int32_t st = mc_check_status(mci))
        return mc_qsx_failed(name, st, mci != nullptr ? mci->handle : MC_CLOSED);
    // The range test must come before the record is indexed: axis 5 goes on, axis 6 is refused
    // even though the record has an entry for it.
    if (axis >= MC_QSX_AXES)
        return mc_qsx_failed(name, ERR_MC_INVALID_AXIS, mci->handle);
    if (!mci->axis[axis].exists)
        return mc_qsx_failed(name, ERR_MC_AXIS_INACTIVE, mci->handle);
    return 0;
}

// A flag query: the entry's answer with a node and the group bound, else 0.
int32_t loop_flag(const char *name, motionCtrlInfo *mci, uint16_t axis, uint8_t *out,
                  int32_t (*entry)(qsx_handle_t, uint16_t, uint8_t *))
{
    *out = 0;
    if (int32_t st = loop_axis(name, mci, axis))
        return st;
    // A missing entry counts as an answer here: the caller gets 0 in out and a 0 result.
    if (mci->axis[axis].motor_num == 0 || entry == nullptr)
        return 0;
    if (int32_t st = mc_qsx_map_error(entry(mci->handle, axis, out)))
        return mc_qsx_failed(name, st, mci->handle);
    return 0;
}

}  // namespace

int32_t mc_get_supports_external_closed_loop_qsx(motionCtrlInfo *mci, uint16_t axis, uint8_t *out)
{
    return loop_flag("mc_get_supports_external_closed_loop_qsx", mci, axis, out,
                     mc_qsx.GetSupportsExternalClosedLoop_BHW);
}

int32_t mc_get_external_closed_loop_enabled_qsx(motionCtrlInfo *mci, uint16_t axis, uint8_t *out)
{
    return loop_flag("mc_get_external_closed_loop_enabled_qsx", mci, axis, out,
                     mc_qsx.GetExternalClosedLoopEnabled_BHW);
}

int32_t mc_set_external_closed_loop_enabled_qsx(motionCtrlInfo *mci, uint16_t axis, uint8_t on)
{
    const char *name = "mc_set_external_closed_loop_enabled_qsx";
    if (int32_t st = loop_axis(name, mci, axis))
        return st;
    // This comes before the entry test, so a request for an axis without a motor number returns 0
    // with any library and nothing is sent.
    if (mci->axis[axis].motor_num == 0)
        return 0;
    if (mc_qsx.SetExternalClosedLoopEnabled_BHW == nullptr) {
        u_print_hook(kLoopVersion);
        return mc_qsx_failed(name, ERR_MC_NOT_SUPPORTED_IN_DLL_VERSION, mci->handle);
    }
    if (int32_t st = mc_qsx_map_error(mc_qsx.SetExternalClosedLoopEnabled_BHW(mci->handle, axis, on)))
        return mc_qsx_failed(name, st, mci->handle);
    return 0;
}

int32_t mc_get_external_closed_loop_amp_fault_qsx(motionCtrlInfo *mci, uint16_t axis, uint8_t *out)
{
    const char *name = "mc_get_external_closed_loop_amp_fault_qsx";
    *out = 0;
    if (int32_t st = loop_axis(name, mci, axis))
        return st;
    if (mci->axis[axis].motor_num == 0)
        return 0;
    // The output is already 0 here, so only the result tells a missing entry from an axis without
    // a fault.
    if (mc_qsx.GetExternalClosedLoopAmplifierFault_BHW == nullptr) {
        u_print_hook(kLoopVersion);
        return mc_qsx_failed(name, ERR_MC_NOT_SUPPORTED_IN_DLL_VERSION, mci->handle);
    }
    if (int32_t st = mc_qsx_map_error(mc_qsx.GetExternalClosedLoopAmplifierFault_BHW(mci->handle, axis, out)))
        return mc_qsx_failed(name, st, mci->handle);
    return 0;
}

int32_t mc_set_align_view_indicator_qsx(motionCtrlInfo *mci, uint8_t on)
{
    const char *name = "mc_set_align_view_indicator_qsx";
    if (int32_t st = mc_check_status(mci))
        return mc_qsx_failed(name, st, mci != nullptr ? mci->handle : MC_CLOSED);
    for (uint16_t i = 0; i < MC_QSX_AXES; ++i) {
        if (mci->axis[i].motor_num == 0)
            continue;
        // Tested inside the loop, so the entry is required only once an axis with a motor number
        // is found; with none, the call returns 0.
        if (mc_qsx.SetAlignViewIndicator_BHW == nullptr) {
            u_print_hook(kAlignVersion);
            return mc_qsx_failed(name, ERR_MC_NOT_SUPPORTED_IN_DLL_VERSION, mci->handle);
        }
        if (int32_t st = mc_qsx_map_error(mc_qsx.SetAlignViewIndicator_BHW(mci->handle, on)))
            return mc_qsx_failed(name, st, mci->handle);
    }
    return 0;
}
