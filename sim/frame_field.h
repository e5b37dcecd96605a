// Camera frames made fast: the camera field prepared once per frame grid (where the surface is, and
// the cosine and sine of its phase at every grid pixel), so that a frame for a PZT displacement is
// a few multiplications per pixel and a window of it costs only its own pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/scenario.h"

// The field of one grid: grid_w x grid_h pixels covering the whole camera field, as rd_frame maps
// them.
struct FrameField {
    int32_t grid_w = 0, grid_h = 0;
    std::vector<float> lit;       // 1 where there is surface, 0 where a mask leaves none
    std::vector<float> cos_phi;   // cos and sin of the surface's phase 4 pi h
    std::vector<float> sin_phi;
};

// What one frame depends on besides the scenario and the grid.
struct FrameShot {
    double light;       // light factor x every gain of the exposure (the scenario camera's gain apart)
    double focus;       // position of the focus (z) axis
    double z_nm;        // PZT displacement during the exposure
    uint64_t number;    // the frame's number on the frame clock: with the camera's seed, its noise
    // A workpiece tilted by the stage's roll and pitch: the focus changes this much (mm) from one
    // camera pixel to the next across (toward +x) and down (toward +y); 0 and 0 focus the whole
    // field alike.
    double focus_dx = 0;
    double focus_dy = 0;
};

// The focus slopes across and down the camera field of a workpiece tilted by roll and pitch
// (degrees): it rises to the right with roll and toward the top of the frame with pitch.
void ff_tilt_slopes(const ScCamera &cam, double roll_deg, double pitch_deg, double *dx, double *dy);

// Prepares the field of a grid (grid sizes 1 to 16384). Throws std::bad_alloc when memory runs out,
// the field then left as it was.
void ff_prepare(const Scenario &sc, int32_t grid_w, int32_t grid_h, FrameField *field);
// Renders the window (x, y, w, h) of the grid's frame, which must lie inside the grid, row after
// row into out: one byte per pixel for bits 8, else one native 16-bit word. The formula, clipping
// and bad pixels are rd_frame's; the noise comes from a fixed table of normal numbers, read along
// each row from a place the frame number and the row choose. 0, or -1 for a window or depth it
// does not take.
int ff_render(const Scenario &sc, const FrameField &field, const FrameShot &shot, int32_t x, int32_t y, int32_t w,
              int32_t h, int32_t bits, void *out);
