// The TFX board's power routines' helpers: the materials file of the TFX record and the board's
// HDX displacement interferometer.
#pragma once

#include <cstdint>

struct sysInfo;

// Finds and reads the TFX record's materials file, then checks the magnifications.
int32_t tfx_load_materials_file(sysInfo *si);
// ERR_HDX_LASER_UNSTABLE when the laser is not locked, ERR_HDX_BEAM_INTERRUPTED on a measurement
// error; read failures returned.
int32_t tfx_check_hdx_laser(sysInfo *si);
int32_t tfx_read_hdx_locked(sysInfo *si, uint8_t *locked);
int32_t tfx_read_hdx_meas_error(sysInfo *si, uint8_t *error);
int32_t tfx_reset_hdx(sysInfo *si);

// ---- internals shared with the tests ----

// Whether a TFX power-on has succeeded in this process (later ones report a reset); tests clear it.
extern uint8_t tfxPoweredOnce;
