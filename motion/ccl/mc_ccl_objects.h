// The amplifier nodes of the closed-loop axes and the objects of theirs the motion layer uses, and
// the transfers the closed-loop files share.
#pragma once

#include <cstdint>

struct motionCtrlInfo;

// ---- private to the closed-loop files ----

// Nodes of the amplifiers by axis; axes from this number on have none.
constexpr uint8_t MC_CCL_NODE_X = 16;
constexpr uint8_t MC_CCL_NODE_Y = 18;
constexpr uint8_t MC_CCL_NODE_Z = 20;
constexpr uint8_t MC_CCL_NODE_P = 22;
constexpr uint8_t MC_CCL_NODE_R = 24;
constexpr uint16_t MC_CCL_MAX_AXIS = 6;

// Objects (subindex 0) of the drive profile and the maker's.
constexpr uint16_t MC_CCL_OBJ_STATUS_WORD = 0x6041;       // 2 bytes
constexpr uint16_t MC_CCL_OBJ_STATUS_REG = 0x1002;        // 4 bytes
constexpr uint16_t MC_CCL_OBJ_CONTROL_WORD = 0x6040;      // 2 bytes
constexpr uint16_t MC_CCL_OBJ_ACTUAL_POSITION = 0x6063;   // 4 bytes
constexpr uint16_t MC_CCL_OBJ_POS_WINDOW = 0x6067;        // 4 bytes
constexpr uint16_t MC_CCL_OBJ_FOLLOWING_ERROR = 0x60F4;   // 4 bytes
constexpr uint16_t MC_CCL_OBJ_LOOP = 0x21D6;              // 2 bytes
constexpr uint32_t MC_CCL_STATUS_FAULT = 0x0008;
constexpr uint32_t MC_CCL_STATUS_TARGET_REACHED = 0x0400;
constexpr uint32_t MC_CCL_REG_FAULT = 0x80000;
constexpr uint32_t MC_CCL_CONTROL_FAULT_RESET = 0x0080;
constexpr uint32_t MC_CCL_LOOP_ON = 2;

// The guard of every operation on an axis: false (and *status) for no record, an axis number of 8
// or more, or an axis not closed through an amplifier (with its line naming the operation).
bool mc_ccl_guard(motionCtrlInfo *mci, uint16_t axis, const char *name, int32_t *status);
// One transfer of a 2- or 4-byte object, little-endian on the bus.
int32_t mc_ccl_read(uint8_t node, uint16_t object, uint32_t size, uint32_t *value, const char *caller);
int32_t mc_ccl_write(uint8_t node, uint16_t object, uint32_t size, uint32_t value, const char *caller);
