// The identity a serial board keeps in its EEPROM (serial number, camera, light, system, date, board),
// field by field and all together, the camera settings the board is told, the board's pending error
// and the board error codes of each command set.
#pragma once

#include <cstdint>

#include "config/sysinfo.h"

int32_t qb_write_serialNo(sysInfo *si, int32_t serial);
int32_t qb_read_serialNo(sysInfo *si, int32_t *serial);
// ERR_INVALID_PARAM when the record's camera is CAMERA_CUSTOM (its settings go by qb_write_customCamera).
int32_t qb_write_cameraType(sysInfo *si, int32_t camera);
int32_t qb_read_cameraType(sysInfo *si, int32_t *camera);
int32_t qb_write_lightSource(sysInfo *si, int32_t light);
int32_t qb_read_lightSource(sysInfo *si, int32_t *light);
int32_t qb_write_sysType(sysInfo *si, int32_t system);
int32_t qb_read_sysType(sysInfo *si, int32_t *system);
int32_t qb_write_sysDate(sysInfo *si, uint16_t date);
int32_t qb_read_sysDate(sysInfo *si, uint16_t *date);
int32_t qb_write_instrBd(sysInfo *si, int32_t board);
int32_t qb_read_instrBd(sysInfo *si, int32_t *board);
// The whole identity, read in this order (system, camera, light, board, serial, date) and written
// from the record (system, camera, light, board, serial, date); each stops at the first failure, and
// the read also between its exchanges once the user has asked to stop (ERR_WEXHAVEN_ABORTED).
int32_t qb_read_eeprom(sysInfo *si, int32_t *systemType, int32_t *cameraType, int32_t *lightType,
                       int32_t *boardType, int32_t *serial, uint16_t *date);
int32_t qb_write_eeprom(sysInfo *si);

// The camera's resolution selector (VOVE, HVT; ERR_INVALID_PARAM for a CUSTOM camera).
int32_t qb_write_cameraRes(sysInfo *si, uint16_t resolution);
// The custom camera's "Camera Config" bytes: eight on VOVE and TFX boards, two on HVT boards
// (ERR_INVALID_PARAM unless the camera is CAMERA_CUSTOM).
int32_t qb_write_customCamera(sysInfo *si);

// The board's pending error code (0: none).
int32_t qb_sysErr(sysInfo *si, uint8_t *code);
// The library error of a board error code of a board family: 0 for code 0; with print, "Error: <text>"
// through the print hook. An unknown code or family gives ERR_UNKNOWN.
int32_t qb_board_error(uint8_t code, int32_t board, uint8_t print);
