// Ramp downloads into the world's serial boards (VOVE, HVT, TRU, TFX), whose slots append the points
// of every ramp-data frame they take: a spoilt answer to any one frame of a download still leaves the
// slot holding the ramp's points exactly once, a refused frame is sent again on its own, and answers
// that stay spoilt fail the download.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/si_enums.h"
#include "core/err.h"
#include "instrument/ramps/rr_transfer.h"
#include "support/board_world.h"
#include "support/scratch.h"
#include "support/text_find.h"

namespace {

constexpr int32_t kPoints = 1100;   // three frames: 512, 512 and 76 points
constexpr int32_t kSlot = 1;

class Download : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(boards.start()) << boards.error();
        for (int32_t i = 0; i < kPoints; ++i)
            points.push_back(static_cast<uint16_t>((i * 37) & 0x0FFF));
        rh.nPoints = kPoints;
        rh.rampID = 7;
        rh.polar = 'p';
        rh.trigStartAddr = 100;
        rh.trigEndAddr = 1000;
        rh.updateRate = 65000;
    }

    // Whether the board's slot holds the ramp's points, each once and in order.
    ::testing::AssertionResult holds_the_ramp(int32_t board) const
    {
        const std::string slot = "slot" + std::to_string(kSlot);
        const double held = boards.state(board, (slot + "_points").c_str());
        if (held != kPoints)
            return ::testing::AssertionFailure() << "the slot holds " << held << " points";
        for (int32_t i = 0; i < kPoints; ++i) {
            const double got = boards.state(board, (slot + "_point" + std::to_string(i)).c_str());
            if (got != points[size_t(i)])
                return ::testing::AssertionFailure() << "point " << i << " is " << got << ", not " << points[size_t(i)];
        }
        if (boards.state(board, (slot + "_id").c_str()) != rh.rampID)
            return ::testing::AssertionFailure() << "the slot is not loaded with ramp " << rh.rampID;
        return ::testing::AssertionSuccess();
    }

    BoardWorld boards;
    std::vector<uint16_t> points;
    rr_ramp_hdr_t rh{};
    scratch::CapturePrint print;
};

TEST_F(Download, ASpoiltAnswerToAnyRampDataFrameLeavesTheRampInItsSlot)
{
    for (int32_t board : {IB_VOVE, IB_HVT, IB_TRU, IB_TFX}) {
        for (int32_t frame = 1; frame <= 3; ++frame) {
            SCOPED_TRACE("board " + std::to_string(board) + ", ramp-data frame " + std::to_string(frame));
            print.clear();
            // The load command is the first call after arming, the frames follow it.
            ASSERT_TRUE(boards.fault(board, "checksum", 1 + frame));
            EXPECT_EQ(rr_download_ramp(boards.record(board), kSlot, &rh, points.data()), NO_ERROR) << print.text();
            EXPECT_TRUE(holds_the_ramp(board));
            EXPECT_TRUE(has(print.text(), "ur_readQB: checksum err")) << print.text();
            EXPECT_TRUE(has(print.text(), "rr_download_ramp: block " + std::to_string(frame) +
                                              " of 3 failed, loading the ramp again\n"))
                << print.text();
            ASSERT_EQ(sim().fault_clear(BoardWorld::device(board)), SIM_OK);
        }
    }
}

// A refusal says the board took nothing: the refused frame alone is sent again.
TEST_F(Download, ARefusedFrameIsSentAgainOnItsOwn)
{
    for (int32_t board : {IB_VOVE, IB_HVT, IB_TRU, IB_TFX}) {
        SCOPED_TRACE("board " + std::to_string(board));
        print.clear();
        boards.forget();
        ASSERT_TRUE(boards.fault(board, "nak", 3));
        EXPECT_EQ(rr_download_ramp(boards.record(board), kSlot, &rh, points.data()), NO_ERROR) << print.text();
        EXPECT_TRUE(holds_the_ramp(board));
        EXPECT_EQ(boards.sent(board).size(), 6u) << "load, 3 frames, the second twice, complete";
        EXPECT_FALSE(has(print.text(), "loading the ramp again")) << print.text();
    }
}

TEST_F(Download, AnswersThatStaySpoiltFailTheDownloadAndEmptyTheSlot)
{
    for (int32_t board : {IB_VOVE, IB_HVT, IB_TRU, IB_TFX}) {
        SCOPED_TRACE("board " + std::to_string(board));
        ASSERT_EQ(rr_download_ramp(boards.record(board), kSlot, &rh, points.data()), NO_ERROR);
        ASSERT_TRUE(holds_the_ramp(board));
        // Every answer from the second frame on is spoilt.
        ASSERT_TRUE(boards.fault(board, "checksum", 3, 0));
        EXPECT_EQ(rr_download_ramp(boards.record(board), kSlot, &rh, points.data()), ERR_QB_RECV_FAILED);
        ASSERT_EQ(sim().fault_clear(BoardWorld::device(board)), SIM_OK);
        EXPECT_EQ(boards.state(board, "slot1_id"), 255.0) << "deleted";
    }
}

}  // namespace
