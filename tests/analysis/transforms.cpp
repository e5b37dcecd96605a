// Tests of the FFTW transform's checks, the apodization edges, the reflection
// phases (against the Fresnel coefficients) and the two-map routines.
#include "analysis/apodize.h"
#include "analysis/fft.h"
#include "analysis/numeric.h"
#include "analysis/numeric_maps.h"
#include "core/err.h"
#include "core/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace {

TEST(FftBlock, RefusesBadArguments)
{
    std::vector<float> re(8, 1.0f), im(8, 0.0f);
    EXPECT_EQ(fft_2d_block(re.data(), im.data(), 8, 3, 0), ERR_BAD_PARAM);
    EXPECT_EQ(fft_2d_block(re.data(), im.data(), 8, 0, 0), ERR_BAD_PARAM);
    EXPECT_EQ(fft_2d_block(re.data(), im.data(), 0, 1, 0), ERR_BAD_PARAM);
    EXPECT_EQ(fft_2d_block(re.data(), im.data(), -4, 1, 0), ERR_BAD_PARAM);
    EXPECT_EQ(fft_2d_block(nullptr, im.data(), 8, 1, 0), ERR_BAD_PARAM);
    EXPECT_EQ(fft_2d_block(re.data(), nullptr, 8, 1, 0), ERR_BAD_PARAM);
    // Size limits are checked before anything is touched.
    EXPECT_EQ(fft_2d_block(re.data(), im.data(), 16384, 2, 0), ERR_BAD_PARAM);
    EXPECT_EQ(fft_2d_block(re.data(), im.data(), 32768, 1, 0), ERR_BAD_PARAM);
}

TEST(FftBlock, ConstantLine)
{
    std::vector<float> re(8, 1.0f), im(8, 0.0f);
    ASSERT_EQ(fft_2d_block(re.data(), im.data(), 8, 1, 0), NO_ERROR);
    EXPECT_FLOAT_EQ(re[0], 8.0f);
    for (int i = 1; i < 8; ++i)
        EXPECT_NEAR(re[i], 0.0f, 1e-6) << i;
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(im[i], 0.0f, 1e-6) << i;
    std::fill(re.begin(), re.end(), 1.0f);
    std::fill(im.begin(), im.end(), 0.0f);
    ASSERT_EQ(fft_2d_block(re.data(), im.data(), 8, 1, 1), NO_ERROR);
    EXPECT_FLOAT_EQ(re[0], 1.0f);
}

TEST(FftBlock, SignConvention)
{
    // One cycle of e^{+i 2 pi j/8}: with exponent sign +1 it lands in bin 8-1,
    // with sign -1 (scale) in bin 1.
    std::vector<float> re(8), im(8);
    auto load = [&] {
        for (int j = 0; j < 8; ++j) {
            re[j] = static_cast<float>(std::cos(2 * M_PI * j / 8));
            im[j] = static_cast<float>(std::sin(2 * M_PI * j / 8));
        }
    };
    load();
    ASSERT_EQ(fft_2d_block(re.data(), im.data(), 8, 1, 0), NO_ERROR);
    EXPECT_NEAR(re[7], 8.0f, 1e-5);
    load();
    ASSERT_EQ(fft_2d_block(re.data(), im.data(), 8, 1, 1), NO_ERROR);
    EXPECT_NEAR(re[1], 1.0f, 1e-6);
}

TEST(Apodize, EndsAndMiddle)
{
    std::vector<float> d(129, 1.0f);
    fft_apodize(d.data(), FFT_APOD_HANN, 129);
    EXPECT_NEAR(d[0], 0.0f, 1e-7);
    EXPECT_NEAR(d[128], 0.0f, 1e-6);
    EXPECT_NEAR(d[64], 48.0 * std::sqrt(2.0 / 1728.0), 1e-6);
    EXPECT_NEAR(d[64], 1.633, 1e-3);

    std::vector<float> same(16, 2.5f);
    fft_apodize(same.data(), 2, 16);
    EXPECT_EQ(same, std::vector<float>(16, 2.5f));
    // A one-point line has no window: left alone instead of dividing by zero.
    float one = 3.0f;
    fft_apodize(&one, FFT_APOD_HANN, 1);
    EXPECT_EQ(one, 3.0f);
}

TEST(ReflectionPhase, Normal)
{
    EXPECT_EQ(u_reflection_phase_normal(0.0000005, 0.0), 0.0);
    EXPECT_DOUBLE_EQ(u_reflection_phase_normal(1.0, 1.0), std::atan2(2.0, 1.0));
    EXPECT_EQ(u_reflection_phase_normal(1.0, 0.0), 0.0);  // x = y = 0: undefined, 0
    EXPECT_DOUBLE_EQ(u_reflection_phase_normal(1.5, 0.0), std::atan2(0.0, 1.25));
}

// The s and p phases against the complex Fresnel coefficients of a surface of
// index N = n(1 + ik) under ambient index na.
TEST(ReflectionPhase, MatchesFresnelCoefficients)
{
    const double na = 1.0002714;
    const double deg = 57.2957795131;
    struct Case {
        double n, k, angle;
    } cases[] = {{1.5, 0.0, 0.0}, {0.2, 16.0, 0.0}, {1.2, 5.0, 30.0}, {2.9, 0.9, 45.0}, {0.06, 80.0, 60.0}};
    for (const Case &c : cases) {
        const std::complex<double> big_n = c.n * std::complex<double>(1.0, c.k);
        const double t = c.angle / deg;
        const std::complex<double> w = std::sqrt(big_n * big_n - na * na * std::sin(t) * std::sin(t));
        const std::complex<double> qs = (w - na * std::cos(t)) / (w + na * std::cos(t));
        const std::complex<double> qp = (big_n * big_n * std::cos(t) - na * w) / (big_n * big_n * std::cos(t) + na * w);
        const double want_s = std::atan(qs.imag() / qs.real()) * deg;
        const double want_p = std::atan(qp.imag() / qp.real()) * deg;
        double s = 0.0;
        double p = 0.0;
        const double mean = u_reflection_phase(c.n, c.k, c.angle, &s, &p);
        EXPECT_NEAR(s, want_s, 1e-9) << c.n << " " << c.k << " " << c.angle;
        EXPECT_NEAR(p, want_p, 1e-9) << c.n << " " << c.k << " " << c.angle;
        EXPECT_NEAR(mean, (want_s + want_p) / 2, 1e-9);
        EXPECT_EQ(u_reflection_phase(c.n, c.k, c.angle, nullptr, nullptr), mean);
    }
}

// A small data map with its own storage.
struct Map {
    mt_matrix_t m;
    Map(int16_t x, int16_t y, int16_t w, int16_t h)
    {
        mt_init_map32(&m);
        m.window = Window{x, y, w, h};
        EXPECT_EQ(mt_alloc_map32(&m), NO_ERROR);
    }
    ~Map() { mt_free_map32(&m); }
    int32_t &at(int c, int r) { return static_cast<int32_t *>(m.matrix)[r * m.window.width + c]; }
};

TEST(RemoveRegression, RemovesLinearDependence)
{
    Map a(0, 0, 4, 3), b(1, 0, 4, 3);  // overlap: columns 1..3 of the frame
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            b.at(c, r) = 10 * c + r;
            a.at(c, r) = 1000;  // outside the overlap (column 0) stays
        }
    // Over the overlap a = 3*b + 7 (b at frame column X is b.at(X - 1)).
    for (int r = 0; r < 3; ++r)
        for (int c = 1; c < 4; ++c)
            a.at(c, r) = 3 * b.at(c - 1, r) + 7;
    a.at(2, 1) = 0x7FFFFFF8;
    ASSERT_EQ(mt_remove_regression(&a.m, &b.m), NO_ERROR);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(a.at(0, r), 1000);
        for (int c = 1; c < 4; ++c) {
            if (c == 2 && r == 1)
                continue;
            EXPECT_EQ(a.at(c, r), 0) << c << "," << r;
        }
    }
    EXPECT_EQ(a.at(2, 1), 0x7FFFFFF8);
}

TEST(RemoveRegression, ConstantOrDisjoint)
{
    Map a(0, 0, 3, 3), b(0, 0, 3, 3), far(100, 100, 2, 2);
    for (int i = 0; i < 9; ++i) {
        static_cast<int32_t *>(a.m.matrix)[i] = i;
        static_cast<int32_t *>(b.m.matrix)[i] = 5;
    }
    EXPECT_EQ(mt_remove_regression(&a.m, &b.m), ERR_NOT_ENOUGH_DATA);
    EXPECT_EQ(mt_remove_regression(&a.m, &far.m), ERR_WINDOWS_DISJOINT);
}

TEST(PairHistogram, BinsWithBilinearWeights)
{
    Map a(0, 0, 2, 1), b(0, 0, 2, 1), out(0, 0, 5, 5);
    // pixel 0: a = 0, b = 0 -> cell (0, 0) weight 4096
    // pixel 1: b halfway between bins 1 and 2 of 4 steps over 0..100; a at the top.
    a.at(0, 0) = 0;
    b.at(0, 0) = 0;
    a.at(1, 0) = 100;
    b.at(1, 0) = 375 / 10;  // 37 -> 37*4/100 = 1 rem 48 -> f = 48*64/100 = 30
    pv_result_t pa{}, pb{};
    pa.pv = 100;
    pa.valley = 0;
    pb.pv = 100;
    pb.valley = 0;
    ASSERT_EQ(mt_pair_histogram(&a.m, &pa, &b.m, &pb, &out.m), NO_ERROR);
    EXPECT_EQ(out.at(0, 0), 4096);
    EXPECT_EQ(out.at(1, 4), 64 * 34);
    EXPECT_EQ(out.at(2, 4), 64 * 30);
    EXPECT_EQ(out.at(3, 3), 0x7FFFFFF8);

    // Values beyond the record's range are skipped instead of written past the map.
    b.at(1, 0) = 1000;
    ASSERT_EQ(mt_pair_histogram(&a.m, &pa, &b.m, &pb, &out.m), NO_ERROR);
    EXPECT_EQ(out.at(0, 0), 4096);
    pb.pv = 0;
    EXPECT_EQ(mt_pair_histogram(&a.m, &pa, &b.m, &pb, &out.m), ERR_BAD_PARAM);
}

}  // namespace
