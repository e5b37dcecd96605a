// Display cursors mapped from grab coordinates onto the displayed frame and sent as graphics blocks.
#include "instrument/camera/cursor.h"

#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"

// Turns cursor windows given in grab coordinates into graphics blocks and hands them to a hook.
// cursor_draw and cursor_draw_rect share place, which maps the window, rejects one that misses the
// frame and adds the display position; the send functions then fill a block made by new_block.
// Lines skip place and go out as given. Both hooks start as null, and until they are filled a
// block is dropped without an error. The names here follow the order of the CURSOR_ values, so a
// shape can index them.
const char *const cursorShapeName[3] = {"None", "Rectangle", "Circle"};

void (*cursor_clear_overlay_hook)(sysInfo *si) = nullptr;
void (*cursor_graphics_hook)(const cursor_block_t *block) = nullptr;

namespace {

enum : int32_t {
    BLOCK_LINE = 2,
    BLOCK_RECT = 4,
    BLOCK_CIRCLE = 5,
};

// Sets the words common to every kind and leaves the rest zero; the caller fills in only the
// coordinates its kind uses.
cursor_block_t new_block(int32_t kind, uint32_t colour)
{
    cursor_block_t b = {};
    b.word[0] = kind;
    b.word[8] = 1;
    b.word[9] = 2;
    b.word[10] = static_cast<int32_t>(colour);
    b.word[11] = 1;
    return b;
}

void send(const cursor_block_t &b)
{
    if (cursor_graphics_hook != nullptr)
        cursor_graphics_hook(&b);
}

// Steps shared by the shape and rectangle forms: the cursor window in display coordinates, and the
// displayed frame it is drawn on.
int32_t place(sysInfo *si, const Window *w, Window *frame, Window *cursor)
{
    // Factors come from the record, and BASIC can assign them: below 1 there is no frame to map onto.
    if (si->grabUnder < 1)
        return ERR_INVALID_PARAM;
    // The grabbed frame after sub-sampling, with its origin at 0, 0: a 640 by 480 grab with factor
    // 2 becomes 320 by 240.
    Window grab = {0, 0, static_cast<int16_t>(si->grabSize.x / si->grabUnder),
                   static_cast<int16_t>(si->grabSize.y / si->grabUnder)};
    *frame = grab;
    *cursor = *w;
    // Without live video the grabbed frame itself is the target and the window is used unchanged.
    // With live video the window is mapped onto the view frame, which has its own size and factor.
    if (si->grabLive) {
        if (si->viewUnder < 1)
            return ERR_INVALID_PARAM;
        *frame = Window{0, 0, static_cast<int16_t>(si->viewSize.x / si->viewUnder),
                        static_cast<int16_t>(si->viewSize.y / si->viewUnder)};
        int32_t status = wn_map_window2(&grab, w, frame, cursor, nullptr, nullptr);
        if (status != 0)
            return status;
    }
    // Only a window that misses the frame completely is refused; one that overlaps in part goes on
    // without being clipped here.
    if (wn_relation(cursor, frame) == WN_DISJOINT) {
        u_print_hook("Cursor entirely outside of window\n");
        return ERR_INVALID_PARAM;
    }
    // Display type 8 keeps frame coordinates. For the others the display position is added: x 10
    // with dispPos.x 100 becomes 110.
    if (si->displayType != 8) {
        frame->x = static_cast<int16_t>(frame->x + si->dispPos.x);
        frame->y = static_cast<int16_t>(frame->y + si->dispPos.y);
        cursor->x = static_cast<int16_t>(cursor->x + si->dispPos.x);
        cursor->y = static_cast<int16_t>(cursor->y + si->dispPos.y);
    }
    return 0;
}

}  // namespace

int32_t cursor_draw(sysInfo *si, const Window *w, uint32_t shape, uint32_t colour)
{
    // Clearing needs no window, so it is handled before place and works even when the window could
    // not be mapped.
    if (shape == CURSOR_NONE) {
        if (cursor_clear_overlay_hook != nullptr)
            cursor_clear_overlay_hook(si);
        return 0;
    }
    Window frame, cursor;
    int32_t status = place(si, w, &frame, &cursor);
    if (status != 0)
        return status;
    if (shape == CURSOR_RECT)
        return cursor_send_rect(colour, si, &frame, &cursor);
    if (shape == CURSOR_CIRCLE)
        return cursor_send_circle(colour, si, &frame, &cursor);
    // An unknown shape is reported only after place has succeeded, so a bad window gives its own
    // error first.
    u_print_hook("Invalid cursor type\n");
    return ERR_INVALID_PARAM;
}

int32_t cursor_draw_rect(sysInfo *si, const Window *w, uint32_t on, uint32_t colour)
{
    if (on == 0) {
        if (cursor_clear_overlay_hook != nullptr)
            cursor_clear_overlay_hook(si);
        return 0;
    }
    Window frame, cursor;
    int32_t status = place(si, w, &frame, &cursor);
    if (status != 0)
        return status;
    return cursor_send_rect(colour, si, &frame, &cursor);
}

int32_t cursor_send_rect(uint32_t colour, sysInfo *, const Window *, const Window *cursor)
{
    cursor_block_t b = new_block(BLOCK_RECT, colour);
    b.word[1] = cursor->x;
    b.word[2] = cursor->y;
    // The far corner is inclusive, hence the -1: x 10 with width 5 ends at 14.
    b.word[3] = cursor->x + cursor->width - 1;
    b.word[4] = cursor->y + cursor->height - 1;
    send(b);
    return 0;
}

int32_t cursor_send_circle(uint32_t colour, sysInfo *, const Window *, const Window *cursor)
{
    cursor_block_t b = new_block(BLOCK_CIRCLE, colour);
    // The radius and both centre offsets come from the width. Width 20 at x 100, y 50 gives radius
    // 10 and centre 110, 60; an odd width rounds down.
    int32_t radius = cursor->width / 2;
    b.word[5] = radius;
    b.word[6] = cursor->x + radius;
    b.word[7] = cursor->y + radius;
    send(b);
    return 0;
}

int32_t cursor_draw_line(sysInfo *, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour)
{
    // No mapping, overlap test or display offset is applied, so the caller must already give
    // display coordinates.
    cursor_block_t b = new_block(BLOCK_LINE, colour);
    b.word[1] = x0;
    b.word[2] = y0;
    b.word[3] = x1;
    b.word[4] = y1;
    send(b);
    return 0;
}
