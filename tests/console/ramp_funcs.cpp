// The ramp functions of BASIC: rr_get_ramp_info, rr_get_ramp_index, rr_adjust_ramp_slope,
// rr_ramp_start, rr_ramp_wait and rr_gen_pmi_ramp on a new entry, with recording doubles of the board.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basic/symbol.h"
#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "console/symbols/diag_records.h"
#include "console/functions/inst_func_ids.h"
#include "basic/host.h"
#include "console/system/select_system.h"
#include "console/symbols/symbol_bindings.h"
#include "core/dirs.h"
#include "core/err.h"
#include "instrument/ramps/rr_registry.h"
#include "platform/clock.h"
#include "support/board_doubles.h"
#include "support/ramp_fixture.h"
#include "console_fixture.h"

using Calls = std::vector<std::string>;

namespace {

// Runs the ramp functions against recorded board calls and a scratch ramp directory holding one
// 13-bucket and one 5-bucket PMI ramp. SetUp selects the record before binding the symbols to it,
// and TearDown restores the process-wide clock scale and forgets the directories again.
class RampFuncs : public ConsoleFixture {
protected:
    void SetUp() override
    {
        ConsoleFixture::SetUp();
        doubles::board.reset();
        u_dirs_forget();
        pl_set_time_scale(1000.0);
        SelectFirstSystem(0);
        BindSystemRecordSymbols(sip);
        sip->exists = 1;
        sip->systemType = SYSTEM_DUNLIN;
        sip->instrBdType = IB_DUNLIN;
        sip->systemSerial = 7;
        sip->rampConfig = nullptr;
        rampfix::write(dir / "p13.p7", rampfix::pmi(13, 7, 0.125f));
        rampfix::Ramp five = rampfix::pmi(5, 7);
        // Sets the 5-bucket ramp apart from the other, so that a lookup by skip can match it and
        // the copy into sip->grabSkip shows.
        five.h.grabSkip = 1;
        rampfix::write(dir / "p5.p7", five);
    }
    void TearDown() override
    {
        pl_set_time_scale(1.0);
        u_dirs_forget();
        ConsoleFixture::TearDown();
    }
    int index(int32_t type, int32_t buckets, double len, int32_t mux, double rate, int32_t skip)
    {
        // -99 is neither an entry index nor the -1 of a failed lookup, so a result left unwritten
        // would show up in the tests.
        int32_t result = -99;
        EXPECT_EQ(ApplyInstFunc6(FN_RR_GET_RAMP_INDEX, &result, &type, &buckets, &len, &mux, &rate, &skip), 1);
        return result;
    }
    int32_t result_ = 0;
    scratch::Dir dir;
    // Declared after dir, whose path it needs; both are constructed before SetUp runs, so the
    // directory is in place when the ramps are first looked up.
    scratch::Env ramps{"WX_RAMPS_DIR", dir.path()};
    scratch::Env keep{RR_KEEP_LOADED_VAR, std::nullopt};
};

TEST_F(RampFuncs, GetRampInfoSelectsTheFirstEntry)
{
    EXPECT_EQ(ApplyInstFunc0(FN_RR_GET_RAMP_INFO, &result_), 1);
    ASSERT_EQ(sip->nRamps, 2);
    EXPECT_EQ(sip->rampIndex, 0);
    // Comparing addresses proves that the symbol reads the live entry in the list, not a copy or
    // an earlier list.
    EXPECT_EQ(FindSymbol("rh.nBuckets")->value.v.ptr, &sip->rampInfo[0].rh.nBuckets);
    EXPECT_EQ(print.text(), "Ramp directory: " + dir.path() +
                                "\nChecking all files in ramp directory\nLoaded ramp file \"p13.p7\"\n"
                                "Loaded ramp file \"p5.p7\"\nRamp data sets:\n    2 Total\n    2 Loaded\n"
                                "    0 Derived\n    0 SWLI\n    0 BTW\n    2 PMI\n");

    // No ramps: no error, nothing selected, ri. and rh. read zeros.
    std::filesystem::remove(dir / "p13.p7");
    std::filesystem::remove(dir / "p5.p7");
    // The second call rebuilds the list from the emptied directory, so the symbols must leave the
    // old entries and move to emptyRampInfo.
    EXPECT_EQ(ApplyInstFunc0(FN_RR_GET_RAMP_INFO, &result_), 1);
    EXPECT_EQ(sip->rampIndex, -1);
    EXPECT_EQ(FindSymbol("rh.nBuckets")->value.v.ptr, &emptyRampInfo.rh.nBuckets);

    // Any other failure is a library error.
    sip->systemType = SYSTEM_BOREL_XR;
    EXPECT_TRUE(raises([&] { ApplyInstFunc0(FN_RR_GET_RAMP_INFO, &result_); }, 114, wx(ERR_WRONG_SYSTEM_TYPE)));
    EXPECT_EQ(sip->rampIndex, -1);
}

TEST_F(RampFuncs, GetRampIndexSelectsTheEntryFound)
{
    ApplyInstFunc0(FN_RR_GET_RAMP_INFO, &result_);
    // These starting values differ from what a match would set (index 0, skip 1, 5 frames), so
    // both an unwanted change and a missing one are visible.
    sip->rampIndex = 1;
    sip->grabSkip = 0;
    di.nFrames = 3;
    EXPECT_EQ(index(RAMP_PMI, 9, 0.0, -1, 30.0, -1), -1);
    EXPECT_EQ(sip->rampIndex, 1) << "no match changes nothing";
    EXPECT_EQ(di.nFrames, 3);
    EXPECT_EQ(index(RAMP_PMI, 5, 0.0, 0, 30.0, 1), 0);  // sorted: the 5-bucket ramp first
    EXPECT_EQ(sip->rampIndex, 0);
    EXPECT_EQ(di.nFrames, 5);
    EXPECT_EQ(sip->grabSkip, 1);
    EXPECT_EQ(FindSymbol("ri.rampGain")->value.v.ptr, &sip->rampInfo[0].rampGain);
    // The length and rate of 0.0 and the mux and skip of -1 do not rule the 13-bucket entry out;
    // type and bucket count are enough to find it.
    EXPECT_EQ(index(RAMP_PMI, 13, 0.0, -1, 0.0, -1), 1);
}

TEST_F(RampFuncs, StartWaitAndSlope)
{
    ApplyInstFunc0(FN_RR_GET_RAMP_INFO, &result_);
    int32_t slot = 2;
    EXPECT_EQ(ApplyInstFunc1(FN_RR_RAMP_START, &result_, &slot), 1);
    EXPECT_EQ(doubles::board.take(), (Calls{"dunlin_ramp_start 2"}));
    int32_t seconds = 2;
    // A hundred busy answers are more than the wait can use up. It gives up after 40 board calls,
    // which for 2 seconds comes to one every 50 ms.
    doubles::board.idle = std::deque<uint8_t>(100, 0);
    EXPECT_TRUE(raises([&] { ApplyInstFunc1(FN_RR_RAMP_WAIT, &result_, &seconds); }, 114, wx(ERR_RAMP_WAIT_TIMEOUT)));
    EXPECT_EQ(doubles::board.take().size(), 40u);
    // Busy once, then idle: the wait must return normally on the second answer.
    doubles::board.idle = {0, 1};
    EXPECT_EQ(ApplyInstFunc1(FN_RR_RAMP_WAIT, &result_, &seconds), 1);

    double factor = 2.0;
    // A missing selection is caught with error 105 before any entry is indexed; the wrong ramp
    // type further down is a library error, 114.
    sip->rampIndex = -1;
    EXPECT_TRUE(raises([&] { ApplyInstFunc1(FN_RR_ADJUST_RAMP_SLOPE, &result_, &factor); }, 105,
                       "No ramp selected (si.rampIndex < 0)"));
    sip->rampIndex = 0;
    EXPECT_TRUE(raises([&] { ApplyInstFunc1(FN_RR_ADJUST_RAMP_SLOPE, &result_, &factor); }, 114,
                       wx(ERR_INVALID_PARAM)));
    // The message is 52 characters long with its newline. Only the tail is compared because the
    // ramp listing printed earlier is still in the text.
    EXPECT_EQ(print.text().substr(print.text().size() - 52), "rr_adjust_ramp_slope: ramp must be type SWLI or BTW\n");
    sip->rampInfo[0].rh.rampType = RAMP_SWLI;
    sip->rampInfo[0].rh.rampSlope = 81.0f;
    EXPECT_EQ(ApplyInstFunc1(FN_RR_ADJUST_RAMP_SLOPE, &result_, &factor), 1);
    // The factor multiplies the stored slope: 81 * 2.0 = 162, exact in a float.
    EXPECT_EQ(sip->rampInfo[0].rh.rampSlope, 162.0f);

    // Checks only that the three arguments get through to the library, not what it answers.
    int32_t a = 1, b = 2, c = 3;
    EXPECT_TRUE(reaches_library([&] { ApplyInstFunc3(FN_RR_RAMP_MOD, &result_, &a, &b, &c); }));
}

// rr_gen_pmi_ramp for a bucket count the list has no ramp of: the new entry takes the gain and triple
// gains of the nearest PMI ramp (the 5-bucket one for 8 buckets); a bucket count the generator refuses,
// or no PMI ramp in the list, refuses the generation without growing the list.
TEST_F(RampFuncs, GenerationOnANewEntryTakesTheGainsOfTheNearestPmiRamp)
{
    ApplyInstFunc0(FN_RR_GET_RAMP_INFO, &result_);
    ASSERT_EQ(sip->nRamps, 2);
    // The demo camera: 30 frames a second of 525 lines of 800 clocks at 12.6 MHz.
    sip->cameraRate = 30.0;
    // 12.6 MHz over 800 clocks gives 15750 lines a second, or 525 per frame at 30 frames;
    // cameraVPeriod is set to twice that, 1050.
    sip->cameraPClock = 12.6;
    sip->cameraHPeriod = 800;
    sip->cameraVPeriod = 1050;
    sip->wavelen[0].mean = 0.6328;
    const int32_t five = sip->rampInfo[0].rh.nBuckets == 5 ? 0 : 1;
    // Distinctive gains on the donor only: 8 is 3 buckets away from 5 but 5 away from 13, so a
    // wrong choice of donor would not yield 1750 and 0.75.
    sip->rampInfo[five].rampGain = 1750;
    sip->rampInfo[five].rh.rampTriple[1] = 0.75f;
    int32_t buckets = 8;
    double lin = 0.0, trim = 0.0;
    EXPECT_EQ(ApplyInstFunc3(FN_RR_GEN_PMI_RAMP, &result_, &buckets, &lin, &trim), 1) << print.text();
    ASSERT_EQ(sip->nRamps, 3);
    // Taken only after the call, since growing the list may move its entries.
    const rampInfo &made = sip->rampInfo[2];
    EXPECT_EQ(sip->rampIndex, 2);
    EXPECT_EQ(made.rh.nBuckets, 8);
    EXPECT_EQ(made.rampGain, 1750);
    // The donor's current gain also becomes the default of the new entry; the test never changed
    // the donor's own default.
    EXPECT_EQ(made.rh.rampGainDflt, 1750);
    EXPECT_EQ(made.rh.rampTriple[0], 1.0f);
    EXPECT_EQ(made.rh.rampTriple[1], 0.75f);
    EXPECT_EQ(made.rh.rampTriple[2], 1.0f);

    // A generation the generator refuses leaves the list as it was.
    buckets = 9;
    // PMI donors are still in the list, so this refusal concerns the bucket count itself, unlike
    // the ERR_NO_RAMP_INFO below.
    EXPECT_TRUE(raises([&] { ApplyInstFunc3(FN_RR_GEN_PMI_RAMP, &result_, &buckets, &lin, &trim); }, 114,
                       wx(ERR_INVALID_PARAM)));
    EXPECT_EQ(sip->nRamps, 3);
    EXPECT_EQ(sip->rampIndex, 2);

    // Retypes all three entries, including the one just generated, because a single remaining PMI
    // ramp could serve as donor.
    for (int32_t i = 0; i < sip->nRamps; ++i)
        sip->rampInfo[i].rh.rampType = RAMP_SWLI;
    // The check below compares the whole text, so earlier output has to go first.
    print.clear();
    buckets = 7;
    EXPECT_TRUE(raises([&] { ApplyInstFunc3(FN_RR_GEN_PMI_RAMP, &result_, &buckets, &lin, &trim); }, 114,
                       wx(ERR_NO_RAMP_INFO)));
    EXPECT_EQ(print.text(), "rr_gen_pmi_ramp: no PMI ramp in the list to take the gains of a 7-bucket ramp from\n");
    EXPECT_EQ(sip->nRamps, 3);
}

}  // namespace
