// Dumps of the analysis records: connect parameters, fit terms, peak-to-valley results, regions.
#pragma once

#include <cstdint>
#include <cstdio>

#include "analysis/connect.h"
#include "analysis/map_stats.h"
#include "analysis/surface_fit.h"

// Each writes one field per line to an open stream; a null record prints "NULL\n" (the region
// dump expects its records).
void dump_cn_params(FILE *f, const cn_params_t *p);
void dump_fit_terms(FILE *f, const fit_terms_t *t);
void dump_pv_result(FILE *f, const pv_result_t *r);
void dump_regions(FILE *f, const cn_region_t *regions, int32_t count);
