// Frames of the acquisition-manager substitute: the output frame's geometry (the mode's size
// shrunk by the set X and Y DATA SCALE), the exposure and gain the parameters give, and frame n
// of the running acquisition rendered by the world.
#pragma once

#include <cstdint>
#include <vector>

struct zv_state_t;

// One frame to render: everything taken from the state, so the render runs without its lock.
struct zv_frame_job_t {
    int32_t grid_w = 0, grid_h = 0;    // the output frame
    int32_t bits = 8;
    int64_t start_us = 0;              // the exposure
    int64_t exposure_us = 0;
    double light_scale = 1.0;          // gain x exposure against a whole frame period
    uint64_t number = 0;               // the frame's number on the frame clock
    // Row timing (line_us > 0): grid row g is camera row floor(g x rows_per_grid), exposed line_us
    // per line after the frame start; interlaced, the odd rows' field starts field_us after it.
    double line_us = 0;
    double rows_per_grid = 1.0;
    double field_us = 0;
    bool interlaced = false;
};
// World microseconds from the frame start to the exposure of a grid row.
int64_t zv_row_offset_us(const zv_frame_job_t &job, int32_t grid_row);

// The output frame's size: the current mode's size divided by the set (else the mode's own) scales.
void zv_output_size(const zv_state_t &s, int32_t *w, int32_t *h);
// The job of frame n of the running acquisition, whose exposure starts at start_us (state locked).
zv_frame_job_t zv_frame_job(const zv_state_t &s, int64_t start_us);
// Writes the window (x, y, w, h) of the job's frame to dest, w x h pixels of one byte (8 bits) or
// two little-endian bytes, 0 outside the frame; false when the world cannot render it.
bool zv_frame_write(const zv_frame_job_t &job, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t *dest);
// The whole frame as 16-bit values, for the display; false when the world cannot render it.
bool zv_frame_whole(const zv_frame_job_t &job, std::vector<uint16_t> *out);
