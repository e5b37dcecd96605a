// Capability predicates: what an instrument has, from its board, system type, light, camera and flags.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "config/sysinfo.h"

// Whether a code is one of a set of codes.
bool sb_code_in(int32_t code, std::initializer_list<int32_t> set);

// Every predicate answers 1 or 0; a null record gives 0.
uint32_t sb_inst_has_llc_auto(const sysInfo *si);
uint32_t sb_inst_is_dunlin_or_brush_motor_can(const sysInfo *si);
uint32_t sb_inst_led_fixed_shutter(const sysInfo *si);
uint32_t sb_inst_has_av_mode(const sysInfo *si);
uint32_t sb_inst_av_mode_settable(const sysInfo *si);
uint32_t sb_inst_has_ring_spot(const sysInfo *si);
uint32_t sb_inst_ring_spot_settable(const sysInfo *si);
uint32_t sb_camera_group_1(const sysInfo *si);
uint32_t sb_camera_group_2(const sysInfo *si);
uint32_t sb_system_group_1(const sysInfo *si);
uint32_t sb_inst_has_pifoc(const sysInfo *si);
uint32_t sb_inst_has_pi_scanner(const sysInfo *si);
uint32_t sb_inst_has_pi751_scanner(const sysInfo *si);
uint32_t sb_inst_has_pi_scanner_kind2(const sysInfo *si);
uint32_t sb_inst_has_pzt_triple(const sysInfo *si);
uint32_t sb_inst_is_vove_system(const sysInfo *si);
uint32_t sb_inst_has_can_beam_attenuator(const sysInfo *si);
uint32_t sb_inst_has_beam_attenuator(const sysInfo *si);
uint32_t sb_inst_has_sleep_mode(const sysInfo *si);
uint32_t sb_inst_is_hvt_family(const sysInfo *si);
uint32_t sb_inst_has_wand(const sysInfo *si);
uint32_t sb_inst_llc_by_ndw(const sysInfo *si);
uint32_t sb_inst_has_focus_ndw(const sysInfo *si);
uint32_t sb_prog_can_change_light_level(const sysInfo *si);
uint32_t sb_inst_has_can_ramp_node(const sysInfo *si);
uint32_t sb_inst_has_can_pzt_node(const sysInfo *si);
uint32_t sb_inst_needs_no_ramp_load(const sysInfo *si);
uint32_t sb_inst_uses_pmi_ramps(const sysInfo *si);
uint32_t sb_system_group_2(const sysInfo *si);
uint32_t sb_system_group_3(const sysInfo *si);
uint32_t sb_inst_has_enc_zoom(const sysInfo *si);
uint32_t sb_inst_has_dual_brush_motor(const sysInfo *si);
uint32_t sb_inst_uses_can(const sysInfo *si);

// ---- Queries to the board or the CAN nodes ----

// The align/view mode byte (255 when nothing was read); *status 0, the query's failure
// (logged with a time stamp), or ERR_BAD_PARAM for a board that has no such mode.
uint8_t sb_get_av_mode(sysInfo *si, int32_t *status);
// 1 when the record has an align/view mode and the query gives 1.
uint32_t sb_inst_av_mode_one(sysInfo *si, int32_t *status);
// 1 when the record has ring/spot illumination and its mode reads 0.
uint32_t sb_inst_ring_spot_mode0(sysInfo *si);
