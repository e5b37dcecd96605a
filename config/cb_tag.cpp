// Marking bad pixels: the value written into the bad pixels of frames, and pixel offsets in a
// frame buffer or a window.
#include "config/cb_bad_info.h"

#include "core/err.h"

namespace {

// The record of the current mode, or a status code.
int32_t current_record(sysInfo *si, const cb_bad_info_t **record)
{
    int32_t index = -1;
    int32_t status = cb_mgr_get_bad_info_index(si, &index);
    *record = status == 0 ? &si->badInfo[index] : nullptr;
    return status;
}

// Whether the pixel lies inside the window (the window contains the pixel's own 1 by 1 window;
// a 1 by 1 window at the pixel's place is equal to it, not containing it).
bool pixel_inside(const Window *w, const cb_pixel_t &p)
{
    Window one{int16_t(p.x), int16_t(p.y), 1, 1};
    return wn_relation(w, &one) == WN_CONTAINS;
}

}  // namespace

int32_t cb_map_pixel_index(const Window *w, int32_t x, int32_t y, int64_t *index)
{
    *index = -1;
    if (x < w->x || y < w->y || x >= int32_t(w->x) + w->width || y >= int32_t(w->y) + w->height)
        return ERR_PARAM_OUT_OF_RANGE;
    *index = int64_t(y - w->y) * w->width + (x - w->x);
    return 0;
}

int32_t cb_fb_pixel_index(const mt_frame_buf_t *fb, int32_t x, int32_t y, int64_t *index)
{
    return cb_map_pixel_index(&fb->stored, x, y, index);
}

int32_t cb_mgr_tag_frame8(sysInfo *si, mt_frame_buf_t *fb, int32_t value)
{
    const cb_bad_info_t *record = nullptr;
    if (int32_t status = current_record(si, &record))
        return status;
    if (value < 0)
        value = int32_t((1u << (fb->elem_res > 16 ? 16 : fb->elem_res)) - 1);
    const auto *px = static_cast<const cb_pixel_t *>(record->pixels.data);
    for (uint32_t i = 0; px && i < record->pixels.count; ++i) {
        if (!pixel_inside(&fb->window, px[i]))
            continue;
        int64_t at = 0;
        if (int32_t status = cb_fb_pixel_index(fb, px[i].x, px[i].y, &at))
            return status;
        if (fb->elem_size == 1)
            fb->matrix[at] = uint8_t(value);
        else
            reinterpret_cast<uint16_t *>(fb->matrix)[at] = uint16_t(value);
    }
    return 0;
}

int32_t cb_mgr_tag_frame16(sysInfo *si, mt_matrix_t *intens, int32_t value)
{
    const cb_bad_info_t *record = nullptr;
    if (int32_t status = current_record(si, &record))
        return status;
    if (value < 0)
        value = intens->max_value;
    const auto *px = static_cast<const cb_pixel_t *>(record->pixels.data);
    auto *data = static_cast<uint16_t *>(intens->matrix);
    for (uint32_t i = 0; px && data && i < record->pixels.count; ++i) {
        if (!pixel_inside(&intens->window, px[i]))
            continue;
        int64_t at = 0;
        if (int32_t status = cb_map_pixel_index(&intens->window, px[i].x, px[i].y, &at))
            return status;
        data[at] = uint16_t(value);
    }
    return 0;
}
