// The steps of the PZT linearity diagnostic: its record and buffers, the set-up from the acquired
// frames, the reference frame, and the order the steps must keep.
#include "console/diagnostics/pzl_process.h"

#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/mat_convert.h"
#include "core/window.h"
#include "instrument/ramps/ramp_records.h"

namespace {

pzl_state_t state;

constexpr int16_t DEFAULT_LSTEP = 10;
constexpr int32_t MAX_LSTEP = 20;
constexpr const char *PARAMS_FILE = "pztlin.txt";
// The steps that each build on the one before: set-up, fringe frequency, phases, reference, phase
// errors and results.
constexpr int32_t FIRST_CHAIN_STEP = 3;
constexpr int32_t LAST_CHAIN_STEP = 8;

rampInfo *selected_ramp(sysInfo *si)
{
    if (si == nullptr || si->rampInfo == nullptr || si->rampIndex < 0 || si->rampIndex >= si->nRamps)
        return nullptr;
    return &si->rampInfo[si->rampIndex];
}

bool lstep_valid(int32_t v)
{
    return v >= 1 && v <= MAX_LSTEP;
}

void pzl_init(pzl_state_t *s, const sysInfo *si)
{
    pzl_params_t &p = s->p;
    const mt_matrix_t &m = s->pzlAcqHeader;
    p.window = m.window;
    p.n_buckets = m.n_frames;
    p.range = m.max_value;
    p.lpfield = si->cameraVPeriod / 2.0;
    p.cameraFrameXfer = si->cameraFrameXfer;
    switch (p.ramp->rh.nBuckets) {
    case 4: case 5: case 7: case 8:
        p.lp360 = static_cast<int16_t>(p.lpfield * 4);
        break;
    case 11: case 13:
        p.lp360 = static_cast<int16_t>(p.lpfield * 8);
        break;
    default:
        p.lp360 = 0;
        u_print_hook("pzl_init: warning: lp360 = 0\n");
        break;
    }
    p.dpfield = 0.0;
    if (!lstep_valid(p.lstep))
        p.lstep = DEFAULT_LSTEP;
}

// The frames step 3 set up are still those of the acquisition matrix: the same acquisition, in the
// same block, of the same window and frame count. A new acquisition may reuse the block (one of a
// smaller window does), so the block alone does not tell.
bool set_up_for(const pzl_state_t *s, const mt_matrix_t *acq, uint32_t acquisition)
{
    const mt_matrix_t &h = s->pzlAcqHeader;
    return acq != nullptr && acq->matrix == h.matrix && acquisition == s->pzlAcquisition &&
           acq->n_frames == h.n_frames && wn_relation(&acq->window, &h.window) == WN_EQUAL && pzl_has_frames(acq);
}

// Whether lines processed per bucket, over buckets, fit the fixed buffers.
bool fits_buffers(int64_t lines, int64_t buckets)
{
    if (lines <= PZL_MAX_LINES && lines * buckets <= PZL_MAX_VALUES)
        return true;
    u_print_hook("%lld lines of %lld buckets exceed the %d lines and %d values the buffers hold\n",
                 static_cast<long long>(lines), static_cast<long long>(buckets), PZL_MAX_LINES, PZL_MAX_VALUES);
    return false;
}

int32_t need_header()
{
    u_print_hook("no acquisition set up, run step 3 first\n");
    return ERR_NOT_ENOUGH_DATA;
}

int32_t need_new_set_up()
{
    u_print_hook("the acquired frames changed since step 3, run step 3 again\n");
    return ERR_NOT_ENOUGH_DATA;
}

int32_t need_ramp()
{
    u_print_hook("no ramp selected\n");
    return ERR_NOT_ENOUGH_DATA;
}

// Frame `frame` of an intensity matrix seen as a one-frame matrix.
mt_matrix_t one_frame(const mt_matrix_t &m, int32_t frame)
{
    mt_matrix_t f = m;
    const uint64_t plane = static_cast<uint64_t>(m.window.width) * static_cast<uint64_t>(m.window.height);
    f.matrix = static_cast<uint16_t *>(m.matrix) + plane * static_cast<uint64_t>(frame);
    f.size = static_cast<uint32_t>(plane);
    f.n_frames = 1;
    return f;
}

int32_t capture_reference(pzl_state_t *s, const mt_matrix_t *acq)
{
    if (!pzl_has_frames(acq)) {
        u_print_hook("no acquired frames for the reference\n");
        return ERR_NOT_ENOUGH_DATA;
    }
    mt_matrix_t &ref = s->pzlRefFrame;
    const Window &w = acq->window;
    bool same = ref.window.x == w.x && ref.window.y == w.y && ref.window.width == w.width && ref.window.height == w.height;
    if (ref.matrix != nullptr && !same)
        mt_free_intens(&ref);
    if (ref.matrix == nullptr) {
        int status = mt_resize_intens(&ref, &w, 1, 0);
        if (status != 0)
            return status;
    }
    return mt_copy_intens(acq, &ref);
}

int32_t clamp_corrections(rampInfo *ramp)
{
    float &lin = ramp->rh.rampLin;
    float &trim = ramp->rh.rampTrim;
    if (lin <= 0.0f || lin >= 15.0f)
        lin = 10.0f;
    if (trim <= -3.0f || trim >= 0.0f)
        trim = -1.5f;
    return 0;
}

bool in_chain(int32_t step)
{
    return step >= FIRST_CHAIN_STEP && step <= LAST_CHAIN_STEP;
}

// The first step of the chain before `step`, itself of the chain, that failed since it last
// succeeded, or 0. The steps outside the chain (the line step, the line displays, the reference and
// the dump) build on none of it and run whatever failed.
int32_t failed_before(const pzl_state_t *s, int32_t step)
{
    if (!in_chain(step))
        return 0;
    for (int32_t k = FIRST_CHAIN_STEP; k < step; ++k) {
        if (s->pzlFailedSteps & (1u << k))
            return k;
    }
    return 0;
}

int32_t run_step(pzl_state_t *s, const sysInfo *si, mt_matrix_t *acq, uint32_t acquisition, int32_t step,
                 int32_t arg, double *fit_rms, double *gain_err, double *nonlin, double *trim)
{
    pzl_params_t &p = s->p;
    mt_matrix_t &header = s->pzlAcqHeader;
    switch (step) {
    case 0:
        s->pzlNormalize = arg;
        return 0;
    case 2:
        return capture_reference(s, acq);
    case 3:
        if (!pzl_has_frames(acq)) {
            u_print_hook("no acquired frames\n");
            return ERR_NOT_ENOUGH_DATA;
        }
        header = *acq;
        s->pzlAcquisition = acquisition;
        pzl_init(s, si);
        return 0;
    case 4: {
        const int32_t lines = p.window.height / p.lstep;
        if (!fits_buffers(lines, p.n_buckets))
            return ERR_INVALID_PARAM;
        p.cpfield = static_cast<int16_t>(lines);
        mt_matrix_t middle = one_frame(header, p.n_buckets / 2);
        return pzl_fringe_freq(s, &middle) == 0 ? 0 : ERR_NOT_ENOUGH_DATA;
    }
    case 5:
        if (pzl_dft_lines(s, &header, s->pzlMag, s->pzlPhase) != 0 || pzl_step_sign(s) != 0)
            return ERR_NOT_ENOUGH_DATA;
        return 0;
    case 6:
        if (arg == 1) {
            const float *middle = s->pzlPhase + (p.n_buckets / 2) * p.cpfield;
            for (int32_t i = 0; i < p.cpfield; ++i)
                s->pzlRefPhase[i] = middle[i];
            p.movingref = 1;
        } else if (arg == 2) {
            if (!mt_has_data(&s->pzlRefFrame)) {
                u_print_hook("no reference frame, run step 2 first\n");
                return ERR_NOT_ENOUGH_DATA;
            }
            if (pzl_dft_lines(s, &s->pzlRefFrame, s->pzlMag, s->pzlRefPhase) != 0)
                return ERR_NOT_ENOUGH_DATA;
            p.movingref = 0;
        } else {
            pzl_moving_ref(s);
            p.movingref = 1;
        }
        return 0;
    case 7:
        pzl_phase_errors(s);
        return 0;
    case 8:
        if (pzl_calc_results(s, arg, p.n_buckets, s->pzlPhase) != 0) {
            u_print_hook("the fit failed, no results\n");
            return ERR_NOT_ENOUGH_DATA;
        }
        *fit_rms = p.fit_rms;
        *gain_err = p.gain_err;
        *nonlin = p.nonlin;
        *trim = p.trim;
        return 0;
    case 9:
    case 14:
        return 0;
    case 10:
        pzl_calc_results(s, 0, 1, s->pzlRefPhase);
        return 0;
    case 12:
    case 13:
        if (acq == nullptr || arg < 0 || arg >= acq->window.height) {
            u_print_hook("no such line\n");
            return ERR_NOT_ENOUGH_DATA;
        }
        if (step == 12)
            pzl_show_line(s, acq, arg);
        else
            pzl_line_spectrum(s, acq, arg);
        return 0;
    case 16:
        if (lstep_valid(arg))
            p.lstep = static_cast<int16_t>(arg);
        else
            u_print_hook("invalid step value\n");
        return 0;
    case 17:
        return clamp_corrections(p.ramp);
    case 99:
        if (s->pzlRefFrame.matrix != nullptr)
            mt_free_intens(&s->pzlRefFrame);
        return 0;
    case 100:
        return pzl_write_params(&p, PARAMS_FILE);
    default:
        u_print_hook("no such number, please ask your operator for assistance\n");
        return ERR_INVALID_PARAM;
    }
}

}  // namespace

pzl_state_t *pzl_state()
{
    return &state;
}

int32_t pzl_process(sysInfo *si, mt_matrix_t *acq, uint32_t acquisition, mt_matrix_t *mean, mt_matrix_t *mod,
                    int32_t step, int32_t arg, double *fit_rms, double *gain_err, double *nonlin, double *trim)
{
    pzl_state_t *s = &state;
    pzl_params_t &p = s->p;
    p.ramp = selected_ramp(si);
    p.mean = mean;
    p.mod = mod;

    // Steps 4 to 8 work on the frames step 3 set up; step 8 also corrects the ramp.
    if (in_chain(step) && step > FIRST_CHAIN_STEP) {
        if (s->pzlAcqHeader.matrix == nullptr || s->pzlAcqHeader.n_frames <= 0)
            return need_header();
        if (!set_up_for(s, acq, acquisition))
            return need_new_set_up();
    }
    if ((step == 3 || step == 8 || step == 17) && p.ramp == nullptr)
        return need_ramp();
    if (step >= 5 && step <= 8 && !fits_buffers(p.cpfield, p.n_buckets))
        return ERR_INVALID_PARAM;
    // A step of the chain that failed left nothing for the steps after it to work on: they wait
    // until it succeeds, rather than correct the ramp from results that were never measured.
    if (int32_t failed = failed_before(s, step)) {
        u_print_hook("step %d failed, run it again first\n", failed);
        return ERR_NOT_ENOUGH_DATA;
    }

    int32_t status = run_step(s, si, acq, acquisition, step, arg, fit_rms, gain_err, nonlin, trim);
    if (in_chain(step)) {
        if (status == 0)
            s->pzlFailedSteps &= ~(1u << step);
        else
            s->pzlFailedSteps |= 1u << step;
    }
    return status;
}
