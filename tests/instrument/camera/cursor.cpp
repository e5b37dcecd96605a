// Display cursors: the graphics blocks sent for rectangles, circles and lines, and the checks before.
#include <gtest/gtest.h>

#include <vector>

#include "config/sysinfo.h"
#include "instrument/camera/cursor.h"
#include "core/err.h"
#include "support/scratch.h"

namespace {

// The hooks are plain function pointers without an argument for the test object, so what they
// record is kept in globals, which SetUp empties for each test.
std::vector<cursor_block_t> blocks_sent;
int clears = 0;

// Stores a copy of the block, so the words can be checked after the draw call has returned.
void record_block(const cursor_block_t *b) { blocks_sent.push_back(*b); }
void record_clear(sysInfo *) { ++clears; }

class Cursor : public ::testing::Test {
protected:
    void SetUp() override
    {
        blocks_sent.clear();
        clears = 0;
        cursor_graphics_hook = record_block;
        cursor_clear_overlay_hook = record_clear;
        si_clear(&si_);
        // With a factor of 2 the grab frame covers 320 by 240 display pixels. Live video uses the
        // view values instead, and their factor of 1 doubles a cursor given in grab pixels.
        si_.grabSize = {640, 480};
        si_.grabUnder = 2;
        si_.viewSize = {640, 480};
        si_.viewUnder = 1;
        si_.dispPos = {7, 3};
    }
    void TearDown() override
    {
        // The hooks are global, so they are taken out again before other tests of the program run.
        cursor_graphics_hook = nullptr;
        cursor_clear_overlay_hook = nullptr;
    }
    // Returns the first 12 of the 20 words. at() throws if no such block was sent, instead of
    // reading past the end.
    std::vector<int32_t> words(size_t i) const
    {
        return std::vector<int32_t>(blocks_sent.at(i).word, blocks_sent.at(i).word + 12);
    }
    sysInfo si_{};
    scratch::CapturePrint capture_;
};

TEST_F(Cursor, RectangleInTheGrabFrameAtTheDisplayPosition)
{
    Window w = {100, 50, 40, 30};
    EXPECT_EQ(cursor_draw(&si_, &w, CURSOR_RECT, 255), 0);
    // The display position 7,3 is added and the far corner is inclusive: 100+7 = 107, 50+3 = 53,
    // 107+40-1 = 146, 53+30-1 = 82.
    EXPECT_EQ(words(0), (std::vector<int32_t>{4, 107, 53, 146, 82, 0, 0, 0, 1, 2, 255, 1}));
    for (int i = 12; i < 20; ++i)
        EXPECT_EQ(blocks_sent[0].word[i], 0);
}

TEST_F(Cursor, OutsideTheGrabFrameNothingIsDrawn)
{
    // Column 400 lies inside 640 but outside 640/2 = 320, so the limit is the sampled frame.
    Window w = {400, 0, 10, 10};
    EXPECT_EQ(cursor_draw(&si_, &w, CURSOR_RECT, 255), ERR_INVALID_PARAM);
    EXPECT_EQ(capture_.text(), "Cursor entirely outside of window\n");
    EXPECT_TRUE(blocks_sent.empty());
}

TEST_F(Cursor, LiveVideoMapsTheWindowOntoTheViewFrame)
{
    si_.grabLive = 1;
    Window w = {100, 50, 40, 30};
    EXPECT_EQ(cursor_draw(&si_, &w, CURSOR_RECT, 9), 0);
    // Position and size are doubled first: 2*100+7 = 207, 2*50+3 = 103, 207+80-1 = 286 and
    // 103+60-1 = 162.
    EXPECT_EQ(words(0), (std::vector<int32_t>{4, 207, 103, 286, 162, 0, 0, 0, 1, 2, 9, 1}));
}

TEST_F(Cursor, DisplayTypeEightDrawsWithoutTheDisplayPosition)
{
    si_.displayType = 8;
    Window w = {10, 20, 11, 50};
    EXPECT_EQ(cursor_draw(&si_, &w, CURSOR_CIRCLE, 255), 0);
    // Half the width is 11/2 = 5, rounded down, and 15 and 25 equal 10+5 and 20+5; the position
    // 7,3 is not added.
    EXPECT_EQ(words(0), (std::vector<int32_t>{5, 0, 0, 0, 0, 5, 15, 25, 1, 2, 255, 1}));
}

TEST_F(Cursor, ShapesOutsideTheTableAndTheClearingShape)
{
    Window w = {10, 20, 11, 50};
    EXPECT_EQ(cursor_draw(&si_, &w, 3, 255), ERR_INVALID_PARAM);
    EXPECT_EQ(capture_.text(), "Invalid cursor type\n");
    // Clearing needs no place, so a window far outside the frame is accepted. Shape 0 of
    // cursor_draw_rect clears as well, which makes two clears.
    Window nowhere = {-500, -500, 1, 1};
    EXPECT_EQ(cursor_draw(&si_, &nowhere, CURSOR_NONE, 255), 0);
    EXPECT_EQ(cursor_draw_rect(&si_, &nowhere, 0, 255), 0);
    EXPECT_EQ(clears, 2);
    EXPECT_TRUE(blocks_sent.empty());
}

TEST_F(Cursor, ASubSamplingFactorBelowOneIsRefused)
{
    Window w = {1, 1, 2, 2};
    si_.grabUnder = 0;
    EXPECT_EQ(cursor_draw(&si_, &w, CURSOR_RECT, 255), ERR_INVALID_PARAM);
    si_.grabUnder = 1;
    // The grab factor is valid again, but with live video on the view factor counts too, and it is
    // 0.
    si_.grabLive = 1;
    si_.viewUnder = 0;
    EXPECT_EQ(cursor_draw_rect(&si_, &w, 1, 255), ERR_INVALID_PARAM);
    EXPECT_TRUE(blocks_sent.empty());
}

TEST_F(Cursor, LinesAreSentAsGiven)
{
    // No record is needed, and the ends are neither clipped nor moved, not even -3 or 700.
    EXPECT_EQ(cursor_draw_line(nullptr, -3, 4, 700, 9, 1), 0);
    EXPECT_EQ(words(0), (std::vector<int32_t>{2, -3, 4, 700, 9, 0, 0, 0, 1, 2, 1, 1}));
}

TEST_F(Cursor, WithoutAFrameGrabberNothingHappens)
{
    cursor_graphics_hook = nullptr;
    cursor_clear_overlay_hook = nullptr;
    Window w = {1, 1, 2, 2};
    // Missing hooks are no error: drawing and clearing both report success.
    EXPECT_EQ(cursor_draw(&si_, &w, CURSOR_RECT, 255), 0);
    EXPECT_EQ(cursor_draw(&si_, &w, CURSOR_NONE, 255), 0);
}

}  // namespace
