// Ramp selection and the instrument's ramp slots, against recording doubles of the board operations:
// matching, loads by board family with least-recently-used eviction, gains, slope changes, start,
// delete, waits, ramp IDs and standard names.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "support/board_doubles.h"
#include "config/si_subrec.h"
#include "core/err.h"
#include "core/hooks.h"
#include "instrument/ramps/rr_config.h"
#include "instrument/ramps/rr_slots.h"
#include "platform/clock.h"
#include "support/scratch.h"

using Calls = std::vector<std::string>;

namespace {

// A system record with a list of ramps whose points are owned here.
class Slots : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The board double is one object shared by the whole test program, so the calls and
        // scripted answers an earlier test left behind have to go before this one starts.
        doubles::board.reset();
        pl_set_time_scale(1000.0);
        si.exists = 1;
        // Dunlin is only the starting point. Tests of other boards overwrite instrBdType and
        // systemType, and these two together choose the path a load, gain change or wait takes.
        si.instrBdType = IB_DUNLIN;
        si.systemType = SYSTEM_DUNLIN;
        // memset fills byte by byte. That gives RAMP_SLOT_NONE in every entry because the entries
        // are one byte wide: an unused one reads back as 255 in the eviction test.
        std::memset(si.loadedRamps, RAMP_SLOT_NONE, sizeof si.loadedRamps);
        list.reserve(300);  // entries stay where they are while a test holds them
    }
    void TearDown() override { pl_set_time_scale(1.0); }

    // Appends a PMI ramp of n points (or a scanning one) with its own ID.
    rampInfo &add(int32_t type = RAMP_PMI, int32_t buckets = 5, int32_t n = 100)
    {
        // Every point is 1000, which is where the 1000s in the recorded data calls come from.
        points.emplace_back(static_cast<size_t>(n), uint16_t{1000});
        rampInfo e{};
        e.rh.rampType = type;
        e.rh.nBuckets = buckets;
        e.rh.nPoints = n;
        // The ID is the index plus one, so the two differ. A check that finds 5 in loadedRamps
        // therefore means entry 4.
        e.rh.rampID = static_cast<int32_t>(list.size()) + 1;
        e.rh.cameraRate = 30.0f;
        e.rh.sampleClkFreq = 15.0f;
        e.rh.updateRate = 666;
        e.rh.rampTriple[0] = e.rh.rampTriple[1] = e.rh.rampTriple[2] = 1.0f;
        e.slot = RAMP_SLOT_NONE;
        e.rampGain = 2048;
        std::snprintf(e.fileName, sizeof e.fileName, "r%zu", list.size());
        list.push_back(e);
        // Each call sets the data pointer of the whole list again, so a pointer a test has cleared
        // comes back with the next add().
        for (size_t i = 0; i < list.size(); ++i)
            list[i].data = points[i].data();
        // The system record borrows the list's storage. It has to be set again after each append,
        // together with the count that bounds the valid indexes.
        si.rampInfo = list.data();
        si.nRamps = static_cast<int32_t>(list.size());
        return list.back();
    }

    sysInfo si{};
    // list and points run in parallel: entry i plays points[i]. A test that empties one must empty
    // the other, or add() pairs entries with the wrong points.
    std::vector<rampInfo> list;
    std::vector<std::vector<uint16_t>> points;
    // The checks compare the whole captured text, so a test that has already made something print
    // clears it before expecting the next message.
    scratch::CapturePrint print;
};

TEST_F(Slots, MatchingAndItsReasons)
{
    // An entry of raw type 11 answers a request for RAMP_PMI, and its reason text labels it PMI.
    // The second case shows that a request for 11 itself does not match.
    add(11, 5);                 // 0: PMI of type 11
    add(RAMP_BTW, 0).rh.scanLen = 10.0f;   // 1
    add(RAMP_SWLI, 0).rh.scanLen = 10.2f;  // 2
    list[2].rh.cameraRate = 30.09f;
    char reason[RR_REASON_SIZE];
    // A mux or skip of -1 and a len or rate of 0 set no condition. Entry 1, for example, has a
    // scan length of 10 and a rate of 30 and still matches a request with both at 0.
    struct Case {
        int32_t index, type, buckets;
        // The scan length is compared with a tolerance. Against 10.2, requests of 9.5 and 11.0
        // match (0.7 and 0.8 away), while 9.0 and 11.5 do not (1.2 and 1.3 away).
        double len;
        int32_t mux;
        // The rate has a narrower tolerance: 30.09 passes for 30 (0.09 away) but not for 30.2
        // (0.11 away).
        double rate;
        int32_t skip;
        const char *reason;
    } cases[] = {
        {0, RAMP_PMI, 5, 0, -1, 30, -1, ""},
        {0, 11, 5, 0, -1, 30, -1, "ramp rampType = 11 (PMI)  expected 11 (PMI)"},
        {1, RAMP_BTW, 0, 0, -1, 0, -1, ""},
        {1, RAMP_SWLI, 0, 0, -1, 0, -1, "ramp rampType = 17 (BTW)  expected 0 (SWLI)"},
        {2, RAMP_SWLI, 0, 9.5 + 0.2, -1, 30, 0, ""},
        {2, RAMP_SWLI, 0, 9.5, -1, 30.0, 0, ""},
        {2, RAMP_SWLI, 0, 11.0, -1, 30.0, 0, ""},
        {2, RAMP_SWLI, 0, 9.0, -1, 30.0, 0, "ramp scanLen = 10.2  expected scanLen = 9"},
        {2, RAMP_SWLI, 0, 11.5, -1, 30.0, 0, "ramp scanLen = 10.2  expected scanLen = 11.5"},
        {2, RAMP_SWLI, 0, 0.0, -1, 30.0, 0, ""},
        {2, RAMP_SWLI, 0, 0.0, -1, 30.2, 0, "ramp cameraRate = 30.09  expected cameraRate = 30.2"},
        {0, RAMP_PMI, 7, 0, -1, 30, -1, "ramp nBuckets = 5  expected nBuckets = 7"},
        {0, RAMP_PMI, 5, 0, 1, 30, -1, "ramp rampMux = 0  expected rampMux = 1"},
        {0, RAMP_PMI, 5, 0, -1, 30, 2, "ramp grabSkip = 0  expected grabSkip = 2"},
        {0, 21, 5, 0, -1, 30, -1, "expected rampType = 21 is invalid"},
        {3, RAMP_PMI, 5, 0, -1, 30, -1, "invalid rampIndex"},
    };
    for (const Case &c : cases) {
        int32_t m = rr_ramp_matches(&si, c.index, c.type, c.buckets, c.len, c.mux, c.rate, c.skip, reason);
        // The reason doubles as the expected result: a match leaves it empty and a mismatch always
        // fills it in. The buffer is reused, so a match must also wipe the text of the case
        // before.
        EXPECT_EQ(m, c.reason[0] ? 0 : 1) << c.reason;
        EXPECT_STREQ(reason, c.reason);
    }
    // A rate or scan length that is not a number matches nothing.
    list[0].rh.cameraRate = std::nanf("");
    // Comparisons with NaN are false, so a test of the form "difference greater than the
    // tolerance" would let such an entry through. The match has to be written so that NaN fails
    // it.
    EXPECT_EQ(rr_ramp_matches(&si, 0, RAMP_PMI, 5, 0, -1, 30, -1, reason), 0);
    EXPECT_STREQ(reason, "ramp cameraRate = nan  expected cameraRate = 30");
    list[0].rh.cameraRate = 30.0f;
    list[2].rh.scanLen = std::nanf("");
    EXPECT_EQ(rr_ramp_matches(&si, 2, RAMP_SWLI, 0, 10.0, -1, 30, 0, reason), 0);
    EXPECT_STREQ(reason, "ramp scanLen = nan  expected scanLen = 10");
    list[2].rh.scanLen = 10.2f;
    // add() leaves the entry's board type at zero, which the Dunlin system accepted in the cases
    // above. An entry that names a different board is turned down even when all else fits.
    list[0].rh.instrBdType = IB_HVT;
    EXPECT_EQ(rr_ramp_matches(&si, 0, RAMP_PMI, 5, 0, -1, 30, -1, reason), 0);
    EXPECT_STREQ(reason, "ramp instrBdType = 3  expected instrBdType = 5");
    // The board type is still the wrong one here, yet the reason names the ramp type: an invalid
    // type is reported before a board mismatch.
    list[0].rh.rampType = 40;
    EXPECT_EQ(rr_ramp_matches(&si, 0, RAMP_PMI, 5, 0, -1, 30, -1, reason), 0);
    EXPECT_STREQ(reason, "ramp rampType = 40 is invalid");
    EXPECT_EQ(rr_ramp_matches(nullptr, 0, RAMP_PMI, 5, 0, -1, 30, -1, reason), 0);
    EXPECT_STREQ(reason, "invalid sysInfo");

    // Entry 0 now has an invalid type and entry 1 is BTW, so the search has to pass over both to
    // reach entry 2. It answers -1 when nothing fits, and also when the system record is marked as
    // not existing.
    EXPECT_EQ(rr_get_ramp_index(&si, RAMP_SWLI, 0, 10.0, -1, 30.0, 0), 2);
    EXPECT_EQ(rr_get_ramp_index(&si, RAMP_SWLI, 0, 20.0, -1, 30.0, 0), -1);
    si.exists = 0;
    EXPECT_EQ(rr_get_ramp_index(&si, RAMP_SWLI, 0, 10.0, -1, 30.0, 0), -1);
}

// The entry whose gains a new PMI ramp takes: a PMI entry of the multiplexer and board with a gain of
// 1 to 4095 and a triple gain, of the nearest bucket count, the first among equals.
TEST_F(Slots, TheEntryANewPmiRampTakesItsGainsFrom)
{
    EXPECT_EQ(rr_nearest_gain_index(&si, 8, 0), -1) << "no list";
    add(RAMP_SWLI, 0);          // 0: not PMI
    add(RAMP_PMI, 7).rampGain = 0;          // 1: no gain
    rampInfo &flat = add(RAMP_PMI, 7);      // 2: no triple gain
    flat.rh.rampTriple[0] = flat.rh.rampTriple[1] = flat.rh.rampTriple[2] = 0.0f;
    add(RAMP_PMI, 8).rh.rampMux = 1;        // 3: the other multiplexer
    add(RAMP_PMI, 9).rh.instrBdType = IB_HVT;   // 4: another board's
    // Each of the entries so far fails exactly one condition, so an answer other than -1 would
    // point to the condition that was not applied.
    EXPECT_EQ(rr_nearest_gain_index(&si, 8, 0), -1);
    add(RAMP_PMI, 13);          // 5
    add(RAMP_PMI, 5);           // 6
    add(RAMP_PMI, 11);          // 7
    add(RAMP_PMI, 11);          // 8
    // For 8 buckets, entries 6 (5 buckets), 7 and 8 (11 each) are all 3 away, so the first, 6,
    // wins. For 12, entries 5 (13) and 7 (11) are both 1 away and 5 comes first. A multiplexer of
    // -1 accepts either, which lets in entry 3 with its exact 8.
    struct Case {
        int32_t buckets, mux, index;
    } cases[] = {{8, 0, 6}, {7, 0, 6}, {12, 0, 5}, {10, 0, 7}, {11, 0, 7}, {8, 1, 3}, {8, -1, 3}};
    for (const Case &c : cases)
        EXPECT_EQ(rr_nearest_gain_index(&si, c.buckets, c.mux), c.index) << c.buckets << " buckets, mux " << c.mux;
    // Entry 1 has exactly the 7 buckets asked for and now a triple gain as well, so only the 4096
    // keeps it out and the choice falls to entry 6, which is 2 away.
    list[1].rampGain = 4096;
    list[1].rh.rampTriple[0] = 0.5f;
    EXPECT_EQ(rr_nearest_gain_index(&si, 7, 0), 6) << "a gain past 4095 is none";
}

TEST_F(Slots, SlotsPerBoard)
{
    pifocInfo pifoc{};
    struct Case {
        int32_t board;
        int32_t pifoc_type;  // -1: no PIFOC record
        int32_t slots;
    } cases[] = {{IB_VOVE, -1, 12}, {IB_TFX, -1, 12}, {IB_HVT, -1, 4}, {IB_DUNLIN, -1, 4}, {IB_TRU, -1, 4},
                 {IB_CAN, -1, 4},   {IB_CAN, 0, 4},   {IB_CAN, 3, 4},  {IB_CAN, 1, 15},    {IB_CAN, 2, 100}};
    // On a CAN board the count depends on the PIFOC record: type 1 gives 15 slots and type 2 gives
    // 100, while any other type tried, or no record, gives 4.
    for (const Case &c : cases) {
        si.instrBdType = c.board;
        si.pifocInfo = c.pifoc_type < 0 ? nullptr : &pifoc;
        pifoc.pifocType = c.pifoc_type;
        EXPECT_EQ(rr_get_max_num_instr_ramps(&si), c.slots) << c.board << " " << c.pifoc_type;
    }
    si.pifocInfo = nullptr;
    si.instrBdType = IB_NOTNEEDED;
    EXPECT_EQ(rr_get_max_num_instr_ramps(&si), 0);
    // The text is compared whole, so this also shows that none of the known boards above printed a
    // message.
    EXPECT_EQ(print.text(), "rr_get_max_num_instr_ramps: unknown instrBdType 9\n");
}

TEST_F(Slots, DunlinLoadsAndEvictsTheLeastRecentlyUsed)
{
    for (int i = 0; i < 5; ++i)
        add();
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(rr_load_ramp(&si, i), 0);
    // The recorded arguments are slot, gain, update rate and point count. take() hands over the
    // calls and empties the record, so each later check sees only what came after it.
    EXPECT_EQ(doubles::board.take(), (Calls{"dunlin_ramp_load 0 2048 666 100", "dunlin_ramp_load 1 2048 666 100",
                                            "dunlin_ramp_load 2 2048 666 100", "dunlin_ramp_load 3 2048 666 100"}));
    // loadedRamps is indexed by slot and holds ramp IDs, while an entry's slot field points the
    // other way. A load has to keep the two in agreement.
    EXPECT_EQ(std::vector<int>(si.loadedRamps, si.loadedRamps + 5), (std::vector<int>{1, 2, 3, 4, 255}));

    // Already loaded: nothing is sent.
    EXPECT_EQ(rr_load_ramp(&si, 2), 0);
    EXPECT_TRUE(doubles::board.take().empty());

    // The fifth goes where the ramp started longest ago was; one never started goes first.
    list[0].lastUsed = 500;
    list[1].lastUsed = 100;
    list[2].lastUsed = 300;
    list[3].lastUsed = 200;
    // Entry 1 has the smallest lastUsed, 100, so its slot 1 is reused. The entry loses its slot
    // and the table takes the new ID, 5.
    ASSERT_EQ(rr_load_ramp(&si, 4), 0);
    EXPECT_EQ(doubles::board.take(), (Calls{"dunlin_ramp_load 1 2048 666 100"}));
    EXPECT_EQ(list[1].slot, RAMP_SLOT_NONE);
    EXPECT_EQ(list[4].slot, 1);
    EXPECT_EQ(si.loadedRamps[1], 5);
    list[4].lastUsed = 600;
    // Zero stands for never started, so entry 3 goes before entry 2, which has the smallest real
    // time, 300. Entry 1 then lands in slot 3.
    list[3].lastUsed = 0;
    ASSERT_EQ(rr_load_ramp(&si, 1), 0);
    EXPECT_EQ(doubles::board.take(), (Calls{"dunlin_ramp_load 3 2048 666 100"}));
    EXPECT_EQ(list[1].slot, 3);

    // A load that fails after an eviction (of entry 1, started at 100) leaves the evicted slot empty.
    doubles::board.fail("dunlin_ramp_load", {ERR_RAMP_LOAD});
    print.clear();
    // Entry 1 kept its lastUsed of 100 through its own eviction and reload. Loading does not count
    // as use, so it is again the oldest and the one to go.
    EXPECT_EQ(rr_load_ramp(&si, 3), ERR_RAMP_LOAD);
    EXPECT_EQ(print.text(), "rr_load_ramp failed: ERR_RAMP_LOAD\n");
    EXPECT_EQ(doubles::board.take(), (Calls{"dunlin_ramp_load 3 2048 666 100"}));
    EXPECT_EQ(list[3].slot, RAMP_SLOT_NONE);
    EXPECT_EQ(list[1].slot, RAMP_SLOT_NONE);
    EXPECT_EQ(si.loadedRamps[3], RAMP_SLOT_NONE);
}

TEST_F(Slots, AnEntryWithoutPointsIsRefused)
{
    add().data = nullptr;
    EXPECT_EQ(rr_load_ramp(&si, 0), ERR_INVALID_PARAM);
    EXPECT_EQ(print.text(), "rr_load_ramp failed: ERR_INVALID_PARAM\n");
    EXPECT_TRUE(doubles::board.take().empty());
    // With one entry in the list, 7 is past its end. An index error has its own code, apart from
    // the one for an entry without points.
    EXPECT_EQ(rr_load_ramp(&si, 7), ERR_INVALID_RAMP_INDEX);
    si.instrBdType = IB_NONE;
    EXPECT_EQ(rr_load_ramp(&si, 0), ERR_INVALID_PARAM);
}

TEST_F(Slots, LoadPathsOfTheOtherBoards)
{
    si.instrBdType = IB_TRU;
    add(RAMP_PMI, 5, 1100);
    ASSERT_EQ(rr_load_ramp(&si, 0), 0);
    // The 1100 points go out in blocks of at most 512: 512 + 512 + 76 = 1100. An opening call
    // carries the total and a closing call ends the transfer.
    EXPECT_EQ(doubles::board.take(), (Calls{"qb_ramp_load 0 1 1100", "qb_ramp_data 512 1000 1000",
                                            "qb_ramp_data 512 1000 1000", "qb_ramp_data 76 1000 1000",
                                            "qb_ramp_complete"}));

    // CAN ramp node: the table is sent whole, zeros after the points.
    list[0].slot = RAMP_SLOT_NONE;
    // The entry's slot and the table are reset together so that the same entry counts as not
    // loaded. Otherwise the next load would find it in place and send nothing.
    std::memset(si.loadedRamps, RAMP_SLOT_NONE, sizeof si.loadedRamps);
    si.instrBdType = IB_CAN;
    si.systemType = SYSTEM_CRESTA_7000;
    ASSERT_EQ(rr_load_ramp(&si, 0), 0);
    // The rate is sent in hertz, while sampleClkFreq is in kilohertz: 15.0 becomes 15000.
    EXPECT_EQ(doubles::board.take(),
              (Calls{"can_write_ramp_data 0 1000 0", "can_write_ramp_trigger 0", "can_write_ramp_rate 0 15000"}));

    // CAN PZT node: the ramp's multiplexer is taken over.
    list[0].slot = RAMP_SLOT_NONE;
    std::memset(si.loadedRamps, RAMP_SLOT_NONE, sizeof si.loadedRamps);
    si.systemType = SYSTEM_HVT_CAN;
    list[0].rh.rampMux = 1;
    ASSERT_EQ(rr_load_ramp(&si, 0), 0);
    EXPECT_EQ(si.rampMux, 1);
    EXPECT_EQ(doubles::board.take(), (Calls{"can_write_pztramp_data 0 1100", "can_write_pztramp_trigger 0",
                                            "can_write_pztramp_rate 0 15000"}));
    list[0].slot = RAMP_SLOT_NONE;
    std::memset(si.loadedRamps, RAMP_SLOT_NONE, sizeof si.loadedRamps);
    // Only multiplexers 0 and 1 are tried with success. A value of 2 is refused before anything is
    // sent, as the empty record at the end of the test confirms.
    list[0].rh.rampMux = 2;
    EXPECT_EQ(rr_load_ramp(&si, 0), ERR_INVALID_PARAM);

    // CAN systems without either node: only those that need no load accept it.
    list[0].rh.rampMux = 0;
    si.systemType = SYSTEM_TFXSI_CAN;
    EXPECT_EQ(rr_load_ramp(&si, 0), 0);
    list[0].slot = RAMP_SLOT_NONE;
    std::memset(si.loadedRamps, RAMP_SLOT_NONE, sizeof si.loadedRamps);
    si.systemType = SYSTEM_ARDEN_FP;
    EXPECT_EQ(rr_load_ramp(&si, 0), ERR_INTERNAL_WX);
    EXPECT_TRUE(doubles::board.take().empty());
}

TEST_F(Slots, PiScannerRampCheckedOnItsFirstUse)
{
    pifocInfo pifoc{};
    pifoc.pifocType = 1;
    canInfo can{};
    can.fwMajor = 7;
    can.fwMinor = 3;
    si.instrBdType = IB_CAN;
    si.systemType = SYSTEM_CRESTA_7000;
    si.pifocInfo = &pifoc;
    si.canInfo = &can;
    rampInfo &e = add(RAMP_SWLI, 0);
    // The entry already has a slot, so no data is sent. What remains of the load is to select the
    // ramp on the scanner and compare what it reports with the header.
    e.slot = 4;
    e.rh.rampID = 4;
    e.rh.scanLen = 20.0f;
    e.rh.rampSlope = 81.0f;
    e.rh.rampDir = 1;
    doubles::board.pi_amplitude = 20.5f;
    // The expected velocity is slope times camera rate over 1000: 81 * 30 / 1000 = 2.43. The
    // amplitude is compared with scanLen, where 20.5 passes for 20 and 21.5 does not.
    doubles::board.pi_velocity = 81.0f * 30.0f / 1000.0f;
    EXPECT_EQ(rr_load_ramp(&si, 0), 0);
    EXPECT_EQ(doubles::board.take(),
              (Calls{"can_write_pi_ramp_select 4", "can_read_pi_ramp_amplitude", "can_read_pi_ramp_velocity"}));
    doubles::board.pi_amplitude = 21.5f;
    EXPECT_EQ(rr_load_ramp(&si, 0), ERR_MISMATCHED_PI_DIG_RAMP_PARAMS);
    EXPECT_EQ(print.text(), "PI ramp r0 amplitude = 21.5, expected 20 um\n"
                            "rr_load_ramp failed: ERR_MISMATCHED_PI_DIG_RAMP_PARAMS\n");
    doubles::board.pi_amplitude = 20.0f;
    // The direction sets the sign of the expected velocity. With 0 it becomes -2.43, so the
    // unchanged reading of 2.43 no longer agrees although its size is right.
    e.rh.rampDir = 0;
    print.clear();
    EXPECT_EQ(rr_check_pi_ramp(&si, &e), ERR_MISMATCHED_PI_DIG_RAMP_PARAMS);
    EXPECT_EQ(print.text(), "PI ramp r0 velocity = 2.43, expected -2.43 nm/s\n");
    e.lastUsed = 77;  // started before: no check
    // Drops the reads made by the two failed checks, which would otherwise show up in the
    // empty-record check below.
    doubles::board.take();
    EXPECT_EQ(rr_load_ramp(&si, 0), 0);
    EXPECT_TRUE(doubles::board.take().empty());
}

TEST_F(Slots, TripleGainOutOfRangeSendsNothing)
{
    si.instrBdType = IB_VOVE;
    si.systemType = SYSTEM_BOREL_VOVE;
    rampInfo &e = add();
    e.rh.rampTriple[0] = 1.0f;
    e.rh.rampTriple[1] = 1.2f;
    e.rh.rampTriple[2] = 1.5f;
    si.rampIndex = 0;
    // The channel gains are the gain times each triple value: 3000, 3600 and 4500. The last is
    // above 4095, and because all three are checked before the first write, neither the board nor
    // the entry changes.
    EXPECT_EQ(rr_setRampGain(&si, 3000), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(print.text(), "rr_setRampGain: g[2]=4500 is out of range [0,4095]  gain=3000  t[2]=1.500\n");
    EXPECT_TRUE(doubles::board.take().empty());
    EXPECT_EQ(e.rampGain, 2048);

    EXPECT_EQ(rr_setRampGain(&si, 2000), 0);
    EXPECT_EQ(doubles::board.take(), (Calls{"qb_write_pzts 2000 2400 3000"}));
    EXPECT_EQ(e.rampGain, 2000);
    si.largeAvailable = 1;
    EXPECT_EQ(rr_setRampGain(&si, 1000), 0);
    // When both apertures exist, the selected one gets its gains first and the other is then set
    // to zero, so only one is driven. With rampMux at 1 the two calls change places.
    EXPECT_EQ(doubles::board.take(), (Calls{"qb_write_pzts 1000 1200 1500", "qb_triple_ramp 0 0 0"}));
    si.rampMux = 1;
    EXPECT_EQ(rr_setRampGain(&si, 1000), 0);
    EXPECT_EQ(doubles::board.take(), (Calls{"qb_triple_ramp 1000 1200 1500", "qb_write_pzts 0 0 0"}));
    si.largeAvailable = 0;
    print.clear();
    EXPECT_EQ(rr_setRampGain(&si, 1000), ERR_INVALID_PARAM);
    EXPECT_EQ(print.text(), "rr_setRampGain: large aperture not available\n");

    // A scanning ramp drives one channel; a wave-monitor system sets its sweep instead.
    si.rampMux = 0;
    e.rh.rampType = RAMP_SWLI;
    EXPECT_EQ(rr_setRampGain(&si, 5000), 0);
    // The gain goes to the first channel as given and the other two get 0. The triple values,
    // still 1.0, 1.2 and 1.5, play no part.
    EXPECT_EQ(doubles::board.take(), (Calls{"qb_write_pzts 5000 0 0"}));
    si.systemType = SYSTEM_WSHVT;
    EXPECT_EQ(rr_setRampGain(&si, 7), 0);
    EXPECT_EQ(doubles::board.take(),
              (Calls{"wm_fill_ramp_record 7", "wm_verify_ramp_in_limits", "wm_set_ramp_range 7 5"}));
}

TEST_F(Slots, DunlinGainReloadsTheSlot)
{
    rampInfo &e = add();
    si.rampIndex = 0;
    EXPECT_EQ(rr_setRampGain(&si, 1500), ERR_INVALID_PARAM);
    EXPECT_EQ(print.text(), "rr_setRampGain: ramp not loaded\n");
    ASSERT_EQ(rr_load_ramp(&si, 0), 0);
    doubles::board.take();
    EXPECT_EQ(rr_setRampGain(&si, 2048), 0);  // the gain it has: nothing to do
    EXPECT_TRUE(doubles::board.take().empty());
    // The slot's words carry the gain, so changing it means writing them again, and that waits
    // until no ramp is running. Two busy answers and one idle give three polls before the load.
    doubles::board.idle = {0, 0, 1};
    EXPECT_EQ(rr_setRampGain(&si, 1500), 0);
    EXPECT_EQ(doubles::board.take(), (Calls{"dunlin_ramp_idle", "dunlin_ramp_idle", "dunlin_ramp_idle",
                                            "dunlin_ramp_load 0 1500 666 100"}));
    EXPECT_EQ(e.rampGain, 1500);
    // A ramp that never ends: no reload after the four-second wait.
    doubles::board.idle = std::deque<uint8_t>(100, 0);
    EXPECT_EQ(rr_setRampGain(&si, 1000), ERR_RAMP_WAIT_TIMEOUT);
    EXPECT_EQ(doubles::board.take().size(), 80u);
    EXPECT_EQ(e.rampGain, 1500);
}

TEST_F(Slots, CanGainsPerChannel)
{
    si.instrBdType = IB_CAN;
    si.systemType = SYSTEM_HVT_CAN;
    rampInfo &e = add();
    e.slot = 2;
    e.rh.rampTriple[1] = 2.0f;
    si.rampIndex = 0;
    EXPECT_EQ(rr_setRampGain(&si, 1000), 0);
    // A CAN channel value is four times the gain times the triple value: 1000 gives 4000, and 8000
    // on channel 2 where the triple value is 2. At a gain of 2100 that channel would need 16800,
    // above the top of 16383.
    EXPECT_EQ(doubles::board.take(), (Calls{"can_write_pztramp_gain 2 1 4000", "can_write_pztramp_gain 2 2 8000",
                                            "can_write_pztramp_gain 2 3 4000"}));
    EXPECT_EQ(rr_setRampGain(&si, 2100), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(print.text(), "rr_setRampGain: g[1]=16800 is out of range [0,16383]  gain=2100  t[1]=2.000\n");
    e.rh.rampType = 5;  // only type 1 has channel gains
    EXPECT_EQ(rr_setRampGain(&si, 2100), 0);
    // Covers the refused call above as well: channel 1 was within range at 8400, yet it was not
    // written before channel 2 failed.
    EXPECT_TRUE(doubles::board.take().empty());
    si.systemType = SYSTEM_TRU_CAN;
    EXPECT_EQ(rr_setRampGain(&si, 3), 0);
    EXPECT_EQ(doubles::board.take().front(), "wm_fill_ramp_record 3");

    si.instrBdType = IB_NOTNEEDED;
    print.clear();
    EXPECT_EQ(rr_setRampGain(&si, 3), ERR_WRONG_INSTR_BOARD);
    EXPECT_EQ(print.text(), "rr_setRampGain: invalid instrBdType 9\n");
    // The board type is still invalid, but the index past the list is what gets reported, so the
    // entry is looked up first.
    si.rampIndex = 1;
    EXPECT_EQ(rr_setRampGain(&si, 3), ERR_NO_RAMP_INFO);
}

TEST_F(Slots, SlopeAdjustment)
{
    si.instrBdType = IB_VOVE;
    add();
    rampInfo &e = add(RAMP_SWLI, 0);
    e.rh.rampSlope = 81.0f;
    e.rh.sampleClkFreq = 2.0f;
    e.rh.cameraRate = 30.0f;
    // The trigger addresses span 2100 - 100 = 2000 points, the length from which the bucket count
    // is worked out again after a slope change.
    e.rh.trigStartAddr = 100;
    e.rh.trigEndAddr = 2100;
    EXPECT_EQ(rr_adjust_ramp_slope(&si, 0, 2.0), ERR_INVALID_PARAM);
    EXPECT_EQ(print.text(), "rr_adjust_ramp_slope: ramp must be type SWLI or BTW\n");
    EXPECT_EQ(rr_adjust_ramp_slope(&si, 2, 2.0), ERR_NO_RAMP_INFO);
    EXPECT_EQ(rr_adjust_ramp_slope(&si, 1, 0.0), ERR_INVALID_PARAM);

    // The factor multiplies both slope and sample clock: 81 becomes 162 and 2 kHz becomes 4. The
    // update rate and bucket count then follow from the new clock.
    EXPECT_EQ(rr_adjust_ramp_slope(&si, 1, 2.0), 0);
    EXPECT_EQ(e.rh.rampSlope, 162.0f);
    EXPECT_EQ(e.rh.sampleClkFreq, 4.0f);
    EXPECT_EQ(e.rh.updateRate, 64536);
    EXPECT_EQ(e.rh.nBuckets, 15);  // 30 frames/s over 2000 points at 4 kHz
    EXPECT_TRUE(doubles::board.take().empty());

    // Loaded on an old board: the slot is emptied; on a newer one the rate is changed in place.
    e.slot = 3;
    si.loadedRamps[3] = 2;
    si.instrBdSwVers = 11;
    EXPECT_EQ(rr_adjust_ramp_slope(&si, 1, 0.5), 0);
    EXPECT_EQ(doubles::board.take(), (Calls{"qb_ramp_delete 3"}));
    EXPECT_EQ(e.slot, RAMP_SLOT_NONE);
    EXPECT_EQ(si.loadedRamps[3], RAMP_SLOT_NONE);
    e.slot = 3;
    si.instrBdSwVers = 12;
    // The 0.5 before this brought the clock down to 2 kHz and the 2.0 takes it back to 4, which is
    // why the same 64536 is sent.
    EXPECT_EQ(rr_adjust_ramp_slope(&si, 1, 2.0), 0);
    EXPECT_EQ(doubles::board.take(), (Calls{"qb_ramp_update_rate 3 64536"}));
    EXPECT_EQ(e.slot, 3);
    si.instrBdType = IB_CAN;
    // The table entry was emptied by the old-board case and is filled again so that the check
    // below can see it being cleared. On CAN the slot is given up without a call to the board,
    // even for a factor of 1.
    si.loadedRamps[3] = 2;
    EXPECT_EQ(rr_adjust_ramp_slope(&si, 1, 1.0), 0);
    EXPECT_EQ(e.slot, RAMP_SLOT_NONE);
    EXPECT_EQ(si.loadedRamps[3], RAMP_SLOT_NONE);
    EXPECT_TRUE(doubles::board.take().empty());
}

TEST_F(Slots, StartDeleteAndWait)
{
    add();
    list[0].slot = 2;
    list[0].slotGain = list[0].rampGain;   // as its load left it: a start sends no gain
    EXPECT_EQ(rr_ramp_start_slot(&si, 2), 0);
    EXPECT_EQ(rr_ramp_start_index(&si, 0), 0);
    EXPECT_EQ(rr_ramp_delete(&si, 2), 0);  // nothing to delete on a Dunlin board
    EXPECT_EQ(doubles::board.take(), (Calls{"dunlin_ramp_start 2", "dunlin_ramp_start 2"}));
    si.instrBdType = IB_HVT;
    // No entry holds slot 1, yet the board is told to start it: here the slot number goes straight
    // through. On CAN the slot has to belong to an entry, so slot 2 starts and slot 3 is refused.
    EXPECT_EQ(rr_ramp_start_slot(&si, 1), 0);
    EXPECT_EQ(rr_ramp_delete(&si, 1), 0);
    EXPECT_EQ(doubles::board.take(), (Calls{"qb_ramp_start 1", "qb_ramp_delete 1"}));
    si.instrBdType = IB_CAN;
    EXPECT_EQ(rr_ramp_start_slot(&si, 2), 0);
    EXPECT_EQ(rr_ramp_start_slot(&si, 3), ERR_INVALID_PARAM);
    EXPECT_EQ(rr_ramp_start_index(&si, 0), 0);
    EXPECT_EQ(doubles::board.take(), (Calls{"can_start_ramp 0", "can_start_ramp 0"}));
    si.instrBdType = IB_NOTNEEDED;
    EXPECT_EQ(rr_ramp_start_slot(&si, 0), ERR_WRONG_INSTR_BOARD);
    EXPECT_EQ(rr_ramp_start_index(&si, 0), ERR_WRONG_INSTR_BOARD);
    EXPECT_EQ(print.text(), "rr_ramp_start_slot: invalid instrBdType 9\nrr_ramp_start_index: invalid instrBdType 9\n");

    // Waits: 20 polls a second; a serial board is stopped after the last.
    si.instrBdType = IB_DUNLIN;
    doubles::board.idle = std::deque<uint8_t>(200, 0);
    EXPECT_EQ(rr_wait_ramp_done(&si, 4), ERR_RAMP_WAIT_TIMEOUT);
    EXPECT_EQ(doubles::board.take().size(), 80u);
    si.instrBdType = IB_HVT;
    doubles::board.idle = std::deque<uint8_t>(200, 0);
    EXPECT_EQ(rr_wait_ramp_done(&si, 1), ERR_RAMP_WAIT_TIMEOUT);
    Calls calls = doubles::board.take();
    // One second gives 20 polls, and the write that stops the board makes 21.
    EXPECT_EQ(calls.size(), 21u);
    EXPECT_EQ(calls.back(), "qb_write_io 4240 255");
    doubles::board.idle = {0, 1};
    EXPECT_EQ(rr_wait_ramp_done(&si, 1), 0);
    EXPECT_EQ(doubles::board.take().size(), 2u);
    doubles::board.fail("qb_ramp_idle", {ERR_QB_RECV_TIMEOUT});
    // An error from a poll ends the wait at once and is returned as it is, not turned into a
    // timeout.
    EXPECT_EQ(rr_wait_ramp_done(&si, 1), ERR_QB_RECV_TIMEOUT);
    si.instrBdType = IB_CAN;
    si.systemType = SYSTEM_HVT_CAN;
    // The CAN status answers in the opposite sense to the idle reads: 1 means still running and 0
    // means done.
    doubles::board.busy = {1, 0};
    EXPECT_EQ(rr_wait_ramp_done(&si, 1), 0);
    EXPECT_EQ(doubles::board.take().back(), "can_read_pztramp_status");
    si.systemType = SYSTEM_ARDEN_FP;
    EXPECT_EQ(rr_wait_ramp_done(&si, 1), ERR_INTERNAL_WX);
}

int stop_now(void *)
{
    return 1;
}

TEST_F(Slots, WaitStopsWhenTheHostAsks)
{
    // The hook is global, so the old one is put back at the end. The checks in between are EXPECTs
    // because a failing ASSERT would leave the test before that and stop the waits of later tests.
    auto old = u_abort_hook;
    u_abort_hook = stop_now;
    doubles::board.idle = std::deque<uint8_t>(200, 0);
    EXPECT_EQ(rr_wait_ramp_done(&si, 100), ERR_WEXHAVEN_ABORTED);
    EXPECT_EQ(doubles::board.take().size(), 1u);
    u_abort_hook = old;
}

TEST_F(Slots, RampIds)
{
    for (int i = 0; i < 3; ++i)
        add();
    list[0].rh.rampID = 1;
    list[1].rh.rampID = 2;
    list[2].rh.rampID = -1;
    // IDs 1 and 2 are taken, and the lowest free one is 0, which is a valid ID.
    EXPECT_EQ(rr_assign_ramp_id(&si, 2), 0);
    EXPECT_EQ(list[2].rh.rampID, 0);
    EXPECT_EQ(rr_assign_ramp_id(&si, 3), ERR_INVALID_RAMP_INDEX);

    list.clear();
    points.clear();
    // IDs 0 to 254 are all in use and the last entry holds 300. 255 is not handed out: loadedRamps
    // stores IDs in single bytes, where 255 marks an empty slot.
    for (int i = 0; i < 256; ++i)
        add().rh.rampID = i < 255 ? i : 300;
    EXPECT_EQ(rr_assign_ramp_id(&si, 255), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(print.text(), "rr_assign_ramp_id: no available ramp ID values\n");
    si.rampInfo = nullptr;
    EXPECT_EQ(rr_assign_ramp_id(&si, 0), ERR_NO_RAMP_INFO);
}

TEST(RampNames, StandardFileNames)
{
    rr_ramp_hdr_t h{};
    h.rampType = RAMP_SWLI;
    h.scanLen = 10.2f;
    h.rampSlope = 81.0f;
    h.cameraRate = 25.0f;
    h.polar = 'b';
    h.pztID = 12345;
    char *name = nullptr;
    EXPECT_EQ(rr_get_std_ramp_filename(&h, &name), 0);
    // The parts are scan length, slope and camera rate as whole numbers, then the polar letter and
    // the PZT ID. BTW adds the magnification, and the rate is divided by grabSkip + 1: 25 / 2 =
    // 12.5 becomes 13.
    EXPECT_STREQ(name, "d10s81c25.b12345");
    h.rampType = RAMP_BTW;
    h.objMag = 20.5f;
    h.grabSkip = 1;  // 12.5 rounds up
    EXPECT_EQ(rr_get_std_ramp_filename(&h, &name), 0);
    EXPECT_STREQ(name, "d10s81c13m20.b12345");
    h.rampType = 11;
    h.nBuckets = 11;
    h.grabSkip = 0;
    h.cameraRate = 29.97f;
    h.rampMux = 1;
    EXPECT_EQ(rr_get_std_ramp_filename(&h, &name), 0);
    // A PMI name has the bucket count and rate instead, and the letter after the dot comes from
    // the multiplexer, q for 1 and p for 0. The polar letter b, still in the header, is not used.
    EXPECT_STREQ(name, "p11c30.q12345");
    h.rampMux = 0;
    EXPECT_EQ(rr_get_std_ramp_filename(&h, &name), 0);
    EXPECT_STREQ(name, "p11c30.p12345");

    scratch::CapturePrint print;
    h.rampType = RAMP_FR;
    EXPECT_EQ(rr_get_std_ramp_filename(&h, &name), ERR_INVALID_PARAM);
    EXPECT_EQ(name, nullptr) << "no name, not the one of the call before";
    EXPECT_EQ(print.text(), "rr_get_std_ramp_filename: unsupported ramp type 19\n");

    EXPECT_EQ(rr_nominal_camera_rate(29.97), 30);
    // The nominal rate is not the nearest whole number: 94.6 goes to 100, not 95.
    EXPECT_EQ(rr_nominal_camera_rate(94.6), 100);
    EXPECT_EQ(rr_nominal_camera_rate(145.0), 150);
    EXPECT_EQ(rr_nominal_camera_rate(60.0), 60);
}

TEST_F(Slots, ListSavedAsAConfigurationFile)
{
    rampInfo &p = add();
    std::strcpy(p.fileName, "p5c30.p*");
    p.rh.cameraRate = 30.0f;
    p.rh.fringesPerFrame = 0.25f;
    rampInfo &s = add(RAMP_SWLI, 0);
    std::strcpy(s.fileName, "d10s81c25.b*");
    s.rh.scanLen = 10.0f;
    s.rh.rampSlope = 81.0f;
    s.rh.cameraRate = 25.0f;
    s.rh.fringesPerFrame = 0.25f;
    s.rh.scanCal = 1.0f;
    rampInfo &d = add(RAMP_BTW, 0);
    // Only the leading + survives the round trip as this entry's name. Its type, wavelength
    // selection and hide flag come back from fields of their own.
    std::strcpy(d.fileName, "+d10s81c25.b*");
    d.rh.scanLen = 5.0f;
    d.rh.rampSlope = 81.0f;
    d.rh.cameraRate = 25.0f;
    d.rh.fringesPerFrame = 0.25f;
    d.rh.scanCal = 1.0f;
    d.rh.objMag = 10.0f;
    d.rh.wavelenSelect = 2;
    d.hide = 1;
    scratch::Dir dir;
    std::string path = dir / "saved.txt";
    ASSERT_EQ(rr_save_ramp_config(&si, path.c_str()), 0);
    rr_ramp_spec_t *specs = nullptr;
    int32_t count = 0;
    ASSERT_EQ(rr_read_ramp_config(path.c_str(), &specs, &count), 0);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(specs[0].fileName, "p5c30.p*");
    EXPECT_STREQ(specs[2].fileName, "+");
    EXPECT_EQ(specs[2].rampType, RAMP_BTW);
    EXPECT_EQ(specs[2].wavelenIndex, 2);
    EXPECT_EQ(specs[2].hide, 1);
    // The reader allocates the array and the caller releases it, through the library's own free
    // hook.
    u_free_hook(specs);

    EXPECT_EQ(rr_save_ramp_config(&si, ""), ERR_INVALID_PARAM);
    EXPECT_EQ(rr_save_ramp_config(nullptr, path.c_str()), ERR_SYS_INFO_NOT_AVAIL);
    si.rampInfo = nullptr;
    EXPECT_EQ(rr_save_ramp_config(&si, path.c_str()), ERR_NO_RAMP_INFO);
}

}  // namespace
