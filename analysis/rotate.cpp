// Rotation of a data map by any angle about a centre: exact quarter and half
// turns, resampling by cell interpolation or nearest neighbour.
#include "analysis/rotate.h"

#include "analysis/map_util.h"
#include "analysis/resample.h"
#include "core/err.h"
#include "core/hooks.h"
#include "analysis/map_center.h"
#include "core/window.h"

#include <cmath>

namespace {

constexpr double kDegPerRad = 57.2957795131;

// True for whole and half pixel positions: 3.5 doubles to 7 and passes, 3.25 doubles to 6.5 and
// fails. Turning about such a centre by a quarter or half turn can move pixels without
// interpolating.
bool half_multiple(double v)
{
    return std::isfinite(v) && std::fmod(2.0 * v, 1.0) == 0.0;
}

// Row-pointer table of a map's window, from the allocation hooks.
struct Rows {
    int32_t **p = nullptr;
    bool alloc(const mt_matrix_t *m)
    {
        // At least one pointer is requested, so an empty window does not lead to a zero-size
        // allocation whose null result would look like lack of memory.
        p = static_cast<int32_t **>(u_malloc_hook(static_cast<size_t>(m->window.height > 0 ? m->window.height : 1) *
                                                  sizeof(int32_t *)));
        if (p != nullptr)
            wn_row_ptrs_map32(m, nullptr, p);
        return p != nullptr;
    }
    ~Rows()
    {
        if (p != nullptr)
            u_free_hook(p);
    }
};

using Resampler = int (*)(const mt_matrix_t *, mt_matrix_t *, double, double, double);

// Builds the rotated map in separate storage and replaces the caller's map and centre only at the
// end, so an error return does not hand back a half-rotated map. The resampler is used when the
// exact quarter turn does not apply.
int rotate_map(mt_matrix_t *map, const Window *out_win, double *cx_io, double *cy_io, double angle, uint32_t flags,
               Resampler resample)
{
    if (!mt_has_data(map) || !std::isfinite(angle))
        return ERR_INVALID_PARAM;
    double a = std::fmod(angle, 360.0);
    // A whole number of turns ends here, before the flags and the centre are looked at, so the
    // centre is not written back either.
    if (a == 0.0)
        return NO_ERROR;
    // Brings the angle into the range above -180 up to 180: 270 becomes -90 and -180 becomes 180.
    // The quarter-turn code relies on this, as it accepts just 90, -90 and 180.
    if (a <= -180.0)
        a += 360.0;
    else if (a > 180.0)
        a -= 360.0;
    const bool quarter = std::fmod(a, 90.0) == 0.0;
    if ((flags & MT_ROT_QUARTERS_ONLY) && !quarter)
        return ERR_INVALID_PARAM;
    const bool no_exact = (flags & MT_ROT_NO_EXACT) != 0;

    double cx = 0.0;
    double cy = 0.0;
    // With exactly one of the two bits set the centre is computed here; with neither or both the
    // caller must supply it. A computed centre (10.5, 7) is shifted to (11, 7), and (10, 7.5) to
    // (9.5, 7.5), unless exact turns are disabled.
    const uint32_t centre = flags & (MT_ROT_CENTER_VALID | MT_ROT_CENTER_WINDOW);
    if (centre == MT_ROT_CENTER_VALID || centre == MT_ROT_CENTER_WINDOW) {
        if (centre == MT_ROT_CENTER_VALID) {
            if (int st = u_map_center(map, &cx, &cy))
                return st;
        } else {
            wn_center_f64(&map->window, &cx, &cy);
        }
        // Give both coordinates the same fraction, so quarter turns stay exact.
        if (!no_exact && std::fmod(cx, 1.0) != std::fmod(cy, 1.0))
            cx += std::fmod(cx, 1.0) != 0.0 ? 0.5 : -0.5;
    } else {
        if (cx_io == nullptr || cy_io == nullptr || !std::isfinite(*cx_io) || !std::isfinite(*cy_io))
            return ERR_INVALID_PARAM;
        cx = *cx_io;
        cy = *cy_io;
    }

    // Modes 0 and 1 use the requested window as it is, or the map's own if none is given. Mode 2
    // clips the rotated outline to that window. Modes 3 and up start from the whole rotated
    // outline.
    const uint32_t mode = flags & MT_ROT_WIN_MASK;
    const Window &base = out_win != nullptr ? *out_win : map->window;
    Window ow = base;
    if (mode == 2) {
        Window box = map->window;
        wn_rotate_bbox(&box, cx, cy, a / kDegPerRad);
        if (int st = wn_intersect(&box, &base, &ow))
            return st;
    } else if (mode >= 3) {
        // These modes turn about the window centre and discard the centre chosen above; this is
        // also the centre reported to the caller.
        wn_center_f64(&map->window, &cx, &cy);
        ow = map->window;
        wn_rotate_bbox(&ow, cx, cy, a / kDegPerRad);
        if (out_win != nullptr) {
            if (ow.width > out_win->width) {
                const int32_t half = (ow.width - out_win->width) / 2;
                ow.x = static_cast<int16_t>(ow.x + half);
                ow.width = static_cast<int16_t>(ow.width - half);
            }
            if (ow.height > out_win->height) {
                const int32_t half = (ow.height - out_win->height) / 2;
                ow.y = static_cast<int16_t>(ow.y + half);
                ow.height = static_cast<int16_t>(ow.height - half);
            }
        }
    }

    mt_matrix_t out;
    mt_init_map32(&out);
    out.window = ow;
    if (int st = mt_alloc_map32(&out))
        return st;
    // Must come before the rotation: the quarter turn and the nearest resampler write only the
    // pixels that have a source and leave the others as they are.
    mt_fill_map32(&out, MT_MAP32_NODATA);
    int st = NO_ERROR;
    // The exact path copies values unchanged. By now a is exactly 90, -90 or 180 if quarter is
    // set, so the cast loses nothing.
    if (!no_exact && quarter && half_multiple(cx) && half_multiple(cy))
        st = mt_rotate_quarter(map, &out, cx, cy, static_cast<int32_t>(a));
    else
        st = resample(map, &out, cx, cy, a);
    if (st != NO_ERROR) {
        mt_free_map32(&out);
        return st;
    }
    // Moved to the origin only after the rotation, because the resamplers need the window's true
    // position in the frame.
    if (mode == 4) {
        out.window.x = 0;
        out.window.y = 0;
    }
    // The old storage is released first, then the structure copy hands the new storage to the
    // caller's map. From then on out must not be freed.
    mt_free_map32(map);
    *map = out;
    if (cx_io != nullptr)
        *cx_io = cx;
    if (cy_io != nullptr)
        *cy_io = cy;
    return NO_ERROR;
}

// Destination frame position (X, Y) -> source position inside the source window.
struct Inverse {
    // Sine and cosine are computed once per map. cx and cy are in frame coordinates, while sx and
    // sy are the source window's origin, subtracted so that the result indexes the window
    // directly.
    double s, c, cx, cy, sx, sy;
    // Working backwards from each destination pixel leaves no gaps in the output. At 90 degrees
    // about (5, 5), destination (5, 3) gives u = 2 + 5 = 7 and v = 5, less the window origin.
    void at(double x, double y, double *u, double *v) const
    {
        *u = c * (x - cx) - s * (y - cy) + cx - sx;
        *v = s * (x - cx) + c * (y - cy) + cy - sy;
    }
};

Inverse inverse_of(const mt_matrix_t *src, double cx, double cy, double angle)
{
    return Inverse{std::sin(angle / kDegPerRad), std::cos(angle / kDegPerRad), cx, cy,
                   static_cast<double>(src->window.x), static_cast<double>(src->window.y)};
}

}  // namespace

int mt_rotate(mt_matrix_t *map, const Window *out_win, double *cx, double *cy, double angle, uint32_t flags)
{
    return rotate_map(map, out_win, cx, cy, angle, flags, mt_rotate_resample_interp);
}

int mt_rotate_nearest(mt_matrix_t *map, const Window *out_win, double *cx, double *cy, double angle,
                      uint32_t flags)
{
    return rotate_map(map, out_win, cx, cy, angle, flags, mt_rotate_resample_nearest);
}

// Goes forwards, sending each source pixel to its destination, which is possible because a quarter
// turn maps pixels one to one. Destination pixels that receive nothing keep their earlier
// contents.
int mt_rotate_quarter(const mt_matrix_t *src, mt_matrix_t *dst, double cx, double cy, int32_t angle)
{
    if (!mt_has_data(src) || !mt_has_data(dst) || src == dst)
        return ERR_INVALID_PARAM;
    // The centre rule keeps sums such as cx + cy on multiples of one half, and when both have the
    // same fraction the offsets below are whole numbers.
    if ((angle != 90 && angle != -90 && angle != 180) || !half_multiple(cx) || !half_multiple(cy))
        return ERR_INVALID_PARAM;
    const Window &s = src->window;
    const Window &d = dst->window;
    int64_t x0 = 0;
    int64_t y0 = 0;
    // x0 and y0 are where source pixel (0, 0) lands in the destination window. For 90 degrees
    // about (1.5, 1.5), with both windows at the origin, they are 0 and 3, so the top-left pixel
    // of a 4 x 4 map goes to the bottom left.
    if (angle == 90) {
        x0 = static_cast<int64_t>(std::trunc(cx - cy + s.y - d.x));
        y0 = static_cast<int64_t>(std::trunc(cy + cx - s.x - d.y));
    } else if (angle == -90) {
        x0 = static_cast<int64_t>(std::trunc(cx + cy - s.y - d.x));
        y0 = static_cast<int64_t>(std::trunc(cy - cx + s.x - d.y));
    } else {
        x0 = static_cast<int64_t>(std::trunc(2.0 * cx - s.x - d.x));
        y0 = static_cast<int64_t>(std::trunc(2.0 * cy - s.y - d.y));
    }
    const auto *sp = static_cast<const int32_t *>(src->matrix);
    auto *dp = static_cast<int32_t *>(dst->matrix);
    for (int64_t r = 0; r < s.height; ++r)
        for (int64_t c = 0; c < s.width; ++c) {
            int64_t col = 0;
            int64_t row = 0;
            if (angle == 90) {
                col = x0 + r;
                row = y0 - c;
            } else if (angle == -90) {
                col = x0 - r;
                row = y0 + c;
            } else {
                col = x0 - c;
                row = y0 - r;
            }
            // The windows may differ in place and size, so pixels that fall outside the
            // destination are dropped.
            if (col < 0 || row < 0 || col >= d.width || row >= d.height)
                continue;
            dp[row * d.width + col] = sp[r * s.width + c];
        }
    return NO_ERROR;
}

// Every destination pixel is written, since mt_sample_cell stores the no-data marker when the
// position is outside the source or touches an invalid corner.
int mt_rotate_resample_interp(const mt_matrix_t *src, mt_matrix_t *dst, double cx, double cy, double angle)
{
    if (!mt_has_data(src) || !mt_has_data(dst) || src == dst)
        return ERR_INVALID_PARAM;
    Rows rows;
    if (!rows.alloc(src))
        return ERR_NO_MEM;
    const Inverse inv = inverse_of(src, cx, cy, angle);
    auto *dp = static_cast<int32_t *>(dst->matrix);
    const Window &d = dst->window;
    for (int32_t i = 0; i < d.height; ++i)
        for (int32_t j = 0; j < d.width; ++j) {
            double u = 0.0;
            double v = 0.0;
            // The destination window origin is added to get frame coordinates, the system in which
            // the rotation centre is given.
            inv.at(d.x + j, d.y + i, &u, &v);
            mt_sample_cell(rows.p, u, v, &src->window, &dp[static_cast<int64_t>(i) * d.width + j]);
        }
    return NO_ERROR;
}

int mt_rotate_resample_nearest(const mt_matrix_t *src, mt_matrix_t *dst, double cx, double cy, double angle)
{
    if (!mt_has_data(src) || !mt_has_data(dst) || src == dst)
        return ERR_INVALID_PARAM;
    const Inverse inv = inverse_of(src, cx, cy, angle);
    const auto *sp = static_cast<const int32_t *>(src->matrix);
    auto *dp = static_cast<int32_t *>(dst->matrix);
    const Window &s = src->window;
    const Window &d = dst->window;
    // A pixel reaches half a step to either side of its centre, so a width of 10 accepts u between
    // -0.5 and 9.5. This admits edge positions that the interpolating version reports as no data.
    const float umax = static_cast<float>(s.width - 0.5);
    const float vmax = static_cast<float>(s.height - 0.5);
    for (int32_t i = 0; i < d.height; ++i)
        for (int32_t j = 0; j < d.width; ++j) {
            double u = 0.0;
            double v = 0.0;
            inv.at(d.x + j, d.y + i, &u, &v);
            if (!(u > -0.5 && u < umax && v > -0.5 && v < vmax))
                continue;
            const double fu = std::floor(u);
            const double fv = std::floor(v);
            // Rounds to the nearest pixel, with an exact half going down: 2.5 gives 2, 2.6 gives 3
            // and -0.3 gives 0. Comparing in single precision makes a fraction a rounding error
            // above one half count as a half.
            int64_t col = static_cast<int64_t>(fu) + (static_cast<float>(u - fu) > 0.5f ? 1 : 0);
            int64_t row = static_cast<int64_t>(fv) + (static_cast<float>(v - fv) > 0.5f ? 1 : 0);
            // The single-precision bound can admit a position that rounds one past the edge.
            if (col < 0 || row < 0 || col >= s.width || row >= s.height)
                continue;
            dp[static_cast<int64_t>(i) * d.width + j] = sp[row * s.width + col];
        }
    return NO_ERROR;
}

// Unlike mt_rotate, this takes the angle in radians and the centre relative to the map window's
// corner, and it keeps the window unchanged.
int mt_rotate_interp(mt_matrix_t *map, double *cx, double *cy, double angle)
{
    if (!mt_has_data(map) || cx == nullptr || cy == nullptr)
        return ERR_INVALID_PARAM;
    if (angle == 0.0)
        return NO_ERROR;
    // A value of -2 in either coordinate asks for the centre from u_map_center, and -1 for the
    // window centre; -2 is tested first. Both coordinates are then replaced and handed back, even
    // if an allocation below fails.
    if (*cx == -2.0 || *cy == -2.0) {
        double x = 0.0;
        double y = 0.0;
        if (int st = u_map_center(map, &x, &y))
            return st;
        *cx = x - map->window.x;
        *cy = y - map->window.y;
    } else if (*cx == -1.0 || *cy == -1.0) {
        int16_t x = 0;
        int16_t y = 0;
        wn_center(&map->window, &x, &y);
        *cx = x - map->window.x;
        *cy = y - map->window.y;
    }
    // Each output pixel reads up to four source pixels, so the result needs its own storage;
    // writing in place would feed rotated values into later samples.
    mt_matrix_t work;
    mt_init_map32(&work);
    work.window = map->window;
    if (int st = mt_alloc_map32(&work))
        return st;
    Rows rows;
    if (!rows.alloc(map)) {
        mt_free_map32(&work);
        return ERR_NO_MEM;
    }
    const double s = std::sin(angle);
    const double c = std::cos(angle);
    auto *wp = static_cast<int32_t *>(work.matrix);
    const Window &w = map->window;
    for (int32_t j = 0; j < w.height; ++j)
        for (int32_t i = 0; i < w.width; ++i)
            mt_sample_cell(rows.p, c * (i - *cx) - s * (j - *cy) + *cx, s * (i - *cx) + c * (j - *cy) + *cy, &w,
                           &wp[static_cast<int64_t>(j) * w.width + i]);
    // Copied back only once the whole window is sampled. The map is not replaced by work, whose
    // storage is released here.
    mt_copy_map32(&work, map);
    mt_free_map32(&work);
    return NO_ERROR;
}
