// rr_gen_pmi_ramp(buckets, linearity, trim): a PMI ramp generated for the present camera and board
// into the ramp list, and selected.
#pragma once

#include <cstdint>

// Generates the ramp of `buckets` buckets for the current record's ramp multiplexer, camera rate and
// grab skip: the matching entry is reused (else one is appended, with the gain and triple gains of
// the nearest PMI entry: rr_nearest_gain_index; without one nothing is appended and the generation is
// refused), its header copied with the new buckets, linearity, trim and default gain, the points
// computed, the duration and ramp id set, the entry counted and selected. A failed generation frees the
// new points and leaves the entry's old header; the ri./rh. symbols are bound again on every path.
// Errors are BASIC error 114.
void GenPmiRamp(int32_t buckets, double linearity, double trim);
