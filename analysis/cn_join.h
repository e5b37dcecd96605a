// Connect regions: joining order and joining by a least-squares surface in whole fringes.
#pragma once

#include <cstdint>

#include "analysis/cn_search.h"

struct mt_matrix_t;

// Sums of one region's fitted pixels over the basis 1, X, Y, XY, X^2, Y^2 (X, Y about
// the window centre): s[p][q] = sum X^p Y^q for p + q <= 4, z[j] = sum basis_j * phase.
struct cn_moments_t {
    double s[5][5];
    double z[6];  // 1, X, Y, XY, X^2, Y^2 times the phase
};

// Puts the regions into joining order (see cn_join_regions); always 0. `lab` is the
// 32-bit label map over `g`; params->ref_mask, when given, is read where it overlaps it.
int cn_order_regions(const mt_matrix_t *lab, int32_t count, cn_region_t *regions, const cn_params_t *params);

// Sets dist of records [first, first + n) to the distance of their box centres from the
// centre of record ref (whose dist becomes 0) and sorts that range by dist.
void cn_sort_by_distance(cn_region_t *regions, int32_t ref, int32_t first, int32_t n);

// qsort-style comparators: larger npoints first; smaller dist first.
int cn_cmp_npoints_desc(const void *a, const void *b);
int cn_cmp_dist_asc(const void *a, const void *b);

// Walks the list in order: the first region is the reference; each later one is shifted
// by the whole number of periods that makes it continue the quadratic surface fitted
// through the regions before it. `out` is the connected map, `lab` its 32-bit label map.
// 0, ERR_NO_UNIQUE_SOLUTION, ERR_WEXHAVEN_ABORTED, or a status of the fit masks.
int cn_join_regions(mt_matrix_t *out, const mt_matrix_t *lab, int32_t count, cn_region_t *regions,
                    const cn_params_t *params);

// The offset d (counts) in whole periods, halves away from zero. ERR_NO_UNIQUE_SOLUTION
// when d is not finite or not below 2^31 in magnitude.
int cn_whole_periods(double d, int32_t P, int64_t *k);

// Adds the pixels inside the region's box whose selector equals `label` to the moments.
// Rows of both maps step by `stride`; xc, yc is the window centre.
void cn_accumulate_region(const int32_t *values, const int32_t *select, int64_t stride, int32_t label,
                          const cn_region_t *box, int32_t xc, int32_t yc, cn_moments_t *m);
