// Printouts of the linearity diagnostic: one line's saturation and spectrum, and the parameter dump
// "pztlin.txt".
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <vector>

#include "console/diagnostics/pzl_process.h"
#include "core/err.h"
#include "core/file_replace.h"
#include "core/hooks.h"

namespace {

// Bins 0 and 1 are skipped because pzl_line_fft() sets them to zero. Bins 2 to 14 give thirteen
// columns, well inside the PZL_SPECTRUM_SIZE floats.
constexpr int32_t FIRST_SHOWN_BIN = 2;
constexpr int32_t LAST_SHOWN_BIN = 14;

}  // namespace

int32_t pzl_show_line(pzl_state_t *s, const mt_matrix_t *m, int32_t line)
{
    // One element at least, so a zero width still gives a usable buffer and a negative one is not
    // converted into a huge vector size.
    std::vector<int16_t> samples(m->window.width > 0 ? m->window.width : 1);
    int32_t count = pzl_get_line(s, m, 0, line, samples.data());
    // A negative count is a failed read; it goes back to the caller without a printout.
    if (count > 0)
        u_print_hook("%d Saturated Pixels\n", count);
    return count;
}

int32_t pzl_line_spectrum(pzl_state_t *s, const mt_matrix_t *m, int32_t line)
{
    std::vector<int16_t> samples(m->window.width > 0 ? m->window.width : 1);
    int32_t count = pzl_get_line(s, m, 0, line, samples.data());
    // Without samples there is nothing to transform, so this returns before the FFT. Past this
    // point the return value stays the saturation count, even when no peak is found.
    if (count < 0)
        return count;
    if (count > 0)
        u_print_hook("%d Saturated Pixels\n", count);
    float spectrum[PZL_SPECTRUM_SIZE];
    double f = 0.0;
    if (pzl_line_fft(s, samples.data(), m->window.width, &f, spectrum) == 0)
        u_print_hook("freq = %8.2f\n", f);
    else
        u_print_hook("cannot find peak\n");
    // Magnitudes print as 20 log10, so 100 becomes 40.0. A zero bin prints 0.0, because the
    // logarithm of zero is minus infinity.
    for (int32_t k = FIRST_SHOWN_BIN; k <= LAST_SHOWN_BIN; ++k)
        u_print_hook("%6.1f", spectrum[k] > 0.0f ? 20.0 * std::log10(spectrum[k]) : 0.0);
    u_print_hook("\n");
    return count;
}

int32_t pzl_write_params(const pzl_params_t *p, const char *path)
{
    // A dump that fails half-way (a full disk) leaves the one before whole, and says why.
    u_replace_t out;
    if (!u_replace_begin(&out, path)) {
        // When the folder itself was refused, no second message is printed here; the status
        // returned is the same either way.
        if (!out.folder_refused)
            u_replace_say_why(path, false, errno);
        return ERR_CANT_CREATE_FILE;
    }
    FILE *f = out.f;
    // The pointers ramp, mean and mod are left out of the dump, since an address means nothing
    // outside the process.
    std::fprintf(f, "window.x        = %d\n", p->window.x);
    std::fprintf(f, "window.y        = %d\n", p->window.y);
    std::fprintf(f, "window.width    = %d\n", p->window.width);
    std::fprintf(f, "window.height   = %d\n", p->window.height);
    std::fprintf(f, "n_buckets       = %d\n", p->n_buckets);
    std::fprintf(f, "lp360           = %d\n", p->lp360);
    std::fprintf(f, "lpfield         = %g\n", p->lpfield);
    std::fprintf(f, "dpfield         = %g\n", p->dpfield);
    std::fprintf(f, "cpfield         = %d\n", p->cpfield);
    std::fprintf(f, "lstep           = %d\n", p->lstep);
    std::fprintf(f, "favg            = %g\n", p->favg);
    std::fprintf(f, "range           = %d\n", p->range);
    std::fprintf(f, "movingref       = %d\n", p->movingref);
    std::fprintf(f, "cameraFrameXfer = %d\n", p->cameraFrameXfer);
    std::fprintf(f, "fit_rms         = %g\n", p->fit_rms);
    std::fprintf(f, "gain_err        = %g\n", p->gain_err);
    std::fprintf(f, "nonlin          = %g\n", p->nonlin);
    std::fprintf(f, "trim            = %g\n", p->trim);
    // The fprintf results are not looked at one by one; the outcome of the commit alone decides
    // between 0 and ERR_CANT_WRITE_FILE.
    if (!u_replace_commit(&out)) {
        u_replace_say_why(path, true, errno);
        return ERR_CANT_WRITE_FILE;
    }
    return 0;
}
