// Tests of the surface fits, the linear solver, fit removal, map statistics and bounding boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "analysis/map_stats.h"
#include "analysis/surface_fit.h"
#include "core/err.h"
#include "core/matrix.h"

namespace {

// Builds small maps from known formulas, hands them to the fit, solver, removal, statistics and
// extent routines, and compares what comes back with values worked out by hand. FitMap addresses
// samples by window coordinates, not by buffer index, so the formulas and the expected positions
// share one frame. Samples set to BAD stand for missing data, which the routines are expected to
// pass over and leave in place. Several tests reuse one result variable across calls, so a check
// belongs to the call just above it.
constexpr int32_t BAD = 0x7FFFFFF8;

struct FitMap {
    mt_matrix_t m{};
    // Without a formula every sample is BAD, which gives the tests a map with no valid data.
    explicit FitMap(Window w, const std::function<int32_t(int, int)> &f = nullptr)
    {
        mt_init_map32(&m);
        // EXPECT is used because the fatal ASSERT macros return from the function and can't be
        // used in a constructor.
        EXPECT_EQ(mt_resize_map32(&m, &w, 0), 0);
        for (int r = 0; r < w.height; ++r)
            for (int c = 0; c < w.width; ++c)
                at(w.x + c, w.y + r) = f ? f(w.x + c, w.y + r) : BAD;
    }
    ~FitMap() { mt_free_map32(&m); }
    int32_t &at(int x, int y)
    {
        // Rows are stored one after another without padding. In window {10, 20, 5, 5}, at(12, 22)
        // is index 2 * 5 + 2 = 12, the middle of 25. Nothing checks the range, so callers must
        // stay inside the window.
        return static_cast<int32_t *>(m.matrix)[(y - m.window.y) * m.window.width + (x - m.window.x)];
    }
};

TEST(SurfaceFit, PlaneOverFiveByFive)
{
    // Window {10, 20, 5, 5} has its centre at (12, 22).
    FitMap map({10, 20, 5, 5}, [](int x, int y) { return 10 + 3 * (x - 12) - 2 * (y - 22); });
    fit_terms_t fit;
    // No root mean square can be -1, so the comparison below shows that the call wrote this
    // output.
    double rms = -1;
    ASSERT_EQ(mt_fit_poly_surf(&map.m, nullptr, PLANE_POLY_SURF, &fit, &rms), 0);
    EXPECT_NEAR(fit.offset, 10, 1e-9);
    EXPECT_NEAR(fit.x_coef, 3, 1e-9);
    EXPECT_NEAR(fit.y_coef, -2, 1e-9);
    EXPECT_EQ(fit.rms, 0.0);  // not NaN when rounding leaves a tiny negative residual
    EXPECT_EQ(rms, fit.rms);
    EXPECT_EQ(fit.npoints, 25);
    EXPECT_EQ(fit.center_x, 12);
    EXPECT_EQ(fit.center_y, 22);
}

TEST(SurfaceFit, EvenWidthCentreAndEveryType)
{
    // Width 4: columns x = -1, 0, 1, 2 about column 1 of the window.
    FitMap map({0, 0, 4, 6}, [](int x, int y) {
        // With an even size the centre is the lower of the two middle lines: column 1 of 4 and row
        // 2 of 6. Expanding about column 2 instead would give an offset of 7 + 2 - 1 = 8.
        const int u = x - 1, v = y - 2;
        return 7 + 2 * u + 5 * v + 3 * u * v - u * u + 4 * v * v;
    });
    fit_terms_t fit;
    ASSERT_EQ(mt_fit_poly_surf(&map.m, nullptr, CYLINDER_POLY_SURF, &fit, nullptr), 0);
    EXPECT_NEAR(fit.offset, 7, 1e-8);
    EXPECT_NEAR(fit.x_coef, 2, 1e-8);
    EXPECT_NEAR(fit.y_coef, 5, 1e-8);
    EXPECT_NEAR(fit.xy_coef, 3, 1e-8);
    EXPECT_NEAR(fit.x2_coef, -1, 1e-8);
    EXPECT_NEAR(fit.y2_coef, 4, 1e-8);
    FitMap sphere({0, 0, 9, 7}, [](int x, int y) { return 100 + 2 * ((x - 4) * (x - 4) + (y - 3) * (y - 3)); });
    ASSERT_EQ(mt_fit_poly_surf(&sphere.m, nullptr, SPHERE_POLY_SURF, &fit, nullptr), 0);
    EXPECT_NEAR(fit.x2y2_coef, 2, 1e-9);
    EXPECT_NEAR(fit.offset, 100, 1e-8);
    // A constant can't follow samples that run from 100 at the centre to 150 in the corners, so a
    // residual must remain.
    ASSERT_EQ(mt_fit_poly_surf(&sphere.m, nullptr, PISTON_POLY_SURF, &fit, nullptr), 0);
    EXPECT_GT(fit.rms, 0);
}

TEST(SurfaceFit, SingularAndRefused)
{
    FitMap empty({0, 0, 5, 5});
    fit_terms_t fit;
    EXPECT_EQ(mt_fit_poly_surf(&empty.m, nullptr, PLANE_POLY_SURF, &fit, nullptr), ERR_NO_UNIQUE_SOLUTION);
    // The record is filled in even when the fit fails, so a caller can still read the point count
    // and the type.
    EXPECT_EQ(fit.npoints, 0);
    EXPECT_EQ(fit.type, PLANE_POLY_SURF);
    FitMap full({0, 0, 5, 5}, [](int x, int) { return x; });
    // Five good samples aren't enough here: y never changes along one row, so the y slope has no
    // unique value.
    const Window row = {0, 2, 5, 1};
    EXPECT_EQ(mt_fit_poly_surf(&full.m, &row, PLANE_POLY_SURF, &fit, nullptr), ERR_NO_UNIQUE_SOLUTION);
    // The window runs to column 8 of a map 5 wide. A partial overlap is refused, not clipped.
    const Window outside = {3, 3, 5, 5};
    EXPECT_EQ(mt_fit_poly_surf(&full.m, &outside, PLANE_POLY_SURF, &fit, nullptr), ERR_IMPROPER_WINDOW);
    EXPECT_EQ(mt_fit_poly_surf(&full.m, nullptr, 4, &fit, nullptr), ERR_INVALID_PARAM);
}

TEST(LinearSolver, PivotingAndSingularity)
{
    // Both rows have 0 in the first column, so no row exchange can supply a pivot.
    const double zero_col[4] = {0, 1, 0, 2};
    double x[2], b[2] = {1, 2};
    EXPECT_EQ(solve_linear(2, 2, zero_col, x, b), ERR_NO_UNIQUE_SOLUTION);
    // Rows of equal largest pivot: the upper one is used; the result is the same either way here.
    const double A[6] = {2, 1, 0, -2, 3, 0};  // stride 3
    const double A0[6] = {2, 1, 0, -2, 3, 0};
    // The system is 2x + y = 4 and -2x + 3y = 4, solved by x = 1, y = 2. The third entry of each
    // row of A is padding that the stride skips.
    double rhs[2] = {4, 4};
    ASSERT_EQ(solve_linear(2, 3, A, x, rhs), 0);
    EXPECT_NEAR(x[0], 1.0, 1e-12);
    EXPECT_NEAR(x[1], 2.0, 1e-12);
    EXPECT_EQ(std::memcmp(A, A0, sizeof A), 0);
    // A holds only six values, so the size has to be refused before any element is read.
    EXPECT_EQ(solve_linear(38, 38, A, x, rhs), ERR_INVALID_PARAM);
}

TEST(SurfaceFit, TiltAngles)
{
    fit_terms_t fit{};
    double out[4];
    u_plane_tilt_angles(&fit, 2.0, out);
    for (double v : out)
        EXPECT_EQ(v, 0.0);
    fit.x_coef = 2.0;
    fit.y_coef = 2.0;
    u_plane_tilt_angles(&fit, 2.0, out);
    EXPECT_NEAR(out[0], M_PI / 4, 1e-12);
    // The total slope is sqrt(2 * 2 + 2 * 2) = sqrt(8), taken against the scale argument 2.0,
    // about 0.955 radians.
    EXPECT_NEAR(out[2], std::atan2(std::sqrt(8.0), 2.0), 1e-12);
    EXPECT_NEAR(out[3], M_PI / 4, 1e-12);
}

TEST(RemoveFit, PistonHalvesRoundAwayFromZero)
{
    // The offset is rounded first and then subtracted: 2.5 becomes 3 and 100 becomes 97. Rounding
    // halves to even would give 98, and rounding the difference 99.5 away from zero would give 100
    // where 99 is expected.
    for (auto [offset, delta] : {std::pair{0.5, -1}, std::pair{-0.5, 1}, std::pair{0.49, 0}, std::pair{2.5, -3}}) {
        FitMap map({0, 0, 3, 1}, [](int x, int) { return x == 1 ? BAD : 100; });
        fit_terms_t fit{};
        fit.type = PISTON_POLY_SURF;
        fit.offset = offset;
        fit.center_x = fit.center_y = -1;
        ASSERT_EQ(mt_remove_fit(&map.m, nullptr, &fit, -67108864, 67108863), 0);
        EXPECT_EQ(map.at(0, 0), 100 + delta) << offset;
        EXPECT_EQ(map.at(1, 0), BAD);
    }
    FitMap plane({0, 0, 3, 1}, [](int, int) { return 100; });
    fit_terms_t fit{};
    fit.type = PLANE_POLY_SURF;
    fit.offset = 0.5;
    fit.center_x = fit.center_y = -1;
    // The result 99 lies outside the limits 0 and 0 and is still stored, so equal limits don't
    // turn it into BAD.
    ASSERT_EQ(mt_remove_fit(&plane.m, nullptr, &fit, 0, 0), 0);
    EXPECT_EQ(plane.at(2, 0), 99);
    fit.type = 9;
    EXPECT_EQ(mt_remove_fit(&plane.m, nullptr, &fit, 0, 0), ERR_INVALID_PARAM);
}

TEST(RemoveFit, FittingThenRemovingLeavesResidualsNearZero)
{
    auto surface = [](int x, int y) {
        const double u = x - 17.3, v = y - 9.1;
        return static_cast<int32_t>(std::lround(5000 + 37.25 * u - 12.5 * v + 0.75 * u * v - 1.5 * u * u + 2.25 * v * v));
    };
    for (int32_t type : {PISTON_POLY_SURF, PLANE_POLY_SURF, SPHERE_POLY_SURF, CYLINDER_POLY_SURF}) {
        // The origin has a negative y, and scattered samples are BAD, such as (7, 3), where 49 + 9
        // = 58 = 2 * 29.
        FitMap map({3, -2, 33, 21}, [&](int x, int y) { return (x * 7 + y * 3) % 29 == 0 ? BAD : surface(x, y); });
        const Window w = {5, 0, 25, 15};
        fit_terms_t fit;
        ASSERT_EQ(mt_fit_poly_surf(&map.m, &w, type, &fit, nullptr), 0);
        // Removal works in place, so the samples are copied before the call.
        FitMap copy({3, -2, 33, 21}, [&](int x, int y) { return map.at(x, y); });
        ASSERT_EQ(mt_remove_fit(&map.m, &w, &fit, -67108864, 67108863), 0);
        double worst = 0;
        for (int y = w.y; y < w.y + w.height; ++y) {
            for (int x = w.x; x < w.x + w.width; ++x) {
                const int32_t before = copy.at(x, y);
                if (before == BAD) {
                    EXPECT_EQ(map.at(x, y), BAD);
                    continue;
                }
                const double u = x - fit.center_x, v = y - fit.center_y;
                // All terms are summed whatever the type. As fit starts uninitialised, this relies
                // on the fit setting the terms its type doesn't use to zero.
                const double model = fit.offset + fit.x_coef * u + fit.y_coef * v +
                                     fit.x2y2_coef * (u * u + v * v) + fit.xy_coef * u * v + fit.x2_coef * u * u +
                                     fit.y2_coef * v * v;
                worst = std::max(worst, std::fabs(map.at(x, y) - (before - model)));
            }
        }
        // Stored samples are whole numbers, so rounding alone may cost half a unit; the rest
        // allows for floating-point error.
        EXPECT_LE(worst, 0.5 + 1e-6) << "type " << type;
        EXPECT_EQ(map.at(4, 0), copy.at(4, 0));  // outside the window: untouched
    }
}

TEST(MapStats, PeakValleyMeanAndFirstPositions)
{
    FitMap map({10, 20, 4, 3}, [](int x, int y) {
        if (x == 10 && y == 20)
            return BAD;
        // The peak 50 occurs at (12, 21) and (13, 21), and the first one in row order must be
        // reported. The BAD sample sits at the very start, so the search can't simply begin with
        // the first value.
        return (x == 12 || x == 13) && y == 21 ? 50 : (x == 11 && y == 22 ? -7 : 3);
    });
    pv_result_t pv;
    ASSERT_EQ(mt_map_stats(&map.m, nullptr, &pv), 0);
    EXPECT_EQ(pv.peak, 50);
    EXPECT_EQ(pv.peak_x, 12);
    EXPECT_EQ(pv.peak_y, 21);
    EXPECT_EQ(pv.valley, -7);
    EXPECT_EQ(pv.valley_x, 11);
    EXPECT_EQ(pv.valley_y, 22);
    EXPECT_EQ(pv.pv, 57);
    EXPECT_EQ(pv.npoints, 11);
    EXPECT_DOUBLE_EQ(pv.mean, (50.0 * 2 - 7 + 3 * 8) / 11);
    // Both values are valid, but their difference is 4294967271, more than a 32-bit signed result
    // can hold.
    FitMap wide({0, 0, 2, 1}, [](int x, int) { return x == 0 ? INT32_MIN + 8 : 0x7FFFFFF7 - 8; });
    EXPECT_EQ(mt_map_stats(&wide.m, nullptr, &pv), ERR_PEAKVAL_OVERFLOW);
    FitMap none({0, 0, 2, 2});
    EXPECT_EQ(mt_map_stats(&none.m, nullptr, &pv), ERR_ALL_BAD_DATA);
    const Window outside = {1, 1, 2, 2};
    // This map has no valid data either, so the result shows that the window is checked before the
    // samples.
    EXPECT_EQ(mt_map_stats(&none.m, &outside, &pv), ERR_IMPROPER_WINDOW);
}

TEST(Extent, BoxesOfMapsMasksAndImages)
{
    FitMap map({10, 5, 20, 10}, [](int x, int y) { return x == 12 && y == 7 ? 1 : BAD; });
    Window box{};
    ASSERT_EQ(mt_valid_extent32(&map.m, nullptr, &box), 0);
    EXPECT_EQ(box.x, 12);
    EXPECT_EQ(box.y, 7);
    EXPECT_EQ(box.width, 1);
    EXPECT_EQ(box.height, 1);
    map.at(20, 12) = 5;
    ASSERT_EQ(mt_valid_extent32(&map.m, nullptr, &box), 0);
    // Both end columns and rows count: 20 - 12 + 1 = 9 and 12 - 7 + 1 = 6.
    EXPECT_EQ(box.width, 9);
    EXPECT_EQ(box.height, 6);
    FitMap none({0, 0, 3, 3});
    // The box starts non-zero so that the width of 0 proves the 32-bit routine clears it on
    // failure, unlike the 8-bit one below.
    box = {1, 2, 3, 4};
    EXPECT_EQ(mt_valid_extent32(&none.m, nullptr, &box), ERR_ALL_BAD_DATA);
    EXPECT_EQ(box.width, 0);

    mt_matrix_t mask;
    mt_init_mask8(&mask);
    const Window mw = {0, 0, 5, 4};
    ASSERT_EQ(mt_resize_mask8(&mask, &mw, 0), 0);
    // Only samples with this bit count. The fill value 1 doesn't have it, so the full mask still
    // has no extent.
    mask.bits = 2;
    std::memset(mask.matrix, 1, mask.size);
    box = {9, 9, 9, 9};
    EXPECT_EQ(mt_valid_extent8(&mask, nullptr, &box), ERR_ALL_BAD_DATA);
    EXPECT_EQ(box.x, 9);  // left alone on failure
    *wn_pixel_ptr_mask8(&mask, {3, 1}) = 2;
    ASSERT_EQ(mt_valid_extent8(&mask, nullptr, &box), 0);
    EXPECT_EQ(box.x, 3);
    EXPECT_EQ(box.y, 1);
    mt_free_mask8(&mask);

    mt_matrix_t img;
    mt_init_map16(&img);
    ASSERT_EQ(mt_resize_map16(&img, &mw, 0), 0);
    // 5 * 4 samples of two bytes each make 40 bytes.
    std::memset(img.matrix, 0, 40);
    static_cast<uint16_t *>(img.matrix)[6] = 0x8003;  // (1, 1)
    // The sample equals the given value and still isn't counted, so mode 1 isn't a test for
    // equality.
    EXPECT_EQ(mt_valid_extent16(&img, nullptr, 0x8003, 1, &box), ERR_ALL_BAD_DATA);
    ASSERT_EQ(mt_valid_extent16(&img, nullptr, 0x8001, 2, &box), 0);
    EXPECT_EQ(box.x, 1);
    ASSERT_EQ(mt_valid_extent16(&img, nullptr, 0x0002, 3, &box), 0);
    EXPECT_EQ(mt_valid_extent16(&img, nullptr, 1, 4, &box), ERR_INVALID_PARAM);
    mt_free_map16(&img);
}

}  // namespace
