// Test frame buffers and 8-bit masks: allocated through the library, zeroed, read and written pixel by
// pixel in window coordinates, and freed at the end of the scope.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/framebuf.h"
#include "core/matrix.h"
#include "core/window.h"
#include "instrument/acquire/ac_support.h"

namespace testframes {

struct Fb {
    mt_frame_buf_t fb{};
    Fb(Window w, int frames, int elem_size, int elem_res)
    {
        EXPECT_EQ(mt_alloc_frame_buf(&fb, &w, frames, elem_size, elem_res), 0);
        mt_zero_frame_buf(&fb);
    }
    ~Fb() { mt_free_frame_buf(&fb); }
    Fb(const Fb &) = delete;
    Fb &operator=(const Fb &) = delete;
    uint32_t at(int f, int x, int y) const
    {
        const uint8_t *frame = mt_fb_frame(&fb, f);
        int64_t i = static_cast<int64_t>(y - fb.stored.y) * fb.stored.width + (x - fb.stored.x);
        return fb.elem_size == 1 ? frame[i] : reinterpret_cast<const uint16_t *>(frame)[i];
    }
    void set(int f, int x, int y, uint32_t v)
    {
        uint8_t *frame = mt_fb_frame(&fb, f);
        int64_t i = static_cast<int64_t>(y - fb.stored.y) * fb.stored.width + (x - fb.stored.x);
        if (fb.elem_size == 1)
            frame[i] = static_cast<uint8_t>(v);
        else
            reinterpret_cast<uint16_t *>(frame)[i] = static_cast<uint16_t>(v);
    }
    // Frames first, first + apart, ... of every window pixel get the values in turn.
    void fill(const std::vector<uint32_t> &values, int first = 0, int apart = 1)
    {
        for (size_t f = 0; f < values.size(); ++f)
            for (int y = fb.window.y; y < fb.window.y + fb.window.height; ++y)
                for (int x = fb.window.x; x < fb.window.x + fb.window.width; ++x)
                    set(first + static_cast<int>(f) * apart, x, y, values[f]);
    }
    // Frames 0 .. n - 1 of one pixel get the values.
    void pixel(int x, int y, const std::vector<uint32_t> &values)
    {
        for (size_t f = 0; f < values.size(); ++f)
            set(static_cast<int>(f), x, y, values[f]);
    }
    // Pixels of frame f (over the stored area) holding v.
    int count(int f, uint32_t v) const
    {
        int n = 0;
        for (int y = fb.stored.y; y < fb.stored.y + fb.stored.height; ++y)
            for (int x = fb.stored.x; x < fb.stored.x + fb.stored.width; ++x)
                n += at(f, x, y) == v;
        return n;
    }
};

struct Mask {
    mt_matrix_t m{};
    Mask(Window w, uint8_t bits)
    {
        EXPECT_EQ(mt_resize_mask8(&m, &w, 0), 0);
        m.bits = bits;
        mt_fill_mask8(&m, 0);
    }
    ~Mask() { mt_free_mask8(&m); }
    Mask(const Mask &) = delete;
    Mask &operator=(const Mask &) = delete;
    uint8_t &at(int x, int y) { return *wn_pixel_ptr_mask8(&m, wn_point_t{static_cast<int16_t>(x), static_cast<int16_t>(y)}); }
};

}  // namespace testframes
