// Axis positions: step counts and user positions (inches; degrees on the rotary axes R, P and T)
// and back, the per-axis step cache, the correction tables, the user zeros as positions see them,
// and the checks of the named axis readers.
#pragma once

#include <cstdint>

#include "core/matrix.h"

struct motionCtrlInfo;
struct mc_axis_t;

// Position of one axis (0 to 7), or of all eight (axis 8: eight outputs); the no-value position
// where there is none.
int32_t mc_get_pos(motionCtrlInfo *mci, uint16_t axis, float *out);
// One named axis: it must exist, be active and have found its home.
int32_t mc_get_x_pos(motionCtrlInfo *mci, float *out);
int32_t mc_get_y_pos(motionCtrlInfo *mci, float *out);
int32_t mc_get_z_pos(motionCtrlInfo *mci, float *out);
int32_t mc_get_pitch_pos(motionCtrlInfo *mci, float *out);
int32_t mc_get_roll_pos(motionCtrlInfo *mci, float *out);

// Steps per user unit of an axis: steps x pitch x microsteps in single precision, over 360 on
// the rotary axes.
double mc_steps_per_unit(const motionCtrlInfo *mci, uint16_t axis);
// A controller position (no zeros) as a step count, rounded half away from zero; ERR_MC_RANGE
// when the count does not fit 32 bits, ERR_MC_INVALID_AXIS or ERR_MC_AXIS_INACTIVE for an axis
// that cannot take one.
int32_t mc_pos_to_steps_checked(const motionCtrlInfo *mci, uint16_t axis, float position, int32_t *steps);
// The same, 0 for an axis number of 8 or more, an inactive axis or a count beyond 32 bits.
int32_t mc_pos_to_steps(const motionCtrlInfo *mci, uint16_t axis, float position);
// The step cache after a move the controller took (the axis is marked moved): an absolute target
// replaces it, a relative distance adds to a filled one; a sum that no 32 bits hold or that meets
// the empty marker empties it, so that the next read asks the controller.
void mc_note_move(mc_axis_t *a, int32_t steps);
// Empties the step cache of an axis (8: of every axis): the next read asks the controller.
void mc_forget_position(motionCtrlInfo *mci, uint16_t axis);
// A step count as a user position: corrected by the read table, less the axis's zero and user
// zero; the T axis kept within (-180, 180] when a Y axis exists. The no-value position when the
// axis has no steps per unit or the table has no value.
float mc_steps_to_pos(const motionCtrlInfo *mci, uint16_t axis, int32_t steps);

// The user zero of an axis; 0 for an axis number of 8 or more or an inactive axis.
float mc_get_user_zero(const motionCtrlInfo *mci, uint16_t axis);
float mc_get_z_user_zero(const motionCtrlInfo *mci);
float mc_get_pitch_user_zero(const motionCtrlInfo *mci);
float mc_get_roll_user_zero(const motionCtrlInfo *mci);

// Piecewise-linear lookup in a table of (x, y) pairs in ascending x: ERR_INVALID_PARAM for no
// table, ERR_PARAM_OUT_OF_RANGE for an x outside it.
int32_t mc_interp_table(const mt_vector_t *table, double x, double *y);

// Empties and releases an axis's correction tables: ERR_MC_NOT_AVAIL without a record,
// ERR_MC_INVALID_AXIS for an axis number of 8 or more.
int32_t mc_free_axis_tables(motionCtrlInfo *mci, uint16_t axis);
