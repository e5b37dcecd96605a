// The PIFOC time-on model: the effective time-on brought up to date by drive and recovery, the
// gain it implies, the drive mode and the time-on report.
#include <cmath>
#include <cstdint>

#include "config/si_enums.h"
#include "config/si_subrec.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "instrument/pifoc/xr_pifoc.h"

namespace {

constexpr double kGainMin = 0.8, kGainMax = 1.15;

// A time-on in the record's 32-bit field, at least 1.
int32_t clamp_te(double te)
{
    if (!(te >= 1.0))
        return 1;
    return te >= double(INT32_MAX) ? INT32_MAX : int32_t(te);
}

}  // namespace

double xr_pifoc_log_model(double a, double b, int32_t t)
{
    return t >= 1 ? a + b * std::log10(double(t)) : a;
}

void xr_update_pifoc_time_on(sysInfo *si, int64_t now)
{
    if (si == nullptr || si->instrBdType == IB_CAN || si->pifocInfo == nullptr)
        return;
    pifocInfo *pi = si->pifocInfo;
    if (now < 1)
        now = int64_t(u_time_sec());
    int64_t dt = now - int64_t(pi->t1);
    if (dt == 0)
        return;
    double te = 0;
    if (pi->mode == 1) {
        te = double(pi->te) + double(dt);
    } else if (pi->beta > 0) {
        // Recovery: the time-on that the model puts at the gain reached after dt more seconds.
        double a = pi->alpha, b = pi->beta;
        double u = std::trunc(std::pow(10.0, (a + 8 * b - xr_pifoc_log_model(a, b, pi->te)) / b));
        double later = u + double(dt);
        int32_t t = later >= double(INT32_MAX) ? INT32_MAX : later < 1 ? 0 : int32_t(later);
        te = std::trunc(std::pow(10.0, (xr_pifoc_log_model(a + 8 * b, -b, t) - a) / b));
    } else {
        te = double(pi->te) - double(dt);
    }
    pi->te = clamp_te(te);
    pi->t1 = now > INT32_MAX ? INT32_MAX : int32_t(now);
}

int32_t xr_calc_pifoc_time_gain(sysInfo *si, double *gain)
{
    if (si == nullptr || si->instrBdType == IB_CAN || si->pifocInfo == nullptr)
        return ERR_INVALID_PARAM;
    *gain = 0;
    const pifocInfo *pi = si->pifocInfo;
    double g = xr_pifoc_log_model(pi->alpha, pi->beta, pi->te);
    if (g < pi->alpha)
        g = pi->alpha;
    if (g < kGainMin || g > kGainMax) {
        u_print_hook("xr_calc_pifoc_time_gain: gain = %g is out of range [%g,%g]\n", g, kGainMin, kGainMax);
        return ERR_PIFOC_GAIN;
    }
    *gain = g;
    return 0;
}

void xr_update_pifoc_mode(sysInfo *si)
{
    if (si == nullptr || si->pifocInfo == nullptr)
        return;
    pifocInfo *pi = si->pifocInfo;
    pi->mode = si->instrumentOn && pi->currentOffset >= pi->bipolarOffset ? 1 : -1;
}

void xr_print_pifoc_time_on(sysInfo *si)
{
    if (si == nullptr || si->pifocInfo == nullptr)
        return;
    int32_t te = si->pifocInfo->te;
    char hms[16];
    u_format_hms(hms, double(te % 86400));
    u_print_hook("Pifoc effective time on: %d days, %s (%d secs)\n", te / 86400, hms, te);
}
