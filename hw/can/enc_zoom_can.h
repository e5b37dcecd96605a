// The HVT encoded zoom on CAN node 64: bring-up at power-on (firmware, motion mode, limits,
// backlash), its magnification calibration file (read again only when the file changed), and its
// position PDO.
#pragma once

#include <cstdint>
#include <string>

#include "config/enc_zoom.h"

struct can_pdo_rec_t;

constexpr int32_t HVT_ENC_ZOOM_MAX_PAIRS = 100;
constexpr int32_t HVT_ENC_ZOOM_MIN_PAIRS = 2;
constexpr int32_t HVT_ENC_ZOOM_LINE_MAX = 511;

int32_t hvt_enc_zoom_check_firmware(sysInfo *si);
int32_t hvt_enc_zoom_set_soft_limits(int32_t low, int32_t high);
int32_t hvt_enc_zoom_set_motion_mode(sysInfo *si);
// Parses a calibration file into pairs (position, magnification); the error text, when given,
// receives the messages. A line longer than HVT_ENC_ZOOM_LINE_MAX is refused at its first character
// past it; ERR_WEXHAVEN_ABORTED when the user asks to stop while it reads.
int32_t hvt_enc_zoom_read_cal_file(const char *path, mt_vector_t *pairs, std::string *error_text);
int32_t hvt_enc_zoom_load_cal(hvtEncZoomInfo *zoom, std::string *error_text);
int32_t hvt_enc_zoom_init(sysInfo *si);
int32_t hvt_enc_zoom_register_pdo(sysInfo *si);
void hvt_enc_zoom_pdo_filter(sysInfo *si, const can_pdo_rec_t *pdo, int32_t *events, int32_t *count);
