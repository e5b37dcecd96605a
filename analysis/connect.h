// Connect: phase unwrapping by region growing — parameters, region records and the entry point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

struct mt_matrix_t;

// discon_action values.
enum : int32_t {
    CN_DELETE_REGIONS_WITH_DISCONTINUITIES = 0,
    CN_DELETE_DISCONTINUITIES = 1,
    CN_IGNORE_DISCONTINUITIES = 2,
    CN_DELETE_WITHOUT_CHECKING = 3,
};

// Joining variants (the `type` field).
enum : int8_t {
    CN_JOIN_PLAIN = 0,
    CN_JOIN_GRADIENT_MASKED = 1,
    CN_JOIN_PLAIN_THRESHOLD = 2,  // joins as CN_JOIN_PLAIN
    CN_JOIN_NONE = 3,
};

constexpr int32_t CN_MAX_REGIONS = 50000;  // region list size; at most 49,999 regions are kept
constexpr int32_t CN_ORDER = 7;            // unknowns of the joining system
constexpr int32_t CN_MIN_MIN_AREA = 7;
constexpr int32_t CN_DFLT_MIN_AREA = 20;
constexpr int32_t CN_STACK_SIZE = 50000;   // fill stack entries
constexpr int32_t CN_MAX_ROWS = 32768;

// Pixel values of the phase maps.
constexpr int32_t CN_INVALID = 0x7FFFFFF8;      // invalid pixel; anything at or above it is invalid
constexpr int32_t CN_UNCONNECTED = 0x7FFFFFF9;  // only inside connect while it runs
// Label of no region in 16-bit label maps.
constexpr int16_t CN_NO_REGION = -32768;

// Connect parameters (the console's di.cn). Field order and widths are bound by the console.
struct cn_params_t {
    int8_t algorithm;         // not read by connect
    int8_t type;              // joining variant, CN_JOIN_...
    int8_t phase_res;         // period selector: 2 -> 131072, 1 -> 32768, other -> 4096
    int32_t min_area_pixels;  // smallest region kept
    int32_t max_area_pixels;  // largest region kept
    float pre_filter;         // percent; above 0 a pre-filter runs once before the search
    int32_t discon_action;    // CN_DELETE_... / CN_IGNORE_...
    float discon_filter;      // percent; first filter level; on return the last level used
    float noise_thresh;       // not read by connect
    uint8_t order_by_size;    // 1: largest first after the reference; 0: nearest first
    mt_matrix_t *ref_mask;    // 8-bit mask of the reference area, or null
};
static_assert(std::is_standard_layout_v<cn_params_t>);
static_assert(offsetof(cn_params_t, min_area_pixels) == 4 && offsetof(cn_params_t, pre_filter) == 12 &&
              offsetof(cn_params_t, discon_action) == 16 && offsetof(cn_params_t, discon_filter) == 20 &&
              offsetof(cn_params_t, noise_thresh) == 24 && offsetof(cn_params_t, order_by_size) == 28 &&
              offsetof(cn_params_t, ref_mask) == 32 && sizeof(cn_params_t) == 40);

// One region.
struct cn_region_t {
    int32_t npoints;  // pixels; 0 marks an erased region
    uint32_t region;  // its label
    uint16_t dist;    // ordering key: reference flag, then distance
    int16_t xmin, ymin, xmax, ymax;  // inclusive box; map coordinates in a result list
};
static_assert(sizeof(cn_region_t) == 20 && std::is_standard_layout_v<cn_region_t>);

// The region list handed back to a caller; the list belongs to the caller
// (free it with u_free_hook, or cn_free_result).
struct cn_result_t {
    uint32_t n_regions;
    cn_region_t *regions;
};

// Unwraps `in` into `out` (which must have storage for its window, equal to or
// inside the input window). `result` (may be null) receives the region list;
// `labels` (may be null) is a 16-bit map covering the output window that receives
// each pixel's region label (low 16 bits) or CN_NO_REGION. Prints "cn_fconn: %s\n"
// on failure. Returns 0 or an ERR_ code; the user's stop (u_abort_requested), asked before each
// search, while the regions are searched and while they are joined, is ERR_WEXHAVEN_ABORTED.
int cn_fconn(mt_matrix_t *in, mt_matrix_t *out, cn_params_t *params, cn_result_t *result,
             mt_matrix_t *labels);

// Frees a result list and clears the record.
void cn_free_result(cn_result_t *result);
