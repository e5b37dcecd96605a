// Tests of block resampling and the projection spectra of a phase map.
#include "analysis/projection.h"
#include "analysis/resample.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/matrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Works block resampling, the line helpers and the whole-map spectra through arrays small enough
// to check by hand. Block builds the row-pointer tables the block routines take, PhaseMap owns an
// allocated map with a window, and both start uniformly filled so a test sets just the cells it
// needs. The abort check swaps the process-wide u_abort_hook and has to put the old value back, or
// later tests would run with it.
constexpr int32_t kProjectionInvalid = 0x7FFFFFF8;

// rows point into data, so a copied Block would still address the original's cells.
struct Block {
    std::vector<int32_t> data;
    std::vector<int32_t *> rows;
    Block(int h, int w, int32_t fill = kProjectionInvalid) : data(static_cast<size_t>(h) * w, fill), rows(h)
    {
        for (int r = 0; r < h; ++r)
            rows[r] = data.data() + static_cast<size_t>(r) * w;
    }
};

TEST(Resample, SquareKeepsAspect)
{
    Block in(480, 640, 5), out(128, 128);
    // 640 columns fill the 128, and 480 rows shrink in proportion to 480 * 128 / 640 = 96.
    EXPECT_EQ(mt_resample_square(480, 640, 128, in.rows.data(), out.rows.data()), 96 * 128);
    EXPECT_EQ(out.rows[95][127], 5);
    EXPECT_EQ(out.rows[96][0], kProjectionInvalid);
    Block tall(640, 480, 5), out2(128, 128);
    EXPECT_EQ(mt_resample_square(640, 480, 128, tall.rows.data(), out2.rows.data()), 128 * 96);
}

TEST(Resample, BlockInterpolatesAPlaneAndMarksInvalid)
{
    Block in(5, 9), out(9, 17);
    // Output steps are half input steps, (5 - 1) / (9 - 1) down and (9 - 1) / (17 - 1) across, so
    // the plane gives whole numbers without rounding.
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 9; ++c)
            in.rows[r][c] = 1000 * r + 100 * c;
    EXPECT_EQ(mt_resample_block(5, 9, 9, 17, in.rows.data(), out.rows.data()), 9 * 17);
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 17; ++c)
            EXPECT_EQ(out.rows[r][c], 500 * r + 50 * c) << r << "," << c;
    // Input (2, 4) falls exactly on output (4, 8). Neighbours that draw on it may be lost too, so
    // the count is checked against a recount.
    in.rows[2][4] = kProjectionInvalid;
    const int32_t n = mt_resample_block(5, 9, 9, 17, in.rows.data(), out.rows.data());
    EXPECT_EQ(out.rows[4][8], kProjectionInvalid);
    EXPECT_EQ(n, mt_count_valid_block(out.rows.data(), 9, 17));
    EXPECT_LT(n, 9 * 17);
    // Degenerate sizes do not divide by zero.
    Block one(1, 1, 42), o2(3, 3);
    EXPECT_EQ(mt_resample_block(1, 1, 3, 3, one.rows.data(), o2.rows.data()), 9);
    EXPECT_EQ(o2.rows[1][1], 42);
}

TEST(Resample, HalfAwayFromZeroInInterior)
{
    Block in(2, 2), out(3, 3);
    in.rows[0][0] = 0;
    in.rows[0][1] = -3;
    in.rows[1][0] = 0;
    in.rows[1][1] = -3;
    mt_resample_block(2, 2, 3, 3, in.rows.data(), out.rows.data());
    EXPECT_EQ(out.rows[1][1], -2);  // -1.5 rounds away from zero
    EXPECT_EQ(out.rows[0][1], -1);  // borders truncate: -3/2 -> -1
}

TEST(SpectraLines, SwapPowerAndSums)
{
    const uint32_t in[4] = {0, 1, 2, 3};
    uint32_t out[4];
    fft_swap_halves(in, out, 4);
    EXPECT_EQ(out[0], 2u);
    EXPECT_EQ(out[1], 3u);
    EXPECT_EQ(out[2], 0u);
    EXPECT_EQ(out[3], 1u);
    int32_t re[3] = {3, -40000, 0}, im[3] = {4, 40000, 0};
    // 40000 squared twice is 3.2e9, beyond int32 but within uint32. The powers replace re in
    // place, so the first reads back as 9 + 16 = 25.
    EXPECT_EQ(fft_power(re, im, 3), 3200000000u);  // above 2^31: unsigned
    EXPECT_EQ(reinterpret_cast<uint32_t *>(re)[0], 25u);
    Block a(2, 2, 1), b(2, 2, 2);
    // Filled with 9 so that a zero outside the sums proves the line was cleared.
    std::vector<int32_t> lr(MT_PROJ_POINTS, 9), li(MT_PROJ_POINTS, 9);
    // Two sums centred in 2048 points start at (2048 - 2) / 2 = 1023; a goes to lr and b to li.
    mt_row_sums_centred(a.rows.data(), b.rows.data(), lr.data(), li.data(), 2);
    EXPECT_EQ(lr[1023], 2);
    EXPECT_EQ(li[1024], 4);
    EXPECT_EQ(lr[0], 0);
    // Column sums start at index 0, so the row sum left at 1023 has to be wiped.
    mt_column_sums(a.rows.data(), b.rows.data(), lr.data(), li.data(), 2);
    EXPECT_EQ(lr[1], 2);
    EXPECT_EQ(lr[1023], 0);
}

struct PhaseMap {
    mt_matrix_t m;
    PhaseMap(int16_t w, int16_t h, int32_t v)
    {
        mt_init_map32(&m);
        // Allocation takes its size from the window, so the window is set first.
        m.window = Window{3, 4, w, h};
        EXPECT_EQ(mt_alloc_map32(&m), NO_ERROR);
        std::fill_n(static_cast<int32_t *>(m.matrix), w * h, v);
    }
    ~PhaseMap() { mt_free_map32(&m); }
};

int aborting(void *)
{
    return 1;
}

TEST(ProjectionSpectra, ConstantMapPeaksAtCentre)
{
    PhaseMap map(50, 40, 1000);
    std::vector<uint32_t> col(MT_PROJ_POINTS), row(MT_PROJ_POINTS);
    mt_proj_spectra_t rec{};
    ASSERT_EQ(mt_map_projection_spectra(&map.m, nullptr, &rec, 2.0, 1.0, 4.0, col.data(), row.data(), 64, 0),
              NO_ERROR);
    EXPECT_EQ(std::max_element(col.begin(), col.end()) - col.begin(), 1024);
    EXPECT_EQ(std::max_element(row.begin(), row.end()) - row.begin(), 1024);
    EXPECT_EQ(rec.n, 64);
    EXPECT_EQ(rec.half, 32);
    EXPECT_EQ(rec.scale_b, 4.0);
    EXPECT_EQ(rec.freq_scale, 64 * 2.0 / 8.0);
    EXPECT_EQ(rec.reserved, 0.0);
    EXPECT_EQ(rec.col_max, static_cast<float>(col[1024]));

    mt_proj_spectra_t r0{};
    ASSERT_EQ(mt_map_projection_spectra(&map.m, nullptr, &r0, 2.0, 1.0, 0.0, col.data(), row.data(), 32, 0), NO_ERROR);
    EXPECT_EQ(r0.freq_scale, 16.0);
}

TEST(ProjectionSpectra, Refusals)
{
    PhaseMap map(50, 40, 1000), bad(50, 40, kProjectionInvalid);
    std::vector<uint32_t> col(MT_PROJ_POINTS), row(MT_PROJ_POINTS);
    mt_proj_spectra_t rec{};
    EXPECT_EQ(mt_map_projection_spectra(&map.m, nullptr, &rec, 1, 1, 0, col.data(), row.data(), 48, 0), ERR_BAD_PARAM);
    EXPECT_EQ(mt_map_projection_spectra(&bad.m, nullptr, &rec, 1, 1, 0, col.data(), row.data(), 32, 0),
              ERR_NOT_ENOUGH_DATA);
    const Window outside{0, 0, 500, 500};
    EXPECT_EQ(mt_map_projection_spectra(&map.m, &outside, &rec, 1, 1, 0, col.data(), row.data(), 32, 0), ERR_BAD_PARAM);
    const u_abort_fn saved = u_abort_hook;
    u_abort_hook = aborting;
    // EXPECT, unlike ASSERT, carries on after a failure, so the hook is still restored below.
    EXPECT_EQ(mt_map_projection_spectra(&map.m, nullptr, &rec, 1, 1, 0, col.data(), row.data(), 32, 0),
              ERR_WEXHAVEN_ABORTED);
    u_abort_hook = saved;
}

}  // namespace
