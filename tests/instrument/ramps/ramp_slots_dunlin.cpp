// The ramp slots on the simulated world's Dunlin board, through the library's own path (slots, Dunlin
// API, register layer, register device): the scaled words a load leaves in the board's slot memory,
// least-recently-used eviction, no start while the high voltage is off, 20 polls a second while waiting,
// a new gain loading the slot again, a register failing in the middle of a load, and the board's whole
// register log of a load, one refused at a point out of range, and one the user stops.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "hw/dunlin/dunlin_api.h"
#include "instrument/ramps/ramp_records.h"
#include "instrument/ramps/rr_slots.h"
#include "support/scratch.h"
#include "support/sim_world.h"
#include "support/stop_when.h"

namespace {

const char kWorld[] = "time_scale = 1000.0\n[instrument]\nfamily = \"Dunlin\"\nboard = \"Dunlin\"\n";
constexpr uint32_t kSlotWords = 16384;
constexpr int kBase = -7692;  // the PZT output of a scaled value of 0

double state(const std::string &name)
{
    return sim_state_value("RTIO0", name.c_str());
}

// The word the board's memory holds at an address, read beside the registers.
uint16_t memory(uint32_t address)
{
    return static_cast<uint16_t>(state("memory " + std::to_string(address)));
}

// The word a point becomes at a gain: its 14 value bits times gain / 4095 rounded, moved to the output
// range as a 14-bit two's-complement number; the flag bit 15 kept, bit 14 dropped.
uint16_t scaled_word(uint16_t point, int32_t gain)
{
    const double v = std::trunc((point & 0x3FFF) * (gain / 4095.0) + 0.5);
    const int output = static_cast<int>(v) + kBase;
    return static_cast<uint16_t>((output & 0x3FFF) | (point & 0x8000));
}

// The board's register log, one "R n" or "W n v" a line.
std::vector<std::string> accesses()
{
    return sim_log_lines("RTIO0");
}

// Reads of one register.
size_t reads_of(uint32_t reg)
{
    size_t n = 0;
    for (const std::string &line : accesses())
        n += line == "R " + std::to_string(reg) ? 1 : 0;
    return n;
}

// Accesses of a kind ('R' or 'W'), and writes into the ramp-memory word registers (16 and up).
size_t accesses_of(char kind)
{
    size_t n = 0;
    for (const std::string &line : accesses())
        n += line[0] == kind ? 1 : 0;
    return n;
}

size_t word_writes()
{
    size_t n = 0;
    for (const std::string &line : accesses())
        n += line[0] == 'W' && std::stoi(line.substr(2)) >= 16 ? 1 : 0;
    return n;
}

// The register log the first count points of a load into slot s leave, written out from the board's
// register map: at the load's first word and at each page's first (eight words a page) the page number
// into registers 10 and 11, low byte first; then each word's low and high byte into registers 16 + 2k
// and 17 + 2k, k its place in the page.
std::vector<std::string> load_log(uint32_t s, const std::vector<uint16_t> &points, int32_t gain, size_t count)
{
    std::vector<std::string> log;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t address = s * kSlotWords + uint32_t(i);
        if (i == 0 || address % 8 == 0) {
            log.push_back("W 10 " + std::to_string((address / 8) & 0xFF));
            log.push_back("W 11 " + std::to_string((address / 8) >> 8));
        }
        const uint16_t word = scaled_word(points[i], gain);
        log.push_back("W " + std::to_string(16 + 2 * (address % 8)) + " " + std::to_string(word & 0xFF));
        log.push_back("W " + std::to_string(17 + 2 * (address % 8)) + " " + std::to_string(word >> 8));
    }
    return log;
}

class DunlinSlots : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(world.start(kWorld)) << world.error();
        si_clear(&si);
        si.exists = 1;
        si.instrBdType = IB_DUNLIN;
        si.systemType = SYSTEM_DUNLIN;
        si.rampIndex = -1;
        std::memset(si.loadedRamps, RAMP_SLOT_NONE, sizeof si.loadedRamps);
        ASSERT_EQ(dunlin_power_up(&si), 0);
        ASSERT_EQ(dunlin_pzt_power(&si, 1), 0);
        ASSERT_EQ(state("hv_on"), 1.0);
        list.reserve(16);
    }
    void TearDown() override { dunlin_power_down(&si); }

    // Appends an entry of the given points (ID = its index + 1, gain 2048, 66.6 us a point).
    rampInfo &add(std::vector<uint16_t> p)
    {
        points.push_back(std::move(p));
        rampInfo e{};
        e.rh.rampType = RAMP_PMI;
        e.rh.nBuckets = 5;
        e.rh.nPoints = static_cast<int32_t>(points.back().size());
        e.rh.rampID = static_cast<int32_t>(list.size()) + 1;
        e.rh.updateRate = 666;
        e.rh.rampTriple[0] = e.rh.rampTriple[1] = e.rh.rampTriple[2] = 1.0f;
        e.slot = RAMP_SLOT_NONE;
        e.rampGain = 2048;
        list.push_back(e);
        for (size_t i = 0; i < list.size(); ++i)
            list[i].data = points[i].data();
        si.rampInfo = list.data();
        si.nRamps = static_cast<int32_t>(list.size());
        return list.back();
    }
    rampInfo &add_flat(uint16_t value, size_t n = 100) { return add(std::vector<uint16_t>(n, value)); }

    // Whether slot s of the board's memory holds the entry's points at its gain.
    ::testing::AssertionResult holds(uint32_t s, const rampInfo &e, int32_t gain)
    {
        for (int32_t i = 0; i < e.rh.nPoints; ++i) {
            const uint16_t want = scaled_word(e.data[i], gain);
            const uint16_t got = memory(s * kSlotWords + uint32_t(i));
            if (got != want)
                return ::testing::AssertionFailure() << "slot " << s << " word " << i << ": " << got << ", not " << want;
        }
        return ::testing::AssertionSuccess();
    }

    SimWorld world;
    sysInfo si{};
    std::vector<rampInfo> list;
    std::vector<std::vector<uint16_t>> points;
    scratch::CapturePrint print;
};

TEST_F(DunlinSlots, ALoadLeavesTheScaledWordsInItsSlot)
{
    const std::vector<uint16_t> shape = {0, 1, 100, 0x8000 | 5000, 0x4000 | 200, 8000, 15883, 0x8000};
    const int32_t gains[] = {4095, 2048, 1000, 1};
    for (int32_t gain : gains)
        add(shape).rampGain = gain;
    for (int32_t i = 0; i < 4; ++i) {
        ASSERT_EQ(rr_load_ramp(&si, i), 0) << print.text();
        EXPECT_EQ(list[i].slot, i);
        EXPECT_EQ(si.loadedRamps[i], list[i].rh.rampID);
        EXPECT_TRUE(holds(uint32_t(i), list[i], gains[i])) << "gain " << gains[i];
    }
    // At full gain the top value drives the output to its top, and the flag stays on its point.
    EXPECT_EQ(memory(6), 8191);
    EXPECT_EQ(memory(3) & 0x8000, 0x8000);
    EXPECT_EQ(memory(4) & 0x8000, 0);
    // The words past the points are untouched.
    EXPECT_EQ(memory(uint32_t(shape.size())), 0);
    EXPECT_EQ(print.text(), "");

    // Started, the ramp plays the slot's memory out to its last point.
    ASSERT_EQ(rr_ramp_start_slot(&si, 1), 0) << print.text();
    ASSERT_EQ(rr_wait_ramp_done(&si, 1), 0);
    EXPECT_EQ(state("ramp_address"), kSlotWords + shape.size() - 1);
    EXPECT_EQ(state("pzt_output"), kBase);
}

TEST_F(DunlinSlots, AFifthRampTakesTheSlotOfTheOneStartedLongestAgo)
{
    for (uint16_t k = 0; k < 6; ++k)
        add_flat(static_cast<uint16_t>(1000 * (k + 1)));
    for (int32_t i = 0; i < 4; ++i)
        ASSERT_EQ(rr_load_ramp(&si, i), 0);
    list[0].lastUsed = 300;
    list[1].lastUsed = 100;   // started longest ago
    list[2].lastUsed = 200;
    list[3].lastUsed = 400;

    ASSERT_TRUE(sim().log_clear("RTIO0") == SIM_OK);
    ASSERT_EQ(rr_load_ramp(&si, 4), 0);
    EXPECT_EQ(list[4].slot, 1);
    EXPECT_EQ(list[1].slot, RAMP_SLOT_NONE);
    EXPECT_EQ(si.loadedRamps[1], list[4].rh.rampID);
    EXPECT_TRUE(holds(1, list[4], 2048));
    for (uint32_t s : {0u, 2u, 3u})
        EXPECT_TRUE(holds(s, list[s], 2048)) << "the other slots keep their ramps";
    EXPECT_EQ(word_writes(), 2u * 100) << "one slot's words went out, no more";

    // A ramp never started goes first; among equal times the first in the list.
    list[4].lastUsed = 0;
    ASSERT_EQ(rr_load_ramp(&si, 5), 0);
    EXPECT_EQ(list[5].slot, 1);
    EXPECT_EQ(list[4].slot, RAMP_SLOT_NONE);
    EXPECT_TRUE(holds(1, list[5], 2048));
    list[2].lastUsed = list[5].lastUsed = 300;
    ASSERT_EQ(rr_load_ramp(&si, 1), 0);
    EXPECT_EQ(list[1].slot, 0) << "entries 0, 2 and 5 were all started at 300";
    EXPECT_EQ(list[0].slot, RAMP_SLOT_NONE);
    EXPECT_TRUE(holds(0, list[1], 2048));

    // A loaded entry is not sent again.
    ASSERT_TRUE(sim().log_clear("RTIO0") == SIM_OK);
    ASSERT_EQ(rr_load_ramp(&si, 1), 0);
    EXPECT_EQ(sim_log_text("RTIO0"), "");
}

TEST_F(DunlinSlots, NoStartWhileTheHighVoltageIsOff)
{
    add_flat(3000);
    ASSERT_EQ(rr_load_ramp(&si, 0), 0);
    struct Case {
        const char *what;
        const char *setting;
        uint8_t pzt_power;
    } cases[] = {
        {"the supply stays off", "hv_stays_off", 1},
        {"the PZT is switched off", nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.setting != nullptr) {
            ASSERT_EQ(sim().device_set("RTIO0", c.setting, 1), SIM_OK);
        }
        ASSERT_EQ(dunlin_pzt_power(&si, c.pzt_power), 0);
        print.clear();
        EXPECT_EQ(rr_ramp_start_slot(&si, 0), ERR_HW_FAIL);
        EXPECT_EQ(print.text(), "dunlin_ramp_start: ramp high voltage off\n");
        EXPECT_EQ(state("ramp_starts"), 0.0);
        if (c.setting != nullptr) {
            ASSERT_EQ(sim().device_set("RTIO0", c.setting, 0), SIM_OK);
        }
    }
    ASSERT_EQ(dunlin_pzt_power(&si, 1), 0);
    EXPECT_EQ(rr_ramp_start_slot(&si, 0), 0);
    EXPECT_EQ(state("ramp_starts"), 1.0);
}

TEST_F(DunlinSlots, AWaitPollsTwentyTimesASecond)
{
    add_flat(3000);
    ASSERT_EQ(rr_load_ramp(&si, 0), 0);
    ASSERT_EQ(sim().device_set("RTIO0", "ramp_never_ends", 1), SIM_OK);
    ASSERT_EQ(rr_ramp_start_slot(&si, 0), 0);

    for (int32_t seconds : {0, 1, 3}) {
        SCOPED_TRACE(seconds);
        ASSERT_TRUE(sim().log_clear("RTIO0") == SIM_OK);
        const int64_t before = sim().world_us();
        EXPECT_EQ(rr_wait_ramp_done(&si, seconds), ERR_RAMP_WAIT_TIMEOUT);
        const int64_t waited = sim().world_us() - before;
        EXPECT_EQ(reads_of(1), size_t(20 * seconds)) << "one status read a poll";
        EXPECT_EQ(accesses_of('R'), size_t(20 * seconds)) << "nothing else read";
        EXPECT_EQ(accesses_of('W'), 0u) << "nothing written on a Dunlin board";
        EXPECT_GE(waited, int64_t(seconds) * 1000000) << "50 ms after every poll";
    }

    // A ramp that ends is waited for no longer.
    ASSERT_EQ(sim().device_set("RTIO0", "ramp_never_ends", 0), SIM_OK);
    ASSERT_TRUE(sim().log_clear("RTIO0") == SIM_OK);
    EXPECT_EQ(rr_wait_ramp_done(&si, 3), 0);
    EXPECT_EQ(reads_of(1), 1u);
    EXPECT_EQ(state("ramp_busy"), 0.0);
}

TEST_F(DunlinSlots, ANewGainLoadsTheSlotAgain)
{
    std::vector<uint16_t> shape;
    for (int i = 0; i < 300; ++i)
        shape.push_back(static_cast<uint16_t>(i * 50 | (i == 120 ? 0x8000 : 0)));
    add_flat(1000);
    add(shape);
    ASSERT_EQ(rr_load_ramp(&si, 0), 0);
    ASSERT_EQ(rr_load_ramp(&si, 1), 0);
    si.rampIndex = 1;
    ASSERT_TRUE(holds(1, list[1], 2048));

    // The same gain sends nothing.
    ASSERT_TRUE(sim().log_clear("RTIO0") == SIM_OK);
    EXPECT_EQ(rr_setRampGain(&si, 2048), 0);
    EXPECT_EQ(sim_log_text("RTIO0"), "");

    // Another gain: the slot's words again, scaled by it; the other slot untouched.
    EXPECT_EQ(rr_setRampGain(&si, 3000), 0) << print.text();
    EXPECT_EQ(list[1].rampGain, 3000);
    EXPECT_EQ(list[1].slot, 1);
    EXPECT_TRUE(holds(1, list[1], 3000));
    EXPECT_TRUE(holds(0, list[0], 2048));

    // While a ramp runs past the 4 s wait (80 polls) the gain stays as it was.
    ASSERT_EQ(rr_ramp_start_slot(&si, 0), 0);
    ASSERT_EQ(sim().device_set("RTIO0", "ramp_never_ends", 1), SIM_OK);
    ASSERT_TRUE(sim().log_clear("RTIO0") == SIM_OK);
    EXPECT_EQ(rr_setRampGain(&si, 1500), ERR_RAMP_WAIT_TIMEOUT);
    EXPECT_EQ(reads_of(1), 80u);
    EXPECT_EQ(accesses_of('W'), 0u);
    EXPECT_EQ(list[1].rampGain, 3000);
    EXPECT_TRUE(holds(1, list[1], 3000));
    ASSERT_EQ(sim().device_set("RTIO0", "ramp_never_ends", 0), SIM_OK);

    // An entry in no slot has no gain to change.
    list[1].slot = RAMP_SLOT_NONE;
    si.loadedRamps[1] = RAMP_SLOT_NONE;
    print.clear();
    EXPECT_EQ(rr_setRampGain(&si, 1500), ERR_INVALID_PARAM);
    EXPECT_EQ(print.text(), "rr_setRampGain: ramp not loaded\n");
}

// ri.rampGain writes the entry's gain, not the slot's words: the slot is loaded again whenever the
// gain asked differs from the one it was loaded with, whatever the entry says, and whenever a start
// finds the entry's gain differing from it.
TEST_F(DunlinSlots, AGainWrittenToTheEntryAfterItsLoadReachesTheSlot)
{
    add_flat(1000);
    ASSERT_EQ(rr_load_ramp(&si, 0), 0);
    si.rampIndex = 0;
    ASSERT_TRUE(holds(0, list[0], 2048));

    list[0].rampGain = 1000;
    EXPECT_EQ(rr_setRampGain(&si, 1000), 0) << print.text();
    EXPECT_TRUE(holds(0, list[0], 1000));
    EXPECT_EQ(list[0].rampGain, 1000);

    // Back to the gain the entry was first loaded with: loaded again too.
    ASSERT_TRUE(sim().log_clear("RTIO0") == SIM_OK);
    EXPECT_EQ(rr_setRampGain(&si, 2048), 0);
    EXPECT_TRUE(holds(0, list[0], 2048));
    EXPECT_EQ(word_writes(), 2u * 100);

    // Every start of the slot plays the gain the entry holds, written by hand (ri.rampGain) with no
    // acquisition between, both ways; a start at the gain the slot plays sends no word.
    const struct {
        const char *what;
        int32_t (*start)(sysInfo *, int32_t);
    } starts[] = {{"rr_ramp_start_slot", rr_ramp_start_slot}, {"rr_ramp_start_index", rr_ramp_start_index}};
    for (const auto &start : starts) {
        for (int32_t gain : {1000, 2048}) {
            SCOPED_TRACE(std::string(start.what) + " at " + std::to_string(gain));
            list[0].rampGain = gain;
            ASSERT_TRUE(sim().log_clear("RTIO0") == SIM_OK);
            ASSERT_EQ(start.start(&si, 0), 0) << print.text();
            EXPECT_EQ(word_writes(), 2u * 100);
            EXPECT_TRUE(holds(0, list[0], gain));
            EXPECT_EQ(list[0].slotGain, gain);
            ASSERT_EQ(rr_wait_ramp_done(&si, 1), 0);
            ASSERT_TRUE(sim().log_clear("RTIO0") == SIM_OK);
            ASSERT_EQ(start.start(&si, 0), 0);
            EXPECT_EQ(word_writes(), 0u);
            ASSERT_EQ(rr_wait_ramp_done(&si, 1), 0);
        }
    }
    EXPECT_EQ(state("ramp_starts"), 8.0);
}

TEST_F(DunlinSlots, ARegisterFailingDuringALoadLeavesTheSlotEmpty)
{
    for (uint16_t k = 0; k < 5; ++k)
        add_flat(static_cast<uint16_t>(1000 * (k + 1)));
    // The fifth write of the high byte of a page's first word (word 32) fails.
    ASSERT_EQ(sim().fault("RTIO0", "register", 5, 1, 0, 17), SIM_OK);
    EXPECT_EQ(rr_load_ramp(&si, 0), ERR_RAMP_LOAD);
    EXPECT_EQ(print.text(), "rtio_in_out failed: win_err = 5\nrr_load_ramp failed: ERR_RAMP_LOAD\n");
    EXPECT_EQ(list[0].slot, RAMP_SLOT_NONE);
    EXPECT_EQ(si.loadedRamps[0], RAMP_SLOT_NONE);
    print.clear();
    EXPECT_EQ(rr_ramp_start_slot(&si, 0), ERR_INVALID_PARAM);
    EXPECT_EQ(print.text(), "dunlin_ramp_start: slot 0 not initialized\n");
    EXPECT_EQ(state("ramp_starts"), 0.0);

    // Loaded again without the fault, it plays.
    ASSERT_EQ(sim().fault_clear("RTIO0"), SIM_OK);
    ASSERT_EQ(rr_load_ramp(&si, 0), 0);
    EXPECT_TRUE(holds(0, list[0], 2048));
    EXPECT_EQ(rr_ramp_start_slot(&si, 0), 0);

    // An eviction before a failed load leaves the evicted slot empty.
    for (int32_t i = 1; i < 4; ++i)
        ASSERT_EQ(rr_load_ramp(&si, i), 0);
    list[0].lastUsed = 5;
    list[1].lastUsed = list[2].lastUsed = list[3].lastUsed = 10;
    ASSERT_EQ(sim().fault("RTIO0", "register", 1, 1, 0, 16), SIM_OK);
    EXPECT_EQ(rr_load_ramp(&si, 4), ERR_RAMP_LOAD);
    EXPECT_EQ(list[0].slot, RAMP_SLOT_NONE);
    EXPECT_EQ(list[4].slot, RAMP_SLOT_NONE);
    EXPECT_EQ(si.loadedRamps[0], RAMP_SLOT_NONE);
    print.clear();
    EXPECT_EQ(rr_ramp_start_slot(&si, 0), ERR_INVALID_PARAM);
    EXPECT_EQ(print.text(), "dunlin_ramp_start: slot 0 not initialized\n");
}

// What reaches the board, access by access: a load's whole register log, written out from the points;
// a load refused at a point out of range sends the words before it and no more; a load the user stops
// ends after the word under way. Each on loads long enough to take several pages and to end inside one.
TEST_F(DunlinSlots, TheRegisterLogOfALoadIsItsPagesAndWordsInOrder)
{
    std::vector<uint16_t> shape;
    for (int i = 0; i < 613; ++i)
        shape.push_back(static_cast<uint16_t>((i * 37) % 15000 | (i % 50 == 7 ? 0x8000 : 0) | (i % 9 == 4 ? 0x4000 : 0)));
    add_flat(500, 3);
    add(shape).rampGain = 3071;
    ASSERT_EQ(rr_load_ramp(&si, 0), 0);
    ASSERT_TRUE(sim().log_clear("RTIO0") == SIM_OK);
    ASSERT_EQ(rr_load_ramp(&si, 1), 0) << print.text();
    EXPECT_EQ(accesses(), load_log(1, shape, 3071, shape.size()));
    EXPECT_TRUE(holds(1, list[1], 3071));

    // At full gain a point of 16000 scales beyond the output's top: refused there, after the words before it.
    for (size_t bad : {size_t(0), size_t(301), shape.size() - 1}) {
        SCOPED_TRACE(bad);
        std::vector<uint16_t> refused = shape;
        refused[bad] = 16000;
        rampInfo &e = add(refused);
        e.rampGain = 4095;
        ASSERT_TRUE(sim().log_clear("RTIO0") == SIM_OK);
        print.clear();
        EXPECT_EQ(rr_load_ramp(&si, si.nRamps - 1), ERR_RAMP_LOAD);
        EXPECT_EQ(print.text(), "dunlinRampLoad: scaledValue = 16000 out of range [0,15883]\n"
                                "rr_load_ramp failed: ERR_RAMP_LOAD\n");
        EXPECT_EQ(accesses(), load_log(2, refused, 4095, bad));
        EXPECT_EQ(list.back().slot, RAMP_SLOT_NONE);
    }

    // Stopped once the word writes of the 300th point are in: the load goes no further.
    ASSERT_TRUE(sim().log_clear("RTIO0") == SIM_OK);
    print.clear();
    list[1].slot = RAMP_SLOT_NONE;
    si.loadedRamps[1] = RAMP_SLOT_NONE;
    {
        StopWhen stop([] { return word_writes() >= 2 * 300; });
        EXPECT_EQ(rr_load_ramp(&si, 1), ERR_WEXHAVEN_ABORTED);
    }
    EXPECT_EQ(accesses(), load_log(1, shape, 3071, 300));
    EXPECT_EQ(list[1].slot, RAMP_SLOT_NONE);
    EXPECT_EQ(print.text(), "rr_load_ramp failed: ERR_WEXHAVEN_ABORTED\n");
}

}  // namespace
