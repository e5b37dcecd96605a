// Region search of connect: work grid, seed scan, scan-line fill, erasing regions and copying results.
#pragma once

#include <cstdint>

#include "analysis/connect.h"
#include "core/window.h"

// Labels inside connect are 32-bit, so every region number up to the limit has a
// label of its own; negative values are no region.
constexpr int32_t CN_LABEL_UNSEEN = -1;  // valid pixel not yet in a region
constexpr int32_t CN_LABEL_NONE = -2;    // invalid or removed pixel

// The maps connect works on, all addressed in window coordinates of the output window.
struct cn_grid_t {
    int32_t *in;        // input pixel at (0, 0) of the output window
    int64_t in_stride;  // input row step in elements
    int32_t *out;       // output map (its own window), row step width
    int32_t *lab;       // 32-bit label map over the output window, row step width
    int32_t width;
    int32_t height;
};

struct cn_stack_entry_t {
    int16_t y;
    int16_t x;
};

// Work storage sized for the limits: region list and fill stack.
struct cn_work_t {
    cn_region_t *regions;     // CN_MAX_REGIONS records
    cn_stack_entry_t *stack;  // CN_STACK_SIZE entries
};

// 0 or ERR_NO_MEM; cn_work_free is safe on a cleared or half-built record.
int cn_work_alloc(cn_work_t *w);
void cn_work_free(cn_work_t *w);

// The label map and work storage a search holds from cn_scratch_take to cn_scratch_give: those the
// process keeps from one search to the next (grown when a larger window comes), or, while another
// search holds them, blocks of the search's own. A fresh block costs a page fault on the first touch
// of every page, and blocks too small for huge pages (a 512 x 512 label map) came back fresh on every
// call, costing more than the search itself.
struct cn_scratch_t {
    bool kept;          // the kept storage
    int32_t *lab;       // else the search's own label map
    cn_work_t work;     // and work storage
};

// Points lab (whose window the caller has set) at storage for its window, and *w at the work storage:
// 0, ERR_PARAM_OUT_OF_RANGE (an empty or negative window, as allocating a map gives) or ERR_NO_MEM.
// The storage is not the caller's to free: cn_scratch_give hands it back, whatever take answered.
int cn_scratch_take(cn_scratch_t *s, mt_matrix_t *lab, cn_work_t *w);
void cn_scratch_give(cn_scratch_t *s);

// Points the grid at the output window: `out` and `lab` (32-bit, same window as out)
// with their own windows, `in` offset to the output window. The caller has checked
// that the output window equals or lies inside the input window.
void cn_grid_set(cn_grid_t *g, mt_matrix_t *in, mt_matrix_t *out, mt_matrix_t *lab);

// Output pixels whose input is invalid (at or above CN_INVALID) become CN_INVALID with
// no label; all others CN_UNCONNECTED, label unseen.
void cn_init_maps(const cn_grid_t *g);

// Next pixel not yet in a region, in raster order from (*row, *col); stores its place.
bool cn_next_seed(const cn_grid_t *g, int32_t *row, int32_t *col);

// Grows the region seeded at (row, col) (already connected and labelled by the caller),
// unwrapping each joining pixel against its connected neighbour with period P.
// 0 or ERR_REGION_STACK_OVERFLOW.
int cn_fill_region(const cn_grid_t *g, int32_t row, int32_t col, cn_region_t *r, int32_t P,
                   cn_stack_entry_t *stack);
// The same fill, copying input values unchanged.
int cn_fill_tagged_region(const cn_grid_t *g, int32_t row, int32_t col, cn_region_t *r,
                          cn_stack_entry_t *stack);

// The region search with unwrapping: regions numbered 0, 1, ...; those outside
// [min_area, max_area] are erased. 0, ERR_REGION_STACK_OVERFLOW, ERR_TOO_MANY_REGIONS or, the
// user's stop asked between regions once a million pixels or so are filled, ERR_WEXHAVEN_ABORTED.
int cn_find_regions(const cn_grid_t *g, int32_t P, cn_work_t *w, int32_t *count, int32_t min_area,
                    int32_t max_area);
// The same search without unwrapping; labels start at label_base.
int cn_search_tagged_regions(const cn_grid_t *g, cn_work_t *w, int32_t *count, int32_t min_area,
                             int32_t max_area, uint16_t label_base);

// Invalidates the region's pixels (inside its box with its label) and sets npoints 0.
void cn_erase_region(const cn_grid_t *g, cn_region_t *r);

// Pixels still unconnected after a failed search become invalid, so the
// not-connected marker never leaves connect.
void cn_drop_unconnected(const cn_grid_t *g);

// Copies the regions into the caller's result with boxes in map coordinates (offset by
// the window origin). 0, or ERR_NO_MEM with the result left empty.
int cn_copy_results(const Window *win, const cn_region_t *regions, int32_t n, cn_result_t *result);

// Writes the low 16 bits of each label, or CN_NO_REGION, into a 16-bit map over `win`.
void cn_export_labels(const cn_grid_t *g, mt_matrix_t *labels16, const Window *win);

// Wrapped unwrapping step: the value congruent to q modulo P in [r - P/2, r + P/2),
// in 32-bit two's complement.
inline int32_t cn_unwrap(int32_t q, int32_t r, int32_t P)
{
    uint32_t d = static_cast<uint32_t>(q) - static_cast<uint32_t>(r) + static_cast<uint32_t>(P / 2);
    return static_cast<int32_t>(static_cast<uint32_t>(q) - (d & ~static_cast<uint32_t>(P - 1)));
}
