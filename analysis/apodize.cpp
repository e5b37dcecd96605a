// Apodization windows applied to a line before its Fourier transform.
#include "analysis/apodize.h"

#include <cmath>

void fft_apodize(float *data, int32_t type, int32_t n)
{
    // A one-point line has no period to spread the window over.
    if (data == nullptr || n < 2)
        return;
    if (type != FFT_APOD_HANN && type != FFT_APOD_HAMMING && type != FFT_APOD_BLACKMAN)
        return;
    const double two_pi = 6.283185307179586;
    for (int32_t i = 0; i < n; ++i) {
        const double x = two_pi * i / (n - 1);
        double w = 0.0;
        switch (type) {
        case FFT_APOD_HANN: w = (24.0 - 24.0 * std::cos(x)) * std::sqrt(2.0 / 1728.0); break;
        case FFT_APOD_HAMMING: w = (27.0 - 23.0 * std::cos(x)) * std::sqrt(2.0 / 1987.0); break;
        default: w = (21.0 - 25.0 * std::cos(x) + 4.0 * std::cos(2.0 * x)) * std::sqrt(2.0 / 1523.0); break;
        }
        data[i] *= static_cast<float>(w);
    }
}
