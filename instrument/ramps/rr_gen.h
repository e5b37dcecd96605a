// Phase-measurement (PMI) ramp generation for the present camera and instrument board, its header
// timing, and the phase tilt a ramp leaves in a map when the camera exposes its rows one after another.
#pragma once

#include <cstdint>

#include "analysis/surface_fit.h"
#include "config/sysinfo.h"
#include "instrument/ramps/ramp_records.h"

constexpr double RR_GEN_MAX_CAMERA_RATE = 210.0;   // Hz
constexpr int32_t RR_GEN_MAX_POINTS = 16384;

// rampUp, rampStart and rampEnd of a ramp of h points per camera frame whose board plays r points per
// generated point, by the header's camera rate.
void rr_set_ramp_timing(rr_ramp_hdr_t *rh, int32_t h, double r);

// Fills the header's timing from the system record (h := cameraVPeriod / 2 camera lines a frame, one
// point per line) and computes the points for the caller's nBuckets, rampLin and rampTrim: a smooth rise
// to the board's top value, a start transition, the linear part (with its quadratic and cubic terms)
// carrying the trigger, an end transition to 0 and five points of 0. *points: the caller's to free with
// u_free_hook, also after a failure of the shape's own checks. 0; ERR_GEN_PMI_RAMP_CAMERA_RATE;
// ERR_WRONG_INSTR_BOARD; ERR_INVALID_PARAM after "rr_gen_pmi_ramp: <reason>".
int32_t rr_gen_pmi_ramp(const sysInfo *si, rr_ramp_hdr_t *rh, uint16_t **points);

// The top value of a generated ramp on the system's board (0 for a board that has none).
int32_t rr_gen_top_value(const sysInfo *si);

// The phase plane (counts of the phase resolution selector per pixel) a ramp leaves in a map of a camera
// that exposes its rows one after another: cleared for cameras that expose them all at once. 0, or
// ERR_INVALID_PARAM for fringes per frame that are not positive.
int32_t rr_get_ramp_tilt_info(const sysInfo *si, const rr_ramp_hdr_t *rh, int32_t phase_res, fit_terms_t *out);
// The same for an external scan in direction dir (1: phase falling) of fringes_per_frame.
int32_t rr_get_ext_scan_tilt_info(const sysInfo *si, int32_t phase_res, int32_t dir, double fringes_per_frame,
                                  fit_terms_t *out);
