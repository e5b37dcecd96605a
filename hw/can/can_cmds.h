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

// ---- SDO transfers and the DMI node (the bridge layer's; stand-ins in hw/stubs.cpp until it lands) ----

// Reads (writes) size bytes of object index/subindex of a node. restart 1 also restarts the
// sleep-mode timer. 0; the mapped CAN error when the bridge fails; `refused` when the node refuses
// the transfer. Each failure prints its line naming the caller.
int32_t can_sdo_read2(uint8_t node, uint16_t index, uint8_t subindex, void *data, uint32_t size, uint8_t restart,
                      int32_t refused, const char *caller);
int32_t can_sdo_write2(uint8_t node, uint16_t index, uint8_t subindex, const void *data, uint32_t size,
                       uint8_t restart, int32_t refused, const char *caller);
// The DMI node: its status double word (bit 0: it needs a reset), its reset, whether it needs a
// home (bit 22 of the status) and the clearing of that.
int32_t can_dmi_read_all_status(uint32_t *status);
int32_t can_dmi_reset();
int32_t can_dmi_read_home_required(uint8_t *flag);
int32_t can_dmi_reset_home_required();
