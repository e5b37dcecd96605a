// Phases of the linearity diagnostic: the sign of the bucket step, the reference phase taken from
// the buckets themselves, and the phase error of every line of every bucket.
#include <cmath>

#include "console/diagnostics/dg_verbosity.h"
#include "console/diagnostics/pzl_process.h"
#include "core/hooks.h"

// Turns the raw line phases into errors against a reference, in degrees wrapped to half a turn
// either way. pzl_step_sign first derives the signed phase step between buckets, dpfield, which
// the other two functions need. pzl_moving_ref can then build a reference from the buckets
// themselves, and pzl_phase_errors finally replaces the phases in pzlPhase by their errors. Lines
// marked PZL_NO_RESULT are skipped at each stage.
double pzl_wrap(double degrees)
{
    if (degrees > 180.0)
        return degrees - 360.0;
    if (degrees < -180.0)
        return degrees + 360.0;
    return degrees;
}

int32_t pzl_step_sign(pzl_state_t *s)
{
    pzl_params_t &p = s->p;
    double step = 0.0;
    if (p.n_buckets >= 10)
        step = 45.0;
    else if (p.n_buckets >= 5)
        step = 90.0;
    else
        u_print_hook("cannot do linearity with %d buckets\n", p.n_buckets);
    double sum = 0.0;
    int32_t count = 0;
    // A single bucket has no second one to compare with.
    for (int32_t i = 0; p.n_buckets >= 2 && i < p.cpfield; ++i) {
        float p0 = s->pzlPhase[i], p1 = s->pzlPhase[p.cpfield + i];
        if (p0 == PZL_NO_RESULT || p1 == PZL_NO_RESULT)
            continue;
        // Wrapped before averaging, because the phases may straddle the half-turn limit: -175
        // minus 95 is -270, which counts as a step of 90.
        sum += pzl_wrap(static_cast<double>(p0) - p1);
        ++count;
    }
    if (count == 0) {
        u_print_hook("no good lines\n");
        p.dpfield = 0.0;
        return 1;
    }
    double mean = sum / count;
    // Snaps the mean to the nearest of -step, 0 and step. With a step of 90, a mean of 80 gives 90
    // and a mean of 30 gives 0.
    p.dpfield = mean < -step / 2 ? -step : mean < step / 2 ? 0.0 : step;
    if (dg_verbosity() != 0)
        u_print_hook("approx step = %5.1f deg, using %5.1f\n", mean, p.dpfield);
    return 0;
}

void pzl_moving_ref(pzl_state_t *s)
{
    const pzl_params_t &p = s->p;
    for (int32_t i = 0; i < p.cpfield; ++i) {
        const float p0 = s->pzlPhase[i];
        // A line that some bucket has no phase for has no reference either; its marks would
        // otherwise enter the sum as angles.
        bool complete = p0 != PZL_NO_RESULT;
        double acc = 0.0, q = 0.0;
        for (int32_t b = 1; complete && b < p.n_buckets; ++b) {
            const float pb = s->pzlPhase[b * p.cpfield + i];
            complete = pb != PZL_NO_RESULT;
            double d = pzl_wrap(static_cast<double>(pb) - p0);
            q = pzl_wrap(q + p.dpfield);
            // Bucket b is expected b steps below bucket 0, so adding q leaves only its deviation.
            // With a step of 90, a phase 178 degrees below p0 in bucket 2 contributes 2.
            acc += pzl_wrap(d + q);
        }
        // Bucket 0 deviates from itself by 0 and so is missing from the sum, but it still counts
        // in the divisor.
        s->pzlRefPhase[i] = complete && p.n_buckets > 0
                                ? static_cast<float>(pzl_wrap(acc / p.n_buckets + p0))
                                : PZL_NO_RESULT;
    }
}

void pzl_phase_errors(pzl_state_t *s)
{
    const pzl_params_t &p = s->p;
    const bool drifts = p.movingref == 0 && p.cameraFrameXfer == 0 && p.lpfield > 0.0;
    // Against a fixed reference, later rows are read later in the field and the phase has moved on
    // by then. An lstep of 10, a step of 90 and 262.5 lines per field give about 3.4 degrees per
    // processed line.
    const double k = drifts ? p.lstep * p.dpfield / p.lpfield : 0.0;
    double o = 0.0;
    for (int32_t i = 0; i < p.cpfield; ++i) {
        if (s->pzlRefPhase[i] != PZL_NO_RESULT && s->pzlPhase[i] != PZL_NO_RESULT) {
            // The first line valid in both arrays sets the offset, so its error in bucket 0 is
            // zero before the drift term is added.
            o = pzl_wrap(static_cast<double>(s->pzlRefPhase[i]) - s->pzlPhase[i]);
            break;
        }
    }
    double hi = -400.0, lo = 400.0;
    for (int32_t b = 0; b < p.n_buckets; ++b) {
        for (int32_t i = 0; i < p.cpfield; ++i) {
            float &entry = s->pzlPhase[b * p.cpfield + i];
            const float ref = s->pzlRefPhase[i];
            if (ref == PZL_NO_RESULT || entry == PZL_NO_RESULT) {
                entry = PZL_NO_RESULT;
                continue;
            }
            double e = pzl_wrap(pzl_wrap(pzl_wrap(static_cast<double>(entry) - ref) + o) + k * i);
            // Overwrites the phase in place, so a second run would treat errors as phases; new
            // phases are needed first.
            entry = static_cast<float>(e);
            hi = e > hi ? e : hi;
            lo = e < lo ? e : lo;
        }
        // Moves the offset on by one step per bucket, which cancels the expected phase change and
        // leaves only the error.
        o = pzl_wrap(o + p.dpfield);
    }
    if (dg_verbosity() != 0)
        u_print_hook("PTOV = %.1f degrees\n", hi - lo);
}
