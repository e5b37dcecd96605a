// Calibration of the three PZT stacks that tilt and shift the reference on large-aperture
// instruments: plane fits of phase maps measured with each stack's gain reduced locate the stacks,
// check their spacing, mark them on the display and correct the ramp's three gains.
#pragma once

#include <cstdint>

#include "analysis/surface_fit.h"

struct mt_matrix_t;
struct sysInfo;

// Runs one step on the phase map (gl.data_mat) and the selected ramp's gains; 0 or
// ERR_CANT_CALCULATE after its message.
int32_t pz3_process(sysInfo *si, const mt_matrix_t *map, int32_t step, int32_t arg);

// ---- internals, open to the tests ----

// The calibration state, kept for the whole process (zero at start).
struct pz3_state_t {
    double aperture;         // window radius to stack circle; undefined outside 0.5 .. 30.0
    int32_t trialPzt;        // stack whose gain the current trial reduces (0 A, 1 B, 2 C)
    fit_terms_t planeFit;    // last plane fit; type PLANE_POLY_SURF once made
    double savedGain[3];
    double trialXCoef[3];
    double trialYCoef[3];
    double pztAngle[3];      // radians clockwise from the top
    double pztSpacing[3];    // B - A, C - B, A - C in radians
};
pz3_state_t *pz3_state();

// Wraps an angle in radians once into -pi .. pi.
double pz3_wrap(double radians);
// The steps on the map's geometry: plane fit and stack check (0), locating stack k (3), the
// spacing check with a tolerance in degrees (4), the cursors (5). 0 or ERR_CANT_CALCULATE.
int32_t pz3_fit_plane(pz3_state_t *s, const sysInfo *si, const mt_matrix_t *map);
int32_t pz3_locate(pz3_state_t *s, int32_t k);
int32_t pz3_spacing(pz3_state_t *s, int32_t tolerance);
int32_t pz3_show(pz3_state_t *s, sysInfo *si, const mt_matrix_t *map);
