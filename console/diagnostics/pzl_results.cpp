// Results of the linearity diagnostic: the cubic through the phase errors against the line position
// in the ramp, and from it the fit RMS, gain error, nonlinearity and trim, with the ramp correction.
#include <cmath>

#include "console/diagnostics/dg_poly_fit.h"
#include "console/diagnostics/pzl_process.h"
#include "core/hooks.h"
#include "core/matrix.h"
#include "instrument/ramps/ramp_records.h"

namespace {

// The percentage is truncated before the comparison: 479 of 600 lines gives 79 and warns, 480
// gives 80 and does not. The warning does not stop the fit.
constexpr int32_t USABLE_PERCENT = 80;

}  // namespace

int32_t pzl_calc_results(pzl_state_t *s, int32_t divisor, int32_t sets, const float *values)
{
    pzl_params_t &p = s->p;
    // Static keeps 7800 pairs off the stack, but makes the function unfit for two calls at once.
    static mt_pair_t pairs[PZL_MAX_VALUES];
    uint32_t count = 0;
    for (int32_t set = 0; set < sets; ++set) {
        for (int32_t i = 0; i < p.cpfield && count < PZL_MAX_VALUES; ++i) {
            const int64_t at = static_cast<int64_t>(set) * p.cpfield + i;
            if (at >= PZL_MAX_VALUES || values[at] == PZL_NO_RESULT)
                continue;
            pairs[count].x = static_cast<float>(p.window.y + set * p.lpfield + i * p.lstep);
            pairs[count].y = values[at];
            ++count;
        }
    }
    // No processed lines yet: none of them was usable.
    const int64_t lines = static_cast<int64_t>(p.cpfield) * sets;
    const int64_t percent = lines > 0 ? 100 * static_cast<int64_t>(count) / lines : 0;
    if (percent < USABLE_PERCENT)
        u_print_hook("WARNING: only %d%% of lines had usable data\n", static_cast<int>(percent));
    if (sets <= 1)
        return 0;

    mt_vector_t points{PZL_MAX_VALUES, count, pairs};
    double a[4], rms = 0.0;
    int32_t status = dg_poly_fit(&points, 4, a, &rms);
    if (status != 0)
        return status;
    // Halfway between the first and last set offsets: 5 sets of 250 lines give 625 - 125 = 500.
    // The cubic is re-expanded there, into its slope and half its second derivative.
    const double x0 = sets * p.lpfield / 2 - p.lpfield / 2;
    const double slope = a[1] + 2 * a[2] * x0 + 3 * a[3] * x0 * x0;
    const double curvature = a[2] + 3 * a[3] * x0;
    const double lp = p.lp360;
    // The quadratic and cubic terms are taken half a fringe, lp / 2 lines, from x0.
    double nonlin = curvature * lp * lp / 4;
    double trim = a[3] * lp * lp * lp / 8;
    if (p.dpfield > 0) {
        nonlin = -nonlin;
        trim = -trim;
    }
    p.fit_rms = rms;
    // Slope times lp is the error over one fringe: 0.02 degrees per line over 180 lines is 3.6
    // degrees, or -1 percent.
    p.gain_err = -100 * slope * lp / 360;
    p.nonlin = nonlin;
    p.trim = trim;
    u_print_hook(" Calculated: Fit RMS = %.1f, Gain err = %.1f%%, Nonlinearity = %.1f", p.fit_rms, p.gain_err,
                 p.nonlin);
    u_print_hook(", Trim = %.1f\n", p.trim);
    // The ramp gets only a share of the correction: a nonlinearity of 3.0 with divisor 2 adds 1.5,
    // while the record keeps 3.0.
    if (divisor > 0 && p.ramp != nullptr) {
        p.ramp->rh.rampLin = static_cast<float>(p.ramp->rh.rampLin + nonlin / divisor);
        p.ramp->rh.rampTrim = static_cast<float>(p.ramp->rh.rampTrim + trim / divisor);
    }
    return 0;
}
