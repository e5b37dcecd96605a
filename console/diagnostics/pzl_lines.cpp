// The per-line passes of the linearity diagnostic: the fringe count of every processed line, and the
// DFT phase of every processed line of every bucket. Both stop when the user asks to.
#include <vector>

#include "console/diagnostics/dg_verbosity.h"
#include "console/diagnostics/pzl_process.h"
#include "core/hooks.h"

namespace {

// Applies the line analysis to every lstep-th row of the frames. pzl_fringe_freq measures one
// frame and leaves the average fringe count in favg; pzl_dft_lines then uses that single frequency
// for each line of each bucket, so it must run second. Both fetch rows through pzl_get_line, skip
// those it cannot deliver whole, and return 1 when stopped or when the fringes are unsuitable.
constexpr double MIN_FRINGES = 4.0;
constexpr double MAX_FRINGES = 30.0;

bool stop_requested()
{
    return u_abort_hook != nullptr && u_abort_hook(nullptr) != 0;
}

}  // namespace

int32_t pzl_fringe_freq(pzl_state_t *s, const mt_matrix_t *frame)
{
    pzl_params_t &p = s->p;
    std::vector<int16_t> line(frame->window.width > 0 ? frame->window.width : 1);
    float spectrum[PZL_SPECTRUM_SIZE];
    double fmin = 1000.0, fmax = -1.0, sum = 0.0;
    int32_t good = 0, failed = 0, too_high = 0;
    for (int32_t i = 0; i < p.cpfield; ++i) {
        if (stop_requested())
            return 1;
        // Cleared first, so a line skipped further down reads 0 and not the value of an earlier
        // run.
        s->pzlLineFreq[i] = 0.0f;
        // A positive result is the number of samples that had to be zeroed, so a line with even
        // one unrepaired sample is left out, as is a failed one.
        if (pzl_get_line(s, frame, 0, i * p.lstep, line.data()) != 0)
            continue;
        double f = 0.0;
        int32_t status = pzl_line_fft(s, line.data(), frame->window.width, &f, spectrum);
        if (status == -1)
            ++failed;
        else if (status == 2)
            ++too_high;
        if (status != 0)
            continue;
        s->pzlLineFreq[i] = static_cast<float>(f);
        fmin = f < fmin ? f : fmin;
        fmax = f > fmax ? f : fmax;
        sum += f;
        ++good;
    }
    p.favg = good > 0 ? sum / good : 0.0;
    // Replaces the start values 1000 and -1, which would otherwise be printed as results.
    if (good == 0)
        fmin = fmax = 0.0;
    if (dg_verbosity() != 0)
        u_print_hook("fmin = %7.2f, fmax = %7.2f, fmean = %7.2f\n", fmin, fmax, p.favg);
    else
        u_print_hook(" Average number of fringes = %.1f\n", p.favg);
    // Integer form of "at least 90 percent good": of 40 lines, 36 must pass, since 360 <= 360.
    // With no lines the test passes too, but favg is 0 and pzl_dft_lines refuses that.
    if (p.cpfield * 9 <= good * 10)
        return 0;
    if (too_high > 0 && failed == 0)
        u_print_hook("Fringe frequency too high\n");
    else
        u_print_hook("Too many lines without good fringes (%d)\n", p.cpfield - good);
    return 1;
}

int32_t pzl_dft_lines(pzl_state_t *s, const mt_matrix_t *m, float *magnitudes, float *phases)
{
    pzl_params_t &p = s->p;
    if (p.favg < MIN_FRINGES) {
        u_print_hook("Fewer than %d fringes for DFT\n", static_cast<int>(MIN_FRINGES));
        return 1;
    }
    if (p.favg > MAX_FRINGES) {
        u_print_hook("Greater than %d fringes for DFT\n", static_cast<int>(MAX_FRINGES));
        return 1;
    }
    std::vector<int16_t> line(m->window.width > 0 ? m->window.width : 1);
    const int32_t frames = m->n_frames > 0 ? m->n_frames : 0;
    for (int32_t b = 0; b < frames; ++b) {
        for (int32_t i = 0; i < p.cpfield; ++i) {
            if (stop_requested())
                return 1;
            // Phases are stored bucket after bucket, cpfield entries each, so the caller's array
            // must hold frames times cpfield values. Magnitudes are indexed by line alone, and
            // each bucket overwrites those of the one before.
            float &phase = phases[b * p.cpfield + i];
            if (pzl_get_line(s, m, b, i * p.lstep, line.data()) != 0) {
                magnitudes[i] = PZL_NO_RESULT;
                phase = PZL_NO_RESULT;
                continue;
            }
            int32_t used = 0;
            pzl_dft_line(line.data(), m->window.width, &used, p.favg, &magnitudes[i], &phase);
        }
    }
    return 0;
}
