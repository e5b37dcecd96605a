// Map measurements: removing a fitted surface in fixed point, peak-to-valley statistics, bounding boxes of valid pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "analysis/surface_fit.h"
#include "core/matrix.h"

// Peak-to-valley statistics of a window (the console's re.pv).
struct pv_result_t {
    int32_t pv;      // peak - valley (counts)
    int32_t peak;    // largest valid value
    int32_t valley;  // smallest valid value
    double mean;     // mean of the valid values
    int16_t peak_x;  // map coordinates of the first pixel holding the peak
    int16_t peak_y;
    int16_t valley_x;  // ... and of the first holding the valley
    int16_t valley_y;
    int32_t npoints;  // valid pixels
};
static_assert(sizeof(pv_result_t) == 40 && std::is_standard_layout_v<pv_result_t>);
static_assert(offsetof(pv_result_t, mean) == 16 && offsetof(pv_result_t, peak_x) == 24 &&
              offsetof(pv_result_t, npoints) == 32);

// Subtracts the fitted surface from the valid pixels of window w (null: the
// map's window), about the record's centre (negative: w's own centre), in
// integer arithmetic with 30-bit fractions. low and high are accepted and not
// used. Status: ERR_IMPROPER_WINDOW (w not inside the map), ERR_INVALID_PARAM
// (record type outside 0 to 3, nothing changed), ERR_NO_MEM.
int mt_remove_fit(mt_matrix_t *map, const Window *w, const fit_terms_t *fit, int32_t low, int32_t high);

// The per-type removals over the extent x0..x1, y0..y1 (relative to the
// centre) of the rows given by row pointers; each returns 0 (ERR_NO_MEM when
// its column tables cannot be had).
int mt_remove_piston(int32_t *const *rows, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const fit_terms_t *fit);
int mt_remove_plane(int32_t *const *rows, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const fit_terms_t *fit);
int mt_remove_quadratic(int32_t *const *rows, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                        const fit_terms_t *fit);
int mt_remove_quadratic_xy(int32_t *const *rows, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                           const fit_terms_t *fit);

// Peak, valley, mean and their positions over window w (null: the map's
// window). Status: ERR_IMPROPER_WINDOW, ERR_ALL_BAD_DATA (no valid pixel),
// ERR_PEAKVAL_OVERFLOW (peak - valley above 2^31 - 1; the output stays cleared).
int mt_map_stats(const mt_matrix_t *map, const Window *w, pv_result_t *pv);

// Bounding boxes over window w (null: the container's window), in map
// coordinates. Status: ERR_IMPROPER_WINDOW (w not inside), ERR_ALL_BAD_DATA
// (nothing matches).
// Valid pixels of a 32-bit map (the box is cleared first).
int mt_valid_extent32(const mt_matrix_t *map, const Window *w, Window *box);
// Pixels of an 8-bit mask whose byte AND bits is non-zero (the box is left alone on failure).
int mt_valid_extent8(const mt_matrix_t *mask, const Window *w, Window *box);
// Pixels of a 16-bit image that match value: mode 1 equal (read as signed
// 16-bit), 2 all bits of value set, 3 any bit of value set; another mode is
// ERR_INVALID_PARAM (checked first). The box is cleared first.
int mt_valid_extent16(const mt_matrix_t *img, const Window *w, uint32_t value, int32_t mode, Window *box);
