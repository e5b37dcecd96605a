// The acquisition-manager layer below the frame-grabber facade: camera and mode selection, geometry
// and timing, sub-sampling, camera-rate set-up, live video, grabs, frame copies, gain and shutter,
// on-board processing and display commands.
#pragma once

#include <cstdint>

#include "core/window.h"
#include "instrument/camera/pl_records.h"

struct sysInfo;
struct mt_frame_buf_t;

// Geometry selectors.
enum : int32_t {
    PL_GRAB = 0,   // grabSize, grabUnder, grabCameraSel
    PL_VIEW = 1,   // viewSize, viewUnder, viewCameraSel
};

// ---- camera, mode and set-up ----

// Makes the camera and mode current (opening the device when asked); 0 or a status.
int32_t pl_device_setup(sysInfo *si, uint32_t camera, uint32_t mode, uint8_t open);
// Opens the current camera in the current mode; 0 or the library's non-zero result.
int32_t pl_device_open(sysInfo *si);
// Copies the current mode's geometry (and, for grab, timing) into the record.
int32_t pl_update_sysinfo(sysInfo *si, int32_t selector);
// Sub-sampling, frame skip and area of interest of the selected geometry.
int32_t pl_mode_setup(sysInfo *si, int32_t selector);
// Re-opens the primary camera in the view or grab mode.
int32_t pl_set_camera_mode(sysInfo *si, int32_t selector);
// Switches to the primary (0) or secondary (1) camera and turns live video on.
int32_t pl_select_input(sysInfo *si, int32_t camera);
// Re-opens the primary camera in the grab mode; ERR_INVALID_PARAM with live video on.
int32_t pl_restore_mode(sysInfo *si);
// Changes grab mode, skip and sub-sampling (each argument but si may be null).
int32_t pl_set_sampling(sysInfo *si, pl_sampling_t *current, pl_sampling_t *requested, uint32_t *factor,
                        uint8_t *changed);
// Grab and view geometry agree (mode and sub-sampling).
bool pl_mode_unchanged(const sysInfo *si);
// Camera-rate set-up over CAN or the serial board.
int32_t pl_camera_setup(sysInfo *si, uint32_t live);
int32_t pl_can_setup(sysInfo *si);
int32_t pl_qb_setup(sysInfo *si, uint32_t live, uint8_t force);
// "DATA INTERLACE" of the current mode above 0.
bool pl_interlaced();
// "INVERTXY" of the current camera above 0.
bool pl_invert_xy();
// The live display window exists and is narrower than high.
bool pl_display_is_portrait(const sysInfo *si);

// ---- live video, grabs and frame copies ----

int32_t pl_set_live(sysInfo *si, uint32_t on);
int32_t pl_set_trig(sysInfo *si, double mode);
int32_t pl_grab_frames(sysInfo *si, uint32_t count, uint32_t wait);
void pl_stop_acquire(sysInfo *si);
int32_t pl_abort(sysInfo *si);
// One frame of the live display into a one-frame buffer; one copy at a time across threads.
int32_t pl_copy_fb(sysInfo *si, mt_frame_buf_t *fb);
// Frame number frame (-1: the current frame) of the running grab into frame (frame mod n_buckets)
// of the buffer; time-out in seconds.
int32_t pl_copy_frame(sysInfo *si, mt_frame_buf_t *fb, int32_t frame, uint32_t seconds);

// The one acquisition start block shared by live video, grabs and on-board processing.
pl_acquire_req_t *pl_acquire_request();

// ---- on-board processing ----

int32_t pl_read_onboard_result(sysInfo *si, pl_read_req_t *request);
// Starts on-board processing; with a handle out on a new thread (*handle receives it, to be joined
// with pl_onboard_proc_join), else on the caller's thread.
int32_t pl_start_onboard_proc(sysInfo *si, int32_t argument, int32_t count, Window *window, void **handle);
int32_t pl_onboard_proc_thread();
// Waits for an on-board processing thread and returns its status.
int32_t pl_onboard_proc_join(void *handle);

// ---- gain, shutter ----

int32_t pl_set_gain(sysInfo *si, int32_t gain);
int32_t pl_set_shutter(sysInfo *si, double value);
int32_t pl_get_shutter(sysInfo *si, double *value);
// Points the hardware layer's shutter hooks at pl_set_shutter and pl_get_shutter.
void pl_install_shutter_hooks();
// The TRU camera's shutter code for an exposure of t seconds.
int32_t pl_tru_shutter_code(double seconds);
// Sends the TRU shutter code of t seconds to the board and opens its shutter gate.
int32_t pl_tru_set_exposure(sysInfo *si, double seconds);

// ---- display commands ----

void pl_graphics_command(pl_graphics_cmd_t *cmd);
void pl_clear_rect(sysInfo *si, const Window *w);
void pl_clear_overlay(sysInfo *si);
void pl_display_size(const sysInfo *si, int16_t *size);
void pl_display_mode(int32_t value);

// ---- helpers of the layer ----

// A library double as a 32-bit or 16-bit integer, truncated toward zero and clamped to the type
// (not-a-number gives 0).
int32_t pl_to_i32(double value);
int16_t pl_to_i16(double value);
// size / scale truncated, 0 when the scale is not above 0.
double pl_scaled(double size, double scale);
// The selected geometry's size, sub-sampling factor and mode index.
wn_point_t pl_sel_size(const sysInfo *si, int32_t selector);
int32_t pl_sel_under(const sysInfo *si, int32_t selector);
uint32_t pl_sel_mode_id(const sysInfo *si, int32_t selector);
// "%s: %s\n" (stamped) with the operation and the status's name, then the status.
int32_t pl_report(const char *operation, int32_t status);
