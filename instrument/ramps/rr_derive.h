// Derived ramps: a scanning ramp made from the ramp of the line before it by a shorter scan or
// another speed, and the resampling of the base's points to a shorter scan.
#pragma once

#include <cstdint>

#include "instrument/ramps/ramp_records.h"
#include "instrument/ramps/rr_config.h"

// Makes out (which must hold no points) a copy of the SWLI base with the line's values, new points
// (allocation hooks) and the clock, update rate, bucket count and PIFOC compensation that follow from
// the change of speed. 0; ERR_INVALID_PARAM or ERR_PARAM_OUT_OF_RANGE, with a message for what the line
// asks wrongly; ERR_CORRUPT_RAMP_FILE for a base whose points cannot be resampled; ERR_NO_MEM. On
// failure out holds no points.
int32_t rr_derive_ramp(const rampInfo *base, rampInfo *out, const rr_ramp_spec_t *spec);

// Writes into o (base_hdr->nPoints values, zero-filled first) the middle part of the base's scan that
// a scan length of new_len covers, stretched over the points from the trigger on, and sets the out
// header's clock, update rate, scan length and bucket count. 0, or ERR_CORRUPT_RAMP_FILE when the base's
// trigger addresses, scan length or points leave nothing to resample.
int32_t rr_resample_derived_ramp(const rr_ramp_hdr_t *base_hdr, const uint16_t *b, rr_ramp_hdr_t *out_hdr,
                                 uint16_t *o, float new_len);
