// Regions that did not change between frames: zero regions of a difference map and the duplicate
// report of the console's fdf function.
#include <cstring>

#include "analysis/region_label.h"
#include "core/err.h"
#include "core/framebuf.h"
#include "core/hooks.h"
#include "core/matrix.h"
#include "instrument/acquire/ac_support.h"

namespace {

// Finds areas where a frame repeats the one before it. ac_find_duplicate_regions turns each
// neighbouring pair of frames into a 32-bit map through mark_equal and hands it to
// ac_find_zero_regions, which sets up the connected-region search and also accepts maps from
// elsewhere. One map is allocated for the whole run and overwritten for each pair, so a pair is
// reported before the next is marked.
constexpr int32_t DUPLICATE_MIN_PIXELS = 50;

// 0 where frame f equals frame f - 1, 0x7FFFFFF8 elsewhere.
template <typename T>
void mark_equal(const mt_frame_buf_t *fb, int32_t f, int32_t *map)
{
    const auto *now = reinterpret_cast<const T *>(mt_fb_frame(fb, f));
    const auto *before = reinterpret_cast<const T *>(mt_fb_frame(fb, f - 1));
    int64_t n = static_cast<int64_t>(fb->window.width) * fb->window.height;
    for (int64_t i = 0; i < n; ++i)
        map[i] = now[i] == before[i] ? 0 : MT_MAP32_NODATA;
}

}  // namespace

int32_t ac_find_zero_regions(const mt_matrix_t *map, uint8_t order_by_size, int32_t min_pixels, cn_result_t *result,
                             mt_matrix_t *labels)
{
    if (map == nullptr || map->matrix == nullptr)
        return ERR_INVALID_PARAM;
    cn_params_t params{};
    params.type = CN_JOIN_NONE;
    params.phase_res = 1;
    params.min_area_pixels = min_pixels;
    params.max_area_pixels = 0x7FFFFFFF;
    params.discon_action = CN_IGNORE_DISCONTINUITIES;
    params.order_by_size = order_by_size;
    // The search writes the kept regions into a map of its own; the caller's map stays as it is.
    mt_matrix_t in = *map;
    mt_matrix_t out;
    mt_init_map32(&out);
    out.window = map->window;
    if (int32_t status = mt_alloc_map32(&out))
        return status;
    int32_t status = cn_find_tagged_regions0(&in, &out, &params, result, labels);
    // out is scratch, released whether or not the search succeeded; the caller's answer is in
    // result and labels.
    mt_free_map32(&out);
    return status;
}

int32_t ac_find_duplicate_regions(const mt_frame_buf_t *fb)
{
    if (fb == nullptr || fb->matrix == nullptr || fb->n_blocks == 0)
        return ERR_INVALID_PARAM;
    // mark_equal walks width x height pixels in one run with no row stride, so the frames must
    // hold exactly the window.
    if (!wn_identical(&fb->stored, &fb->window))
        return ERR_IMPROPER_WINDOW;
    mt_matrix_t map;
    mt_init_map32(&map);
    map.window = fb->window;
    if (int32_t status = mt_alloc_map32(&map))
        return status;
    int32_t frames = static_cast<int32_t>(fb->n_blocks);
    int32_t counted = 0;
    // With another pixel size or a single frame nothing is compared, and the function still
    // returns 0.
    if ((fb->elem_size == 1 || fb->elem_size == 2) && frames >= 2) {
        for (int32_t f = 1; f < frames; ++f) {
            if (fb->elem_size == 1)
                mark_equal<uint8_t>(fb, f, static_cast<int32_t *>(map.matrix));
            else
                mark_equal<uint16_t>(fb, f, static_cast<int32_t *>(map.matrix));
            cn_result_t found{};
            int32_t status = ac_find_zero_regions(&map, 1, DUPLICATE_MIN_PIXELS, &found, nullptr);
            if (status == NO_ERROR && found.n_regions > 0) {
                // The regions were asked for in order of size, so entry 0 is the largest. A frame
                // adds at most one to counted: if frames 3 and 4 both repeat frame 2 in full, the
                // total is 2.
                int32_t size = found.regions[0].npoints;
                u_print_hook("Duplicate region in frame %3d containing %6d pixels\n", f, size);
                if (size > 0)
                    ++counted;
            }
            cn_free_result(&found);
        }
    }
    if (counted >= 1)
        u_print_hook("%d frames contain duplicate regions\n", counted);
    mt_free_map32(&map);
    return NO_ERROR;
}
