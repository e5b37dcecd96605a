// The PIFOC compensation hardware of VOVE boards (compensation load, ADC set-up and reads, the
// compensation readings, the leakage measurement) and the PIFOC level and reset chosen by system
// type; and the hook through which their "###" failure lines reach the PIFOC diagnostic log.
#pragma once

#include <cstdint>

#include "config/ramp_header.h"
#include "config/sysinfo.h"

enum : uint8_t { PC_ADC_CONTROL = 0, PC_ADC_DATA = 1 };

// Loads the compensation of the ramp in the slot: slot, compGain, cameraInterlace, the record's
// grabSkip, compFilter, nBuckets.
int32_t qb_pifoc_compLoad(sysInfo *si, uint8_t slot, const rr_ramp_hdr_t *header);
// Sets the compensation ADC up: select 0, 1, 5, 6 or 7, gain 0-3, third 0 or 1, filter
// (ERR_PARAM_OUT_OF_RANGE otherwise).
int32_t qb_pifoc_adcSet(sysInfo *si, int32_t select, int32_t gain, uint8_t third, int32_t filter);
// One ADC reading of channel PC_ADC_CONTROL (as read) or PC_ADC_DATA (scaled by the board's shift;
// an out-of-range reading gives ERR_PIFOC_COMP).
int32_t qb_pifoc_adcRead(sysInfo *si, uint8_t channel, int32_t *reading);
// The compensation readings of the last ramp, scaled by the board's shift (ERR_PIFOC_COMP for an
// out-of-range reading or a shift the scaling cannot take, the raw values then stored).
int32_t qb_pifoc_comp(sysInfo *si, int32_t *min, int32_t *max, int32_t *first, int32_t *mid, int32_t *last,
                      int32_t *min_vsync, int32_t *max_vsync);
// One leakage measurement in counts: the mean of ten data reads after a settling wait, with the
// header's compensation gain and filter (2 and 625 without a header).
int32_t qb_pifoc_leakage(sysInfo *si, const rr_ramp_hdr_t *header, int32_t *leakage);
// The PIFOC DAC level (VOVE PIFOC systems and TFX) and its reset (VOVE PIFOC systems); nothing on
// other systems.
int32_t qb_pifoc_level(sysInfo *si, uint16_t level);
int32_t qb_pifoc_reset(sysInfo *si, uint16_t value, uint8_t byte);

// Appends a "###" failure line of the compensation reads to the PIFOC diagnostic log. Filled by the
// PIFOC support above the hardware layer; until then it reports that the log is not available.
struct qb_pifoc_log_hooks_t {
    int32_t (*log)(sysInfo *si, const char *text);
};
extern qb_pifoc_log_hooks_t qb_pifoc_log_hooks;
