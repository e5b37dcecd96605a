// The CAN node models the world knows, each a kind of sim/model_registry.h (see sim/models/can_node.h
// for how a node model is made).
#pragma once

#include "sim/model_registry.h"

extern const ModelKind kCanRampKind;      // "CAN_RAMP": the bridge's ramp node (127)
extern const ModelKind kCanPztKind;       // "CAN_PZT": triple PZT (62) or large-aperture PZT power node (52)
extern const ModelKind kCanBrMotorKind;   // "CAN_BRMOTOR": dual brush motor, turret and zoom (63)
extern const ModelKind kCanLedKind;       // "CAN_LED": LED light source (61)
extern const ModelKind kCanDmdKind;       // "CAN_DMD": dual motor driver (64, 66, 68, 70)
extern const ModelKind kCanWandKind;      // "CAN_WAND": operator's wand (72, 73)
extern const ModelKind kCanDmiKind;       // "CAN_DMI": displacement-measuring interferometer (48)
extern const ModelKind kCanStepnetKind;   // "CAN_STEPNET": a StepNet drive's encoder read as a position
extern const ModelKind kCanRenishawKind;  // "CAN_RENISHAW": a Renishaw laser encoder behind a StepNet node
extern const ModelKind kCanAmpKind;       // "CAN_AMP": servo amplifier of a closed-loop stage axis (16-24)
