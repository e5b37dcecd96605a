// PMI ramp generation: the header timing by camera rate, the ramp of every board rising to exactly its
// top value with its marks, the demo ramp regenerated, the checks and their messages, transitions of no
// points; the interlace correction; the phase plane of row-by-row cameras.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/matrix.h"
#include "instrument/ramps/rr_file.h"
#include "instrument/ramps/rr_gen.h"
#include "instrument/ramps/rr_interlace.h"
#include "support/paths.h"
#include "support/ramp_fixture.h"
#include "support/scratch.h"

namespace {

// A system of the board with the demo's camera: 30 Hz, 525 lines of 800 clocks at 12.6 MHz.
sysInfo camera_system(int32_t board, int32_t system = SYSTEM_DUNLIN)
{
    // cameraVPeriod counts half lines: 1050 stands for 525 lines, and 12.6 MHz / (800 * 525) gives
    // the 30 Hz of cameraRate. A test that changes the line count sets twice the number of lines.
    // Fields not named here stay 0.
    sysInfo si{};
    si.exists = 1;
    si.instrBdType = board;
    si.systemType = system;
    si.systemSerial = 999999;
    si.cameraRate = 30.0;
    si.cameraPClock = 12.6;
    si.cameraHPeriod = 800;
    si.cameraVPeriod = 1050;
    si.grabSkip = 0;
    si.grabUnder = 1;
    si.waveSel = 0;
    // In metres; the scan length in the header is worked out from it.
    si.wavelen[0].mean = 0.6328e-6;
    return si;
}

// The part of the header that a caller fills in before generating. The timing, the camera fields
// and the point count are left 0 for the generator to set.
rr_ramp_hdr_t request(int32_t buckets, float lin = 0.0f, float trim = 0.0f)
{
    rr_ramp_hdr_t rh{};
    rh.nBuckets = buckets;
    rh.rampLin = lin;
    rh.rampTrim = trim;
    rh.rampGainDflt = 2048;
    rh.rampMux = 1;
    return rh;
}

// The points of a generation, owned here.
struct Generated {
    // Not 0, so that a result that was never filled in can't pass for a success.
    int32_t status = -1;
    rr_ramp_hdr_t rh{};
    std::vector<uint16_t> points;
    std::string printed;
};

// Runs the generator on a copy of the request, so one request can serve several runs, and collects
// status, header, points and printed text. The raw array is copied and released here, so tests
// have nothing to free.
Generated generate(const sysInfo &si, const rr_ramp_hdr_t &in)
{
    Generated g;
    g.rh = in;
    uint16_t *raw = nullptr;
    // Must exist before the call, to catch the messages printed during it.
    scratch::CapturePrint capture;
    g.status = rr_gen_pmi_ramp(&si, &g.rh, &raw);
    g.printed = capture.text();
    // The points are taken over only on success, as only then do the header's nPoints describe the
    // array.
    if (raw != nullptr && g.status == 0)
        g.points.assign(raw, raw + g.rh.nPoints);
    // Reached on success and on refusal alike; after a refusal the pointer may still be null.
    u_free_hook(raw);
    return g;
}

// Feeds the timing function directly with h lines a frame and r points a line, so the rounding and
// the rate limits can be checked without generating a ramp.
TEST(RampTiming, RiseAndTransitionsByCameraRate)
{
    // The last row by hand: r h is 498.75, so the rise is 2.5 * 498.75 = 1246.875, cut to 1246;
    // the start is 249.375, cut to 249, less 50 = 199; the end is 498 less 50 = 448.
    struct Case {
        int32_t h;
        double r;
        float rate;
        int32_t up, start, end;
    } cases[] = {
        {262, 1.0, 30.0f, 655, 81, 212},      // slow camera: 2.5 r h, 0.5 r h - 50, r h - 50
        {262, 1.0, 60.0f, 1310, 212, 212},    // above 40 Hz: 5 r h, r h - 50
        {262, 1.0, 150.0f, 2096, 2046, 212},  // above 120 Hz: 8 r h, 8 r h - 50
        {1000, 1.0, 150.0f, 1500, 350, 950},  // 1000 lines and more: 1.5 r h, 0.4 r h - 50
        {525, 0.95, 30.0f, 1246, 199, 448},   // each product truncated before the 50 comes off
    };
    for (const Case &c : cases) {
        // All but the camera rate is 0, so the rate is the only thing the function can take from
        // the header.
        rr_ramp_hdr_t rh{};
        rh.cameraRate = c.rate;
        rr_set_ramp_timing(&rh, c.h, c.r);
        EXPECT_EQ(rh.rampUp, c.up) << c.h << " " << c.rate;
        EXPECT_EQ(rh.rampStart, c.start) << c.h << " " << c.rate;
        EXPECT_EQ(rh.rampEnd, c.end) << c.h << " " << c.rate;
    }
}

// Goes through the boards and their bucket counts and checks what the shapes have in common: the
// sum of the parts, the peak at the end of the rise, the zeros at the end, and the mark bits that
// share a word with the value.
TEST(RampGen, EveryBoardRisesToExactlyItsTopAndCarriesItsMarks)
{
    struct Case {
        const char *name;
        int32_t board, system;
        // The highest value the ramp may reach, not always the largest the value bits can hold:
        // Dunlin stops at 15883 of a possible 16383, and the CAN PZT node at 16383 within a 16-bit
        // word.
        int32_t top;
        uint16_t value_bits;       // the bits that hold the ramp's value
        int32_t trigger_marks;     // points with 0x8000 / with 0x1000
        int32_t end_marks;
        std::vector<int32_t> buckets;
    } cases[] = {
        {"VOVE", IB_VOVE, SYSTEM_DUNLIN, 65535, 0xFFFF, 0, 0, {5, 7, 8, 11, 13}},
        {"HVT", IB_HVT, SYSTEM_DUNLIN, 4095, 0x0FFF, 1, 1, {5, 7, 8, 11, 13}},
        {"Dunlin", IB_DUNLIN, SYSTEM_DUNLIN, 15883, 0x3FFF, 1, 0, {5, 7, 8, 11, 13}},
        // The TRU board's points come 1.5 times a line: 7 and 8 buckets make too long a linear part.
        {"TRU", IB_TRU, SYSTEM_DUNLIN, 4095, 0x0FFF, 1, 1, {5, 11, 13}},
        {"CAN", IB_CAN, SYSTEM_DUNLIN, 65535, 0xFFFF, 0, 0, {5, 7, 8, 11, 13}},
        {"CAN PZT node", IB_CAN, SYSTEM_HVT_CAN, 16383, 0xFFFF, 0, 0, {5, 7, 8, 11, 13}},
    };
    for (const Case &c : cases) {
        for (int32_t buckets : c.buckets) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(buckets) + " buckets");
            // 262 lines a frame (an NTSC-like camera), within every board's limits.
            sysInfo si = camera_system(c.board, c.system);
            si.cameraVPeriod = 524;
            Generated g = generate(si, request(buckets));
            ASSERT_EQ(g.status, 0) << g.printed;
            EXPECT_EQ(g.printed, "");
            const rr_ramp_hdr_t &rh = g.rh;
            ASSERT_EQ(static_cast<int32_t>(g.points.size()), rh.nPoints);
            // The four parts and six closing points, whose values are 0.
            EXPECT_EQ(rh.nPoints, rh.rampUp + rh.rampStart + rh.rampLinear + rh.rampEnd + 6);
            int32_t highest = 0;
            // The marks are masked off first, or a point with 0x8000 set would look higher than
            // any 12-bit or 14-bit value.
            for (uint16_t p : g.points)
                highest = std::max<int32_t>(highest, p & c.value_bits);
            EXPECT_EQ(highest, c.top);
            EXPECT_EQ(g.points[rh.rampUp - 1] & c.value_bits, c.top) << "the rise ends on the top value";
            for (int32_t i = rh.nPoints - 6; i < rh.nPoints; ++i)
                EXPECT_EQ(g.points[i] & c.value_bits, 0) << "point " << i;
            // A bit counts as a mark only where it lies outside the value. On 16-bit boards 0x8000
            // is part of the value, and on Dunlin 0x1000 is too, so 0x1000 is counted for 12-bit
            // boards alone.
            int32_t high = 0, low = 0;
            for (uint16_t p : g.points) {
                high += (p & 0x8000) != 0 && c.value_bits != 0xFFFF;
                low += (p & 0x1000) != 0 && c.value_bits == 0x0FFF;
            }
            // The same bit means different things: 0x8000 marks the trigger start on Dunlin but
            // the end of the ramp on HVT and TRU, which mark the trigger with 0x1000.
            if (c.board == IB_DUNLIN) {
                EXPECT_EQ(high, 1);
                EXPECT_NE(g.points[rh.trigStartAddr] & 0x8000, 0);
            } else if (c.board == IB_HVT || c.board == IB_TRU) {
                EXPECT_EQ(low, c.trigger_marks);
                EXPECT_NE(g.points[rh.trigStartAddr] & 0x1000, 0);
                EXPECT_EQ(high, c.end_marks);
                EXPECT_EQ(g.points.back(), 0x8000) << "the last point carries the end mark";
            }
        }
    }
}

// Separates the fields the generator takes from the system, those it works out, and those of the
// caller that it must leave alone.
TEST(RampGen, HeaderTakesTheCameraAndKeepsTheRest)
{
    sysInfo si = camera_system(IB_DUNLIN);
    // Differs from the 0 that the system starts with, so that the copy into the header can be
    // seen.
    si.cameraInterlace = 1;
    Generated g = generate(si, request(11));
    ASSERT_EQ(g.status, 0) << g.printed;
    const rr_ramp_hdr_t &rh = g.rh;
    EXPECT_EQ(rh.rampType, RAMP_PMI);
    EXPECT_EQ(rh.magicNumber, 0x52414D51);
    // The system's serial number, from camera_system.
    EXPECT_EQ(rh.pztID, 999999);
    EXPECT_EQ(rh.cameraRate, 30.0f);
    EXPECT_EQ(rh.cameraPClock, 12.6f);
    EXPECT_EQ(rh.cameraHPeriod, 800);
    EXPECT_EQ(rh.cameraVPeriod, 1050);
    EXPECT_EQ(rh.cameraInterlace, 1);
    EXPECT_EQ(rh.instrBdType, IB_DUNLIN);
    EXPECT_EQ(rh.polar, 'P');
    EXPECT_EQ(rh.fringesPerFrame, 0.125f);
    // 12.6 MHz over 800 clocks a line is 15.75 kHz.
    EXPECT_EQ(rh.sampleClkFreq, 12.6f / 800.0f * 1000.0f) << "one point per camera line, in kHz";
    EXPECT_EQ(rh.updateRate, 634);
    // Three quarters of the mean wavelength, in metres.
    EXPECT_EQ(rh.scanLen, static_cast<float>(0.75 * 0.6328e-6));
    EXPECT_EQ(rh.rampGainDflt, 2048) << "what the caller set stays";
    EXPECT_EQ(rh.rampMux, 1);
    EXPECT_EQ(rh.nBuckets, 11);
}

// The demo's ramps were made in the generator's shape for the demo camera: the generator makes them
// again, point for point.
TEST(RampGen, TheDemoRampsComeOutAgain)
{
    for (const char *name : {"p5c30.p999999", "p7c30.p999999", "p11c30.p999999", "p13c30.p999999"}) {
        SCOPED_TRACE(name);
        rampfix::Ramp demo;
        ASSERT_EQ(rampfix::read(testpaths::source_dir() + "/demo/ramps/" + name, &demo), 0);
        const rr_ramp_hdr_t &file = demo.h;
        const std::vector<uint16_t> &want = demo.points;
        // Only the bucket count is taken from the file; linearity and trim are 0. Any other
        // difference between the file and the generator therefore shows below.
        Generated g = generate(camera_system(IB_DUNLIN), request(file.nBuckets));
        ASSERT_EQ(g.status, 0) << g.printed;
        // The lengths are compared before the points, so a failure tells which part of the ramp
        // has moved and not just that the points differ.
        EXPECT_EQ(g.rh.nPoints, file.nPoints);
        EXPECT_EQ(g.rh.rampUp, file.rampUp);
        EXPECT_EQ(g.rh.rampStart, file.rampStart);
        EXPECT_EQ(g.rh.rampLinear, file.rampLinear);
        EXPECT_EQ(g.rh.rampEnd, file.rampEnd);
        EXPECT_EQ(g.rh.trigStartAddr, file.trigStartAddr);
        EXPECT_EQ(g.rh.trigEndAddr, file.trigEndAddr);
        // Whole words are compared, so the trigger mark has to sit on the same point as well.
        EXPECT_EQ(g.points, want);
    }
}

// Linearity and trim may change the course of the fall but not its ends: the bent ramp still peaks
// at 15883 and still reaches 0.
TEST(RampGen, LinearityAndTrimBendTheLinearPart)
{
    sysInfo si = camera_system(IB_DUNLIN);
    Generated flat = generate(si, request(5));
    Generated bent = generate(si, request(5, 8.0f, -4.0f));
    ASSERT_EQ(flat.status, 0);
    ASSERT_EQ(bent.status, 0) << bent.printed;
    EXPECT_EQ(bent.points[bent.rh.rampUp - 1] & 0x3FFF, 15883);
    // The first of the six closing points.
    EXPECT_EQ(bent.points[bent.rh.nPoints - 6], 0);
    // The step at the start and at the end of the linear part: equal when flat, unequal when bent.
    const int32_t first = flat.rh.rampUp + flat.rh.rampStart + 10, last = first + flat.rh.rampLinear - 120;
    // The fall over 100 points with the trigger mark masked off. Both places stay inside the
    // linear part: the first begins 10 points after its start, and the last ends 10 points before
    // its end.
    auto step = [](const Generated &g, int32_t i) { return (g.points[i] & 0x3FFF) - (g.points[i + 100] & 0x3FFF); };
    // The points are whole numbers, so even a straight line may give steps that differ by 1.
    EXPECT_NEAR(step(flat, first), step(flat, last), 1);
    EXPECT_GT(std::abs(step(bent, first) - step(bent, last)), 20);
}

// Each case spoils an otherwise accepted request of 5 buckets on Dunlin and expects the exact
// status and text, so a request refused for some other reason fails the test.
TEST(RampGen, RefusalsNameTheirReason)
{
    // Some rows sit on an edge. Not-a-number fails every ordinary comparison, so the range check
    // must not let it through by default. A line period or pixel clock of 0 has to end in a rise
    // of 0 points and a message, not in a division by zero. With 180 half lines a frame has 90
    // lines, and the 360 in the message is four times that.
    struct Case {
        const char *what;
        void (*change)(sysInfo &, rr_ramp_hdr_t &);
        int32_t status;
        const char *printed;
    } cases[] = {
        {"9 buckets", [](sysInfo &, rr_ramp_hdr_t &h) { h.nBuckets = 9; }, ERR_INVALID_PARAM,
         "rr_gen_pmi_ramp: Ramp nbuckets = 9 is not supported\n"},
        {"210.5 Hz", [](sysInfo &s, rr_ramp_hdr_t &) { s.cameraRate = 210.5; }, ERR_GEN_PMI_RAMP_CAMERA_RATE, ""},
        {"TFX board", [](sysInfo &s, rr_ramp_hdr_t &) { s.instrBdType = IB_TFX; }, ERR_WRONG_INSTR_BOARD,
         "rr_gen_pmi_ramp: unknown instrument board type\n"},
        {"too many points", [](sysInfo &s, rr_ramp_hdr_t &) { s.cameraVPeriod = 4000; }, ERR_INVALID_PARAM,
         "rr_gen_pmi_ramp: Ramp npoints = 16906 is unreasonable (maximum=16384)\n"},
        {"TRU board, 7 buckets",
         [](sysInfo &s, rr_ramp_hdr_t &h) {
             // The combination that the table in EveryBoardRisesToExactlyItsTopAndCarriesItsMarks
             // leaves out for TRU, with the same 262 lines a frame.
             s.instrBdType = IB_TRU;
             s.cameraVPeriod = 524;
             h.nBuckets = 7;
         },
         ERR_INVALID_PARAM, "rr_gen_pmi_ramp: Ramp linear = 3239 is unreasonable\n"},
        {"too few lines", [](sysInfo &s, rr_ramp_hdr_t &) { s.cameraVPeriod = 180; }, ERR_INVALID_PARAM,
         "rr_gen_pmi_ramp: Ramp lp360 = 360 is unreasonable\n"},
        {"linearity 20.5", [](sysInfo &, rr_ramp_hdr_t &h) { h.rampLin = 20.5f; }, ERR_INVALID_PARAM,
         "rr_gen_pmi_ramp: Ramp lin = 20.5 unreasonable\n"},
        {"linearity not a number", [](sysInfo &, rr_ramp_hdr_t &h) { h.rampLin = NAN; }, ERR_INVALID_PARAM,
         "rr_gen_pmi_ramp: Ramp lin = nan unreasonable\n"},
        {"trim -10.5", [](sysInfo &, rr_ramp_hdr_t &h) { h.rampTrim = -10.5f; }, ERR_INVALID_PARAM,
         "rr_gen_pmi_ramp: Ramp trim = -10.5 unreasonable\n"},
        {"no line period", [](sysInfo &s, rr_ramp_hdr_t &) { s.cameraHPeriod = 0; }, ERR_INVALID_PARAM,
         "rr_gen_pmi_ramp: Ramp up = 0 is unreasonable\n"},
        {"no pixel clock", [](sysInfo &s, rr_ramp_hdr_t &) { s.cameraPClock = 0.0; }, ERR_INVALID_PARAM,
         "rr_gen_pmi_ramp: Ramp up = 0 is unreasonable\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sysInfo si = camera_system(IB_DUNLIN);
        rr_ramp_hdr_t rh = request(5);
        // Gets both the system and the request, since a refusal may come from either.
        c.change(si, rh);
        Generated g = generate(si, rh);
        EXPECT_EQ(g.status, c.status);
        EXPECT_EQ(g.printed, c.printed);
        EXPECT_TRUE(g.points.empty());
    }
    // 210 Hz itself is accepted; a faster camera is refused before the header is touched.
    sysInfo si = camera_system(IB_DUNLIN);
    // The limit itself belongs to the accepted range.
    si.cameraRate = 210.0;
    si.cameraVPeriod = 524;
    Generated g = generate(si, request(5));
    EXPECT_EQ(g.status, 0) << g.printed;
    si.cameraRate = 210.5;
    g = generate(si, request(5));
    // Both fields were 0 in the request, so a generator that filled in the header before checking
    // the rate would show here.
    EXPECT_EQ(g.rh.magicNumber, 0);
    EXPECT_EQ(g.rh.rampUp, 0);
}

// A CAN PZT node at 60 Hz with 50 lines a frame: the transitions come out 0 points long. Their
// curvature is taken as none, so the ramp is whole numbers from top to bottom.
TEST(RampGen, TransitionsOfNoPointsLeaveAWholeRamp)
{
    // 50 lines at 60 Hz use the rule for cameras above 40 Hz: the rise is 5 * 50 = 250 points, and
    // both transitions are 50 - 50 = 0.
    sysInfo si = camera_system(IB_CAN, SYSTEM_HVT_CAN);
    si.cameraRate = 60.0;
    si.cameraVPeriod = 100;
    Generated g = generate(si, request(11));
    ASSERT_EQ(g.status, 0) << g.printed;
    EXPECT_EQ(g.rh.rampStart, 0);
    EXPECT_EQ(g.rh.rampEnd, 0);
    EXPECT_EQ(g.rh.rampUp, 250);
    EXPECT_EQ(g.rh.rampLinear, 550);
    // 250 points of rise, 550 of linear part and the six closing ones.
    ASSERT_EQ(g.rh.nPoints, 806);
    EXPECT_EQ(g.points[249], 16383);
    // Point 274 of the 550 in the linear part, so about half of 16383 is left.
    EXPECT_NEAR(g.points[250 + 274], 8191.5, 1.0) << "halfway down the linear part";
    // Starts with the first point after the rise, compared with the top at 249, so the joint where
    // the empty transition lies is checked too. The fall is about 30 a point, well clear of
    // rounding.
    for (int32_t i = 250; i < 250 + 550; ++i)
        ASSERT_LT(g.points[i], g.points[i - 1]) << "falling steadily at " << i;
    // The first point after the linear part, 250 + 550.
    EXPECT_EQ(g.points[800], 0);
}

// ---- interlace ----

struct Map32 {
    mt_matrix_t m{};
    // A map whose window starts at frame row y, which decides whether the even or the odd map rows
    // are odd rows of the frame. The column origin is fixed at 3.
    explicit Map32(int16_t y, int16_t rows = 4, int16_t cols = 4)
    {
        Window w{3, y, cols, rows};
        // EXPECT and not ASSERT, because ASSERT returns from the function and can't be used in a
        // constructor.
        EXPECT_EQ(mt_resize_map32(&m, &w, 0), 0);
    }
    ~Map32() { mt_free_map32(&m); }
    // The rows lie one after another, each as wide as the window.
    int32_t *row(int r) { return static_cast<int32_t *>(m.matrix) + r * m.window.width; }
};

// Half a frame's step at 0.25 fringes a frame is an eighth of a fringe, 512 of 4096 counts. Values
// that pass a whole fringe wrap round, and cells without data must not be shifted into something
// that looks like data.
TEST(RemoveInterlace, OddFrameRowsShiftByHalfAFramesStep)
{
    rr_ramp_hdr_t rh{};
    rh.fringesPerFrame = 0.25f;
    rh.grabSkip = 0;
    // Window at an even frame row: map rows 1 and 3 are the odd frame rows.
    Map32 even(10);
    for (int r = 0; r < 4; ++r) {
        // One value that wraps, 4000 + 512 - 4096 = 416, one that lands exactly on 4096 and stays,
        // one in the middle, and one without data.
        const int32_t values[4] = {4000, 3584, 100, MT_MAP32_NODATA};
        std::memcpy(even.row(r), values, sizeof values);
    }
    ASSERT_EQ(rr_remove_interlace(&even.m, &rh, 0), 0);
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(r);
        if (r % 2 == 1) {
            EXPECT_EQ(even.row(r)[0], 416) << "4000 + 512 passes a fringe";
            EXPECT_EQ(even.row(r)[1], 4096) << "3584 + 512 is a fringe, not past it";
            EXPECT_EQ(even.row(r)[2], 612);
        } else {
            EXPECT_EQ(even.row(r)[0], 4000);
            EXPECT_EQ(even.row(r)[1], 3584);
            EXPECT_EQ(even.row(r)[2], 100);
        }
        EXPECT_EQ(even.row(r)[3], MT_MAP32_NODATA) << "no data stays no data";
    }
    // Window at an odd frame row: map rows 0 and 2; finer phase resolutions and a grab skip.
    struct Case {
        // The counts in a fringe grow with the resolution: an eighth of a fringe is 512 at 0 and
        // 4096 at 1, and a sixteenth is 8192 at 2. The shift is divided by the grab skip plus 1,
        // so a skip of 1 gives 256.
        int32_t res, skip;
        float fpf;
        int32_t shifted;
    } cases[] = {{0, 0, 0.25f, 100 + 512}, {1, 0, 0.25f, 100 + 4096}, {2, 0, 0.125f, 100 + 8192},
                 {0, 1, 0.25f, 100 + 256}, {0, 0, 0.1f, 100 + 205}};   // 204.8 rounds to 205
    for (const Case &c : cases) {
        // Map row 0 is frame row 7 and gets the shift; map row 1 is frame row 8 and stays.
        Map32 odd(7, 2, 1);
        odd.row(0)[0] = odd.row(1)[0] = 100;
        rh.fringesPerFrame = c.fpf;
        rh.grabSkip = c.skip;
        ASSERT_EQ(rr_remove_interlace(&odd.m, &rh, c.res), 0);
        EXPECT_EQ(odd.row(0)[0], c.shifted) << c.res << " " << c.skip << " " << c.fpf;
        EXPECT_EQ(odd.row(1)[0], 100);
    }
}

TEST(RemoveInterlace, RefusesFringesPerFrameThatAreNotPositive)
{
    Map32 map(0);
    // All 16 cells of the 4 by 4 map start at 0, so that any shift would be visible at the end.
    std::memset(map.m.matrix, 0, 16 * sizeof(int32_t));
    rr_ramp_hdr_t rh{};
    for (float fpf : {0.0f, -0.25f}) {
        rh.fringesPerFrame = fpf;
        scratch::CapturePrint capture;
        EXPECT_EQ(rr_remove_interlace(&map.m, &rh, 0), ERR_PARAM_OUT_OF_RANGE);
        EXPECT_EQ(capture.text(), "rr_remove_interlace: invalid fringesPerFrame " + std::string(fpf == 0 ? "0" : "-0.25") +
                                      "\n");
    }
    // Valid again, so that the grab skip is the only reason left to refuse.
    rh.fringesPerFrame = 0.25f;
    rh.grabSkip = -1;
    scratch::CapturePrint capture;
    EXPECT_EQ(rr_remove_interlace(&map.m, &rh, 0), ERR_PARAM_OUT_OF_RANGE) << "a grab skip of -1 would divide by 0";
    // With the window at row 0 this is an odd frame row, which a shift would have changed; the
    // refusal comes before the map is touched.
    EXPECT_EQ(map.row(1)[0], 0);
}

// ---- tilt ----

TEST(RampTilt, RowByRowCamerasGetAPlane)
{
    // A camera that exposes row by row sees the ramp move on during the frame, so the phase runs
    // across the map as a plane. The steps are worked out by hand for a row and for a pixel.
    sysInfo si = camera_system(IB_DUNLIN);
    si.cameraType = 3;
    rr_ramp_hdr_t rh = request(5);
    rh.rampType = RAMP_PMI;
    // A quarter of a fringe is 90 degrees, and the ramp falls, hence the minus sign. curIntPeriod
    // is still 0 here, and the phase is that of the whole frame.
    rh.fringesPerFrame = 0.25f;
    fit_terms_t fit{};
    ASSERT_EQ(rr_get_ramp_tilt_info(&si, &rh, 0, &fit), 0);
    // -90 degrees a frame over 1050 rows of 800 pixels, in counts of 4096 a fringe.
    EXPECT_EQ(fit.type, PLANE_POLY_SURF);
    EXPECT_DOUBLE_EQ(fit.y_coef, 4096.0 * -90.0 / 1050.0 / 360.0);
    EXPECT_DOUBLE_EQ(fit.x_coef, 4096.0 * -90.0 / (1050.0 * 800.0) / 360.0);
    // The cast gives the same number whether the field holds all ones as a signed or an unsigned
    // value.
    EXPECT_EQ(static_cast<uint16_t>(fit.center_x), 65535);
    EXPECT_EQ(static_cast<uint16_t>(fit.center_y), 65535);
    EXPECT_EQ(fit.offset, 0.0);
    // An integration period of the grab mode (the acquisition manager's MEAS INTEGRATION PERIOD) of
    // half the frame halves the phase; under-sampling by 2 halves the rows.
    si.curIntPeriod = 1000.0 / 60.0;
    si.grabUnder = 2;
    ASSERT_EQ(rr_get_ramp_tilt_info(&si, &rh, 1, &fit), 0);
    // -45 degrees over 525 rows is the same slope as -90 over 1050, so the coefficient changes
    // only through resolution 1, with 32768 counts a fringe. 1000 / 60 is not exact in binary,
    // hence the tolerance.
    EXPECT_NEAR(fit.y_coef, 32768.0 * -45.0 / 525.0 / 360.0, 1e-9);
    // External scans: direction 1 falls, any other rises.
    si.curIntPeriod = 0.0;
    si.grabUnder = 1;
    // 0.5 fringes a frame are 180 degrees; the size is the same for both directions and only the
    // sign changes.
    ASSERT_EQ(rr_get_ext_scan_tilt_info(&si, 0, 2, 0.5, &fit), 0);
    EXPECT_DOUBLE_EQ(fit.y_coef, 4096.0 * 180.0 / 1050.0 / 360.0);
    ASSERT_EQ(rr_get_ext_scan_tilt_info(&si, 0, 1, 0.5, &fit), 0);
    EXPECT_DOUBLE_EQ(fit.y_coef, -4096.0 * 180.0 / 1050.0 / 360.0);
}

// Whether the fringes per frame matter depends on the camera type: with type 1 a 0 is accepted and
// gives no tilt, while with type 16 it is refused.
TEST(RampTilt, OtherCamerasAndBadFringesPerFrame)
{
    sysInfo si = camera_system(IB_DUNLIN);
    si.cameraType = 1;
    rr_ramp_hdr_t rh = request(5);
    rh.fringesPerFrame = 0.0f;
    fit_terms_t fit{};
    // A leftover value, to show that the result is cleared and not merely left as it was when
    // there is no tilt.
    fit.x_coef = 7.0;
    EXPECT_EQ(rr_get_ramp_tilt_info(&si, &rh, 0, &fit), 0) << "a camera that exposes all rows at once";
    EXPECT_EQ(fit.x_coef, 0.0);
    EXPECT_EQ(fit.type, 0);
    si.cameraType = 16;
    // One capture for both calls, so the text below also fixes the order of the messages and that
    // each call prints just one.
    scratch::CapturePrint capture;
    EXPECT_EQ(rr_get_ramp_tilt_info(&si, &rh, 0, &fit), ERR_INVALID_PARAM);
    EXPECT_EQ(rr_get_ext_scan_tilt_info(&si, 0, 1, -1.0, &fit), ERR_INVALID_PARAM);
    EXPECT_EQ(capture.text(), "rr_get_ramp_tilt_info: invalid fringesPerFrame 0\n"
                              "rr_get_ext_scan_tilt_info: invalid fringes_per_frame -1\n");
}

}  // namespace
