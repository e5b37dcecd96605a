// Test maps: 32-bit phase maps and 16-bit label maps of the library's matrix type, allocated through the
// library and freed at the end of the scope.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/matrix.h"
#include "core/window.h"

namespace testmaps {

// Gives a test a matrix it can fill and index as a plain array, owned for one scope. Both
// constructors initialise the library's struct, then set the window, then allocate, and the
// destructor frees. Elements lie row by row, and positions count from the window's corner, so its
// x and y offsets play no part in indexing. Copies are deleted because two owners would free the
// same storage.
struct Map32 {
    mt_matrix_t m;
    Map32(Window win, int32_t value)
    {
        mt_init_map32(&m);
        m.window = win;
        EXPECT_EQ(mt_alloc_map32(&m), 0);
        fill(value);
    }
    Map32(int w, int h, int32_t value = MT_MAP32_NODATA, int16_t x = 0, int16_t y = 0)
        : Map32(Window{x, y, static_cast<int16_t>(w), static_cast<int16_t>(h)}, value)
    {
    }
    // values goes in row by row: in a map 3 wide, values[4] lands at (1, 1). A shorter list leaves
    // the rest at MT_MAP32_NODATA; a longer one is not allowed, as the length is not checked.
    Map32(int w, int h, const std::vector<int32_t> &values) : Map32(w, h)
    {
        for (size_t i = 0; i < values.size(); ++i)
            data()[i] = values[i];
    }
    ~Map32() { mt_free_map32(&m); }
    Map32(const Map32 &) = delete;
    Map32 &operator=(const Map32 &) = delete;
    void fill(int32_t value)
    {
        for (int i = 0; i < m.window.width * m.window.height; ++i)
            data()[i] = value;
    }
    int32_t *data() { return static_cast<int32_t *>(m.matrix); }
    int32_t &at(int x, int y) { return data()[y * m.window.width + x]; }
    int w() const { return m.window.width; }
    int h() const { return m.window.height; }
};

struct Map16 {
    mt_matrix_t m;
    Map16(int16_t x, int16_t y, int16_t w, int16_t h)
    {
        mt_init_map16(&m);
        m.window = Window{x, y, w, h};
        EXPECT_EQ(mt_alloc_map16(&m), 0);
        for (int i = 0; i < w * h; ++i)
            static_cast<uint16_t *>(m.matrix)[i] = 0;
    }
    Map16(int w, int h) : Map16(0, 0, static_cast<int16_t>(w), static_cast<int16_t>(h)) {}
    ~Map16() { mt_free_map16(&m); }
    Map16(const Map16 &) = delete;
    Map16 &operator=(const Map16 &) = delete;
    // Returns a copy, unlike Map32::at(), so a test that sets a label writes through m.matrix.
    uint16_t at(int x, int y) { return static_cast<uint16_t *>(m.matrix)[y * m.window.width + x]; }
};

}  // namespace testmaps
