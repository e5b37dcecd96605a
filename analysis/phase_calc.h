// Phase calculation: wrapped phase and modulation maps from 5, 7, 11 or 13 phase-shifted frames.
#pragma once

#include <cstdint>

#include "core/matrix.h"

// Phase-resolution selectors and their counts per fringe.
enum : int32_t {
    PH_RES_LO = 0,     // 4096 counts per fringe
    PH_RES_HI = 1,     // 32768
    PH_RES_SUPER = 2,  // 131072
};

// The value of an invalid (saturated or unmodulated) pixel in phase and modulation maps.
constexpr int32_t PH_INVALID = MT_MAP32_NODATA;

// Counts per fringe of a phase-resolution selector (unknown selectors: 4096).
int32_t ph_phase_period(int32_t phase_res);

// Wrapped phase (and, when mod_map is given, modulation scaled so that 65535
// is a peak-to-peak modulation equal to the intensity full scale) of every
// pixel of the intensity matrix. The maps must have the intensity window and
// their data allocated for it. min_mod: threshold in intensity counts (>= 1).
// Status: ERR_PARAM_OUT_OF_RANGE (min_mod < 1, or a modulation map asked for
// with a full scale of 0), ERR_WINDOWS_MISMATCHED, ERR_INVALID_PARAM (frame
// count not 5, 7, 11, 13). Nothing is written unless all checks pass.
int ph_calc_phase(const mt_matrix_t *intens, mt_matrix_t *phase_map, mt_matrix_t *mod_map,
                  int32_t min_mod, int32_t phase_res);

// The per-count routines: R is the period in counts. No checks; the caller
// has done them.
void ph_calc_phase_5(const mt_matrix_t *intens, mt_matrix_t *phase_map, mt_matrix_t *mod_map,
                     int32_t min_mod, int32_t R);
void ph_calc_phase_7(const mt_matrix_t *intens, mt_matrix_t *phase_map, mt_matrix_t *mod_map,
                     int32_t min_mod, int32_t R);
void ph_calc_phase_11(const mt_matrix_t *intens, mt_matrix_t *phase_map, mt_matrix_t *mod_map,
                      int32_t min_mod, int32_t R);
void ph_calc_phase_13(const mt_matrix_t *intens, mt_matrix_t *phase_map, mt_matrix_t *mod_map,
                      int32_t min_mod, int32_t R);
