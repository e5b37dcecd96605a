// Transforms of one line for the linearity diagnostic: the FFT that finds its fringe count, and the
// DFT at that count that gives its fringe phase.
#include <cmath>
#include <vector>

#include "analysis/apodize.h"
#include "analysis/fft.h"
#include "console/diagnostics/dg_verbosity.h"
#include "console/diagnostics/pzl_process.h"
#include "core/hooks.h"

namespace {

// Must stay below PZL_SPECTRUM_SIZE, because it is used as an index into the spectrum.
constexpr int32_t MAX_BIN = 30;    // highest bin of the spectrum
constexpr int32_t FIRST_PEAK = 4;  // a peak at this bin or below is no fringe signal
constexpr double PI = 3.14159265358979323846;

}  // namespace

int32_t pzl_line_fft(pzl_state_t *s, const int16_t *samples, int32_t n, double *fringes, float *spectrum)
{
    const int32_t N = n >= 512 ? 512 : n >= 256 ? 256 : n >= 128 ? 128 : 0;
    if (N == 0) {
        u_print_hook("line too short for fft\n");
        return 1;
    }
    if (N != s->pzlFftSize && dg_verbosity() != 0)
        u_print_hook("fft size = %d\n", N);
    s->pzlFftSize = N;

    std::vector<float> re(N), im(N, 0.0f);
    // The transform takes the middle of the line: for 640 samples and N = 512 it starts at sample
    // 64.
    const int16_t *first = samples + (n - N) / 2;
    for (int32_t i = 0; i < N; ++i)
        re[i] = static_cast<float>(first[i]);
    fft_apodize(re.data(), FFT_APOD_HANN, N);
    if (fft_2d_block(re.data(), im.data(), N, 1, 0) != 0)
        return 1;

    // Bins count fringes over N samples, so the limit is scaled to the whole line: 640 samples and
    // N = 512 give bin 24, which is 30 fringes per line.
    const int32_t kmax = N * MAX_BIN / n;
    for (int32_t k = 0; k < PZL_SPECTRUM_SIZE; ++k)
        spectrum[k] = k >= 2 && k <= kmax ? std::sqrt(re[k] * re[k] + im[k] * im[k]) : 0.0f;

    int32_t p = FIRST_PEAK;
    for (int32_t k = FIRST_PEAK + 1; k <= kmax; ++k)
        if (spectrum[k] > spectrum[p])
            p = k;
    *fringes = 0.0;
    if (p <= FIRST_PEAK)
        return -1;
    if (p == kmax)
        return 2;
    // The peak lies below kmax and strictly above its left neighbour, so both neighbours exist and
    // the divisor is positive. Magnitudes 80, 100, 90 around bin 8 give 8.167, times 640 / 512
    // about 10.21 fringes.
    const double m0 = spectrum[p - 1], m1 = spectrum[p], m2 = spectrum[p + 1];
    *fringes = (p + (m2 - m0) / (2.0 * (2.0 * m1 - m0 - m2))) * n / N;
    return 0;
}

void pzl_dft_line(const int16_t *samples, int32_t n, int32_t *used, double f, float *magnitude, float *phase)
{
    if (n > PZL_DFT_MAX)
        n = PZL_DFT_MAX;
    const double whole = std::trunc(f);
    // Trims the line to whole fringes: 10.2 fringes over 640 samples keep 10 fringes in 627
    // samples. A count below 1 gives 0 and avoids dividing by a zero f.
    int32_t u = whole >= 1.0 ? static_cast<int32_t>(0.5 + whole * n / f) : 0;
    if (u > n)
        u = n;
    *used = u;
    if (u < 1) {  // no whole fringe to take
        *magnitude = 0.0f;
        *phase = 0.0f;
        return;
    }
    const int16_t *line = samples + (n - u) / 2;
    const double omega = 2.0 * PI * whole / u;
    float c = 0.0f, sn = 0.0f;
    for (int32_t i = 0; i < u; ++i) {
        // Hann weight, running from 0 at the first sample to 2 in the middle, which damps leakage
        // from the background level.
        const float w = static_cast<float>(line[i] * (1.0 - std::cos(2.0 * PI * i / u)));
        c += static_cast<float>(w * std::cos(omega * i));
        sn += static_cast<float>(w * std::sin(omega * i));
    }
    // With this sign, a line varying as cos(omega * i + a) yields a phase of 90 - a degrees.
    sn = -sn;
    *magnitude = static_cast<float>(std::sqrt((static_cast<double>(c) * c + static_cast<double>(sn) * sn) * (n / u)));
    *phase = static_cast<float>(std::atan2(c, sn) * 180.0 / PI);
}
