// The triple-PZT calibration steps on maps made by the test: the aperture, the trials on the
// selected ramp's gains, locating the stacks from the trial planes, the spacing check, the display
// cursors, the S-factors and new gains, and the refusals without a ramp.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "basic/bic.h"
#include "config/sysinfo.h"
#include "console/diagnostics/pz3_process.h"
#include "core/err.h"
#include "core/matrix.h"
#include "instrument/camera/cursor.h"
#include "instrument/ramps/ramp_records.h"
#include "support/bic_fixture.h"
#include "support/scratch.h"
#include "support/text_find.h"

namespace {

// Runs the numbered steps of pz3_process on synthetic planes and checks statuses, printed text,
// ramp gains and cursor blocks. The steps communicate through pz3_state(), which keeps the
// aperture, the current trial, the last plane fit and the stack angles between calls, so their
// order matters. A trial sets a gain, step 0 fits the resulting plane and step 2 stores that fit;
// step 3 then derives a stack's angle, which steps 4, 5 and 6 use. The gains themselves live in
// the selected ramp entry, and SetUp resets both places before each test.
constexpr double kPi = 3.14159265358979323846;
constexpr double RAD = kPi / 180.0;

// At file scope because record_block is a free function without access to the fixture. It stores
// copies, so the blocks can be examined after the step has returned.
std::vector<cursor_block_t> sent;
void record_block(const cursor_block_t *b) { sent.push_back(*b); }

// A phase map of a plane: z = x_slope * (x - centre) + y_slope * (y - centre).
struct PlaneMap {
    mt_matrix_t m{};
    // The centre is found by integer division, so for a width of 400 it is column 199, where z is
    // 1000 before any y slope. Coordinates count from the window's own corner; w.x and w.y do not
    // shift the plane.
    PlaneMap(Window w, double x_slope, double y_slope)
    {
        EXPECT_EQ(mt_resize_map32(&m, &w, 0), 0);
        auto *v = static_cast<int32_t *>(m.matrix);
        for (int y = 0; y < w.height; ++y)
            for (int x = 0; x < w.width; ++x)
                v[y * w.width + x] = static_cast<int32_t>(std::lround(1000 + x_slope * (x - (w.width - 1) / 2) +
                                                                      y_slope * (y - (w.height - 1) / 2)));
    }
    ~PlaneMap() { mt_free_map32(&m); }
};

class Pz3 : public BicFixture {
protected:
    void SetUp() override
    {
        BicFixture::SetUp();
        *pz3_state() = pz3_state_t{};
        si_clear(&si);
        // The size against which step 0 judges the data window, after division by grabUnder.
        si.grabSize = {640, 480};
        si.grabUnder = 1;
        ramp[0] = rampInfo{};
        ramp[1] = rampInfo{};
        // Three different gains with a mean of 1.0, placed in entry 1 rather than entry 0, so a
        // step that ignored rampIndex would be noticed.
        ramp[1].rh.rampTriple[0] = 1.0f;
        ramp[1].rh.rampTriple[1] = 0.8f;
        ramp[1].rh.rampTriple[2] = 1.2f;
        si.rampInfo = ramp;
        si.nRamps = 2;
        si.rampIndex = 1;
        sent.clear();
        cursor_graphics_hook = record_block;
    }
    void TearDown() override
    {
        // The hook is global; left set, it would keep recording cursor blocks for tests outside
        // this fixture.
        cursor_graphics_hook = nullptr;
        BicFixture::TearDown();
    }
    void verbosity(int v) { bic->options[static_cast<unsigned char>('v')] = static_cast<uint8_t>(v); }
    // Without a map the step receives an empty matrix, which is enough for steps that do not fit
    // or measure a plane.
    int32_t step(int32_t s, int32_t arg, const mt_matrix_t *map = nullptr) { return pz3_process(&si, map ? map : &empty, s, arg); }
    // Steps 7, 8 and 9 enter the angles of stacks A, B and C in whole degrees; the state keeps
    // them in radians. A failing ASSERT leaves just this helper, and the calling test continues.
    void locations(double a, double b, double c)
    {
        ASSERT_EQ(step(7, static_cast<int32_t>(a)), 0);
        ASSERT_EQ(step(8, static_cast<int32_t>(b)), 0);
        ASSERT_EQ(step(9, static_cast<int32_t>(c)), 0);
    }
    float gain(int k) const { return ramp[1].rh.rampTriple[k]; }

    sysInfo si{};
    rampInfo ramp[2];
    mt_matrix_t empty{};
    scratch::CapturePrint print;
};

TEST_F(Pz3, TheApertureIsUndefinedUntilAnApertureStep)
{
    EXPECT_EQ(step(-1, 0), ERR_CANT_CALCULATE);
    EXPECT_TRUE(has(print.text(), "Aperture size undefined\n"));
    // Steps 12 and 18 select fixed apertures, while steps from 50 to 3000 give the aperture in
    // hundredths: 150 becomes 1.5 and 3000 becomes 30. Step -1 then succeeds because an aperture
    // is known.
    struct Case {
        int32_t step;
        double aperture;
    } cases[] = {{12, 9.25 / 6.0}, {18, (11.781 + 11.5 + 11.5) / 3 / 9}, {150, 1.5}, {50, 0.5}, {3000, 30.0}};
    for (const Case &c : cases) {
        EXPECT_EQ(step(c.step, 0), 0) << c.step;
        EXPECT_DOUBLE_EQ(pz3_state()->aperture, c.aperture) << c.step;
        EXPECT_EQ(step(-1, 0), 0) << c.step;
    }
}

TEST_F(Pz3, StepsOutsideTheTableAreRefused)
{
    // 49 and 3001 lie just outside the range of direct apertures, and the others fall in gaps of
    // the step numbers.
    for (int32_t s : {10, 11, 13, 17, 19, 23, 49, -2, 3001}) {
        print.clear();
        EXPECT_EQ(step(s, 0), ERR_CANT_CALCULATE) << s;
        EXPECT_EQ(print.text(), "Invalid argument to large aperture diagnostic\n") << s;
    }
}

TEST_F(Pz3, StoringATrialNeedsAPlaneFit)
{
    EXPECT_EQ(step(2, 0), ERR_CANT_CALCULATE);
    EXPECT_EQ(print.text(), "Trial fitted data not available\n");
}

TEST_F(Pz3, TrialsReduceOneGainAndRestoreTheOthers)
{
    // Step 1 precedes the trials, each of which then works from the original gains and not from
    // those left by the trial before.
    ASSERT_EQ(step(1, 0), 0);
    // The argument is a reduction in percent: 1.0 * (1 - 10 / 100) = 0.9.
    EXPECT_EQ(step(20, 10), 0);
    EXPECT_FLOAT_EQ(gain(0), 0.9f);
    EXPECT_FLOAT_EQ(gain(1), 0.8f);
    EXPECT_FLOAT_EQ(gain(2), 1.2f);
    // C becomes 1.2 * 0.8 = 0.96, and A goes back to 1.0 in the same step.
    EXPECT_EQ(step(22, 20), 0);
    EXPECT_FLOAT_EQ(gain(0), 1.0f);
    EXPECT_FLOAT_EQ(gain(2), 0.96f);
    EXPECT_EQ(pz3_state()->trialPzt, 2);
    EXPECT_EQ(step(20, 0), 0) << "A accepts no reduction: all three restored";
    EXPECT_FLOAT_EQ(gain(2), 1.2f);

    // A accepts 0 but B does not, 20 is accepted where 21 is too large, and negative reductions
    // are refused.
    struct Case {
        int32_t step, arg;
        const char *message;
    } refused[] = {{21, 0, "Triple gain B trial delta out of range\n"},
                   {22, 21, "Triple gain C trial delta out of range\n"},
                   {20, -1, "Triple gain A trial delta out of range\n"}};
    for (const Case &c : refused) {
        print.clear();
        EXPECT_EQ(step(c.step, c.arg), ERR_CANT_CALCULATE) << c.step;
        EXPECT_EQ(print.text(), c.message);
        EXPECT_EQ(pz3_state()->trialPzt, c.step - 20) << "set before the range check";
        EXPECT_FLOAT_EQ(gain(0), 1.0f);
    }
}

TEST_F(Pz3, WithoutASelectedRampTheGainStepsCannotCalculate)
{
    ASSERT_EQ(step(1, 0), 0);
    // Gives step 6 its aperture, so the missing ramp is what makes it fail below.
    ASSERT_EQ(step(150, 0), 0);
    struct Setup {
        rampInfo *list;
        int32_t index;
    } setups[] = {{nullptr, 0}, {ramp, -1}, {ramp, 2}};
    // No list, a negative index, and index 2, which is just past the two entries.
    for (const Setup &s : setups) {
        si.rampInfo = s.list;
        si.rampIndex = s.index;
        for (auto [st, arg] : std::vector<std::pair<int, int>>{{1, 0}, {6, 1}, {20, 5}, {21, 5}, {22, 5}}) {
            EXPECT_EQ(step(st, arg), ERR_CANT_CALCULATE) << st << " index " << s.index;
            // Steps 21 and 22 would set 1 or 2 here. The ramp is therefore checked before the
            // trial is recorded, whereas a reduction out of range is refused after that.
            EXPECT_EQ(pz3_state()->trialPzt, 0) << st;
        }
    }
    EXPECT_FLOAT_EQ(gain(0), 1.0f);
    EXPECT_FLOAT_EQ(gain(1), 0.8f);
    EXPECT_FLOAT_EQ(gain(2), 1.2f);
    EXPECT_EQ(step(12, 0), 0) << "the other steps need no ramp";
}

TEST_F(Pz3, SpacingChecksTheStacksAre120DegreesApart)
{
    struct Case {
        double a, b, c;
        int32_t tolerance;
        int32_t status;
        double want_b, want_c;  // after re-spacing
    } cases[] = {
        {0, 120, 240, 1, 0, 120, -120},
        {0, 240, 120, 1, 0, -120, 120},  // counter-clockwise order: s = -120
        {0, 120, 250, 5, ERR_CANT_CALCULATE, 120, 250},
        {0, 120, 244, 5, 0, 121.333, -118.667},  // re-spaced about the mean
    };
    for (const Case &c : cases) {
        print.clear();
        locations(c.a, c.b, c.c);
        EXPECT_EQ(step(4, c.tolerance), c.status) << c.c;
        const double *got = pz3_state()->pztAngle;
        if (c.status == 0) {
            // For 0, 120 and 244 the offsets from ideal spacing are 0, 0 and 4 degrees, with a
            // mean of 1.333. The stacks move to 1.333, 121.333 and 241.333, the last of which is
            // stored as -118.667.
            const double a = (c.c == 244 ? 4.0 / 3.0 : 0.0);
            EXPECT_NEAR(got[0] / RAD, a, 1e-3) << c.c;
        }
        // After a refusal the angles are still those entered, so C stays at 250 and is not wrapped
        // to -110.
        EXPECT_NEAR(got[1] / RAD, c.want_b, 1e-3) << c.c;
        EXPECT_NEAR(got[2] / RAD, c.want_c, 1e-3) << c.c;
    }
    // The failing case prints the locations and the spacing although v is 0.
    locations(0, 120, 250);
    print.clear();
    EXPECT_EQ(step(4, 5), ERR_CANT_CALCULATE);
    EXPECT_EQ(print.text(), "Calculated PZT Locations = 0, 120, 250\n"
                            "A-B-120 =    0  B-C-120 =   10  C-A-120 =  -10\n"
                            "Error: calculated spacing varies > 5 degrees\n");
}

TEST_F(Pz3, TrialPlanesLocateTheStacks)
{
    verbosity(2);
    // Degrees clockwise from the top of the map.
    const double at[3] = {10.0, 130.0, 250.0};
    const Window w{100, 40, 400, 400};
    ASSERT_EQ(step(18, 0), 0);
    ASSERT_EQ(step(-1, 0), 0);
    ASSERT_EQ(step(1, 0), 0);
    for (int k = 0; k < 3; ++k) {
        // The trial has to come first because it records which stack is being tested; the fit and
        // the store that follow are credited to that stack.
        ASSERT_EQ(step(20 + k, 10), 0);
        // Reducing a stack's gain tilts the plane towards it (the map's rows grow downwards).
        PlaneMap map(w, 0.6 * std::sin(at[k] * RAD), -0.6 * std::cos(at[k] * RAD));
        ASSERT_EQ(step(0, 0, &map.m), 0) << print.text();
        ASSERT_EQ(step(2, 0), 0);
    }
    print.clear();
    for (int k = 0; k < 3; ++k)
        ASSERT_EQ(step(3, k), 0);
    // The slope is the length of the gradient, 0.6 for every angle. Angles are reported between
    // -180 and 180, so 250 appears as -110.
    EXPECT_EQ(print.text(), "PZT #A at 10, slope = 0.600\nPZT #B at 130, slope = 0.600\nPZT #C at -110, slope = 0.600\n");
    EXPECT_EQ(step(4, 1), 0);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(pz3_state()->pztAngle[k] / RAD, k == 2 ? -110.0 : at[k], 0.01);
    // Stacks are numbered 0 to 2, so 3 is the first illegal argument.
    EXPECT_EQ(step(3, 3), ERR_CANT_CALCULATE);
    EXPECT_TRUE(has(print.text(), "Illegal arg to pz3_process(3, arg)\n"));
}

TEST_F(Pz3, AStrongPlaneMeansAStackDoesNotMove)
{
    verbosity(3);
    // The gradient has length sqrt(1 + 1) = 1.414. It points right and, since rows grow downwards,
    // up, which is 45 degrees from the top.
    PlaneMap map({0, 0, 640, 480}, 1.0, -1.0);
    EXPECT_EQ(step(0, 0, &map.m), ERR_CANT_CALCULATE);
    EXPECT_EQ(print.text(), "Slope magnitude = 1.414  dir = 45\nError: Not all PZT stacks are functioning\n");
    // The fit is kept in the state even though the step reports failure.
    EXPECT_EQ(pz3_state()->planeFit.type, PLANE_POLY_SURF);
    EXPECT_NEAR(pz3_state()->planeFit.y_coef, 1.0, 1e-9) << "stored negated";
}

TEST_F(Pz3, TheWindowSizeWarning)
{
    // With grabUnder 1 the limit is 0.8 * 480 = 384 rows, so 380 is too few. With grabUnder 2 it
    // is 0.8 * 240 = 192, so 200 rows pass.
    struct Case {
        Window w;
        uint8_t under;
        bool warned;
    } cases[] = {
        {{0, 0, 640, 480}, 1, false},
        {{0, 0, 500, 380}, 1, true},    // less than 80 % of the grab height
        {{0, 0, 400, 420}, 2, true},    // narrower than high
        {{0, 0, 260, 200}, 2, false},   // 80 % of 320 x 240
        {{0, 0, 100, 100}, 0, false},   // no under-sampling factor: no window check
    };
    for (const Case &c : cases) {
        si.grabUnder = c.under;
        PlaneMap map(c.w, 0.01, 0.02);
        print.clear();
        // A small window produces just the warning; the fit is still made and the step succeeds.
        EXPECT_EQ(step(0, 0, &map.m), 0);
        EXPECT_EQ(has(print.text(), "WARNING: Data window too small for proper pzt3cal\n"), c.warned) << c.w.width;
    }
}

TEST_F(Pz3, AMapWithoutDataCannotBeFitted)
{
    EXPECT_EQ(step(0, 0), ERR_CANT_CALCULATE);
    EXPECT_FALSE(print.text().empty());
}

TEST_F(Pz3, FourCursorsMarkTheCentreAndTheStacks)
{
    // These angles are not 120 degrees apart: step 5 draws the locations as they are, without the
    // spacing check of step 4.
    locations(0, 90, 180);
    PlaneMap map({100, 40, 400, 300}, 0.0, 0.0);
    EXPECT_EQ(step(5, 0, &map.m), 0);
    EXPECT_EQ(print.text(), "PZT Locations (degrees CW from top) = 0, 90, 180\n"
                            "PZT Cursors #A = Black, #B = Grey, #C = White\n");
    ASSERT_EQ(sent.size(), 4u);
    // Centre (300, 190), radius 140: A above, B to the right, C below; corners truncated.
    auto corner = [](double v) { return static_cast<int32_t>(std::trunc(v)); };
    // Each row holds the expected left edge, top edge and colour word. The centre cursor comes
    // first, then A, B and C, whose edges are filled in below.
    int32_t want[4][3] = {{295, 185, 255}, {0, 0, 2}, {0, 0, 128}, {0, 0, 255}};
    for (int k = 0; k < 3; ++k) {
        double a = (90 * k) * kPi / 180.0;
        want[k + 1][0] = corner(300 + 140 * std::sin(a) - 5);
        want[k + 1][1] = corner(190 - 140 * std::cos(a) - 5);
    }
    // Hand-computed values that guard the formula above: 190 - 140 - 5 = 45, 300 + 140 - 5 = 435
    // and 190 + 140 - 5 = 325.
    EXPECT_EQ(want[1][1], 45);
    EXPECT_EQ(want[2][0], 435);
    EXPECT_EQ(want[3][1], 325);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(sent[i].word[0], 4) << "a rectangle block";
        EXPECT_EQ(sent[i].word[1], want[i][0]) << i;
        EXPECT_EQ(sent[i].word[2], want[i][1]) << i;
        // The right edge is inclusive, so each cursor is ten pixels wide.
        EXPECT_EQ(sent[i].word[3], want[i][0] + 9) << i;
        EXPECT_EQ(sent[i].word[10], want[i][2]) << i;
    }
}

TEST_F(Pz3, SFactorsCorrectTheGainsToAMeanOfOne)
{
    verbosity(0);
    PlaneMap map({0, 0, 400, 400}, 0.02, -0.01);
    ASSERT_EQ(step(0, 0, &map.m), 0);
    ASSERT_EQ(step(150, 0), 0);
    locations(0, 120, 240);
    const double x = pz3_state()->planeFit.x_coef, y = pz3_state()->planeFit.y_coef;
    // Half the window width, 400 / 2, times the aperture of 1.5 set by step 150.
    const double r = 200 * 1.5;
    // Starts from float literals because the ramp stores floats; a double 0.8 would differ
    // slightly from the stored gain.
    double sf[3], g[3] = {1.0f, 0.8f, 1.2f};
    // Projects the plane's slope onto each stack's direction. For A, at the top, just the y term
    // remains: about 0.01 * 300 = 3.
    for (int k = 0; k < 3; ++k)
        sf[k] = x * r * std::sin(k * 120 * RAD) + y * r * std::cos(k * 120 * RAD);

    print.clear();
    EXPECT_EQ(step(6, 0, &map.m), 0);
    char line[128];
    std::snprintf(line, sizeof line, "Relative S-Factors: %.0f, %.0f, %.0f\n", sf[0], sf[1], sf[2]);
    EXPECT_EQ(print.text(), line) << "n = 0 leaves the gains";
    EXPECT_FLOAT_EQ(gain(1), 0.8f);

    EXPECT_EQ(step(6, 2, &map.m), 0);
    double mean = 0.0;
    for (int k = 0; k < 3; ++k) {
        // For A, with a factor near 3, this gives 1.0 * (1 + 0.0075) / 2 = 0.504. Dividing all
        // three by their mean then brings their average back to 1.
        g[k] = static_cast<float>(g[k] * (1 + 0.0025 * sf[k]) / 2);
        mean += g[k] / 3;
    }
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(gain(k), g[k] / mean, 1e-6) << k;
    EXPECT_NEAR((gain(0) + gain(1) + gain(2)) / 3.0, 1.0, 1e-6);
}

}  // namespace
