// Ramp transfer to a serial board in blocks, the board's ramp selection, and the CAN PIFOC offset and
// readiness, against recording doubles of the board operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/board_doubles.h"
#include "support/scratch.h"
#include "config/si_subrec.h"
#include "core/err.h"
#include "instrument/ramps/rr_transfer.h"
#include "platform/clock.h"

using Calls = std::vector<std::string>;

namespace {

// Every test gets a new fixture object, so si, rh and points start from the values set here,
// whatever an earlier test did to its own copies. The recording board is shared between tests and
// has to be reset by hand. The tests compare the whole list that take() returns, so a missing,
// extra or reordered board command fails them.
class Transfer : public ::testing::Test {
protected:
    void SetUp() override
    {
        doubles::board.reset();
        si.instrBdType = IB_HVT;
        points.resize(1100);
        // Each point holds its own index, so the first and last values in a recorded data line
        // show which slice was sent: "qb_ramp_data 76 1024 1099" is 76 points beginning at index
        // 1024.
        for (size_t i = 0; i < points.size(); ++i)
            points[i] = static_cast<uint16_t>(i);
        // 1100 = 512 + 512 + 76: two full blocks and a short last one.
        rh.nPoints = 1100;
        rh.rampID = 3;
    }
    sysInfo si{};
    rr_ramp_hdr_t rh{};
    std::vector<uint16_t> points;
};

TEST_F(Transfer, BlocksOf512)
{
    EXPECT_EQ(rr_download_ramp(&si, 2, &rh, points.data()), 0);
    EXPECT_EQ(doubles::board.take(), (Calls{"qb_ramp_load 2 3 1100", "qb_ramp_data 512 0 511",
                                            "qb_ramp_data 512 512 1023", "qb_ramp_data 76 1024 1099",
                                            "qb_ramp_complete"}));
    // 1024 is exactly two blocks, so no empty third block may follow. The vector still holds 1100
    // points, which shows that the header's count sets the length sent.
    rh.nPoints = 1024;
    EXPECT_EQ(rr_download_ramp(&si, 0, &rh, points.data()), 0);
    EXPECT_EQ(doubles::board.take(), (Calls{"qb_ramp_load 0 3 1024", "qb_ramp_data 512 0 511",
                                            "qb_ramp_data 512 512 1023", "qb_ramp_complete"}));
}

// A board appends every block it takes, and the answer that failed may follow a block it took: the
// block is never sent again on its own, the whole ramp is loaded anew into the emptied slot.
TEST_F(Transfer, AFailedBlockLoadsTheWholeRampAgain)
{
    scratch::CapturePrint print;
    // The answers are used up one per call: block 1 is taken, block 2 fails, and the calls after
    // the end of the list succeed, so the second load goes through.
    doubles::board.fail("qb_ramp_data", {0, ERR_QB_RECV_FAILED});
    EXPECT_EQ(rr_download_ramp(&si, 1, &rh, points.data()), 0);
    // The 76-point block is skipped after the failure, but qb_ramp_complete is still sent before
    // the slot is deleted and loaded again from point 0.
    EXPECT_EQ(doubles::board.take(),
              (Calls{"qb_ramp_load 1 3 1100", "qb_ramp_data 512 0 511", "qb_ramp_data 512 512 1023", "qb_ramp_complete",
                     "qb_ramp_delete 1", "qb_ramp_load 1 3 1100", "qb_ramp_data 512 0 511",
                     "qb_ramp_data 512 512 1023", "qb_ramp_data 76 1024 1099", "qb_ramp_complete"}));
    EXPECT_EQ(print.text(), "rr_download_ramp: block 2 of 3 failed, loading the ramp again\n");
}

TEST_F(Transfer, ASecondFailureEndsTheTransferAndDeletesTheSlot)
{
    // The second load fails too: its first failure is not the one returned.
    doubles::board.fail("qb_ramp_data", {0, ERR_QB_RECV_TIMEOUT, ERR_QB_RECV_FAILED});
    // The three answers span both loads: block 1 passes, block 2 times out, then the first block
    // of the reload gives ERR_QB_RECV_FAILED. The result is the timeout, the error of the first
    // load.
    EXPECT_EQ(rr_download_ramp(&si, 1, &rh, points.data()), ERR_QB_RECV_TIMEOUT);
    EXPECT_EQ(doubles::board.take(),
              (Calls{"qb_ramp_load 1 3 1100", "qb_ramp_data 512 0 511", "qb_ramp_data 512 512 1023", "qb_ramp_complete",
                     "qb_ramp_delete 1", "qb_ramp_load 1 3 1100", "qb_ramp_data 512 0 511", "qb_ramp_complete",
                     "qb_ramp_delete 1"}));

    // A failed completion or load command is no failed block: nothing is loaded again.
    doubles::board.fail("qb_ramp_complete", {ERR_QB_RECV_TIMEOUT});
    EXPECT_EQ(rr_download_ramp(&si, 3, &rh, points.data()), ERR_QB_RECV_TIMEOUT);
    Calls calls = doubles::board.take();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "qb_ramp_load 3 3 1100"), 1) << ::testing::PrintToString(calls);
    EXPECT_EQ(calls.back(), "qb_ramp_delete 3");

    // When the load command itself is refused, neither data nor a completion follows, yet the slot
    // is still deleted.
    doubles::board.fail("qb_ramp_load", {ERR_QB_COMM});
    EXPECT_EQ(rr_download_ramp(&si, 0, &rh, points.data()), ERR_QB_COMM);
    EXPECT_EQ(doubles::board.take(), (Calls{"qb_ramp_load 0 3 1100", "qb_ramp_delete 0"}));
}

TEST_F(Transfer, OnlySerialBoards)
{
    for (int32_t board : {IB_DUNLIN, IB_CAN, IB_NONE, IB_NOTNEEDED}) {
        si.instrBdType = board;
        EXPECT_EQ(rr_download_ramp(&si, 0, &rh, points.data()), ERR_WRONG_INSTR_BOARD);
        EXPECT_EQ(rr_select_board_ramp(&si, 0), ERR_WRONG_INSTR_BOARD);
    }
    // One check after the loop covers both functions on all four board types: the refusal comes
    // before any board command.
    EXPECT_TRUE(doubles::board.take().empty());
}

TEST_F(Transfer, BoardRampSelection)
{
    // The board is asked whether it is idle before the start command; a busy answer must leave the
    // running ramp alone, so the second list ends after the query.
    EXPECT_EQ(rr_select_board_ramp(&si, 2), 0);
    EXPECT_EQ(doubles::board.take(), (Calls{"qb_ramp_idle", "qb_ramp_start 2"}));
    doubles::board.idle = {0};
    EXPECT_EQ(rr_select_board_ramp(&si, 2), ERR_RAMP_BUSY);
    EXPECT_EQ(doubles::board.take(), (Calls{"qb_ramp_idle"}));
}

class CanPifoc : public ::testing::Test {
protected:
    void SetUp() override
    {
        doubles::board.reset();
        si.instrBdType = IB_CAN;
        si.systemType = SYSTEM_CRESTA_7000;
        // si only borrows pifoc and the vector's storage. Resizing ramps after this point could
        // leave rampInfo dangling.
        si.pifocInfo = &pifoc;
        ramps.resize(3);
        si.rampInfo = ramps.data();
        si.nRamps = 3;
    }
    sysInfo si{};
    pifocInfo pifoc{};
    std::vector<rampInfo> ramps;
};

TEST_F(CanPifoc, OffsetFromTheFirstBipolarRamp)
{
    ramps[0].rh.polar = 'u';
    ramps[0].rh.offset = 30000;
    ramps[1].rh.polar = 'b';
    // Two bipolar ramps with different offsets show that the first one in the table, 34000, wins
    // over 36000, while the unipolar offset still comes from ramp 0.
    ramps[1].rh.offset = 34000;
    ramps[2].rh.polar = 'b';
    ramps[2].rh.offset = 36000;
    EXPECT_EQ(rr_set_can_pifoc_offset(&si), 0);
    EXPECT_EQ(pifoc.scanType, SCAN_BIPOLAR);
    EXPECT_EQ(pifoc.currentOffset, 34000);
    EXPECT_EQ(pifoc.bipolarOffset, 34000);
    EXPECT_EQ(pifoc.unipolarOffset, 30000);
    EXPECT_EQ(pifoc.mode, 1);
    EXPECT_EQ(pifoc.noTimeModel, 1);
    EXPECT_EQ(doubles::board.take(), (Calls{"can_write_pifoc_offset 34000 1"}));

    // With polarities u, u, p no bipolar ramp is left: the first unipolar offset, 30000, becomes
    // current, and bipolarOffset must drop from 34000 to 0 instead of keeping the earlier result.
    ramps[1].rh.polar = 'u';
    ramps[2].rh.polar = 'p';
    EXPECT_EQ(rr_set_can_pifoc_offset(&si), 0);
    EXPECT_EQ(pifoc.scanType, SCAN_UNIPOLAR);
    EXPECT_EQ(pifoc.currentOffset, 30000);
    EXPECT_EQ(pifoc.bipolarOffset, 0);
    EXPECT_EQ(pifoc.mode, -1);

    // A table whose ramps are all neither 'b' nor 'u' gives the same error as no table.
    ramps[0].rh.polar = ramps[1].rh.polar = 'p';
    EXPECT_EQ(rr_set_can_pifoc_offset(&si), ERR_NO_RAMP_INFO);
    si.rampInfo = nullptr;
    EXPECT_EQ(rr_set_can_pifoc_offset(&si), ERR_NO_RAMP_INFO);
    // The faults pile up on purpose: rampInfo is still null here, so the result shows that
    // pifocInfo is checked before the ramps, and the next step that the system type is checked
    // before both.
    si.pifocInfo = nullptr;
    EXPECT_EQ(rr_set_can_pifoc_offset(&si), ERR_INVALID_PARAM);
    si.systemType = SYSTEM_HVT_CAN;
    EXPECT_EQ(rr_set_can_pifoc_offset(&si), ERR_WRONG_SYSTEM_TYPE);
}

TEST_F(CanPifoc, ReadyWaitPolls20Times)
{
    pl_set_time_scale(1000.0);
    doubles::board.busy = {1, 1, 0};
    EXPECT_EQ(rr_wait_ramp_ready(&si), 0);
    EXPECT_EQ(doubles::board.take().size(), 3u);
    // 30 busy answers outnumber the 20 polls allowed, so it is the limit that ends the wait, not
    // the end of the list.
    doubles::board.busy = std::deque<uint8_t>(30, 1);
    EXPECT_EQ(rr_wait_ramp_ready(&si), ERR_RAMP_WAIT_TIMEOUT);
    EXPECT_EQ(doubles::board.take().size(), 20u);
    doubles::board.fail("can_read_ramp_status", {ERR_CAN_TIMEOUT});
    EXPECT_EQ(rr_wait_ramp_ready(&si), ERR_CAN_TIMEOUT);
    si.systemType = SYSTEM_HVT_CAN;
    EXPECT_EQ(rr_wait_ramp_ready(&si), ERR_WRONG_SYSTEM_TYPE);
    // The time scale outlives the fixture, so it is put back for the tests that follow.
    pl_set_time_scale(1.0);
}

}  // namespace
