// The substitute's axis entry points: set-up queries, rates, modes, moves, homing, status,
// errors, joysticks, reports and positions.
#include "sim/brenhollow/bh_calls.h"
#include "sim/brenhollow/brenhollow.h"

BH_EXPORT int32_t GetLabel_BHW(BhwHandle h, uint16_t axis, char *label)
{
    // The pointer's type picks the template's T, here char: a single character is written, with no
    // terminating zero after it, so the result is not a C string.
    return bh_axis_word("GetLabel_BHW", h, axis, label);
}

BH_EXPORT int32_t GetNodeId_BHW(BhwHandle h, uint16_t axis, uint16_t *node)
{
    return bh_axis_word("GetNodeId_BHW", h, axis, node);
}

BH_EXPORT int32_t GetPitch_BHW(BhwHandle h, uint16_t axis, double *pitch)
{
    // bh_axis_double reads the caller's variable before the call as well as writing it after a
    // success, so the variable needs a value beforehand.
    return bh_axis_double("GetPitch_BHW", h, axis, pitch);
}

BH_EXPORT int32_t GetHomeType_BHW(BhwHandle h, uint16_t axis, uint16_t *type)
{
    return bh_axis_word("GetHomeType_BHW", h, axis, type);
}

BH_EXPORT int32_t GetTravelZero_BHW(BhwHandle h, uint16_t axis, double *value)
{
    // A null pointer is accepted: the call is still logged and carried out, and only its result
    // comes back.
    return bh_axis_double("GetTravelZero_BHW", h, axis, value);
}

BH_EXPORT int32_t GetTravelMin_BHW(BhwHandle h, uint16_t axis, double *value)
{
    return bh_axis_double("GetTravelMin_BHW", h, axis, value);
}

BH_EXPORT int32_t GetTravelMax_BHW(BhwHandle h, uint16_t axis, double *value)
{
    return bh_axis_double("GetTravelMax_BHW", h, axis, value);
}

BH_EXPORT int32_t GetAcceleration_BHW(BhwHandle h, uint16_t axis, double *value)
{
    return bh_axis_double("GetAcceleration_BHW", h, axis, value);
}

BH_EXPORT int32_t GetVelocity_BHW(BhwHandle h, uint16_t axis, double *value)
{
    return bh_axis_double("GetVelocity_BHW", h, axis, value);
}

BH_EXPORT int32_t SetAcceleration_BHW(BhwHandle h, uint16_t axis, double value)
{
    // No range is checked here. The value goes to the world as given, and a refusal shows only as
    // a nonzero result.
    return bh_axis_value("SetAcceleration_BHW", h, axis, value);
}

BH_EXPORT int32_t SetVelocity_BHW(BhwHandle h, uint16_t axis, double value)
{
    return bh_axis_value("SetVelocity_BHW", h, axis, value);
}

BH_EXPORT int32_t SetMoveMode_BHW(BhwHandle h, uint16_t axis, uint16_t mode)
{
    // The mode travels in the call's flag field. Widening uint16_t to int32_t keeps it positive,
    // so 65535 is also logged as 65535.
    return bh_axis_flag("SetMoveMode_BHW", h, axis, mode);
}

BH_EXPORT int32_t Move_BHW(BhwHandle h, uint16_t axis, double steps)
{
    // Fractions of a step are passed on, not rounded: 250.5 on axis 1 is logged as "Move_BHW(1,
    // 250.5)".
    return bh_axis_value("Move_BHW", h, axis, steps);
}

BH_EXPORT int32_t StopAxis_BHW(BhwHandle h, uint16_t axis)
{
    return bh_axis("StopAxis_BHW", h, axis);
}

#ifndef BH_NO_STOP
// A build with BH_NO_STOP lacks this symbol and keeps StopAxis_BHW, so a host that links or looks
// it up must allow for its absence.
BH_EXPORT int32_t Stop_BHW(BhwHandle h)
{
    // No axis is set in the call, so the entry's name is what tells the world that this stop is
    // not for one axis.
    return bh_plain("Stop_BHW", h);
}
#endif

BH_EXPORT int32_t FindHome_BHW(BhwHandle h, uint16_t axis)
{
    return bh_axis("FindHome_BHW", h, axis);
}

BH_EXPORT int32_t GetHomeState_BHW(BhwHandle h, uint16_t axis, uint16_t *state)
{
    return bh_axis_word("GetHomeState_BHW", h, axis, state);
}

BH_EXPORT int32_t GetAxisStatus_BHW(BhwHandle h, uint16_t axis, uint16_t *status)
{
    return bh_axis_word("GetAxisStatus_BHW", h, axis, status);
}

BH_EXPORT int32_t GetStatus_BHW(BhwHandle h, uint16_t *status)
{
    return bh_word("GetStatus_BHW", h, status);
}

BH_EXPORT int32_t GetAxisError_BHW(BhwHandle h, uint16_t axis, uint16_t *error)
{
    // Two results must be kept apart: the return value tells whether the query itself worked, and
    // *error holds the answer. Only the return value reaches the text of GetErrorString_BHW.
    return bh_axis_word("GetAxisError_BHW", h, axis, error);
}

BH_EXPORT int32_t GetError_BHW(BhwHandle h, uint16_t *error)
{
    return bh_word("GetError_BHW", h, error);
}

BH_EXPORT int32_t EnableJoystick_BHW(BhwHandle h)
{
    return bh_plain("EnableJoystick_BHW", h);
}

BH_EXPORT int32_t DisableJoystick_BHW(BhwHandle h)
{
    return bh_plain("DisableJoystick_BHW", h);
}

BH_EXPORT int32_t EnableAxisJoystick_BHW(BhwHandle h, uint16_t axis)
{
    return bh_axis("EnableAxisJoystick_BHW", h, axis);
}

BH_EXPORT int32_t DisableAxisJoystick_BHW(BhwHandle h, uint16_t axis)
{
    return bh_axis("DisableAxisJoystick_BHW", h, axis);
}

BH_EXPORT int32_t GetIsJoystickEnabled_BHW(BhwHandle h, uint16_t axis, uint8_t *on)
{
    // The answer is narrowed to one byte, so only a word from 0 to 255 arrives whole.
    return bh_axis_word("GetIsJoystickEnabled_BHW", h, axis, on);
}

BH_EXPORT int32_t EnablePositionReports_BHW(BhwHandle h)
{
    return bh_plain("EnablePositionReports_BHW", h);
}

BH_EXPORT int32_t DisablePositionReports_BHW(BhwHandle h)
{
    return bh_plain("DisablePositionReports_BHW", h);
}

BH_EXPORT int32_t SetPositionReport_BHW(BhwHandle h, uint16_t axis, uint8_t on)
{
    // The byte is passed on as a number and not reduced to 0 or 1; axis 2 with 1 is logged as
    // "SetPositionReport_BHW(2, 1)".
    return bh_axis_flag("SetPositionReport_BHW", h, axis, on);
}

#if !defined(BH_ONLY_COMMANDED) && !defined(BH_ACTUAL_COMMANDED)
// Left out under either macro: BH_ACTUAL_COMMANDED keeps the actual and commanded queries,
// BH_ONLY_COMMANDED the commanded one alone.
BH_EXPORT int32_t GetPosition_BHW(BhwHandle h, uint16_t axis, double *steps)
{
    return bh_axis_double("GetPosition_BHW", h, axis, steps);
}
#endif

#ifndef BH_ONLY_COMMANDED
BH_EXPORT int32_t GetActualPosition_BHW(BhwHandle h, uint16_t axis, double *steps)
{
    return bh_axis_double("GetActualPosition_BHW", h, axis, steps);
}
#endif

// Outside the conditions above, so each build variant has at least this position query.
BH_EXPORT int32_t GetCommandedPosition_BHW(BhwHandle h, uint16_t axis, double *steps)
{
    return bh_axis_double("GetCommandedPosition_BHW", h, axis, steps);
}
