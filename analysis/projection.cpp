// Power spectra of the column and row projections of a phase map.
#include "analysis/projection.h"

#include "analysis/fixfft.h"
#include "analysis/resample.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/window.h"

#include <cstring>

namespace {

// Polls the abort hook. A null hook counts as no abort request, and any nonzero answer stops the
// calculation at the next poll.
bool aborted()
{
    return u_abort_hook != nullptr && u_abort_hook(nullptr) != 0;
}

// Transforms one projection pair and writes its half-swapped power spectrum.
uint32_t spectrum_of(int32_t *re, int32_t *im, uint32_t *out)
{
    // Both parts go through one normalising call before the transform. All the steps work in place
    // on re and im, so the projection sums are gone afterwards.
    fft_normalise_pair(re, im, MT_PROJ_POINTS);
    fft_radix2(re, im, MT_PROJ_POINTS, 1, nullptr, 0);
    // From here on re holds unsigned powers, which is why the next line reads it as uint32_t. The
    // swap moves values without changing them, so the peak holds for the output too.
    const uint32_t peak = fft_power(re, im, MT_PROJ_POINTS);
    fft_swap_halves(reinterpret_cast<const uint32_t *>(re), out, MT_PROJ_POINTS);
    return peak;
}

// Working storage of one call, all from the allocation hooks.
struct Work {
    int32_t *block = nullptr;    // blocks A and B, n*n values each
    int32_t **rows = nullptr;    // n rows of A, n rows of B, then the map window's rows
    // Runs on every return path, including the one where just one of the two allocations
    // succeeded, hence the separate null checks.
    ~Work()
    {
        if (block != nullptr)
            u_free_hook(block);
        if (rows != nullptr)
            u_free_hook(rows);
    }
};

}  // namespace

int mt_map_projection_spectra(const mt_matrix_t *map, const Window *win, mt_proj_spectra_t *rec, double a,
                              double factor, double b, uint32_t *col_spectrum, uint32_t *row_spectrum,
                              int16_t n, int32_t phase_res)
{
    // These sizes also keep the later steps in range: each is even and below the 2048-point line,
    // and a sum of at most 128 phasor components of magnitude 32768 stays within 4194304.
    if (n != 32 && n != 64 && n != 128)
        return ERR_BAD_PARAM;
    if (map == nullptr || map->matrix == nullptr || rec == nullptr || col_spectrum == nullptr ||
        row_spectrum == nullptr)
        return ERR_BAD_PARAM;
    const Window w = win != nullptr ? *win : map->window;
    if (w.width < 1 || w.height < 1) 
        return ERR_BAD_PARAM;
    // The row pointers made below address the map's storage directly, so a window reaching outside
    // the map must be refused here.
    const int rel = wn_relation(&w, &map->window);
    if (rel != WN_EQUAL && rel != WN_INSIDE)
        return ERR_BAD_PARAM;

    fft_make_twiddles(0, MT_PROJ_POINTS);
    fft_make_bitrev(MT_PROJ_POINTS);
    Work work;
    const size_t nn = static_cast<size_t>(n) * n;
    work.block = static_cast<int32_t *>(u_malloc_hook(2 * nn * sizeof(int32_t)));
    // One table serves three blocks. With n = 64 and a window of 100 rows it has 228 pointers:
    // 0-63 for A, 64-127 for B and 128-227 for the map.
    work.rows = static_cast<int32_t **>(u_malloc_hook((2 * static_cast<size_t>(n) + w.height) * sizeof(int32_t *)));
    if (work.block == nullptr || work.rows == nullptr)
        return ERR_NO_MEM;
    int32_t **a_rows = work.rows;
    int32_t **b_rows = work.rows + n;
    int32_t **map_rows = work.rows + 2 * n;
    wn_row_ptrs_block32(n, n, work.block, a_rows);
    wn_row_ptrs_block32(n, n, work.block + nn, b_rows);
    wn_row_ptrs_map32(map, &w, map_rows);

    // A window that is not square fills just the top-left part of A, so the rest must already read
    // as no data. For 100 rows by 50 columns and n = 64, columns 32 to 63 keep this marker.
    for (size_t i = 0; i < nn; ++i)
        work.block[i] = MT_MAP32_NODATA;
    if (mt_resample_square(w.height, w.width, n, map_rows, a_rows) == 0)
        return ERR_NOT_ENOUGH_DATA;
    // After this step A and B serve as the real and imaginary parts for both the column and the
    // row sums, so neither may be altered between them.
    fft_phase_to_cos_sin(a_rows, b_rows, factor, n, phase_res);
    if (aborted())
        return ERR_WEXHAVEN_ABORTED;

    int32_t re[MT_PROJ_POINTS];
    int32_t im[MT_PROJ_POINTS];
    mt_column_sums(a_rows, b_rows, re, im, n);
    const uint32_t col_max = spectrum_of(re, im, col_spectrum);
    mt_row_sums_centred(a_rows, b_rows, re, im, n);
    const uint32_t row_max = spectrum_of(re, im, row_spectrum);
    // An abort here returns with both spectra already written but rec untouched; rec is filled on
    // success alone.
    if (aborted())
        return ERR_WEXHAVEN_ABORTED;

    rec->n = static_cast<uint16_t>(n);
    rec->scale_b = b;
    // With n = 64, a = 2 and b = 4 the scale is 64 * 2 / 8 = 16, and b = 0 gives 32. Negative or
    // tiny b falls through to 0, which avoids dividing by a value near zero.
    if (b == 0.0)
        rec->freq_scale = n / 2.0;
    else if (b > 1e-10)
        rec->freq_scale = n * a / (2.0 * b);
    else
        rec->freq_scale = 0.0;
    rec->reserved = 0.0;
    rec->col_max = static_cast<float>(col_max);
    rec->row_max = static_cast<float>(row_max);
    rec->half = static_cast<uint16_t>(n / 2);
    return NO_ERROR;
}

void mt_column_sums(int32_t **a_rows, int32_t **b_rows, int32_t *re, int32_t *im, int32_t n)
{
    // The whole 2048-value line is cleared, not just n values: the sums accumulate onto it, and
    // the points beyond n act as zero padding for the transform.
    std::memset(re, 0, MT_PROJ_POINTS * sizeof(int32_t));
    std::memset(im, 0, MT_PROJ_POINTS * sizeof(int32_t));
    // Phasor components are at most 32768, so n <= 2048 rows sum within 32 bits.
    for (int32_t c = 0; c < n && c < MT_PROJ_POINTS; ++c)
        for (int32_t r = 0; r < n; ++r) {
            re[c] += a_rows[r][c];
            im[c] += b_rows[r][c];
        }
}

void mt_row_sums_centred(int32_t **a_rows, int32_t **b_rows, int32_t *re, int32_t *im, int32_t n)
{
    std::memset(re, 0, MT_PROJ_POINTS * sizeof(int32_t));
    std::memset(im, 0, MT_PROJ_POINTS * sizeof(int32_t));
    if (n > MT_PROJ_POINTS)
        return;
    // For n = 64 the offset is 992, so the row sums fill points 992 to 1055 with equal zero
    // padding on both sides.
    const int32_t off = (MT_PROJ_POINTS - n) / 2;
    for (int32_t r = 0; r < n; ++r) {
        int32_t sa = 0;
        int32_t sb = 0;
        for (int32_t c = 0; c < n; ++c) {
            sa += a_rows[r][c];
            sb += b_rows[r][c];
        }
        re[r + off] = sa;
        im[r + off] = sb;
    }
}

uint32_t fft_power(int32_t *re, const int32_t *im, int32_t n)
{
    uint32_t peak = 0;
    auto *power = reinterpret_cast<uint32_t *>(re);
    for (int32_t i = 0; i < n; ++i) {
        // Converting to unsigned keeps the square right modulo 2^32: -3 becomes 2^32 - 3, whose
        // square wraps to 9.
        const uint32_t r = static_cast<uint32_t>(re[i]);
        const uint32_t m = static_cast<uint32_t>(im[i]);
        // Unsigned arithmetic: the sum of two squares of the transform's output wraps at 32 bits.
        power[i] = r * r + m * m;
        if (power[i] > peak)
            peak = power[i];
    }
    return peak;
}

// The buffers must not overlap, because the first loop writes the half of out that the second loop
// reads from in. For n = 2048, in[0] lands at out[1024], the middle of the spectrum.
void fft_swap_halves(const uint32_t *in, uint32_t *out, int32_t n)
{
    const int32_t half = n / 2;
    for (int32_t i = 0; i < half; ++i)
        out[i] = in[i + half];
    for (int32_t i = half; i < n; ++i)
        out[i] = in[i - half];
}
