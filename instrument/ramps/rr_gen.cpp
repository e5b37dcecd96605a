// PMI ramp generation: the header timing by board, the checks every generated ramp must pass, and the
// points (a smooth rise, the linear part with its correction terms, the transitions and the marks).
#include "instrument/ramps/rr_gen.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "config/sb_predicates.h"
#include "core/err.h"
#include "core/hooks.h"
#include "instrument/ramps/rr_file.h"

namespace {

constexpr int32_t RISE_MIN = 100;          // N: the shortest rise, and the trigger's margins

// Truncation toward zero into 32 bits; what is not a number, or lies past the range, becomes the
// nearest end (0 for NaN) instead of undefined behaviour. Such values fail the checks that follow.
int32_t trunc_i32(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int32_t>(v);
}

// The point written for an accumulator value: the integer part of A + 0.5 as 16 bits.
uint16_t point_of(double a)
{
    return static_cast<uint16_t>(static_cast<uint32_t>(trunc_i32(a + 0.5)));
}

bool long_linear_camera(int32_t camera_type)
{
    return camera_type == CAMERA_SMD4M15 || camera_type == CAMERA_ADIMEC1000 || camera_type == CAMERA_E2V7899;
}

// The reason of a refusal, printed once as "rr_gen_pmi_ramp: <reason>".
int32_t refuse(const char *format, ...) __attribute__((format(printf, 1, 2)));
int32_t refuse(const char *format, ...)
{
    char reason[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(reason, sizeof reason, format, args);
    va_end(args);
    u_print_hook("rr_gen_pmi_ramp: %s", reason);
    return ERR_INVALID_PARAM;
}

// The common linear part of the boards whose timing comes from rr_set_ramp_timing with their own r.
void common_linear(rr_ramp_hdr_t *rh, int32_t h, double r, int32_t g, int32_t nb)
{
    const int64_t before = int64_t(rh->rampUp) + rh->rampStart;
    rh->rampLinear = trunc_i32(r * h * (g + 1) * (nb + 1) + 50);
    rh->trigStartAddr = trunc_i32(static_cast<double>(before) + r * h * (g + 1));
    rh->trigEndAddr = trunc_i32(static_cast<double>(before + rh->rampLinear - 50));
}

// Timing of an HVT board: one generated point per board update, the board slowed until the ramp fits.
// A ramp whose rise and transitions alone overfill the board, or of no frames, keeps its unslowed
// length, which the checks refuse.
void hvt_timing(rr_ramp_hdr_t *rh, int32_t h, int32_t g, int32_t nb)
{
    rr_set_ramp_timing(rh, h, 1.0);
    const int64_t t = int64_t(RR_GEN_MAX_POINTS) - rh->rampUp - rh->rampStart - rh->rampEnd - 5;
    const int64_t frames = int64_t(h) * (g + 1) * (nb + 1);
    if (t <= 0 || frames < 0) {
        rh->rampLinear = trunc_i32(static_cast<double>(frames + 50));
        return;
    }
    rh->updateRate = static_cast<int32_t>(frames / t);
    const int32_t u = rh->updateRate + 1;
    rh->rampUp /= u;
    rh->rampStart /= u;
    rh->rampEnd /= u;
    rh->rampLinear = static_cast<int32_t>(frames / u + 50 / u);
    rh->trigStartAddr = static_cast<int32_t>(rh->rampUp + rh->rampStart + (int64_t(h) * (g + 1)) / u);
    rh->trigEndAddr = rh->rampUp + rh->rampStart + rh->rampLinear - 50 / u;
}

// The phase polynomial of the linear part and its slope, x in points from its middle.
struct Phase {
    double c1, c2, c3;
    double at(double x) const { return c1 * x + c2 * x * x + c3 * x * x * x; }
    double slope(double x) const { return c1 + 2.0 * c2 * x + 3.0 * c3 * x * x; }
};

}  // namespace

void rr_set_ramp_timing(rr_ramp_hdr_t *rh, int32_t h, double r)
{
    const double rate = rh->cameraRate;
    if (h < 1000 && rate > 120) {
        rh->rampUp = trunc_i32(8 * r * h);
        rh->rampStart = trunc_i32(8 * r * h) - 50;
    } else if (h < 1000 && rate > 40) {
        rh->rampUp = trunc_i32(5 * r * h);
        rh->rampStart = trunc_i32(r * h) - 50;
    } else if (h < 1000) {
        rh->rampUp = trunc_i32(2.5 * r * h);
        rh->rampStart = trunc_i32(0.5 * r * h) - 50;
    } else {
        rh->rampUp = trunc_i32(1.5 * r * h);
        rh->rampStart = trunc_i32(0.4 * r * h) - 50;
    }
    rh->rampEnd = trunc_i32(r * h) - 50;
}

int32_t rr_gen_top_value(const sysInfo *si)
{
    switch (si->instrBdType) {
    case IB_VOVE: return 65535;
    case IB_HVT: return 4095;
    case IB_DUNLIN: return 15883;
    case IB_TRU: return 4095;
    case IB_CAN: return sb_inst_has_can_pzt_node(si) ? 16383 : 65535;
    default: return 0;
    }
}

int32_t rr_gen_pmi_ramp(const sysInfo *si, rr_ramp_hdr_t *rh, uint16_t **points)
{
    if (si == nullptr || rh == nullptr || points == nullptr)
        return ERR_INVALID_PARAM;
    *points = nullptr;
    if (si->cameraRate > RR_GEN_MAX_CAMERA_RATE)
        return ERR_GEN_PMI_RAMP_CAMERA_RATE;
    const int32_t board = si->instrBdType;
    if (board != IB_VOVE && board != IB_HVT && board != IB_DUNLIN && board != IB_TRU && board != IB_CAN) {
        u_print_hook("rr_gen_pmi_ramp: unknown instrument board type\n");
        return ERR_WRONG_INSTR_BOARD;
    }
    const bool can_pzt = board == IB_CAN && sb_inst_has_can_pzt_node(si) != 0;

    rh->rampType = RAMP_PMI;
    rh->magicNumber = RR_MAGIC;
    rh->pztID = si->systemSerial;
    rh->cameraRate = static_cast<float>(si->cameraRate);
    rh->grabSkip = si->grabSkip;
    rh->cameraPClock = static_cast<float>(si->cameraPClock);
    rh->cameraHPeriod = si->cameraHPeriod;
    rh->cameraVPeriod = si->cameraVPeriod;
    rh->cameraInterlace = si->cameraInterlace;
    rh->instrBdType = board;
    const int32_t h = rh->cameraVPeriod / 2;
    const int32_t g = rh->grabSkip;
    const int32_t nb = rh->nBuckets;

    int32_t lp = 0;   // points per 360 degrees
    if (nb == 5 || nb == 7 || nb == 8) {
        lp = 4 * h;
        rh->polar = 'p';
        rh->fringesPerFrame = 0.25f;
    } else if (nb == 11 || nb == 13) {
        lp = 8 * h;
        rh->polar = 'P';
        rh->fringesPerFrame = 0.125f;
    } else {
        return refuse("Ramp nbuckets = %d is not supported\n", nb);
    }

    // One point per camera line, in kHz.
    const float sample = rh->cameraPClock / static_cast<float>(rh->cameraHPeriod) * 1000.0f;
    rh->sampleClkFreq = sample;
    // Without a usable clock no board rate divides it: r = 0, refused by the checks.
    const bool clocked = sample > 0.0f && std::isfinite(sample);

    // r: the board's real point rate against the sample clock. A rate the board cannot divide gives
    // r = 0, which the checks refuse.
    if (board == IB_VOVE || (board == IB_CAN && !can_pzt)) {
        rh->updateRate = clocked ? trunc_i32(65536.0f - 4000.0f / sample) : 0;
        const int64_t divisor = 65536 - int64_t(rh->updateRate);
        const double r = clocked && divisor > 0 ? static_cast<double>(static_cast<float>(4000 / divisor) / sample) : 0.0;
        rr_set_ramp_timing(rh, h, r);
        common_linear(rh, h, r, g, nb);
    } else if (board == IB_DUNLIN) {
        rh->updateRate = clocked ? trunc_i32(10000.0f / sample) : 0;
        const double r =
            clocked && rh->updateRate > 0 ? static_cast<double>(static_cast<float>(10000 / rh->updateRate) / sample) : 0.0;
        rr_set_ramp_timing(rh, h, r);
        common_linear(rh, h, r, g, nb);
    } else if (board == IB_TRU) {
        rh->updateRate = (clocked ? trunc_i32(23.97 / sample) : 0) + (rh->cameraRate < 14.0f ? 1 : 0);
        const double r = clocked && rh->updateRate > 0 ? 23.97 / rh->updateRate / sample : 0.0;
        rh->rampUp = trunc_i32(r * h * 0.5);
        rh->rampStart = trunc_i32(r * h * 0.5 - 50);
        rh->rampEnd = trunc_i32(r * h - 50);
        common_linear(rh, h, r, g, nb);
    } else if (board == IB_HVT) {
        hvt_timing(rh, h, g, nb);
    } else {   // a CAN PZT node plays one point per line
        rr_set_ramp_timing(rh, h, 1.0);
        rh->rampLinear = trunc_i32(static_cast<double>(nb) * h);
        rh->trigStartAddr = trunc_i32(static_cast<double>(int64_t(rh->rampUp) + rh->rampStart));
        rh->trigEndAddr = trunc_i32(static_cast<double>(rh->trigStartAddr) + rh->rampLinear);
    }

    const uint8_t wave = si->waveSel < 4 ? si->waveSel : 0;
    rh->scanLen = static_cast<float>(0.75 * si->wavelen[wave].mean);

    const int32_t up = rh->rampUp, start = rh->rampStart, linear = rh->rampLinear, end = rh->rampEnd;
    const int64_t n_points = int64_t(up) + start + linear + end + 6;
    rh->nPoints = trunc_i32(static_cast<double>(n_points));

    const bool long_linear = long_linear_camera(si->cameraType);
    const int64_t L = long_linear ? 4 : 3, M = long_linear ? 1040 : 800, N = RISE_MIN;
    const int64_t before_linear = int64_t(up) + start;
    const int64_t trig_start = rh->trigStartAddr, trig_end = rh->trigEndAddr;
    if (n_points > RR_GEN_MAX_POINTS)
        return refuse("Ramp npoints = %d is unreasonable (maximum=%d)\n", rh->nPoints, RR_GEN_MAX_POINTS);
    if (lp < 4 * N || lp > 8 * M)
        return refuse("Ramp lp360 = %d is unreasonable\n", lp);
    if (up < N / 2 || up > 2 * int64_t(lp))
        return refuse("Ramp up = %d is unreasonable\n", up);
    if (start < 0 || start > 5 * M)
        return refuse("Ramp start = %d is unreasonable\n", start);
    if (linear < lp || linear > int64_t(lp) * (g + 1) * L)
        return refuse("Ramp linear = %d is unreasonable\n", linear);
    if (end < 0 || end > M)
        return refuse("Ramp end = %d is unreasonable\n", end);
    if (trig_start < before_linear + (can_pzt ? 0 : N) || trig_start > before_linear + linear)
        return refuse("Trig start = %d is unreasonable\n", rh->trigStartAddr);
    if (trig_end < trig_start + N / 2 || trig_end > before_linear + linear + N / 2)
        return refuse("Trig end = %d is unreasonable\n", rh->trigEndAddr);
    // Written so that a value that is not a number is refused too.
    if (!(rh->rampLin >= -20.0f && rh->rampLin <= 20.0f))
        return refuse("Ramp lin = %g unreasonable\n", static_cast<double>(rh->rampLin));
    if (!(rh->rampTrim >= -10.0f && rh->rampTrim <= 10.0f))
        return refuse("Ramp trim = %g unreasonable\n", static_cast<double>(rh->rampTrim));

    // The shape.
    const int32_t top = rr_gen_top_value(si);
    auto *pts = static_cast<uint16_t *>(u_malloc_hook(sizeof(uint16_t) * static_cast<size_t>(n_points)));
    if (pts == nullptr)
        return ERR_NO_MEM;
    *points = pts;
    const double lpd = lp;
    Phase p{-360.0 / lpd, 4.0 * rh->rampLin / (lpd * lpd), 8.0 * rh->rampTrim / (lpd * lpd * lpd)};
    const int32_t xm = up + start + linear / 2;
    const int32_t x0 = up + start - xm, x1 = x0 + linear;
    const double span = p.at(x0) - p.at(x1);
    const double d0 = p.slope(x0), d1 = p.slope(x1);
    // A transition of no points has no curvature of its own (its term would be 0 / 0).
    double a = start > 0 ? d0 / (2.0 * start) : 0.0;
    double b = end > 0 ? d1 / (2.0 * end) : 0.0;
    const double total = span - a * start * start - b * end * end;
    const double scale = top / total;
    const int32_t u1 = up / 3, u3 = up / 3, u2 = up - u1 - u3;
    double v = 2.0 * total / (2.0 * u2 + u1 + u3);
    v *= scale;
    a *= scale;
    b *= scale;
    p.c1 *= scale;
    p.c2 *= scale;
    p.c3 *= scale;

    double acc = 0.0;
    int64_t k = 0;
    auto put = [&] { pts[k++] = point_of(acc); };
    for (int32_t i = 0; i < u1; ++i, put())
        acc += (v / u1) * (i + 0.5);
    for (int32_t i = 0; i < u2; ++i, put())
        acc += v;
    for (int32_t i = u3 - 1; i >= 0; --i, put())
        acc += (v / u3) * (i + 0.5);
    if (pts[k - 1] != top)
        return refuse("Ramp peak = %d should be %d\n", pts[k - 1], top);
    for (int32_t i = 0; i < start; ++i, put())
        acc += 2.0 * a * (i + 0.5);
    double x = x0 + 0.5;
    for (int32_t i = 0; i < linear; ++i, x += 1.0, put())
        acc += p.slope(x);
    for (int32_t i = -end; i <= 0; ++i, put())
        acc -= 2.0 * b * (i + 0.5);
    if (pts[k - 1] != 0)
        return refuse("Ramp end = %d should be zero\n", pts[k - 1]);
    for (int i = 0; i < 5; ++i)
        pts[k++] = 0;

    if (board == IB_HVT || board == IB_TRU) {
        pts[rh->trigStartAddr] |= 0x1000;
        pts[k - 1] |= 0x8000;
    } else if (board == IB_DUNLIN) {
        pts[rh->trigStartAddr] |= 0x8000;
    }
    return 0;
}
