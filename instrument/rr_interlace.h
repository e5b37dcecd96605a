// The half-step phase offset between the two fields of an interlaced camera, removed from a phase
// map (stand-in in instrument/stubs.cpp until ramp generation lands).
#pragma once

#include <cstdint>

struct mt_matrix_t;
struct rr_ramp_hdr_t;

int32_t rr_remove_interlace(mt_matrix_t *map, const rr_ramp_hdr_t *rh, int32_t phase_res);
