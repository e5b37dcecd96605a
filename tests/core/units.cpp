// Unit conversions by unit code.
#include <gtest/gtest.h>

#include <cmath>

#include "core/units.h"

TEST(ConvertUnits, LengthsByCode)
{
    EXPECT_NEAR(u_convert_units(1.0, U_INCH, U_MILLIMETRE), 25.4, 1e-12);
    EXPECT_NEAR(u_convert_units(1.0, U_FOOT, U_INCH), 12.0, 1e-12);
    // The tolerance is absolute, so 1e-3 on a result of 2.5e9 still demands a relative error below
    // 4e-13.
    EXPECT_NEAR(u_convert_units(2.5, U_METRE, U_NANOMETRE), 2.5e9, 1e-3);
    EXPECT_NEAR(u_convert_units(1.0, U_MIL, U_MICROINCH), 1000.0, 1e-9);
    EXPECT_NEAR(u_convert_units(3.0, U_MICROMETRE, U_MICRON), 3.0, 1e-15);
    EXPECT_EQ(u_convert_units(7.0, U_ANGSTROM, U_ANGSTROM), 7.0);
}

TEST(ConvertUnits, CodesOutsideTheLengthsGiveInfinity)
{
    for (uint32_t bad : {0u, 10u, 23u, 24u, 26u, 1101u}) {
        // Each code is tried as target and then as source, so a check on one argument alone would
        // not pass.
        EXPECT_EQ(u_convert_units(1.0, U_ANGSTROM, bad), HUGE_VAL) << bad;
        EXPECT_EQ(u_convert_units(1.0, bad, U_ANGSTROM), HUGE_VAL) << bad;
    }
}

TEST(CountsToLength, LaserCountsToAnyLengthBut23)
{
    // counts x wavelength / (index x 254) metres, expressed in the target unit
    double expect_mm = 6.32991528e-07 / (1.0002714 * 254.0) * 1000.0 * 1000.0;
    EXPECT_NEAR(u_counts_to_length_254(1000.0, 1.0002714, 24, U_MILLIMETRE), expect_mm, 1e-15);
    double expect_in = 6.32991501e-07 / (1.0 * 256.0) * 10.0 * 39.37007874015748;
    EXPECT_NEAR(u_counts_to_length_256(10.0, 1.0, 25, U_INCH), expect_in, 1e-18);
    // Code 26, refused by u_convert_units, is accepted as a target here and multiplies the metres
    // by 0.0005.
    EXPECT_NEAR(u_counts_to_length_254(1.0, 1.0, 24, 26), 6.32991528e-07 / 254.0 * 0.0005, 1e-24);
    EXPECT_EQ(u_counts_to_length_254(1.0, 1.0, 24, 23), HUGE_VAL);
    // Equal codes are no shortcut: 19 is refused as the source of counts even when the target is
    // 19 too.
    EXPECT_EQ(u_counts_to_length_254(1.0, 1.0, 19, 19), HUGE_VAL);
    EXPECT_EQ(u_counts_to_length_256(1.0, 1.0, 25, 27), HUGE_VAL);
}

TEST(ConvertPrefix, DecimalPrefixes)
{
    // The result is value x source prefix / target prefix: 5 x 1e6 / 1 here, and 5 x 1 / 1e3 on
    // the next line.
    EXPECT_DOUBLE_EQ(u_convert_prefix_units(5.0, U_PREFIX_1E6, U_PREFIX_1), 5e6);
    EXPECT_DOUBLE_EQ(u_convert_prefix_units(5.0, U_PREFIX_1, U_PREFIX_1E3), 5e-3);
    EXPECT_EQ(u_convert_prefix_units(5.0, 1100, U_PREFIX_1), HUGE_VAL);
    EXPECT_EQ(u_convert_prefix_units(5.0, U_PREFIX_1, 1106), HUGE_VAL);
}
