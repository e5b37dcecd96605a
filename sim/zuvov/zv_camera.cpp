// The simulated camera's description and its frame source (a test pattern until the world renders).
#include "sim/zuvov/zv_camera.h"

#include <cmath>

bool zv_world_camera(zv_camera_t *camera)
{
    *camera = zv_camera_t{640, 480, 8, 30.0, 7.4};
    return true;
}

void zv_render_frame(const zv_camera_t *camera, int64_t n, uint16_t *out)
{
    // Tilted straight fringes, 40 pixels apart across x, moving a quarter fringe per frame, with
    // mean half scale and modulation 0.4 of full scale.
    const double full = std::ldexp(1.0, camera->bits) - 1.0;
    const double step = M_PI / 2.0 * static_cast<double>(n % 4);
    for (int32_t y = 0; y < camera->height; ++y)
        for (int32_t x = 0; x < camera->width; ++x) {
            double phase = 2.0 * M_PI * (x + 0.25 * y) / 40.0 + step;
            double v = full * (0.5 + 0.4 * std::cos(phase));
            out[static_cast<size_t>(y) * camera->width + x] = static_cast<uint16_t>(std::lround(v));
        }
}
