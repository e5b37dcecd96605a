// Phase calculation: the 5-, 7-, 11- and 13-frame bucket formulas, thresholds and rounding.
#include "analysis/phase_calc.h"

#include <cmath>
#include <memory>

#include "analysis/phase_angle.h"
#include "analysis/phase_avx2.h"
#include "analysis/phase_eleven.h"
#include "analysis/phase_sums.h"
#include "core/err.h"
#include "core/no_mem.h"
#include "core/window.h"

namespace {

constexpr uint16_t SATURATED = 65535;
constexpr double TWO_PI = 6.283185307179586;
// The largest modulation a 32-bit map holds as a valid value.
constexpr double MOD_LIMIT = 2147483639.0;  // 0x7FFFFFF7

// Pixels are handled in blocks small enough for the sums to stay in the first-level cache.
constexpr int32_t BLOCK = 512;
// Undecided pixels are redone in double precision this many at a time.
constexpr int32_t GATHER = 256;

// Per-call constants of one routine.
struct PhaseSetup {
    int32_t threshold;  // |y| + |x| below this: not modulated enough
    double mod_scale;   // S: full scale times the routine's gain, rounded
    double factor;      // counts per radian
    int32_t period;     // counts per fringe
};

PhaseSetup phase_setup(const mt_matrix_t *intens, int32_t min_mod, int32_t R, double gain)
{
    PhaseSetup s;
    const double t = min_mod * gain + 0.5;
    s.threshold = t < 2147483647.0 ? static_cast<int32_t>(t) : 2147483647;  // no sum reaches it
    s.mod_scale = static_cast<double>(static_cast<int32_t>(intens->max_value * gain + 0.5));
    s.factor = R / TWO_PI;
    s.period = R;
    return s;
}

const uint16_t *frame_ptr(const mt_matrix_t *intens, int32_t k)
{
    return static_cast<const uint16_t *>(intens->matrix) + k * wn_pixel_count(&intens->window);
}

inline int32_t iabs(int32_t v)
{
    return v < 0 ? -v : v;
}

// Modulation of one valid pixel: sqrt(y^2 + x^2) scaled to 65535 = full scale.
inline int32_t modulation(int32_t y, int32_t x, double mod_scale)
{
    const double yd = y;
    const double xd = x;
    double m = std::sqrt(yd * yd + xd * xd) * 65535.0 / mod_scale + 0.5;
    if (m > MOD_LIMIT)
        m = MOD_LIMIT;  // only when the data exceed the stated full scale
    return static_cast<int32_t>(m);
}

// Invalid pixels of a block become PH_INVALID.
PH_CLONES void mark_invalid(const int32_t *ok, int32_t n, int32_t *phase)
{
    for (int32_t i = 0; i < n; ++i)
        phase[i] = ok[i] ? phase[i] : PH_INVALID;
}

PH_CLONES void modulation_block(const int32_t *y, const int32_t *x, const int32_t *ok, int32_t n, double mod_scale,
                                int32_t *mod)
{
    for (int32_t i = 0; i < n; ++i)
        mod[i] = ok[i] ? modulation(y[i], x[i], mod_scale) : PH_INVALID;
}

// Phase (and modulation) of one block from its sums; ok[i] = 0 marks an invalid pixel.
void finish_block(const int32_t *y, const int32_t *x, const int32_t *ok, int32_t n, const PhaseSetup &s,
                  int32_t *phase, int32_t *mod)
{
    ph_angle_counts(y, x, n, s.factor, phase);
    mark_invalid(ok, n, phase);
    if (mod != nullptr)
        modulation_block(y, x, ok, n, s.mod_scale, mod);
}

int32_t *map_data(mt_matrix_t *m)
{
    return m != nullptr ? static_cast<int32_t *>(m->matrix) : nullptr;
}

// One block's sums of each frame set: f holds the frames' pointers at the block start.
PH_CLONES void sums_5(const uint16_t *const *f, int32_t n, int32_t T, int32_t *y, int32_t *x, int32_t *ok)
{
    const uint16_t *f0 = f[0], *f1 = f[1], *f2 = f[2], *f3 = f[3], *f4 = f[4];
    for (int32_t i = 0; i < n; ++i) {
        const int32_t i0 = f0[i], i1 = f1[i], i2 = f2[i], i3 = f3[i], i4 = f4[i];
        const int32_t yy = 2 * i2 - i0 - i4;
        const int32_t xx = 2 * (i1 - i3);
        const bool sat = (i0 == SATURATED) | (i1 == SATURATED) | (i2 == SATURATED) | (i3 == SATURATED) |
                         (i4 == SATURATED);
        y[i] = yy;
        x[i] = xx;
        ok[i] = !sat & (iabs(yy) + iabs(xx) >= T);
    }
}

PH_CLONES void sums_7(const uint16_t *const *f, int32_t n, int32_t T, int32_t *y, int32_t *x, int32_t *ok)
{
    const uint16_t *f0 = f[0], *f1 = f[1], *f2 = f[2], *f3 = f[3], *f4 = f[4], *f5 = f[5], *f6 = f[6];
    for (int32_t i = 0; i < n; ++i) {
        const int32_t i0 = f0[i], i1 = f1[i], i2 = f2[i], i3 = f3[i], i4 = f4[i], i5 = f5[i], i6 = f6[i];
        const int32_t yy = 8 * i3 - 4 * i5 - 4 * i1;
        const int32_t xx = 7 * (i2 - i4) - i0 + i6;
        const bool sat = (i0 == SATURATED) | (i1 == SATURATED) | (i2 == SATURATED) | (i3 == SATURATED) |
                         (i4 == SATURATED) | (i5 == SATURATED) | (i6 == SATURATED);
        y[i] = yy;
        x[i] = xx;
        ok[i] = !sat & (iabs(yy) + iabs(xx) >= T);
    }
}

PH_CLONES void sums_13(const uint16_t *const *f, int32_t n, int32_t T, int32_t *y, int32_t *x, int32_t *ok)
{
    const uint16_t *f0 = f[0], *f1 = f[1], *f2 = f[2], *f3 = f[3], *f4 = f[4], *f5 = f[5], *f6 = f[6];
    const uint16_t *f7 = f[7], *f8 = f[8], *f9 = f[9], *f10 = f[10], *f11 = f[11], *f12 = f[12];
    for (int32_t i = 0; i < n; ++i) {
        const int32_t i0 = f0[i], i1 = f1[i], i2 = f2[i], i3 = f3[i], i4 = f4[i], i5 = f5[i], i6 = f6[i];
        const int32_t i7 = f7[i], i8 = f8[i], i9 = f9[i], i10 = f10[i], i11 = f11[i], i12 = f12[i];
        const int32_t yy = 4 * (3 * (2 * i6 - i2 - i3 - i9 - i10) + 4 * (i5 + i7) - i1 - i11);
        const int32_t xx = 3 * (7 * (i4 - i8) - i0 + i12) + 4 * (3 * (i3 - i9) + 4 * (i5 - i7) - i1 + i11);
        const bool sat = (i0 == SATURATED) | (i1 == SATURATED) | (i2 == SATURATED) | (i3 == SATURATED) |
                         (i4 == SATURATED) | (i5 == SATURATED) | (i6 == SATURATED) | (i7 == SATURATED) |
                         (i8 == SATURATED) | (i9 == SATURATED) | (i10 == SATURATED) | (i11 == SATURATED) |
                         (i12 == SATURATED);
        y[i] = yy;
        x[i] = xx;
        ok[i] = !sat & (iabs(yy) + iabs(xx) >= T);
    }
}

// The two estimates of the 11-frame set; pair sums are formed in 32 bits, so 16-bit data cannot wrap.
PH_CLONES void sums_11(const uint16_t *const *f, int32_t n, int32_t T, int32_t *y1, int32_t *x1, int32_t *y2,
                       int32_t *x2, int32_t *ok)
{
    const uint16_t *f0 = f[0], *f1 = f[1], *f2 = f[2], *f3 = f[3], *f4 = f[4], *f5 = f[5], *f6 = f[6];
    const uint16_t *f7 = f[7], *f8 = f[8], *f9 = f[9], *f10 = f[10];
    for (int32_t i = 0; i < n; ++i) {
        const int32_t i0 = f0[i], i1 = f1[i], i2 = f2[i], i3 = f3[i], i4 = f4[i], i5 = f5[i], i6 = f6[i];
        const int32_t i7 = f7[i], i8 = f8[i], i9 = f9[i], i10 = f10[i];
        const int32_t a = 2 * (i4 + i5) - (i8 + i9) - i0 - i1;
        const int32_t b = 2 * (i2 + i3 - i6 - i7);
        const int32_t c = 2 * (i5 + i6) - i1 - i2 - i9 - i10;
        const int32_t d = 2 * (i3 + i4 - i7 - i8);
        const bool sat = (i0 == SATURATED) | (i1 == SATURATED) | (i2 == SATURATED) | (i3 == SATURATED) |
                         (i4 == SATURATED) | (i5 == SATURATED) | (i6 == SATURATED) | (i7 == SATURATED) |
                         (i8 == SATURATED) | (i9 == SATURATED) | (i10 == SATURATED);
        y1[i] = a;
        x1[i] = b;
        y2[i] = c;
        x2[i] = d;
        ok[i] = !sat & (iabs(a) + iabs(b) >= T) & (iabs(c) + iabs(d) >= T);
    }
}

// Goes forward from the first estimate by half the difference brought into [0, R).
PH_CLONES void combine_11(const int32_t *p1, const int32_t *p2, const int32_t *ok, int32_t n, int32_t R,
                          int32_t *out)
{
    for (int32_t i = 0; i < n; ++i)
        out[i] = ok[i] ? ph_forward_half(p1[i], p2[i], R) : PH_INVALID;
}

// Phase only, sums and angle in one pass over a block of pixels: the phase, PH_INVALID, or
// PH_UNDECIDED where single precision cannot decide it (found afterwards by a scan of the block).
#define PH_PHASE_BLOCK(NAME, PIXEL, FRAMES)                                                                    \
    PH_CLONES void NAME(const uint16_t *const *frames, int32_t n, int32_t T, ph_angle_f32_t c, int32_t *out)   \
    {                                                                                                          \
        const uint16_t *f[FRAMES];                                                                             \
        for (int32_t k = 0; k < FRAMES; ++k)                                                                   \
            f[k] = frames[k];                                                                                  \
        for (int32_t i = 0; i < n; ++i) {                                                                      \
            int32_t yy, xx;                                                                                    \
            bool sat, open;                                                                                    \
            PIXEL(f, i, &yy, &xx, &sat);                                                                       \
            const bool ok = !sat & (iabs(yy) + iabs(xx) >= T);                                                 \
            const int32_t lo = ph_angle_f32_small(yy, xx, c, &open);                                           \
            out[i] = ok ? (open ? PH_UNDECIDED : lo) : PH_INVALID;                                             \
        }                                                                                                      \
    }

PH_PHASE_BLOCK(phase_block_5, ph_pixel_sums<5>, 5)
PH_PHASE_BLOCK(phase_block_7, ph_pixel_sums<7>, 7)
PH_PHASE_BLOCK(phase_block_13, ph_pixel_sums<13>, 13)
#undef PH_PHASE_BLOCK

using PhaseBlockFn = void (*)(const uint16_t *const *f, int32_t n, int32_t T, ph_angle_f32_t c, int32_t *out);
using PhaseBlockAvx2Fn = int32_t (*)(const uint16_t *const *f, int32_t n, int32_t T, ph_angle_f32_t c,
                                     int32_t *out, int32_t *where);
using PixelFn = void (*)(const uint16_t *const *f, int64_t i, int32_t *y, int32_t *x, bool *sat);

// The positions of the undecided pixels of a block (few: it is searched a chunk at a time); returns
// their number.
PH_CLONES int32_t find_undecided(const int32_t *out, int32_t n, int32_t *where)
{
    constexpr int32_t CHUNK = 32;
    int32_t m = 0;
    int32_t from = 0;
    for (; from + CHUNK <= n; from += CHUNK) {
        int32_t any = 0;
        for (int32_t i = 0; i < CHUNK; ++i)
            any |= out[from + i] == PH_UNDECIDED;
        if (any == 0)
            continue;
        for (int32_t i = from; i < from + CHUNK; ++i) {
            if (out[i] == PH_UNDECIDED)
                where[m++] = i;
        }
    }
    for (int32_t i = from; i < n; ++i) {
        if (out[i] == PH_UNDECIDED)
            where[m++] = i;
    }
    return m;
}

// The phase map alone, a span of pixels at a time: pass(f, n, out, where) fills a span's map and notes the
// pixels single precision leaves undecided in where, returning their count; mend(f, w, k, out) redoes k of
// them (positions w) in double precision, a gathered batch at a time.
template <typename Pass, typename Mend>
void run_spans(const mt_matrix_t *intens, int32_t frames, mt_matrix_t *phase_map, Pass pass, Mend mend)
{
    // Spans long enough that aligning a span's start costs nothing worth counting.
    constexpr int32_t SPAN = 65536;
    int32_t *phase = map_data(phase_map);
    const int64_t total = wn_pixel_count(&intens->window);
    // Left uninitialised: only the entries a span notes are read, and clearing 256 KB per map costs more
    // than the undecided pixels themselves.
    const std::unique_ptr<int32_t[]> where(new int32_t[static_cast<size_t>(total < SPAN ? total : SPAN)]);
    const uint16_t *f[13];
    for (int64_t base = 0; base < total; base += SPAN) {
        const int32_t n = static_cast<int32_t>(total - base < SPAN ? total - base : SPAN);
        for (int32_t k = 0; k < frames; ++k)
            f[k] = frame_ptr(intens, k) + base;
        int32_t *out = phase + base;
        const int32_t m = pass(f, n, out, where.get());
        for (int32_t from = 0; from < m; from += GATHER) {
            const int32_t k = m - from < GATHER ? m - from : GATHER;
            mend(f, where.get() + from, k, out);
        }
    }
}

// 5, 7 or 13 frames: one pass with AVX2 or AVX-512 where the machine has them, else the block routine and
// a search for what it left undecided.
void run_phase_only(const mt_matrix_t *intens, int32_t frames, mt_matrix_t *phase_map, const PhaseSetup &s,
                    PhaseBlockFn block, PhaseBlockAvx2Fn avx2_block, PixelFn pixel)
{
    const ph_angle_f32_t c = ph_angle_f32_setup(s.factor);
    const bool avx2 = ph_avx2_usable();
    const auto pass = [&](const uint16_t *const *f, int32_t n, int32_t *out, int32_t *where) {
        if (avx2)
            return avx2_block(f, n, s.threshold, c, out, where);
        block(f, n, s.threshold, c, out);
        return find_undecided(out, n, where);
    };
    const auto mend = [&](const uint16_t *const *f, const int32_t *w, int32_t k, int32_t *out) {
        alignas(64) int32_t gy[GATHER], gx[GATHER], gout[GATHER];
        for (int32_t j = 0; j < k; ++j) {
            bool sat;
            pixel(f, w[j], &gy[j], &gx[j], &sat);
        }
        ph_angle_counts_precise(gy, gx, k, s.factor, gout);
        for (int32_t j = 0; j < k; ++j)
            out[w[j]] = gout[j];
    };
    run_spans(intens, frames, phase_map, pass, mend);
}

// 11 frames in one pass (AVX2, or AVX-512 where present): a pixel left undecided has both its estimates
// redone.
void run_phase_only_11(const mt_matrix_t *intens, mt_matrix_t *phase_map, const PhaseSetup &s, int32_t R)
{
    const ph_angle_f32_t c = ph_angle_f32_setup(s.factor);
    const auto pass = [&](const uint16_t *const *f, int32_t n, int32_t *out, int32_t *where) {
        return ph_avx2_phase_11(f, n, s.threshold, R, c, out, where);
    };
    const auto mend = [&](const uint16_t *const *f, const int32_t *w, int32_t k, int32_t *out) {
        alignas(64) int32_t y1[GATHER], x1[GATHER], y2[GATHER], x2[GATHER], p1[GATHER], p2[GATHER];
        for (int32_t j = 0; j < k; ++j) {
            bool sat;
            ph_sums_11(f, w[j], &y1[j], &x1[j], &y2[j], &x2[j], &sat);
        }
        ph_angle_counts_precise(y1, x1, k, s.factor, p1);
        ph_angle_counts_precise(y2, x2, k, s.factor, p2);
        for (int32_t j = 0; j < k; ++j)
            out[w[j]] = ph_forward_half(p1[j], p2[j], R);
    };
    run_spans(intens, 11, phase_map, pass, mend);
}

using SumsFn = void (*)(const uint16_t *const *f, int32_t n, int32_t T, int32_t *y, int32_t *x, int32_t *ok);

// Walks the pixels in blocks: the sums of a block, then its phase (and modulation).
void run_blocks(const mt_matrix_t *intens, int32_t frames, mt_matrix_t *phase_map, mt_matrix_t *mod_map,
                const PhaseSetup &s, SumsFn sums)
{
    int32_t *phase = map_data(phase_map);
    int32_t *mod = map_data(mod_map);
    const int64_t total = wn_pixel_count(&intens->window);
    alignas(64) int32_t y[BLOCK], x[BLOCK], ok[BLOCK];
    const uint16_t *f[13];
    for (int64_t base = 0; base < total; base += BLOCK) {
        const int32_t n = static_cast<int32_t>(total - base < BLOCK ? total - base : BLOCK);
        for (int32_t k = 0; k < frames; ++k)
            f[k] = frame_ptr(intens, k) + base;
        sums(f, n, s.threshold, y, x, ok);
        finish_block(y, x, ok, n, s, phase + base, mod != nullptr ? mod + base : nullptr);
    }
}

}  // namespace

int32_t ph_phase_period(int32_t phase_res)
{
    if (phase_res == PH_RES_SUPER)
        return 131072;
    if (phase_res == PH_RES_HI)
        return 32768;
    return 4096;
}

void ph_calc_phase_5(const mt_matrix_t *intens, mt_matrix_t *phase_map, mt_matrix_t *mod_map,
                     int32_t min_mod, int32_t R)
{
    const PhaseSetup s = phase_setup(intens, min_mod, R, 2.0);
    if (mod_map == nullptr)
        run_phase_only(intens, 5, phase_map, s, phase_block_5, ph_avx2_phase_5, ph_pixel_sums<5>);
    else
        run_blocks(intens, 5, phase_map, mod_map, s, sums_5);
}

void ph_calc_phase_7(const mt_matrix_t *intens, mt_matrix_t *phase_map, mt_matrix_t *mod_map,
                     int32_t min_mod, int32_t R)
{
    const PhaseSetup s = phase_setup(intens, min_mod, R, 8.0);
    if (mod_map == nullptr)
        run_phase_only(intens, 7, phase_map, s, phase_block_7, ph_avx2_phase_7, ph_pixel_sums<7>);
    else
        run_blocks(intens, 7, phase_map, mod_map, s, sums_7);
}

void ph_calc_phase_13(const mt_matrix_t *intens, mt_matrix_t *phase_map, mt_matrix_t *mod_map,
                      int32_t min_mod, int32_t R)
{
    const PhaseSetup s = phase_setup(intens, min_mod, R, 47.0);
    if (mod_map == nullptr)
        run_phase_only(intens, 13, phase_map, s, phase_block_13, ph_avx2_phase_13, ph_pixel_sums<13>);
    else
        run_blocks(intens, 13, phase_map, mod_map, s, sums_13);
}

void ph_calc_phase_11(const mt_matrix_t *intens, mt_matrix_t *phase_map, mt_matrix_t *mod_map,
                      int32_t min_mod, int32_t R)
{
    const PhaseSetup s = phase_setup(intens, min_mod, R, 3.7);
    if (mod_map == nullptr && ph_avx2_usable()) {
        run_phase_only_11(intens, phase_map, s, R);
        return;
    }
    int32_t *phase = map_data(phase_map);
    int32_t *mod = map_data(mod_map);
    const int64_t total = wn_pixel_count(&intens->window);
    alignas(64) int32_t y1[BLOCK], x1[BLOCK], y2[BLOCK], x2[BLOCK], ok[BLOCK], p1[BLOCK], p2[BLOCK];
    const uint16_t *f[11];
    for (int64_t base = 0; base < total; base += BLOCK) {
        const int32_t n = static_cast<int32_t>(total - base < BLOCK ? total - base : BLOCK);
        for (int32_t k = 0; k < 11; ++k)
            f[k] = frame_ptr(intens, k) + base;
        sums_11(f, n, s.threshold, y1, x1, y2, x2, ok);
        ph_angle_counts(y1, x1, n, s.factor, p1);
        ph_angle_counts(y2, x2, n, s.factor, p2);
        combine_11(p1, p2, ok, n, R, phase + base);
        if (mod != nullptr) {
            int32_t *mo = mod + base;
            for (int32_t i = 0; i < n; ++i) {
                if (!ok[i]) {
                    mo[i] = PH_INVALID;
                    continue;
                }
                const int64_t m1 = modulation(y1[i], x1[i], s.mod_scale);
                const int64_t m2 = modulation(y2[i], x2[i], s.mod_scale);
                mo[i] = static_cast<int32_t>((m1 + m2) / 2);
            }
        }
    }
}

int ph_calc_phase(const mt_matrix_t *intens, mt_matrix_t *phase_map, mt_matrix_t *mod_map,
                  int32_t min_mod, int32_t phase_res)
{
    if (min_mod < 1)
        return ERR_PARAM_OUT_OF_RANGE;
    if (wn_relation(&phase_map->window, &intens->window) != WN_EQUAL)
        return ERR_WINDOWS_MISMATCHED;
    if (mod_map != nullptr && wn_relation(&mod_map->window, &intens->window) != WN_EQUAL)
        return ERR_WINDOWS_MISMATCHED;
    const int32_t R = ph_phase_period(phase_res);
    const int32_t frames = intens->n_frames;
    if (frames != 5 && frames != 7 && frames != 11 && frames != 13)
        return ERR_INVALID_PARAM;
    // The routines read every frame and write every pixel: refuse headers
    // whose blocks cannot hold that, and a modulation scale of zero.
    const int64_t pixels = wn_pixel_count(&intens->window);
    if (pixels > 0) {
        if (intens->matrix == nullptr || static_cast<int64_t>(intens->size) < pixels * frames ||
            phase_map->matrix == nullptr || static_cast<int64_t>(phase_map->size) < pixels)
            return ERR_BAD_PARAM;
        if (mod_map != nullptr &&
            (mod_map->matrix == nullptr || static_cast<int64_t>(mod_map->size) < pixels))
            return ERR_BAD_PARAM;
    }
    if (mod_map != nullptr && intens->max_value == 0)
        return ERR_PARAM_OUT_OF_RANGE;
    // The span routines take a work buffer of their own: without the memory for it the map is left
    // unfilled and the caller is told so.
    return u_status_or_no_mem([&] {
        switch (frames) {
        case 5:
            ph_calc_phase_5(intens, phase_map, mod_map, min_mod, R);
            break;
        case 7:
            ph_calc_phase_7(intens, phase_map, mod_map, min_mod, R);
            break;
        case 11:
            ph_calc_phase_11(intens, phase_map, mod_map, min_mod, R);
            break;
        default:
            ph_calc_phase_13(intens, phase_map, mod_map, min_mod, R);
            break;
        }
        return int32_t(0);
    });
}
