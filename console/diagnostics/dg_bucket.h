// Diagnostics on acquired bucket frames: the phase-step estimate, bucket maps (average, modulation,
// residual, harmonics), and a small toolkit (line spectrum and its peaks, dark frames,
// normalisation by modulation, the bad-pixel list).
#pragma once

#include <cstdint>

struct mt_matrix_t;
struct sysInfo;

// 256 cos(step) of the phase step between bucket frames (0 for a quarter fringe), from every third
// pixel of every third row; AC_SFACTOR_NONE (32768) when no pixel qualifies or the matrix holds
// fewer than five frames.
int32_t ac_calibrate(const mt_matrix_t *intens);
// One value per pixel of the window into map (windows equal, else ERR_WINDOWS_MISMATCHED) and the
// mean over the valid pixels: the four-frame modes 0 to 2 for 5 to 9 frames, the eight-frame modes
// -2 to 4 for 10 or more. Fewer than 5 frames: "Magvert cannot do %d buckets" and 0 with nothing
// written; another mode ERR_INVALID_PARAM at the first valid pixel.
int32_t magvert(const mt_matrix_t *intens, mt_matrix_t *map, int32_t mode, double *mean);

// Spectrum of the middle row (or column) of frame 0, 512, 256 or 128 points: work (at least 1024
// floats) receives the magnitudes in bins 0 .. last bin; peak, the interpolated position of the
// dominant peak. 1 for a line shorter than 128 or one with more than a sixth saturated.
int32_t dg_line_fft(const mt_matrix_t *intens, int32_t vertical, int32_t *last_bin, double *peak, float *work);
// The indices of the n largest local maxima of values (from index 2 on), ascending; 0 = none.
int32_t dg_find_peaks(const float *values, int32_t count, int32_t n, int32_t *indices);
// Three-way comparison of two signed 32-bit integers, for qsort.
int dg_cmp_int(const void *a, const void *b);
// The mean of frame 0 when it is a usable dark frame (0), else 1 with its reason printed.
int32_t dg_dark_average(const mt_matrix_t *intens, int32_t *mean);
// Each valid data value d with a valid modulation m above the threshold becomes d x 500 /
// (m - threshold); the others 0x7FFFFFF8. ERR_WINDOWS_MISMATCHED for unequal windows.
int32_t dg_normalize_by_mod(int32_t threshold, const mt_matrix_t *mod, mt_matrix_t *data);
// Adds (x, y) to the record's bad-pixel list unless it is there: 0, or 1 when the list is full.
int32_t dg_add_bad_pixel(sysInfo *si, int16_t x, int16_t y);
