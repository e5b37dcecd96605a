// Derived ramps: a copy of a SWLI base ramp at another scan length or speed, with resampled points.
#include <cmath>
#include <cstring>

#include "core/err.h"
#include "core/hooks.h"
#include "instrument/ramps/rr_derive.h"
#include "instrument/ramps/rr_whole.h"

namespace {

uint16_t to_point(double v)
{
    if (!(v > 0.0))
        return 0;
    if (v >= 65535.0)
        return 65535;
    return static_cast<uint16_t>(v);
}

// Frames kept per second: at a cameraRate of 60 with grabSkip 1, every second frame counts and the
// result is 30.
float frame_rate(const rr_ramp_hdr_t &h)
{
    return h.cameraRate / (static_cast<float>(h.grabSkip) + 1.0f);
}

}  // namespace

// The out header must already hold the new cameraRate and grabSkip, because the bucket count is
// worked out from them. The trigger addresses stay those of the base.
int32_t rr_resample_derived_ramp(const rr_ramp_hdr_t *base_hdr, const uint16_t *b, rr_ramp_hdr_t *out_hdr,
                                 uint16_t *o, float new_len)
{
    const int32_t n = base_hdr->nPoints;
    const int32_t tS = base_hdr->trigStartAddr;
    const int32_t tE = base_hdr->trigEndAddr;
    const double off = base_hdr->offset;
    if (n <= 0)
        return ERR_CORRUPT_RAMP_FILE;
    std::memset(o, 0, static_cast<size_t>(n) * sizeof *o);
    const float r = new_len / base_hdr->scanLen;
    // Written as a negated range so that NaN, as from a zero scanLen and a zero new_len, is
    // refused too.
    if (!(r > 0.0f && r <= 1.0f) || tS < 0 || tS >= tE || tE > n)
        return ERR_CORRUPT_RAMP_FILE;

    // The new linear part is the middle fraction r of the base's.
    const int32_t p = rr_whole((1.0 - r) * (tE - tS) / 2.0 + tS);
    // With tS 100, tE 900, n 1000 and r 0.5, p is 300 and q is 700; last is then 800, keeping the
    // base's 100 points after the trigger end.
    const int32_t q = rr_whole((1.0 + r) * (tE - tS) / 2.0 + tS);
    const int32_t last = q + (n - tE);  // the last base point taken
    if (p < tS || p >= n || q > tE || last - p <= 0)
        return ERR_CORRUPT_RAMP_FILE;
    // Dividing by m maps b[tS] onto b[p], so the lead-in meets the stretched part without a jump.
    // With offset 32768, b[tS] 12768 and b[p] 22768, m is 2, and a lead-in point of 22768 becomes
    // 27768. A b[p] equal to the offset gives no finite m and is refused.
    const double m = (b[tS] - off) / (b[p] - off);
    if (!std::isfinite(m) || m == 0.0)
        return ERR_CORRUPT_RAMP_FILE;

    // Before the trigger: the base's points scaled down by the amplitude ratio.
    for (int32_t i = 0; i < tS; ++i)
        o[i] = to_point(rr_whole((b[i] - off) / m) + off);

    // From the trigger on: base points p .. last stretched over the n - tS points left.
    const double step = static_cast<double>(n - tS) / (last - p);
    const int32_t w = rr_whole(step);
    // Collects the fraction of step that w leaves out. With step 1.8 and w 1 it reaches 1.6 after
    // two intervals, which adds one extra point and leaves 0.6.
    double c = 0.0;
    double v = b[p];
    int32_t k = tS;
    // Drops whatever would fall past the end of o, since the extra points can bring the total
    // above n - tS.
    auto put = [&](uint16_t value) {
        if (k < n)
            o[k++] = value;
    };
    // The second condition protects b[j + 1]: when q equals tE, last equals n and the final
    // interval would read past the base's points.
    for (int32_t j = p; j < last && j + 1 < n; ++j) {
        const double d = (static_cast<double>(b[j + 1]) - b[j]) / step;
        for (int32_t i = 0; i < w; ++i) {
            put(to_point(std::trunc(v)));
            v += d;
        }
        c += step - w;
        if (c > 1.0) {
            // The extra point is the mean of the last one written and the next value, which
            // softens the step it adds.
            int32_t previous = k > 0 ? o[k - 1] : 0;
            put(static_cast<uint16_t>((previous + to_point(std::trunc(v))) / 2));
            c -= 1.0;
            v += d;
        }
    }
    if (c > 0.5)
        put(to_point(std::trunc(v)));

    // Each base interval now takes step points on average, so a clock faster by step keeps its
    // duration and the scan speed. The change of speed is applied afterwards by rr_derive_ramp.
    out_hdr->sampleClkFreq = static_cast<float>(out_hdr->sampleClkFreq * step);
    out_hdr->updateRate = rr_whole(65536.0 - 4000.0 / out_hdr->sampleClkFreq);
    out_hdr->scanLen = new_len;
    // Trigger points divided by the clock in Hz give seconds, times frames per second: 8000 points
    // at 4 KHz and 30 frames make 60 buckets.
    out_hdr->nBuckets =
        rr_whole(static_cast<float>(tE - tS) * frame_rate(*out_hdr) / (out_hdr->sampleClkFreq * 1000.0f));
    return 0;
}

int32_t rr_derive_ramp(const rampInfo *base, rampInfo *out, const rr_ramp_spec_t *spec)
{
    if (base == nullptr || out == nullptr || spec == nullptr || base->data == nullptr || out->data != nullptr ||
        base->rh.rampType != RAMP_SWLI)
        return ERR_INVALID_PARAM;
    if (spec->rampType != RAMP_SWLI && spec->rampType != RAMP_BTW) {
        u_print_hook("Error: derived ramp must be type SWLI or BTW\n");
        return ERR_INVALID_PARAM;
    }
    if (spec->scanLen > base->rh.scanLen) {
        u_print_hook("Error: derived ramp must have smaller scan length\n");
        return ERR_PARAM_OUT_OF_RANGE;
    }
    const double f = spec->fringesPerFrame;
    // Accepts multiples of 0.25 and values that divide 0.25 evenly: 0.75 and 0.125 pass, 0.3 does
    // not.
    if (!(f > 0.0) || (std::fmod(f, 0.25) != 0.0 && std::fmod(0.25, f) != 0.0)) {
        u_print_hook("Error: fringesPerFrame = %g is invalid for derived ramp\n", f);
        return ERR_INVALID_PARAM;
    }
    if (spec->rampType == RAMP_BTW && !(spec->objMag > 0.0f)) {
        u_print_hook("Error: BTW ramp must specify an objective mag\n");
        return ERR_INVALID_PARAM;
    }
    // This is the divisor of k below, so a zero, negative or non-finite speed is refused before
    // anything is allocated.
    const float base_speed = base->rh.rampSlope * frame_rate(base->rh);
    if (!(base_speed > 0.0f) || !std::isfinite(base_speed) || base->rh.nPoints <= 0)
        return ERR_CORRUPT_RAMP_FILE;

    const size_t n = static_cast<size_t>(base->rh.nPoints);
    auto *points = static_cast<uint16_t *>(u_malloc_hook(n * sizeof(uint16_t)));
    if (points == nullptr)
        return ERR_NO_MEM;
    *out = *base;
    // The structure copy brought the base's pointer along; clearing it keeps a failure below from
    // leaving two owners of one array.
    out->data = nullptr;
    rr_ramp_hdr_t &rh = out->rh;
    rh.rampType = spec->rampType;
    rh.cameraRate = spec->cameraRate;
    rh.scanLen = spec->scanLen;
    rh.cameraInterlace = spec->cameraInterlace;
    rh.grabSkip = spec->grabSkip;
    rh.fringesPerFrame = spec->fringesPerFrame;
    rh.rampSlope = spec->rampSlope;
    rh.objMag = spec->objMag;
    rh.scanCal = spec->scanCal;
    rh.wavelenSelect = spec->wavelenIndex;

    // Ratio of new to old scan speed: the same slope and cameraRate with grabSkip going from 0 to
    // 1 gives 0.5.
    const float k = (rh.rampSlope * frame_rate(rh)) / base_speed;
    int32_t status = 0;
    if (spec->scanLen != base->rh.scanLen)
        status = rr_resample_derived_ramp(&base->rh, base->data, &rh, points, spec->scanLen);
    else
        std::memcpy(points, base->data, n * sizeof(uint16_t));
    if (status == 0) {
        // Must follow the resampling, which has already multiplied the clock by its own stretch.
        // The update rate and bucket count it set are recomputed below from the final clock.
        rh.sampleClkFreq = rh.sampleClkFreq * k;
        const double g = 4000.0 / rh.sampleClkFreq;
        // A clock below about 0.061 KHz makes g exceed 65536 and the update rate negative; 0.05
        // KHz gives a g of 80000.
        if (!(rh.sampleClkFreq > 0.0f) || !std::isfinite(g) || 65536.0 - g < 0.0) {
            u_print_hook("Error: sampleClkFreq = %g KHz is too low\n", static_cast<double>(rh.sampleClkFreq));
            status = ERR_INVALID_PARAM;
        } else {
            rh.updateRate = rr_whole(std::floor(65536.0 - g + 0.5));
            rh.nBuckets = rr_whole(frame_rate(rh) * static_cast<float>(rh.trigEndAddr - rh.trigStartAddr) /
                                (1000.0f * rh.sampleClkFreq));
        }
    }
    if (status != 0) {
        u_free_hook(points);
        return status;
    }
    if (rh.compFilter >= 1) {
        // The gain moves by one step at most, upwards no further than 2 and downwards no further
        // than 0. A k of exactly 0.5 or 2 leaves it alone.
        if (k < 0.5f && rh.compGain < 2)
            rh.compGain += 1;
        else if (k > 2.0f && rh.compGain > 0)
            rh.compGain -= 1;
        rh.adcMin = rr_whole(rh.adcMin * static_cast<double>(k));
        rh.adcMax = rr_whole(rh.adcMax * static_cast<double>(k));
        rh.adcFirst = rr_whole(rh.adcFirst * static_cast<double>(k));
        rh.adcMid = rr_whole(rh.adcMid * static_cast<double>(k));
        rh.adcLast = rr_whole(rh.adcLast * static_cast<double>(k));
    }
    // Handed over only after the last check that can fail; from here the array belongs to out.
    out->data = points;
    return 0;
}
