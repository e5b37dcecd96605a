// The surface under test: its height in waves at a point of the camera frame, from the scenario's
// terms (piston, tilt, power, astigmatism, coma, steps, islands) and its masked areas.
#pragma once

#include <cstdint>

#include "sim/scenario.h"

// The surface coordinates (u, v) of a point (x, y) of a width x height camera frame (pixel centres
// at whole numbers): from the frame centre, in units of half the smaller side.
void sf_coords(int32_t width, int32_t height, double x, double y, double *u, double *v);
// The height in waves at (u, v); NaN where a mask leaves no surface.
double sf_height(const ScSurface &surface, double u, double v);
// Heights of the pixels of a window of the camera frame, row by row (NaN where masked).
void sf_height_map(const ScSurface &surface, int32_t frame_width, int32_t frame_height, int32_t x0, int32_t y0,
                   int32_t width, int32_t height, double *out);
