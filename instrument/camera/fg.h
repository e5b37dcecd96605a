// The frame-grabber facade: the one way the rest of the system reaches cameras and frame grabbers.
#pragma once

#include <cstdint>

#include "core/window.h"
#include "instrument/camera/pl_records.h"

struct sysInfo;
struct mt_frame_buf_t;
struct sb_cal_file_t;

// Start and end of the acquisition system.
int32_t fg_init(uint32_t unused, const char *cal_file, uint8_t flag);
// fg_init with the calibration file read already (sb_loadCal): a reset reads it before it lets the
// acquisition system go.
int32_t fg_init_from(const sb_cal_file_t *cal);
void fg_done(sysInfo *si);
int32_t fg_reinit(sysInfo *si);

// Cameras, modes, live video and grabs.
int32_t fg_camera_sel(sysInfo *si, int32_t selector);
int32_t fg_grab_live(sysInfo *si, uint32_t on);
// Mode 1: the ramp triggers the frames; any other: free running.
void fg_set_trigger(sysInfo *si, int32_t mode);
int32_t fg_grab_frames(sysInfo *si, uint32_t count, uint32_t wait);
void fg_stop_acquire(sysInfo *si);
int32_t fg_copy_fb(sysInfo *si, mt_frame_buf_t *fb);
int32_t fg_copy_frame(sysInfo *si, mt_frame_buf_t *fb, int32_t frame, uint32_t seconds);
int32_t fg_set_sampling(sysInfo *si, pl_sampling_t *current, pl_sampling_t *requested, uint32_t *factor,
                        uint8_t *changed);
bool fg_mode_unchanged(const sysInfo *si);
int32_t fg_restore_mode(sysInfo *si);
int32_t fg_select_input(sysInfo *si, int32_t camera);
// Around static gain control: live video shows the grabbing geometry while inside.
int32_t fg_set_grab_mode(sysInfo *si, uint8_t enter, uint32_t *saved_mode, uint32_t *saved_under);
int32_t fg_camera_setup(sysInfo *si, uint32_t live);
int32_t fg_camera_rate_setup(sysInfo *si);
bool fg_invert_xy();
bool fg_display_is_portrait(const sysInfo *si);
int32_t fg_abort(sysInfo *si);
bool fg_rate_has_mixed_resolution(const sysInfo *si, double rate);

// Display.
void fg_display_size(const sysInfo *si, int16_t *size);
void fg_clear_overlay(sysInfo *si);
void fg_clear_rect(sysInfo *si, const Window *w);
void fg_graphics_command(pl_graphics_cmd_t *cmd);
void fg_display_geometry(const sysInfo *si, Window *window, uint32_t *zoom);

// On-board processing.
int32_t fg_start_onboard_proc(sysInfo *si, int32_t argument, int32_t count, Window *window, void **handle);
int32_t fg_read_onboard_result_5(sysInfo *si, const Window *w, void *dest, int32_t value);
int32_t fg_read_onboard_result_6(sysInfo *si, const Window *w, void *dest, int32_t value);
int32_t fg_read_onboard_result_7(sysInfo *si, const Window *w, void *dest, int32_t value);

// Shutter, in the camera's unit or in percent of the frame period.
int32_t fg_set_shutter(sysInfo *si, double value);
int32_t fg_get_shutter(sysInfo *si, double *value);
int32_t fg_set_shutter_pct(sysInfo *si, double value);
int32_t fg_get_shutter_pct(sysInfo *si, double *value);
void fg_get_shutter_limits(const sysInfo *si, double *low, double *high);

// Fills the hooks through which lower layers reach the frame grabber (display cursors). Called
// once at start-up.
void fg_install_hooks();
