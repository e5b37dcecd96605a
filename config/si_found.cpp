// The calibration's values of the fields the run time sets from what it finds.
#include "config/si_found.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

namespace {

// Tracks, for a fixed set of record fields, both the calibration's value and the one the run time
// put over it, so a writer can still get the former. Setting a field saves the old value and marks
// its bit; a calibration read clears all marks. Text statements must run between begin and end,
// which share one hold and use marker values to tell which marked fields were assigned. The view
// swaps saved values into a copy.
enum class Kind { I32, U8, F32 };

struct FieldPlace {
    size_t offset;
    Kind kind;
};

// Indexed directly by si_found_field_t, so the rows must stay in the enum's order.
const FieldPlace kPlaces[SI_FOUND_COUNT] = {
    {offsetof(sysInfo, boardType), Kind::I32},
    {offsetof(sysInfo, pztPwr), Kind::I32},
    {offsetof(sysInfo, pztEnable), Kind::U8},
    {offsetof(sysInfo, lapsEnable), Kind::U8},
    {offsetof(sysInfo, ringSpot), Kind::U8},
    {offsetof(sysInfo, turretPositions), Kind::I32},
    {offsetof(sysInfo, noIntensAvg), Kind::U8},
    {offsetof(sysInfo, zExternalClosedLoop), Kind::U8},
    {offsetof(sysInfo, wmSysGain), Kind::F32},
};

// A value no statement stores in the field: a field that still holds it after statements given
// as text was left by them.
double untouched(Kind kind)
{
    switch (kind) {
    case Kind::I32:
        return std::numeric_limits<int32_t>::min();
    case Kind::U8:
        return 0xA5;
    case Kind::F32:
        return std::numeric_limits<double>::quiet_NaN();
    }
    return 0;
}

double get(const sysInfo *si, si_found_field_t field)
{
    const FieldPlace &p = kPlaces[field];
    const char *at = reinterpret_cast<const char *>(si) + p.offset;
    switch (p.kind) {
    case Kind::I32: {
        int32_t v;
        std::memcpy(&v, at, sizeof v);
        return v;
    }
    case Kind::U8:
        return static_cast<unsigned char>(*at);
    case Kind::F32: {
        float v;
        std::memcpy(&v, at, sizeof v);
        return v;
    }
    }
    return 0;
}

// Stores the value as the field holds it (a value beyond its range saturates).
void put(sysInfo *si, si_found_field_t field, double value)
{
    const FieldPlace &p = kPlaces[field];
    char *at = reinterpret_cast<char *>(si) + p.offset;
    switch (p.kind) {
    case Kind::I32: {
        int32_t v = 0;
        // NaN and out-of-range values are caught first because converting them to int32_t is
        // undefined.
        if (std::isnan(value))
            v = std::numeric_limits<int32_t>::min();
        else if (value <= std::numeric_limits<int32_t>::min())
            v = std::numeric_limits<int32_t>::min();
        else if (value >= std::numeric_limits<int32_t>::max())
            v = std::numeric_limits<int32_t>::max();
        else
            v = static_cast<int32_t>(value);
        std::memcpy(at, &v, sizeof v);
        break;
    }
    // The negated test sends NaN to 0 along with negatives; 300 becomes 255 and 2.9 becomes 2.
    case Kind::U8:
        *at = static_cast<char>(!(value > 0) ? 0 : value >= 255 ? 255 : static_cast<int>(value));
        break;
    case Kind::F32: {
        float v = static_cast<float>(value);
        std::memcpy(at, &v, sizeof v);
        break;
    }
    }
}

bool same(double a, double b)
{
    // NaN never equals itself, so without the second test the F32 marker would not be recognised.
    return a == b || (std::isnan(a) && std::isnan(b));
}

uint32_t bit(int field)
{
    return uint32_t(1) << field;
}

}  // namespace

void si_set_found(sysInfo *si, si_found_field_t field, double value)
{
    if (si == nullptr || field < 0 || field >= SI_FOUND_COUNT)
        return;
    // Only the first set saves the calibration's value: with 8 from the file, setting 4 and then 6
    // leaves cal at 8 and found at 6.
    if ((si->found.set & bit(field)) == 0)
        si->found.cal[field] = get(si, field);
    put(si, field, value);
    // Read back after storing, so that later comparisons see the converted value: 300 in a U8
    // field is remembered as 255.
    si->found.found[field] = get(si, field);
    si->found.set |= bit(field);
}

void si_found_calibration_read(sysInfo *si)
{
    // Only the bookkeeping is cleared; the fields keep what was just read.
    si->found = si_found_t{};
}

void si_found_statements_begin(sysInfo *si, si_found_hold_t *hold)
{
    for (int f = 0; f < SI_FOUND_COUNT; ++f) {
        const auto field = si_found_field_t(f);
        hold->found[f] = get(si, field);
        // Unmarked fields already hold the calibration's value, so they get no marker and end
        // skips them.
        if (si->found.set & bit(f))
            put(si, field, untouched(kPlaces[f].kind));
    }
}

void si_found_statements_end(sysInfo *si, const si_found_hold_t *hold)
{
    for (int f = 0; f < SI_FOUND_COUNT; ++f) {
        const auto field = si_found_field_t(f);
        if ((si->found.set & bit(f)) == 0)
            continue;
        if (same(get(si, field), untouched(kPlaces[f].kind))) {
            put(si, field, hold->found[f]);  // left by the statements
        } else {
            si->found.cal[f] = si->found.found[f] = 0;  // the statements gave the calibration's value
            si->found.set &= ~bit(f);
        }
    }
}

void si_found_calibration_view(const sysInfo *si, sysInfo *view)
{
    std::memcpy(static_cast<void *>(view), si, sizeof *view);
    for (int f = 0; f < SI_FOUND_COUNT; ++f) {
        const auto field = si_found_field_t(f);
        // A field that no longer equals the remembered value was assigned since, so the copy keeps
        // that newer value.
        if ((si->found.set & bit(f)) != 0 && same(get(si, field), si->found.found[f]))
            put(view, field, si->found.cal[f]);
    }
}
