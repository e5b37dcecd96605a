// Connect discontinuities: second-difference pre-filter, checks, region deletion and filter escalation.
#pragma once

#include <cstdint>

#include "analysis/cn_search.h"

struct mt_matrix_t;

// Invalidates, in the input map over the output window, every pixel on a line of three
// valid pixels whose wrapped second difference exceeds half - percent% of half (and its
// two neighbours on that line). The output map is scratch. 0, ERR_BAD_PARAM for a
// percent outside [0, 100], or the status of the window copy.
int cn_pre_filter(mt_matrix_t *in, mt_matrix_t *out, float percent, int32_t phase_res);

// Action 0 deletes the regions holding a discontinuity, actions 1 and 2 look for one,
// any other action returns 0 at once.
int cn_check_discontinuities(const cn_grid_t *g, cn_region_t *regions, int32_t discon_action,
                             int32_t phase_res, int32_t *count);

// 0, or ERR_EXITED_WITH_DISCONTINUITY when two valid neighbours differ by more than P/2.
int cn_find_discontinuity(const cn_grid_t *g, int32_t P);

// Deletes (invalidates and removes from the list, keeping the order of the rest) every
// region holding a discontinuity. 0 or ERR_DELETED_DISCONTINUOUS_REGIONS.
int cn_delete_discontinuous_regions(const cn_grid_t *g, cn_region_t *regions, int32_t P,
                                    int32_t *count);

// Next filter level: the first is discon_filter (0 or less becomes 0.1), then each step
// goes 40% of the way to 100. False when the step would be below 0.5 or pass 100.
bool cn_raise_filter_level(float *level, float *discon_filter);
