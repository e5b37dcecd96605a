// Unit conversion: lengths by unit code, position-instrument counts, decimal prefixes.
#pragma once

#include <cstdint>

// Length unit codes (the factor of a code is the number of that unit in one metre).
enum : uint32_t {
    U_ANGSTROM = 11,
    U_CENTIMETRE = 12,
    U_FOOT = 13,
    U_INCH = 14,
    U_METRE = 15,
    U_MICROINCH = 16,
    U_MICROMETRE = 17,
    U_MICRON = 18,          // a second code of the micrometre
    U_MILLIMETRE = 19,
    U_MIL = 20,
    U_NANOINCH = 21,
    U_NANOMETRE = 22,
    U_NO_UNIT = 23,         // accepted by no converter
    U_LASER_WAVELEN_1 = 24, // laser wavelength in metres, first value
    U_LASER_WAVELEN_2 = 25, // laser wavelength in metres, second value
    U_HALF_MIL = 26,        // target unit of factor 0.0005
};

// Decimal prefix codes: factors 1, 1e3, 1e6, 1e9, 1e12.
enum : uint32_t { U_PREFIX_1 = 1101, U_PREFIX_1E3, U_PREFIX_1E6, U_PREFIX_1E9, U_PREFIX_1E12 };

// Fills the unit factor table (again: the same values).
void u_init_unit_table();
// value x factor(to) / factor(from) for codes 11 to 22; HUGE_VAL for any other code.
double u_convert_units(double value, uint32_t from, uint32_t to);
// factor(source) / (divisor x 254) x counts x factor(target); source 24 or 25, target 11 to 26 but
// not 23, else HUGE_VAL. The _256 form divides by 256 instead.
double u_counts_to_length_254(double counts, double divisor, uint32_t source, uint32_t target);
double u_counts_to_length_256(double counts, double divisor, uint32_t source, uint32_t target);
// value x f(from) / f(to) for prefix codes 1101 to 1105; HUGE_VAL for any other code.
double u_convert_prefix_units(double value, uint32_t from, uint32_t to);
