// Frame buffers: aligned allocation, in-place re-size, zeroing, freeing and allocation failures.
#include <gtest/gtest.h>

#include <cstring>

#include "core/err.h"
#include "core/framebuf.h"
#include "support/failing_alloc.h"

using testalloc::FailingAlloc;

namespace {

void expect_window(const Window &w, int16_t x, int16_t y, int16_t width, int16_t height, const char *what)
{
    EXPECT_EQ(w.x, x) << what;
    EXPECT_EQ(w.y, y) << what;
    EXPECT_EQ(w.width, width) << what;
    EXPECT_EQ(w.height, height) << what;
}

// Every frame pointer is where its layout says and the frames do not overlap.
void expect_frames_addressable(const mt_frame_buf_t &fb)
{
    size_t frame = size_t(fb.stored.width) * fb.stored.height * fb.elem_size;
    for (uint32_t f = 0; f < fb.n_blocks; f++) {
        if (!fb.per_frame) {
            EXPECT_EQ(fb.frame_ptrs[f], fb.matrix + f * frame) << f;
        }
        std::memset(fb.frame_ptrs[f], int(f), frame);
    }
    for (uint32_t f = 0; f < fb.n_blocks; f++)
        EXPECT_EQ(fb.frame_ptrs[f][frame - 1], uint8_t(f)) << f;
}

}  // namespace

TEST(FrameBuf, DescriptorImage)
{
    mt_frame_buf_t fb;
    std::memset(&fb, 0x77, sizeof fb);
    mt_init_fb(&fb);
    EXPECT_EQ(fb.matrix, nullptr);
    EXPECT_EQ(fb.n_buckets, 0);
    mt_init_fb(nullptr);
    mt_free_frame_buf(nullptr);
}

TEST(FrameBuf, AllocateAlignsTheStoredWindow)
{
    for (uint32_t per_frame : {0u, 1u}) {
        FailingAlloc hooks;
        mt_frame_buf_t fb;
        mt_init_fb(&fb);
        fb.per_frame = per_frame;
        Window w{3, 2, 10, 5};
        ASSERT_EQ(mt_alloc_frame_buf(&fb, &w, 4, 1, 8), 0);
        expect_window(fb.stored, 0, 0, 16, 8, "stored");
        expect_window(fb.window, 3, 2, 10, 5, "window");
        expect_window(fb.alloc_win, 0, 0, 16, 8, "alloc_win");
        EXPECT_EQ(fb.alloc_blocksize, 128u);
        EXPECT_EQ(fb.alloc_size, 512u);
        EXPECT_EQ(fb.blocksize, 50u);
        EXPECT_EQ(fb.size, 200u);
        EXPECT_EQ(fb.alloc_blocks, 4u);
        EXPECT_EQ(fb.ptr_capacity, 4u);
        EXPECT_EQ(fb.n_blocks, 4u);
        EXPECT_EQ(fb.n_buckets, 4);
        EXPECT_EQ(fb.qsize, 4u);
        EXPECT_EQ(fb.elem_res, 8u);
        EXPECT_EQ(fb.matrix, fb.frame_ptrs[0]);
        expect_frames_addressable(fb);
        EXPECT_EQ(hooks.live(), per_frame ? 5 : 2);

        ASSERT_EQ(mt_alloc_frame_buf(&fb, &w, 4, 2, 12), 0);  // allocating again frees first
        expect_window(fb.alloc_win, 0, 0, 32, 16, "alloc_win x2");
        EXPECT_EQ(fb.alloc_blocksize, 256u);
        EXPECT_EQ(fb.blocksize, 100u);
        EXPECT_EQ(mt_fb_full_scale(&fb), 4095u);
        mt_free_fb(&fb);
        EXPECT_EQ(hooks.live(), 0);
    }
}

TEST(FrameBuf, RefusedRequestsLeaveTheBufferFreed)
{
    struct Case { Window w; int32_t frames, esize, eres; int rc; };
    const Case cases[] = {
        {{0, 0, 8, 8}, 0, 1, 8, ERR_PARAM_OUT_OF_RANGE},
        {{0, 0, 8, 8}, 2, 0, 8, ERR_PARAM_OUT_OF_RANGE},
        {{0, 0, 8, 8}, 2, 1, 0, ERR_PARAM_OUT_OF_RANGE},
        {{0, 0, 8, 8}, -1, 1, 8, ERR_PARAM_OUT_OF_RANGE},
        {{0, 0, 8, 8}, 40000, 1, 8, ERR_PARAM_OUT_OF_RANGE},  // n_buckets cannot hold it
        {{1, 0, 0, 8}, 2, 1, 8, ERR_PARAM_OUT_OF_RANGE},      // empty capture window
        {{3, 0, -2, 8}, 2, 1, 8, ERR_PARAM_OUT_OF_RANGE},     // negative width
        // 32764 x 32764 x 2 bytes x 8 frames (16 GiB) cannot be described by alloc_size.
        {{0, 0, 32764, 32764}, 8, 2, 16, ERR_NO_MEM},
        // Widened to 32768 columns, the stored window no longer fits its 16-bit fields.
        {{0, 0, 32767, 8}, 1, 1, 8, ERR_PARAM_OUT_OF_RANGE},
    };
    for (const Case &c : cases) {
        FailingAlloc hooks;
        mt_frame_buf_t fb;
        mt_init_fb(&fb);
        Window first{0, 0, 4, 4};
        ASSERT_EQ(mt_alloc_frame_buf(&fb, &first, 2, 1, 8), 0);
        EXPECT_EQ(mt_alloc_frame_buf(&fb, &c.w, c.frames, c.esize, c.eres), c.rc) << c.frames << " " << c.esize;
        EXPECT_EQ(fb.matrix, nullptr);
        EXPECT_EQ(fb.frame_ptrs, nullptr);
        EXPECT_EQ(fb.alloc_size, 0u);
        EXPECT_EQ(hooks.live(), 0);
        EXPECT_EQ(hooks.requests(), 2);  // only the first allocation asked for memory
    }
    EXPECT_EQ(mt_alloc_frame_buf(nullptr, nullptr, 1, 1, 1), ERR_INVALID_PARAM);
    EXPECT_EQ(mt_alloc_fb(nullptr), ERR_INVALID_PARAM);
    EXPECT_EQ(mt_resize_fb(nullptr, nullptr, 1, 1), ERR_INVALID_PARAM);
}

TEST(FrameBuf, EveryAllocationFailureFreesEverything)
{
    for (uint32_t per_frame : {0u, 1u}) {
        long steps = per_frame ? 4 : 2;  // pointer array, then the block(s)
        for (long fail = 0; fail < steps; fail++) {
            FailingAlloc hooks(fail);
            mt_frame_buf_t fb;
            mt_init_fb(&fb);
            fb.per_frame = per_frame;
            Window w{0, 0, 8, 4};
            EXPECT_EQ(mt_alloc_frame_buf(&fb, &w, 3, 2, 10), ERR_NO_MEM) << fail;
            EXPECT_EQ(fb.matrix, nullptr);
            EXPECT_EQ(fb.frame_ptrs, nullptr);
            EXPECT_EQ(fb.alloc_size, 0u);
            EXPECT_EQ(fb.alloc_blocks, 0u);
            EXPECT_EQ(hooks.live(), 0) << per_frame << "/" << fail;
        }
    }
}

TEST(FrameBuf, ResizeReusesTheBlock)
{
    FailingAlloc hooks;
    mt_frame_buf_t fb;
    mt_init_fb(&fb);
    Window w{0, 0, 16, 8};
    ASSERT_EQ(mt_alloc_frame_buf(&fb, &w, 8, 1, 8), 0);
    uint8_t *block = fb.matrix;
    long asked = hooks.requests();

    // Fewer frames with keep: the same block, alloc_blocks stays.
    ASSERT_EQ(mt_resize_fb(&fb, &w, 4, 1), 0);
    EXPECT_EQ(fb.matrix, block);
    EXPECT_EQ(fb.n_blocks, 4u);
    EXPECT_EQ(fb.n_buckets, 4);
    EXPECT_EQ(fb.qsize, 4u);
    EXPECT_EQ(fb.alloc_blocks, 8u);
    EXPECT_EQ(fb.size, 4u * 128);
    EXPECT_EQ(hooks.requests(), asked);

    // The same size again: nothing asked for, with or without keep.
    ASSERT_EQ(mt_resize_fb(&fb, &w, 8, 0), 0);
    EXPECT_EQ(fb.matrix, block);
    EXPECT_EQ(hooks.requests(), asked);

    // A smaller window with keep: frame pointers follow the new stored frame size.
    Window small{5, 1, 6, 3};  // stored {4, 0, 8, 4}
    ASSERT_EQ(mt_resize_fb(&fb, &small, 8, 1), 0);
    expect_window(fb.stored, 4, 0, 8, 4, "stored");
    EXPECT_EQ(fb.frame_ptrs[3], block + 3 * 32);
    EXPECT_EQ(fb.blocksize, 18u);
    EXPECT_EQ(fb.alloc_size, 1024u);
    EXPECT_EQ(hooks.requests(), asked);

    // Smaller without keep: a new exact block.
    ASSERT_EQ(mt_resize_fb(&fb, &small, 8, 0), 0);
    EXPECT_EQ(fb.alloc_size, 8u * 32);
    expect_frames_addressable(fb);
    mt_free_fb(&fb);
    EXPECT_EQ(hooks.live(), 0);
}

TEST(FrameBuf, MoreSmallerFramesReplaceOnlyThePointerArray)
{
    FailingAlloc hooks;
    mt_frame_buf_t fb;
    mt_init_fb(&fb);
    Window w{0, 0, 16, 8};
    ASSERT_EQ(mt_alloc_frame_buf(&fb, &w, 4, 1, 8), 0);
    uint8_t *block = fb.matrix;
    Window half{0, 0, 16, 4};
    ASSERT_EQ(mt_resize_fb(&fb, &half, 8, 1), 0);
    EXPECT_EQ(fb.matrix, block);
    EXPECT_EQ(fb.ptr_capacity, 8u);
    EXPECT_EQ(fb.n_blocks, 8u);
    EXPECT_EQ(fb.alloc_blocks, 4u);
    EXPECT_EQ(hooks.requests(), 3);
    expect_frames_addressable(fb);
    mt_free_fb(&fb);
    EXPECT_EQ(hooks.live(), 0);

    // The new array cannot be had: the buffer ends freed.
    ASSERT_EQ(mt_alloc_frame_buf(&fb, &w, 4, 1, 8), 0);
    {
        FailingAlloc failing(0);
        EXPECT_EQ(mt_resize_fb(&fb, &half, 8, 1), ERR_NO_MEM);
        EXPECT_EQ(fb.matrix, nullptr);
        EXPECT_EQ(fb.frame_ptrs, nullptr);
    }
}

TEST(FrameBuf, PerFrameBlocksGrowByReallocation)
{
    for (uint8_t keep : {0, 1}) {
        FailingAlloc hooks;
        mt_frame_buf_t fb;
        mt_init_fb(&fb);
        fb.per_frame = 1;
        Window w{0, 0, 8, 8};
        ASSERT_EQ(mt_alloc_frame_buf(&fb, &w, 4, 2, 10), 0);
        long asked = hooks.requests();
        ASSERT_EQ(mt_resize_fb(&fb, &w, 6, keep), 0);
        EXPECT_EQ(fb.alloc_blocks, 6u);
        EXPECT_GT(hooks.requests(), asked);
        expect_frames_addressable(fb);
        // Fewer frames of the same size stay in place.
        asked = hooks.requests();
        ASSERT_EQ(mt_resize_fb(&fb, &w, 2, keep), 0);
        EXPECT_EQ(hooks.requests(), asked);
        EXPECT_EQ(fb.n_blocks, 2u);
        mt_free_fb(&fb);
        EXPECT_EQ(hooks.live(), 0);
    }
}

TEST(FrameBuf, ResizeToNothingFrees)
{
    FailingAlloc hooks;
    mt_frame_buf_t fb;
    mt_init_fb(&fb);
    Window w{0, 0, 8, 8};
    ASSERT_EQ(mt_alloc_frame_buf(&fb, &w, 2, 1, 8), 0);
    Window empty{0, 0, 0, 8};
    EXPECT_EQ(mt_resize_fb(&fb, &empty, 2, 1), 0);
    EXPECT_EQ(fb.matrix, nullptr);
    EXPECT_EQ(hooks.live(), 0);

    ASSERT_EQ(mt_alloc_frame_buf(&fb, &w, 2, 1, 8), 0);
    EXPECT_EQ(mt_resize_fb(&fb, &w, 0, 1), 0);  // no frames: freed
    EXPECT_EQ(fb.matrix, nullptr);
    EXPECT_EQ(hooks.live(), 0);

    // Counts that the frame fields cannot hold are refused without change.
    ASSERT_EQ(mt_alloc_frame_buf(&fb, &w, 2, 1, 8), 0);
    EXPECT_EQ(mt_resize_fb(&fb, &w, 0x80000000u, 1), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(mt_resize_frame_buf(&fb, &w, -1, 1, 8, 1), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(mt_resize_fb(&fb, &w, 70000, 1), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(fb.n_blocks, 2u);
    EXPECT_NE(fb.matrix, nullptr);
    mt_free_fb(&fb);
}

TEST(FrameBuf, FreeKeepsTheRequest)
{
    mt_frame_buf_t fb;
    mt_init_fb(&fb);
    fb.per_frame = 1;
    Window w{3, 2, 10, 5};
    ASSERT_EQ(mt_alloc_frame_buf(&fb, &w, 3, 2, 12), 0);
    mt_free_fb(&fb);
    EXPECT_EQ(fb.alloc_size, 0u);
    EXPECT_EQ(fb.stored.width, 0);
    EXPECT_EQ(fb.size, 0u);
    EXPECT_EQ(fb.n_buckets, 3);
    EXPECT_EQ(fb.elem_size, 2u);
    EXPECT_EQ(fb.elem_res, 12u);
    EXPECT_EQ(fb.per_frame, 1u);
    ASSERT_EQ(mt_alloc_fb(&fb), 0);
    expect_window(fb.stored, 0, 0, 16, 8, "stored");
    EXPECT_EQ(fb.n_blocks, 3u);
    mt_free_fb(&fb);
    mt_free_fb(&fb);
}

TEST(FrameBuf, ZeroFillBothLayouts)
{
    for (uint32_t per_frame : {0u, 1u}) {
        mt_frame_buf_t fb;
        mt_init_fb(&fb);
        fb.per_frame = per_frame;
        Window w{0, 0, 5, 3};
        ASSERT_EQ(mt_alloc_frame_buf(&fb, &w, 3, 2, 10), 0);
        for (uint32_t f = 0; f < 3; f++)
            std::memset(fb.frame_ptrs[f], 0xFF, fb.alloc_blocksize);
        mt_zero_frame_buf(&fb);
        for (uint32_t f = 0; f < 3; f++)
            for (uint32_t i = 0; i < fb.alloc_blocksize; i++)
                ASSERT_EQ(fb.frame_ptrs[f][i], 0);
        mt_free_fb(&fb);
        mt_zero_frame_buf(&fb);  // nothing held: nothing to do
    }
}

TEST(FrameBuf, QueueForm)
{
    mt_frame_buf_t fb;
    mt_init_fbq(&fb);
    fb.window = {0, 0, 8, 8};
    fb.elem_size = 1;
    fb.elem_res = 8;
    fb.qsize = 5;
    ASSERT_EQ(mt_alloc_fbq(&fb), 0);
    EXPECT_EQ(fb.n_blocks, 5u);
    mt_zero_fbq(&fb);
    ASSERT_EQ(mt_resize_fbq(&fb, &fb.window, 3, 1), 0);
    EXPECT_EQ(fb.qsize, 3u);
    mt_free_fbq(&fb);
    mt_release_fbq(&fb);
    EXPECT_EQ(fb.matrix, nullptr);
}

TEST(FrameBuf, LargeBufferReusedAcrossGrabs)
{
    // A camera-sized buffer re-sized between grabs keeps its one block.
    FailingAlloc hooks;
    mt_frame_buf_t fb;
    mt_init_fb(&fb);
    Window full{0, 0, 2048, 2048};
    ASSERT_EQ(mt_alloc_frame_buf(&fb, &full, 4, 2, 12), 0);
    long asked = hooks.requests();
    for (int16_t side : {1024, 2048, 512, 2048}) {
        Window w{0, 0, side, side};
        ASSERT_EQ(mt_resize_fb(&fb, &w, 4, 1), 0);
    }
    EXPECT_EQ(hooks.requests(), asked);
    mt_free_fb(&fb);
}
