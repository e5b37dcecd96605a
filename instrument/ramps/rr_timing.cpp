// Timing values of scanning ramps: the offset-crossing and mid-scan times, the crossing distance, the
// scan direction, and the scanner's codes for fringes per frame.
#include <cmath>

#include "core/err.h"
#include "core/hooks.h"
#include "instrument/ramps/rr_registry.h"

// Scans from the trigger start for the first point at or past the offset, interpolates the
// crossing and stores its time in seconds, counted from the first camera frame at or after the
// trigger start. Point n lies at n / (1000 * khz) seconds.
int32_t rr_calc_time_til_offset_crossing(rampInfo *entry, double khz)
{
    if (entry == nullptr || entry->data == nullptr || entry->rh.nPoints <= 0)
        return ERR_NO_RAMP_INFO;
    const rr_ramp_hdr_t &rh = entry->rh;
    if (!rr_is_scan_type(rh.rampType))
        return ERR_INVALID_PARAM;
    if (!(khz > 0.0) || !std::isfinite(khz))
        return ERR_INVALID_PARAM;
    // Cleared before the search, so a ramp without a crossing leaves 0 rather than an earlier
    // result.
    entry->offsetCrossTime = 0.0;
    const double t0 = rh.trigStartAddr / (1000.0 * khz);
    const double rate = rh.cameraRate;
    // Rounds up to a whole frame: start point 1050 at 10 kHz is 0.105 s, which at 100 frames a
    // second becomes 0.11 s.
    const double tf = rate > 0.0 ? std::ceil(t0 * rate) / rate : t0;

    // The search never leaves the points, whatever the header says.
    const int32_t end = rh.trigEndAddr < rh.nPoints ? rh.trigEndAddr : rh.nPoints;
    int32_t i = rh.trigStartAddr < 0 ? 0 : rh.trigStartAddr;
    const uint16_t *data = entry->data;
    for (; i < end; ++i) {
        bool crossed = rh.rampDir != 0 ? data[i] >= rh.offset : data[i] <= rh.offset;
        if (crossed)
            break;
    }
    if (i >= end)
        return ERR_CORRUPT_RAMP_FILE;
    double crossing = 0.0;  // a crossing at the very first point lies there
    if (i > 0) {
        const int32_t k = i - 1;
        // With 100 at k = 9, 110 at i = 10 and offset 104 this gives 9 + (-4 / -10) = 9.4.
        crossing = k + (static_cast<double>(data[k]) - rh.offset) / (static_cast<double>(data[k]) - data[i]);
    }
    entry->offsetCrossTime = crossing / (1000.0 * khz) - tf;
    return 0;
}

// Overwrites the same field as the crossing search, so the later call wins. Length 20, slope 50
// and rate 100 give 10 / 0.05 / 100 = 2.
int32_t rr_calc_time_til_mid_scan(rampInfo *entry, double)
{
    if (entry == nullptr)
        return ERR_NO_RAMP_INFO;
    const rr_ramp_hdr_t &rh = entry->rh;
    if (!rr_is_scan_type(rh.rampType))
        return ERR_INVALID_PARAM;
    entry->offsetCrossTime = (rh.scanLen / 2.0) / (rh.rampSlope / 1000.0) / rh.cameraRate;
    return 0;
}

// Converts the stored time back, so one of the two time functions must have run first: 2 at slope
// 50 and rate 100 gives 10.
int32_t rr_calc_dist_til_offset_crossing(const rampInfo *entry, double *distance)
{
    if (entry == nullptr)
        return ERR_NO_RAMP_INFO;
    if (!rr_is_scan_type(entry->rh.rampType) || distance == nullptr)
        return ERR_INVALID_PARAM;
    *distance = entry->offsetCrossTime * entry->rh.rampSlope * entry->rh.cameraRate / 1000.0;
    return 0;
}

// Starts from the system type's sign and flips it for polarity -1 and again for rampDir 0, so both
// together cancel out. A positive sign returns 1, a negative one 2.
int32_t rr_get_scan_dir(const sysInfo *si, int32_t rampDir)
{
    const int32_t type = si->systemType;
    int s = (type == SYSTEM_CRESTA_6000 || type == SYSTEM_CRESTA_600S || type == SYSTEM_CRESTA_7000 ||
             type == SYSTEM_CRESTA_700S)
                ? 1
                : -1;
    if (si->pifocPolarity == -1)
        s = -s;
    if (rampDir == 0)
        s = -s;
    return s == 1 ? 1 : 2;
}

// The code is four times the fringes per frame, 0.75 giving 3. An unlisted value leaves *code
// untouched.
int32_t rr_fpf_to_scan_code(double fringes_per_frame, int32_t *code)
{
    static const struct {
        double fpf;
        int32_t code;
    } kCodes[] = {{0.25, 1}, {0.75, 3}, {1.25, 5}, {1.75, 7}, {2.25, 9}, {2.75, 11}, {5.25, 21}};
    for (const auto &c : kCodes) {
        if (std::fabs(fringes_per_frame - c.fpf) <= 0.001) {
            if (code != nullptr)
                *code = c.code;
            return 0;
        }
    }
    u_print_hook("Invalid fringesPerFrame %g\n", fringes_per_frame);
    return ERR_INTERNAL_WX;
}

// This coding differs from the one above: 5 means 0.75 here but 1.25 there, so the two functions
// do not undo each other.
int32_t rr_scan_code_to_fpf(int32_t code, double *fringes_per_frame)
{
    static const struct {
        int32_t code;
        double fpf;
    } kCodes[] = {{1, 0.25}, {5, 0.75}, {9, 1.25}, {17, 1.75}, {33, 2.25}, {65, 2.75}};
    for (const auto &c : kCodes) {
        if (c.code == code) {
            if (fringes_per_frame != nullptr)
                *fringes_per_frame = c.fpf;
            return 0;
        }
    }
    u_print_hook("Internal error: invalid scanType %d\n", code);
    return ERR_INTERNAL_WX;
}
