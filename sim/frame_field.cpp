// The prepared camera field and the fast frame render over it.
#include "sim/frame_field.h"

#include <cmath>

#include "sim/render.h"

namespace {

constexpr uint32_t kNoiseBits = 16;

uint64_t mix(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// 2^16 standard normal numbers (Box-Muller), the same in every run.
const std::vector<float> &noise_table()
{
    static const std::vector<float> table = [] {
        std::vector<float> t(size_t(1) << kNoiseBits);
        for (size_t i = 0; i < t.size(); ++i) {
            uint64_t a = mix(0x5EEDull + 2 * i), b = mix(a ^ (2 * i + 1));
            double u1 = (double(a >> 11) + 1.0) / 9007199254740993.0;
            double u2 = double(b >> 11) / 9007199254740992.0;
            t[i] = float(std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2));
        }
        return t;
    }();
    return table;
}

// exp(-d^2) for |d| from 0 to kGaussSpan depths of focus in kGaussSteps steps; beyond, 0.
constexpr int32_t kGaussSteps = 4096;
constexpr double kGaussSpan = 4.0;

const std::vector<float> &gauss_table()
{
    static const std::vector<float> table = [] {
        std::vector<float> t(kGaussSteps + 1);
        for (int32_t i = 0; i <= kGaussSteps; ++i) {
            double d = (double(i) + 0.5) * kGaussSpan / kGaussSteps;
            t[size_t(i)] = i == kGaussSteps ? 0.0f : float(std::exp(-d * d));
        }
        return t;
    }();
    return table;
}

// The defocus of a tilted workpiece across one row, in table steps: d(i) = d0 + di * i.
struct RowFocus {
    float d0 = 0, di = 0;
};

template <typename Pixel, bool Tilted>
void render_rows_as(const Scenario &sc, const FrameField &f, const FrameShot &shot, int32_t x, int32_t y, int32_t w,
                    int32_t h, int32_t bits, Pixel *out)
{
    // A tilted workpiece is focused pixel by pixel: the levels are those of best focus, each pixel's
    // modulation scaled by the Gaussian of its own defocus.
    const double focus = Tilted ? sc.stage.best_focus : shot.focus;
    const RenderLevels l = rd_levels(sc, RenderState{shot.light, focus}, shot.z_nm, bits);
    const float a = float(l.light * l.mean), bc = float(l.light * l.modulation * std::cos(l.shift)),
                bs = float(l.light * l.modulation * std::sin(l.shift));
    const std::vector<float> &gauss = gauss_table();
    const RenderGrid grid = rd_grid(sc.camera, f.grid_w, f.grid_h);
    const double steps = kGaussSteps / kGaussSpan / sc.stage.depth_of_focus;   // table steps per mm
    const double cx = (sc.camera.width - 1) / 2.0, cy = (sc.camera.height - 1) / 2.0;
    const float sigma = float(l.noise);
    const float top = float(l.saturation);
    const std::vector<float> &table = noise_table();
    const uint64_t frame_key = mix(sc.camera.seed * 0x100000001B3ull ^ mix(shot.number));
    const size_t table_mask = table.size() - 1;

    for (int32_t r = 0; r < h; ++r) {
        size_t row = size_t(y + r) * size_t(f.grid_w) + size_t(x);
        const float *lit = f.lit.data() + row;
        const float *c = f.cos_phi.data() + row;
        const float *s = f.sin_phi.data() + row;
        // The noise of a grid row: consecutive numbers of the table from a place of its own, so
        // a pixel's noise is the same whatever window holds it.
        size_t from = size_t(mix(frame_key ^ uint64_t(y + r))) & table_mask;
        const float *noise = table.data();
        Pixel *o = out + size_t(r) * size_t(w);
        RowFocus rf;
        if (Tilted) {
            // Camera coordinates of the grid pixel's middle, from the field's centre.
            const double u0 = (double(x) + 0.5) * grid.sx - 0.5 - cx, v = (double(y + r) + 0.5) * grid.sy - 0.5 - cy;
            rf.d0 = float((shot.focus - sc.stage.best_focus + shot.focus_dx * u0 + shot.focus_dy * v) * steps);
            rf.di = float(shot.focus_dx * grid.sx * steps);
        }
        for (int32_t i = 0; i < w; ++i) {
            float m = 1.0f;
            if (Tilted) {
                float d = std::fabs(rf.d0 + rf.di * float(i));
                m = gauss[size_t(d < float(kGaussSteps) ? int32_t(d) : kGaussSteps)];
            }
            float v = a * lit[i] + m * (bc * c[i] - bs * s[i]) + sigma * noise[(from + size_t(x + i)) & table_mask];
            v = v > 0.0f ? v + 0.5f : 0.0f;   // rounded half up, never below 0 nor above the top
            o[i] = Pixel(int32_t(v < top ? v : top));
        }
    }
    // Bad pixels show their fixed value wherever they fall in this grid.
    for (const ScBadPixel &bp : sc.camera.bad_pixels) {
        size_t index;
        double value;
        if (rd_bad_pixel(grid, l, bp, x, y, w, h, &index, &value))
            out[index] = Pixel(value);
    }
}

template <typename Pixel>
void render_rows(const Scenario &sc, const FrameField &f, const FrameShot &shot, int32_t x, int32_t y, int32_t w,
                 int32_t h, int32_t bits, Pixel *out)
{
    if (shot.focus_dx != 0.0 || shot.focus_dy != 0.0)
        render_rows_as<Pixel, true>(sc, f, shot, x, y, w, h, bits, out);
    else
        render_rows_as<Pixel, false>(sc, f, shot, x, y, w, h, bits, out);
}

}  // namespace

void ff_tilt_slopes(const ScCamera &cam, double roll_deg, double pitch_deg, double *dx, double *dy)
{
    const double pixel_mm = cam.pixel_um * 1e-3;
    *dx = pixel_mm * std::tan(roll_deg * M_PI / 180.0);
    *dy = -pixel_mm * std::tan(pitch_deg * M_PI / 180.0);
}

void ff_prepare(const Scenario &sc, int32_t grid_w, int32_t grid_h, FrameField *field)
{
    // The buffers are filled apart and take the field's place together with its grid at the end:
    // memory that runs out on the way leaves the field as it was.
    size_t n = size_t(grid_w) * size_t(grid_h);
    std::vector<float> lit(n, 0.0f), cos_phi(n, 0.0f), sin_phi(n, 0.0f);
    const RenderGrid grid = rd_grid(sc.camera, grid_w, grid_h);
    for (int32_t y = 0; y < grid_h; ++y) {
        for (int32_t x = 0; x < grid_w; ++x) {
            double height = rd_grid_height(sc, grid, x, y);
            size_t i = size_t(y) * size_t(grid_w) + size_t(x);
            if (std::isnan(height))
                continue;
            lit[i] = 1.0f;
            cos_phi[i] = float(std::cos(4.0 * M_PI * height));
            sin_phi[i] = float(std::sin(4.0 * M_PI * height));
        }
    }
    field->lit = std::move(lit);
    field->cos_phi = std::move(cos_phi);
    field->sin_phi = std::move(sin_phi);
    field->grid_w = grid_w;
    field->grid_h = grid_h;
}

int ff_render(const Scenario &sc, const FrameField &field, const FrameShot &shot, int32_t x, int32_t y, int32_t w,
              int32_t h, int32_t bits, void *out)
{
    if (out == nullptr || bits < 8 || bits > 16 || x < 0 || y < 0 || w < 1 || h < 1 ||
        int64_t(x) + w > field.grid_w || int64_t(y) + h > field.grid_h)
        return -1;
    if (bits == 8)
        render_rows(sc, field, shot, x, y, w, h, bits, static_cast<uint8_t *>(out));
    else
        render_rows(sc, field, shot, x, y, w, h, bits, static_cast<uint16_t *>(out));
    return 0;
}
