// The dual brush-motor CAN node (63): objective turret and zoom changer, their PDOs, and the zoom
// memory the power-on resets.
#pragma once

#include <cstdint>

struct sysInfo;
struct can_pdo_rec_t;

constexpr uint8_t CAN_NODE_BRMOTOR = 63;
constexpr uint32_t CAN_BRMOTOR_PRODUCT_5 = 0x267215D5;
constexpr uint32_t CAN_BRMOTOR_PRODUCT_7 = 0x267215D7;
constexpr int32_t CAN_ZOOM_POSITIONS = 6;

int32_t can_read_turret(sysInfo *si, int32_t *position);
int32_t can_read_turret_status(sysInfo *si, uint8_t *status);
int32_t can_read_zoom(sysInfo *si, int32_t *position);
// Six outputs, -2 where the node names no raw value.
int32_t can_read_all_zoom(sysInfo *si, int32_t *positions);
// The raw value of each zoom position of a type-1 zoom on a 0x267215D7 node, which has no list to
// read: the inverse of its fixed position table, for the first nZoomPositions of six outputs, -2 for
// the rest.
void can_zoom_table_positions(const sysInfo *si, int32_t *positions);
int32_t can_get_brmtr_config(sysInfo *si);
// Position 1 to 6; wait: until the turret has arrived in its detent (25 tries of 200 ms).
int32_t can_move_turret(sysInfo *si, int32_t position, uint8_t wait);

// The zoom memory: last zoom position (255 none) and motion state (0 idle, 1 moving, 2 stop pending).
void can_zoom_memory_reset();
uint8_t can_zoom_last_position();
// The turret and zoom PDOs the system needs, and their decoding into event codes (appended to
// events, *count advanced; room for at least 3).
int32_t can_register_turret_zoom_pdos(sysInfo *si);
void can_decode_turret_zoom_pdo(sysInfo *si, const can_pdo_rec_t *pdo, int32_t *events, int32_t *count);
