// Camera bad pixels: one record per camera mode, read from the bad-pixel file or made from the
// calibration file's list, the lookup of the current mode's record, the marking of frames and the
// cached mask of good pixels.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "config/sysinfo.h"
#include "core/framebuf.h"
#include "core/matrix.h"
#include "core/window.h"

// One bad-pixel record; pixels holds cb_pixel_t entries.
struct cb_bad_info_t {
    int32_t grabMode;
    int32_t grabUnder;
    Window window;
    float grabRate;
    mt_vector_t pixels;
};

// One entry of a record's pixel list (12 bytes; the third value is always 0).
struct cb_pixel_t {
    int32_t x;
    int32_t y;
    int32_t z;
};
static_assert(sizeof(cb_pixel_t) == 12);

constexpr int32_t CB_MAX_RECORDS = 100;     // records a file may hold
constexpr int32_t CB_MAX_PIXELS = 8192;     // pixels one record may hold
constexpr int32_t CB_MAX_LINE = 100;        // characters of a file line, its line end included

// ---- the manager ----

// Loads the current records: the calibration list when it has a pixel, else the bad-pixel file
// when cameraBpix is set (a file without a record for the current camera mode is loaded all the
// same, with a line naming the file and the mode), else none. 0 or a status code (nBadInfo 0 then).
int32_t cb_mgr_load(sysInfo *si);
// The index of the record of the current camera mode; -1 with a status code when there is none
// (for the records of a file, after the line naming the file and the mode).
int32_t cb_mgr_get_bad_info_index(sysInfo *si, int32_t *index);
// Writes value (negative: full scale) into the bad pixels of the current mode inside the frames'
// window: the first frame of a frame buffer, or the first plane of an intensity matrix.
int32_t cb_mgr_tag_frame8(sysInfo *si, mt_frame_buf_t *fb, int32_t value);
int32_t cb_mgr_tag_frame16(sysInfo *si, mt_matrix_t *intens, int32_t value);
// The cached 8-bit mask of the current mode (good pixels hold the mask's bits, 2; bad ones 0):
// build it, then get it (null while not valid).
int32_t cb_mgr_build_mask(sysInfo *si);
const mt_matrix_t *cb_mgr_get_mask();
// Frees the records and the mask.
void cb_mgr_free(sysInfo *si);
// Releases every record's pixel list and the record array; badInfo null, nBadInfo 0.
void cb_free_bad_info(sysInfo *si);

// ---- internals shared with the tests ----

// Reads the bad-pixel file at path into records (room for CB_MAX_RECORDS); *count receives the
// records read, *message what went wrong. Anything but a regular file is refused as unopenable.
int32_t camera_bad_file_read(const char *path, cb_bad_info_t *records, int32_t *count, std::string *message);
// Reads one record from f; *line counts the lines read, *empty is set when the file held no
// further record. A line longer than CB_MAX_LINE is refused there (ERR_CB_FILE_INVALID); a stop the
// user asks while reading gives ERR_WEXHAVEN_ABORTED.
int32_t camera_bad_read_record(FILE *f, cb_bad_info_t *record, int32_t *line, bool *empty, std::string *message);
// Sorts each record's pixels by x then y and drops repeats.
int32_t cb_sort_pixels(cb_bad_info_t *records, int32_t count);
int cb_cmp_pixel(const void *a, const void *b);
// Record 0 from the calibration list and the current camera mode.
int32_t cb_mgr_from_cal_list(sysInfo *si, cb_bad_info_t *record);
// Zeroes the byte of every pixel of the current mode's record that lies inside the mask.
int32_t cb_mgr_clear_mask8(sysInfo *si, mt_matrix_t *mask);
// The offset of pixel (x, y) in a frame of the buffer (over its stored window) or in a window;
// ERR_PARAM_OUT_OF_RANGE when it lies outside.
int32_t cb_fb_pixel_index(const mt_frame_buf_t *fb, int32_t x, int32_t y, int64_t *index);
int32_t cb_map_pixel_index(const Window *w, int32_t x, int32_t y, int64_t *index);
