// The wave-monitor systems and their grab: the predicates from the record, and the frames of one
// wavelength sweep grabbed into a ring and turned so that the sweep's first bucket comes first.
#pragma once

#include <cstdint>

struct sysInfo;
struct ac_grab_ctx_t;

// An instrument board is configured and the system tunes its laser (TFXSI, TFXSI_CAN, TRU_CAN,
// WsHvt, WsHvtCan).
bool wm_system_has_wave_monitor(const sysInfo *si);
// The same board condition and a TFXSI system (TFXSI, TFXSI_CAN): the monitor's own ramp table.
bool wm_is_tfxsi_system(const sysInfo *si);
// The frames of one wavelength sweep into the context's frame buffer.
int32_t ac_wm_grab_frames(ac_grab_ctx_t *ctx, int32_t avg_count, uint8_t keep_sat);
