// The half-step phase offset between the two fields of an interlaced camera, removed from a phase map.
#pragma once

#include <cstdint>

struct mt_matrix_t;
struct rr_ramp_hdr_t;

// Adds half a frame's phase step (counts per fringe of phase_res x fringesPerFrame / (2 (grabSkip + 1)),
// rounded) to every valid value of the rows of odd frame row number, less a fringe when the sum passes
// one. 0; ERR_PARAM_OUT_OF_RANGE after its message for fringes per frame that are not positive or a
// negative grab skip; ERR_INVALID_PARAM without map or header.
int32_t rr_remove_interlace(mt_matrix_t *map, const rr_ramp_hdr_t *rh, int32_t phase_res);
