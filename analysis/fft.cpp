// Floating-point discrete Fourier transform of a line or a square block through FFTW.
#include "analysis/fft.h"

#include "core/err.h"

#include <bit>
#include <fftw3.h>

int fft_2d_block(float *re, float *im, int32_t n, int32_t dims, uint8_t scale)
{
    if (re == nullptr || im == nullptr || n < 1 || (dims != 1 && dims != 2))
        return ERR_BAD_PARAM;
    const int max_bits = dims == 1 ? 14 : 13;
    if (static_cast<int>(std::bit_width(static_cast<uint32_t>(n) >> 1)) > max_bits)
        return ERR_BAD_PARAM;

    const uint64_t count = dims == 1 ? static_cast<uint64_t>(n) : static_cast<uint64_t>(n) * n;
    auto *buf = static_cast<fftw_complex *>(fftw_malloc(sizeof(fftw_complex) * count));
    if (buf == nullptr)
        return ERR_NO_MEM;
    // The plan is made first: measuring overwrites the buffer.
    const int sign = scale == 0 ? FFTW_FORWARD : FFTW_BACKWARD;
    fftw_plan plan = dims == 1 ? fftw_plan_dft_1d(n, buf, buf, sign, FFTW_MEASURE)
                               : fftw_plan_dft_2d(n, n, buf, buf, sign, FFTW_MEASURE);
    if (plan == nullptr) {
        fftw_free(buf);
        return ERR_NO_MEM;
    }
    // Conjugating on the way in and out turns FFTW's sign into the opposite one.
    for (uint64_t k = 0; k < count; ++k) {
        buf[k][0] = re[k];
        buf[k][1] = -static_cast<double>(im[k]);
    }
    fftw_execute(plan);
    const double div = scale == 0 ? 1.0 : static_cast<double>(count);
    for (uint64_t k = 0; k < count; ++k) {
        re[k] = static_cast<float>(buf[k][0] / div);
        im[k] = static_cast<float>(-buf[k][1] / div);
    }
    fftw_free(buf);
    fftw_destroy_plan(plan);
    return NO_ERROR;
}
