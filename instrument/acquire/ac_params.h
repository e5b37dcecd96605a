// Acquisition parameters of one acquisition (the console's di.ac record).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

struct mt_matrix_t;

constexpr int AC_AWM_READINGS = 7;

// Field order and widths are bound by the console (di.ac.*); the console owns the one instance.
struct ac_params_t {
    mt_matrix_t *mask;          // 8-bit mask of the pixels to keep, or null
    mt_matrix_t *quality_mask;  // second mask of the quality statistics, or null
    int32_t n_buckets;          // frames per acquisition
    int16_t ramp_mux;           // ramp multiplexer selector
    uint8_t ramp_cal;           // run the ramp-gain calibration
    uint8_t trace_ramp_cal;
    int16_t ramp_gain;
    int16_t ramp_gain_dflt;
    int16_t sfac_limit;         // step-factor tolerance of the calibration
    double target_intens;       // target intensity fraction (printed only)
    double target_range;        // gain controls aim at (1 - target_range) of full scale
    uint8_t sw_llc;             // software light-level control
    uint8_t trace_sw_llc;
    uint32_t light_level;       // BASIC sees the low 16 bits
    int16_t llc_delay;          // milliseconds after a light-level change
    int32_t min_mod;
    int32_t min_mod_count;
    int32_t n_sat_skip;
    int32_t n_bright_skip;
    int32_t cal_sample_step;    // 0 = automatic
    uint8_t do_avg;
    int16_t avg_count;          // 0 = raw frames; n = n grabs averaged
    uint8_t avg_keep_sat;
    uint8_t awm_enable;
    double awm_readings[AC_AWM_READINGS];
};
static_assert(std::is_standard_layout_v<ac_params_t> && std::is_trivially_copyable_v<ac_params_t>);
