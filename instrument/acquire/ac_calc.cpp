// Acquisition calculations that nothing in the program calls yet: the odd-row phase offset of
// interlaced frames, a phase scale, and the timing of a Z scan.
#include <cmath>
#include <cstdint>

#include "analysis/phase_calc.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/matrix.h"
#include "instrument/acquire/ac_support.h"

namespace {

constexpr double UM_PER_INCH = 25400.0;  // micrometres per inch
constexpr double SCAN_MARGIN = 5.0;
constexpr double FIXED_START = 7.5;
constexpr int32_t CENTRED_SETTLE = 30;

// Codes 0, 1 and 2 take their period from ph_phase_period; any other code falls back to 4096
// counts.
int32_t counts_per_fringe(int32_t phase_res)
{
    return phase_res == 0 || phase_res == 1 || phase_res == 2 ? ph_phase_period(phase_res) : 4096;
}

}  // namespace

// Shifts the odd rows by period * fraction / (2 * (n + 1)), rounded: with a period of 4096,
// fraction 0.5 and n = 3 that is 256 counts. Returns the number of odd rows visited, 0 without a
// map.
int32_t ac_phase_offset_odd_rows(mt_matrix_t *map, int32_t phase_res, int32_t n, double fraction)
{
    if (map == nullptr || map->matrix == nullptr)
        return 0;
    double offset = std::round(counts_per_fringe(phase_res) * fraction / (2.0 * (n + 1.0)));
    // With n = -1 the divisor is zero, and the map is left as it was.
    if (!std::isfinite(offset))
        return 0;
    auto add = static_cast<int64_t>(offset);
    auto *data = static_cast<int32_t *>(map->matrix);
    int32_t rows = 0;
    for (int32_t r = 0; r < map->window.height; ++r) {
        // Parity is that of the row in the frame, not in the map: for a window at y = 5 the map's
        // row 0 is odd and is shifted.
        if (((map->window.y + r) & 1) == 0)
            continue;
        int32_t *row = data + static_cast<int64_t>(r) * map->window.width;
        for (int32_t x = 0; x < map->window.width; ++x) {
            if (row[x] >= MT_MAP32_NODATA)
                continue;
            // A valid value stays valid: the sum is kept below the no-data marker.
            int64_t v = row[x] + add;
            if (v >= MT_MAP32_NODATA)
                v = MT_MAP32_NODATA - 1;
            // A negative offset can carry the sum below 32 bits, so it is held at the lowest value
            // instead of wrapping in the cast.
            if (v < INT32_MIN)
                v = INT32_MIN;
            row[x] = static_cast<int32_t>(v);
        }
        ++rows;
    }
    return rows;
}

float ac_phase_scale(int32_t phase_res, uint32_t n, float a, float b, float c, float d, float e)
{
    // n becomes a float before the product, so no integer multiplication can wrap.
    return static_cast<float>(counts_per_fringe(phase_res)) * static_cast<float>(n) * a / b * c * d * e;
}

// On success *scan_length grows by the margin and the backlash, so passing the same variable again
// adds them twice. The other outputs may be null.
int32_t ac_scan_timing(const sysInfo *si, double *scan_length, double factor1, double factor2, int32_t direction,
                       uint8_t centred, double *position, int32_t *frames, double *speed, int32_t *settle,
                       double *duration, double *start)
{
    double rate = si->cameraRate / (si->grabSkip + 1.0);
    double k = 1e6 * factor1 * factor2 / 2.0;
    double backlash = si->zAxisBacklash;
    double length = *scan_length + SCAN_MARGIN + backlash;
    // For rate 50.8 and k = 0.5 the speed is 0.001.
    double v = rate * k / UM_PER_INCH;
    // A scan that does not move has no timing.
    if (!(v > 0.0) || !std::isfinite(v))
        return ERR_PARAM_OUT_OF_RANGE;
    *scan_length = length;
    double first = centred ? length / 2.0 : FIXED_START;
    double at = first + backlash;
    // Uncentred, this is half the time the backlash takes at speed v, in thousandths: backlash 1
    // at v = 0.001 gives 19.
    int32_t wait = centred ? CENTRED_SETTLE
                           : static_cast<int32_t>(std::floor(1000.0 * 0.5 * backlash / UM_PER_INCH / v));
    // Only the start changes sign with the direction; the position and the duration come from the
    // value taken before.
    if (direction == 2)
        first = -first;
    if (position != nullptr)
        *position = at;
    if (frames != nullptr)
        *frames = static_cast<int32_t>(std::floor(length / k + 0.5));
    if (speed != nullptr)
        *speed = v;
    if (settle != nullptr)
        *settle = wait;
    if (duration != nullptr)
        *duration = (at + length) / UM_PER_INCH / v;
    if (start != nullptr)
        *start = first;
    return NO_ERROR;
}
