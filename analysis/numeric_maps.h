// Two-map analysis: the histogram of value pairs and the removal of a linear dependence.
#pragma once

#include "analysis/map_stats.h"
#include "core/matrix.h"

// Bins the value pairs (a, b) of the valid pixels both maps share into the
// output map (b along x over [valley_B, valley_B + pv_B], a along y), spread
// over the 2 x 2 cells around each pair with weights in 1/4096. Cells never
// reached hold 0x7FFFFFF8. Pairs outside their records' ranges are skipped.
// Status: the windows' intersection error, ERR_BAD_PARAM (missing map or
// record, a pv not above 0, an output without data).
int mt_pair_histogram(const mt_matrix_t *a, const pv_result_t *pv_a, const mt_matrix_t *b, const pv_result_t *pv_b,
                      mt_matrix_t *out);

// a := a - round(m*b + c) over the valid pixels both maps share, with m and c
// the least-squares line of a on b. Status: the intersection error,
// ERR_NOT_ENOUGH_DATA (b constant or no shared pixel), ERR_BAD_PARAM.
int mt_remove_regression(mt_matrix_t *a, const mt_matrix_t *b);
