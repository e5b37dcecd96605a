// Tests of connect: region search, unwrapping, discontinuity handling, ordering, joining and results.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/cn_discon.h"
#include "analysis/cn_join.h"
#include "analysis/connect.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/matrix.h"
#include "support/scratch.h"
#include "support/maps.h"

namespace {

using testmaps::Map16;
using testmaps::Map32;

constexpr int32_t kCnInvalid = CN_INVALID;
constexpr int32_t P_HI = 32768;  // period of phase_res 1

// A 32-bit map owning its data.
cn_params_t defaults()
{
    cn_params_t p{};
    p.phase_res = 1;
    p.min_area_pixels = 7;
    p.max_area_pixels = 0x7FFFFFFF;
    p.discon_action = CN_DELETE_DISCONTINUITIES;
    p.discon_filter = 60.0f;
    p.order_by_size = 1;
    return p;
}

int g_abort_after = -1;  // polls answered 0 before a stop is reported; -1 never
int counting_abort(void *)
{
    if (g_abort_after < 0)
        return 0;
    return g_abort_after-- == 0;
}

class Connect : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_abort_after = -1;
        saved_abort_ = u_abort_hook;
        u_abort_hook = counting_abort;
    }
    void TearDown() override
    {
        u_abort_hook = saved_abort_;
        cn_free_result(&result);
    }
    int run(Map32 &in, Map32 &out, cn_params_t &p, mt_matrix_t *labels = nullptr)
    {
        cn_free_result(&result);
        return cn_fconn(&in.m, &out.m, &p, &result, labels);
    }
    cn_result_t result{};
    scratch::CapturePrint print_;
    u_abort_fn saved_abort_{};
};

// Wrapped value of a phase in counts.
int32_t wrap(int64_t v, int32_t P = P_HI)
{
    return static_cast<int32_t>(((v % P) + P) % P);
}

TEST_F(Connect, MapWithoutValidPixelGivesNoRegion)
{
    Map32 in(4, 3), out(4, 3, 0);
    cn_params_t p = defaults();
    EXPECT_EQ(run(in, out, p), 0);
    EXPECT_EQ(result.n_regions, 0u);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(out.data()[i], kCnInvalid);
    EXPECT_EQ(p.discon_filter, 0.0f);
    EXPECT_EQ(print_.text(), "");
}

TEST_F(Connect, WrappingRampComesOutContinuousFromFirstPixel)
{
    // +P/4 per pixel along rows, +P/8 down columns, stored modulo P, first valid pixel keeps its value.
    const int W = 20, H = 6;
    Map32 in(W, H), out(W, H, 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            in.at(x, y) = wrap(1000 + x * (P_HI / 4) + y * (P_HI / 8));
    in.at(0, 0) = kCnInvalid;  // first valid pixel in raster order is (1, 0)
    cn_params_t p = defaults();
    ASSERT_EQ(run(in, out, p), 0);
    ASSERT_EQ(result.n_regions, 1u);
    EXPECT_EQ(out.at(1, 0), in.at(1, 0));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (x || y) {
                EXPECT_EQ(out.at(x, y), in.at(1, 0) + (x - 1) * (P_HI / 4) + y * (P_HI / 8)) << x << "," << y;
            }
    EXPECT_EQ(result.regions[0].npoints, W * H - 1);
}

TEST_F(Connect, DiagonalNeighboursAreSeparateRegions)
{
    Map32 in(3, 3, {5, kCnInvalid, kCnInvalid, kCnInvalid, 7, kCnInvalid, kCnInvalid, kCnInvalid, 9}), out(3, 3, 0);
    cn_params_t p = defaults();
    p.min_area_pixels = 1;
    p.type = CN_JOIN_NONE;
    ASSERT_EQ(run(in, out, p), 0);
    EXPECT_EQ(result.n_regions, 3u);
    EXPECT_EQ(out.at(0, 0), 5);
    EXPECT_EQ(out.at(1, 1), 7);
    EXPECT_EQ(out.at(2, 2), 9);
}

TEST_F(Connect, SmallRegionIsDroppedAndItsNumberReused)
{
    // A 6-pixel region (2x3) at the left, a 9-pixel region (3x3) at the right.
    const int W = 8, H = 3;
    Map32 in(W, H), out(W, H, 0);
    for (int y = 0; y < H; ++y) {
        in.at(0, y) = in.at(1, y) = 100;
        in.at(4, y) = in.at(5, y) = in.at(6, y) = 200;
    }
    Map16 labels(0, 0, W, H);
    cn_params_t p = defaults();
    ASSERT_EQ(run(in, out, p, &labels.m), 0);
    ASSERT_EQ(result.n_regions, 1u);
    EXPECT_EQ(result.regions[0].region, 0u);
    EXPECT_EQ(result.regions[0].npoints, 9);
    EXPECT_EQ(out.at(0, 0), kCnInvalid);
    EXPECT_EQ(labels.at(0, 0), 0x8000);
    EXPECT_EQ(labels.at(5, 1), 0);
    EXPECT_EQ(out.at(5, 1), 200);
}

TEST_F(Connect, ImproperWindowIsRefusedAndReported)
{
    Map32 in(Window{0, 0, 10, 10}, 0), out(Window{5, 5, 10, 10}, 0);
    cn_params_t p = defaults();
    EXPECT_EQ(run(in, out, p), ERR_IMPROPER_WINDOW);
    EXPECT_EQ(p.discon_filter, 0.0f);
    EXPECT_EQ(print_.text(), std::string("cn_fconn: ") + err_name(ERR_IMPROPER_WINDOW) + "\n");
    EXPECT_EQ(out.data()[0], 0);
}

TEST_F(Connect, FilterLevelOutOfRangeIsRefused)
{
    Map32 in(4, 4, 0), out(4, 4, 0);
    for (float level : {-1.0f, 100.5f, NAN}) {
        cn_params_t p = defaults();
        p.discon_filter = level;
        EXPECT_EQ(run(in, out, p), ERR_PARAM_OUT_OF_RANGE);
        EXPECT_EQ(p.discon_filter, 0.0f);
    }
}

TEST_F(Connect, PreFilterAbove100IsBadParam)
{
    Map32 in(4, 4, 0), out(4, 4, 0);
    cn_params_t p = defaults();
    p.pre_filter = 150.0f;
    EXPECT_EQ(run(in, out, p), ERR_BAD_PARAM);
}

TEST_F(Connect, OutputWindowInsideInputAndResultBoxesInMapCoordinates)
{
    // Input covers (10,20)+12x8, output the inner (12,21)+8x6; two 3-wide bars.
    Map32 in(Window{10, 20, 12, 8}, kCnInvalid), out(Window{12, 21, 8, 6}, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x)
            if (x < 5 || x >= 8)
                in.at(x, y) = 50 * x + 7 * y;
    cn_params_t p = defaults();
    p.type = CN_JOIN_NONE;
    ASSERT_EQ(run(in, out, p), 0);
    ASSERT_EQ(result.n_regions, 2u);
    // Output column c is input column c + 2, row r is input row r + 1.
    EXPECT_EQ(out.at(0, 0), in.at(2, 1));
    EXPECT_EQ(out.at(3, 0), kCnInvalid);
    const cn_region_t &a = result.regions[0];
    const cn_region_t &b = result.regions[1];
    EXPECT_EQ(a.npoints, 18);
    EXPECT_EQ(b.npoints, 12);
    EXPECT_EQ(a.xmin, 12);
    EXPECT_EQ(a.xmax, 14);
    EXPECT_EQ(b.xmin, 18);
    EXPECT_EQ(b.xmax, 19);
    for (const cn_region_t *r : {&a, &b}) {
        EXPECT_EQ(r->ymin, 21);
        EXPECT_EQ(r->ymax, 26);
    }
}

// A 2x2 loop whose wrapped differences add up to one period: a residue the pre-filter
// (which never tests corners) cannot remove.
void residue_block(Map32 &in, int x, int y, int32_t P = P_HI)
{
    in.at(x, y) = 0;
    in.at(x + 1, y) = static_cast<int32_t>(0.3 * P);
    in.at(x + 1, y + 1) = static_cast<int32_t>(0.6 * P);
    in.at(x, y + 1) = static_cast<int32_t>(0.9 * P);
}

TEST_F(Connect, PersistentDiscontinuityRaisesFilterUntilItCannot)
{
    Map32 in(2, 2), out(2, 2, 0);
    residue_block(in, 0, 0);
    cn_params_t p = defaults();
    p.min_area_pixels = 1;
    EXPECT_EQ(run(in, out, p), ERR_EXITED_WITH_DISCONTINUITY);
    // 60, 76, 85.6, 91.36, 94.816, 96.8896, 98.13376, 98.880256; the next step is below 0.5.
    EXPECT_NEAR(p.discon_filter, 98.880256, 1e-4);
    EXPECT_EQ(result.n_regions, 1u);  // found, not joined
    EXPECT_EQ(print_.text(), std::string("cn_fconn: ") + err_name(ERR_EXITED_WITH_DISCONTINUITY) + "\n");
}

TEST_F(Connect, FilterLevelSequence)
{
    float level = -1.0f, filter = 60.0f;
    std::vector<float> seen;
    while (cn_raise_filter_level(&level, &filter))
        seen.push_back(level);
    const std::vector<double> expect = {60, 76, 85.6, 91.36, 94.816, 96.8896, 98.13376, 98.880256};
    ASSERT_EQ(seen.size(), expect.size());
    for (size_t i = 0; i < expect.size(); ++i)
        EXPECT_NEAR(seen[i], expect[i], 1e-4);

    level = -1.0f;
    filter = 0.0f;
    ASSERT_TRUE(cn_raise_filter_level(&level, &filter));
    EXPECT_FLOAT_EQ(filter, 0.1f);
    EXPECT_FLOAT_EQ(level, 0.1f);
}

TEST_F(Connect, IgnoreAndNoCheckActionsLeaveDiscontinuity)
{
    for (int32_t action : {CN_IGNORE_DISCONTINUITIES, CN_DELETE_WITHOUT_CHECKING}) {
        Map32 in(2, 2), out(2, 2, 0);
        residue_block(in, 0, 0);
        cn_params_t p = defaults();
        p.min_area_pixels = 1;
        p.discon_action = action;
        EXPECT_EQ(run(in, out, p), 0) << action;
        EXPECT_EQ(result.n_regions, 1u);
        EXPECT_EQ(p.discon_filter, 0.0f);
    }
}

TEST_F(Connect, DeletesExactlyTheDiscontinuousRegions)
{
    // Four regions in raster order: residue, clean, residue, clean (2x2 each, gaps between).
    Map32 in(11, 2), out(11, 2, 0);
    residue_block(in, 0, 0);
    for (int y = 0; y < 2; ++y)
        in.at(3, y) = in.at(4, y) = 10;
    residue_block(in, 6, 0);
    for (int y = 0; y < 2; ++y)
        in.at(9, y) = in.at(10, y) = 20;
    cn_params_t p = defaults();
    p.min_area_pixels = 1;
    p.discon_action = CN_DELETE_REGIONS_WITH_DISCONTINUITIES;
    p.type = CN_JOIN_NONE;
    EXPECT_EQ(run(in, out, p), ERR_DELETED_DISCONTINUOUS_REGIONS);
    ASSERT_EQ(result.n_regions, 2u);
    for (uint32_t i = 0; i < 2; ++i)
        EXPECT_TRUE(result.regions[i].region == 1 || result.regions[i].region == 3);
    for (int x : {0, 1, 6, 7})
        EXPECT_EQ(out.at(x, 0), kCnInvalid);
    EXPECT_EQ(out.at(3, 1), 10);
    EXPECT_EQ(out.at(10, 1), 20);
}

TEST_F(Connect, HalfPeriodStepIsNoDiscontinuity)
{
    Map32 out(2, 1, {0, P_HI / 2});
    Map32 lab(2, 1, {0, 0});
    cn_grid_t g{out.data(), 2, out.data(), lab.data(), 2, 1};
    EXPECT_EQ(cn_find_discontinuity(&g, P_HI), 0);
    out.at(1, 0) = P_HI / 2 + 1;
    EXPECT_EQ(cn_find_discontinuity(&g, P_HI), ERR_EXITED_WITH_DISCONTINUITY);
    int32_t count = 1;
    cn_region_t r{};
    EXPECT_EQ(cn_check_discontinuities(&g, &r, CN_DELETE_WITHOUT_CHECKING, 1, &count), 0);
}

TEST_F(Connect, PreFilterSpikeInvalidatesNinePixels)
{
    const int N = 11;
    Map32 in(N, N, 1000), scratch(N, N, 0);
    in.at(5, 5) = 1000 + 4096 / 4;
    ASSERT_EQ(cn_pre_filter(&in.m, &scratch.m, 60.0f, 0), 0);
    int invalid = 0;
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x)
            invalid += in.at(x, y) == kCnInvalid;
    EXPECT_EQ(invalid, 9);
    for (auto [x, y] : std::vector<std::pair<int, int>>{{5, 5}, {4, 5}, {6, 5}, {5, 4}, {5, 6}, {3, 5}, {7, 5}, {5, 3}, {5, 7}})
        EXPECT_EQ(in.at(x, y), kCnInvalid) << x << "," << y;
}

TEST_F(Connect, PreFilterKeepsCleanTiltAndLimitsPercent)
{
    const int N = 9;
    Map32 in(N, N), scratch(N, N, 0);
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x)
            in.at(x, y) = wrap(300 * x - 700 * y, 4096);
    std::vector<int32_t> before(in.data(), in.data() + N * N);
    ASSERT_EQ(cn_pre_filter(&in.m, &scratch.m, 99.0f, 0), 0);
    EXPECT_EQ(std::vector<int32_t>(in.data(), in.data() + N * N), before);
    EXPECT_EQ(cn_pre_filter(&in.m, &scratch.m, 100.5f, 0), ERR_BAD_PARAM);
    EXPECT_EQ(cn_pre_filter(&in.m, &scratch.m, -0.5f, 0), ERR_BAD_PARAM);
    EXPECT_EQ(std::vector<int32_t>(in.data(), in.data() + N * N), before);

    // At 100 percent every non-zero second difference goes: a quadratic row.
    Map32 q(5, 1, {0, 1, 4, 9, 16}), s(5, 1, 0);
    ASSERT_EQ(cn_pre_filter(&q.m, &s.m, 100.0f, 0), 0);
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(q.at(x, 0), kCnInvalid);
}

// Plane of slope sx, sy counts per pixel.
int64_t plane(int x, int y)
{
    return 2000 + 900 * x - 600 * y;
}

TEST_F(Connect, JoinsRegionOffsetByWholePeriods)
{
    // A tilted plane cut by an invalid column; the right part offset by +3P.
    const int W = 21, H = 9;
    Map32 in(W, H), out(W, H, 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (x != 12)
                in.at(x, y) = static_cast<int32_t>(plane(x, y) + (x > 12 ? 3 * P_HI : 0));
    cn_params_t p = defaults();
    ASSERT_EQ(run(in, out, p), 0);
    ASSERT_EQ(result.n_regions, 2u);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (x != 12) {
                EXPECT_EQ(out.at(x, y), plane(x, y)) << x << "," << y;
            }
}

TEST_F(Connect, HalfPeriodOffsetsRoundAwayFromZero)
{
    int64_t k = 0;
    EXPECT_EQ(cn_whole_periods(2.5 * P_HI, P_HI, &k), 0);
    EXPECT_EQ(k, 3);
    EXPECT_EQ(cn_whole_periods(-2.5 * P_HI, P_HI, &k), 0);
    EXPECT_EQ(k, -3);
    EXPECT_EQ(cn_whole_periods(2.49 * P_HI, P_HI, &k), 0);
    EXPECT_EQ(k, 2);
    EXPECT_EQ(cn_whole_periods(0.4 * P_HI, P_HI, &k), 0);
    EXPECT_EQ(k, 0);
    // An offset from a nearly singular system is refused before it becomes an integer.
    for (double d : {1e300, -1e20, 2147483648.0, double(NAN), double(INFINITY)})
        EXPECT_EQ(cn_whole_periods(d, P_HI, &k), ERR_NO_UNIQUE_SOLUTION) << d;
}

// Three separate blocks of one tilted plane with given offsets; sizes 5x7 (left), 7x7
// (middle), 3x7 (right); returns the output.
struct ThreeBlocks {
    static constexpr int W = 20, H = 7;
    Map32 in{W, H}, out{W, H, 0};
    ThreeBlocks(int64_t o0, int64_t o1, int64_t o2)
    {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                int64_t off = x < 5 ? o0 : (x >= 6 && x < 13 ? o1 : (x >= 17 ? o2 : -1));
                if (off != -1)
                    in.at(x, y) = static_cast<int32_t>(plane(x, y) + off);
            }
    }
};

TEST_F(Connect, LargestRegionIsReferenceOthersFollowBySize)
{
    ThreeBlocks b(2 * P_HI, 5 * P_HI, -P_HI);
    cn_params_t p = defaults();
    ASSERT_EQ(run(b.in, b.out, p), 0);
    ASSERT_EQ(result.n_regions, 3u);
    EXPECT_EQ(result.regions[0].npoints, 49);
    EXPECT_EQ(result.regions[1].npoints, 35);
    EXPECT_EQ(result.regions[2].npoints, 21);
    // The middle block keeps its own level; the others continue it.
    for (int x : {0, 4, 6, 12, 17, 19})
        EXPECT_EQ(b.out.at(x, 3), plane(x, 3) + 5 * P_HI) << x;
}

TEST_F(Connect, NearestFirstWhenNotOrderedBySize)
{
    // Right block larger than the left one, but the left one is nearer the reference.
    const int W = 30, H = 7;
    Map32 in(W, H), out(W, H, 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if ((x >= 8 && x < 12) || (x >= 13 && x < 20) || x >= 24)
                in.at(x, y) = static_cast<int32_t>(plane(x, y));
    cn_params_t p = defaults();
    p.order_by_size = 0;
    p.type = CN_JOIN_NONE;
    ASSERT_EQ(run(in, out, p), 0);
    ASSERT_EQ(result.n_regions, 3u);
    EXPECT_EQ(result.regions[0].xmin, 13);
    EXPECT_EQ(result.regions[1].xmin, 8);
    EXPECT_EQ(result.regions[2].xmin, 24);
    p.order_by_size = 1;
    ASSERT_EQ(run(in, out, p), 0);
    EXPECT_EQ(result.regions[1].xmin, 24);
}

TEST_F(Connect, ReferenceMaskChoosesFirstRegions)
{
    ThreeBlocks b(0, 0, 0);
    // The mask touches the left (35 px) and right (21 px) blocks, not the largest.
    mt_matrix_t mask;
    mt_init_mask8(&mask);
    mask.window = Window{0, 0, ThreeBlocks::W, ThreeBlocks::H};
    ASSERT_EQ(mt_alloc_mask8(&mask), 0);
    mask.bits = 4;
    for (int y = 0; y < ThreeBlocks::H; ++y)
        for (int x = 0; x < ThreeBlocks::W; ++x)
            *wn_pixel_ptr_mask8(&mask, wn_point_t{static_cast<int16_t>(x), static_cast<int16_t>(y)}) =
                (y == 2 && (x == 1 || x == 18)) ? 4 : 3;
    cn_params_t p = defaults();
    p.ref_mask = &mask;
    p.type = CN_JOIN_NONE;
    EXPECT_EQ(run(b.in, b.out, p), 0);
    ASSERT_EQ(result.n_regions, 3u);
    EXPECT_EQ(result.regions[0].npoints, 35);
    EXPECT_EQ(result.regions[1].npoints, 21);
    EXPECT_EQ(result.regions[2].npoints, 49);
    mt_free_mask8(&mask);
}

TEST_F(Connect, TypeThreeOrdersWithoutJoining)
{
    ThreeBlocks b(2 * P_HI, 5 * P_HI, -P_HI);
    cn_params_t p = defaults();
    p.type = CN_JOIN_NONE;
    ASSERT_EQ(run(b.in, b.out, p), 0);
    EXPECT_EQ(result.regions[0].npoints, 49);
    for (int x : {0, 6, 17})
        EXPECT_EQ(b.out.at(x, 3), b.in.at(x, 3));
}

TEST_F(Connect, GradientMaskedJoiningJoinsTheSame)
{
    // Larger blocks so the 5-point gradient filter leaves pixels to fit.
    const int W = 40, H = 24;
    for (int8_t type : {CN_JOIN_GRADIENT_MASKED, CN_JOIN_PLAIN_THRESHOLD}) {
        Map32 in(W, H), out(W, H, 0);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (x != 18)
                    in.at(x, y) = wrap(plane(x, y) / 4 + 3 * (x - 20) * (x - 20) + (x > 18 ? 7 * P_HI : 0));
        cn_params_t p = defaults();
        p.type = type;
        ASSERT_EQ(run(in, out, p), 0) << int(type);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (x != 18) {
                    const int64_t diff = out.at(x, y) - (plane(x, y) / 4 + 3 * (x - 20) * (x - 20));
                    EXPECT_EQ(diff, out.at(0, 0) - (plane(0, 0) / 4 + 1200)) << x << "," << y;
                }
    }
}

TEST_F(Connect, SingularJoiningReportsNoUniqueSolution)
{
    // Two single-row regions: the quadratic terms in Y are undetermined.
    Map32 in(20, 1), out(20, 1, 0);
    for (int x = 0; x < 20; ++x)
        if (x != 9)
            in.at(x, 0) = 100 * x;
    cn_params_t p = defaults();
    EXPECT_EQ(run(in, out, p), ERR_NO_UNIQUE_SOLUTION);
    EXPECT_EQ(result.n_regions, 2u);  // found and kept in the result
}

TEST_F(Connect, AbortStopsBeforeSearchAndBetweenRegions)
{
    ThreeBlocks b(2 * P_HI, 5 * P_HI, -P_HI);
    cn_params_t p = defaults();
    g_abort_after = 0;
    EXPECT_EQ(run(b.in, b.out, p), ERR_WEXHAVEN_ABORTED);
    EXPECT_EQ(result.n_regions, 0u);
    // Two polls before the search, then one after the first joined region.
    g_abort_after = 2;
    p = defaults();
    EXPECT_EQ(run(b.in, b.out, p), ERR_WEXHAVEN_ABORTED);
    EXPECT_EQ(result.n_regions, 3u);
    EXPECT_EQ(b.out.at(0, 3), plane(0, 3) + 5 * P_HI);  // joined
    EXPECT_EQ(b.out.at(17, 3), plane(17, 3) - P_HI);    // not joined
}

// A large map of many regions (bands of 9 rows between invalid rows, two million pixels) is searched a
// million pixels or so between two questions to the user's stop: a stop that comes once the search has
// begun (after the two questions before it) ends connect in the search, before any region is listed,
// not after the whole map was searched.
TEST_F(Connect, AStopDuringTheSearchOfALargeMapEndsItThere)
{
    const int W = 2000, H = 1000;
    Map32 in(W, H), out(W, H, 0);
    for (int y = 0; y < H; ++y)
        if (y % 10 != 9)
            for (int x = 0; x < W; ++x)
                in.at(x, y) = static_cast<int32_t>(wrap(plane(x, y)));
    cn_params_t p = defaults();
    g_abort_after = 2;
    EXPECT_EQ(run(in, out, p), ERR_WEXHAVEN_ABORTED);
    EXPECT_EQ(result.n_regions, 0u);
    EXPECT_LT(g_abort_after, 0) << "the stop was never asked";
}

TEST_F(Connect, ValuesAboveInvalidMarkerAreInvalid)
{
    Map32 in(3, 3, 10), out(3, 3, 0);
    in.at(1, 1) = 0x7FFFFFFA;
    in.at(2, 2) = 0x7FFFFFFF;
    in.at(0, 2) = CN_UNCONNECTED;
    cn_params_t p = defaults();
    p.min_area_pixels = 1;
    p.type = CN_JOIN_NONE;
    ASSERT_EQ(run(in, out, p), 0);
    ASSERT_EQ(result.n_regions, 2u);  // the L of five pixels and the lone (1, 2)
    EXPECT_EQ(result.regions[0].npoints, 5);
    EXPECT_EQ(result.regions[1].npoints, 1);
    EXPECT_EQ(out.at(1, 1), kCnInvalid);
    EXPECT_EQ(out.at(2, 2), kCnInvalid);
    EXPECT_EQ(out.at(0, 2), kCnInvalid);
}

TEST_F(Connect, RegionNumber32768IsARegionOfItsOwn)
{
    // 32768 isolated pixels (regions 0 .. 32767), then a block with a residue: region
    // 32768 must be deleted as a whole, and nothing else.
    const int W = 512, H = 258;
    Map32 in(W, H), out(W, H, 0);
    for (int y = 0; y < 256; y += 2)
        for (int x = 0; x < W; x += 2)
            in.at(x, y) = 1000;
    residue_block(in, 0, 256);
    cn_params_t p = defaults();
    p.min_area_pixels = 1;
    p.discon_action = CN_DELETE_REGIONS_WITH_DISCONTINUITIES;
    p.type = CN_JOIN_NONE;
    EXPECT_EQ(run(in, out, p), ERR_DELETED_DISCONTINUOUS_REGIONS);
    EXPECT_EQ(result.n_regions, 32768u);
    for (int x = 0; x < 2; ++x)
        for (int y = 256; y < 258; ++y)
            EXPECT_EQ(out.at(x, y), kCnInvalid);
    EXPECT_EQ(out.at(510, 254), 1000);
    EXPECT_EQ(out.at(1, 255), kCnInvalid);
}

TEST_F(Connect, LabelMapMustCoverOutputWindow)
{
    Map32 in(6, 6, 0), out(6, 6, 0);
    Map16 small(0, 0, 3, 6);
    cn_params_t p = defaults();
    EXPECT_EQ(run(in, out, p, &small.m), ERR_IMPROPER_WINDOW);
    Map16 big(-2, -2, 10, 10);
    EXPECT_EQ(run(in, out, p, &big.m), 0);
    EXPECT_EQ(big.at(2, 2), 0);
    EXPECT_EQ(big.at(0, 0), 0);  // outside the output window: left alone
}

}  // namespace
