// Conversion of a block of phases into Q15 cosine and sine phasors.
#include "analysis/fixfft.h"

#include "analysis/ratapprox.h"
#include "analysis/trig_tables.h"
#include "core/err.h"
#include "core/matrix.h"

namespace {

// log2 of the phase period of a phase-resolution selector.
int period_bits(int32_t phase_res)
{
    switch (phase_res) {
    case 1: return 15;  // 32768
    case 2: return 17;  // 131072
    default: return 12; // 4096
    }
}

}  // namespace

int fft_phase_to_cos_sin(int32_t **phase_rows, int32_t **second_rows, double factor, int32_t n,
                         int32_t phase_res)
{
    if (phase_rows == nullptr || second_rows == nullptr || n < 1)
        return ERR_BAD_PARAM;
    const int32_t *sn = fft_sine_table();
    const int32_t *cs = fft_cosine_table();
    const int shift = period_bits(phase_res) - 11;  // period -> 2048 table steps
    int16_t num = 0;
    uint16_t den = 1;
    rational_approx(factor, &num, &den);
    const int64_t half = den / 2;
    for (int32_t r = 0; r < n; ++r) {
        int32_t *ph = phase_rows[r];
        int32_t *sec = second_rows[r];
        for (int32_t c = 0; c < n; ++c) {
            const int32_t p = ph[c];
            if (p >= MT_MAP32_NODATA) {
                ph[c] = 0;
                sec[c] = 0;
                continue;
            }
            // Products in 64 bits: a phase near 2^31 times a 16-bit numerator.
            const int64_t prod = static_cast<int64_t>(num) * p;
            const int64_t q = (p >= 1 ? prod + half : prod - half) / den;
            const int idx = static_cast<int>((q >> shift) & 0x7FF);
            ph[c] = cs[idx];
            sec[c] = sn[idx];
        }
    }
    return NO_ERROR;
}
