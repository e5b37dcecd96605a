// The steps of the triple-PZT calibration: its state, the aperture, the gain trials that reduce one
// stack's gain at a time, the stored trial slopes, and the S-factors that correct the three gains.
#include "console/diagnostics/pz3_process.h"

#include <cmath>

#include "config/sysinfo.h"
#include "console/diagnostics/dg_verbosity.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/matrix.h"
#include "instrument/ramps/ramp_records.h"

namespace {

// Runs the triple-stack calibration one numbered step per call, with this state carrying results
// from call to call. A full pass sets the aperture, saves the gains (1), then for each stack sets
// a trial gain (20 to 22), fits a newly measured map (0) and stores its slopes (2). Locating (3)
// and the spacing check (4) follow, and step 6 turns a plane fit into corrected gains. Angles may
// also be entered directly through steps 7 to 9.
pz3_state_t state;

constexpr double PI = 3.14159265358979323846;
constexpr double MIN_APERTURE = 0.5;
constexpr double MAX_APERTURE = 30.0;
constexpr double S_GAIN = 0.0025;

// The result points into the ramp table itself, so gains written through it change the selected
// ramp at once.
rampInfo *selected_ramp(sysInfo *si)
{
    if (si->rampInfo == nullptr || si->rampIndex < 0 || si->rampIndex >= si->nRamps) {
        u_print_hook("No ramp selected\n");
        return nullptr;
    }
    return &si->rampInfo[si->rampIndex];
}

// Gain trial: stack k's gain reduced by delta percent, the other two restored.
int32_t trial(pz3_state_t *s, rampInfo *ramp, int32_t k, int32_t delta)
{
    s->trialPzt = k;
    // Only stack A accepts a delta of 0, which gives a trial with all three gains at their saved
    // values.
    const int32_t lowest = k == 0 ? 0 : 1;
    if (delta < lowest || delta > 20) {
        u_print_hook("Triple gain %c trial delta out of range\n", 'A' + k);
        return ERR_CANT_CALCULATE;
    }
    // Works from the saved gains, not the current ones, so repeated trials do not compound: a
    // saved 1.0 with delta 10 is 0.9 each time. Step 1 must have run, as the saved gains start at
    // zero.
    for (int j = 0; j < 3; ++j)
        ramp->rh.rampTriple[j] = static_cast<float>(j == k ? s->savedGain[j] * (100 - delta) / 100 : s->savedGain[j]);
    return 0;
}

// Relative S-factors from the last plane fit and, for n above 0, the corrected gains.
int32_t s_factors(pz3_state_t *s, rampInfo *ramp, const mt_matrix_t *map, int32_t n)
{
    const fit_terms_t &f = s->planeFit;
    if (dg_verbosity() > 1)
        u_print_hook("x_coef = %.4f, y_coef = %.4f\n", f.x_coef, f.y_coef);
    // Half the window height times the aperture ratio is the radius of the stack circle in map
    // pixels. The loop evaluates the fitted plane at each stack on it: a height of 200, a ratio of
    // 1.5 and a y_coef of 0.1 give 15 for a stack at the top.
    const double r = (map->window.height / 2) * s->aperture;
    double sf[3];
    for (int k = 0; k < 3; ++k)
        sf[k] = f.x_coef * r * std::sin(s->pztAngle[k]) + f.y_coef * r * std::cos(s->pztAngle[k]);
    u_print_hook("Relative S-Factors: %.0f, %.0f, %.0f\n", sf[0], sf[1], sf[2]);
    if (n <= 0)
        return 0;
    float *g = ramp->rh.rampTriple;
    for (int k = 0; k < 3; ++k)
        g[k] = static_cast<float>(g[k] * (1 + S_GAIN * sf[k]) / n);
    // Dividing by the mean brings the average gain back to 1, so the correction changes the
    // balance between stacks and not the overall gain.
    const double mean = (static_cast<double>(g[0]) + g[1] + g[2]) / 3;
    for (int k = 0; k < 3; ++k)
        g[k] = static_cast<float>(g[k] / mean);
    u_print_hook("New Gains: %.3f, %.3f, %.3f\n", g[0], g[1], g[2]);
    return 0;
}

}  // namespace

pz3_state_t *pz3_state()
{
    return &state;
}

int32_t pz3_process(sysInfo *si, const mt_matrix_t *map, int32_t step, int32_t arg)
{
    pz3_state_t *s = &state;
    // Steps 1, 6 and 20 to 22 work on the selected ramp's gains.
    rampInfo *ramp = nullptr;
    // Looked up before the switch so that the cases using ramp can rely on it, while the other
    // steps work with no ramp selected.
    if (step == 1 || step == 6 || (step >= 20 && step <= 22)) {
        ramp = selected_ramp(si);
        if (ramp == nullptr)
            return ERR_CANT_CALCULATE;
    }
    switch (step) {
    case -1:
        if (s->aperture < MIN_APERTURE || s->aperture > MAX_APERTURE) {
            u_print_hook("Aperture size undefined\n");
            return ERR_CANT_CALCULATE;
        }
        return 0;
    case 0:
        return pz3_fit_plane(s, si, map);
    case 1:
        for (int k = 0; k < 3; ++k)
            s->savedGain[k] = ramp->rh.rampTriple[k];
        return 0;
    case 2:
        if (s->planeFit.type != PLANE_POLY_SURF) {
            u_print_hook("Trial fitted data not available\n");
            return ERR_CANT_CALCULATE;
        }
        // Files the last fit under the stack of the latest trial, so step 0 must run on that
        // trial's map before this step and before the next trial.
        s->trialXCoef[s->trialPzt] = s->planeFit.x_coef;
        s->trialYCoef[s->trialPzt] = s->planeFit.y_coef;
        return 0;
    case 3:
        return pz3_locate(s, arg);
    case 4:
        return pz3_spacing(s, arg);
    case 5:
        return pz3_show(s, si, map);
    case 6:
        return s_factors(s, ramp, map, arg);
    case 7:
    case 8:
    case 9:
        s->pztAngle[step - 7] = arg * PI / 180.0;
        return 0;
    case 12:
        s->aperture = 9.25 / 6.0;
        return 0;
    case 18:
        s->aperture = (11.781 + 11.5 + 11.5) / 3 / 9;
        return 0;
    case 20:
    case 21:
    case 22:
        return trial(s, ramp, step - 20, arg);
    default:
        // The step number itself carries the ratio in hundredths: 154 sets 1.54. The range 50 to
        // 3000 maps onto the limits step -1 checks and stays clear of the other step numbers.
        if (step >= 50 && step <= 3000) {
            s->aperture = step / 100.0;
            return 0;
        }
        u_print_hook("Invalid argument to large aperture diagnostic\n");
        return ERR_CANT_CALCULATE;
    }
}
