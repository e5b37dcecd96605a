// The PIFOC functions of BASIC on the world's VOVE board: xr_pzt_ctrl switches scan type and
// offset, xr_ramp_start starts the entry's slot, xr_ramp_abort stops it and returns to the offset;
// board refusals become library errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>

#include "basic/host.h"
#include "config/si_enums.h"
#include "config/si_subrec.h"
#include "config/sysinfo.h"
#include "console/functions/inst_func_ids.h"
#include "console/system/select_system.h"
#include "core/dirs.h"
#include "core/err.h"
#include "core/hooks.h"
#include "hw/serial_board/ur_protocol.h"
#include "instrument/ramps/ramp_records.h"
#include "instrument/ramps/rr_slots.h"
#include "support/ramp_fixture.h"
#include "support/board_world.h"
#include "console_fixture.h"

namespace {

class PifocFuncs : public ConsoleFixture {
protected:
    void SetUp() override
    {
        ConsoleFixture::SetUp();
        u_dirs_forget();
        std::filesystem::create_directories(dir / "ramps");
        ASSERT_TRUE(boards.start()) << boards.error();
        SelectFirstSystem(0);
        ASSERT_EQ(sip, boards.record(IB_VOVE));
        sip->systemType = SYSTEM_BOREL_VOVE;
        sip->instrBdSwVers = 5;
        sip->pztType = QB1_PZT_PIFOC;
        ASSERT_EQ(si_alloc_pifoc_info(sip), 0);
        sip->pifocInfo->id = 4;
        sip->pifocInfo->bipolarOffset = 34000;
        sip->pifocInfo->unipolarOffset = 30000;
        sip->pifocInfo->currentOffset = 34000;
        sip->pifocInfo->noTimeModel = 1;
        sip->instrumentOn = 1;   // the scanner is switched only on an instrument that is on
        sip->rampInfo = static_cast<rampInfo *>(u_calloc_hook(1, sizeof(rampInfo)));
        // A SWLI ramp loaded into a board slot through the product's transfer.
        rampfix::Ramp r = rampfix::swli(10.2f, 100.0f, 4);
        sip->rampInfo[0].rh = r.h;
        sip->rampInfo[0].data = static_cast<uint16_t *>(u_calloc_hook(r.points.size(), sizeof(uint16_t)));
        std::copy(r.points.begin(), r.points.end(), sip->rampInfo[0].data);
        sip->rampInfo[0].slot = RAMP_SLOT_NONE;
        sip->nRamps = 1;
        ASSERT_EQ(rr_load_ramp(sip, 0), 0) << print.text();
    }
    void TearDown() override
    {
        if (sip) {
            if (sip->rampInfo)
                u_free_hook(sip->rampInfo[0].data);
            u_free_hook(sip->rampInfo);
            sip->rampInfo = nullptr;
            sip->nRamps = 0;
            u_free_hook(sip->pifocInfo);
            sip->pifocInfo = nullptr;
        }
        // The board world's device names are not the record's to free.
        for (sysInfo &s : si_records) {
            if (s.instrHandle != SI_HANDLE_CLOSED)
                ur_closeQB(&s.instrHandle);
            s.instrDevice = nullptr;
        }
        u_dirs_forget();
        ConsoleFixture::TearDown();
    }
    void call1(int32_t id, int32_t a) { ApplyInstFunc1(id, &result_, &a); }
    void call2(int32_t id, int32_t a, int32_t b) { ApplyInstFunc2(id, &result_, &a, &b); }

    scratch::Dir dir;
    scratch::Env env{"WX_CONFIG_DIR", dir.path()};
    BoardWorld boards;
    int32_t result_ = 0;
};

}  // namespace

TEST_F(PifocFuncs, PztControlRampStartAndAbort)
{
    EXPECT_NO_THROW(call2(FN_XR_PZT_CTRL, QB1_PZT_PIFOC, SCAN_UNIPOLAR)) << print.text();
    EXPECT_EQ(boards.state(IB_VOVE, "pifoc_level"), 30000);
    EXPECT_EQ(sip->pifocInfo->scanType, SCAN_UNIPOLAR);
    EXPECT_NO_THROW(call2(FN_XR_PZT_CTRL, QB1_PZT_TRIPLE, SCAN_NONE)) << print.text();
    EXPECT_EQ(boards.state(IB_VOVE, "pzt_type"), QB1_PZT_TRIPLE);
    EXPECT_EQ(sip->pztType, QB1_PZT_TRIPLE);
    EXPECT_NO_THROW(call2(FN_XR_PZT_CTRL, QB1_PZT_PIFOC, SCAN_BIPOLAR)) << print.text();
    EXPECT_EQ(boards.state(IB_VOVE, "pifoc_level"), 34000);

    EXPECT_NO_THROW(call1(FN_XR_RAMP_START, 0)) << print.text();
    EXPECT_EQ(boards.state(IB_VOVE, "ramp_starts"), 1);
    EXPECT_GT(sip->rampInfo[0].lastUsed, 0);
    boards.forget();
    EXPECT_NO_THROW(call1(FN_XR_RAMP_ABORT, 1)) << print.text();
    EXPECT_EQ(boards.state(IB_VOVE, "pifoc_level"), 34000);
    EXPECT_FALSE(boards.sent(IB_VOVE).empty());
}

TEST_F(PifocFuncs, RefusalsAreLibraryErrors)
{
    EXPECT_TRUE(raises([&] { call1(FN_XR_RAMP_START, 5); }, 114, wx(ERR_INVALID_PARAM)));
    // A type or scan type the record and the board's byte would not agree on: nothing changes.
    boards.forget();
    const std::pair<int32_t, int32_t> refused[] = {{257, 1}, {0, 0}, {QB1_PZT_TRIPLE, 258}, {QB1_PZT_PIFOC, -1}};
    for (auto [type, scan] : refused) {
        SCOPED_TRACE(std::to_string(type) + " " + std::to_string(scan));
        EXPECT_TRUE(raises([&] { call2(FN_XR_PZT_CTRL, type, scan); }, 114, wx(ERR_PARAM_OUT_OF_RANGE)));
        EXPECT_EQ(sip->pztType, QB1_PZT_PIFOC);
        EXPECT_EQ(sip->pifocInfo->currentOffset, 34000);
    }
    EXPECT_TRUE(boards.sent(IB_VOVE).empty());
    sip->instrBdType = IB_CAN;
    EXPECT_TRUE(raises([&] { call2(FN_XR_PZT_CTRL, 1, 1); }, 114, wx(ERR_WRONG_INSTR_BOARD)));
    EXPECT_TRUE(raises([&] { call1(FN_XR_RAMP_ABORT, 0); }, 114, wx(ERR_WRONG_INSTR_BOARD)));
    sip->instrBdType = IB_VOVE;
}

// With the instrument off, a change of PZT type would power the PZT on again and an offset would drive
// the PIFOC: the function refuses before it reaches the board.
TEST_F(PifocFuncs, TheScannerIsNotSwitchedWhileTheInstrumentIsOff)
{
    sip->instrumentOn = 0;
    boards.forget();
    EXPECT_TRUE(raises([&] { call2(FN_XR_PZT_CTRL, QB1_PZT_TRIPLE, SCAN_NONE); }, 112,
                       "Instrument is off (reset inst 1)"));
    EXPECT_TRUE(raises([&] { call2(FN_XR_PZT_CTRL, QB1_PZT_PIFOC, SCAN_UNIPOLAR); }, 112,
                       "Instrument is off (reset inst 1)"));
    EXPECT_EQ(sip->pztType, QB1_PZT_PIFOC);
    EXPECT_TRUE(boards.sent(IB_VOVE).empty());
}
