// The commands only one or two board families have: wands, motion lock, align/view and ring/spot,
// light-stable flag, video print and shutter (HVT and TRU boards); Ostrel encoder, triple PZT, radius
// slide and diffuser (HVT); motors and their position reports, LCZ drive, expansion board, PZT kind
// and disconnect, ramp abort and the compensated ramp's end (VOVE, partly TFX); and the readers of
// the reports a board sends on its own. Where a family lacks a command the operation does nothing
// and succeeds, unless said otherwise.
#pragma once

#include <cstdint>

#include "config/sysinfo.h"

// ---- HVT and TRU boards ----
int32_t qb_wand_enable(sysInfo *si, uint8_t on);
int32_t qb_motion_enable(sysInfo *si, uint8_t mode);
int32_t qb_motion(sysInfo *si, uint8_t *motion);
// The align/view mode (1: view camera).
int32_t qb_av_mode(sysInfo *si, uint8_t *mode);
int32_t qb_video_print(sysInfo *si);
// TRU boards: the camera shutter's gate and its code.
int32_t qb_shutterState(sysInfo *si, uint8_t on);
int32_t qb_shutterOutput(sysInfo *si, uint8_t code);

// ---- HVT boards ----
// The ring/spot mode byte (only with the record's RingSpot flag).
int32_t qb_wand_mode2(sysInfo *si, uint8_t *mode);
// Non-zero while the mechanism moves (board software 13 and later, else ERR_NOT_IMPLEMENTED; the
// ring/spot one only with the RingSpot flag).
int32_t qb_align_view_moving(sysInfo *si, uint8_t *moving);
int32_t qb_ring_spot_moving(sysInfo *si, uint8_t *moving);
// Moves align/view or ring/spot to mode 0 or 1; with wait, polls the moving flag every 250 ms until it
// is 0 (ERR_AV_TIMEOUT, ERR_RS_TIMEOUT after 501 polls).
int32_t qb_change_align_view(sysInfo *si, int32_t mode, int32_t wait);
int32_t qb_change_ring_spot(sysInfo *si, int32_t mode, int32_t wait);
// The Ostrel encoder on the board: start-up (ERR_OSTREL_INIT when it answers non-zero) and position.
int32_t qb_ostrel_init(sysInfo *si);
int32_t qb_ostrel_read(sysInfo *si, int32_t *position, uint8_t *stable, uint8_t *error);
int32_t qb_triple_pzt(sysInfo *si, uint8_t *present);
int32_t qb_triple_reset(sysInfo *si);
int32_t qb_triple_status(sysInfo *si, uint8_t *status);
int32_t qb_triple_powerChk(sysInfo *si, uint8_t *on);
int32_t qb_radiusSlide(sysInfo *si, uint8_t *position);
// The diffuser disc's voltage check (nothing on SYSTEM_RDX_HVT).
int32_t qb_diffuserVolt(sysInfo *si, uint8_t *code);

// ---- VOVE boards (TFX where it has the command; other families ERR_WRONG_INSTR_BOARD) ----
// Moves motor 0 or 1 to position 1-5 (ERR_PARAM_OUT_OF_RANGE otherwise).
int32_t qb_motor(sysInfo *si, uint8_t motor, uint8_t mode, uint16_t position);
int32_t qb_read_motor(sysInfo *si, uint8_t motor, uint16_t *position);
// Switches the zoom's and the turret's position reports on (1) or off (0).
int32_t qb_zoompos_report(sysInfo *si, uint8_t on);
int32_t qb_turretpos_report(sysInfo *si, uint8_t on);
int32_t qb_lczdrive_enable(sysInfo *si, uint8_t on);
int32_t qb_expansion_bd(sysInfo *si, uint8_t *present);
// QB1_PZT_PIFOC (1) or QB1_PZT_TRIPLE (2) of config/si_enums.h.
int32_t qb_pzt_type(sysInfo *si, uint8_t type);
int32_t qb_pzt_disconnect(sysInfo *si, uint8_t disconnect);
// Stops a running ramp (VOVE, TFX; nothing on the others).
int32_t qb_ramp_abort(sysInfo *si);
int32_t qb_pc_ramp_done(sysInfo *si);

// ---- reports ----
// Event kinds of the report readers.
enum : int32_t {
    QB_EVENT_FKEY = 0, QB_EVENT_ALIGN_VIEW = 1, QB_EVENT_RING_SPOT = 2,   // HVT
    QB_EVENT_TRU_FKEY = 10, QB_EVENT_TRU_ALIGN_VIEW = 11,                  // TRU
    QB_EVENT_ZOOM = 0, QB_EVENT_TURRET = 1,                                // VOVE position reports
};
// One report of an HVT (qb_read_event) or TRU board (qb_tru_read_event): its kind and data byte. A
// data byte the report never carries gives ERR_QB_RECV_FAILED (kind and data stored).
int32_t qb_read_event(sysInfo *si, int32_t *kind, uint8_t *data);
int32_t qb_tru_read_event(sysInfo *si, int32_t *kind, uint8_t *data);
// A VOVE board's zoom (kind 0) or turret (kind 1) position report; the position counts from 0.
int32_t qb_read_pos_report(sysInfo *si, int32_t *kind, int32_t *position);
// Any report of any serial board: its data byte.
int32_t qb_read_unsolicited(sysInfo *si, int32_t *data);
