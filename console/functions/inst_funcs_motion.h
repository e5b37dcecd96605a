// The motion functions of BASIC: stage positions, moves, speeds, homing, user zeros, waits and the
// joystick, on the current system's motion controller.
#pragma once

#include <cstdint>

// True for the id of a motion function (those handled here).
bool IsMotionFunc(int32_t id);
// After CheckMotionCtrl, converts the units (the length factors, the angle factor of moves),
// calls the motion operation and fills the result; a failed operation raises error 114. count is
// the number of arguments given (the moves' wait flag is optional).
void ApplyMotionFunc(int32_t id, void *result, int count, void **args);
