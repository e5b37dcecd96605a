// Frame rendering from the surface model, the light, the focus and the camera's noise and limits.
#include "sim/render.h"

#include <cmath>

#include "sim/surface.h"

namespace {

uint64_t mix(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A standard normal number that depends only on the seed and the pixel (Box-Muller).
double gaussian(uint64_t seed, uint64_t index)
{
    uint64_t a = mix(seed * 0x100000001B3ull ^ mix(index * 2));
    uint64_t b = mix(a ^ mix(index * 2 + 1));
    double u1 = (double(a >> 11) + 1.0) / 9007199254740993.0;   // (0, 1]
    double u2 = double(b >> 11) / 9007199254740992.0;          // [0, 1)
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
}

}  // namespace

double rd_defocus_factor(const ScStage &stage, double focus)
{
    double d = (focus - stage.best_focus) / stage.depth_of_focus;
    return std::exp(-d * d);
}

int rd_frame(const Scenario &sc, const RenderState &state, void *frame, int32_t width, int32_t height, int32_t bits,
             double z_nm, uint64_t seed)
{
    if (frame == nullptr || width < 1 || height < 1 || width > 16384 || height > 16384 || bits < 8 || bits > 16)
        return -1;
    const ScCamera &cam = sc.camera;
    const double full = double((1u << bits) - 1);
    const double per_count = full / double((1u << cam.bits) - 1);   // counts of this depth per camera count
    double saturation = cam.saturation < 0 ? full : std::floor(double(cam.saturation) * per_count + 0.5);
    if (saturation > full)
        saturation = full;
    const double light = state.light * cam.gain;
    const double mean = 0.5 * full * sc.light.brightness;
    const double modulation = mean * sc.surface.contrast * rd_defocus_factor(sc.stage, state.focus);
    const double shift = 4.0 * M_PI * (z_nm * 1e-3) / sc.wavelength_um;
    const double noise = cam.noise * per_count;
    const double sx = double(cam.width) / double(width), sy = double(cam.height) / double(height);

    for (int32_t y = 0; y < height; ++y) {
        double cy = (double(y) + 0.5) * sy - 0.5;
        for (int32_t x = 0; x < width; ++x) {
            double cx = (double(x) + 0.5) * sx - 0.5;
            double u, v;
            sf_coords(cam.width, cam.height, cx, cy, &u, &v);
            double h = sf_height(sc.surface, u, v);
            size_t index = size_t(y) * size_t(width) + size_t(x);
            double value = 0.0;
            if (!std::isnan(h))
                value = light * (mean + modulation * std::cos(4.0 * M_PI * h + shift));
            if (noise > 0.0)
                value += noise * gaussian(seed, index);
            value = std::floor(value + 0.5);
            if (value < 0.0)
                value = 0.0;
            if (value > saturation)
                value = saturation;
            if (bits <= 8)
                static_cast<uint8_t *>(frame)[index] = uint8_t(value);
            else
                static_cast<uint16_t *>(frame)[index] = uint16_t(value);
        }
    }
    // Bad pixels show their fixed value wherever they fall in this frame's grid.
    for (const ScBadPixel &bp : cam.bad_pixels) {
        int32_t x = int32_t((double(bp.x) + 0.5) / sx), y = int32_t((double(bp.y) + 0.5) / sy);
        if (x < 0 || y < 0 || x >= width || y >= height)
            continue;
        double value = std::floor(double(bp.value) * per_count + 0.5);
        size_t index = size_t(y) * size_t(width) + size_t(x);
        if (bits <= 8)
            static_cast<uint8_t *>(frame)[index] = uint8_t(value > full ? full : value);
        else
            static_cast<uint16_t *>(frame)[index] = uint16_t(value > full ? full : value);
    }
    return 0;
}
