// The phase gain control: the verdict of a quality record and the search of the light level (in
// percent) until the bucket frames are modulated enough without being too bright.
#include <cstdio>

#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/matrix.h"
#include "instrument/acquire/ac_acquire.h"
#include "instrument/acquire/ac_llc.h"
#include "instrument/acquire/ag_gain.h"
#include "instrument/acquire/ag_quality.h"

namespace {

// Searches for a usable light level by step halving. control first judges the frames already in
// the buffer, then repeats set, wait, grab and judge, moving the level down after a too-bright
// verdict and up after a too-dim one. evaluate supplies each verdict by taking quality records at
// the planned start buckets and combining what ag_eval_modulation says of them. The caller must
// therefore have grabbed bucket frames before starting, and the light stays at the level last set,
// whatever the result.
constexpr int32_t MAX_ADJUSTMENT_GRABS = 99;
constexpr int32_t MAX_MIN_STEP_COUNT = 10;

// The start buckets of one control, freed on every path.
struct Plan {
    mt_vector_t list{};
    int32_t count = 0;
    Plan() { mt_init_shorts(&list); }
    ~Plan() { mt_free_shorts(&list); }
    // The destructor frees the list, so a copy would free the same storage twice.
    Plan(const Plan &) = delete;
    Plan &operator=(const Plan &) = delete;
    int32_t at(int32_t i) const { return static_cast<const int16_t *>(list.data)[i]; }
};

// Holds borrowed pointers that must outlive it; control keeps the plan and the judge in the same
// scope.
struct Judge {
    const ac_grab_ctx_t *ctx;
    const ac_params_t *ac;
    const Plan *plan;
    float fpf;
    int32_t target, saturation;
};

// ORs the verdicts of the samples of the frames last grabbed into *flags, stopping at the first
// too-bright one; *stats gets the last record.
int32_t evaluate(const Judge &j, ag_quality_t *stats, int32_t *flags)
{
    *flags = 0;
    for (int32_t i = 0; i < j.plan->count; ++i) {
        ag_quality_t q{};
        // A plan with one start is judged on all frames together; with several, each start gets
        // its own four-frame record.
        int32_t status = j.plan->count == 1
                             ? ag_data_quality_all(j.ctx->fb, j.ac, 1, &q)
                             : ag_data_quality_at(j.ctx->fb, j.ac, 1, j.plan->at(i), j.fpf, &q);
        if (status != NO_ERROR)
            return status;
        *stats = q;
        *flags |= ag_eval_modulation(j.ac, j.target, j.saturation, &q);
        if (*flags & AG_TOO_BRIGHT)
            break;
    }
    return NO_ERROR;
}

int32_t control(ac_grab_ctx_t *ctx, ac_params_t *ac, ag_quality_t *stats, const ag_agc_ops_t *ops)
{
    sysInfo *si = ctx->sip;
    const bool trace = ac->trace_sw_llc != 0;
    float fpf = 0.0f;
    // Without a ramp, or on these two system types, fpf stays 0. The plan then has the single
    // start 0, which makes evaluate use all frames.
    if (si->systemType != SYSTEM_TFXSI && si->systemType != SYSTEM_TFXSI_CAN && ctx->ramp != nullptr)
        fpf = ctx->ramp->rh.fringesPerFrame;
    const int32_t saturation = static_cast<int32_t>(mt_fb_full_scale(ctx->fb) & 0x7FFFFFFF);
    // With a full scale of 255 and target_range 0.25 the target is 191.25, cut to 191.
    const auto target = static_cast<int32_t>((1.0 - ac->target_range) * saturation);
    float pcnt = 0.0f, min_step = 0.0f;
    ac_llc_get_pcnt(si, &pcnt);
    ac_llc_step_pcnt(si, &min_step);
    if (trace) {
        u_print_hook("start pcnt  = %4.1f\n", pcnt);
        u_print_hook("min step    = %0.2f\n", min_step);
        u_print_hook("targ_intens = %d\n", target);
    }

    Plan plan;
    if (int32_t status = ag_plan_start_buckets(si, ctx->fb->n_buckets, fpf, &plan.count, &plan.list, ac->trace_sw_llc))
        return status;
    const Judge judge{ctx, ac, &plan, fpf, target, saturation};

    int32_t flags = 0;
    if (int32_t status = evaluate(judge, stats, &flags))
        return status;
    float step;
    if (flags & AG_TOO_BRIGHT) {
        // The first move is half the way to the end of the range. From 60 percent, too bright
        // gives 30; the step then halves to 15, so a too-dim verdict there leads to 45.
        step = pcnt / 2;
        if (step < min_step) {
            if (trace)
                u_print_hook("step = %.2g  minStep = %.2g\n" "step < minStep\n" "FAIL\n", step, min_step);
            return ERR_AC_CANT_AGC;
        }
        pcnt -= step;
    } else if (flags & AG_GOOD) {
        // One good sample is enough when none is too bright, even if others were too dim.
        return NO_ERROR;
    } else {
        step = (100.0f - pcnt) / 2;
        if (step < min_step) {
            if (trace)
                u_print_hook("step = %.2g  minStep = %.2g\n" "step < minStep\n" "CANT DO BETTER\n", step, min_step);
            // Too dim with no room left above counts as success: at 99 percent with a minimum step
            // of 1, the half step of 0.5 ends the search with the light unchanged.
            return NO_ERROR;
        }
        pcnt += step;
    }

    int32_t min_step_count = 0;
    for (int32_t loop = 0; loop < MAX_ADJUSTMENT_GRABS; ++loop) {
        // The exact float comparison works because the halving below assigns min_step itself once
        // it reaches the limit. Ten passes at that step are allowed; the eleventh fails before
        // grabbing.
        if (step == min_step && ++min_step_count > MAX_MIN_STEP_COUNT) {
            if (trace)
                u_print_hook("minStepCount = %d\n" "minStepCount > MAX_MIN_STEP_COUNT" "FAIL\n", min_step_count);
            return ERR_AC_CANT_AGC;
        }
        if (trace)
            u_print_hook("pcnt   = %4.1f\n", pcnt);
        if (int32_t status = ops->set_pcnt(si, pcnt, 1))
            return status;
        // The grab has to follow the wait, or the frames could show the light while it is still
        // changing.
        if (int32_t status = ops->wait(si))
            return status;
        if (int32_t status = ops->grab(ctx, 0, 0))
            return status;
        // Halved before the verdict, so the next move is already the smaller one, but never below
        // min_step.
        step = step / 2 < min_step ? min_step : step / 2;
        if (int32_t status = evaluate(judge, stats, &flags))
            return status;
        if (flags & AG_TOO_BRIGHT) {
            pcnt -= step;
            if (pcnt < 0) {
                if (trace)
                    u_print_hook("pcnt = %.2g\n" "FAIL\n", pcnt);
                return ERR_AC_CANT_AGC;
            }
        } else if (flags & AG_GOOD) {
            return NO_ERROR;
        } else {
            pcnt += step;
            // The level above 100 is not sent: the light stays at the last one grabbed, and the
            // dim result is accepted. Exactly 100 is still tried.
            if (pcnt > 100.0f)
                return NO_ERROR;
        }
    }
    if (trace)
        u_print_hook("loopCount = %d" "loopCount > AC_MAX_AJUSTMENT_GRABS" "FAIL\n", MAX_ADJUSTMENT_GRABS);
    return ERR_AC_CANT_AGC;
}

const ag_agc_ops_t kInstrument = {ac_llc_set_pcnt, ac_llc_wait, ac_grab_frames};

}  // namespace

int32_t ag_eval_modulation(const ac_params_t *ac, int32_t target, int32_t saturation, const ag_quality_t *q)
{
    const bool trace = ac->trace_sw_llc != 0;
    if (trace) {
        u_print_hook("avg_mod = %5d  ", q->avg_mod);
        u_print_hook("avg_mod_depth = %5d  ", q->avg_mod_depth);
        u_print_hook("n_mod_depth = %5d  ", q->n_mod_depth);
        u_print_hook("avg = %5d  ", q->avg);
        u_print_hook("n_sat = %5d  ", q->n_sat);
        u_print_hook("max_mod = %5d\n", q->max_mod);
    }
    const bool few_modulated = q->n_mod_depth < ac->min_mod_count;
    // Tested before the good case, so one saturated pixel beyond the tolerance outweighs good
    // modulation. The second condition catches frames too bright to modulate: with saturation 255,
    // a mean of 170 or more and too few modulated pixels.
    if ((q->avg_mod - q->avg_mod_depth > 40 && q->avg > target) || (few_modulated && q->avg >= 2 * saturation / 3) ||
        q->n_sat >= 1)
        return AG_TOO_BRIGHT;
    if (!few_modulated && q->max_mod >= target) {
        if (trace)
            u_print_hook("OK\n");
        return AG_GOOD;
    }
    // Also reached with too few modulated pixels at a moderate mean, so weak modulation raises the
    // light.
    return AG_TOO_DIM;
}

int32_t ag_phase_agc_ops(ac_grab_ctx_t *ctx, ac_params_t *ac, ag_quality_t *stats, const ag_agc_ops_t *ops)
{
    if (ctx == nullptr || ctx->sip == nullptr || ctx->fb == nullptr || ac == nullptr || ops == nullptr)
        return ERR_INVALID_PARAM;
    // evaluate writes its record unconditionally, so a caller that passes no stats gets this
    // stand-by target.
    ag_quality_t scratch{};
    if (stats == nullptr)
        stats = &scratch;
    if (ac->trace_sw_llc)
        u_print_hook("Begin ag_phase_agc\n");
    int32_t status = control(ctx, ac, stats, ops);
    if (ac->trace_sw_llc)
        u_print_hook("End ag_phase_agc\n");
    return status;
}

int32_t ag_phase_agc(ac_grab_ctx_t *ctx, ac_params_t *ac, ag_quality_t *stats)
{
    return ag_phase_agc_ops(ctx, ac, stats, &kInstrument);
}
