// Phase-step measurement: s-factor over a sparse pixel lattice of a frame buffer, and the per-pixel step map.
#include "analysis/phase_step.h"

#include "analysis/phase_calc.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/window.h"

namespace {

// Estimates the phase step between frames from pixel intensities, as 256 times its cosine. The
// measuring routines check the buffer, walk a sparse lattice, drop pixels that are masked out,
// saturated, dark or weakly modulated, and average a five- or seven-frame ratio over the rest. The
// map routine applies the same five-frame ratio to each pixel of an intensity matrix and stores
// the results one by one. Both paths discard ratios that no real cosine could give.
inline int32_t iabs(int32_t v)
{
    return v < 0 ? -v : v;
}

// True when the mask selects frame pixel (x, y); a pixel outside the mask's window is not selected.
bool mask_selects(const mt_matrix_t *mask, int32_t x, int32_t y)
{
    // The bounds are tested in frame coordinates before the mask pointer is formed, so a mask
    // smaller than the frame is never addressed outside its window.
    const Window &w = mask->window;
    if (x < w.x || y < w.y || x >= w.x + w.width || y >= w.y + w.height)
        return false;
    const wn_point_t p = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
    return (*wn_pixel_ptr_mask8(mask, p) & mask->bits) != 0;
}

// Five-frame ratio 128 * (1 + 2 cos step); false when the denominator is 0.
inline bool ratio5(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t *r)
{
    int32_t num, den;
    // For a sinusoid, (b - e) / (c - d) and (a - d) / (b - c) both equal 1 + 2 cos step, with bias
    // and amplitude cancelled. The larger denominator is taken because it disturbs the quotient
    // least. Values 200, 100, 0, 100, 200 tie, so -100 / -100 gives 128, a 90-degree step.
    if (iabs(b - c) <= iabs(c - d)) {
        num = b - e;
        den = c - d;
    } else {
        num = a - d;
        den = b - c;
    }
    // The larger difference was chosen, so zero here means b, c and d are all equal.
    if (den == 0)
        return false;
    *r = (num * 128) / den;
    return true;
}

// Seven-frame ratio 256 * cos step; false when the denominator is 0.
inline bool ratio7(const int32_t *v, int32_t *r)
{
    const int32_t A = 2 * (v[1] + v[5]) - 4 * v[3];
    const int32_t B = 4 * (v[2] - v[4]);
    int32_t num, den;
    // Around the middle frame v[3], the first form rests on the part symmetric in time and the
    // second on the antisymmetric part; at least one is strong at any phase. For 0, 50, 150, 200,
    // 150, 50, 0, B is 0 and A is -600, so -300 * 256 / -600 gives 128, the cosine of 60 degrees.
    if (iabs(B) <= iabs(A)) {
        num = v[0] + v[6] - (v[2] + v[4]);
        den = A;
    } else {
        num = v[1] - v[5];
        // B is a multiple of 4, so halving it loses nothing.
        den = B / 2;
    }
    if (den == 0)
        return false;
    *r = (num * 256) / den;
    return true;
}

// The lattice walk shared by both families and pixel widths.
template <typename Pix, bool SEVEN>
int32_t measure_step(const mt_frame_buf_t *fb, const mt_matrix_t *mask, int32_t step)
{
    if (step < 1 || fb == nullptr || fb->matrix == nullptr)
        return AC_SFACTOR_NONE;
    const int32_t n_buckets = fb->n_buckets;
    const int32_t used = SEVEN ? 7 : 5;
    // Frames used: consecutive ones, or every second one for the long sets.
    const int32_t stride = SEVEN ? (n_buckets < 13 ? 1 : 2) : (n_buckets < 10 ? 1 : 2);
    // Index of the last frame read: 4 or 8 for five frames, 6 or 12 for seven. With stride 2 the
    // step measured is the one between the frames used, two frame steps.
    const int32_t last = (used - 1) * stride;
    if (last >= n_buckets || static_cast<uint32_t>(last) >= fb->n_blocks)
        return AC_SFACTOR_NONE;
    const Window &w = fb->window;
    if (w.width <= 0 || w.height <= 0)
        return AC_SFACTOR_NONE;

    // Sized for the longest case, seven frames at stride 2, which asks for last + 1 = 13 pointers.
    uint8_t *frames[13];
    const wn_point_t origin = {w.x, w.y};
    wn_frame_ptrs_fb(fb, &origin, 0, last + 1, frames);
    const Pix *base[7];
    for (int32_t k = 0; k < used; ++k)
        base[k] = reinterpret_cast<const Pix *>(frames[k * stride]);
    const int64_t row_step = fb->stored.width;  // pixels
    const uint32_t full = mt_fb_full_scale(fb);
    const int64_t sat = full > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int64_t>(full);
    // The limits are the ratio's values at cosines -1 and 1: 256 cos for seven frames, 128 (1 + 2
    // cos) for five.
    const int32_t lo = SEVEN ? -256 : -128;
    const int32_t hi = SEVEN ? 256 : 384;

    int64_t sum = 0;
    int64_t count = 0;
    int32_t offset = 0;
    for (int32_t row = 0; row < w.height; row += step) {
        for (int32_t col = offset; col < w.width; col += step) {
            if (mask != nullptr && !mask_selects(mask, w.x + col, w.y + row))
                continue;
            // The mask is asked in frame coordinates, but this index counts from the window's
            // corner and advances by the stored width, not the window's.
            const int64_t at = row * row_step + col;
            int32_t v[7];
            bool saturated = false;
            for (int32_t k = 0; k < used; ++k) {
                v[k] = base[k][at];
                saturated |= v[k] >= sat;
            }
            if (saturated)
                continue;
            // Too dark: the first four frames average below 4 counts.
            if (v[0] + v[1] + v[2] + v[3] < 15)
                continue;
            // With so little swing between frames, the differences that form the ratio would be
            // mostly noise.
            if (iabs(v[0] - v[2]) + iabs(v[1] - v[3]) <= 8)
                continue;
            int32_t r;
            const bool have = SEVEN ? ratio7(v, &r) : ratio5(v[0], v[1], v[2], v[3], v[4], &r);
            // The test of have comes first because r is unset when the ratio fails.
            if (!have || r < lo || r > hi)
                continue;
            sum += r;
            ++count;
        }
        // Shifts the next lattice row by one column, so the samples run diagonally instead of
        // sharing columns. With step 3, rows 0, 3, 6 and 9 start at columns 0, 1, 2 and 0.
        offset = (offset + 1) % step;
    }
    if (count == 0)
        return AC_SFACTOR_NONE;
    const int32_t mean = static_cast<int32_t>(sum / count);
    // Taking 128 from 128 (1 + 2 cos) leaves 256 cos, the seven-frame scale. A mean ratio of 0
    // becomes -128, a 120-degree step.
    return SEVEN ? mean : mean - 128;
}

// One pixel of the step map from the five values a to e (|a - c| + |b - d| > min_mod).
int32_t calvert_pixel(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t min_mod)
{
    if (iabs(a - c) + iabs(b - d) <= min_mod)
        return PH_INVALID;
    int32_t r;
    if (!ratio5(a, b, c, d, e, &r))
        return PH_INVALID;
    if (r < -128 || r > 384)
        return PH_INVALID;
    return r - 128;
}

}  // namespace

// The pixel width is fixed by the routine called and not compared with the buffer's element size,
// so a direct caller must match them.
int32_t ac_ramp_cal_phase_step_5_11_u8(const mt_frame_buf_t *fb, const mt_matrix_t *mask, int32_t step)
{
    return measure_step<uint8_t, false>(fb, mask, step);
}

int32_t ac_ramp_cal_phase_step_5_11_u16(const mt_frame_buf_t *fb, const mt_matrix_t *mask, int32_t step)
{
    return measure_step<uint16_t, false>(fb, mask, step);
}

int32_t ac_ramp_cal_phase_step_7_13_u8(const mt_frame_buf_t *fb, const mt_matrix_t *mask, int32_t step)
{
    return measure_step<uint8_t, true>(fb, mask, step);
}

int32_t ac_ramp_cal_phase_step_7_13_u16(const mt_frame_buf_t *fb, const mt_matrix_t *mask, int32_t step)
{
    return measure_step<uint16_t, true>(fb, mask, step);
}

int32_t ac_ramp_cal_phase_step(const mt_frame_buf_t *fb, const mt_matrix_t *mask, int32_t step)
{
    if (fb == nullptr || step < 1)
        return AC_SFACTOR_NONE;
    // The element size picks the instantiation, so pixels are read at their stored width.
    const bool wide = fb->elem_size > 1;
    switch (fb->n_buckets) {
    case 5:
    case 11:
        return wide ? ac_ramp_cal_phase_step_5_11_u16(fb, mask, step)
                    : ac_ramp_cal_phase_step_5_11_u8(fb, mask, step);
    case 7:
    // Eight frames are measured from the first seven.
    case 8:
    case 13:
        return wide ? ac_ramp_cal_phase_step_7_13_u16(fb, mask, step)
                    : ac_ramp_cal_phase_step_7_13_u8(fb, mask, step);
    default:
        return AC_SFACTOR_NONE;
    }
}

int ph_calvert_map(mt_matrix_t *intens, int32_t min_mod, mt_matrix_t *map)
{
    if (wn_relation(&map->window, &intens->window) != WN_EQUAL)
        return ERR_WINDOWS_MISMATCHED;
    const int32_t frames = intens->n_frames;
    if (frames < 5) {
        u_print_hook("Calvert cannot do %d buckets\n", frames);
        return 0;
    }
    const int64_t n = wn_pixel_count(&intens->window);
    if (n == 0)
        return 0;
    // Both sizes are compared with pixel counts, so they are in elements; the product is formed in
    // 64 bits.
    if (intens->matrix == nullptr || static_cast<int64_t>(intens->size) < n * frames ||
        map->matrix == nullptr || static_cast<int64_t>(map->size) < n)
        return ERR_BAD_PARAM;
    uint16_t *f = static_cast<uint16_t *>(intens->matrix);
    int32_t *out = static_cast<int32_t *>(map->matrix);
    constexpr uint16_t SAT = 65535;
    // Five to nine frames: only the first five are read, as planes n pixels apart.
    if (frames < 10) {
        uint16_t *f0 = f, *f1 = f + n, *f2 = f + 2 * n, *f3 = f + 3 * n, *f4 = f + 4 * n;
        for (int64_t i = 0; i < n; ++i) {
            if (f0[i] == SAT || f1[i] == SAT || f2[i] == SAT || f3[i] == SAT || f4[i] == SAT) {
                // Mark the whole pixel saturated, so later passes skip it too.
                f0[i] = f1[i] = f2[i] = f3[i] = f4[i] = SAT;
                out[i] = PH_INVALID;
                continue;
            }
            out[i] = calvert_pixel(f0[i], f1[i], f2[i], f3[i], f4[i], min_mod);
        }
        return 0;
    }
    // Ten or more frames: the first ten are added in neighbouring pairs to make five values, two
    // frame steps apart. min_mod is compared with these sums unscaled, and the input is left
    // unchanged even where saturated.
    const uint16_t *g[10];
    for (int32_t k = 0; k < 10; ++k)
        g[k] = f + k * n;
    for (int64_t i = 0; i < n; ++i) {
        int32_t v[10];
        bool saturated = false;
        for (int32_t k = 0; k < 10; ++k) {
            v[k] = g[k][i];
            saturated |= v[k] == SAT;
        }
        if (saturated) {
            out[i] = PH_INVALID;
            continue;
        }
        // Pair sums in 32 bits: 16-bit data cannot wrap.
        out[i] = calvert_pixel(v[0] + v[1], v[2] + v[3], v[4] + v[5], v[6] + v[7], v[8] + v[9], min_mod);
    }
    return 0;
}
