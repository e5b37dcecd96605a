// Camera bad-pixel record (one per camera mode) and the release of a system record's records.
#pragma once

#include <cstdint>

#include "config/sysinfo.h"
#include "core/framebuf.h"
#include "core/matrix.h"
#include "core/window.h"

// One bad-pixel record; pixels holds 12-byte entries {x, y, 0} (pixel list).
struct cb_bad_info_t {
    int32_t grabMode;
    int32_t grabUnder;
    Window window;
    float grabRate;
    mt_vector_t pixels;
};

// Releases every record's pixel list and the record array; badInfo null, nBadInfo 0.
void cb_free_bad_info(sysInfo *si);

// Loads the system's camera bad-pixel records (a stand-in in config/stubs.cpp until the bad-pixel
// manager lands: 0 for a record whose calibration asks for no bad pixels).
int32_t cb_mgr_load(sysInfo *si);

// Bad-pixel tagging of the current camera mode (stand-ins in config/stubs.cpp until the bad-pixel
// manager lands): value (-1: the saturation value) into every bad pixel in the frames' window.
int32_t cb_mgr_tag_frame8(sysInfo *si, mt_frame_buf_t *fb, int32_t value);
int32_t cb_mgr_tag_frame16(sysInfo *si, mt_matrix_t *intens, int32_t value);
// The cached bad-pixel mask of the current camera mode (stand-ins until the bad-pixel manager
// lands): build it, then get it (8-bit; good pixels have the mask's bits set; null when not valid).
int32_t cb_mgr_build_mask(sysInfo *si);
const mt_matrix_t *cb_mgr_get_mask();
