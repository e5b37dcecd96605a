// The live display: frame and overlay, drawn from graphics command blocks.
#include "sim/raravevir/ld_overlay.h"

#include <cmath>
#include <cstdlib>

namespace {

void ensure_size(ld_display_t &d, int32_t w, int32_t h)
{
    if (d.width == w && d.height == h)
        return;
    // Both planes are made before the display takes them: a display that could not grow keeps its
    // old size and planes whole.
    decltype(d.frame) frame(static_cast<size_t>(w) * h, 0);
    decltype(d.overlay) overlay(static_cast<size_t>(w) * h, 0);
    d.frame.swap(frame);
    d.overlay.swap(overlay);
    d.width = w;
    d.height = h;
}

void plot(ld_display_t &d, int32_t x, int32_t y, uint32_t value)
{
    if (x >= 0 && y >= 0 && x < d.width && y < d.height)
        d.overlay[static_cast<size_t>(y) * d.width + x] = value;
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

void ld_set_frame(ld_display_t &d, const uint16_t *frame, int32_t w, int32_t h, int32_t bits, int32_t display_w,
                  int32_t display_h)
{
    if (display_w < w)
        display_w = w;
    if (display_h < h)
        display_h = h;
    ensure_size(d, display_w, display_h);
    std::fill(d.frame.begin(), d.frame.end(), 0);
    int32_t x0 = (display_w - w) / 2, y0 = (display_h - h) / 2;
    int shift = bits > 8 ? bits - 8 : 0;
    for (int32_t r = 0; r < h; ++r)
        for (int32_t c = 0; c < w; ++c)
            d.frame[static_cast<size_t>(r + y0) * display_w + c + x0] =
                static_cast<uint8_t>(frame[static_cast<size_t>(r) * w + c] >> shift);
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
        for (int32_t y = w[2]; y < static_cast<int64_t>(w[2]) + w[4] && y < d.height; ++y)
            for (int32_t x = w[1]; x < static_cast<int64_t>(w[1]) + w[3] && x < d.width; ++x)
                plot(d, x, y, 0);
        return true;
    default:
        return false;   // display settings change nothing that is drawn
    }
}

std::vector<uint8_t> ld_compose(const ld_display_t &d)
{
    std::vector<uint8_t> rgb(static_cast<size_t>(d.width) * d.height * 3);
    for (size_t i = 0; i < d.frame.size(); ++i) {
        uint32_t o = d.overlay[i];
        if (o != 0) {
            rgb[3 * i] = static_cast<uint8_t>(o & 0xFF);
            rgb[3 * i + 1] = static_cast<uint8_t>((o >> 8) & 0xFF);
            rgb[3 * i + 2] = static_cast<uint8_t>((o >> 16) & 0xFF);
        } else {
            rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = d.frame[i];
        }
    }
    return rgb;
}
