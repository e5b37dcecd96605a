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
