// The board variables by table: lookups by firmware version and motor, and the accessors' checks of
// the controller, the version and the type before anything reaches the board.
#include <gtest/gtest.h>

#include <string>

#include "core/err.h"
#include "motion/mc_record.h"
#include "motion/pmac/pmac_vars.h"
#include "support/scratch.h"

namespace {

// One lookup's outcome as a plain value, so a test can compare the status, the name and the type
// separately.
struct Found {
    int32_t st;
    std::string name;   // letter and number, "" when none
    char type;
};

// Runs a lookup whose index, motor and version the caller has already bound in a lambda, leaving
// only the three output pointers. The outputs start at zero, so a lookup that writes nothing
// yields an empty name and type 0.
template <typename F>
Found found(F lookup)
{
    char letter = 0, type = 0;
    uint16_t number = 0;
    const int32_t st = lookup(&letter, &number, &type);
    // The letter and the number are joined as text: 'M' and 813 give "M813". A letter of 0 means
    // no variable was named, and the number is then ignored.
    return {st, letter ? letter + std::to_string(number) : "", type};
}

Found interrupt(uint32_t index, uint16_t major, uint16_t minor)
{
    return found([&](char *l, uint16_t *n, char *t) { return mc_pmac_lookup_interrupt_var(index, major, minor, l, n, t); });
}

Found general(uint32_t index, uint16_t major, uint16_t minor)
{
    return found([&](char *l, uint16_t *n, char *t) { return mc_pmac_lookup_general_var(index, major, minor, l, n, t); });
}

// The motor comes before the version: motor(28, 3, 3, 2) asks for index 28 of motor 3 on firmware
// 3.2.
Found motor(uint32_t index, uint16_t m, uint16_t major, uint16_t minor)
{
    return found([&](char *l, uint16_t *n, char *t) { return mc_pmac_lookup_motor_var(index, m, major, minor, l, n, t); });
}

TEST(PmacTables, TheInterruptFlagMovesWithTheFirmware)
{
    // The cases sit on both sides of each change: 2.3 still gives M113 and 2.4 gives M513, then
    // 3.0 gives M813. On 1.9 the status refuses, yet the name is filled in, so callers must go by
    // the status and not by the name.
    struct Case {
        uint16_t major, minor;
        int32_t st;
        const char *name;
    } cases[] = {
        {1, 9, ERR_MC_WRONG_VERSION, "M113"}, {2, 0, 0, "M113"}, {2, 3, 0, "M113"},
        {2, 4, 0, "M513"}, {3, 0, 0, "M813"}, {4, 1, 0, "M813"},
    };
    for (const Case &c : cases) {
        const Found f = interrupt(8, c.major, c.minor);
        EXPECT_EQ(f.st, c.st) << c.major << "." << c.minor;
        EXPECT_EQ(f.name, c.name) << c.major << "." << c.minor;
    }
    EXPECT_EQ(interrupt(9, 1, 9).st, ERR_MC_WRONG_VERSION);
    EXPECT_EQ(interrupt(9, 2, 0).name, "M1002");
}

TEST(PmacTables, RowsExistOnlyInTheirVersions)
{
    // Two rows describe the same variable and hand over at 1.4: index 99 holds from 1.0 to 1.3,
    // index 100 from 1.4 on. The 4.0 case needs the major number compared first, since its minor 0
    // alone would fall below 4.
    struct Case {
        uint32_t index;
        uint16_t major, minor;
        int32_t st;
    } motor_cases[] = {{99, 0, 9, ERR_MC_WRONG_VERSION}, {99, 1, 0, 0}, {99, 1, 3, 0}, {99, 1, 4, ERR_MC_WRONG_VERSION},
                       {100, 1, 3, ERR_MC_WRONG_VERSION}, {100, 1, 4, 0}, {100, 4, 0, 0}};
    for (const Case &c : motor_cases) {
        const Found f = motor(c.index, 2, c.major, c.minor);
        EXPECT_EQ(f.st, c.st) << c.index << " on " << c.major << "." << c.minor;
        EXPECT_EQ(f.name, "P207") << "the descriptor is given either way";
    }
    // P87, the automatic focus switch: general 10 below 2.0, general 58 from 3.0, neither on 2.5.
    EXPECT_EQ(general(10, 1, 9).st, 0);
    EXPECT_EQ(general(10, 2, 5).st, ERR_MC_WRONG_VERSION);
    EXPECT_EQ(general(58, 2, 5).st, ERR_MC_WRONG_VERSION);
    EXPECT_EQ(general(58, 3, 0).st, 0);
    EXPECT_EQ(general(58, 3, 0).name, "P87");
    EXPECT_EQ(general(10, 1, 9).name, "P87");
}

TEST(PmacTables, MotorsNumberTheirVariables)
{
    // A table index is not the variable's number. Index 0 is Ixx07, so motor 3 gives 3 * 100 + 7 =
    // 307, and Pxx67 for motor 8 gives 867. Indexes 28 and 96 do not follow that step of 100 per
    // motor.
    EXPECT_EQ(motor(28, 3, 3, 2).name, "I932");
    EXPECT_EQ(motor(0, 3, 3, 2).name, "I307");
    EXPECT_EQ(motor(67, 8, 3, 2).name, "P867");
    EXPECT_EQ(motor(67, 8, 3, 2).type, PMAC_DOUBLE);
    EXPECT_EQ(motor(96, 4, 3, 2).name, "P970");
    // Motors count from 1 to 8, so these are the nearest numbers outside the range.
    for (uint16_t m : {0, 9}) {
        EXPECT_EQ(motor(0, m, 3, 2).st, ERR_PARAM_OUT_OF_RANGE) << m;
        char letter = 1;
        EXPECT_EQ(mc_pmac_lookup_motor_config_var(1, m, 3, 2, &letter, nullptr, nullptr), ERR_PARAM_OUT_OF_RANGE);
    }
}

TEST(PmacTables, AnIndexBeyondTheTableIsNoVariable)
{
    // The starting values differ from what a miss must leave behind, so the checks below prove
    // that the lookup overwrote all three outputs.
    char letter = 'x', type = 'x';
    uint16_t number = 0;
    EXPECT_EQ(mc_pmac_lookup_general_var(64, 3, 2, &letter, &number, &type), ERR_MC_VAR_NOT_DEFINED);
    EXPECT_EQ(letter, 0);
    EXPECT_EQ(number, 0xFFFF);
    EXPECT_EQ(type, 0);
    // Each table has its own bound. A caller that wants only the status may pass null for the
    // outputs.
    EXPECT_EQ(mc_pmac_lookup_motor_var(119, 1, 3, 2, nullptr, nullptr, nullptr), ERR_MC_VAR_NOT_DEFINED);
    EXPECT_EQ(mc_pmac_lookup_joy_var(22, 1, 0, nullptr, nullptr, nullptr), ERR_MC_VAR_NOT_DEFINED);
    EXPECT_EQ(mc_pmac_lookup_config_var(16, 3, 2, nullptr, nullptr, nullptr), ERR_MC_VAR_NOT_DEFINED);
    EXPECT_EQ(mc_pmac_lookup_motor_config_var(51, 1, 3, 2, nullptr, nullptr, nullptr), ERR_MC_VAR_NOT_DEFINED);
    EXPECT_EQ(mc_pmac_lookup_action_var(9, nullptr, nullptr, nullptr), ERR_MC_VAR_NOT_DEFINED);
}

// The accessors refuse before anything reaches the board: no record, a closed one, another kind,
// a variable of the wrong type; each says which accessor failed.
TEST(PmacTables, AccessorsCheckTheControllerAndTheType)
{
    scratch::CapturePrint print;
    int32_t value = 0;
    EXPECT_EQ(mc_pmac_get_general_var_long(nullptr, 1, &value), ERR_MC_NOT_AVAIL);
    EXPECT_EQ(print.text(), "mc_pmac_get_general_var_long() failed - ERR_MC_NOT_AVAIL\n");
    motionCtrlInfo mci{};
    mci.handle = MC_CLOSED;
    mci.kind = MC_KIND_PMAC;
    EXPECT_EQ(mc_pmac_put_general_var_long(&mci, 1, 0), ERR_MC_NOT_AVAIL);
    // With a handle other than MC_CLOSED the availability check passes, so the refusal comes from
    // the kind. No board is open behind this record, so the calls below have to fail on their
    // checks alone.
    mci.handle = 0x919F1677;
    mci.kind = MC_KIND_TESSIL;
    EXPECT_EQ(mc_pmac_get_action_var_long(&mci, 1, &value), ERR_MC_WRONG_MC);
    mci.kind = MC_KIND_PMAC;
    mci.fw_major = 3;
    mci.fw_minor = 2;
    print.clear();
    double d = 0;
    EXPECT_EQ(mc_pmac_get_motor_var_double(&mci, 0, 1, &d), ERR_PMAC_WRONG_VAR_TYPE) << "Ixx07 is an integer";
    EXPECT_EQ(mc_pmac_get_motor_var_long(&mci, 67, 1, &value), ERR_PMAC_WRONG_VAR_TYPE) << "Pxx67 is a double";
    char text[5];
    EXPECT_EQ(mc_pmac_get_config_var_string(&mci, 4, text), ERR_PMAC_WRONG_VAR_TYPE);
    mci.fw_major = 2;
    mci.fw_minor = 1;
    EXPECT_EQ(mc_pmac_put_general_var_long(&mci, 56, 1), ERR_MC_WRONG_VERSION) << "P73 comes with 2.2";
    // A search rather than an exact match, because the text also holds what the type refusals
    // printed since the last clear.
    EXPECT_NE(print.text().find("mc_pmac_put_general_var_long() failed - ERR_MC_WRONG_VERSION\n"), std::string::npos);
}

}  // namespace
