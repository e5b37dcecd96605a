// The drivers of the position-instrument kinds as the controller calls them: each opens, initialises
// and reads its instrument through the position-instrument fields of the system record.
#pragma once

#include <cstdint>

struct sysInfo;

// ---- HDX interferometer board on a serial line (pi_hdx.cpp) ----
enum : uint32_t {
    HDX_STAT_OK = 0, HDX_STAT_NOT_STABLE, HDX_STAT_NO_REF_SIG, HDX_STAT_REF_SIG_ERR, HDX_STAT_NO_MEAS_SIG,
    HDX_STAT_MEAS_SIG_ERR, HDX_STAT_OVERFLOW, HDX_STAT_VELOCITY, HDX_STAT_LOW_PWR, HDX_STAT_UNKNOWN,
};
// The longest HDX reply line kept (without its line feed); a longer one is refused.
constexpr int32_t HDX_REPLY_MAX = 95;
const char *hdx_stat_name(uint32_t code);
int32_t pi_hdx_open(sysInfo *si);
int32_t pi_hdx_init(sysInfo *si, uint32_t *status);
int32_t pi_hdx_pos(sysInfo *si, int32_t *count, uint32_t *status);
int32_t pi_hdx_close(sysInfo *si);
int32_t hdx_reset_board(sysInfo *si);
int32_t hdx_read_status(sysInfo *si, uint32_t *status);
int32_t hdx_read_reply(sysInfo *si, int32_t *value);

// ---- Metronics display (pi_metronics.cpp) ----
int32_t pi_metronics_open(sysInfo *si);
int32_t pi_metronics_init(sysInfo *si);
int32_t pi_metronics_pos(sysInfo *si, double *position);
int32_t pi_metronics_close(sysInfo *si);
int32_t metronics_read_pos(sysInfo *si, double *position);

// ---- Heidenhain display (pi_heid.cpp) ----
int32_t pi_heid_open(sysInfo *si);
int32_t pi_heid_init(sysInfo *si, uint32_t *status);
int32_t pi_heid_pos(sysInfo *si, double *value, uint32_t *status);
int32_t pi_heid_close(sysInfo *si);
int32_t heid_read_val(sysInfo *si, double *value);

// ---- Pernix board (pi_pernix.cpp) ----
int32_t pi_pernix_open(sysInfo *si);
int32_t pi_pernix_init(sysInfo *si);
int32_t pi_pernix_read_pos(sysInfo *si, uint32_t channel, double air_index, double *mm);
int32_t pi_pernix_close(sysInfo *si);

// ---- USDED2 encoder through its library (pi_usded2.cpp) ----
int32_t usded2_load_lib(sysInfo *si);
bool usded2_lib_loaded();
int32_t usded2_unload_lib();
int32_t pi_usded2_open(sysInfo *si, uint8_t reset);
int32_t pi_usded2_pos(sysInfo *si, double *position);
int32_t pi_usded2_reset(sysInfo *si);
int32_t pi_usded2_zero(sysInfo *si);
int32_t pi_usded2_close(sysInfo *si);

// ---- Ostrel encoder on the HVT instrument board (pi_ostrel.cpp) ----
int32_t pi_ostrel_init(sysInfo *si, uint32_t *status);
int32_t pi_ostrel_pos(sysInfo *si, int32_t *position, uint32_t *status);

// ---- CAN nodes and the motion wrapper's interferometer (stand-ins until the CAN bridge and the
// ---- motion wrapper land; see motion/stubs.cpp) ----
int32_t pi_stepnet_open(sysInfo *si);
int32_t pi_stepnet_init(sysInfo *si, uint8_t reset);
int32_t pi_stepnet_read_pos(sysInfo *si, double *position);
int32_t pi_renishaw_stepnet_open(sysInfo *si);
int32_t pi_renishaw_stepnet_init(sysInfo *si, uint8_t reset);
int32_t pi_renishaw_stepnet_read_pos(sysInfo *si, double air_index, double *mm);
int32_t pi_hdx501_open(sysInfo *si);
int32_t pi_hdx501_init(sysInfo *si, uint8_t reset);
int32_t pi_hdx501_read_pos(sysInfo *si, double air_index, double *mm);
int32_t pi_qsx_hdx501_open(sysInfo *si);
int32_t pi_qsx_hdx501_init(sysInfo *si, uint8_t reset);
int32_t pi_qsx_hdx501_read_pos(sysInfo *si, double air_index, double *mm);
