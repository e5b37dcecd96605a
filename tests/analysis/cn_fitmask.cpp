// Tests of the connect fit masks: Savitzky-Golay line filters, histograms, peak limits and map utilities.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "analysis/cn_fitmask.h"
#include "analysis/cn_maputil.h"
#include "analysis/cn_search.h"
#include "analysis/sgolay.h"
#include "core/err.h"
#include "core/matrix.h"
#include "support/maps.h"

namespace {

using testmaps::Map16;
using testmaps::Map32;

constexpr int32_t kNoData = MT_MAP32_NODATA;
constexpr float NV = MT_PAIR_NODATA;

// Holds the points and a vector header that points into them, so the filters work in place and y()
// reads their result. A copied Line would still point at the original's points, so use each one
// where it was made.
struct Line {
    std::vector<mt_pair_t> p;
    mt_vector_t v{};
    explicit Line(const std::vector<float> &y) : p(y.size())
    {
        for (size_t i = 0; i < y.size(); ++i)
            p[i] = mt_pair_t{static_cast<float>(i), y[i]};
        v = mt_vector_t{static_cast<uint32_t>(p.size()), static_cast<uint32_t>(p.size()), p.data()};
    }
    float y(size_t i) const { return p[i].y; }
};

TEST(SavitzkyGolay, FirstDerivativeOfARamp)
{
    std::vector<float> y(12);
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = static_cast<float>(i);
    Line l(y);
    // A window of 5 needs two neighbours on each side, so points 0, 1, 10 and 11 of the twelve get
    // no value.
    ASSERT_EQ(sg_filter_line(&l.v, 5, 1), 0);
    EXPECT_EQ(l.y(0), NV);
    EXPECT_EQ(l.y(1), NV);
    for (size_t i = 2; i + 2 < y.size(); ++i)
        EXPECT_FLOAT_EQ(l.y(i), 1.0f) << i;
    EXPECT_EQ(l.y(10), NV);
    EXPECT_EQ(l.y(11), NV);
}

// Each table must be exact on the polynomials its fit reproduces: smoothing keeps cubics
// (window 5 and up), the first derivative of a quadratic, the second of a cubic, the third
// of a cubic — checked against the derivatives written out by hand.
TEST(SavitzkyGolay, TablesAreExactOnPolynomials)
{
    const auto f = [](double x) { return 3.0 - 2.0 * x + 0.5 * x * x - 0.05 * x * x * x; };
    const std::function<double(double)> deriv[4] = {
        [](double x) { return 3.0 - 2.0 * x + 0.5 * x * x - 0.05 * x * x * x; },
        [](double x) { return -2.0 + x - 0.15 * x * x; },
        [](double x) { return 1.0 - 0.3 * x; },
        [](double) { return -0.3; },
    };
    // Covers smoothing and three derivatives with each odd window from 5 to 15. The positions are
    // centred, x running from -15 to 14, which keeps the cubic's values small enough for float
    // input.
    for (int order = 0; order <= 3; ++order)
        for (int w = 5; w <= 15; w += 2) {
            std::vector<float> y(30);
            for (size_t i = 0; i < y.size(); ++i)
                y[i] = static_cast<float>(f(static_cast<double>(i) - 15.0));
            // The first derivative comes from a linear fit: exact for quadratics only.
            if (order == 1)
                for (size_t i = 0; i < y.size(); ++i) {
                    const double x = static_cast<double>(i) - 15.0;
                    y[i] = static_cast<float>(3.0 - 2.0 * x + 0.5 * x * x);
                }
            Line l(y);
            ASSERT_EQ(sg_filter_line(&l.v, w, order), 0);
            // Only points with a full window are compared; the widest, 15, leaves indices 7 to 22.
            for (int i = w / 2; i < 30 - w / 2; ++i) {
                const double x = i - 15.0;
                const double expect = order == 1 ? -2.0 + x : deriv[order](x);
                // The tolerance is absolute near zero and grows with the expected value, to allow
                // for float rounding.
                EXPECT_NEAR(l.y(i), expect, 1e-3 * (1 + std::fabs(expect))) << "order " << order << " w " << w;
            }
        }
    // The three-point rows as given: (-1, 3, -1), (-1, 0, 1)/2, (1, -2, 1).
    Line s({1, 2, 4, 8});
    ASSERT_EQ(sg_filter_line(&s.v, 3, 0), 0);
    EXPECT_FLOAT_EQ(s.y(1), -1 + 6 - 4);
    EXPECT_FLOAT_EQ(s.y(2), -2 + 12 - 8);
    Line d({1, 2, 4, 8});
    ASSERT_EQ(sg_filter_line(&d.v, 3, 1), 0);
    // Half the difference of the outer neighbours: (4 - 1) / 2.
    EXPECT_FLOAT_EQ(d.y(1), 1.5f);
    Line c({1, 2, 4, 8});
    ASSERT_EQ(sg_filter_line(&c.v, 3, 2), 0);
    // At index 2 the neighbours are 2, 4 and 8, so 2 - 2 x 4 + 8 = 2.
    EXPECT_FLOAT_EQ(c.y(2), 2.0f);
}

TEST(SavitzkyGolay, NoValueSpreadsOverItsWindow)
{
    std::vector<float> y(15, 7.0f);
    y[7] = NV;
    Line l(y);
    ASSERT_EQ(sg_filter_line(&l.v, 5, 0), 0);
    for (int i = 0; i < 15; ++i) {
        // With two points on each side, the gap at 7 blanks 5 to 9, and the line's ends blank 0,
        // 1, 13 and 14.
        const bool covered = i < 2 || i > 12 || std::abs(i - 7) <= 2;
        if (covered) {
            EXPECT_EQ(l.y(i), NV) << i;
        } else {
            EXPECT_FLOAT_EQ(l.y(i), 7.0f) << i;
        }
    }
}

TEST(SavitzkyGolay, WindowAndOrderLimits)
{
    Line l(std::vector<float>(20, 1.0f));
    // Two kinds of refusal are kept apart: an even window or an unsupported order is an invalid
    // parameter, while windows of 1 and 17, and a third derivative from three points, are out of
    // range.
    EXPECT_EQ(sg_filter_line(&l.v, 4, 0), ERR_INVALID_PARAM);
    EXPECT_EQ(sg_filter_line(&l.v, 1, 0), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(sg_filter_line(&l.v, 17, 0), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(sg_filter_line(&l.v, 3, 3), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(sg_filter_line(&l.v, 5, 4), ERR_INVALID_PARAM);
    // A line no longer than its window succeeds but comes back without values, even at point 2,
    // which has two neighbours on each side.
    Line shortl({1, 2, 3, 4, 5});
    ASSERT_EQ(sg_filter_line(&shortl.v, 5, 0), 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(shortl.y(i), NV);
}

TEST(SavitzkyGolay, RowsAndColumnsOfAMap)
{
    Map32 in(8, 8), rows(8, 8, 0), cols(8, 8, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            in.at(x, y) = 10 * x + 3 * y;
    // The map rises by 10 per column and 3 per row, so a mix-up of the two directions would show
    // in the values.
    ASSERT_EQ(sg_filter_rows(&in.m, &rows.m, 5, 1), 0);
    ASSERT_EQ(sg_filter_columns(&in.m, &cols.m, 5, 1), 0);
    EXPECT_EQ(rows.at(3, 0), 10);
    EXPECT_EQ(rows.at(1, 0), kNoData);
    EXPECT_EQ(cols.at(0, 4), 3);
    // Row 6 of 8 has only one row below it, so its window is incomplete.
    EXPECT_EQ(cols.at(0, 6), kNoData);
    // An output map of another size is refused.
    Map32 other(8, 7, 0);
    EXPECT_EQ(sg_filter_rows(&in.m, &other.m, 5, 1), ERR_IMPROPER_WINDOW);
}

TEST(Histogram, SharesEachValueBetweenTwoBins)
{
    Map32 m(2, 1);
    m.at(0, 0) = 109;  // (109 - 100) / 4 = 2.25
    // (136 - 100) / 4 is 9 with no remainder, so the whole count stays in bin 9 and nothing is
    // shared past the end.
    m.at(1, 0) = 100 + 4 * 9;  // exactly the last bin
    mt_vector_t h;
    ASSERT_EQ(cn_map_histogram(&m.m, 10, 100, 4.0, &h), 0);
    auto *p = static_cast<mt_pair_t *>(h.data);
    EXPECT_FLOAT_EQ(p[2].y, 0.75f);
    EXPECT_FLOAT_EQ(p[3].y, 0.25f);
    EXPECT_FLOAT_EQ(p[9].y, 1.0f);
    // The x of a pair is the bin's index, not the map value 120 at which that bin starts.
    EXPECT_FLOAT_EQ(p[5].x, 5.0f);
    // The histogram's pairs are allocated by the call and released by the caller.
    mt_free_pairs(&h);
}

TEST(Histogram, SlopeFilterAndPeakRange)
{
    Line hist({0, 0, 1, 4, 9, 4, 1, 0, 0});
    mt_vector_t slope;
    // A window as long as the nine-bin histogram is refused.
    EXPECT_EQ(cn_slope_filter(&hist.v, &slope, 9), ERR_PARAM_OUT_OF_RANGE);
    ASSERT_EQ(cn_slope_filter(&hist.v, &slope, 3), 0);
    auto *s = static_cast<mt_pair_t *>(slope.data);
    EXPECT_FLOAT_EQ(s[0].y, 0.0f);
    // The slope is the plain difference of the two neighbouring bins, not halved: bin 4 less bin
    // 2.
    EXPECT_FLOAT_EQ(s[3].y, 9.0f - 1.0f);
    EXPECT_FLOAT_EQ(s[4].y, 0.0f);
    int32_t peak = -1;
    // The counts rise up to bin 4 and fall after it, so the slope is 0 there, between 8 and -8.
    cn_find_peak(&hist.v, &slope, 3, 0, 0, &peak);
    EXPECT_EQ(peak, 4);
    int32_t a = 0, b = 0;
    // The exact width is left open: the range must reach at least one bin to each side and be
    // symmetric about the peak.
    ASSERT_EQ(cn_peak_range(&hist.v, 4, 2.0, &a, &b), 0);
    EXPECT_LE(a, 3);
    EXPECT_GE(b, 5);
    EXPECT_EQ(b - 4, 4 - a);
    // Bin 0 has a count of 0, so there is no peak to measure from.
    EXPECT_EQ(cn_peak_range(&hist.v, 0, 2.0, &a, &b), ERR_ALL_BAD_DATA);
    mt_free_pairs(&slope);
}

TEST(Histogram, LimitsExcludeOutliers)
{
    Map32 in(40, 40), out(40, 40, 0);
    std::mt19937 rng(7);
    std::normal_distribution<double> n(5000.0, 60.0);
    // Every 50th pixel is an outlier, 32 of the 1600. The limits must bracket 5000 within 400, far
    // from 20000; the bounds are loose because the numbers drawn from a normal distribution can
    // differ between standard libraries even with a fixed seed.
    for (int i = 0; i < 1600; ++i)
        in.data()[i] = i % 50 == 0 ? 20000 : static_cast<int32_t>(n(rng));
    int32_t lo = 0, hi = 0;
    ASSERT_EQ(cn_histogram_limits(&in.m, &out.m, 1, CN_HIST_COPY, 5, 2.0, &lo, &hi), 0);
    EXPECT_GT(lo, 4600);
    EXPECT_LT(lo, 5000);
    EXPECT_GT(hi, 5000);
    EXPECT_LT(hi, 5400);
    // The 4 takes the place of CN_HIST_COPY and is not an accepted mode.
    EXPECT_EQ(cn_histogram_limits(&in.m, &out.m, 1, 4, 5, 2.0, &lo, &hi), ERR_PARAM_OUT_OF_RANGE);
}

TEST(FitMask, ConstantGradientAndNarrowRegionHaveNoMask)
{
    // A plane: every gradient pixel has one value, so the histogram is empty.
    Map32 conn(20, 20), labels(20, 20, 3), mask(20, 20, -2);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            conn.at(x, y) = 40 * x;
    // Starts at -1 so that the check for 0 proves the count is written even when the call fails.
    int32_t count = -1;
    EXPECT_EQ(cn_region_fit_mask(&conn.m, &labels.m, 3, &mask.m, &count, nullptr), ERR_ALL_BAD_DATA);
    EXPECT_EQ(count, 0);
    // A region five pixels wide leaves no gradient pixel.
    Map32 narrow(5, 20, 1), nlab(5, 20, 3), nmask(5, 20, -2);
    EXPECT_EQ(cn_region_fit_mask(&narrow.m, &nlab.m, 3, &nmask.m, &count, nullptr), ERR_ALL_BAD_DATA);
    // Label 9 occurs nowhere in the label map; an absent region gives the same error as one
    // without usable pixels.
    EXPECT_EQ(cn_region_fit_mask(&narrow.m, &nlab.m, 9, &nmask.m, &count, nullptr), ERR_ALL_BAD_DATA);
}

TEST(FitMask, KeepsTheMainGradientPeak)
{
    // A tilt with random curvature noise and a few steep pixels.
    Map32 conn(30, 30), labels(30, 30, 5), mask(30, 30, -2);
    std::mt19937 rng(3);
    std::normal_distribution<double> n(0.0, 3.0);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            conn.at(x, y) = 100 * x + 50 * y + static_cast<int32_t>(n(rng)) + ((x == 15 && y == 15) ? 3000 : 0);
    int32_t count = 0;
    ASSERT_EQ(cn_region_fit_mask(&conn.m, &labels.m, 5, &mask.m, &count, nullptr), 0);
    EXPECT_GT(count, 400);
    // 26 x 26 = 676 is the map less a border two pixels wide. The count must stay below it,
    // because the steep pixels have to drop out as well.
    EXPECT_LT(count, 26 * 26);
    // The step's neighbours along its row and column see a steep gradient and are out.
    EXPECT_NE(mask.at(13, 15), 5);
    // Both checked pixels lie two steps from the raised one at (15, 15), one along its row and one
    // along its column.
    EXPECT_NE(mask.at(15, 17), 5);
    EXPECT_EQ(mask.at(10, 10), 5);
    EXPECT_EQ(mask.at(0, 0), CN_LABEL_NONE);  // no gradient at the border
}

TEST(FitMaskMapUtil, CountsMeansClipsAndGradients)
{
    // A new map starts without values, so only the two pixels set below count: their mean is (-6 +
    // 2) / 2 = -2 and the mean of their sizes is 4.
    Map32 m(4, 1);
    m.at(1, 0) = -6;
    m.at(2, 0) = 2;
    int32_t count = 0;
    double mean = 0;
    ASSERT_EQ(mt_count_valid(&m.m, nullptr, &count), 0);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(mt_mean_valid(&m.m, nullptr, &mean), 0);
    EXPECT_DOUBLE_EQ(mean, -2.0);
    ASSERT_EQ(mt_mean_abs_valid(&m.m, nullptr, &mean), 0);
    EXPECT_DOUBLE_EQ(mean, 4.0);
    Window w{0, 0, 1, 1};
    EXPECT_EQ(mt_mean_valid(&m.m, &w, &mean), ERR_ALL_BAD_DATA);
    // The mean is reset on failure; it held 4 from the call before.
    EXPECT_EQ(mean, 0.0);
    // Columns 3 and 4 of a map four wide: a window that sticks out is refused, not trimmed.
    Window outside{3, 0, 2, 1};
    EXPECT_EQ(mt_count_valid(&m.m, &outside, &count), ERR_IMPROPER_WINDOW);
    // The no-data mark cannot serve as a limit.
    EXPECT_EQ(mt_clip_above(&m.m, nullptr, kNoData), ERR_INVALID_PARAM);
    ASSERT_EQ(mt_clip_below(&m.m, nullptr, 0), 0);
    // Clipping removes the value; it does not raise it to the limit.
    EXPECT_EQ(m.at(1, 0), kNoData);
    EXPECT_EQ(m.at(2, 0), 2);

    Map32 g(3, 3, 0), d(3, 3, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            g.at(x, y) = 10 * x + 100 * y;
    ASSERT_EQ(mt_diff_gradient(&g.m, &d.m), 0);
    EXPECT_EQ(d.at(1, 1), 400);  // the larger of 2 * 20 and 2 * 200
    // On the top row only the column direction has both neighbours, giving 2 x 20. The left edge
    // likewise has only the row direction, and a corner has neither.
    EXPECT_EQ(d.at(1, 0), 40);
    EXPECT_EQ(d.at(0, 1), 400);
    EXPECT_EQ(d.at(0, 0), kNoData);
    Map32 other(3, 2);
    EXPECT_EQ(mt_diff_gradient(&g.m, &other.m), ERR_IMPROPER_WINDOW);
}

TEST(FitMaskMapUtil, CopyByLabelAndLabelValid)
{
    Map32 src(3, 2, 0), labels(3, 2, -2), dst(3, 2);
    // The values 1 to 6 run row by row, so each copied value tells which pixel it came from.
    for (int i = 0; i < 6; ++i)
        src.data()[i] = i + 1;
    labels.at(0, 0) = 6;
    labels.at(1, 0) = 7;
    labels.at(2, 1) = 2;
    ASSERT_EQ(mt_copy_by_label(&src.m, nullptr, &labels.m, 6, MT_LABEL_EQUAL, &dst.m), 0);
    EXPECT_EQ(dst.at(0, 0), 1);
    // Pixels that do not match are written as no data.
    EXPECT_EQ(dst.at(1, 0), kNoData);
    ASSERT_EQ(mt_copy_by_label(&src.m, nullptr, &labels.m, 6, MT_LABEL_ALL_BITS, &dst.m), 0);
    EXPECT_EQ(dst.at(1, 0), 2);  // 7 has both bits of 6
    ASSERT_EQ(mt_copy_by_label(&src.m, nullptr, &labels.m, 2, MT_LABEL_ANY_BIT, &dst.m), 0);
    EXPECT_EQ(dst.at(2, 1), 6);
    // The label -2 has the bit of 2 set in two's complement, so a bare bit test would match it; it
    // has to be excluded explicitly.
    EXPECT_EQ(dst.at(0, 1), kNoData);  // no region never matches
    EXPECT_EQ(mt_copy_by_label(&src.m, nullptr, &labels.m, 2, 4, &dst.m), ERR_INVALID_PARAM);

    Map32 marks(3, 2, -2);
    // dst still holds the any-bit copy, with values at (0, 0), (1, 0) and (2, 1). Those pixels are
    // marked 9 and the others keep their label.
    ASSERT_EQ(mt_label_valid(&dst.m, nullptr, &marks.m, 9), 0);
    EXPECT_EQ(marks.at(0, 0), 9);
    EXPECT_EQ(marks.at(0, 1), -2);
    mt_matrix_t empty;
    mt_init_map32(&empty);
    // A map that was initialised but given no pixels is refused.
    EXPECT_EQ(mt_label_valid(&dst.m, nullptr, &empty, 9), ERR_INVALID_PARAM);
}

}  // namespace
