// Savitzky-Golay line filters: coefficient tables, filtering a line, and rows or columns of a 32-bit map.
#pragma once

#include <cstdint>

struct mt_matrix_t;
struct mt_vector_t;

constexpr int32_t SG_MIN_WINDOW = 3;
constexpr int32_t SG_MAX_WINDOW = 15;
constexpr int32_t SG_MAX_ORDER = 3;

// Filters a line of (x, y) pairs in place with the window length w (odd, 3 .. 15) and
// derivative order (0 smoothing, 1 .. 3 derivatives; order 3 needs w >= 5). Ends and
// values whose window holds a no-value entry become the no-value marker; a line not
// longer than w becomes all no-value. ERR_INVALID_PARAM (even w, or an order outside
// 0 .. 3), ERR_PARAM_OUT_OF_RANGE (w or order out of range).
int sg_filter_line(mt_vector_t *line, int32_t w, int32_t order);

// Every row (column) of `in` through sg_filter_line into `out` (windows equal, else
// ERR_IMPROPER_WINDOW). ERR_NO_MEM, or the first filter failure.
int sg_filter_rows(const mt_matrix_t *in, mt_matrix_t *out, int32_t w, int32_t order);
int sg_filter_columns(const mt_matrix_t *in, mt_matrix_t *out, int32_t w, int32_t order);

// Row or column `index` (window coordinates) of a 32-bit map into a line (x = the
// position, y = the value, no-value for an invalid pixel); the line must hold the
// row (column) length and its count is set to it.
void mt_row_to_line(const mt_matrix_t *map, int32_t index, mt_vector_t *line);
void mt_column_to_line(const mt_matrix_t *map, int32_t index, mt_vector_t *line);
// Back into the map: values rounded half away from zero; no-value and anything outside
// the 32-bit range become 0x7FFFFFF8.
void mt_line_to_row(mt_matrix_t *map, int32_t index, const mt_vector_t *line);
void mt_line_to_column(mt_matrix_t *map, int32_t index, const mt_vector_t *line);
