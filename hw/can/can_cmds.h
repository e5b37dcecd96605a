// CAN bridge and node commands used by the camera set-up, the light level and the power-on.
#pragma once

#include <cstdint>

#include "hw/can/can_accessory.h"
#include "hw/can/can_bridge.h"

struct sysInfo;

// Frame rate of the camera to the bridge's sync generator (0 to 100000).
int32_t can_write_syncgen(sysInfo *si, float rate);
// The bridge's digital outputs.
int32_t can_bridge_write_digitalout(sysInfo *si, uint8_t value);
// The frame-grabber trigger output of the ramp node (two bytes from bridge firmware 1.12, else one).
int32_t can_write_fg_trigger(sysInfo *si, uint16_t value);
// With bridge firmware 1.12 or later and a PI digital scanner, sets bit 0x2000 of the bridge
// configuration word; otherwise does nothing.
int32_t can_bridge_set_pi_config_flag(sysInfo *si);
// The alignment illumination diode on or off.
int32_t can_set_align_illumination_diode(sysInfo *si, uint8_t on);
// Resets the CAN bridge ("CAN_ResetBridge canErr %d" and ERR_HW_FAIL on failure).
int32_t can_reset_bridge(sysInfo *si);
