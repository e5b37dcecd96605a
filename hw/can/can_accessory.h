// The CAN light and motor-driver accessory nodes: the LED light source (61), the dual motor drivers
// (focus & ND wheel 64, auxiliary motor 66, ring/spot & diffuser disk 68, zoom & diffuser disk 70)
// and the wands (72, 73): object accessors, per-node wrappers, the ND-wheel home search, align/view,
// ring/spot and diffuser disks, and the nodes' PDO registration and filters.
#pragma once

#include <cstdint>

struct sysInfo;
struct can_pdo_rec_t;

enum : uint8_t {
    CAN_NODE_LED = 61,
    CAN_NODE_FOCUS_NDW = 64,
    CAN_NODE_AUX_MOTOR = 66,
    CAN_NODE_RS_DD = 68,
    CAN_NODE_ZOOM_DD = 70,
    CAN_NODE_WAND = 72,
    CAN_NODE_WAND2 = 73,
};

// ---- LED node (61); inverted: the 16-bit complement goes over the bus ----
int32_t can_write_led_setup(sysInfo *si, uint8_t setup);
int32_t can_write_llc(sysInfo *si, uint16_t level, uint8_t inverted);
// Stores its output even when the transfer fails (0, or 0xFFFF inverted).
int32_t can_read_llc(sysInfo *si, uint16_t *level, uint8_t inverted);
int32_t can_write_llc_avgcurlmt(sysInfo *si, uint16_t limit);     // 0 to 1000
int32_t can_write_llc_fwdvlt(sysInfo *si, uint16_t millivolts);   // 0 to 10000
int32_t can_write_llc_pwmfreq(sysInfo *si, uint32_t hertz);       // 0 to 1000000
// Range 0 or 1: the selected light-level record's pair of that range; another: 1000 and 4500.
int32_t can_set_llc_range(sysInfo *si, int32_t range);

// ---- dual motor driver accessors (any of the four nodes) ----
int32_t can_read_dmd_motor1_control(sysInfo *si, uint8_t node, uint8_t *control);
int32_t can_write_dmd_motor1_control(sysInfo *si, uint8_t node, uint8_t control);
int32_t can_write_dmd_motor1_mode(sysInfo *si, uint8_t node, uint8_t mode);              // 0 to 4
int32_t can_write_dmd_motor1_targetVel(sysInfo *si, uint8_t node, float velocity);      // 10 to 10000
int32_t can_write_dmd_motor2_control(sysInfo *si, uint8_t node, uint8_t control);
int32_t can_read_dmd_motor2_status(sysInfo *si, uint8_t node, uint8_t *status);
int32_t can_read_dmd_motor2_llcLevel(sysInfo *si, uint8_t node, uint16_t *level, uint8_t inverted);
int32_t can_write_dmd_motor2_llcLevel(sysInfo *si, uint8_t node, uint16_t level, uint8_t inverted);
int32_t can_write_dmd_motor2_current(sysInfo *si, uint8_t node, int16_t current);
int32_t can_read_dmd_motor2_maxCurrent(sysInfo *si, uint8_t node, uint16_t *limit);
int32_t can_read_dmd_motor2_position(sysInfo *si, uint8_t node, uint8_t *position);
int32_t can_read_dmd_keypress_mode(sysInfo *si, uint8_t node, uint8_t *mode);
int32_t can_write_dmd_keypress_mode(sysInfo *si, uint8_t node, uint8_t mode);
void can_set_keypress_mode_bit0(uint8_t *mode, uint8_t on);
void can_set_keypress_mode_bit1(uint8_t *mode, uint8_t on);

// ---- per-node wrappers: ERR_CAN_NODE_NOT_AVAIL when the node was not found ----
bool can_ndw_available(sysInfo *si, const char *name);
// inverted: the level's complement goes over the bus.
int32_t can_read_ndw_llcLevel(sysInfo *si, uint16_t *level, uint8_t inverted);
int32_t can_write_ndw_llcLevel(sysInfo *si, uint16_t level, uint8_t inverted);
int32_t can_read_focus_keypress_mode(sysInfo *si, uint8_t *mode);
int32_t can_write_focus_keypress_mode(sysInfo *si, uint8_t mode);
// Home search of the ND wheel; poll: read the status (else wait for its PDOs); time-out in ms. The
// user's stop ends it between its reads (ERR_WEXHAVEN_ABORTED).
int32_t can_home_ndw(sysInfo *si, uint8_t poll, int32_t timeout_ms);
int32_t can_read_rs_dd_control(sysInfo *si, uint8_t *control);
int32_t can_write_rs_dd_control(sysInfo *si, uint8_t control);
int32_t can_write_rs_dd_mode(sysInfo *si, uint8_t mode);
int32_t can_read_rs_status(sysInfo *si, uint8_t *status);
int32_t can_write_rs_current(sysInfo *si, int16_t current);
int32_t can_read_rs_maxCurrent(sysInfo *si, uint16_t *limit);
int32_t can_read_rs_position(sysInfo *si, uint8_t *position);
int32_t can_read_rs_keypress_mode(sysInfo *si, uint8_t *mode);
int32_t can_write_rs_keypress_mode(sysInfo *si, uint8_t mode);
int32_t can_read_zoom_dd_control(sysInfo *si, uint8_t *control);
int32_t can_write_zoom_dd_control(sysInfo *si, uint8_t control);
int32_t can_write_zoom_dd_mode(sysInfo *si, uint8_t mode);
// On success the velocity is remembered in the record.
int32_t can_write_zoom_dd_targetVel(sysInfo *si, float velocity);
int32_t can_read_zoom_keypress_mode(sysInfo *si, uint8_t *mode);
int32_t can_write_zoom_keypress_mode(sysInfo *si, uint8_t mode);

// ---- align/view, ring/spot, diffuser disks ----
// Align/view mode from the CAN nodes; mode starts at 255.
int32_t can_get_av_mode(sysInfo *si, uint8_t *mode);
int32_t can_set_av_mode(sysInfo *si, uint8_t mode);
// Ring/spot position from the ring/spot node: 0, 1, or 255.
int32_t can_get_ring_spot(sysInfo *si, uint8_t *mode);
// Drives the ring/spot disk to the mode; with wait, polls until it stands (ERR_RS_TIMEOUT after 500
// polls), a wait the user's stop ends (ERR_WEXHAVEN_ABORTED).
int32_t can_set_ring_spot(sysInfo *si, uint8_t mode, uint8_t wait);
void can_set_diff_disks(sysInfo *si, uint8_t on);
// The diffuser disks' rate (Hz) for the current camera.
float can_get_diff_disk_rate(sysInfo *si);

// ---- PDOs ----
int32_t can_wand_register_pdos();
int32_t can_ndw_register_pdo();
int32_t can_rs_register_pdo();
// Each clears *count, then appends the PDO's event codes.
void can_wand_pdo_filter(sysInfo *si, const can_pdo_rec_t *pdo, int32_t *events, int32_t *count);
void can_rs_pdo_filter(sysInfo *si, const can_pdo_rec_t *pdo, int32_t *events, int32_t *count);
void can_ndw_pdo_handler(sysInfo *si, const can_pdo_rec_t *pdo, int32_t *events, int32_t *count);

// The ND wheel's memory: home state (bits 3-4 of the last status), moving bit, was-moving flag.
struct can_ndw_memory_t {
    uint8_t home_state;
    uint8_t moving;
    uint8_t was_moving;
};
extern can_ndw_memory_t can_ndw_memory;
// The named event set whenever the wheel stops.
constexpr const char *CAN_NDWHEEL_STOPPED = "CAN_NDWHEEL_STOPPED";
