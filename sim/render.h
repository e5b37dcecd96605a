// Frame rendering: the camera's picture of the interference fringes for one PZT displacement,
// I = L (A + B cos(phi(x, y) + 4 pi z / lambda)) + noise, clipped at the saturation level, with L the
// light reaching the camera (the world's light factor plus any stray light) times the camera gain.
#pragma once

#include <cstdint>

#include "sim/scenario.h"

// What of the world's present state a frame depends on besides the scenario.
struct RenderState {
    double light;          // light reaching the camera: 0 dark .. 1 full light, more with stray light
    double focus;          // position of the focus (z) axis
};

// Renders one frame of width x height pixels covering the whole camera field (a frame of the
// camera's own size maps pixel to pixel) at `bits` bits per pixel (8 to 16): one byte per pixel
// for 8 bits, else one native-order 16-bit word per pixel, row by row. z_nm is the PZT
// displacement; seed chooses the noise (the same seed gives the same frame). 0, or -1 for a size
// or depth the render does not take.
int rd_frame(const Scenario &sc, const RenderState &state, void *frame, int32_t width, int32_t height, int32_t bits,
             double z_nm, uint64_t seed);
// The fringe modulation factor of the focus position: 1 at best focus, falling as a Gaussian.
double rd_defocus_factor(const ScStage &stage, double focus);

// What every renderer makes a frame's pixels of at a depth of `bits` (8 to 16): where there is
// surface of height h, light x (mean + modulation x cos(4 pi h + shift)), plus noise x a standard
// normal number, rounded half up and clipped to 0 .. saturation.
struct RenderLevels {
    double full;          // the depth's full scale
    double per_count;     // counts of the depth per camera count
    double saturation;    // the clip level
    double light;         // the light reaching the camera times the camera's gain
    double mean;          // the fringes' mean at full light
    double modulation;    // their modulation, with the surface's contrast and the focus
    double shift;         // the phase of the PZT displacement
    double noise;         // the noise's standard deviation in counts of the depth
};
RenderLevels rd_levels(const Scenario &sc, const RenderState &state, double z_nm, int32_t bits);

// A grid of pixels laid over the whole camera field: camera pixels per grid pixel across and down.
struct RenderGrid {
    double sx, sy;
};
RenderGrid rd_grid(const ScCamera &cam, int32_t grid_w, int32_t grid_h);
// The surface height in waves (NaN where masked) at the middle of grid pixel (x, y).
double rd_grid_height(const Scenario &sc, const RenderGrid &grid, int32_t x, int32_t y);
// Where a bad pixel falls in the window (x, y, w, h) of the grid: false outside it, else its place
// in the window's pixels (row after row) and its value at the levels' depth.
bool rd_bad_pixel(const RenderGrid &grid, const RenderLevels &levels, const ScBadPixel &bp, int32_t x, int32_t y,
                  int32_t w, int32_t h, size_t *index, double *value);
