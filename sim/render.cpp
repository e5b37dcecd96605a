// Frame rendering from the surface model, the light, the focus and the camera's noise and limits.
#include "sim/render.h"

#include <cmath>

#include "sim/surface.h"

namespace {

// Splitmix64's step: an odd constant is added, then xor-shifts and multiplications spread each
// input bit over the whole word, so that neighbouring seeds and pixel numbers give unrelated
// values. Unsigned overflow wraps, which the scheme relies on.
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
    // The top 53 bits are what a double holds exactly; the added 1 keeps u1 above 0, whose
    // logarithm would be infinite.
    double u1 = (double(a >> 11) + 1.0) / 9007199254740993.0;   // (0, 1]
    double u2 = double(b >> 11) / 9007199254740992.0;          // [0, 1)
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
}

}  // namespace

double rd_defocus_factor(const ScStage &stage, double focus)
{
    // One depth of focus away gives exp(-1), about 0.37, two give exp(-4), about 0.018; the sign
    // of the offset does not matter.
    double d = (focus - stage.best_focus) / stage.depth_of_focus;
    return std::exp(-d * d);
}

RenderLevels rd_levels(const Scenario &sc, const RenderState &state, double z_nm, int32_t bits)
{
    const ScCamera &cam = sc.camera;
    RenderLevels l;
    l.full = double((1u << bits) - 1);
    // An 8-bit camera rendered at 16 bits has 65535 / 255 = 257 counts per camera count, so a
    // saturation of 200 becomes 51400.
    l.per_count = l.full / double((1u << cam.bits) - 1);
    l.saturation = cam.saturation < 0 ? l.full : std::floor(double(cam.saturation) * l.per_count + 0.5);
    if (l.saturation > l.full)
        l.saturation = l.full;
    l.light = state.light * cam.gain;
    l.mean = 0.5 * l.full * sc.light.brightness;
    l.modulation = l.mean * sc.surface.contrast * rd_defocus_factor(sc.stage, state.focus);
    // The factor 1e-3 turns nm into um. Half a wavelength of travel is one whole fringe: 316.4 nm
    // at 0.6328 um gives 2 pi.
    l.shift = 4.0 * M_PI * (z_nm * 1e-3) / sc.wavelength_um;
    l.noise = cam.noise * l.per_count;
    return l;
}

RenderGrid rd_grid(const ScCamera &cam, int32_t grid_w, int32_t grid_h)
{
    return RenderGrid{double(cam.width) / double(grid_w), double(cam.height) / double(grid_h)};
}

double rd_grid_height(const Scenario &sc, const RenderGrid &grid, int32_t x, int32_t y)
{
    double u, v;
    // Pixel middles are mapped, not corners: with two camera pixels per grid pixel, grid pixel 0
    // lies at 0.5 x 2 - 0.5 = 0.5, between camera pixels 0 and 1.
    sf_coords(sc.camera.width, sc.camera.height, (double(x) + 0.5) * grid.sx - 0.5, (double(y) + 0.5) * grid.sy - 0.5,
              &u, &v);
    return sf_height(sc.surface, u, v);
}

bool rd_bad_pixel(const RenderGrid &grid, const RenderLevels &levels, const ScBadPixel &bp, int32_t x, int32_t y,
                  int32_t w, int32_t h, size_t *index, double *value)
{
    // The reverse mapping cuts down to one grid pixel: camera pixel 5 at two per grid pixel gives
    // 5.5 / 2 = 2.75, so 2.
    int32_t gx = int32_t((double(bp.x) + 0.5) / grid.sx), gy = int32_t((double(bp.y) + 0.5) / grid.sy);
    if (gx < x || gy < y || gx >= x + w || gy >= y + h)
        return false;
    *index = size_t(gy - y) * size_t(w) + size_t(gx - x);
    double v = std::floor(double(bp.value) * levels.per_count + 0.5);
    *value = v > levels.full ? levels.full : v;
    return true;
}

int rd_frame(const Scenario &sc, const RenderState &state, void *frame, int32_t width, int32_t height, int32_t bits,
             double z_nm, uint64_t seed)
{
    if (frame == nullptr || width < 1 || height < 1 || width > 16384 || height > 16384 || bits < 8 || bits > 16)
        return -1;
    const RenderLevels l = rd_levels(sc, state, z_nm, bits);
    const RenderGrid grid = rd_grid(sc.camera, width, height);

    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            double h = rd_grid_height(sc, grid, x, y);
            size_t index = size_t(y) * size_t(width) + size_t(x);
            double value = 0.0;
            // A masked pixel gets no light term and stays at 0 plus noise.
            if (!std::isnan(h))
                value = l.light * (l.mean + l.modulation * std::cos(4.0 * M_PI * h + l.shift));
            if (l.noise > 0.0)
                value += l.noise * gaussian(seed, index);
            // Rounding and both clips come before the cast, because converting a double outside
            // the integer's range is undefined.
            value = std::floor(value + 0.5);
            if (value < 0.0)
                value = 0.0;
            if (value > l.saturation)
                value = l.saturation;
            if (bits <= 8)
                static_cast<uint8_t *>(frame)[index] = uint8_t(value);
            else
                static_cast<uint16_t *>(frame)[index] = uint16_t(value);
        }
    }
    // Bad pixels show their fixed value wherever they fall in this frame's grid.
    for (const ScBadPixel &bp : sc.camera.bad_pixels) {
        size_t index;
        double value;
        if (!rd_bad_pixel(grid, l, bp, 0, 0, width, height, &index, &value))
            continue;
        if (bits <= 8)
            static_cast<uint8_t *>(frame)[index] = uint8_t(value);
        else
            static_cast<uint16_t *>(frame)[index] = uint16_t(value);
    }
    return 0;
}
