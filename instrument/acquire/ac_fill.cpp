// Saturating what lies outside the requested window, or outside a mask, in grabbed frames,
// intensity frames and phase maps.
#include <algorithm>

#include "core/err.h"
#include "core/framebuf.h"
#include "core/matrix.h"
#include "core/window.h"
#include "instrument/acquire/ac_support.h"

namespace {

constexpr uint16_t INTENS_SATURATED = 65535;

// Frames to treat: 0 means all of them.
bool frame_count(int32_t asked, int32_t held, int32_t *count)
{
    // With 5 frames held, 0 gives 5, 3 gives the first 3, and 6 or -1 is refused with count
    // untouched.
    if (asked < 0 || asked > held)
        return false;
    *count = asked == 0 ? held : asked;
    return true;
}

// Fills the part of an area x area_h block of T values (rows stride apart) that lies outside the
// window inside (given relative to the area's origin).
template <typename T>
void fill_outside(T *base, int32_t stride, int32_t area_h, const Window &inside, T value)
{
    // The window must already lie within the block, which the callers establish through
    // relation(); nothing is clipped here, so a larger one would write past a row.
    for (int32_t r = 0; r < area_h; ++r) {
        T *row = base + static_cast<int64_t>(r) * stride;
        if (r < inside.y || r >= inside.y + inside.height) {
            std::fill(row, row + stride, value);
            continue;
        }
        // For a stride of 10 and a window at x = 2 of width 5, values 0 to 1 and 7 to 9 are filled
        // and 2 to 6 keep their data.
        std::fill(row, row + inside.x, value);
        std::fill(row + inside.x + inside.width, row + stride, value);
    }
}

// 0 when the window equals the area (nothing to do), 1 when it lies inside, else -1.
int relation(const Window *w, const Window &area)
{
    int rel = wn_relation(w, &area);
    return rel == WN_EQUAL ? 0 : rel == WN_INSIDE ? 1 : -1;
}

// Moves the window's origin to that of the area: x = 130 in an area starting at x = 100 becomes
// 30. The size is unchanged.
Window relative(const Window *w, const Window &area)
{
    return Window{static_cast<int16_t>(w->x - area.x), static_cast<int16_t>(w->y - area.y), w->width, w->height};
}

// Shared body of the 8-bit and 16-bit fills. elem_size alone picks the pointer type, so it must
// match the buffer's real pixel size. Every check comes before the first write, so a refused call
// leaves the frames as they were.
int32_t fill_fb(mt_frame_buf_t *fb, const Window *w, int32_t frames, int elem_size)
{
    if (fb == nullptr || w == nullptr || fb->matrix == nullptr)
        return ERR_INVALID_PARAM;
    if (fb->elem_res < 1)
        return ERR_BAD_PARAM;
    int32_t count = 0;
    if (!frame_count(frames, static_cast<int32_t>(fb->n_blocks), &count))
        return ERR_PARAM_OUT_OF_RANGE;
    int rel = relation(w, fb->stored);
    if (rel < 0)
        return ERR_IMPROPER_WINDOW;
    if (rel == 0)
        return NO_ERROR;
    Window inside = relative(w, fb->stored);
    // The value written is the buffer's own full scale, capped below to what the pixel type holds
    // so that the cast cannot wrap it to a small, valid-looking intensity.
    uint32_t full = mt_fb_full_scale(fb);
    for (int32_t f = 0; f < count; ++f) {
        uint8_t *frame = mt_fb_frame(fb, f);
        if (elem_size == 1)
            fill_outside<uint8_t>(frame, fb->stored.width, fb->stored.height, inside,
                                  static_cast<uint8_t>(std::min<uint32_t>(full, 0xFF)));
        else
            fill_outside<uint16_t>(reinterpret_cast<uint16_t *>(frame), fb->stored.width, fb->stored.height, inside,
                                   static_cast<uint16_t>(std::min<uint32_t>(full, 0xFFFF)));
    }
    return NO_ERROR;
}

int64_t plane(const Window &w)
{
    // One factor is widened first, so the product is formed in 64 bits, as are the plane offsets
    // built from it.
    return static_cast<int64_t>(w.width) * w.height;
}

// Whether a pixel of the mask is selected.
bool selected(const mt_matrix_t *mask, int16_t x, int16_t y)
{
    // mask->bits may hold several bits; a pixel counts as selected when at least one of them is
    // set in it.
    return (*wn_pixel_ptr_mask8(mask, wn_point_t{x, y}) & mask->bits) != 0;
}

// Sets value at every pixel of the intersection that the mask does not select, in count planes of
// an area (values of T, rows area.width apart, planes `step` values apart).
template <typename T>
void saturate_unselected(const mt_matrix_t *mask, const Window &cut, const Window &area, T *base, int64_t step,
                         int32_t count, T value)
{
    // x and y are frame coordinates, shared by the mask and the area. cut must lie inside both,
    // which keeps the mask lookup and the index within their blocks.
    for (int16_t y = cut.y; y < cut.y + cut.height; ++y) {
        for (int16_t x = cut.x; x < cut.x + cut.width; ++x) {
            if (selected(mask, x, y))
                continue;
            // In an area at x = 10, y = 20 with width 100, pixel (15, 22) is value 2 * 100 + 5 =
            // 205 of its plane.
            int64_t at = static_cast<int64_t>(y - area.y) * area.width + (x - area.x);
            // One mask test serves the same pixel in every plane.
            for (int32_t f = 0; f < count; ++f)
                base[f * step + at] = value;
        }
    }
}

}  // namespace

int32_t ac_fill_outside_window8(mt_frame_buf_t *fb, const Window *w, int32_t frames)
{
    return fill_fb(fb, w, frames, 1);
}

int32_t ac_fill_outside_window16(mt_frame_buf_t *fb, const Window *w, int32_t frames)
{
    return fill_fb(fb, w, frames, 2);
}

int32_t ac_fill_outside_window(mt_frame_buf_t *fb, const Window *w, int32_t frames)
{
    // A null buffer takes the 8-bit path, where fill_fb refuses it with ERR_INVALID_PARAM.
    if (fb != nullptr && fb->elem_size >= 2)
        return ac_fill_outside_window16(fb, w, frames);
    return ac_fill_outside_window8(fb, w, frames);
}

int32_t ac_fill_intens_outside_window(mt_matrix_t *intens, const Window *w, int32_t frames)
{
    if (intens == nullptr || w == nullptr || intens->matrix == nullptr)
        return ERR_INVALID_PARAM;
    int32_t count = 0;
    if (!frame_count(frames, intens->n_frames, &count))
        return ERR_PARAM_OUT_OF_RANGE;
    int rel = relation(w, intens->window);
    if (rel < 0)
        return ERR_IMPROPER_WINDOW;
    if (rel == 0)
        return NO_ERROR;
    Window inside = relative(w, intens->window);
    auto *data = static_cast<uint16_t *>(intens->matrix);
    // The frames of an intensity matrix follow each other without gaps, so frame f starts f planes
    // into the data.
    for (int32_t f = 0; f < count; ++f)
        fill_outside<uint16_t>(data + f * plane(intens->window), intens->window.width, intens->window.height, inside,
                               INTENS_SATURATED);
    return NO_ERROR;
}

// Works on a single plane of 32-bit phase values and writes the no-data marker, since a map has no
// full scale to saturate to.
int32_t ac_mask_outside_window(mt_matrix_t *map, const Window *w)
{
    if (map == nullptr || w == nullptr || map->matrix == nullptr)
        return ERR_INVALID_PARAM;
    int rel = relation(w, map->window);
    if (rel < 0)
        return ERR_IMPROPER_WINDOW;
    if (rel == 0)
        return NO_ERROR;
    fill_outside<int32_t>(static_cast<int32_t *>(map->matrix), map->window.width, map->window.height,
                          relative(w, map->window), MT_MAP32_NODATA);
    return NO_ERROR;
}

// Only the overlap of the mask's window and the stored window is treated: frame pixels beyond the
// mask's window keep their values, and no overlap at all is an error. To clear those too, the
// caller needs a mask that covers the frame.
int32_t ac_apply_mask_fb(const mt_matrix_t *mask, mt_frame_buf_t *fb, int32_t frames)
{
    if (mask == nullptr || mask->matrix == nullptr || fb == nullptr || fb->matrix == nullptr)
        return ERR_INVALID_PARAM;
    int32_t count = 0;
    if (!frame_count(frames, static_cast<int32_t>(fb->n_blocks), &count))
        return ERR_PARAM_OUT_OF_RANGE;
    Window cut{};
    if (wn_intersect(&mask->window, &fb->stored, &cut) != 0)
        return ERR_WINDOWS_DISJOINT;
    // One-byte pixels get 0xFF whatever elem_res says, so elem_res is checked only for the wider
    // ones, whose fill value depends on it.
    if (fb->elem_size == 1) {
        // Frames of one buffer may lie in separate blocks: one frame at a time.
        for (int32_t f = 0; f < count; ++f)
            saturate_unselected<uint8_t>(mask, cut, fb->stored, mt_fb_frame(fb, f), 0, 1, 0xFF);
        return NO_ERROR;
    }
    if (fb->elem_res < 1)
        return ERR_BAD_PARAM;
    // The cap keeps a full scale above 16 bits from losing its upper bits in the cast.
    auto full = static_cast<uint16_t>(std::min<uint32_t>(mt_fb_full_scale(fb), 0xFFFF));
    for (int32_t f = 0; f < count; ++f)
        saturate_unselected<uint16_t>(mask, cut, fb->stored, reinterpret_cast<uint16_t *>(mt_fb_frame(fb, f)), 0, 1,
                                      full);
    return NO_ERROR;
}

// Same overlap rule as ac_apply_mask_fb, but the value is the fixed 65535 that marks saturation in
// averaged frames.
int32_t ac_apply_mask_intens(const mt_matrix_t *mask, mt_matrix_t *intens, int32_t frames)
{
    if (mask == nullptr || mask->matrix == nullptr || intens == nullptr || intens->matrix == nullptr)
        return ERR_INVALID_PARAM;
    int32_t count = 0;
    if (!frame_count(frames, intens->n_frames, &count))
        return ERR_PARAM_OUT_OF_RANGE;
    Window cut{};
    if (wn_intersect(&mask->window, &intens->window, &cut) != 0)
        return ERR_WINDOWS_DISJOINT;
    // The planes are contiguous here, so a single call steps through all frames of a pixel, where
    // the frame buffer needs one call per frame.
    saturate_unselected<uint16_t>(mask, cut, intens->window, static_cast<uint16_t *>(intens->matrix),
                                  plane(intens->window), count, INTENS_SATURATED);
    return NO_ERROR;
}
