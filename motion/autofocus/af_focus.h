// Autofocus by image contrast: the Z axis scanned through a range at constant speed while the camera
// grabs (or the live display shows) frames, each frame rated by its contrast, Z moved to the
// sharpest; the grabbing scan can also measure the workpiece's tilt from the per-pixel best focus and
// correct roll and pitch.
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "core/window.h"

struct sysInfo;

// Z travel per camera frame of a scan (micro-inches), and the first frame's level below which a
// pixel never counts.
constexpr double AF_SCAN_STEP_UIN = 100.0;
constexpr uint32_t AF_MASK_LEVEL = 40;

// Scans with the frame grabber. Range and offset in micro-inches, angles in degrees, the lateral
// resolution in metres per pixel. On success the Z change (micro-inches) is added to *result. The
// window is the caller's measurement window in view pixels; it is not changed.
int32_t af_image_contr_scan_focus_and_tilt(sysInfo *si, const Window *window, double lateral_res, double *result,
                                           uint8_t focus, double range, double offset, uint8_t tilt,
                                           double max_tilt, double roll_target, double pitch_target,
                                           double roll_tolerance, double pitch_tolerance);
// Focus only.
int32_t af_image_contr_scan_focus(sysInfo *si, const Window *window, double *result, double range, double offset);
// Focus on the live display (the system must be showing live video).
int32_t af_image_contr_scan_focus_live(sysInfo *si, const Window *window, double *result, double range,
                                       double offset);

// The focus measure of frame `index`: over the sampled pixels (rows 0-3 of every 8 up to the
// second-last row, columns 0-2 of every 8) whose mask byte is 1, the Roberts cross
// |p(r, c) - p(r+1, c+1)| + |p(r, c+1) - p(r+1, c)| is summed into *sum, and a pixel whose cross
// beats its best so far takes it (kept at most 65535) with this index. A cross whose neighbour lies
// outside the frame is skipped. Element size below 2: 8-bit pixels, else 16-bit. *sum stops at the
// largest 32-bit value.
void af_focus_contrast(uint8_t *const *frame, uint32_t height, uint32_t width, uint32_t index,
                       uint8_t *const *mask, int32_t *const *best_index, uint16_t *const *best_contrast,
                       uint32_t *sum, int32_t elem_size);

// The tilt of a map's plane (out: x tilt, y tilt, total tilt, direction; radians) for a lateral
// resolution in map units per pixel: ERR_LATERAL_RES_UNKNOWN for one of 0 or less, else the fit's.
int32_t u_surf_tilt(const mt_matrix_t *map, double lateral_res, double out[4]);
