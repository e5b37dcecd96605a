// Axes whose position loop a CAN servo amplifier closes, as the rest of the motion layer calls
// them: bring-up, fault clearing and status, settling, the closed-loop switch and the valid-home
// flag. Each reaches the axis's amplifier node on the CAN bus (X 16, Y 18, Z 20, P 22, R 24) and
// starts with its guard: an axis not closed through an amplifier gives ERR_INTERNAL_WX.
#pragma once

#include <cstdint>

struct sysInfo;
struct motionCtrlInfo;

int32_t mc_ccl_init(motionCtrlInfo *mci, uint16_t axis);
// *ok: 1 when the amplifier is (after a reset, when reset is 1) free of faults.
int32_t mc_ccl_clear_fault(motionCtrlInfo *mci, uint16_t axis, uint8_t reset, uint8_t *ok);
int32_t mc_ccl_get_amplifier_status(motionCtrlInfo *mci, uint16_t axis, uint32_t *word, uint32_t *reg);
int32_t mc_ccl_axis_node(motionCtrlInfo *mci, uint16_t axis, uint8_t *node);
int32_t mc_ccl_get_amplifier_position_window(motionCtrlInfo *mci, uint16_t axis, int32_t *window);
int32_t mc_ccl_get_amplifier_position_error(motionCtrlInfo *mci, uint16_t axis, int32_t *error);
// *time: when the axis was first seen standing (0: now is the first look).
int32_t mc_ccl_check_settled(motionCtrlInfo *mci, uint16_t axis, int64_t *time, uint8_t *settled);
int32_t mc_ccl_reset_amplifier(motionCtrlInfo *mci, uint16_t axis);
int32_t mc_ccl_get_closed_loop(motionCtrlInfo *mci, uint16_t axis, uint8_t *on);
int32_t mc_ccl_set_closed_loop(motionCtrlInfo *mci, uint16_t axis, uint8_t on);
// The Z axis's closed loop of a system whose motion record has one (ERR_INTERNAL_WX otherwise).
int32_t mc_ccl_set_z_closed_loop(sysInfo *si, uint8_t on);
int32_t mc_ccl_set_home_ok(motionCtrlInfo *mci, uint16_t axis, uint8_t ok);
int32_t mc_ccl_get_home_ok(motionCtrlInfo *mci, uint16_t axis, uint8_t *ok);
