// What a move saves and restores around itself: the joystick and position-report states on their
// stacks, the joystick switches, and the velocity register of a linear speed.
#pragma once

#include <cstdint>

struct motionCtrlInfo;

// Sets the velocity register of an axis for a speed in user units per second; *actual (may be
// null) receives the speed the register gives. ERR_PARAM_OUT_OF_RANGE, with nothing sent, for a
// speed whose register a 16-bit value cannot hold.
int32_t mc_set_lin_velocity(motionCtrlInfo *mci, uint16_t axis, float velocity, float *actual);

// Saves the joystick mask and applies a new one (0 all off, MC_JOY_ALL all on, else a bit mask).
int32_t mc_push_joystick(motionCtrlInfo *mci, uint8_t mask);
// Restores the last saved mask.
int32_t mc_pop_joystick(motionCtrlInfo *mci);
// Switches on the joystick of every axis whose flag is set.
int32_t mc_restore_joystick(motionCtrlInfo *mci, const uint8_t flags[8]);
// Each axis's joystick flag.
void mc_get_joystick_flags(const motionCtrlInfo *mci, uint8_t flags[8]);
// 1 when no existing axis has its joystick on.
uint32_t mc_joystick_all_off(const motionCtrlInfo *mci);

// When position reports were last switched on (library milliseconds), whichever backend did it:
// reports in the few seconds after are stale.
extern int64_t mc_pos_report_time_ms;

// Saves the position-report state and switches reports on or off.
int32_t mc_push_pos_report(motionCtrlInfo *mci, uint8_t on);
// Restores the last saved state.
int32_t mc_pop_pos_report(motionCtrlInfo *mci);
