// The HDX501 interferometer read through the motion wrapper library that drives the QSX stages: the
// same device text, status bits, initialisation and readings as over CAN, through the wrapper's
// interferometer entry points, which older wrappers lack.
#include <cmath>

#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "motion/mc_dispatch.h"
#include "motion/mc_record.h"
#include "motion/posinstr/pi_can.h"
#include "motion/posinstr/pi_drivers.h"
#include "motion/posinstr/pi_hdx501.h"

namespace {

// Reads an interferometer through the motion controller's own connection, so the controller must
// be open first. Opening copies the controller's handle into the position instrument's field, and
// the later wrapper calls go through that copy. Initialisation resets the device if asked or if
// its status is bad, then zeroes the selected channels. Readings, single or from the capture
// buffer, count only when the status word is good. Each wrapper result passes through
// mc_qsx_map_error, so callers see the program's own error codes.
constexpr int32_t kQsxHdx501 = 10;

// The wrapper's interferometer group, or null with its line.
const mc_qsx_dmi_t *group()
{
    // The group is fetched at each use and not kept; callers answer null with
    // ERR_MC_NOT_SUPPORTED_IN_DLL_VERSION.
    const mc_qsx_dmi_t *g = mc_qsx_dmi_group();
    if (g == nullptr)
        u_print_hook("Support for motion DLL controlled DMI position instrument requires v1.5.1.17780 or later of "
                     "the motion DLL\n");
    return g;
}

}  // namespace

int32_t qsx_hdx501_parse_device(const sysInfo *si, uint8_t *chan_id, uint8_t *chan_select, int64_t *handle)
{
    if (int32_t status = hdx501_parse_channels(si, "QSXHDX501", chan_id, chan_select))
        return status;
    // The handle is optional: only opening needs the controller's handle, and the other callers
    // pass null because they use the copy in posInstrHandle. A missing controller record gives
    // MC_CLOSED, not an error.
    if (handle != nullptr) {
        const auto *mci = static_cast<const motionCtrlInfo *>(si->motionCtrlInfo);
        *handle = mci != nullptr ? mci->handle : MC_CLOSED;
    }
    return NO_ERROR;
}

int32_t qsx_hdx501_check_status(sysInfo *si, uint8_t chan_select, uint8_t print, uint8_t *ok)
{
    *ok = 0;
    const mc_qsx_dmi_t *g = group();
    if (g == nullptr)
        return ERR_MC_NOT_SUPPORTED_IN_DLL_VERSION;
    uint32_t word = 0;
    if (int32_t status = mc_qsx_map_error(g->GetDmiStatus(si->posInstrHandle, &word)))
        return status;
    // Bit 0 alone decides: 0x6 is good and 0x7 is bad. A bad device still returns NO_ERROR with ok
    // at 0, because the query itself worked, so callers must test both.
    if (!(word & 1))
        *ok = 1;
    else if (print == 1)
        hdx501_print_status("QSX HDX501", word, chan_select);
    return NO_ERROR;
}

int32_t pi_qsx_hdx501_open(sysInfo *si)
{
    int32_t status = NO_ERROR;
    uint8_t id = 0, select = 0;
    int64_t handle = MC_CLOSED;
    if (si == nullptr)
        status = ERR_SYS_INFO_NOT_AVAIL;
    else if (si->posInstrType != kQsxHdx501)
        status = ERR_INVALID_PARAM;
    else if (si->motionCtrlInfo == nullptr)
        status = ERR_MC_NOT_AVAIL;
    else if (mc_dispatch.get_type == nullptr || mc_dispatch.get_type() != MC_KIND_QSX)
        status = ERR_MC_WRONG_MC;
    else
        status = qsx_hdx501_parse_device(si, &id, &select, &handle);
    // The device text was valid but the controller has no open connection to borrow, which gets
    // its own message and a communication error.
    if (status == NO_ERROR && handle == MC_CLOSED) {
        u_print_hook("Cannot open QSX HDX501, QSX motion not available\n");
        return ERR_POS_INSTR_COMM;
    }
    if (status != NO_ERROR) {
        u_print_hook("Error opening QSX HDX501: %s\n", err_name(status));
        return status;
    }
    // This is a copy, so it does not by itself follow a later change of the controller's handle.
    si->posInstrHandle = handle;
    u_free_hook(si->posInstrBuffer);
    si->posInstrBuffer = nullptr;
    return NO_ERROR;
}

int32_t pi_qsx_hdx501_init(sysInfo *si, uint8_t reset)
{
    uint8_t select = 0, ok = 0;
    int32_t status = hdx501_refuse(si, kQsxHdx501);
    if (status == NO_ERROR)
        status = qsx_hdx501_parse_device(si, nullptr, &select, nullptr);
    // A reset value of 0 means reset only if the status is bad, and 1 means reset regardless. With
    // any other value neither the check nor the reset is done, and only the presets follow.
    if (status == NO_ERROR && reset == 0)
        status = qsx_hdx501_check_status(si, select, 0, &ok);
    if (status == NO_ERROR && (reset == 1 || (reset == 0 && !ok))) {
        const mc_qsx_dmi_t *g = group();
        status = g == nullptr ? ERR_MC_NOT_SUPPORTED_IN_DLL_VERSION : mc_qsx_map_error(g->DmiReset(si->posInstrHandle));
        // The home states in the controller's record are updated straight after the reset; if that
        // fails, the device status is not asked for and initialisation fails.
        if (status == NO_ERROR)
            status = mc_update_home_states_qsx(static_cast<motionCtrlInfo *>(si->motionCtrlInfo));
        if (status == NO_ERROR)
            status = qsx_hdx501_check_status(si, select, 1, &ok);
        // The status is read once more after the reset; a device that is still bad fails the
        // initialisation, its bits already printed by the check.
        if (status == NO_ERROR && !ok)
            status = ERR_POS_INSTR_INIT;
    }
    // The loop value is both channel number and bit mask, which works because only 1 and 2 occur:
    // select 3 presets both channels, select 2 only the second. Going on to 3 would break this.
    for (uint16_t channel = 1; status == NO_ERROR && channel <= 2; ++channel) {
        if (!(select & channel))
            continue;
        const mc_qsx_dmi_t *g = group();
        status = g == nullptr ? ERR_MC_NOT_SUPPORTED_IN_DLL_VERSION
                              : mc_qsx_map_error(g->SetDmiPreset(si->posInstrHandle, channel, 0));
    }
    if (status != NO_ERROR)
        u_log_stamped("%s: Error initializing QSX HDX501: %s\n", "pi_qsx_hdx501_init", err_name(status));
    return status;
}

int32_t pi_qsx_hdx501_read_pos(sysInfo *si, double air_index, double *mm)
{
    *mm = 0;
    if (int32_t status = hdx501_refuse(si, kQsxHdx501))
        return status;
    uint8_t id = 0, select = 0, ok = 0;
    if (int32_t status = qsx_hdx501_parse_device(si, &id, &select, nullptr))
        return status;
    const mc_qsx_dmi_t *g = group();
    if (g == nullptr)
        return ERR_MC_NOT_SUPPORTED_IN_DLL_VERSION;
    int32_t count = 0;
    if (int32_t status = mc_qsx_map_error(g->GetDmiPosition(si->posInstrHandle, id, &count)))
        return status;
    // The status is asked for after the count, so a fault showing by then rejects the count before
    // it is converted.
    if (int32_t status = qsx_hdx501_check_status(si, select, 1, &ok))
        return status;
    if (!ok)
        return ERR_POS_INSTR_READ;
    *mm = hdx501_mm(count, air_index);
    return NO_ERROR;
}

int32_t pi_qsx_hdx501_read_capture_buffer(sysInfo *si, double air_index, double *mm, int32_t capacity)
{
    if (mm == nullptr || capacity <= 0)
        return ERR_INVALID_PARAM;
    // No number of readings is returned, so the caller tells filled entries by their value: with
    // capacity 100 and 40 readings, mm[40] to mm[99] stay HUGE_VAL. The fill comes before the
    // other checks so that it also holds when they fail.
    for (int32_t i = 0; i < capacity; ++i)
        mm[i] = HUGE_VAL;
    if (int32_t status = hdx501_refuse(si, kQsxHdx501))
        return status;
    uint8_t select = 0, ok = 0;
    if (int32_t status = qsx_hdx501_parse_device(si, nullptr, &select, nullptr))
        return status;
    if (int32_t status = qsx_hdx501_check_status(si, select, 1, &ok))
        return status;
    if (!ok)
        return ERR_POS_INSTR_READ;
    const mc_qsx_dmi_t *g = group();
    if (g == nullptr)
        return ERR_MC_NOT_SUPPORTED_IN_DLL_VERSION;
    int32_t size = 0;
    if (int32_t status = mc_qsx_map_error(g->GetDmiCaptureBufferSize(si->posInstrHandle, &size)))
        return status;
    // A buffer larger than the caller's array is refused whole rather than cut short, and an empty
    // one is an error too.
    if (size < 1 || size > capacity)
        return ERR_POS_INSTR_READ;
    auto *counts = static_cast<int32_t *>(u_malloc_hook(size_t(size) * sizeof(int32_t)));
    if (counts == nullptr)
        return ERR_NO_MEM;
    int32_t got = 0;
    int32_t status = mc_qsx_map_error(g->GetDmiCaptureBuffer(si->posInstrHandle, counts, size, &got));
    // The library's count of what it returned cannot be trusted beyond the array it was given.
    if (status == NO_ERROR && (got < 0 || got > size))
        status = ERR_POS_INSTR_READ;
    // The status test in the loop condition skips the conversion after a failure, yet the code
    // still reaches the free below.
    for (int32_t i = 0; status == NO_ERROR && i < got; ++i)
        mm[i] = hdx501_mm(counts[i], air_index);
    u_free_hook(counts);
    return status;
}

int32_t pi_qsx_hdx501_close(sysInfo *si)
{
    return hdx501_close_kind(si, kQsxHdx501, "QSX HDX 501");
}
