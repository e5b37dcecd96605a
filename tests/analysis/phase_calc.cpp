// Tests of the bucket phase calculation: checks, invalid pixels, rounding, the 11-frame combination, the fast angle.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "analysis/phase_angle.h"
#include "analysis/phase_calc.h"
#include "analysis/phase_isa.h"
#include "core/err.h"
#include "core/matrix.h"

namespace {

// An intensity matrix of n frames and its phase and modulation maps over one window.
struct Maps {
    mt_matrix_t in{}, ph{}, mod{};
    Maps(int16_t n, Window w, uint16_t full_scale = 255)
    {
        mt_init_intens(&in);
        mt_init_map32(&ph);
        mt_init_map32(&mod);
        EXPECT_EQ(mt_resize_intens(&in, &w, n, 0), 0);
        EXPECT_EQ(mt_resize_map32(&ph, &w, 0), 0);
        EXPECT_EQ(mt_resize_map32(&mod, &w, 0), 0);
        in.max_value = full_scale;
        std::fill_n(static_cast<int32_t *>(ph.matrix), w.width * w.height, 12345);
    }
    ~Maps()
    {
        mt_free_intens(&in);
        mt_free_map32(&ph);
        mt_free_map32(&mod);
    }
    uint16_t &at(int k, int i) { return static_cast<uint16_t *>(in.matrix)[k * in.window.width * in.window.height + i]; }
    int32_t phase(int i) const { return static_cast<const int32_t *>(ph.matrix)[i]; }
    int32_t modulation(int i) const { return static_cast<const int32_t *>(mod.matrix)[i]; }
    // Pixel i set to A + B cos(phi + k delta).
    void fringe(int i, double A, double B, double phi, double delta)
    {
        for (int k = 0; k < in.n_frames; ++k)
            at(k, i) = static_cast<uint16_t>(std::lround(A + B * std::cos(phi + k * delta)));
    }
};

// The roads of the phase passes this machine can take, narrowest first.
std::vector<ph_isa_t> roads()
{
    std::vector<ph_isa_t> all;
    for (ph_isa_t isa : {PH_ISA_BASELINE, PH_ISA_AVX2, PH_ISA_AVX512}) {
        if (isa <= ph_isa_machine())
            all.push_back(isa);
    }
    return all;
}

// The passes held to one road for a scope.
struct IsaCap {
    ph_isa_t before;
    explicit IsaCap(ph_isa_t road) : before(ph_isa_cap(road)) {}
    ~IsaCap() { ph_isa_cap(before); }
    IsaCap(const IsaCap &) = delete;
    IsaCap &operator=(const IsaCap &) = delete;
};

// The phase map of m on every road, each against want (the map is cleared before each).
void expect_on_every_road(Maps &m, int32_t min_mod, int32_t res, const std::vector<int32_t> &want,
                          const std::string &what)
{
    for (ph_isa_t road : roads()) {
        const IsaCap cap(road);
        std::fill(static_cast<int32_t *>(m.ph.matrix), static_cast<int32_t *>(m.ph.matrix) + want.size(), 12345);
        ASSERT_EQ(ph_calc_phase(&m.in, &m.ph, nullptr, min_mod, res), 0);
        int bad = 0;
        for (size_t i = 0; i < want.size(); ++i)
            bad += m.phase(static_cast<int>(i)) != want[i];
        EXPECT_EQ(bad, 0) << what << ", resolution " << res << ", " << ph_isa_name(road);
    }
}

TEST(PhaseCalc, ChecksComeFirstAndWriteNothing)
{
    Maps m(5, {0, 0, 4, 3});
    EXPECT_EQ(ph_calc_phase(&m.in, &m.ph, nullptr, 0, PH_RES_LO), ERR_PARAM_OUT_OF_RANGE);
    mt_matrix_t other;
    mt_init_map32(&other);
    const Window w2 = {0, 0, 5, 3};
    ASSERT_EQ(mt_resize_map32(&other, &w2, 0), 0);
    EXPECT_EQ(ph_calc_phase(&m.in, &other, nullptr, 1, PH_RES_LO), ERR_WINDOWS_MISMATCHED);
    EXPECT_EQ(ph_calc_phase(&m.in, &m.ph, &other, 1, PH_RES_LO), ERR_WINDOWS_MISMATCHED);
    mt_free_map32(&other);
    Maps nine(9, {0, 0, 4, 3});
    EXPECT_EQ(ph_calc_phase(&nine.in, &nine.ph, nullptr, 1, PH_RES_LO), ERR_INVALID_PARAM);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(m.phase(i), 12345);
    EXPECT_EQ(nine.phase(0), 12345);
}

TEST(PhaseCalc, PeriodsOfTheSelectors)
{
    EXPECT_EQ(ph_phase_period(PH_RES_LO), 4096);
    EXPECT_EQ(ph_phase_period(PH_RES_HI), 32768);
    EXPECT_EQ(ph_phase_period(PH_RES_SUPER), 131072);
    EXPECT_EQ(ph_phase_period(7), 4096);
}

TEST(PhaseCalc, KnownPhasesOfEveryFrameCount)
{
    for (int16_t n : {5, 7, 11, 13}) {
        const double delta = (n == 5 || n == 7) ? M_PI / 2 : M_PI / 4;
        Maps m(n, {2, 3, 8, 1}, 4095);
        const double phases[] = {0.0, 0.5, 1.0, 2.0, -1.0, -2.5, 3.0, -0.3};
        for (int i = 0; i < 8; ++i)
            m.fringe(i, 2000, 1500, phases[i], delta);
        ASSERT_EQ(ph_calc_phase(&m.in, &m.ph, &m.mod, 10, PH_RES_LO), 0);
        // The formulas measure the phase up to a fixed offset and orientation: take
        // the orientation from the second pixel and check every difference with it.
        const double step0 = (phases[1] - phases[0]) / (2 * M_PI) * 4096;
        const double sign = std::fabs(std::remainder(m.phase(1) - m.phase(0) - step0, 4096.0)) < 6 ? 1 : -1;
        for (int i = 0; i < 8; ++i) {
            const double want = sign * (phases[i] - phases[0]) / (2 * M_PI) * 4096;
            const double diff = std::remainder(m.phase(i) - m.phase(0) - want, 4096.0);
            EXPECT_LT(std::fabs(diff), 6) << "frames " << n << " pixel " << i;
            // Peak-to-peak modulation 3000 of full scale 4095.
            EXPECT_NEAR(m.modulation(i), 3000.0 / 4095 * 65535 * (n == 13 ? 46.6 / 47 : 1), 1500) << n;
        }
    }
}

TEST(PhaseCalc, SaturatedFlatAndWeakPixelsAreInvalid)
{
    Maps m(5, {0, 0, 4, 1}, 65535);
    m.fringe(0, 30000, 20000, 1.0, M_PI / 2);
    m.at(3, 0) = 65535;                   // saturated in one frame
    for (int k = 0; k < 5; ++k) {
        m.at(k, 1) = 40000;               // flat: y = x = 0
        m.at(k, 3) = static_cast<uint16_t>(1000 + (k == 1 ? 1 : 0));  // |y| + |x| = 2 < T
    }
    // 16-bit data whose bits together cover all 16 bits, none of them 65535: valid.
    const uint16_t wide[5] = {0xFF00, 0x00FF, 0x8001, 0x7FFE, 0x1234};
    for (int k = 0; k < 5; ++k)
        m.at(k, 2) = wide[k];
    ASSERT_EQ(ph_calc_phase(&m.in, &m.ph, &m.mod, 2, PH_RES_HI), 0);
    for (int i : {0, 1, 3}) {
        EXPECT_EQ(m.phase(i), PH_INVALID) << i;
        EXPECT_EQ(m.modulation(i), PH_INVALID) << i;
    }
    ASSERT_NE(m.phase(2), PH_INVALID);
    const int32_t y = 2 * wide[2] - wide[0] - wide[4], x = 2 * (wide[1] - wide[3]);
    EXPECT_EQ(m.phase(2), static_cast<int32_t>(std::atan2(y, x) * (32768 / 6.283185307179586) + 0.5));
}

TEST(PhaseCalc, RoundingAtTheHalfFringe)
{
    // y = 0, x < 0 gives +R/2; the smallest value just past it is -R/2 + 1.
    Maps m(5, {0, 0, 2, 1}, 255);
    const uint16_t half[5] = {100, 50, 100, 150, 100};   // y = 0, x = -200
    const uint16_t below[5] = {100, 50, 99, 150, 100};   // y = -2, x = -200
    for (int k = 0; k < 5; ++k) {
        m.at(k, 0) = half[k];
        m.at(k, 1) = below[k];
    }
    ASSERT_EQ(ph_calc_phase(&m.in, &m.ph, nullptr, 1, PH_RES_LO), 0);
    EXPECT_EQ(m.phase(0), 2048);
    EXPECT_EQ(m.phase(1), static_cast<int32_t>(std::atan2(-2.0, -200.0) * (4096 / 6.283185307179586) + 0.5));
    EXPECT_GE(m.phase(1), -2047);
}

// Frames of the 11-frame set whose two estimates are p1 and p2 counts (R = 4096).
void eleven_frames(Maps &m, int i, double p1)
{
    // An eighth-fringe step starting at p1 counts.
    const double w = 2 * M_PI / 4096;
    std::vector<double> v(11);
    for (int k = 0; k < 11; ++k)
        v[k] = 3000 + 2000 * std::cos(p1 * w + k * M_PI / 4);
    for (int k = 0; k < 11; ++k)
        m.at(k, i) = static_cast<uint16_t>(std::lround(v[k]));
}

TEST(PhaseCalc, ElevenFramesGoForwardFromTheFirstEstimate)
{
    // Check the combination on pixels where the two estimates are known from the sums.
    Maps m(11, {0, 0, 1, 1}, 8191);
    eleven_frames(m, 0, 100);
    ASSERT_EQ(ph_calc_phase(&m.in, &m.ph, nullptr, 1, PH_RES_LO), 0);
    int32_t v[11];
    for (int k = 0; k < 11; ++k)
        v[k] = m.at(k, 0);
    const double F = 4096 / 6.283185307179586;
    const int32_t p1 = static_cast<int32_t>(
        std::atan2(2 * (v[4] + v[5]) - (v[8] + v[9]) - v[0] - v[1], 2 * (v[2] + v[3] - v[6] - v[7])) * F + 0.5);
    const int32_t p2 = static_cast<int32_t>(
        std::atan2(2 * (v[5] + v[6]) - v[1] - v[2] - v[9] - v[10], 2 * (v[3] + v[4] - v[7] - v[8])) * F + 0.5);
    int32_t d = p2 - p1;
    d = d < 0 ? d + 4096 : (d >= 4096 ? d - 4096 : d);
    EXPECT_EQ(m.phase(0), p1 + (d >> 1));
}

TEST(PhaseAngle, FastCountsEqualTheLibraryForEveryPeriod)
{
    std::mt19937 gen(7);
    std::vector<int32_t> y, x;
    for (int i = 0; i < 200000; ++i) {
        const int32_t lim = (i % 3 == 0) ? 4000000 : (i % 3 == 1 ? 3000 : 20);
        std::uniform_int_distribution<int32_t> d(-lim, lim);
        y.push_back(d(gen));
        x.push_back(d(gen));
    }
    // Axes, diagonals and the octant boundary, where the steps of the fast form meet.
    for (int32_t v : {1, 2, 7, 1000, 123456, 3999999}) {
        for (int32_t s : {-1, 1}) {
            y.push_back(0), x.push_back(s * v);
            y.push_back(s * v), x.push_back(0);
            y.push_back(v), x.push_back(s * v);
            y.push_back(-v), x.push_back(s * v);
            y.push_back(static_cast<int32_t>(v * 0.41421356237309503)), x.push_back(s * v);
        }
    }
    y.push_back(1 << 25), x.push_back(-(1 << 26));  // beyond single precision
    std::vector<int32_t> out(y.size());
    for (int32_t R : {4096, 32768, 131072}) {
        const double F = R / 6.283185307179586;
        ph_angle_counts(y.data(), x.data(), static_cast<int32_t>(y.size()), F, out.data());
        int bad = 0;
        for (size_t i = 0; i < y.size(); ++i)
            bad += out[i] != ph_angle_count_exact(y[i], x[i], F);
        EXPECT_EQ(bad, 0) << "R " << R;
    }
}

// Frames i_k in 0..255 with 2 a - b - c = v for every v in [-510, 510]: {a, b, c} per v.
std::vector<std::array<int, 3>> three_frame_sums()
{
    std::vector<std::array<int, 3>> t(1021);
    for (int v = -510; v <= 510; ++v) {
        const int a = v >= 0 ? (v + 1) / 2 : 0;
        const int rest = 2 * a - v;  // b + c, in 0..510
        t[v + 510] = {a, rest < 255 ? rest : 255, rest < 255 ? 0 : rest - 255};
    }
    return t;
}

// Every (y, x) that 8-bit frames can give, through the whole phase map routine on every road this machine
// can take, against the C library's atan2: the fast angle's error bound decides the rest.
TEST(PhaseCalc, EveryEightBitSumMatchesTheLibrary)
{
    const auto three = three_frame_sums();
    // 5 frames: y = 2 i2 - i0 - i4 in [-510, 510], x = 2 (i1 - i3) in [-510, 510].
    {
        const Window w = {0, 0, 1021, 511};
        Maps m(5, w);
        for (int r = 0; r < 511; ++r) {
            const int d = r - 255;  // i1 - i3
            for (int c = 0; c < 1021; ++c) {
                const int i = r * 1021 + c;
                const auto &abc = three[c];
                m.at(2, i) = static_cast<uint16_t>(abc[0]);
                m.at(0, i) = static_cast<uint16_t>(abc[1]);
                m.at(4, i) = static_cast<uint16_t>(abc[2]);
                m.at(1, i) = static_cast<uint16_t>(d > 0 ? d : 0);
                m.at(3, i) = static_cast<uint16_t>(d > 0 ? 0 : -d);
            }
        }
        for (int32_t res : {PH_RES_LO, PH_RES_HI, PH_RES_SUPER}) {
            const double F = ph_phase_period(res) / 6.283185307179586;
            std::vector<int32_t> want(511 * 1021);
            for (int r = 0; r < 511; ++r) {
                for (int c = 0; c < 1021; ++c) {
                    const int y = c - 510, x = 2 * (r - 255);
                    want[r * 1021 + c] = std::abs(y) + std::abs(x) < 2 ? PH_INVALID
                                                                      : static_cast<int32_t>(std::atan2(y, x) * F + 0.5);
                }
            }
            expect_on_every_road(m, 1, res, want, "5 frames");
        }
    }
    // 7 frames: y = 4 (2 i3 - i5 - i1), every multiple of 4 in [-2040, 2040]; x = 7 (i2 - i4) + i6 - i0,
    // every value in [-2040, 2040] (a band past the diagonal), each with one choice of frames.
    {
        const int W = 1021, H = 4081;
        const Window w = {0, 0, static_cast<int16_t>(W), static_cast<int16_t>(H)};
        Maps m(7, w);
        for (int r = 0; r < H; ++r) {
            const int x = r - 2040;
            int d = x / 7, e = x - 7 * d;  // |e| <= 6
            if (d > 255 || d < -255)
                d = d > 0 ? 255 : -255, e = x - 7 * d;
            for (int c = 0; c < W; ++c) {
                const int i = r * W + c;
                const auto &abc = three[c];
                m.at(3, i) = static_cast<uint16_t>(abc[0]);
                m.at(5, i) = static_cast<uint16_t>(abc[1]);
                m.at(1, i) = static_cast<uint16_t>(abc[2]);
                m.at(2, i) = static_cast<uint16_t>(d > 0 ? d : 0);
                m.at(4, i) = static_cast<uint16_t>(d > 0 ? 0 : -d);
                m.at(6, i) = static_cast<uint16_t>(e > 0 ? e : 0);
                m.at(0, i) = static_cast<uint16_t>(e > 0 ? 0 : -e);
            }
        }
        for (int32_t res : {PH_RES_LO, PH_RES_HI, PH_RES_SUPER}) {
            const double F = ph_phase_period(res) / 6.283185307179586;
            std::vector<int32_t> want(static_cast<size_t>(W) * H);
            for (int r = 0; r < H; ++r) {
                for (int c = 0; c < W; ++c) {
                    const int y = 4 * (c - 510), x = r - 2040;
                    want[r * W + c] = std::abs(y) + std::abs(x) < 8 ? PH_INVALID
                                                                    : static_cast<int32_t>(std::atan2(y, x) * F + 0.5);
                }
            }
            expect_on_every_road(m, 1, res, want, "7 frames");
        }
    }
}

// What the phase map holds at a pixel of n frames (v), computed directly: PH_INVALID where a frame is at
// full scale or a sum pair is weak, otherwise atan2 of the sums (the 11-frame estimates combined).
int32_t expected_phase(int n, const uint16_t *v, int32_t T, double F, int32_t R)
{
    bool sat = false;
    for (int k = 0; k < n; ++k)
        sat |= v[k] == 65535;
    const auto count = [F](int32_t y, int32_t x) { return static_cast<int32_t>(std::atan2(y, x) * F + 0.5); };
    const auto weak = [T](int32_t y, int32_t x) { return std::abs(y) + std::abs(x) < T; };
    if (n == 11) {
        const int32_t y1 = 2 * (v[4] + v[5]) - (v[8] + v[9]) - v[0] - v[1], x1 = 2 * (v[2] + v[3] - v[6] - v[7]);
        const int32_t y2 = 2 * (v[5] + v[6]) - v[1] - v[2] - v[9] - v[10], x2 = 2 * (v[3] + v[4] - v[7] - v[8]);
        if (sat || weak(y1, x1) || weak(y2, x2))
            return PH_INVALID;
        const int32_t p1 = count(y1, x1);
        int32_t d = count(y2, x2) - p1;
        d = d < 0 ? d + R : (d >= R ? d - R : d);
        return p1 + (d >> 1);
    }
    int32_t y, x;
    if (n == 5) {
        y = 2 * v[2] - v[0] - v[4];
        x = 2 * (v[1] - v[3]);
    } else if (n == 7) {
        y = 8 * v[3] - 4 * v[5] - 4 * v[1];
        x = 7 * (v[2] - v[4]) - v[0] + v[6];
    } else {
        y = 4 * (3 * (2 * v[6] - v[2] - v[3] - v[9] - v[10]) + 4 * (v[5] + v[7]) - v[1] - v[11]);
        x = 3 * (7 * (v[4] - v[8]) - v[0] + v[12]) + 4 * (3 * (v[3] - v[9]) + 4 * (v[5] - v[7]) - v[1] + v[11]);
    }
    return sat || weak(y, x) ? PH_INVALID : count(y, x);
}

// 8- and 16-bit frames (16 bits: the largest sums the single-pass routines see) of every frame count, over
// windows whose pixel counts leave partial vectors at both ends and a second span, with saturated, flat and
// weak pixels among them, against atan2: on every road this machine can take (the AVX-512, AVX2 and
// baseline passes), so that a machine without AVX-512 gets the same maps.
TEST(PhaseCalc, FramesOfEveryDepthMatchTheLibraryOnEveryRoad)
{
    std::mt19937 gen(22);
    std::uniform_int_distribution<int> pick(0, 99);
    const Window windows[] = {{0, 0, 331, 97}, {3, 1, 7, 5}, {0, 0, 1, 33}, {1, 2, 257, 256}};
    for (int32_t bits : {8, 16}) {
        const int full = (1 << bits) - 1;
        const int mid = full / 2;
        std::uniform_int_distribution<int> any(0, full);
        for (int16_t n : {5, 7, 11, 13}) {
            for (const Window &w : windows) {
                Maps m(n, w, static_cast<uint16_t>(full));
                const int pixels = w.width * w.height;
                for (int i = 0; i < pixels; ++i) {
                    const int kind = pick(gen);
                    for (int k = 0; k < n; ++k) {
                        int v = any(gen);
                        if (kind < 5)
                            v = 65535;  // saturated in every frame
                        else if (kind < 10)
                            v = mid + (k == 2 ? 1 : 0);  // weak: |y| + |x| below the threshold
                        else if (kind < 15)
                            v = (k & 1) != 0 ? 0 : full - 1;  // the largest sums short of full scale
                        else if (kind >= 20 && kind < 25 && n == 11)
                            v = mid + (k == 0 ? mid / 2 : 0);  // the first estimate strong, the second weak
                        m.at(k, i) = static_cast<uint16_t>(v);
                    }
                    if (kind >= 15 && kind < 20)
                        m.at(kind % n, i) = 65535;  // saturated in one frame
                }
                const int32_t min_mod = 3;
                const double gain = n == 5 ? 2.0 : (n == 7 ? 8.0 : (n == 11 ? 3.7 : 47.0));
                const int32_t T = static_cast<int32_t>(min_mod * gain + 0.5);
                for (int32_t res : {PH_RES_LO, PH_RES_HI, PH_RES_SUPER}) {
                    const double F = ph_phase_period(res) / 6.283185307179586;
                    std::vector<int32_t> want(pixels);
                    for (int i = 0; i < pixels; ++i) {
                        uint16_t v[13];
                        for (int k = 0; k < n; ++k)
                            v[k] = m.at(k, i);
                        want[i] = expected_phase(n, v, T, F, ph_phase_period(res));
                    }
                    expect_on_every_road(m, min_mod, res, want,
                                         std::to_string(n) + " frames, " + std::to_string(bits) + "-bit, " +
                                             std::to_string(w.width) + " x " + std::to_string(w.height));
                }
            }
        }
    }
}

}  // namespace
