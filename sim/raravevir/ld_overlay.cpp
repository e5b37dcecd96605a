// The live display: frame and overlay, drawn from graphics command blocks.
#include "sim/raravevir/ld_overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr uint32_t SEEN = 0x80000000u;        // marks a pixel while the ink list is tidied
constexpr size_t INKED_LIMIT_MIN = 65536;

void ensure_size(ld_display_t &d, int32_t w, int32_t h)
{
    if (d.width == w && d.height == h)
        return;
    // The overlay is made before the display takes it: a display that could not grow keeps its old
    // size and overlay whole.
    decltype(d.overlay) overlay(static_cast<size_t>(w) * h, 0);
    d.overlay.swap(overlay);
    d.inked.clear();
    d.inked_limit = INKED_LIMIT_MIN;
    d.width = w;
    d.height = h;
}

// Drops from the ink list the pixels cleared since and those listed twice: a pass over the list,
// not over the display, made once the list has doubled, so its cost is spread over the drawing.
void tidy_inked(ld_display_t &d)
{
    size_t kept = 0;
    for (uint32_t i : d.inked) {
        uint32_t &value = d.overlay[i];
        if (value == 0 || (value & SEEN) != 0)
            continue;
        value |= SEEN;
        d.inked[kept++] = i;
    }
    d.inked.resize(kept);
    for (uint32_t i : d.inked)
        d.overlay[i] &= ~SEEN;
    d.inked_limit = std::max(2 * kept, INKED_LIMIT_MIN);
}

void plot(ld_display_t &d, int32_t x, int32_t y, uint32_t value)
{
    if (x < 0 || y < 0 || x >= d.width || y >= d.height)
        return;
    const uint32_t i = static_cast<uint32_t>(static_cast<size_t>(y) * d.width + x);
    if (d.overlay[i] == 0) {
        if (d.inked.size() >= d.inked_limit)
            tidy_inked(d);
        d.inked.push_back(i);
    }
    d.overlay[i] = value;
}

// Clears the overlay in the rectangle x, y, w, h (clipped to the display): by the rectangle's rows
// when it is smaller than what has been drawn, else by the ink list.
void clear(ld_display_t &d, int64_t x, int64_t y, int64_t w, int64_t h)
{
    const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    const int64_t x1 = std::min<int64_t>(x + w, d.width), y1 = std::min<int64_t>(y + h, d.height);
    if (x0 >= x1 || y0 >= y1)
        return;
    if (static_cast<uint64_t>((x1 - x0) * (y1 - y0)) < d.inked.size()) {
        for (int64_t r = y0; r < y1; ++r)
            std::fill_n(d.overlay.begin() + r * d.width + x0, x1 - x0, 0u);
        return;
    }
    size_t kept = 0;
    for (uint32_t i : d.inked) {
        const int64_t r = i / d.width, c = i % d.width;
        if (r >= y0 && r < y1 && c >= x0 && c < x1)
            d.overlay[i] = 0;
        else if (d.overlay[i] != 0)
            d.inked[kept++] = i;
    }
    d.inked.resize(kept);
}

uint32_t ink(int32_t colour)
{
    return 0x01000000u | (static_cast<uint32_t>(colour) & 0xFFFFFFu);
}

void line(ld_display_t &d, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t value)
{
    // Bresenham, both ends included; the length is bounded by the display.
    int32_t dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int32_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int32_t err = dx + dy;
    for (int64_t steps = 0; steps <= 4LL * (d.width + d.height) + 4; ++steps) {
        plot(d, x0, y0, value);
        if (x0 == x1 && y0 == y1)
            break;
        int32_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

}  // namespace

ld_plane_t ld_frame_plane(const uint16_t *frame, int32_t w, int32_t h, int32_t bits, int32_t *display_w,
                          int32_t *display_h)
{
    const int32_t dw = std::max(*display_w, w), dh = std::max(*display_h, h);
    // The overlay's pixels are listed by 32-bit index.
    if (static_cast<uint64_t>(dw) * static_cast<uint64_t>(dh) > UINT32_MAX)
        return nullptr;
    auto plane = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(dw) * dh, 0);
    const int32_t x0 = (dw - w) / 2, y0 = (dh - h) / 2;
    const int shift = bits > 8 ? bits - 8 : 0;
    for (int32_t r = 0; r < h; ++r) {
        const uint16_t *in = frame + static_cast<size_t>(r) * w;
        uint8_t *out = plane->data() + static_cast<size_t>(r + y0) * dw + x0;
        for (int32_t c = 0; c < w; ++c)
            out[c] = static_cast<uint8_t>(in[c] >> shift);
    }
    *display_w = dw;
    *display_h = dh;
    return plane;
}

void ld_show_plane(ld_display_t &d, ld_plane_t plane, int32_t display_w, int32_t display_h)
{
    ensure_size(d, display_w, display_h);
    d.frame = std::move(plane);
}

bool ld_apply_block(ld_display_t &d, const int32_t *w)
{
    if (d.width == 0)
        return false;
    switch (w[0]) {
    case 2:
        line(d, w[1], w[2], w[3], w[4], ink(w[10]));
        return true;
    case 4:
        line(d, w[1], w[2], w[3], w[2], ink(w[10]));
        line(d, w[3], w[2], w[3], w[4], ink(w[10]));
        line(d, w[3], w[4], w[1], w[4], ink(w[10]));
        line(d, w[1], w[4], w[1], w[2], ink(w[10]));
        return true;
    case 5: {
        int32_t r = w[5];
        if (r < 0 || r > d.width + d.height)
            return false;
        int32_t steps = 8 * r + 8;
        for (int32_t i = 0; i < steps; ++i) {
            double a = 2.0 * M_PI * i / steps;
            plot(d, w[6] + static_cast<int32_t>(std::lround(r * std::cos(a))),
                 w[7] + static_cast<int32_t>(std::lround(r * std::sin(a))), ink(w[10]));
        }
        return true;
    }
    case 9:
        clear(d, w[1], w[2], w[3], w[4]);
        return true;
    default:
        return false;   // display settings change nothing that is drawn
    }
}

void ld_take_snapshot(const ld_display_t &d, ld_snapshot_t *s)
{
    s->frame = d.frame;
    s->width = d.width;
    s->height = d.height;
    s->ink.clear();
    s->ink.reserve(d.inked.size());
    for (uint32_t i : d.inked)
        if (d.overlay[i] != 0)
            s->ink.emplace_back(i, d.overlay[i]);
}

void ld_compose(const ld_snapshot_t &s, std::vector<uint8_t> *rgb)
{
    rgb->resize(s.frame->size() * 3);
    uint8_t *out = rgb->data();
    for (uint8_t grey : *s.frame) {
        out[0] = out[1] = out[2] = grey;
        out += 3;
    }
    for (const auto &[i, value] : s.ink) {
        uint8_t *p = rgb->data() + static_cast<size_t>(i) * 3;
        p[0] = static_cast<uint8_t>(value & 0xFF);
        p[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
        p[2] = static_cast<uint8_t>((value >> 16) & 0xFF);
    }
}
