// Data-map utilities: copying one intensity frame or one camera frame into a 32-bit map.
#include "analysis/map_util.h"

#include "core/err.h"
#include "core/hooks.h"
#include "core/window.h"

namespace {

// Widens one frame of 8- or 16-bit pixels into a 32-bit map of the same window and replaces
// full-scale readings. Both copy routines check windows, frame index and data sizes before they
// allocate a temporary pointer table, let a core/window.h routine fill it, and free it again. An
// empty window succeeds without data, which is why map_holds accepts zero pixels before it looks
// at the matrix.
bool map_holds(const mt_matrix_t *map, int64_t pixels)
{
    return pixels == 0 || (map->matrix != nullptr && static_cast<int64_t>(map->size) >= pixels);
}

}  // namespace

int mt_copy_intens_frame_to_map(const mt_matrix_t *intens, int32_t frame, uint8_t /*flag*/, mt_matrix_t *map)
{
    if (wn_relation(&intens->window, &map->window) != WN_EQUAL)
        return ERR_WINDOWS_MISMATCHED;
    const int32_t frames = intens->n_frames;
    if (frame < 0 || frame >= frames)
        return ERR_PARAM_OUT_OF_RANGE;
    const int64_t n = wn_pixel_count(&intens->window);
    if (n == 0)
        return 0;
    // The block must hold all frames, not just the requested one, because the table built below
    // has one pointer per frame. frames is at least 1 here, since the index test has passed.
    if (intens->matrix == nullptr || static_cast<int64_t>(intens->size) < n * frames || !map_holds(map, n))
        return ERR_BAD_PARAM;
    auto **table = static_cast<uint16_t **>(u_malloc_hook(sizeof(uint16_t *) * static_cast<size_t>(frames)));
    if (table == nullptr)
        return ERR_NO_MEM;
    wn_frame_ptrs_intens(intens, nullptr, table);
    // The frame pointer is taken out before the table goes; the pixels belong to intens and
    // outlive it.
    const uint16_t *src = table[frame];
    u_free_hook(table);
    int32_t *dst = static_cast<int32_t *>(map->matrix);
    for (int64_t i = 0; i < n; ++i)
        dst[i] = src[i] == 65535 ? MT_MAP32_NODATA : src[i];
    return 0;
}

int mt_copy_fb_frame_to_map(const mt_frame_buf_t *fb, int32_t frame, uint8_t keep_sat, mt_matrix_t *map)
{
    if (wn_relation(&fb->window, &map->window) != WN_EQUAL)
        return ERR_WINDOWS_MISMATCHED;
    if (frame < 0 || frame >= fb->n_buckets)
        return ERR_BAD_PARAM;
    if (fb->elem_res < 1)
        return ERR_BAD_PARAM;
    const Window &w = fb->window;
    const int64_t n = wn_pixel_count(&w);
    if (n == 0)
        return 0;
    // The frame must also lie below n_blocks, a separate count from the n_buckets tested above.
    // frame is known to be non-negative here, so the unsigned cast keeps its value.
    if (fb->matrix == nullptr || static_cast<uint32_t>(frame) >= fb->n_blocks || !map_holds(map, n))
        return ERR_BAD_PARAM;
    const uint32_t full = mt_fb_full_scale(fb);
    auto **rows = static_cast<uint8_t **>(u_malloc_hook(sizeof(uint8_t *) * static_cast<size_t>(w.height)));
    if (rows == nullptr)
        return ERR_NO_MEM;
    wn_row_ptrs_fb(fb, &w, frame, rows);
    // A kept saturation value is capped at 0x7FFFFFF7, one below the marker, so that it still
    // counts as valid. If full is 1023 and keep_sat is set, a pixel of 1023 or more is stored as
    // 1023; without keep_sat it becomes invalid.
    const int32_t high = keep_sat ? static_cast<int32_t>(full > 0x7FFFFFF7u ? 0x7FFFFFF7u : full) : MT_MAP32_NODATA;
    int32_t *dst = static_cast<int32_t *>(map->matrix);
    for (int32_t r = 0; r < w.height; ++r) {
        int32_t *out = dst + static_cast<int64_t>(r) * w.width;
        // elem_size selects how the row is read, as bytes up to 1 and as 16-bit words above; the
        // loops are otherwise the same.
        if (fb->elem_size <= 1) {
            const uint8_t *src = rows[r];
            for (int32_t c = 0; c < w.width; ++c)
                out[c] = src[c] >= full ? high : src[c];
        } else {
            const auto *src = reinterpret_cast<const uint16_t *>(rows[r]);
            for (int32_t c = 0; c < w.width; ++c)
                out[c] = src[c] >= full ? high : src[c];
        }
    }
    u_free_hook(rows);
    return 0;
}
