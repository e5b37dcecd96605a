// The bucket diagnostics on intensity frames made by the test: the phase-step estimate, the bucket
// maps of both forms, and the toolkit beside them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "analysis/phase_step.h"
#include "config/sysinfo.h"
#include "console/diagnostics/dg_bucket.h"
#include "core/err.h"
#include "core/matrix.h"
#include "support/scratch.h"

namespace {

// An intensity matrix owned by the test.
struct Intens {
    mt_matrix_t m{};
    // full becomes max_value, the level that the line spectrum and dark average tests treat as
    // saturated.
    Intens(int w, int h, int frames, uint16_t full = 255)
    {
        Window win{0, 0, static_cast<int16_t>(w), static_cast<int16_t>(h)};
        EXPECT_EQ(mt_resize_intens(&m, &win, frames, 0), 0);
        m.max_value = full;
    }
    ~Intens() { mt_free_intens(&m); }
    // Frames follow one another, each stored row by row. In a 20 x 10 matrix, pixel (3, 4) of
    // frame 2 is element (2 * 10 + 4) * 20 + 3 = 483.
    uint16_t &at(int k, int x, int y) { return static_cast<uint16_t *>(m.matrix)[(k * m.window.height + y) * m.window.width + x]; }
    // I = mean + amp cos(2 pi phase(x, y) + k step), rounded.
    void fringes(double mean, double amp, double step, const std::function<double(int, int)> &phase)
    {
        // phase is in whole turns but step is in radians per frame. The mean plus or minus the
        // amplitude must stay within 0 to 65535, because the rounded value is cast to uint16_t.
        for (int k = 0; k < m.n_frames; ++k)
            for (int y = 0; y < m.window.height; ++y)
                for (int x = 0; x < m.window.width; ++x)
                    at(k, x, y) = static_cast<uint16_t>(std::lround(mean + amp * std::cos(2 * M_PI * phase(x, y) + k * step)));
    }
};

// A 32-bit result map with the same lifetime handling as Intens; MT_MAP32_NODATA marks its invalid
// pixels.
struct Map {
    mt_matrix_t m{};
    Map(int w, int h)
    {
        Window win{0, 0, static_cast<int16_t>(w), static_cast<int16_t>(h)};
        EXPECT_EQ(mt_resize_map32(&m, &win, 0), 0);
    }
    ~Map() { mt_free_map32(&m); }
    int32_t &at(int x, int y) { return static_cast<int32_t *>(m.matrix)[y * m.window.width + x]; }
};

// Phase in turns. Over 60 x 45 pixels it grows by 0.03 * 59 + 0.05 * 44 = 3.97 turns, so the
// frames contain pixels at all phases of the fringe.
auto tilt = [](int x, int y) { return 0.03 * x + 0.05 * y; };

TEST(AcCalibrate, TheEstimateIs256TimesTheCosineOfTheStep)
{
    struct Case {
        double step_deg;
        int32_t expected;
    } cases[] = {{90.0, 0}, {60.0, 128}, {120.0, -128}};
    // For 60 degrees the estimate is 256 * 0.5 = 128. The margin of 6 absorbs the rounding of
    // intensities to whole counts.
    for (const Case &c : cases) {
        Intens in(60, 45, 5);
        in.fringes(120.0, 80.0, c.step_deg * M_PI / 180.0, tilt);
        EXPECT_NEAR(ac_calibrate(&in.m), c.expected, 6) << c.step_deg;
    }
}

TEST(AcCalibrate, TenFramesUseEveryOtherFrame)
{
    Intens in(60, 45, 10);
    in.fringes(120.0, 80.0, M_PI / 4, tilt);  // an eighth step: frames 0, 2, 4 ... are a quarter apart
    EXPECT_NEAR(ac_calibrate(&in.m), 0, 6);
    // One frame fewer switches to adjacent frames, 45 degrees apart, so the expected value becomes
    // 256 * 0.707 = 181 instead of 0.
    Intens nine(60, 45, 9);
    nine.fringes(120.0, 80.0, M_PI / 4, tilt);
    EXPECT_NEAR(ac_calibrate(&nine.m), 256 * std::cos(M_PI / 4), 8) << "below ten frames the neighbours are used";
}

TEST(AcCalibrate, NoQualifyingPixelGivesNoMeasurement)
{
    Intens dark(30, 30, 5);
    // Every sample is 3, so four of them add up to 12.
    dark.fringes(3.0, 0.0, M_PI / 2, tilt);  // a + b + c + d below 15
    EXPECT_EQ(ac_calibrate(&dark.m), AC_SFACTOR_NONE);
    Intens flat(30, 30, 5);
    // Samples run from 98 to 102: bright enough, but with a swing of 4 at most.
    flat.fringes(100.0, 2.0, M_PI / 2, tilt);  // too little swing
    EXPECT_EQ(ac_calibrate(&flat.m), AC_SFACTOR_NONE);
    Intens four(30, 30, 4);
    four.fringes(120.0, 80.0, M_PI / 2, tilt);
    EXPECT_EQ(ac_calibrate(&four.m), AC_SFACTOR_NONE) << "four frames cannot give five values";
}

TEST(Magvert, TheFourFrameModes)
{
    // With phase 0 everywhere the frames hold 170, 120, 70, 120 and 170. Mode 0 gives (170 + 120 +
    // 70 + 120) / 4 = 120, and mode 1 gives the swing 170 - 70 = 100.
    Intens in(20, 10, 5);
    in.fringes(120.0, 50.0, M_PI / 2, [](int, int) { return 0.0; });
    Map map(20, 10);
    double mean = 0;
    EXPECT_EQ(magvert(&in.m, &map.m, 0, &mean), 0);
    EXPECT_EQ(map.at(3, 4), 120);
    EXPECT_DOUBLE_EQ(mean, 120.0);
    EXPECT_EQ(magvert(&in.m, &map.m, 1, &mean), 0);
    EXPECT_EQ(map.at(3, 4), 100);
    EXPECT_DOUBLE_EQ(mean, 100.0);
    EXPECT_EQ(magvert(&in.m, &map.m, 2, &mean), 0);
    EXPECT_EQ(map.at(3, 4), 0);
    EXPECT_EQ(magvert(&in.m, &map.m, 3, &mean), ERR_INVALID_PARAM);
}

TEST(Magvert, ThePixelsWhoseValuesOrTo65535AreInvalid)
{
    Intens in(2, 1, 5);
    in.fringes(100.0, 0.0, 0.0, [](int, int) { return 0.0; });
    // Neither value is 65535 by itself, but 0x8000 | 0x7FFF is 0xFFFF, which marks pixel 0 as
    // invalid. Pixel 1 keeps its value and alone determines the mean.
    in.at(0, 0, 0) = 0x8000;
    in.at(2, 0, 0) = 0x7FFF;
    Map map(2, 1);
    double mean = 0;
    EXPECT_EQ(magvert(&in.m, &map.m, 0, &mean), 0);
    EXPECT_EQ(map.at(0, 0), MT_MAP32_NODATA);
    EXPECT_EQ(map.at(1, 0), 100);
    EXPECT_DOUBLE_EQ(mean, 100.0);
    in.at(0, 1, 0) = 65535;
    EXPECT_EQ(magvert(&in.m, &map.m, 0, &mean), 0);
    EXPECT_DOUBLE_EQ(mean, 0.0) << "with no valid pixel the mean divides by 1";
}

TEST(Magvert, TheEightFrameForm)
{
    // Ten frames select the form that works on eighth steps, where modes from -2 to 4 are
    // accepted; with five frames mode 3 is already an error.
    Intens in(16, 8, 10);
    in.fringes(1000.0, 400.0, M_PI / 4, tilt);
    Map map(16, 8);
    double mean = 0;
    EXPECT_EQ(magvert(&in.m, &map.m, 0, &mean), 0);
    EXPECT_NEAR(mean, 1000.0, 1.0);
    EXPECT_EQ(magvert(&in.m, &map.m, 1, &mean), 0);
    EXPECT_NEAR(mean, 800.0, 3.0) << "first harmonic: twice the amplitude";
    EXPECT_NEAR(map.at(5, 5), 800, 3);
    // The signal is a pure first harmonic, so these modes see little more than rounding residue.
    for (int32_t mode : {-2, 2, 3, 4}) {
        EXPECT_EQ(magvert(&in.m, &map.m, mode, &mean), 0);
        EXPECT_LT(mean, 5.0) << "no other harmonic in mode " << mode;
    }
    EXPECT_EQ(magvert(&in.m, &map.m, -1, &mean), 0);
    EXPECT_GT(mean, 500.0) << "pairs of eighth steps as quarter steps still modulate";
    EXPECT_EQ(magvert(&in.m, &map.m, 5, &mean), ERR_INVALID_PARAM);
}

TEST(Magvert, TooFewFramesAndMismatchedWindows)
{
    scratch::CapturePrint print;
    Intens four(4, 4, 4);
    Map map(4, 4);
    // A marker: with four frames magvert prints its message and returns 0, yet must not write to
    // the map.
    map.at(1, 1) = 77;
    double mean = 1.0;
    EXPECT_EQ(magvert(&four.m, &map.m, 0, &mean), 0);
    EXPECT_EQ(print.text(), "Magvert cannot do 4 buckets\n");
    EXPECT_EQ(map.at(1, 1), 77);
    Map other(4, 3);
    Intens five(4, 4, 5);
    EXPECT_EQ(magvert(&five.m, &other.m, 0, &mean), ERR_WINDOWS_MISMATCHED);
}

TEST(DgTools, TheLineSpectrumFindsTheFringeFrequency)
{
    // The transform covers 512 of the 600 samples, so its last usable bin is 512 / 2 - 1 = 255.
    // The 40.5 cycles fall between two bins, so the peak has to be interpolated to come within
    // 0.3.
    Intens in(600, 40, 1, 65535);
    for (int x = 0; x < 600; ++x)
        for (int y = 0; y < 40; ++y)
            in.at(0, x, y) = static_cast<uint16_t>(1000 + 500 * std::cos(2 * M_PI * x * 40.5 / 512.0));
    std::vector<float> work(1024);
    int32_t last = 0;
    double peak = 0;
    EXPECT_EQ(dg_line_fft(&in.m, 0, &last, &peak, work.data()), 0);
    EXPECT_EQ(last, 255);
    EXPECT_NEAR(peak, 40.5, 0.3);
    EXPECT_EQ(work[0], 0.0f);

    scratch::CapturePrint print;
    EXPECT_EQ(dg_line_fft(&in.m, 1, &last, &peak, work.data()), 1) << "a column of 40 is too short";
    EXPECT_EQ(print.text(), "Line length < 128, too short for fft\n");

    // Row 20 is the middle one of 40 and the row dg_line_fft examines here; saturated samples in
    // it alone are enough for the refusal.
    for (int x = 0; x < 100; ++x)
        in.at(0, 100 + x, 20) = 65535;
    EXPECT_EQ(dg_line_fft(&in.m, 0, &last, &peak, work.data()), 1) << "more than a sixth saturated";
}

TEST(DgTools, TheLargestLocalMaximaInAscendingOrder)
{
    // The local maxima are 5, 8, 7 and 6 at indices 3, 5, 8 and 10; the flat pair of nines at the
    // start does not count. The three largest are returned as indices in ascending order, not by
    // height.
    const float values[] = {9, 9, 1, 5, 2, 8, 3, 3, 7, 1, 6, 0};
    int32_t peaks[3] = {};
    EXPECT_EQ(dg_find_peaks(values, 12, 3, peaks), 0);
    EXPECT_EQ(peaks[0], 5);
    EXPECT_EQ(peaks[1], 8);
    EXPECT_EQ(peaks[2], 10);
    int32_t more[6] = {};
    // Four maxima for six slots leave two zeros, so the sorted result is 0, 0, 3, 5, 8, 10.
    dg_find_peaks(values, 12, 6, more);
    EXPECT_EQ(more[0], 0) << "empty slots sort first";
    EXPECT_EQ(more[2], 3);
    // The comparison returns just the sign: 3 against -4 gives 1, not the difference 7.
    int a = 3, b = -4;
    EXPECT_EQ(dg_cmp_int(&a, &b), 1);
    EXPECT_EQ(dg_cmp_int(&b, &a), -1);
    EXPECT_EQ(dg_cmp_int(&a, &a), 0);
}

TEST(DgTools, DarkFrames)
{
    scratch::CapturePrint print;
    Intens in(10, 10, 1, 65535);
    in.fringes(20.0, 0.0, 0.0, tilt);
    // The exact average is (99 * 20 + 23) / 100 = 20.03, reported as the whole number 20.
    in.at(0, 0, 0) = 23;
    int32_t mean = -1;
    EXPECT_EQ(dg_dark_average(&in.m, &mean), 0);
    EXPECT_EQ(mean, 20);
    for (int i = 0; i < 41; ++i)
        in.at(0, i % 10, i / 10) = 0;
    EXPECT_EQ(dg_dark_average(&in.m, &mean), 1);
    EXPECT_EQ(mean, 0);
    // Covers the same 41 pixels, so no zeros remain and the saturation check is the one that
    // reports.
    for (int i = 0; i < 41; ++i)
        in.at(0, i % 10, i / 10) = 65535;
    EXPECT_EQ(dg_dark_average(&in.m, &mean), 1);
    EXPECT_EQ(mean, 65535);
    // The saturated pixels are still there, but just the count message is added: this check comes
    // before the pixels are judged.
    in.m.max_value = 255;
    EXPECT_EQ(dg_dark_average(&in.m, &mean), 1);
    EXPECT_EQ(print.text(), "Bad Dark data, 41 zeroes\nBad Dark data, 41 saturated\ndark average count must be 1\n");
}

TEST(DgTools, NormalisationByModulation)
{
    Map data(4, 1), mod(4, 1);
    // One case per pixel: a valid value, one already without data, one whose modulation of 10
    // merely equals the threshold, and one too large. The results replace the data in place.
    int32_t d[] = {100, MT_MAP32_NODATA, 100, 70000};
    int32_t m[] = {60, 60, 10, 60};
    for (int i = 0; i < 4; ++i) {
        data.at(i, 0) = d[i];
        mod.at(i, 0) = m[i];
    }
    EXPECT_EQ(dg_normalize_by_mod(10, &mod.m, &data.m), 0);
    EXPECT_EQ(data.at(0, 0), 1000);
    EXPECT_EQ(data.at(1, 0), MT_MAP32_NODATA);
    EXPECT_EQ(data.at(2, 0), MT_MAP32_NODATA) << "modulation not above the threshold";
    EXPECT_EQ(data.at(3, 0), MT_MAP32_NODATA) << "a value beyond 65535";
    Map other(3, 1);
    EXPECT_EQ(dg_normalize_by_mod(10, &other.m, &data.m), ERR_WINDOWS_MISMATCHED);
}

TEST(DgTools, TheBadPixelListTakesEachPixelOnce)
{
    sysInfo si{};
    // A point of (-1, -1) marks a free slot.
    for (wn_point_t &p : si.cameraBad)
        p = {-1, -1};
    EXPECT_EQ(dg_add_bad_pixel(&si, 5, 6), 0);
    EXPECT_EQ(dg_add_bad_pixel(&si, 5, 6), 0);
    EXPECT_EQ(si.cameraBad[1].x, -1) << "no second copy";
    // Slot 0 already holds (5, 6), so these CAMERA_BAD_MAX - 1 distinct points fill the list
    // exactly.
    for (int i = 1; i < CAMERA_BAD_MAX; ++i)
        EXPECT_EQ(dg_add_bad_pixel(&si, static_cast<int16_t>(i), 0), 0);
    EXPECT_EQ(dg_add_bad_pixel(&si, 99, 99), 1);
    // A pixel already listed is accepted even when the list is full, so the search for duplicates
    // must come before the test for room.
    EXPECT_EQ(dg_add_bad_pixel(&si, 5, 6), 0);
}

}  // namespace
