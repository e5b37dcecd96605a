// The wave monitor's commands, one operation each, and its status record: laser, status, calibration
// value and scale, ramp range, built-in and started sweeps, abort, the sweep's status byte (which may
// be asked for and collected apart) and the frame counters of the sweep's start.
#pragma once

#include <cstdint>

#include "config/sysinfo.h"

// The status words of "MS?": word 0 in a 64-bit slot, words 1 to 8 in order (little-endian on the
// line). Words 2 to 5 are single-precision numbers; word 8 holds the flags below.
struct wm_status_t {
    uint64_t word0;
    uint32_t word[9];   // word[1] .. word[8]; word[0] unused
    uint32_t reserved;
};
static_assert(sizeof(wm_status_t) == 48, "the wave-monitor status record is 48 bytes");

enum : uint32_t {
    WM_FLAG_CALIBRATED = 1u << 0,
    WM_FLAG_MODE_HOP = 1u << 1,
    WM_FLAG_DAC_RAIL = 1u << 2,
    WM_FLAG_COMM_ERROR = 1u << 9,
    WM_FLAG_ADC_ERROR = 1u << 10,
    WM_FLAG_REF_ERROR = 1u << 11,
    WM_FLAG_CURRENT_ERROR = 1u << 12,
    WM_FLAG_TEC_ERROR = 1u << 13,
    WM_FLAG_LASER_ON = 1u << 15,
    WM_FLAG_RAMP_VALID = 1u << 29,
    WM_FLAG_CAL_BLOCK = 1u << 30,      // 40-byte calibration block; 80-bucket built-in sweep
    WM_FLAG_240_BUCKETS = 1u << 31,    // 240-bucket built-in sweep
};

constexpr int32_t WM_STATUS_BYTES = 36;
constexpr int32_t WM_CAL_BLOCK_BYTES = 40;

// Bits of the sweep's status byte.
enum : uint8_t { WM_RAMP_RUNNING = 1, WM_RAMP_DONE = 2 };

// A status word read as a single-precision number.
float wm_status_float(const wm_status_t *status, int32_t word);

int32_t wm_get_laser_on(si_handle_t handle, uint32_t *word);             // "LO?"
int32_t wm_set_laser(si_handle_t handle, int32_t on);                    // "LO=%d"
int32_t wm_get_status(si_handle_t handle, wm_status_t *status);          // "MS?"
int32_t wm_get_cal_count(si_handle_t handle, float *system_gain);       // "CC?", 4 bytes
int32_t wm_set_cal_value(si_handle_t handle, double value);               // "CL=%d", value x 10^7
int32_t wm_set_scale(si_handle_t handle, double gain);                   // "SS=%f"
int32_t wm_request_ramp(si_handle_t handle, int32_t buckets, int32_t p1, int32_t p2);  // "QR=%d,%d,%d"
// "RS=%d"; a loop status other than 0 or 1 is refused unsent (ERR_INVALID_PARAM).
int32_t wm_set_ramp_start(si_handle_t handle, uint32_t loop_status);
int32_t wm_ramp_abort(si_handle_t handle);                               // "RA="
// "RS?" sent alone, and its status byte read later.
int32_t wm_send_ramp_status(si_handle_t handle);
int32_t wm_read_ramp_status(si_handle_t handle, uint8_t *ramp_byte);
// "BS?": the first grabbed bucket of the sweep (second counter minus first); a negative index prints
// its line and gives ERR_PARAM_OUT_OF_RANGE.
int32_t wm_get_fg_start_index(si_handle_t handle, int32_t *index);
