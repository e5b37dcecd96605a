// The wave monitor's status and calibration as the system record keeps them.
#include "instrument/wave_monitor/wm_status.h"

#include <cstring>
#include <ctime>

#include "config/si_found.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "instrument/wave_monitor/wm_comm.h"

namespace {

// The monitor's status words are turned into pass or fail answers and into the fields of the
// system record. Both checks get their status through one helper and judge the flags in word 8.
// Reading the calibration collects everything in locals and writes the record only at the end,
// while printing shows what the record holds without asking the monitor. The flags, gain and
// tuning limits stored here are what the ramp table and the limit check work from, so this read
// has to come before them.
constexpr int32_t kLaserPolls = 10;
constexpr int64_t kLaserPollMs = 1000;
// Any of these bits fails wm_check_status even with the laser on. Each has its own printed line
// there, so a bit added here needs one too.
constexpr uint32_t kErrorBits = WM_FLAG_COMM_ERROR | WM_FLAG_ADC_ERROR | WM_FLAG_REF_ERROR | WM_FLAG_CURRENT_ERROR |
                                WM_FLAG_TEC_ERROR;

uint32_t le32(const uint8_t *p)
{
    // The low byte comes first whatever the host's byte order: 01 02 00 00 gives 513.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

float lef32(const uint8_t *p)
{
    uint32_t bits = le32(p);
    float f = 0;
    // Copying the bits avoids an aliasing violation and relies on a 32-bit IEEE float: bytes 00 00
    // 80 3F give 1.0.
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The status the caller gave, or a fresh one read into *fresh; null with *error set when there is
// neither (the caller's invalid-param line) or the read failed.
const wm_status_t *status_of(const char *caller, sysInfo *si, const wm_status_t *given, wm_status_t *fresh,
                             int32_t *error)
{
    *error = NO_ERROR;
    if (si == nullptr && given == nullptr) {
        u_print_hook("%s: invalid param\n", caller);
        *error = ERR_INVALID_PARAM;
        return nullptr;
    }
    // A system record takes precedence: its fresh status is used even when the caller also gave
    // one. The result then points into the caller's own buffer, which must outlive it.
    if (si != nullptr) {
        *error = wm_get_status(si->wmHandle, fresh);
        return *error == NO_ERROR ? fresh : nullptr;
    }
    return given;
}

}  // namespace

int32_t wm_check_status(sysInfo *si, uint8_t require_cal, const wm_status_t *given)
{
    wm_status_t fresh{};
    int32_t error = NO_ERROR;
    const wm_status_t *st = status_of("wm_check_status", si, given, &fresh, &error);
    if (st == nullptr)
        return error;
    uint32_t flags = st->word[8];
    // Tested before the error bits, so an uncalibrated monitor returns here without its other
    // problems being logged.
    if (require_cal && !(flags & WM_FLAG_CALIBRATED))
        return ERR_WM_INST_NOT_CALIBRATED;
    if ((flags & WM_FLAG_LASER_ON) && !(flags & kErrorBits))
        return NO_ERROR;
    u_log_stamped("%s: status = 0x%8.8X\n", "wm_check_status", flags);
    if (!(flags & WM_FLAG_LASER_ON))
        u_print_hook("  Laser not on\n");
    if (flags & WM_FLAG_TEC_ERROR)
        u_print_hook("  TEC error\n");
    if (flags & WM_FLAG_CURRENT_ERROR)
        u_print_hook("  Current error\n");
    if (flags & WM_FLAG_REF_ERROR)
        u_print_hook("  Ref error\n");
    if (flags & WM_FLAG_ADC_ERROR)
        u_print_hook("  ADC error\n");
    if (flags & WM_FLAG_COMM_ERROR)
        u_print_hook("  Comm error\n");
    return ERR_HW_FAIL;
}

int32_t wm_ramp_check(sysInfo *si, const wm_status_t *given)
{
    wm_status_t fresh{};
    int32_t error = NO_ERROR;
    const wm_status_t *st = status_of("wm_ramp_check", si, given, &fresh, &error);
    if (st == nullptr)
        return error;
    uint32_t flags = st->word[8];
    // This bit alone decides; mode hop and DAC rail are only named in the line as details.
    if (flags & WM_FLAG_RAMP_VALID)
        return NO_ERROR;
    u_log_stamped("%s: last ramp not valid, status = 0x%8.8X%s%s\n", "wm_ramp_check", flags,
                  (flags & WM_FLAG_MODE_HOP) ? ", Mode hop" : "", (flags & WM_FLAG_DAC_RAIL) ? ", DAC rail" : "");
    return ERR_HW_FAIL;
}

int32_t wm_set_laser_with_wait(si_handle_t handle, uint8_t on)
{
    if (int32_t status = wm_set_laser(handle, on ? 1 : 0))
        return status;
    for (int32_t poll = 0; poll < kLaserPolls; ++poll) {
        // The wait comes before the question, so even an immediate switch takes at least a second
        // to confirm.
        u_sleep_ms(kLaserPollMs);
        uint32_t word = 0;
        if (int32_t status = wm_get_laser_on(handle, &word))
            return status;
        // Both sides are reduced to true or false, since the caller may pass any nonzero value for
        // on.
        if (((word & WM_FLAG_LASER_ON) != 0) == (on != 0))
            return NO_ERROR;
        if (u_abort_requested())
            return ERR_WEXHAVEN_ABORTED;
    }
    u_print_hook("%s: timeout waiting for laser to switch %s\n", "wm_set_laser_with_wait", on ? "ON" : "OFF");
    return ERR_WM_LASER_CONTROL_TIMEOUT;
}

int32_t wm_read_calibration(sysInfo *si)
{
    if (si == nullptr)
        return ERR_INVALID_PARAM;
    int64_t now = 0, micro = 0;
    u_get_time(&now, &micro);
    wm_status_t st{};
    if (int32_t status = wm_get_status(si->wmHandle, &st))
        return status;
    uint32_t flags = st.word[8];
    if ((flags & WM_FLAG_CALIBRATED) && !(flags & (WM_FLAG_CAL_BLOCK | WM_FLAG_240_BUCKETS))) {
        // A monitor that has not yet said which table it uses is asked once more.
        if (int32_t status = wm_get_status(si->wmHandle, &st))
            return status;
        flags = st.word[8];
    }
    // The locals start from the record's values, so whatever the monitor does not supply is
    // written back unchanged, and a failed read can return without leaving a half-updated record.
    float gain = si->wmSysGain;
    float adc_gain[4] = {si->wmAdcGain[0], si->wmAdcGain[1], si->wmAdcGain[2], si->wmAdcGain[3]};
    uint16_t adc_offset[4] = {si->wmAdcOffset[0], si->wmAdcOffset[1], si->wmAdcOffset[2], si->wmAdcOffset[3]};
    double phase[3] = {si->wmPhaseOffset[0], si->wmPhaseOffset[1], si->wmPhaseOffset[2]};
    bool calibrated = (flags & WM_FLAG_CALIBRATED) != 0;
    if (calibrated) {
        // Without the block only the gain is asked for; the ADC gains, offsets and phases keep
        // their earlier values.
        if (!(flags & WM_FLAG_CAL_BLOCK)) {
            if (int32_t status = wm_get_cal_count(si->wmHandle, &gain))
                return status;
        } else {
            uint8_t block[WM_CAL_BLOCK_BYTES] = {};
            if (int32_t status = wm_comm_write_rd(si->wmHandle, "CC?", block, sizeof block, WM_CAL_BLOCK_BYTES, 1,
                                                  WM_RESP_READ_ACK, 0))
                return status;
            // The block holds four floats from byte 0, the system gain at 16, four 16-bit offsets
            // from 20 and three phase floats from 28, so 40 bytes are used.
            for (int i = 0; i < 4; ++i)
                adc_gain[i] = lef32(block + 4 * i);
            gain = lef32(block + 16);
            // Low byte first: offset 1 comes from bytes 22 and 23, and 34 12 there gives 0x1234.
            for (int i = 0; i < 4; ++i)
                adc_offset[i] = uint16_t(block[20 + 2 * i] | block[21 + 2 * i] << 8);
            for (int i = 0; i < 3; ++i)
                phase[i] = lef32(block + 28 + 4 * i);
        }
    }
    // All reads have succeeded by now, so the record is updated as a whole.
    si->wmStatus[0] = int32_t(st.word[1]);
    si->wmStatus[1] = int32_t(st.word[2]);
    si->wmStatus[2] = int32_t(st.word[6]);
    si->wmStatus[3] = int32_t(st.word[7]);
    si->wmFlags = flags;
    // The top four flag bits: 0xA0000001 gives 10.
    si->wmFlagsHigh = uint8_t(flags >> 28);
    si->wmCalibrated = calibrated ? 1 : 0;
    // Word 6 counts back from the time taken before the query: 3600 at time 1000000 gives 996400.
    si->wmCalTime = calibrated ? double(now) - double(st.word[6]) : 0.0;
    // An uncalibrated monitor leaves the old gain and limits in the record, so readers must test
    // wmCalibrated first, as wm_get_ramp_limits does on TFXSI systems.
    if (calibrated) {
        si_set_found(si, SI_FOUND_WM_SYS_GAIN, gain);
        for (int i = 0; i < 4; ++i) {
            si->wmAdcGain[i] = adc_gain[i];
            si->wmAdcOffset[i] = adc_offset[i];
        }
        for (int i = 0; i < 3; ++i)
            si->wmPhaseOffset[i] = phase[i];
        // The status floats are in units of 10^6, so 0.15 becomes 150000, the scale the sweep
        // records use.
        si->wmMaxTuneRange = double(wm_status_float(&st, 3)) * 1e6;
        si->wmMinTuneRate = double(wm_status_float(&st, 4)) * 1e6;
        si->wmMaxTuneRate = double(wm_status_float(&st, 5)) * 1e6;
    }
    return NO_ERROR;
}

void wm_print_calibration(const sysInfo *si)
{
    if (si == nullptr)
        return;
    if (!si->wmCalibrated) {
        u_print_hook("Wave monitor not calibrated\n");
    } else {
        char text[40] = "";
        u_format_timestamp(time_t(si->wmCalTime), text);
        u_print_hook("Wave monitor calibrated %s\n", text);
        if (si->wmFlags & WM_FLAG_CAL_BLOCK) {
            const char letters[] = "ABCD";
            for (int i = 0; i < 4; ++i)
                u_print_hook("ADC Gain %c : %f\n", letters[i], double(si->wmAdcGain[i]));
            for (int i = 0; i < 4; ++i)
                u_print_hook("ADC Offs %c : %u\n", letters[i], unsigned(si->wmAdcOffset[i]));
            u_print_hook("Phs Offs 01: %f\n", si->wmPhaseOffset[0]);
            u_print_hook("Phs Offs 12: %f\n", si->wmPhaseOffset[1]);
            u_print_hook("Phs Offs 23: %f\n", si->wmPhaseOffset[2]);
        }
    }
    // Printed even when uncalibrated, because ramp ranges are computed from the record's gain
    // either way.
    u_print_hook("System Gain: %f\n", double(si->wmSysGain));
}
