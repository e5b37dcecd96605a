// The acquisition's refusals before anything is grabbed: missing records and outputs, bucket counts,
// windows (an under-sampling factor of 0 included), and the grab's own argument checks; the outputs
// the caller gave are empty after every failure.
#include <gtest/gtest.h>

#include "config/sysinfo.h"
#include "core/err.h"
#include "core/framebuf.h"
#include "core/matrix.h"
#include "instrument/acquire/ac_acquire.h"
#include "instrument/ramps/ramp_records.h"
#include "support/scratch.h"

namespace {

// Every test starts from a record that would pass, one bucket, and outputs that already hold
// memory. An output that is empty after a refusal was therefore emptied by the call, and each test
// spoils one thing at a time to see which status and message come back.
class AcAcquire : public ::testing::Test {
protected:
    void SetUp() override
    {
        si_clear(&si);
        si.exists = 1;
        si.grabSize = {640, 480};
        si.grabUnder = 1;
        si.viewSize = {640, 480};
        si.viewUnder = 1;
        si.rampIndex = -1;
        ac.n_buckets = 1;
        Window w{0, 0, 8, 8};
        ASSERT_EQ(mt_alloc_frame_buf(&fb, &w, 1, 1, 8), 0);
        ASSERT_EQ(mt_resize_intens(&intens, &w, 1, 0), 0);
    }
    // Most tests arrive here with outputs a refusal has already emptied, so both frees have to
    // accept a structure without memory.
    void TearDown() override
    {
        mt_free_fb(&fb);
        mt_free_intens(&intens);
    }
    // A null matrix pointer is the sign of an empty output; both must be null, so the tests that
    // pass only one output check its pointer directly.
    bool outputs_empty() const { return fb.matrix == nullptr && intens.matrix == nullptr; }

    sysInfo si{};
    ac_params_t ac{};
    mt_frame_buf_t fb{};
    mt_matrix_t intens{};
    // Collects the printed messages. The tests compare the whole text, so it has to be cleared
    // between two refusals or the earlier message is still in front.
    scratch::CapturePrint print;
};

TEST_F(AcAcquire, WithoutARecord)
{
    EXPECT_EQ(ac_acquire(nullptr, &ac, nullptr, &fb, &intens), ERR_SYS_INFO_NOT_AVAIL);
    EXPECT_TRUE(outputs_empty());
    // The refusal above emptied the buffer. Without new memory here the null check below would
    // hold even if the call did nothing.
    ASSERT_EQ(mt_alloc_fb(&fb), 0);
    si.exists = 0;
    EXPECT_EQ(ac_acquire(&si, &ac, nullptr, &fb, nullptr), ERR_SYS_INFO_NOT_AVAIL);
    EXPECT_EQ(fb.matrix, nullptr);
}

// The average count decides which output is required: 0 delivers raw frames and needs the frame
// buffer, a positive count needs the intensity matrix. When the required one is missing, the other
// one is still emptied.
TEST_F(AcAcquire, TheOutputsTheAverageCountAsksFor)
{
    ac.avg_count = -1;
    EXPECT_EQ(ac_acquire(&si, &ac, nullptr, &fb, &intens), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(print.text(), "ac_acquire: avg_count = -1\n");
    EXPECT_TRUE(outputs_empty());

    Window w{0, 0, 8, 8};
    ASSERT_EQ(mt_resize_intens(&intens, &w, 1, 0), 0);
    ac.avg_count = 0;
    EXPECT_EQ(ac_acquire(&si, &ac, nullptr, nullptr, &intens), ERR_INVALID_PARAM);
    EXPECT_EQ(intens.matrix, nullptr) << "raw frames: the intensity matrix is emptied";

    ASSERT_EQ(mt_alloc_fb(&fb), 0);
    ac.avg_count = 2;
    EXPECT_EQ(ac_acquire(&si, &ac, nullptr, &fb, nullptr), ERR_INVALID_PARAM);
    EXPECT_EQ(fb.matrix, nullptr) << "averages: the frame buffer is emptied";
}

TEST_F(AcAcquire, BucketCounts)
{
    ac.n_buckets = 0;
    EXPECT_EQ(ac_acquire(&si, &ac, nullptr, &fb, &intens), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(print.text(), "ac_acquire: invalid n_buckets 0\n");
    print.clear();
    ac.n_buckets = 1;
    // Calibrating a ramp needs more than one bucket, so the pair is refused even with a ramp index
    // set.
    ac.ramp_cal = 1;
    si.rampIndex = 2;
    EXPECT_EQ(ac_acquire(&si, &ac, nullptr, &fb, &intens), ERR_INVALID_PARAM);
    EXPECT_EQ(print.text(), "ac_acquire: ramp_cal and n_buckets==1\n");
    EXPECT_TRUE(outputs_empty());

    print.clear();
    ac.ramp_cal = 0;
    ac.n_buckets = 5;
    si.rampIndex = 3;  // past a list that does not exist
    EXPECT_EQ(ac_acquire(&si, &ac, nullptr, &fb, &intens), ERR_INVALID_PARAM);
    EXPECT_EQ(print.text(), "ac_acquire: invalid ramp: invalid sysInfo\n");
    print.clear();
    // The same index 3 now meets a list of one ramp. The status stays the same, but the reason
    // after "invalid ramp:" changes from the missing list to the index.
    rampInfo one{};
    one.rh.rampType = RAMP_PMI;
    one.rh.nBuckets = 5;
    si.rampInfo = &one;
    si.nRamps = 1;
    EXPECT_EQ(ac_acquire(&si, &ac, nullptr, &fb, &intens), ERR_INVALID_PARAM);
    EXPECT_EQ(print.text(), "ac_acquire: invalid ramp: invalid rampIndex\n") << "the matcher's reason";
    // The record is a member of the fixture and outlives the local ramp, so the pointer is taken
    // out again; the next call also needs an empty list.
    si.rampInfo = nullptr;
    si.nRamps = 0;
    print.clear();
    // A negative index asks for a ramp to be looked up by the acquisition itself. With no ramps in
    // the list the lookup fails, with a status of its own.
    si.rampIndex = -1;
    EXPECT_EQ(ac_acquire(&si, &ac, nullptr, &fb, &intens), ERR_INVALID_RAMP_INDEX);
    EXPECT_EQ(print.text(), "ac_acquire: rr_get_ramp_index failed\n");
}

// The refusal names the window and the frame's area it must lie in (a window never set, as after
// `run`, is empty).
TEST_F(AcAcquire, TheWindowMustLieInTheFullArea)
{
    // Set to a stale index on purpose: a one-bucket acquisition puts it back to -1 before the
    // window is checked, so the change stays although the call fails.
    si.rampIndex = 4;
    Window empty{0, 0, 0, 0};
    EXPECT_EQ(ac_acquire(&si, &ac, &empty, &fb, &intens), ERR_IMPROPER_WINDOW);
    EXPECT_EQ(si.rampIndex, -1) << "one bucket uses no ramp";
    EXPECT_TRUE(outputs_empty());
    EXPECT_EQ(print.text(), "ac_acquire: window x = 0 y = 0 w = 0 h = 0 is empty; the frame is x = 0 y = 0 w = 640 h = 480\n");
    print.clear();
    // It starts inside the frame but ends at 600 + 64 = 664, past the width of 640.
    Window outside{600, 0, 64, 8};
    ASSERT_EQ(mt_alloc_fb(&fb), 0);
    EXPECT_EQ(ac_acquire(&si, &ac, &outside, &fb, nullptr), ERR_IMPROPER_WINDOW);
    EXPECT_EQ(print.text(),
              "ac_acquire: window x = 600 y = 0 w = 64 h = 8 is not inside the frame x = 0 y = 0 w = 640 h = 480\n");
    print.clear();
    // The frames' window must lie in the mask's.
    mt_matrix_t mask{};
    // Only the window of the mask is filled in, as the refusal comes from comparing windows. The 8
    // x 8 window fits the frame but not these 4 x 4 pixels.
    mask.window = Window{0, 0, 4, 4};
    ac.mask = &mask;
    Window inside{0, 0, 8, 8};
    EXPECT_EQ(ac_acquire(&si, &ac, &inside, &fb, nullptr), ERR_IMPROPER_WINDOW);
    EXPECT_EQ(print.text(),
              "ac_acquire: window x = 0 y = 0 w = 8 h = 8 is not inside the mask's window x = 0 y = 0 w = 4 h = 4\n");
    ac.mask = nullptr;
    print.clear();
    // BASIC can set an under-sampling factor of 0: no area, not a division by zero.
    si.grabUnder = 0;
    // An explicit window and the default one (null) meet the same refusal, which is why the
    // message is expected twice.
    EXPECT_EQ(ac_acquire(&si, &ac, &inside, &fb, nullptr), ERR_IMPROPER_WINDOW);
    EXPECT_EQ(ac_acquire(&si, &ac, nullptr, &fb, nullptr), ERR_IMPROPER_WINDOW);
    EXPECT_EQ(print.text(), "ac_acquire: the frame has no area (an under-sampling factor below 1)\n"
                            "ac_acquire: the frame has no area (an under-sampling factor below 1)\n");
}

// The context is built up step by step, so each call gets past the earlier refusals and meets the
// next one.
TEST_F(AcAcquire, TheGrabChecksItsArguments)
{
    ac_grab_ctx_t ctx{};
    ctx.sip = &si;
    ctx.fb = &fb;
    EXPECT_EQ(ac_grab_average(&ctx, -1, 0), ERR_INVALID_PARAM);
    EXPECT_EQ(ac_grab_average(&ctx, 1, 0), ERR_INVALID_PARAM) << "averages need the intensity matrix";
    ctx.intens = &intens;
    si.grabLive = 1;
    EXPECT_EQ(ac_grab_average(&ctx, 2, 0), ERR_INVALID_PARAM) << "no averages of live video";
    rampInfo ramp{};
    // The average count is 0 from here on, so the refusal of averaged live video no longer applies
    // and the ramp is what is refused.
    ctx.ramp = &ramp;
    EXPECT_EQ(ac_grab_average(&ctx, 0, 0), ERR_INVALID_PARAM) << "no ramp with live video";
    // Live video and the ramp are still both set, yet the status differs: the element size is
    // checked before that conflict.
    fb.elem_size = 0;
    EXPECT_EQ(ac_grab_average(&ctx, 0, 0), ERR_BAD_PARAM);
    ctx.sip = nullptr;
    // Restored so that the missing record is the only new fault.
    fb.elem_size = 1;
    EXPECT_EQ(ac_grab_average(&ctx, 0, 0), ERR_SYS_INFO_NOT_AVAIL);
}

}  // namespace
