// Data-quality statistics of bucket frames for the phase gain control: the four-frame method on
// histograms of intensity and modulation depth, the all-frames method on maximum and minimum maps.
#include "instrument/ag_quality.h"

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
#include "instrument/ac_params.h"

namespace {

// Measures brightness, saturation and modulation of bucket frames. The four-frame path samples
// every k-th row and column into histograms and drops the tolerated brightest samples from the
// top. The all-frames path reduces the frames to a maximum and a minimum map, which
// ag_quality_from_maps then evaluates; ag_quality_from_max_map manages with the maximum map alone.
// The public entry points choose the pixel type from the element size. The result record is zeroed
// before the parameters are checked, so a failed call leaves zeros. Working memory comes from
// malloc or calloc and has to be released with free.
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using Block = std::unique_ptr<T[], FreeDeleter>;

template <typename T>
Block<T> cleared(size_t n)
{
    // The counters must start at zero because the histograms are only ever incremented. A failed
    // allocation gives an empty Block, which the caller has to test.
    return Block<T>(static_cast<T *>(std::calloc(n, sizeof(T))));
}

// Pins a 64-bit total to the int32_t range, so a large scaled count becomes the limit instead of
// wrapping to a negative number.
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

// Translates one window row into the mask's coordinates. With a window at x 10 and width 100 and a
// mask at x 30 and width 50, first is 20, end is 70 and bytes lies 20 before the mask's first
// byte, so column 20 reads that first byte. Returns false when no column overlaps.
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

// The range test has to come before the byte is read, because bytes[col] is a valid mask byte only
// for columns from first up to end.
inline bool selects(const MaskRow &r, int32_t col)
{
    return col >= r.first && col < r.end && (r.bytes[col] & r.bits) != 0;
}

// The two masks are borrowed from the parameters. A null mask places no restriction, so with both
// null every pixel counts.
struct Masks {
    const mt_matrix_t *a = nullptr, *b = nullptr;
    bool any() const { return a != nullptr || b != nullptr; }
    // False when no pixel of the row can count.
    bool row(const Window &w, int32_t r, MaskRow *ra, MaskRow *rb) const
    {
        // A false return may leave rb unset, so the caller must skip the row instead of testing
        // its pixels.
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
    // The fraction is a float, so it is compared within a tolerance: 0.1255 still counts as an
    // eighth, 0.25 does not.
    return std::fabs(fpf - 0.125f) < 0.001f;
}

// The rounded mean of a count and a sum (0 without samples).
int32_t rounded_mean(uint64_t sum, uint64_t count)
{
    if (count == 0)
        return 0;
    // Adding half the count rounds to nearest: a sum of 7 over 2 samples gives (7 + 1) / 2 = 4.
    return clamp_i32(static_cast<int64_t>((sum + count / 2) / count));
}

// Sums over one row of the four frames, every k-th column from c0; modulated samples enter the
// histograms (one intensity histogram per frame, so neighbouring equal values do not queue on one
// counter).
template <typename Pix, bool MASKED>
void four_frame_row(const Pix *const *p, int32_t c0, int32_t k, int32_t width, int32_t min_mod, const Masks &masks,
                    const MaskRow &ra, const MaskRow &rb, uint32_t *const *hist, uint32_t *depth_hist,
                    uint64_t *sum, uint64_t *pixels)
{
    const Pix *p0 = p[0], *p1 = p[1], *p2 = p[2], *p3 = p[3];
    uint32_t *h0 = hist[0], *h1 = hist[1], *h2 = hist[2], *h3 = hist[3];
    uint64_t s = 0, n = 0;
    for (int32_t c = c0; c < width; c += k) {
        // The mask test is chosen at compile time, so the unmasked version carries no per-pixel
        // branch for it.
        if constexpr (MASKED) {
            if (!masks.pixel(ra, rb, c))
                continue;
        }
        const int32_t a = p0[c], b = p1[c], e = p2[c], d = p3[c];
        // Every counted pixel enters the plain mean, modulated or not. Four 16-bit values add up
        // to at most 262140, which fits the int sum.
        s += static_cast<uint32_t>(a + b + e + d);
        ++n;
        // Frames a and e are half a fringe apart, as are b and d. For a sinusoid of amplitude A
        // the differences are 2A|cos| and 2A|sin| of the phase, so the larger one is at least
        // about 1.41A at any phase, where a single difference could vanish.
        const int32_t depth = std::max(std::abs(a - e), std::abs(b - d));
        // Only a depth strictly above min_mod counts as modulated. The depth is a difference of
        // two unsigned pixels, so it never exceeds the pixel type's maximum and is a valid
        // histogram index.
        if (depth > min_mod) {
            ++h0[a];
            ++h1[b];
            ++h2[e];
            ++h3[d];
            ++depth_hist[depth];
        }
    }
    *sum += s;
    *pixels += n;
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
    // Covers the first to the fourth used frame. A period of 4 takes 4 consecutive frames, 0 to 3;
    // a period of 8 takes 7 and uses 0, 2, 4 and 6. Seven is also the size of the frames array
    // below.
    const int32_t taken = static_cast<int32_t>(0.75 * period + 1);
    if (start < 0 || start + taken > fb->n_buckets || static_cast<uint32_t>(start + taken) > fb->n_blocks)
        return ERR_BAD_PARAM;
    const Window &w = fb->window;
    const uint32_t S = saturation_of<Pix>(fb);
    // One bin for each value the pixel type can hold, 256 or 65536, and not only up to the
    // saturation value. Pixels index the histogram unchecked, so values above saturation need bins
    // too.
    const size_t bins = static_cast<size_t>(std::numeric_limits<Pix>::max()) + 1;

    Block<uint32_t> hist_mod = cleared<uint32_t>(4 * bins);
    if (!hist_mod) {
        u_print_hook("Error ag_data_quality: Cannot allocate hist_mod\n ");
        return ERR_NO_MEM;
    }
    Block<uint32_t> hist_depth = cleared<uint32_t>(bins);
    if (!hist_depth) {
        u_print_hook("Error ag_data_quality: Cannot allocate hist_mod_depth\n ");
        return ERR_NO_MEM;
    }
    uint32_t *hist[4] = {hist_mod.get(), hist_mod.get() + bins, hist_mod.get() + 2 * bins, hist_mod.get() + 3 * bins};

    uint8_t *frames[7] = {};
    const wn_point_t origin = {w.x, w.y};
    wn_frame_ptrs_fb(fb, &origin, start, taken, frames);
    const Pix *base[4];
    for (int32_t i = 0; i < 4; ++i)
        base[i] = reinterpret_cast<const Pix *>(frames[i * apart]);
    // The pointers already start at the window's corner, but rows are a stored width apart,
    // counted in pixels and not bytes.
    const int64_t stride = fb->stored.width;
    const Masks masks = masks_of(ac);

    uint64_t sum = 0, pixels = 0;
    int32_t c0 = 0;
    // The starting column moves on by one with each sampled row, which spreads the samples
    // diagonally. With k = 3, row 0 starts at column 0, row 3 at 1, row 6 at 2 and row 9 at 0
    // again. The step sits in the loop header, so rows skipped by a mask advance it as well.
    for (int32_t row = 0; row < w.height; row += k, c0 = (c0 + 1) % k) {
        const Pix *p[4];
        for (int32_t i = 0; i < 4; ++i)
            p[i] = base[i] + row * stride;
        if (masks.any()) {
            MaskRow ra, rb;
            if (!masks.row(w, row, &ra, &rb))
                continue;
            four_frame_row<Pix, true>(p, c0, k, w.width, ac->min_mod, masks, ra, rb, hist, hist_depth.get(), &sum,
                                      &pixels);
        } else {
            four_frame_row<Pix, false>(p, c0, k, w.width, ac->min_mod, masks, MaskRow{}, MaskRow{}, hist,
                                       hist_depth.get(), &sum, &pixels);
        }
    }

    // One intensity histogram of bins 0 .. S (values above S count as saturated).
    auto held_at = [&](size_t i) -> uint64_t {
        return static_cast<uint64_t>(hist[0][i]) + hist[1][i] + hist[2][i] + hist[3][i];
    };
    uint64_t top = 0;
    // Everything from bin S upwards is folded into one saturated bin, weighted as S in the sums
    // that follow.
    for (size_t i = S; i < bins; ++i)
        top += held_at(i);
    uint64_t count = top, weighted = static_cast<uint64_t>(S) * top;
    for (size_t i = 0; i < S; ++i) {
        const uint64_t held = held_at(i);
        count += held;
        weighted += static_cast<uint64_t>(i) * held;
    }

    // The n_sat_skip brightest samples leave from the top; the bin where that ends is max_mod.
    uint64_t tolerance = ac->n_sat_skip > 0 ? static_cast<uint64_t>(ac->n_sat_skip) : 0;
    int32_t max_mod = 0;
    uint64_t at_sat = top;
    // With S = 255, a tolerance of 10, 4 samples at 255 and 9 at 254, the first pass removes all 4
    // and leaves 6 to remove. The second removes 6 of the 9 and stops with max_mod 254 and nothing
    // saturated. If the tolerance swallows every sample above 0, max_mod stays 0.
    for (uint32_t i = S; i >= 1; --i) {
        const uint64_t held = i == S ? top : held_at(i);
        const uint64_t removed = held > tolerance ? tolerance : held;
        // Count and weighted sum shrink together, so avg_mod is the mean of the samples that
        // remain.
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

    uint64_t depth_count = 0, depth_sum = 0;
    const uint32_t *hd = hist_depth.get();
    for (size_t i = 0; i < bins; ++i) {
        depth_count += hd[i];
        depth_sum += static_cast<uint64_t>(i) * hd[i];
    }

    // One pixel in k rows by k columns is visited, so each sample stands for k * k pixels.
    const int64_t k2 = static_cast<int64_t>(k) * k;
    out->avg = rounded_mean(sum, pixels * 4);
    // The histogram holds four samples per pixel, one per frame, hence the division by 4. With k =
    // 2, 10 remaining samples give 10 * 4 / 4 = 10. The depth histogram has one entry per pixel
    // and needs no such division.
    out->n_sat = clamp_i32(static_cast<int64_t>(at_sat) * k2 / 4);
    out->avg_mod = rounded_mean(weighted, count);
    out->max_mod = max_mod;
    out->avg_mod_depth = rounded_mean(depth_sum, depth_count);
    out->n_mod_depth = clamp_i32(static_cast<int64_t>(depth_count) * k2);
    return NO_ERROR;
}

// The maximum and minimum of every selected pixel of the window over all frames.
template <typename Pix>
int32_t all_frames(const mt_frame_buf_t *fb, const ac_params_t *ac, ag_quality_t *out)
{
    *out = ag_quality_t{};
    if (fb == nullptr || ac == nullptr || fb->elem_res < 1 || fb->matrix == nullptr || fb->n_buckets < 1 ||
        static_cast<uint32_t>(fb->n_buckets) > fb->n_blocks)
        return ERR_BAD_PARAM;
    const Window &w = fb->window;
    const size_t width = w.width > 0 ? static_cast<size_t>(w.width) : 0;
    const size_t height = w.height > 0 ? static_cast<size_t>(w.height) : 0;
    // At least one element is requested, because malloc(0) may return null and an empty window
    // would then look like a lack of memory.
    const size_t n = std::max<size_t>(width * height, 1);
    Block<int32_t> max_map(static_cast<int32_t *>(std::malloc(n * sizeof(int32_t))));
    Block<int32_t> min_map(static_cast<int32_t *>(std::malloc(n * sizeof(int32_t))));
    if (!max_map || !min_map)
        return ERR_NO_MEM;

    const int32_t frames = fb->n_buckets;
    // The nothrow form returns null on failure, so the shortage is reported as a status and not as
    // an exception.
    std::unique_ptr<uint8_t *[]> ptrs(new (std::nothrow) uint8_t *[frames]);
    if (!ptrs)
        return ERR_NO_MEM;
    const wn_point_t origin = {w.x, w.y};
    wn_frame_ptrs_fb(fb, &origin, 0, frames, ptrs.get());
    const int64_t stride = fb->stored.width;
    const Masks masks = masks_of(ac);
    // Pixels are unsigned, so the first frame always replaces -1. The minimum works the same way
    // only as long as MT_MAP32_NODATA lies above every pixel value.
    constexpr int32_t NOT_MAX = -1;
    constexpr int32_t NOT_MIN = MT_MAP32_NODATA;

    for (size_t row = 0; row < height; ++row) {
        int32_t *mx = max_map.get() + row * width;
        int32_t *mn = min_map.get() + row * width;
        // Both maps are filled before the mask test, as malloc leaves them uninitialised and a
        // skipped row must still read as unselected.
        std::fill(mx, mx + width, NOT_MAX);
        std::fill(mn, mn + width, NOT_MIN);
        MaskRow ra, rb;
        if (masks.any() && !masks.row(w, static_cast<int32_t>(row), &ra, &rb))
            continue;
        // Every pixel of the row first (the loop vectorises), then the unselected ones put back.
        for (int32_t f = 0; f < frames; ++f) {
            const Pix *p = reinterpret_cast<const Pix *>(ptrs[f]) + static_cast<int64_t>(row) * stride;
            for (size_t c = 0; c < width; ++c) {
                const int32_t v = p[c];
                mx[c] = std::max(mx[c], v);
                mn[c] = std::min(mn[c], v);
            }
        }
        if (masks.any()) {
            for (size_t c = 0; c < width; ++c) {
                if (!masks.pixel(ra, rb, static_cast<int32_t>(c))) {
                    mx[c] = NOT_MAX;
                    mn[c] = NOT_MIN;
                }
            }
        }
    }
    // The maps hold every pixel, so the counts are scaled with a step of 1.
    return ag_quality_from_maps(ac, fb, 1, max_map.get(), min_map.get(), out);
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
    // The element size selects the pixel type, so a null buffer has to be caught here before it is
    // read.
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

// The unnamed step has no effect, since this method visits every pixel of the window.
int32_t ag_data_quality_all(const mt_frame_buf_t *fb, const ac_params_t *ac, int32_t, ag_quality_t *out)
{
    if (fb == nullptr || fb->elem_size < 1) {
        *out = ag_quality_t{};
        return ERR_BAD_PARAM;
    }
    return fb->elem_size == 1 ? ag_data_quality_all8(fb, ac, out) : ag_data_quality_all16(fb, ac, out);
}

// Both maps are packed to the window's width without row padding and hold one entry per window
// pixel. The pointers are used unchecked, so the caller must pass valid ones.
int32_t ag_quality_from_maps(const ac_params_t *ac, const mt_frame_buf_t *fb, int32_t step, const int32_t *max_map,
                             const int32_t *min_map, ag_quality_t *out)
{
    *out = ag_quality_t{};
    const Window &w = fb->window;
    const int64_t n = wn_pixel_count(&w);
    const int64_t S = mt_fb_full_scale(fb);
    int64_t visited = 0, sum_mean = 0, saturated = 0, modulated = 0, mod_mean = 0, mod_depth = 0;
    int32_t max_mod = 0;
    for (int64_t i = 0; i < n; ++i) {
        const int32_t mx = max_map[i], mn = min_map[i];
        // Either marker excludes the pixel from all sums, including the number of visited pixels
        // that avg is divided by.
        if (mx < 0 || mn == MT_MAP32_NODATA)
            continue;
        ++visited;
        const int64_t mean = (static_cast<int64_t>(mx) + mn) / 2;
        sum_mean += mean;
        if (mx >= S)
            ++saturated;
        const int64_t depth = static_cast<int64_t>(mx) - mn;
        // For a maximum of 200 and a minimum of 100 the mean is 150 and the depth 100, which
        // counts as modulated if min_mod is below 100.
        if (depth > ac->min_mod) {
            ++modulated;
            mod_mean += mean;
            mod_depth += depth;
            max_mod = std::max(max_mod, mx);
        }
    }
    const int64_t k2 = static_cast<int64_t>(step) * step;
    out->avg = visited > 0 ? clamp_i32(sum_mean / visited) : 0;
    // The tolerance is taken off before scaling and the result stops at zero. With 12 saturated
    // pixels, 5 tolerated and step 2, n_sat is 7 * 4 = 28.
    out->n_sat = clamp_i32(std::max<int64_t>(saturated - ac->n_sat_skip, 0) * k2);
    out->avg_mod = modulated > 0 ? clamp_i32(mod_mean / modulated) : 0;
    out->max_mod = max_mod;
    out->avg_mod_depth = modulated > 0 ? clamp_i32(mod_depth / modulated) : 0;
    out->n_mod_depth = clamp_i32(modulated * k2);
    return NO_ERROR;
}

int32_t ag_quality_from_max_map(const ac_params_t *ac, const mt_frame_buf_t *fb, int32_t step,
                                const int32_t *max_map, const int32_t *, ag_quality_t *out)
{
    *out = ag_quality_t{};
    if (fb == nullptr || ac == nullptr || max_map == nullptr || fb->elem_res < 1)
        return ERR_BAD_PARAM;
    // The cap limits the histogram to 65536 bins however large the full scale is.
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
        // Zero and negative entries are left out, so they do not pull the mean down. Values above
        // S share the top bin.
        if (v > 0)
            ++hist[static_cast<uint32_t>(v) > S ? S : static_cast<uint32_t>(v)];
    }
    uint64_t tolerance = ac->n_sat_skip > 0 ? static_cast<uint64_t>(ac->n_sat_skip) : 0;
    int32_t top = 0;
    // Bins are emptied from the top until one holds more than the remaining tolerance. That bin
    // loses only the remainder and its index becomes the peak.
    for (uint32_t i = S; i >= 1; --i) {
        if (hist[i] > tolerance) {
            hist[i] -= static_cast<uint32_t>(tolerance);
            top = static_cast<int32_t>(i);
            break;
        }
        tolerance -= hist[i];
        hist[i] = 0;
    }
    uint64_t count = 0, weighted = 0;
    for (uint32_t i = 1; i <= S; ++i) {
        count += hist[i];
        weighted += static_cast<uint64_t>(i) * hist[i];
    }
    const int64_t k2 = static_cast<int64_t>(step) * step;
    out->avg = rounded_mean(weighted, count);
    out->n_sat = clamp_i32(static_cast<int64_t>(hist[S]) * k2);
    // Without minima the modulation is estimated from the peak as if the signal swung down to
    // zero: a peak of 200 gives a mean of 100 and a depth of 100.
    out->avg_mod = top / 2;
    out->avg_mod_depth = top / 2;
    out->max_mod = top;
    out->n_mod_depth = clamp_i32(n);
    return NO_ERROR;
}
