// Mask bits of 8-bit masks: filling every byte and setting the mask's bits inside a window.
#include <cstring>

#include "core/err.h"
#include "core/matrix.h"
#include "core/window.h"
#include "instrument/acquire/ac_support.h"

// Writes the bytes of 8-bit masks. The fill overwrites stride times height bytes whatever they
// held, while the windowed setter touches only the bits named in the mask's own bit field.
void mt_fill_mask8(mt_matrix_t *mask, uint8_t value)
{
    if (mask == nullptr || mask->matrix == nullptr)
        return;
    int64_t bytes = static_cast<int64_t>(mt_mask8_stride(mask->window.width)) * mask->window.height;
    std::memset(mask->matrix, value, static_cast<size_t>(bytes));
}

int32_t mt_set_mask_bits(mt_matrix_t *mask, const Window *w, uint8_t value)
{
    if (mask == nullptr || mask->matrix == nullptr)
        return ERR_INVALID_PARAM;
    const Window &win = w != nullptr ? *w : mask->window;
    // A window reaching past the mask is refused before any write, since the loop has no bounds
    // check.
    int rel = wn_relation(&win, &mask->window);
    if (rel != WN_EQUAL && rel != WN_INSIDE)
        return ERR_IMPROPER_WINDOW;
    uint8_t bits = mask->bits;
    for (int16_t y = win.y; y < win.y + win.height; ++y) {
        uint8_t *row = wn_pixel_ptr_mask8(mask, wn_point_t{win.x, y});
        // With bits 0x04, value 0xFF turns 0x03 into 0x07 and value 0 turns it back.
        for (int16_t i = 0; i < win.width; ++i)
            row[i] = static_cast<uint8_t>((row[i] & ~bits) | (bits & value));
    }
    return NO_ERROR;
}
