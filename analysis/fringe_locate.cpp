// Static fringe location: fringe frequency from one row's spectrum, then the
// per-row crossing search, spacing check and overlay.
#include "analysis/fringe_locate.h"

#include "analysis/fixfft.h"
#include "analysis/map_util.h"
#include "analysis/resample.h"
#include "analysis/rotate.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/window.h"

#include <cmath>
#include <cstring>

namespace {

// The results are powers of two, which fr_row_orders relies on when it turns the period into a
// shift: 4096 gives 12.
int32_t period_of(int32_t phase_res)
{
    return phase_res == 1 ? 32768 : phase_res == 2 ? 131072 : 4096;
}

// Fringe period in pixels of a row of width pixels, from its 1024-point spectrum.
int row_period(const uint16_t *row, int32_t width, double *period)
{
    int32_t line[FR_FFT_POINTS];
    int32_t re[FR_FFT_POINTS];
    int32_t im[FR_FFT_POINTS] = {};
    const int32_t n = width < FR_FFT_POINTS ? width : FR_FFT_POINTS;
    for (int32_t i = 0; i < n; ++i)
        line[i] = row[i];
    // The row is stretched over all 1024 points, so bin k stands for k fringes across the row
    // whatever its width. The division of width by f at the end depends on this.
    mt_resample_line(line, re, n, FR_FFT_POINTS);
    fft_apply_window(re, FR_FFT_POINTS, FFT_WIN_HANN);
    fft_make_bitrev(FR_FFT_POINTS);
    fft_make_twiddles(0, FR_FFT_POINTS);
    fft_normalise_pair(re, im, FR_FFT_POINTS);
    fft_radix2(re, im, FR_FFT_POINTS, 1, nullptr, 0);
    int64_t m[FR_FFT_POINTS];
    for (int32_t i = 0; i < FR_FFT_POINTS; ++i) {
        const double r = re[i];
        const double v = im[i];
        m[i] = static_cast<int64_t>(std::sqrt(r * r + v * v) + 0.5);
    }
    m[0] = m[1] = m[FR_FFT_POINTS - 1] = 0;

    int32_t k = 0;
    int64_t best = 0;
    for (int32_t i = 4; i <= FR_FFT_POINTS / 2 - 5; ++i) {
        // The Hann window spreads one frequency over neighbouring bins, so peaks are compared by
        // three-bin sums. On a tie the lower bin stays, and a winner at bin 4 is rejected below as
        // too few fringes.
        const int64_t s = m[i - 1] + m[i] + m[i + 1];
        if (s > best) {
            best = s;
            k = i;
        }
    }
    if (best <= 0 || k < 5)
        return ERR_CV_TOO_FEW_FRINGES;
    // The best three-bin sum need not sit on the tallest bin. Magnitudes 0, 50, 60, 0 at bins 9 to
    // 12 sum to 110 at both 10 and 11, so k stays 10 and the centre moves to 11.
    int64_t a = m[k - 1], b = m[k], c = m[k + 1];
    int32_t centre = k;
    if (c > b && c > a) {
        centre = k + 1;
    } else if (a > b && a > c) {
        centre = k - 1;
    }
    a = m[centre - 1];
    b = m[centre];
    c = m[centre + 1];
    // The vertex of the parabola through the three bins gives the fraction. With 50, 60, 0 around
    // bin 11, denom is -140 and f is 11 - 50/140 = 10.64, so a 640-pixel row has a period of about
    // 60 pixels.
    const double denom = 2.0 * static_cast<double>(a - 2 * b + c);
    // A flat triple has no curvature to interpolate: keep the centre bin.
    const double f = centre + (denom != 0.0 ? static_cast<double>(a - c) / denom : 0.0);
    if (!(f > 0.0))
        return ERR_CV_TOO_FEW_FRINGES;
    *period = width / f;
    return NO_ERROR;
}

// The storage of one call, all released on every path.
struct Work {
    mt_matrix_t intens;  // turned copies (rotate flag)
    mt_matrix_t out;
    mt_matrix_t cross;   // 16-bit crossing lists, one row each
    uint32_t *hist = nullptr;
    void **tables = nullptr;
    // Starting from empty matrices and null pointers lets the destructor run after a return at any
    // stage.
    Work()
    {
        mt_init_intens(&intens);
        mt_init_map32(&out);
        mt_init_map16(&cross);
    }
    ~Work()
    {
        mt_free_intens(&intens);
        mt_free_map32(&out);
        mt_free_map16(&cross);
        if (hist != nullptr)
            u_free_hook(hist);
        if (tables != nullptr)
            u_free_hook(tables);
    }
};

}  // namespace

int fr_find_fringes(mt_matrix_t *intens, mt_matrix_t *out, double cross_frac, double spacing_factor,
                    double filter_factor, int32_t rotate, int32_t phase_res, uint32_t *count)
{
    if (intens == nullptr || out == nullptr || intens->n_frames != 1 || !mt_has_data(intens) ||
        out->matrix == nullptr)
        return ERR_BAD_PARAM;
    const Window &win = intens->window;
    if (std::memcmp(&out->window, &win, sizeof(Window)) != 0)
        return ERR_IMPROPER_WINDOW;
    if (!mt_has_data(out))
        return ERR_BAD_PARAM;
    // Besides the spectrum buffers, this bounds the crossing positions: in 1/32 pixel the last
    // column of a 1024-pixel row is 32736, which fits int16_t and cannot be mistaken for
    // FR_LIST_END.
    if (win.width > FR_FFT_POINTS)
        return ERR_DATASET_DIM_TOO_LARGE;
    // The quarter turn makes the height the row length, so the same limit applies to it.
    if (rotate && win.height > FR_FFT_POINTS)
        return ERR_MATRIX_TOO_LARGE_FOR_FFT;
    if (phase_res < 0 || phase_res > 2)
        return ERR_BAD_PARAM;
    if (count != nullptr)
        *count = 0;

    Work work;
    mt_matrix_t *wi = intens;
    mt_matrix_t *wo = out;
    // With rotate set the work is done on turned copies, and the caller's matrices are written
    // only by the final turn back. Without it both are modified in place.
    if (rotate) {
        if (int st = mt_rotate90_16(intens, nullptr, &work.intens, 90))
            return st;
        if (int st = mt_rotate90_32(out, nullptr, &work.out, 90))
            return st;
        wi = &work.intens;
        wo = &work.out;
    }
    const Window ww = wi->window;
    const int32_t width = ww.width;
    const int32_t height = ww.height;
    if (int st = mt_resize_map16(&work.cross, &ww, 0))
        return st;
    work.hist = static_cast<uint32_t *>(u_calloc_hook(FR_HIST_SIZE, sizeof(uint32_t)));
    // One block holds three arrays of height pointers each, for the intensity, output and crossing
    // rows.
    work.tables = static_cast<void **>(u_malloc_hook(3 * static_cast<size_t>(height) * sizeof(void *)));
    if (work.hist == nullptr || work.tables == nullptr)
        return ERR_NO_MEM;
    auto **rows = reinterpret_cast<uint16_t **>(work.tables);
    auto **out_rows = reinterpret_cast<int32_t **>(work.tables + height);
    auto **cross_u = reinterpret_cast<uint16_t **>(work.tables + 2 * static_cast<size_t>(height));
    wn_row_ptrs_intens(wi, nullptr, 0, rows);
    wn_row_ptrs_map32(wo, nullptr, out_rows);
    wn_row_ptrs_map16(&work.cross, nullptr, cross_u);
    // The crossing lists are signed positions stored in the 16-bit map.
    auto **cross_rows = reinterpret_cast<int16_t **>(cross_u);

    const int32_t row = fr_pick_row(rows, height, width);
    double period = 0.0;
    if (int st = row_period(rows[row], width, &period))
        return st;
    if (period < 4.0)
        return ERR_CV_FRINGES_TOO_CLOSE;

    // Ramps are written only between two crossings, so all other pixels must be made invalid
    // beforehand.
    mt_fill_map32(wo, MT_MAP32_NODATA);
    // Filter length: odd, and no longer than needed to cover the row twice.
    const double want = 0.742 * filter_factor * period;
    // A period of 20 pixels with factor 1 gives 14.84, cut to 14 here and made 15 by the next
    // line. The cap is applied before the cast, so a huge factor cannot overflow it.
    int32_t filter_len = want >= 1.0 ? static_cast<int32_t>(std::fmin(want, 2.0 * width + 1.0)) : 1;
    filter_len |= 1;

    bool found = false;
    const int32_t p = period_of(phase_res);
    if (int st = fr_row_crossings(rows, out_rows, cross_rows, p, height, width, row, filter_len, cross_frac,
                                  work.hist, &found))
        return st;
    if (int st = fr_order_range(rows, out_rows, cross_rows, spacing_factor, height, width, work.hist))
        return st;
    // Tagging overwrites intensities, so it has to follow the crossing search that reads them.
    fr_tag_fringes(rows, cross_rows, height, count);
    if (!found)
        return ERR_ALL_BAD_DATA;
    if (rotate) {
        if (int st = mt_rotate90_16(&work.intens, nullptr, intens, -90))
            return st;
        if (int st = mt_rotate90_32(&work.out, nullptr, out, -90))
            return st;
    }
    return NO_ERROR;
}
