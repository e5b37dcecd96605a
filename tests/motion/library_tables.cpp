// The motion layer's tables and conversions: backend words and slot defaults, steps and positions
// (rounding, rotary axes, T wrap, zeros, read tables), table lookups, firmware features, stage
// families, status texts and the correction tables' release.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "core/err.h"
#include "core/hooks.h"
#include "motion/mc_dispatch.h"
#include "motion/mc_position.h"
#include "motion/mc_record.h"
#include "motion/mc_setup.h"
#include "motion/mc_status.h"
#include "motion/scripted_backend.h"
#include "support/scratch.h"

namespace {

// Builds the table on the heap in two allocations, the struct and the storage for its pairs. A
// test that keeps the table frees both, first the pairs with mt_free_pairs and then the struct
// with u_free_hook; one hung on an axis is left to the record's own release.
mt_vector_t *pairs(std::initializer_list<std::pair<float, float>> points)
{
    auto *v = static_cast<mt_vector_t *>(u_calloc_hook(1, sizeof(mt_vector_t)));
    mt_init_pairs(v);
    // The resize comes before data is read, because the storage written through p below exists
    // only after it.
    mt_resize_pairs(v, uint32_t(points.size()), 0);
    auto *p = static_cast<mt_pair_t *>(v->data);
    for (const auto &[x, y] : points)
        *p++ = {x, y};
    return v;
}

// Gives each test a fresh six-axis record, with X at index 0 and T at index 5. The dispatch table
// is global, so a backend selected in one test would still be there in the next without the reset
// in TearDown.
class Tables : public ::testing::Test {
protected:
    void SetUp() override { scripted::make_record(&mci, "XYZRPT"); }
    void TearDown() override
    {
        // The record goes first, while the selected backend is still in place; the reset then gets
        // no record, since this one has already been released.
        mc_release_record(&mci);
        mc_reset_backend(nullptr, nullptr);
    }
    motionCtrlInfo mci{};
    scratch::CapturePrint print;
};

// "QuanstelX" must match as a whole word, in either case, so "QuanstelXY" is not it. "PMAC"
// matches as a prefix, so "pmac0" counts and the shorter "PMA" does not. The other words, a port
// name among them, fall to the Tessil backend.
TEST_F(Tables, TheControllerWordChoosesTheBackend)
{
    const struct {
        const char *word;
        uint32_t kind;
        int32_t axes;
    } cases[] = {{"QuanstelX", MC_KIND_QSX, 6}, {"quanstelx", MC_KIND_QSX, 6}, {"QuanstelXY", MC_KIND_TESSIL, 6},
                 {"PMAC", MC_KIND_PMAC, 8},     {"pmac0", MC_KIND_PMAC, 8},      {"PMA", MC_KIND_TESSIL, 6},
                 {"COM5", MC_KIND_TESSIL, 6}};
    // The selections follow one another with no reset between, so each must replace what the last
    // one left: the axis count goes from 6 to 8 for the PMAC words and back to 6 at "PMA".
    for (const auto &c : cases) {
        EXPECT_EQ(mc_select_backend(nullptr, &mci, c.word), 0);
        EXPECT_EQ(mci.kind, c.kind) << c.word;
        EXPECT_EQ(mc_dispatch.get_type(), c.kind) << c.word;
        EXPECT_EQ(mc_dispatch.get_num_axes(), c.axes) << c.word;
        EXPECT_EQ(mc_dispatch.unnamed_12(), ERR_MC_NOT_AVAIL) << "slot 12 is never filled";
    }
}

TEST_F(Tables, AfterAResetEverySlotRefuses)
{
    mc_select_backend(nullptr, &mci, "COM5");
    mci.handle = MC_CLOSED;
    mc_reset_backend(nullptr, &mci);
    EXPECT_EQ(mci.kind, MC_KIND_NONE);
    EXPECT_EQ(mc_dispatch.get_type(), 0u);
    // The default count is 8, the same as the PMAC backend's, so the count alone does not tell
    // whether a backend is selected.
    EXPECT_EQ(mc_dispatch.get_num_axes(), 8);
    EXPECT_EQ(mc_dispatch.move(&mci, 0, 1.0f), ERR_MC_NOT_AVAIL);
    EXPECT_EQ(mc_dispatch.open_comm(nullptr, "COM5", 1, 1), ERR_MC_NOT_AVAIL);
    EXPECT_EQ(mc_dispatch.close_comm(nullptr, &mci), ERR_MC_NOT_AVAIL);
    EXPECT_EQ(mc_dispatch.drain_events(&mci), 0) << "draining does nothing";
    mc_select_backend(nullptr, &mci, "pmac");
    // The dispatch table and the record's kind are separate state. After this call they disagree:
    // the record still says PMAC while the table answers type 0.
    mc_reset_backend(nullptr, nullptr);
    EXPECT_EQ(mci.kind, MC_KIND_PMAC) << "a reset without a record touches none";
    EXPECT_EQ(mc_dispatch.get_type(), 0u);
}

// The PMAC board is chosen by its word; its open needs the system's record of its kind.
TEST_F(Tables, APmacOpenWithoutASystemRecordIsRefused)
{
    mc_select_backend(nullptr, &mci, "PMAC0");
    // An empty slot would answer ERR_MC_NOT_AVAIL; the different code shows that the PMAC's own
    // open ran and refused the null system record.
    EXPECT_EQ(mc_dispatch.open_comm(nullptr, "PMAC0", 1, 1), ERR_MC_WRONG_MC);
}

TEST_F(Tables, StepCountsRoundHalvesAwayFromZeroAndMustFit32Bits)
{
    mci.axis[0].steps = 1;   // one step per inch at pitch 1
    // 2^31 - 1 is prime: no two floats give it exactly, but 46323.9375 inches at 46357.96875 steps
    // an inch give 2147483647.002 steps.
    const float kPitchToTheTop = 46357.96875f, kToTheTop = 46323.9375f;
    // At pitch 1 the largest float below 2^31 is 2147483520, so the upper limit needs the special
    // pitch. Its product has to be formed in double: in single precision 2147483647.002 rounds to
    // 2147483648, which is out of range. The lower limit is itself valid, as -2^31 fits in an
    // int32_t.
    const struct {
        float pitch;
        float position;
        int32_t steps;
        int32_t status;
    } cases[] = {{1.0f, 2.5f, 3, 0},
                 {1.0f, -2.5f, -3, 0},
                 {1.0f, 2.49f, 2, 0},
                 {1.0f, 0.0f, 0, 0},
                 {1.0f, 1e30f, 0, ERR_MC_RANGE},
                 {1.0f, -3e9f, 0, ERR_MC_RANGE},
                 {1.0f, NAN, 0, ERR_MC_RANGE},
                 {1.0f, 2147483648.0f, 0, ERR_MC_RANGE},   // 2^31 would wrap to -2^31
                 {1.0f, -2147483648.0f, INT32_MIN, 0},
                 {kPitchToTheTop, kToTheTop, INT32_MAX, 0},
                 {kPitchToTheTop, -kToTheTop, -INT32_MAX, 0}};
    for (const auto &c : cases) {
        mci.axis[0].pitch = c.pitch;
        // Starts at -1, which no row expects, so a refused conversion has to write 0 and not leave
        // the caller's old value standing.
        int32_t steps = -1;
        EXPECT_EQ(mc_pos_to_steps_checked(&mci, 0, c.position, &steps), c.status) << c.position;
        EXPECT_EQ(steps, c.steps) << c.position;
        // The unchecked form reports a refusal as plain 0, which cannot be told from a real target
        // of 0 steps. Callers that must know the difference need the checked form.
        EXPECT_EQ(mc_pos_to_steps(&mci, 0, c.position), c.steps) << c.position;
    }
    mci.axis[0].pitch = 1.0f;
    EXPECT_EQ(mc_pos_to_steps(&mci, 8, 1.0f), 0);
    mci.axis[1].exists = 0;
    EXPECT_EQ(mc_pos_to_steps(&mci, 1, 1.0f), 0);
    // 1000 / 360 is 2.78 steps for one degree, which rounds to 3.
    EXPECT_EQ(mc_pos_to_steps(&mci, 3, 1.0f), 3) << "a rotary axis counts per 360 degrees: 1000 / 360";
}

TEST_F(Tables, StepsBecomeUserPositions)
{
    // 2000 steps at 1000 steps per inch are 2.0 inches; less 0.25 and 0.5 that leaves 1.25.
    mci.axis[0].zero = 0.25f;
    mci.axis[0].user_zero = 0.5f;
    EXPECT_FLOAT_EQ(mc_steps_to_pos(&mci, 0, 2000), 1.25f) << "less the zero and the user zero";
    EXPECT_FLOAT_EQ(mc_steps_to_pos(&mci, 3, 1000), 360.0f) << "a rotary axis reads degrees";
    // Steps, microsteps and pitch all go into the divisor, so each is set to zero in turn.
    // Microsteps go back to 1 before the pitch is cleared, so that the pitch alone causes the last
    // answer.
    mci.axis[1].steps = 0;
    EXPECT_EQ(mc_steps_to_pos(&mci, 1, 1000), MC_NO_POS) << "no steps per unit: no position";
    mci.axis[2].microsteps = 0;
    EXPECT_EQ(mc_steps_to_pos(&mci, 2, 1000), MC_NO_POS);
    mci.axis[2].microsteps = 1;
    mci.axis[2].pitch = 0;
    EXPECT_EQ(mc_steps_to_pos(&mci, 2, 1000), MC_NO_POS);

    // The T axis reads within (-180, 180] when a Y axis exists.
    const struct {
        int32_t degrees;
        bool has_y;
        float reads;
    } t_cases[] = {{540, true, 180.0f}, {540, false, 180.0f}, {-190, true, 170.0f}, {-190, false, -190.0f},
                   {-180, true, 180.0f}, {190, true, -170.0f}};
    // With Y, 540 loses one turn and reads 180, and -180 reads 180 because the lower end is
    // excluded. Without Y, 540 still reads 180 but -190 stays as it is.
    for (const auto &c : t_cases) {
        mci.y_axis = c.has_y ? 1 : MC_AXIS_NOT_FOUND;
        mci.axis[5].steps = 360;   // one step a degree
        EXPECT_FLOAT_EQ(mc_steps_to_pos(&mci, 5, c.degrees), c.reads) << c.degrees << (c.has_y ? " with Y" : "");
        mci.axis[5].steps = 1000;
    }

    // The table doubles the position and is applied before the zeros are taken off: 1000 steps are
    // 1.0, the table gives 2.0, and 0.25 and 0.5 come off that. Subtracting first would look up
    // 0.25 and give 0.5. The 5.0 of 5000 steps lies past the last x, 4.
    mci.axis[0].read_table = pairs({{0.0f, 0.0f}, {4.0f, 8.0f}});
    EXPECT_FLOAT_EQ(mc_steps_to_pos(&mci, 0, 1000), 2.0f - 0.75f) << "the read table corrects the position";
    EXPECT_EQ(mc_steps_to_pos(&mci, 0, 5000), MC_NO_POS) << "outside the table: no position";
}

TEST_F(Tables, TableLookups)
{
    // The x values are unevenly spaced and the y values fall at the end. 2.0 is halfway from (1,
    // 20) to (3, 40) and gives 30; 3.5 is halfway from (3, 40) to (4, 0) and gives 20.
    mt_vector_t *t = pairs({{0.0f, 10.0f}, {1.0f, 20.0f}, {3.0f, 40.0f}, {4.0f, 0.0f}});
    const struct {
        double x;
        int32_t status;
        double y;
    } cases[] = {{0.0, 0, 10.0},   {1.0, 0, 20.0},  {3.0, 0, 40.0}, {4.0, 0, 0.0},
                 {2.0, 0, 30.0},   {3.5, 0, 20.0},  {0.5, 0, 15.0}, {-0.001, ERR_PARAM_OUT_OF_RANGE, -1},
                 {4.001, ERR_PARAM_OUT_OF_RANGE, -1}, {NAN, ERR_PARAM_OUT_OF_RANGE, -1}};
    // NaN compares false with both ends, so a bare "below the first or above the last" test would
    // let it through; the lookup has to refuse it as well.
    for (const auto &c : cases) {
        // A refused lookup leaves y at -1, unlike the step conversion, which gives 0 on refusal.
        double y = -1;
        EXPECT_EQ(mc_interp_table(t, c.x, &y), c.status) << c.x;
        EXPECT_DOUBLE_EQ(y, c.y) << c.x;
    }
    double y = 0;
    EXPECT_EQ(mc_interp_table(nullptr, 1.0, &y), ERR_INVALID_PARAM);
    mt_vector_t empty{};
    EXPECT_EQ(mc_interp_table(&empty, 1.0, &y), ERR_INVALID_PARAM);
    mt_free_pairs(t);
    u_free_hook(t);
}

// One pair, or a table of one x, has nothing to interpolate between: its y, never a division by 0.
// At the last x of eight pairs from 0 to 1.1, the even-spacing estimate lies just past the end.
TEST_F(Tables, DegenerateTablesAndTheLastPointAnswerWithoutLeavingTheTable)
{
    double y = 0;
    mt_vector_t *one = pairs({{2.0f, 7.0f}});
    EXPECT_EQ(mc_interp_table(one, 2.0, &y), 0);
    EXPECT_EQ(y, 7.0);
    // A table of one pair still has a range, just its single x, so 2.5 is refused and not given
    // the nearest y.
    EXPECT_EQ(mc_interp_table(one, 2.5, &y), ERR_PARAM_OUT_OF_RANGE);
    // With two pairs at the same x, the first one's y is the answer.
    mt_vector_t *flat = pairs({{2.0f, 7.0f}, {2.0f, 9.0f}});
    EXPECT_EQ(mc_interp_table(flat, 2.0, &y), 0);
    EXPECT_EQ(y, 7.0);
    mt_vector_t *eight = pairs({{0.0f, 0.0f}, {0.1f, 1.0f}, {0.2f, 2.0f}, {0.3f, 3.0f}, {0.4f, 4.0f}, {0.5f, 5.0f},
                                {0.6f, 6.0f}, {1.1f, 7.0f}});
    // 1.1f widened to double is about 1.1000000238, exactly the stored last x. The double 1.1 is a
    // little smaller and would not reach the end of the table.
    EXPECT_EQ(mc_interp_table(eight, double(1.1f), &y), 0);
    EXPECT_EQ(y, 7.0);
    // Even spacing would put 0.85 at 0.85 / 1.1 * 7 = 5.4, in the segment from 0.5 to 0.6, so the
    // lookup must move on to the one from 0.6 to 1.1. Halfway along that, y is 6.5; the tolerance
    // covers float x values that are not exact.
    EXPECT_EQ(mc_interp_table(eight, 0.85, &y), 0);
    EXPECT_NEAR(y, 6.5, 1e-6);
    for (mt_vector_t *t : {one, flat, eight}) {
        mt_free_pairs(t);
        u_free_hook(t);
    }
}

TEST_F(Tables, FirmwareFeaturesByKind)
{
    // Neighbouring rows bracket a threshold: on a Tessil, feature 3 is missing at 2.0 and present
    // at 2.1, and feature 5 starts at 2.3. Feature 4 is refused there even at 9.9, and a QSX has
    // feature 6 at version 0.0.
    const struct {
        uint32_t kind;
        uint16_t major, minor;
        uint32_t feature;
        bool has;
    } cases[] = {
        {MC_KIND_TESSIL, 0, 3, 0, false}, {MC_KIND_TESSIL, 0, 3, 1, false}, {MC_KIND_TESSIL, 1, 0, 0, true},
        {MC_KIND_TESSIL, 1, 0, 1, true},  {MC_KIND_TESSIL, 2, 0, 3, false}, {MC_KIND_TESSIL, 2, 1, 3, true},
        {MC_KIND_TESSIL, 9, 9, 4, false}, {MC_KIND_TESSIL, 2, 2, 5, false}, {MC_KIND_TESSIL, 2, 3, 5, true},
        {MC_KIND_TESSIL, 3, 0, 6, true},  {MC_KIND_PMAC, 0, 5, 0, true},    {MC_KIND_PMAC, 0, 5, 4, false},
        {MC_KIND_PMAC, 1, 8, 6, true},    {MC_KIND_PMAC, 1, 7, 5, false},   {MC_KIND_QSX, 0, 0, 6, true},
        {MC_KIND_QSX, 0, 0, 7, false},    {MC_KIND_NONE, 9, 9, 0, false},
    };
    for (const auto &c : cases) {
        mci.kind = c.kind;
        mci.fw_major = c.major;
        mci.fw_minor = c.minor;
        // The last argument is the stage's serial number; feature 2 depends on it and is tested
        // with the stage families instead.
        EXPECT_EQ(mc_feature_supported(c.feature, &mci, 0), c.has)
            << "kind " << c.kind << " firmware " << c.major << "." << c.minor << " feature " << c.feature;
    }
    // State tracking: a Tessil controller of firmware 2.2 ignores the state, 2.3 reports it.
    mci.kind = MC_KIND_TESSIL;
    mci.mcState = MC_STATE_RESET;
    mci.fw_major = 2;
    mci.fw_minor = 2;
    EXPECT_EQ(mc_check_status(&mci), 0);
    mci.fw_minor = 3;
    EXPECT_EQ(mc_check_status(&mci), ERR_MC_NEEDS_RESET);
    mci.mcState = MC_STATE_ESTOP;
    EXPECT_EQ(mc_check_status(&mci), ERR_MC_KILL_SWITCH);
    // A state without an error of its own must still be reported as a fault, not pass as 0.
    mci.mcState = 9;
    EXPECT_EQ(mc_check_status(&mci), ERR_MC_MISC);
    EXPECT_EQ(mc_check_status(nullptr), ERR_MC_NOT_AVAIL);
}

TEST_F(Tables, StageFamiliesBySerialNumber)
{
    // Leading digits decide, but five-digit and six-digit serials follow different ranges. Series
    // 50 runs up to 52999 and 529999; series 71 takes 71999 but not 711000; series 68 takes 680000
    // but not 68000.
    const struct {
        uint32_t serial;
        bool s50, s59, s73, s71, s65, s68;
    } cases[] = {
        {49999, 0, 0, 0, 0, 0, 0},  {50000, 1, 0, 0, 0, 0, 0},  {52999, 1, 0, 0, 0, 0, 0},  {53000, 0, 0, 0, 0, 0, 0},
        {529999, 1, 0, 0, 0, 0, 0}, {530000, 0, 0, 0, 0, 0, 0}, {59500, 0, 1, 0, 0, 0, 0},  {599999, 0, 1, 0, 0, 0, 0},
        {73000, 0, 0, 1, 0, 0, 0},  {739999, 0, 0, 1, 0, 0, 0}, {71999, 0, 0, 0, 1, 0, 0},  {711000, 0, 0, 0, 0, 0, 0},
        {65500, 0, 0, 0, 0, 1, 0},  {651000, 0, 0, 0, 0, 1, 0}, {680000, 0, 0, 0, 0, 0, 1}, {68000, 0, 0, 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(mc_serial_series_50(c.serial), c.s50) << c.serial;
        EXPECT_EQ(mc_serial_series_59(c.serial), c.s59) << c.serial;
        EXPECT_EQ(mc_serial_series_73(c.serial), c.s73) << c.serial;
        EXPECT_EQ(mc_serial_series_71(c.serial), c.s71) << c.serial;
        EXPECT_EQ(mc_serial_series_65(c.serial), c.s65) << c.serial;
        EXPECT_EQ(mc_serial_series_68(c.serial), c.s68) << c.serial;
        // The Z family leaves out series 65 and 68, while feature 2 below accepts all six series.
        EXPECT_EQ(mc_serial_z_family(c.serial), c.s50 || c.s59 || c.s73 || c.s71) << c.serial;
        mci.kind = MC_KIND_TESSIL;
        EXPECT_EQ(mc_feature_supported(2, &mci, c.serial), c.s50 || c.s59 || c.s73 || c.s71 || c.s65 || c.s68);
    }
    // The 5 differs from the 1 that a Z-family stage gives, so the result shows whether the serial
    // or the record decided. A missing Z axis comes before both: the same 59500 then gives 0.
    mci.axis[2].home_type = 5;
    EXPECT_EQ(mc_get_z_home_type(&mci, 59500), 1) << "a stage that homes its own Z";
    EXPECT_EQ(mc_get_z_home_type(&mci, 65500), 5) << "not of the Z family";
    mci.z_axis = MC_AXIS_NOT_FOUND;
    EXPECT_EQ(mc_get_z_home_type(&mci, 59500), 0);
}

TEST_F(Tables, StatusTexts)
{
    // For status 5 the error code chooses the end of the text, and a code without a text, such as
    // 99, falls back to "no error ?". 255 has its own text, apart from values outside the list
    // such as 8.
    const struct {
        uint16_t status;
        uint32_t error;
        const char *text;
    } cases[] = {{1, 0, "Axis is moving"},
                 {2, 0, "Axis is not moving"},
                 {3, 18, "Axis not moving error"},
                 {4, 0, "Axis unavailable"},
                 {5, 12, "Invalid axis move: axis busy"},
                 {5, 17, "Invalid axis move: no home"},
                 {5, 22, "Invalid axis move: joystick enabled"},
                 {5, 23, "Invalid axis move: move too large"},
                 {5, 99, "Invalid axis move: no error ?"},
                 {6, 0, "Axis under joystick control"},
                 {7, 21, "Kill switch"},
                 {255, 0, "unknown status value"},
                 {8, 0, "bad status value"}};
    for (const auto &c : cases)
        EXPECT_STREQ(mc_axis_status_str(c.status, c.error), c.text);
}

// A move the controller took fills the step cache the way the controller counts: an absolute target
// replaces it, a distance adds to it; a sum beyond 32 bits or on the empty marker leaves it empty,
// so that the next read asks the controller.
TEST_F(Tables, AMoveKeepsTheStepCache)
{
    // INT32_MAX - 5 plus 5 still fits and is kept; plus 6 does not, and must be caught without a
    // 32-bit signed addition, whose overflow is undefined. In the last row the sum fits but equals
    // the marker, so it reads as empty.
    const struct {
        uint16_t mode;
        int32_t cached, steps, after;
    } cases[] = {{MC_MODE_ABSOLUTE, 500, -20, -20},
                 {MC_MODE_ABSOLUTE, MC_EMPTY_STEPS, 7, 7},
                 {MC_MODE_RELATIVE, 500, -20, 480},
                 {MC_MODE_RELATIVE, MC_EMPTY_STEPS, 7, MC_EMPTY_STEPS},
                 {MC_MODE_RELATIVE, INT32_MAX - 5, 5, INT32_MAX},
                 {MC_MODE_RELATIVE, INT32_MAX - 5, 6, MC_EMPTY_STEPS},
                 {MC_MODE_RELATIVE, INT32_MIN + 5, -6, MC_EMPTY_STEPS},
                 {MC_MODE_RELATIVE, MC_EMPTY_STEPS - 1, 1, MC_EMPTY_STEPS}};
    for (const auto &c : cases) {
        mc_axis_t &a = mci.axis[1];
        a.mode = c.mode;
        a.position = c.cached;
        a.moved = 0;
        mc_note_move(&a, c.steps);
        EXPECT_EQ(a.position, c.after) << c.mode << " " << c.cached << " " << c.steps;
        // The move is flagged even when the cache ends up empty, so moved says nothing about
        // whether position holds a count.
        EXPECT_EQ(a.moved, 1);
    }
}

TEST_F(Tables, RangePredicate)
{
    // The record's travel is -2 to 2 with the ends included.
    EXPECT_EQ(mc_pos_within_limits(&mci, 0, 2.0f), 1u);
    EXPECT_EQ(mc_pos_within_limits(&mci, 0, 2.01f), 0u);
    EXPECT_EQ(mc_pos_within_limits(&mci, 0, -2.01f), 0u);
    // An absent position passes, so a caller cannot use this predicate to find out whether it has
    // one.
    EXPECT_EQ(mc_pos_within_limits(&mci, 0, MC_NO_POS), 1u) << "no value";
    mci.axis[0].home_type = 5;
    EXPECT_EQ(mc_pos_within_limits(&mci, 0, 9.0f), 1u) << "home type 5 is never checked";
    EXPECT_EQ(mc_pos_within_travel(&mci, 0, 9.0f), 0u) << "its travel still has ends";
    mci.axis[1].min = mci.axis[1].max = 0;
    EXPECT_EQ(mc_pos_within_limits(&mci, 1, 9.0f), 1u) << "min = max: no limits";
    EXPECT_EQ(mc_pos_within_travel(&mci, 1, 9.0f), 1u);
    // The ends in single precision, as the configuration gives them: 38.1 mm is 1.5 inches.
    mci.axis[2].max = 1.5f;
    // The double quotient may miss 1.5 in its last bit; the cast to float brings it back to
    // exactly 1.5f, which the inclusive end accepts. The 2e-6 below is many float steps at this
    // size and must still be refused.
    EXPECT_EQ(mc_pos_within_travel(&mci, 2, float(38.1 / 25.4)), 1u);
    EXPECT_EQ(mc_pos_within_travel(&mci, 2, 1.5f + 2e-6f), 0u);
}

TEST_F(Tables, CorrectionTablesAreReleased)
{
    EXPECT_EQ(mc_free_axis_tables(nullptr, 0), ERR_MC_NOT_AVAIL);
    EXPECT_EQ(mc_free_axis_tables(&mci, 8), ERR_MC_INVALID_AXIS);
    // From here the axis owns both tables, and the test does not free them itself.
    mci.axis[2].move_table = pairs({{0, 0}, {1, 1}});
    mci.axis[2].read_table = pairs({{0, 0}, {1, 1}});
    EXPECT_EQ(mc_free_axis_tables(&mci, 2), 0);
    // The pointers must be cleared as well as freed, or the second call and TearDown's release
    // would free the same memory again.
    EXPECT_EQ(mci.axis[2].move_table, nullptr);
    EXPECT_EQ(mci.axis[2].read_table, nullptr);
    EXPECT_EQ(mc_free_axis_tables(&mci, 2), 0) << "twice is harmless";
}

}  // namespace
