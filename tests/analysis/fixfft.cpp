// Tests of the fixed-point transform toolkit: tables, windows, radix-2 FFT,
// normalisation, rational approximation and the phase-to-phasor conversion.
#include "analysis/fixfft.h"
#include "analysis/ratapprox.h"
#include "analysis/sumsq_table.h"
#include "analysis/trig_tables.h"
#include "core/err.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace {

// Checks the fixed-point transform code against exact table entries, closed formulas and a
// double-precision DFT, with 32768 standing for 1.0. The trigonometric, window, twiddle and
// bit-reversal tables are shared: a make or init call fills them and a getter returns a pointer to
// them. Each test therefore builds the tables it reads, and direction reaches fft_radix2 through
// the twiddles alone. Transforms, windowing, normalisation and phase conversion overwrite their
// input arrays, so expected values come from constants or from copies taken beforehand.
TEST(TrigTables, QuarterTurnsTruncateTowardZero)
{
    fft_init_tables();
    const int32_t *sn = fft_sine_table();
    const int32_t *cs = fft_cosine_table();
    EXPECT_EQ(sn[512], 32768);
    EXPECT_EQ(cs[512], 0);
    EXPECT_EQ(cs[0], 32768);
    EXPECT_EQ(sn[1024], 0);
    EXPECT_EQ(cs[1024], -32768);
    EXPECT_EQ(sn[1536], -32768);
    EXPECT_EQ(cs[2048], 32768);
    // 32768 * sin(pi/4) = 23170.475...: truncated, not rounded.
    EXPECT_EQ(sn[256], 23170);
    EXPECT_EQ(sn[256 + 1024], -23170);
}

// Entry i holds the sum of squares from 0 up to and including i, so t[3] is 0 + 1 + 4 + 9 = 14.
TEST(SumsqTable, HoldsSumsOfSquares)
{
    init_sumsq_table();
    const double *t = sumsq_table();
    EXPECT_EQ(t[0], 0.0);
    EXPECT_EQ(t[1], 1.0);
    EXPECT_EQ(t[3], 14.0);
    // k is a double so that the cubic product in the closed formula is not evaluated in int, where
    // a large table size would overflow.
    const double k = SUMSQ_TABLE_SIZE - 1;
    EXPECT_EQ(t[SUMSQ_TABLE_SIZE - 1], k * (k + 1) * (2 * k + 1) / 6);
}

// The result is the exponent, or -1 for anything refused. 262144 = 2^18 is accepted, but the next
// power, 2^19, is already beyond the limit.
TEST(Ilog2Pow2, PowersOnly)
{
    EXPECT_EQ(ilog2_pow2(1), 0);
    EXPECT_EQ(ilog2_pow2(1024), 10);
    EXPECT_EQ(ilog2_pow2(1000), -1);
    EXPECT_EQ(ilog2_pow2(262144), 18);
    EXPECT_EQ(ilog2_pow2(524288), -1);
    EXPECT_EQ(ilog2_pow2(0), -1);
    EXPECT_EQ(ilog2_pow2(-8), -1);
}

TEST(FixWindow, KindsAndFormulas)
{
    // A return of 1 means the kind or length was refused, 0 that it was accepted.
    EXPECT_EQ(fft_make_window(1, 64), 1);
    EXPECT_EQ(fft_make_window(8, 64), 1);
    EXPECT_EQ(fft_make_window(0, 64), 0);
    EXPECT_EQ(fft_make_window(2, 64), 0);
    EXPECT_EQ(fft_make_window(5, 64), 0);
    // Lengths the table cannot hold are refused rather than overrun.
    EXPECT_EQ(fft_make_window(3, 4096), 1);
    // The window angle divides by n - 1, which is zero for a single sample.
    EXPECT_EQ(fft_make_window(3, 1), 1);

    // An odd length puts a sample exactly on the peak: index 16 of 33 gives t = pi.
    const int n = 33;
    struct Case {
        uint32_t kind;
        // Expected weight before rounding, at angle t. At t = pi the cosine terms add up to about
        // 32768, as in kind 4: 17695 + 15073.
        double (*w)(double);
    } cases[] = {
        {3, [](double t) { return 16384.0 * (1 - std::cos(t)); }},
        {4, [](double t) { return 17695.0 - 15073.0 * std::cos(t); }},
        {6, [](double t) { return 13868.4 - 16303.7 * std::cos(t) + 2595.9 * std::cos(2 * t); }},
        {7, [](double t) {
             return 11755.6 - 16000.3 * std::cos(t) + 4629.5 * std::cos(2 * t) - 382.7 * std::cos(3 * t);
         }},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(fft_make_window(c.kind, n), 0);
        const int32_t *w = fft_window_table();
        for (int i = 0; i < n; ++i) {
            const double t = 2 * std::numbers::pi * i / (n - 1);
            // Half a count is the largest error that rounding to nearest can make; the extra 1e-9
            // absorbs floating-point noise in the reference.
            EXPECT_NEAR(w[i], c.w(t), 0.5 + 1e-9) << "kind " << c.kind << " i " << i;
        }
    }
    // The loop left kind 7 in the shared table, so kind 3 has to be built again before its end and
    // peak are read.
    ASSERT_EQ(fft_make_window(3, n), 0);
    EXPECT_EQ(fft_window_table()[0], 0);
    EXPECT_EQ(fft_window_table()[16], 32768);
}

TEST(FixWindow, ApplyRoundsAndRectangularKindsLeaveLine)
{
    std::vector<int32_t> line(9, 1000);
    fft_apply_window(line.data(), 9, 3);
    EXPECT_EQ(line[0], 0);
    EXPECT_EQ(line[4], 1000);  // the window's peak is 32768 = 1.0
    // Adding 16384, half of 32768, before the shift rounds to nearest: 16400384 >> 15 is 500.
    EXPECT_EQ(line[2], (16384 * 1000 + 16384) >> 15);  // (1 - cos(pi/2)) / 2 = 0.5

    std::vector<int32_t> flat(9, 1000);
    fft_apply_window(flat.data(), 9, 5);
    EXPECT_EQ(flat, std::vector<int32_t>(9, 1000));
    // Kind 1 is refused by fft_make_window, yet applying it is harmless to the line, just like the
    // accepted kind 5.
    fft_apply_window(flat.data(), 9, 1);
    EXPECT_EQ(flat, std::vector<int32_t>(9, 1000));

    // Full-scale 16-bit samples: the product needs more than 31 bits.
    std::vector<int32_t> big(9, 65535);
    fft_apply_window(big.data(), 9, 3);
    EXPECT_EQ(big[4], 65535);
}

TEST(FixFft, BitReversal)
{
    fft_make_bitrev(8);
    const uint16_t *r = fft_bitrev_table();
    // Three index bits are mirrored: 1 = 001 becomes 100 = 4, and 3 = 011 becomes 110 = 6.
    const uint16_t want[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(r[i], want[i]);
}

TEST(FixFft, ConstantLineNoScaling)
{
    fft_make_twiddles(0, 8);
    fft_make_bitrev(8);
    std::vector<int32_t> re(8, 1000), im(8, 0);
    uint16_t ex[2] = {0, 0};
    // With 1 as the fourth argument the sum grows unscaled, 8 * 1000 = 8000, and the exponent
    // stays 0.
    fft_radix2(re.data(), im.data(), 8, 1, ex, 1);
    EXPECT_EQ(re[0], 8000);
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(re[i], 0) << i;
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(im[i], 0) << i;
    EXPECT_EQ(ex[1], 0);
    EXPECT_EQ(ex[0], 0);
}

TEST(FixFft, BlockScalingHalvesBeforeLaterStages)
{
    fft_make_twiddles(0, 8);
    fft_make_bitrev(8);
    std::vector<int32_t> re(8, 20000), im(8, 0);
    uint16_t ex = 0;
    fft_radix2(re.data(), im.data(), 8, 0, &ex, 0);
    // The true sum is 8 * 20000 = 160000. Two halvings leave 40000, and the exponent 2 lets a
    // caller restore it as 40000 * 2^2.
    EXPECT_EQ(ex, 2);
    EXPECT_EQ(re[0], 40000);
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(re[i], 0) << i;
}

// The butterfly's intermediate products pass 2^31 at full scale; the result
// must still be the exact transform (the sanitizer build traps signed overflow).
TEST(FixFft, FullScaleInputMatchesDft)
{
    const int n = 64;
    for (uint8_t dir : {uint8_t{0}, uint8_t{1}}) {
        fft_make_twiddles(dir, n);
        fft_make_bitrev(n);
        std::vector<int32_t> re(n), im(n);
        for (int i = 0; i < n; ++i) {
            // Both factors only permute the pattern: the real part alternates in sign with i, and
            // the imaginary part is positive at multiples of 3. Each sample has magnitude 23100 *
            // sqrt(2), about 32668, just below 32768.
            re[i] = (i * 7919) % 2 ? 23100 : -23100;
            im[i] = (i * 104729) % 3 ? -23100 : 23100;
        }
        // The transform works in place, so the reference DFT needs the untouched input.
        const std::vector<int32_t> re0 = re, im0 = im;
        uint16_t ex = 0;
        fft_radix2(re.data(), im.data(), n, 0, &ex, 0);
        // Direction 1 uses the negative exponent, direction 0 the positive one; neither divides by
        // n.
        const double sgn = dir == 1 ? -1.0 : 1.0;
        for (int k = 0; k < n; ++k) {
            std::complex<double> sum = 0;
            for (int j = 0; j < n; ++j)
                sum += std::complex<double>(re0[j], im0[j]) *
                       std::polar(1.0, sgn * 2 * std::numbers::pi * j * k / n);
            // Dividing by 2^ex brings the exact sum to the block scale of the integer output.
            sum /= std::ldexp(1.0, ex);
            // Each halving and rounding loses at most a few counts per stage.
            EXPECT_NEAR(re[k], sum.real(), 40.0) << "dir " << int(dir) << " bin " << k;
            EXPECT_NEAR(im[k], sum.imag(), 40.0) << "dir " << int(dir) << " bin " << k;
        }
    }
}

// Reversing the 11 bits of a 2048-point index sends 1 to 1024, far outside a line of 4, so the old
// table cannot be used. The 2048-point twiddles stay in place and still serve the shorter length.
// A null exponent pointer is accepted here, with scaling off.
TEST(FixFft, StaleBitReversalTableIsRebuilt)
{
    fft_make_bitrev(2048);
    fft_make_twiddles(0, 2048);
    std::vector<int32_t> re(4, 100), im(4, 0);
    fft_radix2(re.data(), im.data(), 4, 1, nullptr, 0);
    EXPECT_EQ(re, (std::vector<int32_t>{400, 0, 0, 0}));
}

TEST(FixFft, NormalisePair)
{
    std::vector<int32_t> re{100, -200, 0}, im{50, 0, -25};
    fft_normalise_pair(re.data(), im.data(), 3);
    // One factor serves both arrays and takes the largest magnitude to 23100: here 23100 / 200 =
    // 115.5. -25 gives -2887.5, which is cut toward zero to -2887.
    EXPECT_EQ(re, (std::vector<int32_t>{11550, -23100, 0}));
    EXPECT_EQ(im, (std::vector<int32_t>{5775, 0, -2887}));
    std::vector<int32_t> zr(3, 0), zi(3, 0);
    // An all-zero pair has no peak to divide by and must come back unchanged.
    fft_normalise_pair(zr.data(), zi.data(), 3);
    EXPECT_EQ(zr, std::vector<int32_t>(3, 0));
    // The magnitude of INT32_MIN is 2^31, which an int32_t cannot hold, so the peak search needs a
    // wider type.
    std::vector<int32_t> mr{INT32_MIN, 1}, mi{0, 0};
    fft_normalise_pair(mr.data(), mi.data(), 2);
    EXPECT_EQ(mr[0], -23100);
}

// The sign is carried by the numerator, whole numbers get denominator 1, and values beyond the
// range are clamped to 32767 or -32767 over 1.
TEST(RationalApprox, Cases)
{
    struct Case {
        double x;
        int num;
        unsigned den;
    } cases[] = {
        {0.5, 1, 2},     {-3.0, -3, 1},   {0.0, 0, 1},       {7.0, 7, 1},
        {0.75, 3, 4},    {-0.2, -1, 5},   {32767.0, 32767, 1}, {1e9, 32767, 1},
        {-1e9, -32767, 1},
    };
    for (const Case &c : cases) {
        // 99 is no expected result, so an output left unwritten shows up.
        int16_t num = 99;
        uint16_t den = 99;
        rational_approx(c.x, &num, &den);
        EXPECT_EQ(num, c.num) << c.x;
        EXPECT_EQ(den, c.den) << c.x;
    }
}

TEST(RationalApprox, IrrationalsFitSixteenBitsClosely)
{
    for (double x : {std::numbers::pi, std::numbers::phi, std::numbers::sqrt2, -std::numbers::e, 0.1234567}) {
        int16_t num = 0;
        uint16_t den = 0;
        rational_approx(x, &num, &den);
        ASSERT_GT(den, 0);
        EXPECT_LE(den, 32767);
        // The tolerance rules out coarse fractions: 22/7 misses pi by about 0.0013, whereas
        // 355/113 is within 3e-7.
        EXPECT_NEAR(static_cast<double>(num) / den, x, 1e-6) << x;
    }
}

TEST(PhaseToCosSin, TableLookupAndInvalid)
{
    const int n = 2;
    // Cosines replace the phases and sines go to the second set of rows. 1024 of 4096 is a quarter
    // turn, giving 0 and 32768; the invalid mark 0x7FFFFFF8 gives 0 in both, which no real angle
    // does.
    int32_t a0[2] = {0, 1024}, a1[2] = {0x7FFFFFF8, -1024};  // P = 4096: quarter turns
    int32_t b0[2], b1[2];
    int32_t *pr[2] = {a0, a1}, *sr[2] = {b0, b1};
    ASSERT_EQ(fft_phase_to_cos_sin(pr, sr, 1.0, n, 0), NO_ERROR);
    EXPECT_EQ(a0[0], 32768);
    EXPECT_EQ(b0[0], 0);
    EXPECT_EQ(a0[1], 0);
    EXPECT_EQ(b0[1], 32768);
    EXPECT_EQ(a1[0], 0);
    EXPECT_EQ(b1[0], 0);
    EXPECT_EQ(a1[1], 0);
    EXPECT_EQ(b1[1], -32768);

    // Factor 0.5 at P = 32768: a phase of half a period becomes a quarter turn.
    int32_t c0[1] = {16384}, d0[1];
    int32_t *cr[1] = {c0}, *dr[1] = {d0};
    ASSERT_EQ(fft_phase_to_cos_sin(cr, dr, 0.5, 1, 1), NO_ERROR);
    EXPECT_EQ(c0[0], 0);
    EXPECT_EQ(d0[0], 32768);

    // A phase near 2^31 times the numerator needs 64 bits.
    int32_t e0[1] = {0x7FFFFFF0}, f0[1];
    int32_t *er[1] = {e0}, *fr[1] = {f0};
    EXPECT_EQ(fft_phase_to_cos_sin(er, fr, 3.0, 1, 2), NO_ERROR);

    EXPECT_EQ(fft_phase_to_cos_sin(nullptr, sr, 1.0, 2, 0), ERR_BAD_PARAM);
}

}  // namespace
