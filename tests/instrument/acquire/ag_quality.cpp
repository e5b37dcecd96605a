// The quality statistics of bucket frames on small hand-computed frame sets: modulated and
// unmodulated pixels, the saturated samples tolerated from the top, both masks, the sampling
// lattice, 45-degree frame sets, 16-bit frames, the all-frames method and the maximum-map record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/err.h"
#include "core/framebuf.h"
#include "core/matrix.h"
#include "core/window.h"
#include "instrument/acquire/ac_params.h"
#include "instrument/acquire/ac_support.h"
#include "instrument/acquire/ag_quality.h"
#include "support/frame_bufs.h"
#include "support/scratch.h"

namespace {

using testframes::Fb;
using testframes::Mask;

ac_params_t params(int32_t n_sat_skip = 10)
{
    ac_params_t ac{};
    ac.min_mod = 30;
    ac.n_sat_skip = n_sat_skip;
    return ac;
}

std::vector<int32_t> fields(const ag_quality_t &q)
{
    return {q.avg, q.n_sat, q.avg_mod, q.max_mod, q.avg_mod_depth, q.n_mod_depth};
}

ag_quality_t four(const Fb &f, const ac_params_t &ac, int32_t step = 1, int32_t start = 0, float fpf = 0.25f)
{
    ag_quality_t q{};
    EXPECT_EQ(ag_data_quality_at(&f.fb, &ac, step, start, fpf, &q), 0);
    return q;
}

TEST(QualityFourFrames, ModulatedAndUnmodulatedPixels)
{
    // 16 pixels of 200, 150, 100, 150: depth 100 > 30, every sample in the histograms.
    Fb f(Window{0, 0, 4, 4}, 5, 1, 8);
    f.fill({200, 150, 100, 150, 0});
    EXPECT_EQ(fields(four(f, params(0))), (std::vector<int32_t>{150, 0, 150, 200, 100, 16}));
    // 60, 50, 40, 50: depth 20, only the mean.
    f.fill({60, 50, 40, 50});
    EXPECT_EQ(fields(four(f, params(0))), (std::vector<int32_t>{50, 0, 0, 0, 0, 0}));
}

TEST(QualityFourFrames, SaturatedSamplesAreToleratedFromTheTop)
{
    Fb f(Window{0, 0, 8, 4}, 4, 1, 8);
    f.fill({50, 50, 50, 50});
    // One saturated sample: removed with nine more from the top; 200 is what is left on top.
    f.pixel(0, 0, {255, 200, 100, 200});
    f.pixel(1, 0, {200, 200, 100, 100});
    f.pixel(2, 0, {200, 200, 100, 100});
    f.pixel(3, 0, {200, 200, 100, 100});
    f.pixel(4, 0, {200, 200, 100, 100});
    ag_quality_t q = four(f, params(10));
    EXPECT_EQ(q.n_sat, 0);
    EXPECT_EQ(q.max_mod, 200) << "255 and nine of the ten 200s gone";
    // Samples left: one 200 and nine 100s.
    EXPECT_EQ(q.avg_mod, 110);
    EXPECT_EQ(q.n_mod_depth, 5);

    // Eleven saturated samples leave one: n_sat = 1 / 4 = 0, max_mod 255.
    f.fill({50, 50, 50, 50});
    for (int x = 0; x < 5; ++x)
        f.pixel(x, 1, {255, 255, 0, 0});
    f.pixel(5, 1, {255, 100, 0, 100});
    q = four(f, params(10));
    EXPECT_EQ(q.n_sat, 0);
    EXPECT_EQ(q.max_mod, 255);

    // 44 saturated samples: 34 left, n_sat 8.
    f.fill({50, 50, 50, 50});
    for (int x = 0; x < 22; ++x)
        f.pixel(x % 8, x / 8, {255, 255, 0, 0});
    q = four(f, params(10));
    EXPECT_EQ(q.n_sat, 8);
    EXPECT_EQ(q.max_mod, 255);

    // More tolerance than samples: nothing is left on top.
    q = four(f, params(1000));
    EXPECT_EQ(q.max_mod, 0);
    EXPECT_EQ(q.avg_mod, 0);
    EXPECT_EQ(q.n_sat, 0);
}

TEST(QualityFourFrames, BothMasksMustSelectAPixel)
{
    Fb f(Window{0, 0, 8, 8}, 4, 1, 8);
    f.fill({200, 150, 100, 150});
    ac_params_t ac = params(0);
    Mask empty(Window{0, 0, 8, 8}, 0x04);
    mt_fill_mask8(&empty.m, 0x03);  // bits, but not the mask's
    ac.mask = &empty.m;
    EXPECT_EQ(fields(four(f, ac)), (std::vector<int32_t>(6, 0)));
    ag_quality_t all{};
    EXPECT_EQ(ag_data_quality_all(&f.fb, &ac, 1, &all), 0);
    EXPECT_EQ(fields(all), (std::vector<int32_t>(6, 0)));

    // The left half of one mask and the top half of the other: the top-left quarter counts.
    Mask left(Window{0, 0, 8, 8}, 0x01), top(Window{0, 0, 8, 8}, 0x80);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            left.at(x, y) = x < 4 ? 0x01 : 0x00;
            top.at(x, y) = y < 4 ? 0xFF : 0x7F;
        }
    ac.mask = &left.m;
    ac.quality_mask = &top.m;
    EXPECT_EQ(four(f, ac).n_mod_depth, 16);
    EXPECT_EQ(ag_data_quality_all(&f.fb, &ac, 1, &all), 0);
    EXPECT_EQ(all.n_mod_depth, 16);
    ac.mask = nullptr;
    EXPECT_EQ(four(f, ac).n_mod_depth, 32);
}

TEST(QualityFourFrames, TheSamplingLatticeAndItsScale)
{
    // Step 2 visits rows 0, 2, 4, 6 at columns 0, 2, 4, 6 then 1, 3, 5, 7 alternately: only those
    // pixels are modulated here, so every visited pixel counts and the count is scaled by 4.
    Fb f(Window{0, 0, 8, 8}, 4, 1, 8);
    f.fill({80, 80, 80, 80});
    for (int y = 0; y < 8; y += 2)
        for (int x = (y / 2) % 2; x < 8; x += 2)
            f.pixel(x, y, {200, 150, 100, 150});
    ag_quality_t q = four(f, params(0), 2);
    EXPECT_EQ(q.n_mod_depth, 16 * 4);
    EXPECT_EQ(q.avg, 150);
    EXPECT_EQ(q.max_mod, 200);
    // Every pixel at step 1: 16 of 64 modulated.
    q = four(f, params(0), 1);
    EXPECT_EQ(q.n_mod_depth, 16);
    EXPECT_EQ(q.avg, (16 * 600 + 48 * 320 + 128) / 256);
}

TEST(QualityFourFrames, FortyFiveDegreesUsesEverySecondFrame)
{
    // A 13-bucket set sampled at start 5 reads frames 5, 7, 9, 11 only.
    Fb f(Window{0, 0, 4, 4}, 13, 1, 8);
    f.fill(std::vector<uint32_t>(13, 255));
    f.fill({200, 150, 100, 150}, 5, 2);
    EXPECT_EQ(fields(four(f, params(0), 1, 5, 0.125f)), (std::vector<int32_t>{150, 0, 150, 200, 100, 16}));
    // At 90 degrees the same start reads 5, 6, 7, 8.
    EXPECT_NE(four(f, params(0), 1, 5, 0.25f).max_mod, 200);
    // Frames the set does not hold are refused.
    ag_quality_t q{};
    ac_params_t ac = params();
    EXPECT_EQ(ag_data_quality_at(&f.fb, &ac, 1, 7, 0.125f, &q), ERR_BAD_PARAM);
    EXPECT_EQ(ag_data_quality_at(&f.fb, &ac, 0, 0, 0.25f, &q), ERR_BAD_PARAM);
}

TEST(QualityFourFrames, SixteenBitFramesSaturateAtTheirResolution)
{
    Fb f(Window{0, 0, 4, 4}, 4, 2, 12);
    f.fill({3000, 2000, 1000, 2000});
    f.pixel(0, 0, {4095, 4095, 0, 0});
    f.pixel(1, 0, {4095, 4095, 0, 0});
    f.pixel(2, 0, {65535, 4095, 65535, 0});  // beyond the resolution: saturated too, never out of bounds
    ag_quality_t q = four(f, params(2));
    EXPECT_EQ(q.n_sat, 1) << "7 saturated samples, 2 tolerated";
    EXPECT_EQ(q.max_mod, 4095);
    EXPECT_EQ(q.n_mod_depth, 16);
    EXPECT_EQ(q.avg_mod_depth, (13 * 2000 + 3 * 4095 + 8) / 16);
}

TEST(QualityFourFrames, ABufferWithoutResolutionIsRefused)
{
    Fb f(Window{0, 0, 4, 4}, 4, 1, 8);
    f.fb.elem_res = 0;
    ag_quality_t q{};
    ac_params_t ac = params();
    EXPECT_EQ(ag_data_quality_at(&f.fb, &ac, 1, 0, 0.25f, &q), ERR_BAD_PARAM);
    EXPECT_EQ(ag_data_quality_all(&f.fb, &ac, 1, &q), ERR_BAD_PARAM);
}

TEST(QualityAllFrames, MaximumAndMinimumOverAllFrames)
{
    // Four pixels of 5 frames: a modulated one (40..240), a saturated modulated one (0..255), a
    // still one (100) and a weakly modulated one (90..110).
    Fb f(Window{0, 0, 4, 1}, 5, 1, 8);
    f.pixel(0, 0, {40, 140, 240, 140, 40});
    f.pixel(1, 0, {0, 255, 128, 10, 20});
    f.pixel(2, 0, {100, 100, 100, 100, 100});
    f.pixel(3, 0, {90, 110, 100, 95, 105});
    ag_quality_t q{};
    ac_params_t ac = params(0);
    ASSERT_EQ(ag_data_quality_all(&f.fb, &ac, 7, &q), 0);
    // Means 140, 127, 100, 100; modulated: pixels 0 and 1.
    EXPECT_EQ(fields(q), (std::vector<int32_t>{(140 + 127 + 100 + 100) / 4, 1, (140 + 127) / 2, 255, (200 + 255) / 2, 2}));
    ac.n_sat_skip = 1;
    ASSERT_EQ(ag_data_quality_all(&f.fb, &ac, 1, &q), 0);
    EXPECT_EQ(q.n_sat, 0);

    Fb wide(Window{0, 0, 4, 1}, 5, 2, 16);
    wide.pixel(0, 0, {4000, 14000, 24000, 14000, 4000});
    ASSERT_EQ(ag_data_quality_all(&wide.fb, &ac, 1, &q), 0);
    EXPECT_EQ(q.max_mod, 24000);
    EXPECT_EQ(q.n_mod_depth, 1);
}

TEST(QualityMaps, FromMapsScalesByTheStep)
{
    Fb f(Window{0, 0, 3, 1}, 1, 1, 8);
    const int32_t mx[3] = {200, -1, 255};
    const int32_t mn[3] = {100, 50, 0};
    ag_quality_t q{};
    ac_params_t ac = params(0);
    EXPECT_EQ(ag_quality_from_maps(&ac, &f.fb, 2, mx, mn, &q), 0);
    EXPECT_EQ(fields(q), (std::vector<int32_t>{(150 + 127) / 2, 4, (150 + 127) / 2, 255, (100 + 255) / 2, 8}));
}

TEST(QualityMaps, FromTheMaximumMapAlone)
{
    Fb f(Window{0, 0, 4, 2}, 1, 1, 8);
    const int32_t mx[8] = {255, 255, 250, 240, 100, 0, -5, 10};
    ag_quality_t q{};
    ac_params_t ac = params(3);
    EXPECT_EQ(ag_quality_from_max_map(&ac, &f.fb, 1, mx, nullptr, &q), 0);
    // Two 255s and the 250 dropped; 240 is on top. Left: 240, 100, 10.
    EXPECT_EQ(fields(q), (std::vector<int32_t>{(350 + 1) / 3, 0, 120, 240, 120, 8}));
}

}  // namespace

namespace {

// The four-frame record the plain way: every modulated sample in a full histogram, the tolerance
// taken from the top bin by bin, means rounded.
std::vector<int32_t> reference(const mt_frame_buf_t &fb, const ac_params_t &ac, int step, int start, int apart)
{
    const int S = static_cast<int>((1u << fb.elem_res) - 1);
    std::vector<uint64_t> hist(S + 1), depth_hist(65536);
    uint64_t sum = 0, samples = 0;
    auto pixel = [&](int f, int x, int y) -> int {
        const uint8_t *frame = mt_fb_frame(&fb, f);
        size_t i = size_t(y - fb.stored.y) * fb.stored.width + (x - fb.stored.x);
        return fb.elem_size == 1 ? frame[i] : reinterpret_cast<const uint16_t *>(frame)[i];
    };
    auto selected = [&](const mt_matrix_t *m, int x, int y) {
        if (m == nullptr)
            return true;
        const Window &w = m->window;
        if (x < w.x || y < w.y || x >= w.x + w.width || y >= w.y + w.height)
            return false;
        return (*wn_pixel_ptr_mask8(m, wn_point_t{int16_t(x), int16_t(y)}) & m->bits) != 0;
    };
    const Window &w = fb.window;
    for (int r = 0, c0 = 0; r < w.height; r += step, c0 = (c0 + 1) % step)
        for (int c = c0; c < w.width; c += step) {
            const int x = w.x + c, y = w.y + r;
            if (!selected(ac.mask, x, y) || !selected(ac.quality_mask, x, y))
                continue;
            int v[4];
            for (int i = 0; i < 4; ++i)
                v[i] = pixel(start + i * apart, x, y);
            sum += v[0] + v[1] + v[2] + v[3];
            samples += 4;
            int depth = std::max(std::abs(v[0] - v[2]), std::abs(v[1] - v[3]));
            if (depth > ac.min_mod) {
                for (int i = 0; i < 4; ++i)
                    ++hist[std::min(v[i], S)];
                ++depth_hist[depth];
            }
        }
    int64_t tol = ac.n_sat_skip, max_mod = 0;
    for (int i = S; i >= 1; --i) {
        if (int64_t(hist[i]) > tol) {
            hist[i] -= tol;
            max_mod = i;
            break;
        }
        tol -= hist[i];
        hist[i] = 0;
    }
    auto mean = [](const std::vector<uint64_t> &h) {
        uint64_t n = 0, s = 0;
        for (size_t i = 0; i < h.size(); ++i) {
            n += h[i];
            s += i * h[i];
        }
        return std::pair<int32_t, uint64_t>(n ? int32_t((s + n / 2) / n) : 0, n);
    };
    const int k2 = step * step;
    auto [avg_mod, n_int] = mean(hist);
    auto [avg_depth, n_depth] = mean(depth_hist);
    (void)n_int;
    return {samples ? int32_t((sum + samples / 2) / samples) : 0, int32_t(hist[S] * k2 / 4), avg_mod, int32_t(max_mod),
            avg_depth, int32_t(n_depth * k2)};
}

TEST(QualityFourFrames, AgreesWithThePlainHistogramOnRandomFrames)
{
    uint64_t seed = 12345;
    auto next = [&](int n) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return int((seed >> 33) % uint64_t(n));
    };
    for (int round = 0; round < 60; ++round) {
        const int bits = round % 3 == 0 ? 8 : round % 3 == 1 ? 12 : 16;
        const int elem_size = bits > 8 ? 2 : 1;
        const int S = (1 << bits) - 1;
        Window w{int16_t(next(5)), int16_t(next(5)), int16_t(9 + next(40)), int16_t(5 + next(30))};
        const bool eighth = round % 4 == 3;
        const int n = eighth ? 13 : 5;
        Fb f(w, n, elem_size, bits);
        // Fringes of a random contrast with some saturation and noise, per frame a quarter apart.
        const double mean = S * (0.3 + 0.5 * next(100) / 100.0), amp = S * (0.05 + 0.5 * next(100) / 100.0);
        for (int fr = 0; fr < n; ++fr)
            for (int y = f.fb.stored.y; y < f.fb.stored.y + f.fb.stored.height; ++y)
                for (int x = f.fb.stored.x; x < f.fb.stored.x + f.fb.stored.width; ++x) {
                    double v = mean + amp * std::cos(0.3 * x + 0.2 * y + fr * (eighth ? 0.785398 : 1.570796)) +
                               next(S / 20 + 2) - S / 40;
                    f.set(fr, x, y, uint32_t(std::clamp(v, 0.0, double(S))));
                }
        ac_params_t ac = params(next(3) == 0 ? 0 : next(60));
        ac.min_mod = next(3) == 0 ? -1 : int32_t(S * next(30) / 100);
        Mask a(Window{int16_t(w.x + next(4)), int16_t(w.y), int16_t(w.width), int16_t(w.height + 3)}, 0x10);
        Mask b(w, 0x03);
        for (int y = a.m.window.y; y < a.m.window.y + a.m.window.height; ++y)
            for (int x = a.m.window.x; x < a.m.window.x + a.m.window.width; ++x)
                a.at(x, y) = next(5) ? 0x10 : 0x01;
        for (int y = w.y; y < w.y + w.height; ++y)
            for (int x = w.x; x < w.x + w.width; ++x)
                b.at(x, y) = next(4) ? 0x02 : 0x00;
        if (round % 5 == 1)
            ac.mask = &a.m;
        if (round % 5 == 2)
            ac.quality_mask = &b.m;
        if (round % 5 == 3) {
            ac.mask = &a.m;
            ac.quality_mask = &b.m;
        }
        const int step = 1 + next(3);
        const int apart = eighth ? 2 : 1;
        const int start = next(eighth ? 7 : 2);
        ag_quality_t q{};
        ASSERT_EQ(ag_data_quality_at(&f.fb, &ac, step, start, eighth ? 0.125f : 0.25f, &q), 0);
        EXPECT_EQ(fields(q), reference(f.fb, ac, step, start, apart)) << "round " << round;
    }
}

}  // namespace
