// PIFOC support on the world's VOVE board (expansion board present, log and files on disk): the
// scan-type switch, the settle after an offset, leakage and gain with their log lines and markers,
// the cook with its abortable seconds, and the PIFOC part of power-on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/si_enums.h"
#include "config/si_subrec.h"
#include "core/dirs.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "hw/serial_board/qb_pifoc.h"
#include "instrument/pifoc/pifoc.h"
#include "instrument/pifoc/xr_pifoc.h"
#include "instrument/ramps/ramp_records.h"
#include "platform/clock.h"
#include "support/board_world.h"
#include "support/scratch.h"

namespace {

// Both are globals because the hook is a plain function pointer. SetUp zeroes them, so a count
// never carries over from an earlier test.
int g_abort_asked = 0;
int g_abort_answer = 0;
int counting_abort(void *)
{
    ++g_abort_asked;
    return g_abort_answer;
}

// The progress callback of the cook and the exercise; context must point to a
// std::vector<int32_t>, which collects the seconds left in the order reported.
void note_left(void *context, int32_t left)
{
    static_cast<std::vector<int32_t> *>(context)->push_back(left);
}

// A fixture that gives each test a started board world, a scratch configuration directory and a
// VOVE record with PIFOC data. Globals changed by the tests are put back in TearDown, so tests do
// not depend on their order.
class PifocBoard : public ::testing::Test {
protected:
    void SetUp() override
    {
        u_dirs_forget();
        std::filesystem::create_directories(dir / "ramps");
        ASSERT_TRUE(boards.start()) << boards.error();
        si = boards.record(IB_VOVE);
        si->systemType = SYSTEM_BOREL_VOVE;
        si->instrBdSwVers = 5;
        si->expansionBd = 1;
        si->pztType = QB1_PZT_PIFOC;
        ASSERT_EQ(si_alloc_pifoc_info(si), 0);
        pi = si->pifocInfo;
        // The id ends up in the file names: 9 gives ramps/pifoc.9 and ramps/pifoclog.9, which the
        // tests look for.
        pi->id = 9;
        pi->alpha = 1.0;
        pi->beta = 0.02;
        // The two offsets differ so that the level found on the board tells which scan type was
        // applied.
        pi->bipolarOffset = 34000;
        pi->unipolarOffset = 30000;
        ASSERT_TRUE(boards.set(IB_VOVE, "adc_shift", 4));
        ASSERT_TRUE(boards.set(IB_VOVE, "pc_shift", 4));
        // Routes failure lines of the board layer into the diagnostic log;
        // BoardFailureLinesReachTheLog depends on it.
        qb_pifoc_log_hooks.log = xr_log_pifoc_diagnostic;
        old_abort = u_abort_hook;
        g_abort_asked = 0;
        g_abort_answer = 0;
    }
    void TearDown() override
    {
        // The hook and the two switches are process-wide, and some tests change them and do not
        // change them back.
        u_abort_hook = old_abort;
        pifocCookEnabled = 1;
        pifocDeglitchEnabled = 1;
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so the record may not have
        // been fetched yet.
        if (si) {
            u_free_hook(si->rampInfo);
            si->rampInfo = nullptr;
            si->nRamps = 0;
            u_free_hook(si->pifocInfo);
            si->pifocInfo = nullptr;
        }
        u_dirs_forget();
    }

    // A ramp list of the given polarities and offsets; entry `compensated` is a compensated 10.2 um
    // SWLI ramp.
    void ramps(const std::vector<std::pair<char, int32_t>> &list, int32_t compensated = -1)
    {
        // Allocated through the library's hook because TearDown releases it through the matching
        // one. An existing list is not freed here, so a test that replaces its list must free the
        // old one first.
        auto *r = static_cast<rampInfo *>(u_calloc_hook(list.size(), sizeof(rampInfo)));
        for (size_t i = 0; i < list.size(); ++i) {
            r[i].rh.polar = list[i].first;
            r[i].rh.offset = list[i].second;
            r[i].slot = RAMP_SLOT_NONE;
            r[i].usrScanLen = 10.2;
            // The default of -1 matches no index, which leaves every entry uncompensated with
            // zeroed compensation fields.
            if (int32_t(i) == compensated) {
                r[i].rh.compFilter = 625;
                r[i].rh.compGain = 2;
                // The gain tests build on this value: the gain is 1000 divided by the middle
                // reading less the leakage, so a reading of 714 with no leakage gives about 1.4.
                r[i].rh.adcMid = 1000;
                r[i].rh.leakage = 0;
                r[i].slot = 0;
            }
        }
        si->rampInfo = r;
        si->nRamps = int32_t(list.size());
    }
    std::string log_text() const { return scratch::read_file(dir / "ramps/pifoclog.9"); }

    // Members are constructed in this order: env takes its path from dir, and the variable has to
    // be set before the board world and SetUp run.
    scratch::Dir dir;
    scratch::Env env{"WX_CONFIG_DIR", dir.path()};
    BoardWorld boards;
    scratch::CapturePrint print;
    sysInfo *si = nullptr;
    pifocInfo *pi = nullptr;
    u_abort_fn old_abort = nullptr;
};

}  // namespace

TEST_F(PifocBoard, ScanTypeSwitchesPztAndOffsetAndSavesTheTimeOn)
{
    pi->t1 = int32_t(u_time_sec());
    pi->te = 1000;
    ASSERT_EQ(xr_set_pifoc_scan_type(si, QB1_PZT_TRIPLE, SCAN_BIPOLAR), 0) << print.text();
    EXPECT_EQ(boards.state(IB_VOVE, "pifoc_level"), 0);
    EXPECT_EQ(boards.state(IB_VOVE, "pzt_type"), QB1_PZT_TRIPLE);
    EXPECT_EQ(boards.state(IB_VOVE, "pzt_power"), 1);
    EXPECT_EQ(si->pztType, QB1_PZT_TRIPLE);
    // Switching to the PZT drops the PIFOC to level 0 and records SCAN_NONE, although the call
    // asked for SCAN_BIPOLAR.
    EXPECT_EQ(pi->currentOffset, 0);
    EXPECT_EQ(pi->scanType, SCAN_NONE);
    EXPECT_EQ(pi->mode, -1);
    // Leaving the PIFOC saves its information file at once, without waiting for power-off.
    EXPECT_TRUE(std::filesystem::exists(dir / "ramps/pifoc.9"));

    ASSERT_EQ(xr_set_pifoc_scan_type(si, QB1_PZT_PIFOC, SCAN_UNIPOLAR), 0);
    EXPECT_EQ(boards.state(IB_VOVE, "pzt_type"), QB1_PZT_PIFOC);
    EXPECT_EQ(boards.state(IB_VOVE, "pifoc_level"), 30000);
    EXPECT_EQ(pi->currentOffset, 30000);
    // The mode follows the polarity: -1 for unipolar here, 1 for bipolar below.
    EXPECT_EQ(pi->mode, -1);
    ASSERT_EQ(xr_set_pifoc_scan_type(si, QB1_PZT_PIFOC, SCAN_BIPOLAR), 0);
    EXPECT_EQ(boards.state(IB_VOVE, "pifoc_level"), 34000);
    EXPECT_EQ(pi->mode, 1);
    // Changing just the record's board type is enough to provoke the refusal; it is put back for
    // what follows.
    si->instrBdType = IB_CAN;
    EXPECT_EQ(xr_set_pifoc_scan_type(si, QB1_PZT_PIFOC, SCAN_BIPOLAR), ERR_WRONG_INSTR_BOARD);
    si->instrBdType = IB_VOVE;
}

TEST_F(PifocBoard, OffsetWithWaitSettlesOnTheLibraryClock)
{
    int64_t before = pl_clock_ms();
    ASSERT_EQ(xr_set_pifoc_offset(si, 12345, 1), 0);
    // A lower bound only, since a busy machine may take longer than the settling time.
    EXPECT_GE(pl_clock_ms() - before, 131);
    EXPECT_EQ(boards.state(IB_VOVE, "pifoc_level"), 12345);
    EXPECT_EQ(pi->offsetTime, int64_t(xr_pifoc_offset_time(si)));
    // The board's whole 16-bit range and nothing past either end.
    struct Case {
        int32_t offset;
        int32_t status;
    } cases[] = {{0, 0}, {65535, 0}, {-1, ERR_PARAM_OUT_OF_RANGE}, {65536, ERR_PARAM_OUT_OF_RANGE},
                 {70000, ERR_PARAM_OUT_OF_RANGE}};
    for (const Case &c : cases) {
        // A known level is set before each case, so a refused offset can be recognised by 12345
        // still being on the board.
        ASSERT_EQ(xr_set_pifoc_offset(si, 12345, 0), 0);
        EXPECT_EQ(xr_set_pifoc_offset(si, c.offset, 0), c.status) << c.offset;
        EXPECT_EQ(boards.state(IB_VOVE, "pifoc_level"), c.status == 0 ? c.offset : 12345) << c.offset;
    }
}

TEST_F(PifocBoard, LeakageReadingsAndTheirLogLines)
{
    si->instrumentOn = 1;
    pi->currentOffset = pi->bipolarOffset;
    pifocStartTime = u_time_sec() - 50;
    // No measurement while the offset is fresh: nothing is logged without log_always.
    ASSERT_EQ(xr_set_pifoc_offset(si, pi->currentOffset, 0), 0);
    EXPECT_EQ(xr_update_pifoc_leakage(si, 0), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "ramps/pifoclog.9"));

    // Moving the recorded time back makes the offset look 61 seconds old, so the test passes the
    // one-minute condition without waiting.
    pi->offsetTime -= 61;   // a minute at the bipolar offset
    // The order matters: the first case stores -1000000, and the second, whose positive reading
    // lies above the range's upper end of 0, must leave that value in place.
    struct Case {
        int32_t counts;
        int32_t status;
        int32_t leakage;
        const char *marker;
    } cases[] = {
        {-1000000, 0, -1000000, nullptr},
        {1, ERR_PIFOC_LEAKAGE, -1000000, "### LEAKAGE IS OUT OF RANGE [-14,0] uA\n"},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(boards.set(IB_VOVE, "adc_data", c.counts));
        // Each case starts with no log, otherwise a marker or line from the case before could
        // satisfy or spoil the searches.
        std::filesystem::remove(dir / "ramps/pifoclog.9");
        print.clear();
        EXPECT_EQ(xr_update_pifoc_leakage(si, 0), c.status) << c.counts;
        EXPECT_EQ(pi->leakage, c.leakage);
        std::string log = log_text();
        // P1: seconds since start, uA, measured; P2 zero; P3 the date.
        char p1[64];
        // A refused reading is logged as 0.0000 while still flagged as measured; the accepted
        // -1000000 counts appear as -0.4479 uA.
        std::snprintf(p1, sizeof p1, "%7.4f   1  ", c.status ? 0.0 : -0.4479);
        EXPECT_NE(log.find(p1), std::string::npos) << log;
        EXPECT_NE(log.find("   0  0.0000  0.0000  0.0000 0.0000 "), std::string::npos) << log;
        if (c.marker)
            EXPECT_NE(log.find(c.marker), std::string::npos) << log;
        else
            EXPECT_EQ(log.find("###"), std::string::npos) << log;
    }
}

TEST_F(PifocBoard, GainRangesNarrowAfterTenMinutes)
{
    ramps({{'b', 34000}}, 0);
    si->rampIndex = 0;
    // With zero leakage the middle reading is the whole divisor, so the cases can state their
    // gains directly.
    pi->leakage = 0;
    // The same gain of 1.4 passes at 0 seconds and fails at 700, because the upper limit drops
    // from 1.5 to 1.3 after 600 seconds. The last case, 1000 / 625 = 1.6, is too high even early
    // on.
    struct Case {
        double since_init;
        int32_t mid;
        int32_t status;
        const char *marker;
    } cases[] = {
        {0, int32_t(1000 / 1.4), 0, nullptr},                                     // 1.4 early: inside [0.8,1.5]
        {700, int32_t(1000 / 1.4), ERR_PIFOC_GAIN, "### GAIN IS OUT OF RANGE [0.8,1.3]\n"},
        {0, int32_t(1000 / 1.6), ERR_PIFOC_GAIN, "### GAIN IS OUT OF RANGE [0.8,1.5]\n"},
    };
    for (const Case &c : cases) {
        pifocInitTime = u_time_sec() - c.since_init;
        ASSERT_TRUE(boards.set(IB_VOVE, "pc_mid", c.mid));
        std::filesystem::remove(dir / "ramps/pifoclog.9");
        print.clear();
        // Starts at a value no case expects, so the 0 checked after a failure must have been
        // written by the call.
        double gain = -1;
        EXPECT_EQ(xr_get_pifoc_comp_gain(si, &gain), c.status) << c.since_init << " " << c.mid;
        std::string log = log_text();
        EXPECT_NE(log.find("  10 "), std::string::npos) << log;   // the scan length
        if (c.marker) {
            EXPECT_EQ(gain, 0);
            EXPECT_NE(log.find(c.marker), std::string::npos) << log;
            EXPECT_NE(print.text().find("xr_get_pifoc_comp_gain: gain = "), std::string::npos);
        } else {
            // The tolerance covers the truncated reading: 1000 / 1.4 becomes 714, and 1000 / 714
            // is about 1.4006.
            EXPECT_NEAR(gain, 1.4, 0.01);
        }
    }
}

TEST_F(PifocBoard, CookTakesTwelveSecondsAndAbortsOnlyInItsLastSteps)
{
    pi->currentOffset = 34000;
    int64_t before = pl_clock_ms();
    ASSERT_EQ(xr_cook_pifoc(si, nullptr, nullptr), 0);
    EXPECT_GE(pl_clock_ms() - before, 12000);
    EXPECT_EQ(pi->cooked, 1);
    EXPECT_EQ(boards.state(IB_VOVE, "pifoc_level"), 34000);
    // g_abort_answer is still 0 here, so the hook counts its calls without stopping the cook.
    u_abort_hook = counting_abort;
    // Without a callback the abort hook is never asked.
    pi->cooked = 0;
    ASSERT_EQ(xr_cook_pifoc(si, nullptr, nullptr), 0);
    EXPECT_EQ(g_abort_asked, 0);
    // With one it is asked in seconds 4, 5, 11 and 12 (9, 8, 2 and 1 seconds left).
    std::vector<int32_t> left;
    ASSERT_EQ(xr_cook_pifoc(si, note_left, &left), 0);
    EXPECT_EQ(g_abort_asked, 4);
    // Thirteen reports for twelve seconds: 12 comes once before the start and again in second 1.
    // From there second k reports 13 - k, so second 4 reports 9.
    EXPECT_EQ(left, (std::vector<int32_t>{12, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    g_abort_answer = 1;
    pi->cooked = 0;
    left.clear();
    EXPECT_EQ(xr_cook_pifoc(si, note_left, &left), ERR_WEXHAVEN_ABORTED);
    // The first asking falls in second 4, so an abort requested from the start takes effect with 9
    // seconds left.
    EXPECT_EQ(left.back(), 9);
    // An aborted cook does not count as cooked, but the PIFOC still returns to its own offset.
    EXPECT_EQ(pi->cooked, 0);
    EXPECT_EQ(boards.state(IB_VOVE, "pifoc_level"), 34000);
}

TEST_F(PifocBoard, PowerOnTakesOffsetsFromTheRampList)
{
    // With cook and deglitch off, power-on shows just its choice of offset and scan type, and
    // takes no cooking time.
    pifocCookEnabled = 0;
    pifocDeglitchEnabled = 0;
    struct Case {
        std::vector<std::pair<char, int32_t>> list;
        int32_t status;
        uint8_t scan;
        int32_t current;
    } cases[] = {
        {{{'u', 30000}, {'b', 34000}}, 0, SCAN_BIPOLAR, 34000},
        {{{'u', 30000}}, 0, SCAN_UNIPOLAR, 30000},
        {{{'x', 1}}, ERR_NO_RAMP_INFO, 0, 0},
    };
    for (const Case &c : cases) {
        // ramps() overwrites the pointer without freeing it, so the previous list is released
        // here.
        u_free_hook(si->rampInfo);
        ramps(c.list);
        pi->scanType = 0;
        pi->currentOffset = 0;
        print.clear();
        EXPECT_EQ(xr_init_pifoc(si), c.status);
        if (c.status)
            continue;
        EXPECT_EQ(pi->scanType, c.scan);
        EXPECT_EQ(pi->currentOffset, c.current);
        EXPECT_EQ(boards.state(IB_VOVE, "pifoc_level"), c.current);
        EXPECT_NE(print.text().find("xr_init_pifoc: skipped pifoc cook\n"), std::string::npos) << print.text();
    }
    // The first power-on started the time-on afresh (no file) and opened the log; later ones log a
    // reset.
    EXPECT_EQ(pi->te, 1);
    std::string log = log_text();
    // rfind with position 0 matches at the start of the text only, so this checks that the log
    // begins with its header.
    EXPECT_EQ(log.rfind("#-------", 0), 0u);
    EXPECT_NE(log.find("### RESET\n"), std::string::npos);
    si->instrBdType = IB_CAN;
    EXPECT_EQ(xr_init_pifoc(si), ERR_WRONG_INSTR_BOARD);
    si->instrBdType = IB_VOVE;
}

TEST_F(PifocBoard, BoardFailureLinesReachTheLog)
{
    // The board layer rejects this reading itself, so the error is ERR_PIFOC_COMP and not the
    // ERR_PIFOC_GAIN of a gain outside its limits.
    ASSERT_TRUE(boards.set(IB_VOVE, "pc_mid", double(0x007FFFFF)));
    ramps({{'b', 34000}}, 0);
    si->rampIndex = 0;
    double gain = 0;
    EXPECT_EQ(xr_get_pifoc_comp_gain(si, &gain), ERR_PIFOC_COMP);
    EXPECT_NE(log_text().find("### qb_pifoc_comp: bad mid value 0x007fffff\n"), std::string::npos) << log_text();
}

namespace {

// The PIFOC level each time the abort hook is asked, and an abort from the given asking on.
std::vector<int32_t> g_levels;
// The hook has no fixture to work with, so the test must point this at its own board world before
// installing the hook.
const BoardWorld *g_board = nullptr;
size_t g_abort_from = 0;   // 0: never
int level_watching_abort(void *)
{
    g_levels.push_back(int32_t(g_board->state(IB_VOVE, "pifoc_level")));
    // The level is stored first, so the size already includes the current asking: with
    // g_abort_from at 3, the third call is the one that aborts.
    return g_abort_from != 0 && g_levels.size() >= g_abort_from;
}

}  // namespace

// Without a 25 um sweep ramp the exercise swings the offset between 40000 and 20000 once a cycle,
// and on every path leaves the PIFOC at its own offset.
TEST_F(PifocBoard, ExerciseWithoutASweepRampSwingsTheOffsetAndReturns)
{
    ramps({{'b', 34000}});
    pi->currentOffset = 34000;
    g_board = &boards;
    u_abort_hook = level_watching_abort;
    // Two cycles of 4 seconds report 8, 4 and finally 0, with one asking at each of the two levels
    // per cycle. An abort at the third asking falls in the second cycle; the closing 0 is reported
    // after an abort too.
    struct Case {
        size_t abort_from;
        int32_t status;
        std::vector<int32_t> levels;
        std::vector<int32_t> left;
    } cases[] = {
        {0, 0, {40000, 20000, 40000, 20000}, {8, 4, 0}},
        {1, ERR_WEXHAVEN_ABORTED, {40000}, {8, 0}},
        {3, ERR_WEXHAVEN_ABORTED, {40000, 20000, 40000}, {8, 4, 0}},
    };
    for (const Case &c : cases) {
        g_levels.clear();
        g_abort_from = c.abort_from;
        pi->cooked = 0;
        std::vector<int32_t> left;
        EXPECT_EQ(xr_exercise_pifoc(si, 2, note_left, &left), c.status) << c.abort_from;
        EXPECT_EQ(g_levels, c.levels) << c.abort_from;
        EXPECT_EQ(left, c.left) << c.abort_from;
        EXPECT_EQ(boards.state(IB_VOVE, "pifoc_level"), 34000) << c.abort_from;
        // Unlike an aborted cook, an aborted exercise still leaves the PIFOC marked as cooked.
        EXPECT_EQ(pi->cooked, 1) << c.abort_from;
    }
    si->instrBdType = IB_CAN;
    EXPECT_EQ(xr_exercise_pifoc(si, 1, nullptr, nullptr), ERR_WRONG_INSTR_BOARD);
    si->instrBdType = IB_VOVE;
    si->pifocInfo = nullptr;
    EXPECT_EQ(xr_exercise_pifoc(si, 1, nullptr, nullptr), ERR_INVALID_PARAM);
    // Put back so that TearDown can free it.
    si->pifocInfo = pi;
}

// The leakage measurement before a compensated ramp: refused without what it needs; a reading in
// range becomes the leakage and the ramp's compensation is loaded, its log line completed by the
// gain that follows; a reading out of range loads nothing.
TEST_F(PifocBoard, LeakageMeasurementLoadsTheCompensation)
{
    EXPECT_EQ(xr_measure_pifoc_leakage(si), ERR_NO_RAMP_INFO);
    // Entry 0 is plain and entry 1 compensated, so changing rampIndex alone decides whether the
    // measurement is allowed.
    ramps({{'b', 34000}, {'b', 34000}}, 1);
    si->rampIndex = 0;
    EXPECT_EQ(xr_measure_pifoc_leakage(si), ERR_INVALID_PARAM) << "the selected ramp is not compensated";
    si->expansionBd = 0;
    si->rampIndex = 1;
    EXPECT_EQ(xr_measure_pifoc_leakage(si), ERR_INVALID_PARAM) << "no expansion board";
    si->expansionBd = 1;
    EXPECT_EQ(boards.state(IB_VOVE, "comp_filter"), 0) << "nothing was loaded by a refusal";

    si->instrumentOn = 1;
    pi->currentOffset = pi->bipolarOffset;
    pifocStartTime = u_time_sec() - 50;
    ASSERT_EQ(xr_set_pifoc_offset(si, pi->currentOffset, 0), 0);
    pi->offsetTime -= 61;   // a minute at the bipolar offset
    ASSERT_TRUE(boards.set(IB_VOVE, "adc_data", 1));
    EXPECT_EQ(xr_measure_pifoc_leakage(si), ERR_PIFOC_LEAKAGE);
    EXPECT_EQ(boards.state(IB_VOVE, "comp_filter"), 0);
    EXPECT_NE(log_text().find("### LEAKAGE IS OUT OF RANGE"), std::string::npos) << log_text();

    // Removes the out-of-range line, so the searches below see just what the good reading and its
    // gain write.
    std::filesystem::remove(dir / "ramps/pifoclog.9");
    ASSERT_TRUE(boards.set(IB_VOVE, "adc_data", -1000000));
    ASSERT_EQ(xr_measure_pifoc_leakage(si), 0) << print.text();
    EXPECT_EQ(pi->leakage, -1000000);
    // The compensation goes to the ramp's own slot, which ramps() set to 0 for the compensated
    // entry.
    EXPECT_EQ(boards.state(IB_VOVE, "comp_slot"), 0);
    EXPECT_EQ(boards.state(IB_VOVE, "comp_filter"), 625);
    EXPECT_EQ(boards.state(IB_VOVE, "comp_gain"), 2);
    EXPECT_EQ(log_text().find("-0.4479   1  "), std::string::npos) << "the line waits for the gain";
    // The gain divides by the reading less the leakage.
    ASSERT_TRUE(boards.set(IB_VOVE, "pc_mid", int32_t(1000 / 1.1) - 1000000));
    double gain = 0;
    pifocInitTime = u_time_sec();
    // The reading is 909 - 1000000 = -999091; taking off the leakage of -1000000 leaves 909, and
    // 1000 / 909 is about 1.1, inside the range.
    EXPECT_EQ(xr_get_pifoc_comp_gain(si, &gain), 0) << print.text();
    EXPECT_NE(log_text().find("-0.4479   1  "), std::string::npos) << log_text();
}

// The deglitch at power-on runs the compensated 10.2 um sweep once and judges its gain; what it
// lacks is refused, and at power-on a failure is printed and dropped.
TEST_F(PifocBoard, DeglitchRunsTheCompensatedSweepAndJudgesItsGain)
{
    // The sweep is not yet in a slot: the deglitch loads it first.
    std::vector<uint16_t> points(64);
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = uint16_t(i * 1000);
    // Builds a fresh list whose entry 1 is a full 10.2 um SWLI sweep, compensated when the
    // argument is 1 and not when it is -1.
    auto sweep = [&](int32_t compensated) {
        u_free_hook(si->rampInfo);
        ramps({{'u', 30000}, {'b', 34000}}, compensated);
        rampInfo &e = si->rampInfo[1];
        e.rh.rampType = RAMP_SWLI;
        e.rh.scanLen = 10.2f;
        e.rh.nPoints = int32_t(points.size());
        e.rh.sampleClkFreq = 15.75f;
        e.rh.trigEndAddr = e.rh.nPoints;
        e.rh.rampID = 7;
        // Borrowed from the vector, not allocated through the hook, so the record must let go of
        // the pointer before the test ends.
        e.data = points.data();
        // ramps() puts a compensated entry in slot 0; this and the loop below undo that, so the
        // deglitch has to load the sweep.
        e.slot = RAMP_SLOT_NONE;
        for (auto &slot : si->loadedRamps)
            slot = RAMP_SLOT_NONE;
    };
    si->exists = 1;
    si->instrumentOn = 1;
    pi->currentOffset = 34000;
    ramps({{'b', 34000}});
    // The entry from ramps() alone lacks the type, scan length and points that sweep() fills in,
    // and does not count as the sweep.
    EXPECT_EQ(xr_pifoc_comp_deglitch(si), ERR_NO_RAMP_INFO);
    sweep(-1);
    EXPECT_EQ(xr_pifoc_comp_deglitch(si), ERR_RAMP_NOT_COMP);
    si->expansionBd = 0;
    // The sweep is still uncompensated here, so this error shows that the expansion board is
    // checked first.
    EXPECT_EQ(xr_pifoc_comp_deglitch(si), ERR_INVALID_PARAM);
    si->expansionBd = 1;

    sweep(1);
    // Selects the other ramp, so that finding index 1 afterwards proves the deglitch chose the
    // sweep itself.
    si->rampIndex = 0;
    ASSERT_TRUE(boards.set(IB_VOVE, "pc_mid", int32_t(1000 / 1.1)));
    pifocInitTime = u_time_sec();
    // The board's counter is compared with its earlier value, which shows that the sweep ran
    // exactly once.
    const double starts = boards.state(IB_VOVE, "ramp_starts");
    EXPECT_EQ(xr_pifoc_comp_deglitch(si), 0) << print.text();
    EXPECT_EQ(si->rampIndex, 1);
    EXPECT_NE(si->rampInfo[1].slot, RAMP_SLOT_NONE);
    EXPECT_EQ(boards.state(IB_VOVE, "ramp_starts"), starts + 1);
    EXPECT_EQ(boards.state(IB_VOVE, "comp_filter"), 625);
    EXPECT_EQ(boards.state(IB_VOVE, "pifoc_level"), 34000);
    // A gain out of range fails it, and at power-on that failure is only printed.
    ASSERT_TRUE(boards.set(IB_VOVE, "pc_mid", int32_t(1000 / 1.7)));
    // 1000 / 588 is about 1.7, above even the wider early limit of 1.5.
    EXPECT_EQ(xr_pifoc_comp_deglitch(si), ERR_PIFOC_GAIN);
    // The cook is skipped but the deglitch stays enabled, so power-on meets the same bad gain and
    // still returns 0.
    pifocCookEnabled = 0;
    print.clear();
    EXPECT_EQ(xr_init_pifoc(si), 0);
    EXPECT_NE(print.text().find("xr_init_pifoc: xr_pifoc_comp_deglitch error: ERR_PIFOC_GAIN\n"), std::string::npos)
        << print.text();
    si->rampInfo[1].data = nullptr;   // the test's own points
}
