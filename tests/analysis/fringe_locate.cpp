// Tests of static fringe location on synthetic interferograms of known fringes.
#include "analysis/fringe_locate.h"
#include "core/err.h"
#include "core/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace {

constexpr int32_t kFringeInvalid = 0x7FFFFFF8;

// One interferogram frame and the phase map of the same window.
struct Frame {
    mt_matrix_t in;
    mt_matrix_t out;
    Frame(int16_t w, int16_t h, const std::function<double(int, int)> &intensity, int16_t frames = 1)
    {
        mt_init_intens(&in);
        mt_init_map32(&out);
        const Window win{4, 2, w, h};
        EXPECT_EQ(mt_resize_intens(&in, &win, frames, 0), NO_ERROR);
        EXPECT_EQ(mt_resize_map32(&out, &win, 0), NO_ERROR);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pix(x, y) = static_cast<uint16_t>(std::lround(intensity(x, y)));
    }
    ~Frame()
    {
        mt_free_intens(&in);
        mt_free_map32(&out);
    }
    uint16_t &pix(int x, int y) { return static_cast<uint16_t *>(in.matrix)[y * in.window.width + x]; }
    int32_t phase(int x, int y) { return static_cast<int32_t *>(out.matrix)[y * out.window.width + x]; }
    int run(int32_t rotate = 0, int32_t res = 0, uint32_t *count = nullptr)
    {
        return fr_find_fringes(&in, &out, 0.25, 2.0, 0.7, rotate, res, count);
    }
};

// Fringes of period T whose dark centres lie at x = dark(y) + k*T.
std::function<double(int, int)> fringes(double period, std::function<double(int)> dark, double mean = 2000,
                                        double amp = 1800)
{
    return [=](int x, int y) { return mean - amp * std::cos(2 * std::numbers::pi * (x - dark(y)) / period); };
}

// Checks every row: valid pixels follow the ramp from each dark centre,
// pixels before the first centre are invalid; returns the valid count.
int check_ramps(Frame &f, int w, int h, double period, const std::function<double(int)> &dark, int32_t big_p,
                bool transposed = false)
{
    int valid = 0;
    for (int y = 0; y < h; ++y) {
        const double first = dark(y) - std::floor(dark(y) / period) * period;  // first centre >= 0
        for (int x = 0; x < w; ++x) {
            const int32_t v = transposed ? f.phase(y, x) : f.phase(x, y);
            if (x < first - 0.5) {
                EXPECT_EQ(v, kFringeInvalid) << "before the first centre at " << x << "," << y;
                continue;
            }
            if (v == kFringeInvalid)
                continue;
            ++valid;
            EXPECT_GE(v, 0);
            EXPECT_LE(v, big_p);
            const double want = std::fmod(x - first, period) / period * big_p;
            double diff = std::fabs(v - want);
            diff = std::min(diff, big_p - diff);  // a pixel on a centre may read 0 or P
            EXPECT_LT(diff, 0.03 * big_p) << x << "," << y << " got " << v << " want " << want;
        }
    }
    return valid;
}

TEST(FringeLocate, StraightFringesPeriodTwenty)
{
    const int w = 200, h = 12;
    auto dark = [](int) { return 7.25; };
    Frame f(w, h, fringes(20.0, dark));
    uint32_t count = 99;
    ASSERT_EQ(f.run(0, 0, &count), NO_ERROR);
    const int valid = check_ramps(f, w, h, 20.0, dark, 4096);
    // Everything between the first and the last centre of each row is valid.
    EXPECT_EQ(valid, h * (187 - 7));
    // Pixels after the last centre (x = 187.25) stay invalid.
    for (int x = 188; x < w; ++x)
        EXPECT_EQ(f.phase(x, 3), kFringeInvalid) << x;
    // The centres are drawn at 60% of the analysed row's range above its minimum.
    EXPECT_EQ(count, static_cast<uint32_t>(h * 10));
    const uint16_t tag = fr_tag_value();
    EXPECT_NEAR(tag, 200 + 0.6 * 3600, 2);
    EXPECT_EQ(f.pix(7, 0), tag);
    EXPECT_EQ(f.pix(27, 5), tag);
}

TEST(FringeLocate, TiltedFringesLocatedWhereTheyAre)
{
    const int w = 240, h = 30;
    auto dark = [](int y) { return 3.6 + 0.45 * y; };
    Frame f(w, h, fringes(17.5, dark));
    ASSERT_EQ(f.run(0, 1), NO_ERROR);
    EXPECT_GT(check_ramps(f, w, h, 17.5, dark, 32768), h * 180);
}

TEST(FringeLocate, LargestPhasePeriodStaysInRange)
{
    const int w = 160, h = 4;
    auto dark = [](int) { return 9.0; };  // centres within half a filter of the edge are not seen
    Frame f(w, h, fringes(23.0, dark));
    ASSERT_EQ(f.run(0, 2), NO_ERROR);
    EXPECT_GT(check_ramps(f, w, h, 23.0, dark, 131072), h * 130);
}

TEST(FringeLocate, RotatedAnalysesColumns)
{
    const int w = 20, h = 180;  // horizontal fringes: dark rows at 9 + 19k
    auto dark = [](int) { return 9.0; };
    Frame f(w, h, [&](int x, int y) { return fringes(19.0, dark)(y, x); });
    ASSERT_EQ(f.run(1, 0), NO_ERROR);
    EXPECT_EQ(f.out.window.width, w);
    EXPECT_EQ(f.in.window.width, w);
    EXPECT_GT(check_ramps(f, h, w, 19.0, dark, 4096, true), w * 150);
    EXPECT_EQ(f.pix(3, 9), fr_tag_value());
}

TEST(FringeLocate, SaturatedPixelsNeverTagged)
{
    const int w = 200, h = 6;
    auto dark = [](int) { return 7.0; };
    Frame f(w, h, fringes(20.0, dark));
    f.pix(47, 2) = 65535;  // on a dark centre
    ASSERT_EQ(f.run(), NO_ERROR);
    EXPECT_EQ(f.pix(47, 2), 65535);
    // The intervals touching it are dropped in that row only.
    EXPECT_EQ(f.phase(40, 2), kFringeInvalid);
    EXPECT_EQ(f.phase(50, 2), kFringeInvalid);
    EXPECT_NE(f.phase(50, 3), kFringeInvalid);
}

TEST(FringeLocate, Refusals)
{
    auto dark = [](int) { return 0.0; };
    {
        Frame f(200, 4, fringes(3.0, dark));
        EXPECT_EQ(f.run(), ERR_CV_FRINGES_TOO_CLOSE);
    }
    {
        Frame f(200, 4, fringes(70.0, dark));
        EXPECT_EQ(f.run(), ERR_CV_TOO_FEW_FRINGES);
    }
    {
        Frame f(200, 4, fringes(20.0, dark, 125, 25));  // 100 .. 150: contrast 1/3
        EXPECT_EQ(f.run(), ERR_CV_BAD_CONTRAST);
    }
    {
        Frame f(200, 4, fringes(20.0, dark), 2);
        EXPECT_EQ(f.run(), ERR_BAD_PARAM);
    }
    {
        Frame f(200, 4, fringes(20.0, dark));
        EXPECT_EQ(f.run(0, 3), ERR_BAD_PARAM);
        f.out.window.x = 5;
        EXPECT_EQ(f.run(), ERR_IMPROPER_WINDOW);
        EXPECT_EQ(fr_find_fringes(nullptr, &f.out, 0.25, 2, 0.7, 0, 0, nullptr), ERR_BAD_PARAM);
    }
    {
        Frame f(1100, 2, fringes(20.0, dark));
        EXPECT_EQ(f.run(), ERR_DATASET_DIM_TOO_LARGE);
    }
    {
        Frame f(8, 1100, fringes(20.0, dark));
        EXPECT_EQ(f.run(1, 0), ERR_MATRIX_TOO_LARGE_FOR_FFT);
    }
}

TEST(FringeRows, RampBetweenTwoCrossings)
{
    for (int32_t big_p : {4096, 32768, 131072}) {
        std::vector<int32_t> out(64, kFringeInvalid);
        std::vector<uint32_t> hist(FR_HIST_SIZE, 0);
        const int16_t list[] = {320, 320 + 640, FR_LIST_END};  // pixels 10 .. 30, 20 pixels apart
        bool found = false;
        fr_row_orders(out.data(), big_p, 0, list, hist.data(), &found);
        EXPECT_TRUE(found);
        EXPECT_EQ(hist[640], 1u);
        for (int j = 0; j <= 20; ++j)
            EXPECT_NEAR(out[10 + j], static_cast<double>(big_p) * j / 20, 1.0) << big_p << " " << j;
        EXPECT_EQ(out[9], kFringeInvalid);
        EXPECT_EQ(out[31], kFringeInvalid);
    }
}

TEST(FringeRows, SpacingCheckKeepsTwiceMedianDropsMore)
{
    const int w = 200, rows = 3;
    std::vector<uint16_t> pix(w * rows, 1000);
    std::vector<int32_t> out(w * rows, 7);
    // Spacing 320 (10 px) everywhere, then in row 1 one of exactly 640 and in row 2 one of 641.
    std::vector<std::vector<int16_t>> lists = {
        {0, 320, 640, 960, 1280, FR_LIST_END},
        {0, 320, 640, 1280, 1600, FR_LIST_END},
        {0, 320, 640, 1281, 1601, FR_LIST_END},
    };
    std::vector<uint32_t> hist(FR_HIST_SIZE, 0);
    hist[320] = 9;
    hist[640] = 1;
    hist[641] = 1;
    uint16_t *prow[rows];
    int32_t *orow[rows];
    int16_t *lrow[rows];
    for (int r = 0; r < rows; ++r) {
        prow[r] = pix.data() + r * w;
        orow[r] = out.data() + r * w;
        lrow[r] = lists[r].data();
    }
    ASSERT_EQ(fr_order_range(prow, orow, lrow, 2.0, rows, w, hist.data()), NO_ERROR);
    for (int x = 20; x <= 40; ++x)
        EXPECT_EQ(orow[1][x], 7) << x;
    for (int x = 20; x <= 41; ++x)
        EXPECT_EQ(orow[2][x], kFringeInvalid) << x;
    EXPECT_EQ(orow[2][19], 7);
    std::vector<uint32_t> empty(FR_HIST_SIZE, 0);
    EXPECT_EQ(fr_order_range(prow, orow, lrow, 2.0, rows, w, empty.data()), ERR_ALL_BAD_DATA);
}

TEST(FringeRows, PickRowIgnoresSaturatedPairs)
{
    std::vector<uint16_t> a{0, 100, 0, 100}, b{0, 65535, 0, 65535}, c{0, 50, 0, 50};
    uint16_t *rows[] = {c.data(), b.data(), a.data()};
    EXPECT_EQ(fr_pick_row(rows, 3, 4), 2);
}

}  // namespace
