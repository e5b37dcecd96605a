// Apodization windows applied to a line before its Fourier transform.
#pragma once

#include <cstdint>

// Window types of fft_apodize: each shape is scaled so that the mean of w^2
// over a full period is 1.
enum : int32_t {
    FFT_APOD_HANN = 3,
    FFT_APOD_HAMMING = 4,
    FFT_APOD_BLACKMAN = 5,
};

// Multiplies data[i], i = 0 .. n-1, by the window at x = 2 pi i / (n - 1).
// Other types, n below 2 and a missing line leave the data unchanged.
void fft_apodize(float *data, int32_t type, int32_t n);
