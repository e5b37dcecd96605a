// rr_gen_pmi_ramp(buckets, linearity, trim): a PMI ramp generated for the present camera and board
// into the ramp list, and selected.
#pragma once

#include <cstdint>

// Generates the ramp of `buckets` buckets for the current record's ramp multiplexer, camera rate and
// grab skip from a copy of the matching entry's header (of an empty one with the gain and triple gains
// of the nearest PMI entry, rr_nearest_gain_index, when none matches; without one the generation is
// refused) with the new buckets, linearity, trim and default gain. Once the points are computed the
// matching entry is reused (else one is appended), takes the header and points, its duration and ramp
// id are set, and it is counted and selected; the ri./rh. symbols are bound again. A refused
// generation changes nothing of the list. Errors are BASIC error 114.
void GenPmiRamp(int32_t buckets, double linearity, double trim);
