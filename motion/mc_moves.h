// Stage moves: multi-axis point moves held until all are queued, the absolute moves of the named
// axes, relative adjustments with backlash take-up, the waits until axes have stopped, and the stop.
// Positions are user positions; a coordinate of MC_NO_POS leaves its axis alone.
#pragma once

#include <cstdint>

struct motionCtrlInfo;

// Moves every axis whose coordinate is given, released together.
int32_t mc_points(motionCtrlInfo *mci, const float coords[8]);
int32_t mc_point(motionCtrlInfo *mci, uint16_t axis, float value);
int32_t mc_coordinate(motionCtrlInfo *mci, uint16_t axis1, uint16_t axis2, float value1, float value2);

// Absolute moves; wait non-zero waits until the axes have stopped.
int32_t mc_move_xy_abs(motionCtrlInfo *mci, double x, double y, uint8_t wait);
int32_t mc_move_rp_abs(motionCtrlInfo *mci, double roll, double pitch, uint8_t wait);
int32_t mc_move_z_abs(motionCtrlInfo *mci, double z, uint8_t wait);
int32_t mc_move_t_abs(motionCtrlInfo *mci, double t, uint8_t wait);
// Any axis (0 to 7); a negative selector takes the target as a step count.
int32_t mc_move_axis_abs(motionCtrlInfo *mci, int32_t axis, int32_t selector, double target, uint8_t wait);

// Relative moves; a backlash of the delta's sign is overshot and taken back.
int32_t mc_adjust_axis(motionCtrlInfo *mci, uint16_t axis, double delta, double backlash, uint8_t wait);
int32_t mc_adjust_roll(motionCtrlInfo *mci, double delta, double backlash, uint8_t wait);
int32_t mc_adjust_pitch(motionCtrlInfo *mci, double delta, double backlash, uint8_t wait);
int32_t mc_adjust_tilt(motionCtrlInfo *mci, double roll_delta, double pitch_delta, double roll_backlash,
                       double pitch_backlash, uint8_t wait);
// Z by a delta in micro-inches, waiting.
int32_t mc_adjust_focus(motionCtrlInfo *mci, double delta_uin);

// Waits until the axis (8: every axis) has stopped, watching the kill switch, axis errors, CAN
// closed-loop amplifiers and the abort hook. An axis error stops the other axes of the move it
// belongs to (never an axis another move set going); the abort stops every axis. An axis that stood
// after a stop cut its move short (mc_stop_axis, an axis error of its move, the abort of another wait,
// the kill switch) ends its wait with ERR_MC_MISC and "mc_wait_for_stop: axis %d (%c) was stopped
// before it reached its target" once the others have stopped, instead of succeeding.
int32_t mc_wait_for_stop(motionCtrlInfo *mci, uint16_t axis);
int32_t mc_wait_xy(motionCtrlInfo *mci);
int32_t mc_wait_rp(motionCtrlInfo *mci);
int32_t mc_wait_z(motionCtrlInfo *mci);
int32_t mc_wait_t(motionCtrlInfo *mci);

// Stops an axis (8: every axis) and gives it a moment to come to rest; where it stands then is no
// target the record knows, so its step cache is emptied. Each of them still running a move is
// marked cut short (mc_note_stop), so that its next wait says so. The stop's result.
int32_t mc_stop_axis(motionCtrlInfo *mci, uint16_t axis);
// Stops an axis where its caller means its move to end (a focus scan that has seen enough frames):
// as mc_stop_axis, but the move counts as ended there and its next wait succeeds.
int32_t mc_end_move_here(motionCtrlInfo *mci, uint16_t axis);
// Before a stop of an axis (8: every axis) that the controller makes or is about to make: each of
// them that a move set going, not yet seen to stand, that still runs by the controller's status (each
// such axis when the status cannot be read) is marked cut short. Nothing is asked when none is.
void mc_note_stop(motionCtrlInfo *mci, uint16_t axis);

// ---- shared by the move files ----

// What a move saves around itself: with waiting, the joystick and report states (restored by
// mc_move_frame_end whatever happened); without, joysticks and reports are switched off.
struct McMoveFrame {
    bool joystick_pushed = false;
    bool report_pushed = false;
};
int32_t mc_move_frame_begin(motionCtrlInfo *mci, uint8_t wait, McMoveFrame *frame);
// Saves the joystick state and applies the mask, saves the report state and switches reports off.
int32_t mc_move_frame_save(motionCtrlInfo *mci, uint8_t joystick_mask, McMoveFrame *frame);
// Restores what the frame saved; the result, or the first restore failure when there was none.
int32_t mc_move_frame_end(motionCtrlInfo *mci, const McMoveFrame &frame, int32_t result);
// Begins a move: the axes mc_issue_move sends until the next begin belong to it, and an axis error
// of one of them stops the others of it.
void mc_begin_move(motionCtrlInfo *mci);
// Sends one axis of the move begun last through the function table's move slot; once the
// controller took it, the axis belongs to that move and a stop that cut an earlier one short is
// forgotten.
int32_t mc_issue_move(motionCtrlInfo *mci, uint16_t axis, float value);
// Puts an axis in the mode unless it is in it.
int32_t mc_ensure_mode(motionCtrlInfo *mci, uint16_t axis, uint16_t mode);
// Sleeps the record's settle time.
void mc_settle(const motionCtrlInfo *mci);
