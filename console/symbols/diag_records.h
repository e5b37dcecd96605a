// The console's diagnostic parameters (di, with di.ac and di.cn) and results (re), and their defaults.
#pragma once

#include <cstdint>
#include <type_traits>

#include "analysis/connect.h"
#include "analysis/map_stats.h"
#include "analysis/surface_fit.h"
#include "core/window.h"
#include "instrument/acquire/ac_params.h"

struct sysInfo;

// Diagnostic parameters; BASIC reads and writes them as di.*.
struct diagInfo {
    Window window;          // the measurement window of the window statement
    uint32_t windowShown;   // last cursor drawn: 1 rectangle, 2 circle, 0 none
    Window shownWindow;
    int32_t average;        // frames averaged by acquire (ac.avg_count)
    int32_t nFrames;        // frames of grab and convert
    int32_t phaseRes;       // 0 LO 4096, 1 HI 32768, 2 SUPER 131072 counts per fringe
    double minModPct;       // minimum modulation, percent of full scale
    int32_t plot2D1;
    int32_t plot2D2;
    int32_t plot2D3;
    ac_params_t ac;
    uint8_t trace_acquire;  // acquire prints its parameters first
    cn_params_t cn;
    int32_t fit_type;       // *_POLY_SURF
    int32_t ic_dir;
    float ic_max;
};
static_assert(std::is_standard_layout_v<diagInfo> && std::is_trivially_copyable_v<diagInfo>);

// Measurement results; BASIC reads and writes them as re.*. Zero at start, no defaults.
struct resultInfo {
    double fit_line[4];
    double fit_rms;
    double pzl_gain_err;
    double pzl_lin_err;
    double pzl_trim_err;
    double focus_loc;
    double contrast_loc;
    fit_terms_t fit;
    double stat_sumrms;
    double stat_sumrms2;
    double stat_minrms;
    double stat_maxrms;
    int32_t stat_nrms;
    pv_result_t pv;
    double stat_sumpv;
    double stat_sumpv2;
    int32_t stat_npv;
    int32_t pc_min;
    int32_t pc_min_vsync;
    int32_t pc_max;
    int32_t pc_max_vsync;
    int32_t pc_first;
    int32_t pc_mid;
    int32_t pc_last;
};
static_assert(std::is_standard_layout_v<resultInfo> && std::is_trivially_copyable_v<resultInfo>);

extern diagInfo di;
extern resultInfo re;

// Clears di (with di.ac and di.cn) and sets the diagnostic and connect defaults; di.ac stays zero.
void dg_di_defaults();
// Sets the acquisition defaults of ac; the ramp-dependent fields keep their values. Returns 0.
int32_t dg_ac_defaults(sysInfo *si, ac_params_t *ac);
// Takes the ramp-dependent parameters from the selected ramp of si (none selected: a single frame),
// the multiplexer and light level from si and the frame count from di.average. 0, or
// ERR_INVALID_RAMP_INDEX / ERR_NO_RAMP_INFO, or ERR_PARAM_OUT_OF_RANGE for a gain, multiplexer or
// average beyond the 16 bits ac holds, with a message and ac unchanged.
int32_t dg_ac_parms(sysInfo *si, ac_params_t *ac);
