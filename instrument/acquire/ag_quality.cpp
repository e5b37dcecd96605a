// Data-quality statistics of bucket frames for the phase gain control: the four-frame method on
// histograms of intensity and modulation depth, the all-frames method on maximum and minimum maps.
#include "instrument/acquire/ag_quality.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

#include "core/err.h"
#include "core/framebuf.h"
#include "core/hooks.h"
#include "core/matrix.h"
#include "core/window.h"
#include "instrument/acquire/ac_params.h"
#include "instrument/acquire/ag_static.h"

namespace {

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using Block = std::unique_ptr<T[], FreeDeleter>;

template <typename T>
Block<T> cleared(size_t n)
{
    return Block<T>(static_cast<T *>(std::calloc(n, sizeof(T))));
}

int32_t clamp_i32(int64_t v)
{
    if (v > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// The saturation value of the frames, no larger than what a pixel of the buffer can hold.
template <typename Pix>
uint32_t saturation_of(const mt_frame_buf_t *fb)
{
    const uint32_t full = mt_fb_full_scale(fb);
    const uint32_t widest = std::numeric_limits<Pix>::max();
    return std::min(full, widest);
}

// Which pixels of one window row count: both masks (when set) must select them. A row or pixel
// outside a mask's window is not selected.
struct MaskRow {
    const uint8_t *bytes = nullptr;  // the mask's byte of window column 0 (may point before the row)
    int32_t first = 0, end = 0;      // window columns the mask covers in this row
    uint8_t bits = 0;
};

bool mask_row(const mt_matrix_t *mask, const Window &w, int32_t row, MaskRow *out)
{
    const Window &m = mask->window;
    const int32_t y = w.y + row;
    if (y < m.y || y >= m.y + m.height || mask->matrix == nullptr) {
        out->first = out->end = 0;
        return false;
    }
    const uint8_t *start = wn_pixel_ptr_mask8(mask, wn_point_t{m.x, static_cast<int16_t>(y)});
    out->bytes = start + (w.x - m.x);
    out->first = std::max(0, m.x - w.x);
    out->end = std::min<int32_t>(w.width, m.x + m.width - w.x);
    out->bits = mask->bits;
    return out->first < out->end;
}

inline bool selects(const MaskRow &r, int32_t col)
{
    return col >= r.first && col < r.end && (r.bytes[col] & r.bits) != 0;
}

struct Masks {
    const mt_matrix_t *a = nullptr, *b = nullptr;
    bool any() const { return a != nullptr || b != nullptr; }
    // False when no pixel of the row can count.
    bool row(const Window &w, int32_t r, MaskRow *ra, MaskRow *rb) const
    {
        if (a != nullptr && !mask_row(a, w, r, ra))
            return false;
        if (b != nullptr && !mask_row(b, w, r, rb))
            return false;
        return true;
    }
    bool pixel(const MaskRow &ra, const MaskRow &rb, int32_t col) const
    {
        return (a == nullptr || selects(ra, col)) && (b == nullptr || selects(rb, col));
    }
};

Masks masks_of(const ac_params_t *ac)
{
    Masks m;
    m.a = ac->mask;
    m.b = ac->quality_mask;
    return m;
}

bool is_eighth(float fpf)
{
    return std::fabs(fpf - 0.125f) < 0.001f;
}

// The rounded mean of a count and a sum (0 without samples).
int32_t rounded_mean(uint64_t sum, uint64_t count)
{
    if (count == 0)
        return 0;
    return clamp_i32(static_cast<int64_t>((sum + count / 2) / count));
}

// The selection of one window row by the masks: 1 where both select, 0 elsewhere. False when no
// pixel of the row can count.
bool select_row(const Masks &masks, const Window &w, int32_t row, uint8_t *sel)
{
    MaskRow ra, rb;
    if (!masks.row(w, row, &ra, &rb))
        return false;
    for (int32_t c = 0; c < w.width; ++c)
        sel[c] = masks.pixel(ra, rb, c) ? 1 : 0;
    return true;
}

// What the four-frame method gathers over the rows. The intensity histogram holds every modulated
// sample above `floor`: the floor only rises, and never above the (n_sat_skip + 1)-th largest
// sample seen, so the samples that leave from the top and the bin that stays on top are always in
// it, while the many samples below need no counter. Means and counts are summed apart.
struct FourFrameSums {
    uint64_t sum = 0, pixels = 0;        // every counted pixel: its four samples
    uint64_t modulated = 0;              // modulated pixels
    uint64_t mod_sum = 0;                // their samples (clamped to S)
    uint64_t depth_sum = 0;
    uint32_t *hist = nullptr;            // S + 1 counters
    uint32_t floor = 0;                  // samples at or below it are not counted in hist
    uint32_t top = 0;                    // highest bin in use
    uint64_t in_hist = 0;                // samples counted in hist
    uint64_t keep = 1;                   // n_sat_skip + 1
    uint32_t below_sat = 0;              // S - 1: the saturated samples are always counted
};

// The sums of pixels c0, c0 + k, ... below end of one row, in 32-bit lanes the compiler can
// vectorise (a block of at most 4096 pixels cannot overflow them).
struct BlockSums {
    uint32_t sum = 0, pixels = 0, modulated = 0, mod_sum = 0, depth_sum = 0;
    int32_t top = -1;   // highest modulated sample
};

template <typename Pix, bool MASKED, bool CLAMP>
__attribute__((always_inline)) inline BlockSums block_sums(const Pix *p0, const Pix *p1, const Pix *p2,
                                                           const Pix *p3, const uint8_t *sel, int32_t c0, int32_t k,
                                                           int32_t end, int32_t min_mod, int32_t sat)
{
    BlockSums b;
    uint32_t sum = 0, pixels = 0, modulated = 0, mod_sum = 0, depth_sum = 0;
    int32_t top = -1;
    for (int32_t c = c0; c < end; c += k) {
        const int32_t on = MASKED ? sel[c] : 1;
        const int32_t i0 = p0[c], i1 = p1[c], i2 = p2[c], i3 = p3[c];
        const int32_t all = i0 + i1 + i2 + i3;
        sum += static_cast<uint32_t>(all & -on);
        pixels += static_cast<uint32_t>(on);
        const int32_t d02 = i0 > i2 ? i0 - i2 : i2 - i0, d13 = i1 > i3 ? i1 - i3 : i3 - i1;
        const int32_t depth = d02 > d13 ? d02 : d13;
        const int32_t mod = on & (depth > min_mod ? 1 : 0);
        const int32_t m = -mod;
        const int32_t a = CLAMP && i0 > sat ? sat : i0, bb = CLAMP && i1 > sat ? sat : i1;
        const int32_t e = CLAMP && i2 > sat ? sat : i2, d = CLAMP && i3 > sat ? sat : i3;
        modulated += static_cast<uint32_t>(mod);
        mod_sum += static_cast<uint32_t>((a + bb + e + d) & m);
        depth_sum += static_cast<uint32_t>(depth & m);
        const int32_t hi01 = a > bb ? a : bb, hi23 = e > d ? e : d;
        const int32_t high = (hi01 > hi23 ? hi01 : hi23) | (mod - 1);
        top = top > high ? top : high;
    }
    b.sum = sum;
    b.pixels = pixels;
    b.modulated = modulated;
    b.mod_sum = mod_sum;
    b.depth_sum = depth_sum;
    b.top = top;
    return b;
}

// The block sums built for the machine: with AVX2 where the processor has it (eight lanes and the
// integer maxima and absolute values the baseline lacks), else for the baseline.
#if defined(__x86_64__) && defined(__GNUC__)
template <typename Pix, bool MASKED, bool CLAMP>
__attribute__((target("avx2"))) BlockSums block_sums_avx2(const Pix *p0, const Pix *p1, const Pix *p2, const Pix *p3,
                                                           const uint8_t *sel, int32_t c0, int32_t k, int32_t end,
                                                           int32_t min_mod, int32_t sat)
{
    return block_sums<Pix, MASKED, CLAMP>(p0, p1, p2, p3, sel, c0, k, end, min_mod, sat);
}
const bool kHaveAvx2 = __builtin_cpu_supports("avx2");
#endif

template <typename Pix, bool MASKED, bool CLAMP>
BlockSums four_frame_block(const Pix *p0, const Pix *p1, const Pix *p2, const Pix *p3, const uint8_t *sel,
                           int32_t c0, int32_t k, int32_t end, int32_t min_mod, int32_t sat)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (kHaveAvx2)
        return block_sums_avx2<Pix, MASKED, CLAMP>(p0, p1, p2, p3, sel, c0, k, end, min_mod, sat);
#endif
    return block_sums<Pix, MASKED, CLAMP>(p0, p1, p2, p3, sel, c0, k, end, min_mod, sat);
}

// One row: the sums, then, only when the row holds a modulated sample above the floor, those
// samples into the histogram.
template <typename Pix, bool MASKED, bool CLAMP>
void four_frame_row(const Pix *const *p, const uint8_t *sel, int32_t c0, int32_t k, int32_t width, int32_t min_mod,
                    uint32_t S, FourFrameSums *t)
{
    const Pix *p0 = p[0], *p1 = p[1], *p2 = p[2], *p3 = p[3];
    const int32_t sat = static_cast<int32_t>(S);
    constexpr int32_t kBlock = 4096;
    int32_t row_top = -1;
    for (int32_t from = c0; from < width; from += kBlock) {
        const int32_t end = std::min(width, from + kBlock);
        const BlockSums b = four_frame_block<Pix, MASKED, CLAMP>(p0, p1, p2, p3, sel, from, k, end, min_mod, sat);
        t->sum += b.sum;
        t->pixels += b.pixels;
        t->modulated += b.modulated;
        t->mod_sum += b.mod_sum;
        t->depth_sum += b.depth_sum;
        row_top = std::max(row_top, b.top);
    }
    if (row_top < 0 || static_cast<uint32_t>(row_top) <= t->floor)
        return;

    const uint32_t floor = t->floor;
    uint32_t *hist = t->hist;
    auto count = [&](int32_t v) {
        const auto u = static_cast<uint32_t>(std::min(v, sat));
        if (u > floor) {
            ++hist[u];
            ++t->in_hist;
            t->top = std::max(t->top, u);
        }
    };
    for (int32_t c = c0; c < width; c += k) {
        if (MASKED && !sel[c])
            continue;
        const int32_t a = p0[c], b = p1[c], e = p2[c], d = p3[c];
        if (std::max(std::abs(a - e), std::abs(b - d)) <= min_mod)
            continue;
        count(a);
        count(b);
        count(e);
        count(d);
    }
    // Raise the floor to the bin holding the (n_sat_skip + 1)-th largest sample. Bins above the
    // floor stay exact; the floor's own bin may miss samples seen after it was set, which cannot
    // change where the removal from the top ends nor what it removes.
    if (t->in_hist < t->keep)
        return;
    uint64_t above = 0;
    for (uint32_t i = t->top; i > floor; --i) {
        above += hist[i];
        if (above >= t->keep) {
            t->floor = std::min(i, t->below_sat);
            break;
        }
    }
}

template <typename Pix>
int32_t four_frame(const mt_frame_buf_t *fb, const ac_params_t *ac, int32_t k, int32_t start, float fpf,
                   ag_quality_t *out)
{
    *out = ag_quality_t{};
    if (fb == nullptr || ac == nullptr || fb->elem_res < 1 || k < 1 || fb->matrix == nullptr)
        return ERR_BAD_PARAM;
    // Four frames a quarter fringe apart: every frame at 90 degrees per frame, every second at 45.
    const int32_t period = is_eighth(fpf) ? 8 : 4;
    const int32_t apart = period / 4;
    const int32_t taken = static_cast<int32_t>(0.75 * period + 1);
    if (start < 0 || start + taken > fb->n_buckets || static_cast<uint32_t>(start + taken) > fb->n_blocks)
        return ERR_BAD_PARAM;
    const Window &w = fb->window;
    const uint32_t S = saturation_of<Pix>(fb);

    Block<uint32_t> hist_mod = cleared<uint32_t>(static_cast<size_t>(S) + 1);
    if (!hist_mod) {
        u_print_hook("Error ag_data_quality: Cannot allocate hist_mod\n ");
        return ERR_NO_MEM;
    }
    const Masks masks = masks_of(ac);
    Block<uint8_t> sel;
    if (masks.any()) {
        sel = Block<uint8_t>(static_cast<uint8_t *>(std::malloc(std::max<size_t>(w.width, 1))));
        if (!sel) {
            u_print_hook("Error ag_data_quality: Cannot allocate mask rows\n ");
            return ERR_NO_MEM;
        }
    }

    uint8_t *frames[7] = {};
    const wn_point_t origin = {w.x, w.y};
    wn_frame_ptrs_fb(fb, &origin, start, taken, frames);
    const Pix *base[4];
    for (int32_t i = 0; i < 4; ++i)
        base[i] = reinterpret_cast<const Pix *>(frames[i * apart]);
    const int64_t stride = fb->stored.width;

    FourFrameSums t;
    t.hist = hist_mod.get();
    t.keep = static_cast<uint64_t>(std::max(ac->n_sat_skip, 0)) + 1;
    t.below_sat = S - 1;
    int32_t c0 = 0;
    for (int32_t row = 0; row < w.height; row += k, c0 = (c0 + 1) % k) {
        const Pix *p[4];
        for (int32_t i = 0; i < 4; ++i)
            p[i] = base[i] + row * stride;
        const bool clamp = S < std::numeric_limits<Pix>::max();
        if (masks.any()) {
            if (!select_row(masks, w, row, sel.get()))
                continue;
            if (clamp)
                four_frame_row<Pix, true, true>(p, sel.get(), c0, k, w.width, ac->min_mod, S, &t);
            else
                four_frame_row<Pix, true, false>(p, sel.get(), c0, k, w.width, ac->min_mod, S, &t);
        } else if (clamp) {
            four_frame_row<Pix, false, true>(p, nullptr, c0, k, w.width, ac->min_mod, S, &t);
        } else {
            four_frame_row<Pix, false, false>(p, nullptr, c0, k, w.width, ac->min_mod, S, &t);
        }
    }

    // The n_sat_skip brightest samples leave from the top; the bin where that ends is max_mod.
    uint64_t count = 4 * t.modulated, weighted = t.mod_sum, at_sat = t.hist[S];
    uint64_t tolerance = t.keep - 1;
    int32_t max_mod = 0;
    for (uint32_t i = S; i >= 1; --i) {
        const uint64_t held = t.hist[i];
        const uint64_t removed = held > tolerance ? tolerance : held;
        count -= removed;
        weighted -= static_cast<uint64_t>(i) * removed;
        if (i == S)
            at_sat -= removed;
        if (held > tolerance) {
            max_mod = static_cast<int32_t>(i);
            break;
        }
        tolerance -= held;
    }

    const int64_t k2 = static_cast<int64_t>(k) * k;
    out->avg = rounded_mean(t.sum, t.pixels * 4);
    out->n_sat = clamp_i32(static_cast<int64_t>(at_sat) * k2 / 4);
    out->avg_mod = rounded_mean(weighted, count);
    out->max_mod = max_mod;
    out->avg_mod_depth = rounded_mean(t.depth_sum, t.modulated);
    out->n_mod_depth = clamp_i32(static_cast<int64_t>(t.modulated) * k2);
    return NO_ERROR;
}

// The sums ag_quality_from_maps turns into a record.
struct MapSums {
    int64_t visited = 0, sum_mean = 0, saturated = 0, modulated = 0, mod_mean = 0, mod_depth = 0;
    int32_t max_mod = 0;
};

// One row of maximum and minimum values; `on` says which pixels were visited.
template <typename T, typename Visited>
void map_row(const T *mx, const T *mn, int32_t n, int32_t min_mod, int64_t S, Visited on, MapSums *m)
{
    int64_t visited = 0, sum_mean = 0, saturated = 0, modulated = 0, mod_mean = 0, mod_depth = 0;
    int64_t max_mod = m->max_mod;
    for (int32_t c = 0; c < n; ++c) {
        const int64_t v = on(c) ? 1 : 0;
        const int64_t hi = v ? static_cast<int64_t>(mx[c]) : 0, lo = v ? static_cast<int64_t>(mn[c]) : 0;
        const int64_t mean = (hi + lo) / 2, depth = hi - lo;
        const int64_t mod = v & (depth > min_mod ? 1 : 0);
        visited += v;
        sum_mean += mean;
        saturated += v & (hi >= S ? 1 : 0);
        modulated += mod;
        mod_mean += mod * mean;
        mod_depth += mod * depth;
        max_mod = std::max(max_mod, mod * hi);
    }
    m->visited += visited;
    m->sum_mean += sum_mean;
    m->saturated += saturated;
    m->modulated += modulated;
    m->mod_mean += mod_mean;
    m->mod_depth += mod_depth;
    m->max_mod = static_cast<int32_t>(max_mod);
}

void map_record(const ac_params_t *ac, int32_t step, const MapSums &m, ag_quality_t *out)
{
    const int64_t k2 = static_cast<int64_t>(step) * step;
    out->avg = m.visited > 0 ? clamp_i32(m.sum_mean / m.visited) : 0;
    out->n_sat = clamp_i32(std::max<int64_t>(m.saturated - ac->n_sat_skip, 0) * k2);
    out->avg_mod = m.modulated > 0 ? clamp_i32(m.mod_mean / m.modulated) : 0;
    out->max_mod = m.max_mod;
    out->avg_mod_depth = m.modulated > 0 ? clamp_i32(m.mod_depth / m.modulated) : 0;
    out->n_mod_depth = clamp_i32(m.modulated * k2);
}

// One row of the all-frames method: the extremes of every pixel over the frames, then their sums
// in 32-bit lanes (a row's sums of values below 65536 fit while the row is shorter than 32768).
struct RowSums {
    uint32_t visited = 0, sum_mean = 0, saturated = 0, modulated = 0, mod_mean = 0, mod_depth = 0;
    int32_t max_mod = 0;
};

template <typename Pix, bool MASKED>
__attribute__((always_inline)) inline RowSums row_extremes(const Pix *const *rows, int32_t frames, int32_t width,
                                                           const uint8_t *sel, int32_t min_mod, int32_t sat,
                                                           Pix *mx, Pix *mn)
{
    std::copy(rows[0], rows[0] + width, mx);
    std::copy(rows[0], rows[0] + width, mn);
    for (int32_t f = 1; f < frames; ++f) {
        const Pix *p = rows[f];
        for (int32_t c = 0; c < width; ++c) {
            mx[c] = mx[c] > p[c] ? mx[c] : p[c];
            mn[c] = mn[c] < p[c] ? mn[c] : p[c];
        }
    }
    uint32_t visited = 0, sum_mean = 0, saturated = 0, modulated = 0, mod_mean = 0, mod_depth = 0;
    int32_t max_mod = 0;
    for (int32_t c = 0; c < width; ++c) {
        const int32_t on = MASKED ? sel[c] : 1;
        const int32_t hi = mx[c], lo = mn[c];
        const int32_t mean = (hi + lo) >> 1, depth = hi - lo;
        const int32_t mod = on & (depth > min_mod ? 1 : 0);
        visited += static_cast<uint32_t>(on);
        sum_mean += static_cast<uint32_t>(mean & -on);
        saturated += static_cast<uint32_t>(on & (hi >= sat ? 1 : 0));
        modulated += static_cast<uint32_t>(mod);
        mod_mean += static_cast<uint32_t>(mean & -mod);
        mod_depth += static_cast<uint32_t>(depth & -mod);
        const int32_t h = hi & -mod;
        max_mod = max_mod > h ? max_mod : h;
    }
    return RowSums{visited, sum_mean, saturated, modulated, mod_mean, mod_depth, max_mod};
}

#if defined(__x86_64__) && defined(__GNUC__)
template <typename Pix, bool MASKED>
__attribute__((target("avx2"))) RowSums row_extremes_avx2(const Pix *const *rows, int32_t frames, int32_t width,
                                                          const uint8_t *sel, int32_t min_mod, int32_t sat, Pix *mx,
                                                          Pix *mn)
{
    return row_extremes<Pix, MASKED>(rows, frames, width, sel, min_mod, sat, mx, mn);
}
#endif

template <typename Pix, bool MASKED>
RowSums row_extremes_for_machine(const Pix *const *rows, int32_t frames, int32_t width, const uint8_t *sel,
                                 int32_t min_mod, int32_t sat, Pix *mx, Pix *mn)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (kHaveAvx2)
        return row_extremes_avx2<Pix, MASKED>(rows, frames, width, sel, min_mod, sat, mx, mn);
#endif
    return row_extremes<Pix, MASKED>(rows, frames, width, sel, min_mod, sat, mx, mn);
}

// The maximum and minimum of every selected pixel over all frames, a row at a time: each row's
// extremes are summed as ag_quality_from_maps sums a whole map, with no map of the window kept.
template <typename Pix>
int32_t all_frames(const mt_frame_buf_t *fb, const ac_params_t *ac, ag_quality_t *out)
{
    *out = ag_quality_t{};
    if (fb == nullptr || ac == nullptr || fb->elem_res < 1 || fb->matrix == nullptr || fb->n_buckets < 1 ||
        static_cast<uint32_t>(fb->n_buckets) > fb->n_blocks)
        return ERR_BAD_PARAM;
    const Window &w = fb->window;
    const size_t width = std::max<int32_t>(w.width, 1);
    Block<Pix> row_max(static_cast<Pix *>(std::malloc(width * sizeof(Pix))));
    Block<Pix> row_min(static_cast<Pix *>(std::malloc(width * sizeof(Pix))));
    Block<uint8_t> sel(static_cast<uint8_t *>(std::malloc(width)));
    const int32_t frames = fb->n_buckets;
    std::unique_ptr<uint8_t *[]> ptrs(new (std::nothrow) uint8_t *[frames]);
    std::unique_ptr<const Pix *[]> rows(new (std::nothrow) const Pix *[frames]);
    if (!row_max || !row_min || !sel || !ptrs || !rows)
        return ERR_NO_MEM;
    const wn_point_t origin = {w.x, w.y};
    wn_frame_ptrs_fb(fb, &origin, 0, frames, ptrs.get());
    const int64_t stride = fb->stored.width;
    const Masks masks = masks_of(ac);
    const auto S = static_cast<int32_t>(std::min<uint32_t>(mt_fb_full_scale(fb), 0x7FFFFFFF));

    MapSums m;
    for (int32_t row = 0; row < w.height; ++row) {
        if (masks.any() && !select_row(masks, w, row, sel.get()))
            continue;
        for (int32_t f = 0; f < frames; ++f)
            rows[f] = reinterpret_cast<const Pix *>(ptrs[f]) + row * stride;
        const RowSums r =
            masks.any()
                ? row_extremes_for_machine<Pix, true>(rows.get(), frames, w.width, sel.get(), ac->min_mod, S,
                                                      row_max.get(), row_min.get())
                : row_extremes_for_machine<Pix, false>(rows.get(), frames, w.width, nullptr, ac->min_mod, S,
                                                       row_max.get(), row_min.get());
        m.visited += r.visited;
        m.sum_mean += r.sum_mean;
        m.saturated += r.saturated;
        m.modulated += r.modulated;
        m.mod_mean += r.mod_mean;
        m.mod_depth += r.mod_depth;
        m.max_mod = std::max(m.max_mod, r.max_mod);
    }
    map_record(ac, 1, m, out);
    return NO_ERROR;
}

}  // namespace

int32_t ag_data_quality(const mt_frame_buf_t *fb, const ac_params_t *ac, int32_t step, int32_t start_bucket,
                        float fpf, ag_quality_t *out)
{
    return four_frame<uint8_t>(fb, ac, step, start_bucket, fpf, out);
}

int32_t ag_data_quality16(const mt_frame_buf_t *fb, const ac_params_t *ac, int32_t step, int32_t start_bucket,
                          float fpf, ag_quality_t *out)
{
    return four_frame<uint16_t>(fb, ac, step, start_bucket, fpf, out);
}

int32_t ag_data_quality_at(const mt_frame_buf_t *fb, const ac_params_t *ac, int32_t step, int32_t start_bucket,
                           float fpf, ag_quality_t *out)
{
    if (fb == nullptr || fb->elem_size < 1) {
        *out = ag_quality_t{};
        return ERR_BAD_PARAM;
    }
    return fb->elem_size == 1 ? ag_data_quality(fb, ac, step, start_bucket, fpf, out)
                              : ag_data_quality16(fb, ac, step, start_bucket, fpf, out);
}

int32_t ag_data_quality_all8(const mt_frame_buf_t *fb, const ac_params_t *ac, ag_quality_t *out)
{
    return all_frames<uint8_t>(fb, ac, out);
}

int32_t ag_data_quality_all16(const mt_frame_buf_t *fb, const ac_params_t *ac, ag_quality_t *out)
{
    return all_frames<uint16_t>(fb, ac, out);
}

int32_t ag_data_quality_all(const mt_frame_buf_t *fb, const ac_params_t *ac, int32_t, ag_quality_t *out)
{
    if (fb == nullptr || fb->elem_size < 1) {
        *out = ag_quality_t{};
        return ERR_BAD_PARAM;
    }
    return fb->elem_size == 1 ? ag_data_quality_all8(fb, ac, out) : ag_data_quality_all16(fb, ac, out);
}

int32_t ag_quality_from_maps(const ac_params_t *ac, const mt_frame_buf_t *fb, int32_t step, const int32_t *max_map,
                             const int32_t *min_map, ag_quality_t *out)
{
    *out = ag_quality_t{};
    const Window &w = fb->window;
    const int64_t S = mt_fb_full_scale(fb);
    MapSums m;
    for (int32_t row = 0; row < w.height; ++row) {
        const int32_t *mx = max_map + static_cast<int64_t>(row) * w.width;
        const int32_t *mn = min_map + static_cast<int64_t>(row) * w.width;
        map_row(mx, mn, w.width, ac->min_mod, S,
                [mx, mn](int32_t c) { return mx[c] >= 0 && mn[c] != MT_MAP32_NODATA; }, &m);
    }
    map_record(ac, step, m, out);
    return NO_ERROR;
}

int32_t ag_quality_from_max_map(const ac_params_t *ac, const mt_frame_buf_t *fb, int32_t step,
                                const int32_t *max_map, const int32_t *, ag_quality_t *out)
{
    *out = ag_quality_t{};
    if (fb == nullptr || ac == nullptr || max_map == nullptr || fb->elem_res < 1)
        return ERR_BAD_PARAM;
    const uint32_t S = std::min<uint32_t>(mt_fb_full_scale(fb), 65535);
    Block<uint32_t> hist = cleared<uint32_t>(static_cast<size_t>(S) + 1);
    if (!hist) {
        u_print_hook("Error ag_data_quality: Cannot allocate histogram\n ");
        return ERR_NO_MEM;
    }
    const Window &w = fb->window;
    const int64_t n = wn_pixel_count(&w);
    for (int64_t i = 0; i < n; ++i) {
        const int32_t v = max_map[i];
        if (v > 0)
            ++hist[static_cast<uint32_t>(v) > S ? S : static_cast<uint32_t>(v)];
    }
    // The histogram's top and mean as the static control takes them (bin 0 stays empty).
    const auto top = static_cast<int32_t>(ag_static_top(hist.get(), S, std::max(ac->n_sat_skip, 0)));
    const int64_t k2 = static_cast<int64_t>(step) * step;
    out->avg = ag_static_mean(hist.get(), S);
    out->n_sat = clamp_i32(static_cast<int64_t>(hist[S]) * k2);
    out->avg_mod = top / 2;
    out->avg_mod_depth = top / 2;
    out->max_mod = top;
    out->n_mod_depth = clamp_i32(n);
    return NO_ERROR;
}
