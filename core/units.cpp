// The unit factor table and the converters over it.
#include "core/units.h"

#include <cmath>

namespace {

// Conversions multiply and divide by factors held in one table indexed directly by unit code, so
// its size is the highest code, 26, plus one. The table is filled on first use, and each converter
// checks its codes before indexing, since slots 0 to 10 hold no unit. Prefix conversion uses a
// small table of its own.
constexpr int kTableSize = 27;
double unit_table[kTableSize];
bool unit_table_done = false;

void ensure_table()
{
    if (!unit_table_done)
        u_init_unit_table();
}

double counts_to_length(double counts, double divisor, uint32_t source, uint32_t target, double steps)
{
    if ((source != U_LASER_WAVELEN_1 && source != U_LASER_WAVELEN_2) || target < U_ANGSTROM ||
        target > U_HALF_MIL || target == U_NO_UNIT)
        return HUGE_VAL;
    ensure_table();
    // Wavelength over (divisor x steps) is the metres in one count. With source 24, divisor 2,
    // steps 256, 1000 counts and nanometres: 6.32991528e-07 / 512 x 1000 x 1e9 is about 1236.3.
    return unit_table[source] / (divisor * steps) * counts * unit_table[target];
}

}  // namespace

void u_init_unit_table()
{
    unit_table[U_ANGSTROM] = 1e10;
    unit_table[U_CENTIMETRE] = 100.0;
    unit_table[U_FOOT] = 3.280839895013123;
    unit_table[U_INCH] = 39.37007874015748;
    unit_table[U_METRE] = 1.0;
    unit_table[U_MICROINCH] = 39370078.74015748;
    unit_table[U_MICROMETRE] = 1e6;
    unit_table[U_MICRON] = 1e6;
    unit_table[U_MILLIMETRE] = 1000.0;
    unit_table[U_MIL] = 39370.07874015748;
    unit_table[U_NANOINCH] = 39370078740.15748;
    unit_table[U_NANOMETRE] = 1e9;
    unit_table[U_NO_UNIT] = 1.0;
    unit_table[U_LASER_WAVELEN_1] = 6.32991528e-07;
    unit_table[U_LASER_WAVELEN_2] = 6.32991501e-07;
    unit_table[U_HALF_MIL] = 0.0005;
    unit_table_done = true;
}

double u_convert_units(double value, uint32_t from, uint32_t to)
{
    if (from < U_ANGSTROM || from > U_NANOMETRE || to < U_ANGSTROM || to > U_NANOMETRE)
        return HUGE_VAL;
    // Equal codes return the value untouched by rounding, but only after the range check, so 23 to
    // 23 still gives HUGE_VAL.
    if (from == to)
        return value;
    ensure_table();
    return value * unit_table[to] / unit_table[from];
}

double u_counts_to_length_254(double counts, double divisor, uint32_t source, uint32_t target)
{
    return counts_to_length(counts, divisor, source, target, 254.0);
}

double u_counts_to_length_256(double counts, double divisor, uint32_t source, uint32_t target)
{
    return counts_to_length(counts, divisor, source, target, 256.0);
}

// These factors are the size of a prefix, not a number per metre, so the source factor multiplies
// here: 5 from 1102 to 1101 is 5 x 1e3 / 1 = 5000.
double u_convert_prefix_units(double value, uint32_t from, uint32_t to)
{
    static const double factor[] = {1.0, 1e3, 1e6, 1e9, 1e12};
    if (from < U_PREFIX_1 || from > U_PREFIX_1E12 || to < U_PREFIX_1 || to > U_PREFIX_1E12)
        return HUGE_VAL;
    return value * factor[from - U_PREFIX_1] / factor[to - U_PREFIX_1];
}
