// The focus measure on small synthetic frames: which pixels it samples (aligned and narrow frames),
// the mask, the first frame's level that lets a pixel count, the running best per pixel with the earlier of equal crosses kept, 8- and 16-bit pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "motion/autofocus/af_focus.h"
#include "motion/autofocus/af_scan.h"

namespace {

// A frame whose every Roberts cross is the same: columns alternate between `base` and `base + step`
// and each row adds one, so |p(r,c) - p(r+1,c+1)| + |p(r,c+1) - p(r+1,c)| = 2 step.
template <typename Pixel>
struct Frame {
    uint32_t h, w;
    std::vector<Pixel> pixels;
    std::vector<uint8_t> mask;
    std::vector<int32_t> index;
    std::vector<uint16_t> best;
    std::vector<uint8_t *> rows, mask_rows;
    std::vector<int32_t *> index_rows;
    std::vector<uint16_t *> best_rows;

    Frame(uint32_t height, uint32_t width, uint32_t step) : h(height), w(width)
    {
        pixels.resize(size_t(h) * w);
        mask.assign(size_t(h) * w, 1);
        index.assign(size_t(h) * w, -7);
        best.assign(size_t(h) * w, 0);
        for (uint32_t r = 0; r < h; ++r) {
            for (uint32_t c = 0; c < w; ++c)
                pixels[r * w + c] = Pixel((c % 2) * step + r);
            rows.push_back(reinterpret_cast<uint8_t *>(&pixels[r * w]));
            mask_rows.push_back(&mask[r * w]);
            index_rows.push_back(&index[r * w]);
            best_rows.push_back(&best[r * w]);
        }
    }
    uint32_t rate(uint32_t k)
    {
        uint32_t sum = 12345;
        af_focus_contrast(rows.data(), h, w, k, mask_rows.data(), index_rows.data(), best_rows.data(), &sum,
                          int32_t(sizeof(Pixel)));
        return sum;
    }
    // The pixels the measure rated (their best index is k).
    std::vector<std::pair<uint32_t, uint32_t>> rated(int32_t k) const
    {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (uint32_t r = 0; r < h; ++r)
            for (uint32_t c = 0; c < w; ++c)
                if (index[r * w + c] == k)
                    out.emplace_back(r, c);
        return out;
    }
};

std::vector<std::pair<uint32_t, uint32_t>> grid(const std::vector<uint32_t> &rows, const std::vector<uint32_t> &cols)
{
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (uint32_t r : rows)
        for (uint32_t c : cols)
            out.emplace_back(r, c);
    return out;
}

struct PatternCase {
    uint32_t h, w;
    std::vector<uint32_t> rows, cols;
};

TEST(FocusMeasure, SamplesFourRowsOfEightAndThreeColumnsOfEight)
{
    const PatternCase cases[] = {
        // Aligned: rows 0-3 and 8-11 of 16 (the second-last row is 14), columns 0-2, 8-10.
        {16, 16, {0, 1, 2, 3, 8, 9, 10, 11}, {0, 1, 2, 8, 9, 10}},
        // 13 rows: the second-last is 11, still sampled. 10 columns: column 9 has no right
        // neighbour, so of the second group only column 8 counts.
        {13, 10, {0, 1, 2, 3, 8, 9, 10, 11}, {0, 1, 2, 8}},
        // 11 rows: the second-last is 9, so 10 and 11 are not reached.
        {11, 9, {0, 1, 2, 3, 8, 9}, {0, 1, 2}},
        // Too small for a cross: nothing.
        {1, 8, {}, {}},
        {8, 1, {}, {}},
    };
    for (const PatternCase &pc : cases) {
        Frame<uint8_t> f(pc.h, pc.w, 100);
        const uint32_t sum = f.rate(5);
        const auto expected = grid(pc.rows, pc.cols);
        EXPECT_EQ(f.rated(5), expected) << pc.h << "x" << pc.w;
        EXPECT_EQ(sum, 200u * expected.size()) << pc.h << "x" << pc.w;
        for (const auto &[r, c] : expected)
            EXPECT_EQ(f.best[r * pc.w + c], 200);
    }
}

TEST(FocusMeasure, OnlyMaskBytesOfOneCount)
{
    Frame<uint8_t> f(8, 8, 100);
    f.mask[0 * 8 + 1] = 0;
    f.mask[2 * 8 + 2] = 2;   // not a 1: not counted either
    const uint32_t sum = f.rate(3);
    const auto rated = f.rated(3);
    EXPECT_EQ(rated.size(), 10u);
    EXPECT_EQ(sum, 2000u);
    EXPECT_EQ(f.index[0 * 8 + 1], -7) << "a masked pixel keeps what it had";
    EXPECT_EQ(f.best[2 * 8 + 2], 0);
}

TEST(FocusMeasure, TheEarlierOfEqualCrossesIsKeptAndASharperFrameWins)
{
    Frame<uint8_t> f(8, 8, 50);
    EXPECT_EQ(f.rate(1), 100u * 12);
    EXPECT_EQ(f.rate(2), 100u * 12);
    EXPECT_EQ(f.rated(1).size(), 12u) << "an equal cross does not replace the earlier frame";
    // A sharper frame takes every pixel; a blurred one after it takes none.
    Frame<uint8_t> sharp(8, 8, 90);
    for (size_t i = 0; i < f.pixels.size(); ++i)
        f.pixels[i] = sharp.pixels[i];
    EXPECT_EQ(f.rate(3), 180u * 12);
    EXPECT_EQ(f.rated(3).size(), 12u);
    Frame<uint8_t> blurred(8, 8, 10);
    for (size_t i = 0; i < f.pixels.size(); ++i)
        f.pixels[i] = blurred.pixels[i];
    EXPECT_EQ(f.rate(4), 20u * 12);
    EXPECT_EQ(f.rated(4).size(), 0u);
    EXPECT_EQ(f.best[0], 180);
}

TEST(FocusMeasure, SixteenBitPixelsAndCrossesBeyondTheBestRange)
{
    Frame<uint16_t> f(16, 16, 20000);
    EXPECT_EQ(f.rate(0), 40000u * 48);
    EXPECT_EQ(f.rated(0), grid({0, 1, 2, 3, 8, 9, 10, 11}, {0, 1, 2, 8, 9, 10}));
    EXPECT_EQ(f.best[0], 40000);
    // A cross of 100000 is summed whole; the pixel's best stops at the largest 16-bit value.
    Frame<uint16_t> g(8, 8, 50000);
    EXPECT_EQ(g.rate(9), 100000u * 12);
    EXPECT_EQ(g.best[0], 65535);
    EXPECT_EQ(g.index[0], 9);
}

// The scan's first frame decides which pixels count: those at the mask level or brighter, in 8-bit
// and 16-bit frames (a 16-bit pixel read whole, not by its low byte). A frame whose every pixel is
// one level then either rates (a sum above 0) or finds nothing lit.
struct MaskCase {
    int32_t elem_size;
    uint32_t level;
    bool counts;
};

TEST(FocusMeasure, PixelsAtTheMaskLevelAndBrighterCount)
{
    const MaskCase cases[] = {
        {1, 0, false},   {1, AF_MASK_LEVEL - 1, false}, {1, AF_MASK_LEVEL, true},  {1, AF_MASK_LEVEL + 1, true},
        {1, 255, true},  {2, AF_MASK_LEVEL - 1, false}, {2, AF_MASK_LEVEL, true},  {2, 0x100 + AF_MASK_LEVEL - 1, true},
        {2, 4095, true},
    };
    for (const MaskCase &mc : cases) {
        AfScan scan;
        scan.window = Window{0, 0, 8, 4};
        ASSERT_EQ(af_scan_alloc(&scan, mc.elem_size, mc.elem_size == 1 ? 8 : 12), 0);
        auto put = [&](int32_t r, int32_t c, uint32_t v) {
            if (mc.elem_size == 1)
                scan.frame_rows[r][c] = uint8_t(v);
            else
                reinterpret_cast<uint16_t *>(scan.frame_rows[r])[c] = uint16_t(v);
        };
        for (int32_t r = 0; r < 4; ++r)
            for (int32_t c = 0; c < 8; ++c)
                put(r, c, mc.level);
        EXPECT_EQ(af_scan_build_mask(&scan), mc.counts) << mc.elem_size << " bytes, level " << mc.level;
        EXPECT_EQ(scan.mask_rows[1][2], mc.counts ? 1 : 0) << mc.elem_size << " bytes, level " << mc.level;
        // A frame of crosses of 2 x 30: rated only where the first frame was lit enough.
        af_scan_clear_best(&scan);
        for (int32_t r = 0; r < 4; ++r)
            for (int32_t c = 0; c < 8; ++c)
                put(r, c, 100 + (c % 2) * 30 + r);
        EXPECT_EQ(af_scan_rate(&scan, 4) > 0, mc.counts) << mc.elem_size << " bytes, level " << mc.level;
        EXPECT_EQ(scan.contrast_rows[0][0], mc.counts ? 60 : 0);
        af_scan_end(&scan, 0, nullptr);
    }
}

// The live scan's peak between the frames read around its sharpest: the vertex of the parabola through
// the three, frames unevenly spaced as a busy machine reads them; the sharpest frame itself when a
// neighbour is missing or stands at its Z (the stage waiting at an end).
TEST(FocusMeasure, ThePeakLiesBetweenTheFramesAroundTheSharpest)
{
    // Sums of 1000 - (z - 300)^2 at Z 320, 305 and 290 (micro-inches, Z falling as frames go on).
    auto sum = [](double z) { return 1000.0 - (z - 300.0) * (z - 300.0); };
    struct Case {
        double z[3];
        bool before, after;
        double peak;
    } cases[] = {
        {{320, 305, 290}, true, true, 300.0},
        {{312, 305, 280}, true, true, 300.0},
        {{330, 302, 250}, true, true, 300.0},   // far apart and uneven: the vertex still between
        {{320, 305, 290}, false, true, 305.0},
        {{320, 305, 290}, true, false, 305.0},
        {{305, 305, 290}, true, true, 305.0},
    };
    for (const Case &c : cases) {
        const double sums[3] = {sum(c.z[0]), sum(c.z[1]), sum(c.z[2])};
        EXPECT_NEAR(af_peak_z(c.z, sums, c.before, c.after), c.peak, 1e-9) << c.z[0] << " " << c.z[1] << " " << c.z[2];
    }
    // Three equal sums have no vertex: the sharpest frame's Z.
    const double z[3] = {310, 305, 300}, flat[3] = {1000, 1000, 1000};
    EXPECT_EQ(af_peak_z(z, flat, true, true), 305.0);
    // The frame after as sharp as the best: halfway between them; the frame before nearly as sharp:
    // close to halfway on that side. A scan never gives a middle frame duller than a neighbour, so the
    // vertex never leaves the span of the three.
    const double level_after[3] = {0, 100, 100}, level_before[3] = {99.99, 100, 0};
    EXPECT_NEAR(af_peak_z(z, level_after, true, true), 302.5, 1e-9);
    EXPECT_NEAR(af_peak_z(z, level_before, true, true), 307.5, 1e-3);
}

}  // namespace
