// CAN bridge and node commands used by the camera set-up (CAN layer still to come: the definitions in
// hw/stubs.cpp stand in until it lands).
#pragma once

#include <cstdint>

struct sysInfo;

// Frame rate of the camera to the bridge's sync generator; ERR_CAN_NOT_CONNECTED without a bridge.
int32_t can_write_syncgen(sysInfo *si, float rate);
// The bridge's digital outputs.
int32_t can_bridge_write_digitalout(sysInfo *si, uint8_t value);
// The frame-grabber trigger output of the ramp node.
int32_t can_write_fg_trigger(sysInfo *si, uint16_t value);
// With bridge firmware 1.12 or later and a PI digital scanner, sets bit 0x2000 of the bridge
// configuration word; otherwise does nothing.
int32_t can_bridge_set_pi_config_flag(sysInfo *si);
// The diffuser disks' rate for the current camera.
float can_get_diff_disk_rate(sysInfo *si);
// Target velocity of the zoom & diffuser disk (remembered in the record).
int32_t can_write_zoom_dd_targetVel(sysInfo *si, float rate);
// The alignment illumination diode on or off.
int32_t can_set_align_illumination_diode(sysInfo *si, uint8_t on);
// Resets the CAN bridge ("CAN_ResetBridge canErr %d" and ERR_HW_FAIL on failure).
int32_t can_reset_bridge(sysInfo *si);
// The light level of the focus and ND-wheel node; wait: until the wheel has stopped.
int32_t can_write_ndw_llcLevel(sysInfo *si, uint16_t level, uint8_t wait);
int32_t can_read_ndw_llcLevel(sysInfo *si, uint16_t *level, uint8_t wait);
// The LED node's light level; inverted: the 16-bit complement goes over the bus.
int32_t can_write_llc(sysInfo *si, uint16_t level, uint8_t inverted);
int32_t can_read_llc(sysInfo *si, uint16_t *level, uint8_t inverted);
