// Region labelling: the 4-connected regions of valid pixels of a map, copied without unwrapping.
#pragma once

#include <cstdint>

#include "analysis/connect.h"

struct mt_matrix_t;

// Finds the regions of `in` over the output window (equal to or inside the input
// window): `out` receives the input values of the kept regions and CN_INVALID
// elsewhere; regions are numbered from label_base; with two or more they are ordered
// as connect orders them (order_by_size, ref_mask). Only min_area_pixels,
// max_area_pixels, order_by_size and ref_mask of the parameters are read. `result`
// and `labels` (16-bit, covering the output window) may be null. Prints nothing.
// 0, ERR_IMPROPER_WINDOW, ERR_INVALID_PARAM, ERR_NO_MEM, ERR_PARAM_OUT_OF_RANGE,
// ERR_WEXHAVEN_ABORTED, ERR_REGION_STACK_OVERFLOW or ERR_TOO_MANY_REGIONS.
int cn_find_tagged_regions(mt_matrix_t *in, mt_matrix_t *out, const cn_params_t *params, cn_result_t *result,
                           mt_matrix_t *labels, uint16_t label_base);
// The same with label base 0.
int cn_find_tagged_regions0(mt_matrix_t *in, mt_matrix_t *out, const cn_params_t *params, cn_result_t *result,
                            mt_matrix_t *labels);
