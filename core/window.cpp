// Window geometry: relation, intersection, centre, 4-pixel alignment, split, rotation and mapping between frames.
#include "core/window.h"

#include <algorithm>
#include <cmath>

#include "core/err.h"
#include "core/hooks.h"

namespace {

// Inclusive last column, added in 32 bits so that x + width cannot wrap. With a width of 0 it lies
// one before x.
int32_t last_col(const Window *w) { return int32_t{w->x} + w->width - 1; }
int32_t last_row(const Window *w) { return int32_t{w->y} + w->height - 1; }

// The edges are inclusive, so columns 0..3 and 4..7 are disjoint although they touch. Two
// identical empty windows are disjoint too, since the last column of each lies before its x.
bool disjoint(const Window *a, const Window *b)
{
    return last_col(a) < b->x || a->x > last_col(b) || last_row(a) < b->y || a->y > last_row(b);
}

// Coordinates are 16-bit: a result outside that range wraps as the field would.
int16_t i16(int32_t v) { return static_cast<int16_t>(v); }

// Rounds half away from zero into the 16-bit range (far-off values are clamped
// rather than converted out of range).
int16_t round_i16(double v)
{
    // The cast below truncates, so half is added away from zero first: 2.4 becomes 2.9 and then 2,
    // -2.5 becomes -3.0 and then -3.
    double r = v < 0 ? v - 0.5 : v + 0.5;
    // Negated so that a NaN, which fails every comparison, also ends here and never reaches the
    // integer cast.
    if (!(r > -32768.0))
        return -32768;
    if (r >= 32767.0)
        return 32767;
    return static_cast<int16_t>(static_cast<int32_t>(r));
}

// Clearing the low two bits rounds down for negative positions as well (-3 gives -4). The
// exclusive end is rounded up: position 5 and length 6 end at 11, so the range becomes 4 to 12,
// length 8.
void align4(int16_t *pos, int16_t *len)
{
    int32_t start = *pos & ~3;
    int32_t end = (int32_t{*pos} + *len + 3) & ~3;
    *pos = i16(start);
    *len = i16(end - start);
}

}  // namespace

int wn_relation(const Window *a, const Window *b)
{
    if (disjoint(a, b))
        return WN_DISJOINT;
    int32_t ax1 = last_col(a), ay1 = last_row(a), bx1 = last_col(b), by1 = last_row(b);
    // Equality must be tested before WN_INSIDE, whose comparisons admit shared edges and would
    // also accept equal windows.
    if (a->x == b->x && a->y == b->y && ax1 == bx1 && ay1 == by1)
        return WN_EQUAL;
    if (a->x >= b->x && a->y >= b->y && ax1 <= bx1 && ay1 <= by1)
        return WN_INSIDE;
    // Three of the four conditions for a containing b; the last row decides in the return below.
    if (a->x > b->x || ax1 < bx1 || a->y > b->y)
        return WN_OVERLAP;
    return ay1 >= by1 ? WN_CONTAINS : WN_OVERLAP;
}

int wn_intersect(const Window *a, const Window *b, Window *out)
{
    if (disjoint(a, b))
        return ERR_WINDOWS_DISJOINT;
    // The later start and the earlier end, both inclusive, hence the + 1 for the size: columns
    // 0..9 and 5..14 give 5..9, width 5. All four values are taken before out is written, so out
    // may be a or b.
    int32_t x = std::max(a->x, b->x), y = std::max(a->y, b->y);
    int32_t x1 = std::min(last_col(a), last_col(b)), y1 = std::min(last_row(a), last_row(b));
    *out = Window{i16(x), i16(y), i16(x1 - x + 1), i16(y1 - y + 1)};
    return 0;
}

// The shift rounds down where a division by 2 would round toward zero: columns -3..0 sum to -3 and
// give -2, not -1.
void wn_center(const Window *w, int16_t *cx, int16_t *cy)
{
    *cx = i16((int32_t{w->x} + i16(last_col(w))) >> 1);
    *cy = i16((int32_t{w->y} + i16(last_row(w))) >> 1);
}

bool wn_identical(const Window *a, const Window *b)
{
    return a->x == b->x && a->y == b->y && a->width == b->width && a->height == b->height;
}

int64_t wn_pixel_count(const Window *w)
{
    // Both sides are tested because two negative ones would multiply to a positive count.
    return w->width > 0 && w->height > 0 ? int64_t{w->width} * w->height : 0;
}

// Keeps the half that wn_center drops: columns 0..3 give 1.5 here and 1 there.
void wn_center_f64(const Window *w, double *cx, double *cy)
{
    *cx = (int32_t{w->x} + i16(last_col(w))) / 2.0;
    *cy = (int32_t{w->y} + i16(last_row(w))) / 2.0;
}

// Both ends are inclusive: x 10 and width 5 around cx 12 give -2..2. Each negative coordinate
// falls back on its own, so one axis can use the given centre and the other the window's.
void wn_extent_from_center(const Window *w, int16_t cx, int16_t cy,
                           int16_t *x0, int16_t *y0, int16_t *x1, int16_t *y1)
{
    int16_t own_x, own_y;
    wn_center(w, &own_x, &own_y);
    if (cx < 0)
        cx = own_x;
    if (cy < 0)
        cy = own_y;
    *x0 = i16(int32_t{w->x} - cx);
    *x1 = i16(int32_t{*x0} + w->width - 1);
    *y0 = i16(int32_t{w->y} - cy);
    *y1 = i16(int32_t{*y0} + w->height - 1);
}

void wn_align4_x(Window *w) { align4(&w->x, &w->width); }
void wn_align4_y(Window *w) { align4(&w->y, &w->height); }

Window wn_aligned4(const Window *w)
{
    Window s = *w;
    wn_align4_x(&s);
    wn_align4_y(&s);
    return s;
}

int wn_split_x(const wn_size_t *frame, int16_t x, int16_t gap, Window *left, Window *right)
{
    int32_t width = frame->width;
    int32_t split = x;
    if (split > 0) {
        // Only an explicit x is checked, against the middle half of the frame: 250..750 for a
        // width of 1000. A refusal leaves both outputs untouched.
        if (split < width / 4 || split > (3 * width) / 4) {
            u_print_hook("Unreasonable split X coordinate = %d\n", split);
            return ERR_PARAM_OUT_OF_RANGE;
        }
    } else {
        split = width / 2;
    }
    // Half the gap, rounded up, is taken from each side, so an odd gap grows by one: a gap of 5 at
    // column 500 of 1000 gives half = 3, a left window of 0..496 and a right one of 503..999.
    int32_t half = (std::max<int32_t>(gap, 0) + 1) / 2;
    if (left)
        *left = Window{0, 0, i16(split - half), frame->height};
    if (right)
        *right = Window{i16(split + half), 0, i16(width - (split + half)), frame->height};
    return 0;
}

void wn_rotate_bbox(Window *w, double cx, double cy, double angle)
{
    const int32_t xs[2] = {w->x, last_col(w)};
    const int32_t ys[2] = {w->y, last_row(w)};
    double s = std::sin(angle), c = std::cos(angle);
    int16_t min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    bool first = true;
    for (int32_t py_src : ys) {
        for (int32_t px_src : xs) {
            // The rotation works with y pointing up.
            double dx = px_src - cx, dy = -static_cast<double>(py_src) + cy;
            int16_t rx = round_i16(c * dx - s * dy + cx);
            // Negated to return to rows counted downward. A quarter turn (pi / 2) about (0, 0)
            // takes column 2 of row 0 to column 0, row -2.
            int16_t ry = i16(-int32_t{round_i16(s * dx + c * dy - cy)});
            // The first corner seeds the extremes; starting from the zeros would always pull the
            // origin into the box.
            if (first) {
                min_x = max_x = rx;
                min_y = max_y = ry;
                first = false;
            }
            min_x = std::min(min_x, rx);
            max_x = std::max(max_x, rx);
            min_y = std::min(min_y, ry);
            max_y = std::max(max_y, ry);
        }
    }
    *w = Window{min_x, min_y, i16(int32_t{max_x} - min_x + 1), i16(int32_t{max_y} - min_y + 1)};
}

namespace {

// Scaled window: multiply by k (> 0) or divide by k (k given as -k), products kept in 16 bits.
Window scale_window(const Window &w, int32_t kx, int32_t ky, int32_t off_x, int32_t off_y)
{
    // The division truncates toward zero, so a size smaller than the divisor becomes 0: width 3
    // with k = -4 is empty. The offsets move only the position.
    auto sc = [](int32_t v, int32_t k) { return k > 0 ? i16(v * k) : i16(v / -k); };
    return Window{i16(sc(w.x, kx) + off_x), i16(sc(w.y, ky) + off_y), sc(w.width, kx), sc(w.height, ky)};
}

int map_window(const Window *size_a, const Window *win_a, const Window *size_b, Window *win_b,
               int32_t *fx, int32_t *fy, bool loose, const char *name)
{
    // Cleared before any check, so a failed mapping leaves both factors at 0.
    if (fx)
        *fx = 0;
    if (fy)
        *fy = 0;
    if (!size_a || !size_b)
        return ERR_INVALID_PARAM;
    int32_t aw = size_a->width, ah = size_a->height, bw = size_b->width, bh = size_b->height;
    // Frames without area have no ratio to map by.
    if (aw <= 0 || ah <= 0 || bw <= 0 || bh <= 0)
        return ERR_IMPROPER_WINDOW;
    // Larger modulo smaller is 0 when one size is a whole multiple of the other, whichever frame
    // is larger.
    int32_t rx = std::max(aw, bw) % std::min(aw, bw);
    int32_t ry = std::max(ah, bh) % std::min(ah, bh);
    int32_t kx, ky, off_x = 0, off_y = 0;
    if (rx == 0 && ry == 0) {
        // Both ratios are whole, so each axis keeps its own factor: 100x100 into 200x400 gives 2
        // and 4. Growing one way while shrinking the other is refused.
        if (bw >= aw) {
            if (bh < ah)
                return ERR_IMPROPER_WINDOW;
            kx = bw / aw;
            ky = bh / ah;
        } else {
            if (bh >= ah)
                return ERR_IMPROPER_WINDOW;
            kx = -(aw / bw);
            ky = -(ah / bh);
        }
    } else if (ry == 0) {
        // Only the heights are multiples: scale by the height ratio, centre horizontally.
        if (ah > bh) {
            int32_t k = ah / bh;
            // Example: 100x200 into 75x100 gives k = 2 and off_x = (75 - 50) / 2 = 12. The offset
            // is negative when the scaled frame is wider than B.
            off_x = (bw - aw / k) / 2;
            kx = ky = -k;
        } else {
            int32_t k = bh / ah;
            off_x = (bw - i16(aw * k)) / 2;
            kx = ky = k;
        }
    } else if (rx == 0) {
        // Only the widths are multiples: scale by the width ratio, centre vertically.
        if (aw > bw) {
            int32_t k = aw / bw;
            off_y = (bh - ah / k) / 2;
            kx = ky = -k;
        } else {
            int32_t k = bw / aw;
            off_y = (bh - i16(ah * k)) / 2;
            kx = ky = k;
        }
    } else if (loose && ah > bh && aw > bw) {
        // The smaller ratio serves both axes: 1000x900 into 300x400 gives k = min(3, 2) = 2 and
        // off_y = (400 - 450) / 2 = -25, while off_x stays 0.
        int32_t k = std::min(aw / bw, ah / bh);
        off_y = (bh - ah / k) / 2;
        kx = ky = -k;
    } else {
        u_print_hook("%s: cannot map windows\n", name);
        return ERR_IMPROPER_WINDOW;
    }
    // Without both windows only the factors are worked out.
    if (win_a && win_b)
        *win_b = scale_window(*win_a, kx, ky, off_x, off_y);
    if (fx)
        *fx = kx;
    if (fy)
        *fy = ky;
    return 0;
}

}  // namespace

int wn_map_window(const Window *size_a, const Window *win_a, const Window *size_b, Window *win_b,
                  int32_t *fx, int32_t *fy)
{
    return map_window(size_a, win_a, size_b, win_b, fx, fy, false, "wn_map_window");
}

int wn_map_window2(const Window *size_a, const Window *win_a, const Window *size_b, Window *win_b,
                   int32_t *fx, int32_t *fy)
{
    return map_window(size_a, win_a, size_b, win_b, fx, fy, true, "wn_map_window2");
}
