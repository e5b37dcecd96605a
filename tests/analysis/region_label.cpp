// Tests of region labelling: 4-connected regions copied without unwrapping, area limits, label base.
#include <gtest/gtest.h>

#include <vector>

#include "analysis/region_label.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/matrix.h"
#include "support/maps.h"

namespace {

using testmaps::Map16;
using testmaps::Map32;

// Checks that labelling groups touching valid pixels, drops groups under the minimum area and
// copies the others with their values unchanged. two_blobs draws the scene the tests share and
// params the settings, with the minimum area left to the test. After a successful call the result
// has to be released with cn_free_result.
constexpr int32_t I = CN_INVALID;

cn_params_t params(int32_t min_area)
{
    cn_params_t p{};
    p.type = CN_JOIN_NONE;
    p.phase_res = 1;
    p.min_area_pixels = min_area;
    p.max_area_pixels = 0x7FFFFFFF;
    p.discon_action = CN_IGNORE_DISCONTINUITIES;
    p.order_by_size = 1;
    return p;
}

// Two blobs: a 4x4 square of values that connect would unwrap (0 next to P - 1), and
// a 3x3 square, separated by an invalid column.
void two_blobs(Map32 &in)
{
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            in.at(x, y) = (x + y) % 2 ? 32767 : 0;
    // Covers x 5..7 and y 0..2; column 4 and row 3 below it keep whatever the caller filled in,
    // which has to be invalid.
    for (int y = 0; y < 3; ++y)
        for (int x = 5; x < 8; ++x)
            in.at(x, y) = 1000 + x + 10 * y;
}

TEST(RegionLabel, BlobsKeepTheirValues)
{
    Map32 in(8, 4), out(8, 4, 0);
    two_blobs(in);
    Map16 labels(8, 4);
    cn_params_t p = params(1);
    cn_result_t r{};
    ASSERT_EQ(cn_find_tagged_regions0(&in.m, &out.m, &p, &r, &labels.m), 0);
    ASSERT_EQ(r.n_regions, 2u);
    EXPECT_EQ(r.regions[0].npoints, 16);
    EXPECT_EQ(r.regions[1].npoints, 9);
    // out starts as zeros, so pixels outside the blobs match only if the invalid marker is written
    // to them.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(out.data()[i], in.data()[i]) << i;
    EXPECT_EQ(labels.at(0, 0), 0);
    EXPECT_EQ(labels.at(6, 1), 1);
    // Labels count from 0, and 0x8000 marks a pixel in no region.
    EXPECT_EQ(labels.at(4, 0), 0x8000);
    EXPECT_EQ(labels.at(6, 3), 0x8000);
    cn_free_result(&r);
}

TEST(RegionLabel, SmallBlobDroppedAndLabelBase)
{
    Map32 in(8, 4, I, 100, 50), out(8, 4, 0, 100, 50);
    two_blobs(in);
    // A minimum of 10 lies between the two areas, 9 and 16.
    cn_params_t p = params(10);
    cn_result_t r{};
    ASSERT_EQ(cn_find_tagged_regions(&in.m, &out.m, &p, &r, nullptr, 100), 0);
    ASSERT_EQ(r.n_regions, 1u);
    EXPECT_EQ(r.regions[0].region, 100u);
    EXPECT_EQ(r.regions[0].xmin, 100);
    // Region bounds are inclusive frame coordinates: the origin 50 plus the last row 3.
    EXPECT_EQ(r.regions[0].ymax, 53);
    EXPECT_EQ(out.at(6, 1), I);
    EXPECT_EQ(out.at(1, 0), 32767);
    cn_free_result(&r);
}

int always_abort(void *)
{
    return 1;
}

TEST(RegionLabel, RefusalsAndAbort)
{
    // out has the right size but starts one column further right, which is enough to be refused.
    Map32 in(8, 4), out(8, 4, 0, 1, 0);
    two_blobs(in);
    cn_params_t p = params(1);
    cn_result_t r{};
    EXPECT_EQ(cn_find_tagged_regions0(&in.m, &out.m, &p, &r, nullptr), ERR_IMPROPER_WINDOW);
    Map32 same(8, 4, 0);
    u_abort_fn saved = u_abort_hook;
    u_abort_hook = always_abort;
    EXPECT_EQ(cn_find_tagged_regions0(&in.m, &same.m, &p, &r, nullptr), ERR_WEXHAVEN_ABORTED);
    u_abort_hook = saved;
    EXPECT_EQ(r.n_regions, 0u);
    EXPECT_EQ(r.regions, nullptr);
}

}  // namespace
