// The phase-map statements typed in the console: convert, calvert, magvert, connect, fit, remove,
// ptov, subtract and write data on intensity frames and maps the test puts in the gl. matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/map_util.h"
#include "analysis/phase_datafile.h"
#include "analysis/surface_fit.h"
#include "config/sysinfo.h"
#include "console/symbols/console_data.h"
#include "console/symbols/diag_records.h"
#include "console/startup/session.h"
#include "console/system/data_maps.h"
#include "console_lines.h"
#include "support/console_harness.h"
#include "support/failing_alloc.h"
#include "support/paths.h"
#include "support/scratch.h"
#include "support/text_find.h"

namespace {

constexpr int W = 64;
constexpr int H = 48;

// Five frames of fringes stepping a quarter fringe per frame: I = mean + amp cos(phase + k pi / 2),
// with the phase in fringes given per pixel of the window (W x H unless given).
template <typename Phase>
void put_frames(int frames, double mean, double amp, Phase phase, Window w = Window{0, 0, W, H})
{
    ASSERT_EQ(mt_resize_intens(&gl_ac_mat, &w, frames, 0), 0);
    gl_ac_mat.max_value = 255;
    auto *data = static_cast<uint16_t *>(gl_ac_mat.matrix);
    const int width = w.width, height = w.height;
    for (int k = 0; k < frames; ++k)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                data[(k * height + y) * width + x] =
                    static_cast<uint16_t>(std::lround(mean + amp * std::cos(2 * M_PI * phase(x, y) + k * M_PI / 2)));
}

// A map of the given values, row by row, over a window of values.size() / h columns, made with the
// present di.phaseRes.
void put_map(mt_matrix_t *map, int w, int h, const std::vector<int32_t> &values)
{
    Window win{0, 0, static_cast<int16_t>(w), static_cast<int16_t>(h)};
    ASSERT_EQ(mt_resize_map32(map, &win, 0), 0);
    std::memcpy(map->matrix, values.data(), values.size() * sizeof(int32_t));
    SetMapPhaseRes(map, di.phaseRes);
}

uint32_t be32(const std::string &s, size_t at)
{
    auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(s[at + i])); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

uint16_t be16(const std::string &s, size_t at)
{
    return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) << 8 | static_cast<unsigned char>(s[at + 1]));
}

float bef32(const std::string &s, size_t at)
{
    uint32_t bits = be32(s, at);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

class MapStmts : public ConsoleLines {
protected:
    void SetUp() override
    {
        ConsoleLines::SetUp();
        dg_di_defaults();
    }
};

TEST_F(MapStmts, EachStatementNeedsItsData)
{
    EXPECT_EQ(run("convert\ncalvert\nmagvert 0\nconnect\nwrite data\n"),
              "Error:\nNo grabbed data\nError:\nNo grabbed data\nError:\nNo grabbed data\n"
              "Error:\nNo converted data\nError:\nNo data to save\n");
}

TEST_F(MapStmts, ATiltedPlaneIsConvertedConnectedFittedAndRemoved)
{
    put_frames(5, 120.0, 60.0, [](int x, int y) { return 0.04 * x + 0.03 * y; });
    di.window = Window{0, 0, W, H};
    std::string out = run("di.phaseRes = 1\ndi.fit_type = PLANE_POLY_SURF\nconvert\nconnect\n"
                          "fit\nprint re.fit.npoints\nremove\nfit\nprint re.stat_nrms\nptov\n");
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    EXPECT_NE(out.find("\n3072\n"), std::string::npos) << "every pixel is kept: " << out;
    EXPECT_NE(out.find("\n2\n"), std::string::npos) << out;
    // The plane is the whole surface: little is left of it.
    EXPECT_LT(re.fit.rms, 50.0) << "counts of 32768 per fringe";
    EXPECT_LT(std::abs(re.pv.pv), 400);
    EXPECT_EQ(re.stat_npv, 1);
}

TEST_F(MapStmts, OneFrameIsConvertedByLocatingItsFringes)
{
    put_frames(1, 120.0, 100.0, [](int x, int) { return x / 12.5; });
    EXPECT_EQ(run("convert\n"), "");
    int32_t low = 0, high = 0;
    EXPECT_EQ(mt_map_min_max(&gl_data_mat, &low, &high), 0) << "the intervals between fringes carry a phase";
}

TEST_F(MapStmts, FitAndPtovKeepTheirSums)
{
    di.fit_type = 0;  // piston: the residual is the spread of the values
    di.phaseRes = 1;  // 32768 counts per fringe: 0.0966 Angstrom per count
    put_map(&gl_data_mat, 4, 1, {0, 1, 0, 1});
    std::string out = run("fit\n");
    EXPECT_EQ(out, "Fit RMS =      0.048 Angstrom\n");
    put_map(&gl_data_mat, 4, 1, {0, 3, 0, 3});
    out = run("fit\n");
    EXPECT_EQ(out, "Fit RMS =       0.14 Angstrom\n");
    EXPECT_EQ(re.stat_nrms, 2);
    EXPECT_DOUBLE_EQ(re.stat_sumrms, 2.0);
    EXPECT_DOUBLE_EQ(re.stat_sumrms2, 0.25 + 2.25);
    EXPECT_DOUBLE_EQ(re.stat_minrms, 0.5);
    EXPECT_DOUBLE_EQ(re.stat_maxrms, 1.5);

    put_map(&gl_data_mat, 2, 1, {0, 50000});
    di.window = Window{0, 0, 2, 1};
    out = run("ptov\nptov\n");
    EXPECT_EQ(out, "PV =    4827.88 Angstrom\nPV =    4827.88 Angstrom\n");
    EXPECT_EQ(re.stat_npv, 2);
    EXPECT_DOUBLE_EQ(re.stat_sumpv, 100000.0);
    EXPECT_DOUBLE_EQ(re.stat_sumpv2, 5e9);
}

// Every phase resolution has its own counts per fringe (4096 LO, 32768 HI, 131072 SUPER): a fringe
// is half of 632.8 nm, so a count is 5 x 0.6328 / 4.096, 32.768 or 131.072 Angstrom. A piston fit of
// a map whose values are 1000 counts from its mean prints an RMS of 1000 counts; its PV is 2000.
TEST_F(MapStmts, FitAndPtovPrintAngstromForEveryPhaseResolution)
{
    const struct {
        int phase_res;
        double kilocounts_per_fringe;
    } cases[] = {{0, 4.096}, {1, 32.768}, {2, 131.072}};
    for (const auto &c : cases) {
        const double angstrom_per_count = 5.0 * 0.6328 / c.kilocounts_per_fringe;
        di.phaseRes = c.phase_res;
        put_map(&gl_data_mat, 4, 1, {0, 2000, 0, 2000});
        di.window = Window{0, 0, 4, 1};
        std::string out = run("di.fit_type = 0\nfit\nptov\n");
        double rms = 0.0, pv = 0.0;
        ASSERT_EQ(std::sscanf(out.c_str(), "Fit RMS = %lf Angstrom\nPV = %lf Angstrom\n", &rms, &pv), 2)
            << c.phase_res << ": " << out;
        EXPECT_NEAR(rms, 1000 * angstrom_per_count, 0.005) << c.phase_res << ": " << out;
        EXPECT_NEAR(pv, 2000 * angstrom_per_count, 0.005) << c.phase_res << ": " << out;
    }
}

// A map step that fails leaves no map: a connect stopped part-way (the unjoined map is no result a
// program going on past the error may measure as if joined), a fit of a surface type it does not know
// (the unfitted map, tilt and all, is no map to measure or to remove a fit from). fit, ptov and remove
// after it say so, and refused they leave no measurement of an earlier map in re.fit and re.pv for a
// program that goes on past the error to read as this one's; the sums of the measurements stay.
TEST_F(MapStmts, AStepThatFailsLeavesNoMap)
{
    const struct {
        const char *step;
        bool stopped;  // the library's abort hook stops it at once
        const char *says;
    } cases[] = {
        {"connect\n", true, "cn_fconn: ERR_WEXHAVEN_ABORTED\nError:\nWexhaven: ERR_WEXHAVEN_ABORTED\n"},
        {"di.fit_type = 4\nfit\n", false, "Error:\nWexhaven: ERR_INVALID_PARAM\n"},
    };
    const std::string none = "Error:\nNo converted data\n";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.step);
        di.fit_type = PLANE_POLY_SURF;
        put_map(&gl_data_mat, 4, 2, {0, 100, 200, 300, 10, 110, 210, 310});
        di.window = Window{0, 0, 4, 2};
        const std::string measured = run("fit\nptov\n");
        ASSERT_EQ(measured.find("Error"), std::string::npos) << measured;
        ASSERT_EQ(re.fit.npoints, 8);
        ASSERT_EQ(re.pv.npoints, 8);
        const int32_t fits = re.stat_nrms;
        const int32_t pvs = re.stat_npv;
        u_abort_fn saved = u_abort_hook;
        if (c.stopped)
            u_abort_hook = [](void *) { return 1; };
        std::string out = run(c.step);
        u_abort_hook = saved;
        EXPECT_EQ(out, c.says);
        EXPECT_EQ(gl_data_mat.matrix, nullptr);
        EXPECT_EQ(run("fit\nptov\nremove\nprint re.fit.npoints; \" \"; re.fit.rms; \" \"; re.pv.npoints; \" \"; re.pv.pv\n"),
                  none + none + none + "0 0 0 0\n");
        EXPECT_EQ(re.stat_nrms, fits);
        EXPECT_EQ(re.stat_npv, pvs);
    }
    // The unused result map of the connect was freed (the leak checker of the sanitizer build says so
    // at exit).
}

// How a step of the road is kept from finishing.
enum class Way {
    typed,        // a line typed before it (a parameter out of range) or its own line
    no_frames,    // the frames are gone (as a refused or failed acquisition leaves them)
    four_frames,  // four frames where the calculation needs five
    memory,       // every allocation of the library refused
    ctrl_c,       // the library's break hook says stop (a step that never asks finishes)
    outer_window  // di.window reaches past the map
};

struct NotFinished {
    const char *name;
    const char *first;  // the road's first step: convert, calvert or magvert 1
    size_t at;          // the road's step that does not finish (0: the first)
    Way way;
    const char *typed;  // Way::typed: the line typed before the step, or (ending in no newline) its own line
    const char *says;   // what the step says; null for a Ctrl-C, which it may finish past
    int32_t fit_type = PLANE_POLY_SURF;  // the surface type re.fit holds after it
};

// What one measurement printed: the measurement before it, its steps before the one under test, that
// step (with what made it fail), the results read right after it, and the steps after it with the
// results read at the end (each reading after "re").
struct Measured {
    std::string earlier;
    std::string lead;
    std::string step;
    std::string right_after;
    std::string after;
};

// The PV line of a road's output.
std::string pv_line(const std::string &out)
{
    const size_t at = out.find("PV =");
    return at == std::string::npos ? "" : out.substr(at, out.find('\n', at) - at);
}

// The numbers printed after the line "re".
std::vector<double> results_read(const std::string &after)
{
    std::vector<double> values;
    const size_t at = after.find("re\n");
    if (at == std::string::npos)
        return values;
    std::istringstream rest(after.substr(at + 3));
    for (double v; rest >> v;)
        values.push_back(v);
    return values;
}

// The road of one measurement after a measurement of other frames: convert (calvert or magvert in its
// place), connect, fit, remove and ptov, and every result read. A step that does not finish, whichever
// way, leaves nothing of the measurement before, read right after it and at the end: each step after
// it says there is no map, re.fit holds no terms (a ptov's keeps this measurement's, its map staying),
// re.pv holds no values, and the sums count only the steps that finished. A step that a Ctrl-C did not
// stop finishes as it does without one.
TEST_F(MapStmts, AStepThatDoesNotFinishLeavesNothingOfTheMeasurementBefore)
{
    const std::string refused = "Error:\nWexhaven: ERR_PARAM_OUT_OF_RANGE\n";
    const std::string no_mem = "Error:\nWexhaven: ERR_NO_MEM\n";
    const std::string overflow = "Error:\nInteger overflow: 25500000000 is out of range -2147483648 to 2147483647.\n";
    const std::string no_frames = "Error:\nNo grabbed data\n";
    const std::string invalid = "Error:\nWexhaven: ERR_INVALID_PARAM\n";
    const NotFinished cases[] = {
        {"convert: phase resolution 3", "convert", 0, Way::typed, "di.phaseRes = 3\n", refused.c_str()},
        {"convert: phase resolution -1", "convert", 0, Way::typed, "di.phaseRes = -1\n", refused.c_str()},
        {"convert: modulation beyond an Integer", "convert", 0, Way::typed, "di.minModPct = 1e10\n", overflow.c_str()},
        {"convert: no frames", "convert", 0, Way::no_frames, "", no_frames.c_str()},
        {"convert: four frames", "convert", 0, Way::four_frames, "",
         "convert: no phase calculation for 4 frames (it knows 5, 7, 11 and 13)\nError:\nWexhaven: ERR_INVALID_PARAM\n"},
        {"convert: memory", "convert", 0, Way::memory, "", no_mem.c_str()},
        {"convert: Ctrl-C", "convert", 0, Way::ctrl_c, "", nullptr},
        {"calvert: phase resolution 3", "calvert", 0, Way::typed, "di.phaseRes = 3\n", refused.c_str()},
        {"calvert: modulation beyond an Integer", "calvert", 0, Way::typed, "di.minModPct = 1e10\n", overflow.c_str()},
        {"calvert: no frames", "calvert", 0, Way::no_frames, "", no_frames.c_str()},
        {"calvert: four frames", "calvert", 0, Way::four_frames, "", "Calvert cannot do 4 buckets\n"},
        {"calvert: memory", "calvert", 0, Way::memory, "", no_mem.c_str()},
        {"calvert: Ctrl-C", "calvert", 0, Way::ctrl_c, "", nullptr},
        {"magvert: mode 7", "magvert 1", 0, Way::typed, "magvert 7", invalid.c_str()},
        {"magvert: no frames", "magvert 1", 0, Way::no_frames, "", no_frames.c_str()},
        {"magvert: memory", "magvert 1", 0, Way::memory, "", no_mem.c_str()},
        {"connect: memory", "convert", 1, Way::memory, "", no_mem.c_str()},
        {"connect: Ctrl-C", "convert", 1, Way::ctrl_c, "", nullptr},
        {"fit: surface type 4", "convert", 2, Way::typed, "di.fit_type = 4\n", invalid.c_str(), 4},
        {"fit: memory", "convert", 2, Way::memory, "", no_mem.c_str()},
        {"fit: Ctrl-C", "convert", 2, Way::ctrl_c, "", nullptr},
        {"remove: memory", "convert", 3, Way::memory, "", no_mem.c_str()},
        {"remove: Ctrl-C", "convert", 3, Way::ctrl_c, "", nullptr},
        {"ptov: window past the map", "convert", 4, Way::outer_window, "", "Error:\nWexhaven: ERR_IMPROPER_WINDOW\n"},
        {"ptov: Ctrl-C", "convert", 4, Way::ctrl_c, "", nullptr},
    };
    const Window whole{0, 0, W, H};
    // This measurement's frames: another surface on a larger window that overlaps the first, so that
    // each step sizes its map anew (calvert keeps a block large enough), and the first window reaches
    // past this one's map.
    const Window here{2, 1, 72, 52};
    // re.fit.npoints, .rms, .type, .offset, .x_coef, .y_coef; re.pv.npoints, .pv, .mean, .peak, .valley;
    // re.stat_nrms, re.stat_npv.
    const std::string reads = "print \"re\"\nprint re.fit.npoints\nprint re.fit.rms\nprint re.fit.type\n"
                              "print re.fit.offset\nprint re.fit.x_coef\nprint re.fit.y_coef\n"
                              "print re.pv.npoints\nprint re.pv.pv\nprint re.pv.mean\nprint re.pv.peak\n"
                              "print re.pv.valley\nprint re.stat_nrms\nprint re.stat_npv\n";
    // The measurement before, then this one with step c.at kept from finishing (or not: the reference).
    auto measure = [&](const NotFinished &c, bool fail) {
        Measured m;
        dg_di_defaults();
        re = resultInfo{};
        put_frames(5, 120.0, 60.0, [](int x, int y) { return 0.04 * x + 0.03 * y; });
        di.window = whole;
        m.earlier = run("convert\nconnect\nfit\nremove\nptov\n");
        put_frames(fail && c.way == Way::four_frames ? 4 : 5, 120.0, 60.0,
                   [](int x, int y) { return 0.002 * (x - 20) * (x - 20) + 0.05 * y; }, here);
        di.window = here;
        const std::vector<std::string> road = {c.first, "connect", "fit", "remove", "ptov"};
        std::string lines;
        for (size_t i = 0; i < c.at; ++i)
            lines += road[i] + "\n";
        m.lead = run(lines);
        std::string step = road[c.at] + "\n";
        std::optional<testalloc::FailingAlloc> refusing;
        const u_abort_fn saved = u_abort_hook;
        if (fail) {
            const std::string typed = c.typed;
            if (c.way == Way::typed && typed.back() != '\n')
                step = typed + "\n";
            else if (c.way == Way::typed)
                m.step = run(typed);
            else if (c.way == Way::no_frames)
                mt_free_intens(&gl_ac_mat);
            else if (c.way == Way::outer_window)
                di.window = whole;
            else if (c.way == Way::ctrl_c)
                u_abort_hook = [](void *) { return 1; };
            else if (c.way == Way::memory)
                refusing.emplace(0, true);
        }
        m.step += run(step);
        refusing.reset();
        u_abort_hook = saved;
        m.right_after = run(reads);
        dg_di_defaults();
        di.window = here;
        std::string later;
        for (size_t i = c.at + 1; i < road.size(); ++i)
            later += road[i] + "\n";
        m.after = run(later + reads);
        return m;
    };
    for (const NotFinished &c : cases) {
        SCOPED_TRACE(c.name);
        const Measured ref = measure(c, false);
        ASSERT_EQ((ref.earlier + ref.lead + ref.step + ref.after).find("Error"), std::string::npos)
            << ref.earlier << ref.lead << ref.step << ref.after;
        const std::string measured = pv_line(ref.step + ref.after);
        ASSERT_NE(measured, "") << ref.step << ref.after;
        const Measured got = measure(c, true);
        EXPECT_EQ(got.lead, ref.lead);
        // The measurement before printed another PV than this one's.
        ASSERT_NE(pv_line(got.earlier), measured) << got.earlier;
        if (c.says == nullptr && !has(got.step, "Error")) {
            EXPECT_EQ(got.step, ref.step) << "a step a Ctrl-C did not stop finishes as without one";
            EXPECT_EQ(got.after, ref.after);
            continue;
        }
        if (c.says != nullptr) {
            EXPECT_EQ(got.step, c.says);
        }
        std::string none;
        for (size_t i = c.at + 1; i < 5; ++i)
            none += "Error:\nNo converted data\n";
        EXPECT_EQ(got.after.substr(0, got.after.find("re\n")), none) << got.after;
        const std::vector<double> ref_read = results_read(ref.after);
        ASSERT_EQ(ref_read.size(), 13u) << ref.after;
        // This measurement's fit stays only past a ptov, which leaves its map; the sums count it
        // once it finished.
        const bool fit_kept = c.at > 3;
        const bool fit_counted = c.at > 2;
        std::vector<double> want(13, 0.0);
        for (size_t i = 0; i < 6; ++i)
            want[i] = fit_kept ? ref_read[i] : 0.0;
        want[2] = fit_kept ? ref_read[2] : static_cast<double>(c.fit_type);
        want[11] = fit_counted ? 2.0 : 1.0;
        want[12] = 1.0;
        EXPECT_EQ(results_read(got.right_after), want) << "read right after the step:\n" << got.right_after;
        EXPECT_EQ(results_read(got.after), want) << got.after;
    }
}

TEST_F(MapStmts, CalvertAndMagvertOnQuarterSteps)
{
    put_frames(5, 120.0, 50.0, [](int, int) { return 0.0; });
    EXPECT_EQ(run("magvert 1\nmagvert 0 m\nprint m\n"), "Average magnitude 1 = 100.0\n120\n");
    put_frames(5, 120.0, 50.0, [](int x, int) { return 0.05 * x; });
    std::string out = run("calvert\nprint gl.data_mat(20,10)\n");
    // The step is a quarter fringe: its s-factor is near 0.
    EXPECT_LT(std::abs(std::stoi(out)), 8) << out;
    EXPECT_EQ(run("magvert 7\n"), "Error:\nWexhaven: ERR_INVALID_PARAM\n");
}

// A phase resolution other than LO, HI and SUPER is refused: the steps would not agree on the counts
// of a fringe. The refused step leaves no map (the map before it is no map of these frames). connect
// unwraps by the resolution the map was made with: a map made with another (magvert does not ask for
// one) is refused, and leaves no map either. So is a remove whose fit and map were made with two
// resolutions, one of them none of the three: refused before the removal starts, it leaves no map, so
// no ptov measures the tilt it did not take away as if taken away.
TEST_F(MapStmts, APhaseResolutionOutsideTheThreeIsRefused)
{
    put_frames(5, 120.0, 60.0, [](int x, int) { return 0.04 * x; });
    const std::string refused = "Error:\nWexhaven: ERR_PARAM_OUT_OF_RANGE\n";
    const std::string none = "Error:\nNo converted data\n";
    for (const char *res : {"-1", "3", "256"}) {
        for (const char *step : {"convert", "calvert"}) {
            put_map(&gl_data_mat, 2, 1, {10, 20});
            std::string out = run(std::string("di.phaseRes = ") + res + "\n" + step + "\nptov\n");
            EXPECT_EQ(out, refused + none) << res << " " << step;
            EXPECT_FALSE(mt_has_data(&gl_data_mat)) << res << " " << step;
        }
        EXPECT_EQ(run("magvert 1\nconnect\nptov\n"), "Average magnitude 1 = 120.2\n" + refused + none) << res;
        for (const bool fit_outside : {true, false}) {
            SCOPED_TRACE(std::string(res) + (fit_outside ? " fitted, removed from 1" : " removed, fitted at 1"));
            const std::string fitted_at = fit_outside ? res : "1";
            const std::string removed_at = fit_outside ? "1" : res;
            const std::string out = run("di.phaseRes = " + fitted_at + "\nmagvert 1 m\nfit\ndi.phaseRes = " + removed_at +
                                        "\nmagvert 1 m\nremove\nptov\n");
            EXPECT_EQ(out.rfind("Fit RMS = ", 0), 0u) << out;
            EXPECT_EQ(out.substr(out.find('\n') + 1), refused + none);
            EXPECT_FALSE(mt_has_data(&gl_data_mat));
        }
    }
    EXPECT_EQ(run("di.phaseRes = 2\nconvert\nconnect\n"), "");
}

// A map keeps the resolution it was made with: connect unwraps it, fit and ptov measure it by that
// resolution whatever di.phaseRes says later, and a copy of it keeps it too.
TEST_F(MapStmts, AMapIsMeasuredWithTheResolutionItWasMadeWith)
{
    put_frames(5, 120.0, 60.0, [](int x, int y) { return 0.05 * x + 0.001 * (x - 30) * (x - 30) + 0.02 * y; });
    di.window = Window{0, 0, W, H};
    const std::string road = "convert\nconnect\nfit\nremove\nptov\n";
    for (int made : {0, 1, 2}) {
        SCOPED_TRACE(made);
        // The map made and measured at one resolution.
        std::string want = run("di.phaseRes = " + std::to_string(made) + "\n" + road + "fit\n");
        ASSERT_EQ(want.find("Error"), std::string::npos) << want;
        ASSERT_NE(want.find("PV ="), std::string::npos) << want;
        const std::string measured = want.substr(want.find("PV ="));
        // The same map connected and measured after di.phaseRes changed.
        for (int later : {0, 1, 2}) {
            std::string changed = "di.phaseRes = " + std::to_string(later) + "\n";
            std::string out = run("di.phaseRes = " + std::to_string(made) + "\nconvert\n" + changed +
                                  "connect\nfit\nremove\nptov\nfit\n");
            EXPECT_EQ(out, want) << "made " << made << ", then " << later;
            EXPECT_EQ(run("ptov\nfit\n"), measured) << "made " << made << ", then " << later;
        }
        // A copy keeps it: the map put back after another was made with another resolution.
        std::string other = run("copy gl.data_mat gl.ref_mat\ndi.phaseRes = " + std::to_string((made + 1) % 3) +
                                "\n" + road);
        EXPECT_NE(other.substr(other.find("PV =")), measured);
        EXPECT_EQ(run("copy gl.ref_mat gl.data_mat\nptov\nfit\n"), measured);
    }
}

// A modulation percentage whose threshold no Integer holds is error 104, and the refused step leaves
// no map.
TEST_F(MapStmts, AModulationThresholdBeyondTheIntegerRangeIsRefused)
{
    put_frames(5, 120.0, 60.0, [](int x, int) { return 0.04 * x; });
    const std::string refused = "Error:\nInteger overflow: 25500000000 is out of range -2147483648 to 2147483647.\n";
    for (const char *step : {"convert", "calvert"}) {
        put_map(&gl_data_mat, 2, 1, {10, 20});
        EXPECT_EQ(run(std::string("di.minModPct = 1e10\n") + step + "\nfit\n"),
                  refused + "Error:\nNo converted data\n")
            << step;
        EXPECT_FALSE(mt_has_data(&gl_data_mat)) << step;
    }
    EXPECT_EQ(run("di.minModPct = 1\nconvert\n"), "");
}

// A map calculation that fails, or writes nothing for too few frames, leaves no map behind, so
// nothing downstream measures the memory the map was sized with.
TEST_F(MapStmts, AFailedCalculationLeavesNoMap)
{
    struct Case {
        int frames;
        const char *step;
        const char *says;
    } cases[] = {
        {4, "convert", "Error:\nWexhaven: ERR_INVALID_PARAM\n"},
        {4, "calvert", "Calvert cannot do 4 buckets\n"},
        {4, "magvert 1", "Magvert cannot do 4 buckets\n"},
        {5, "magvert 7", "Error:\nWexhaven: ERR_INVALID_PARAM\n"},
    };
    for (const Case &c : cases) {
        put_frames(c.frames, 120.0, 60.0, [](int x, int) { return 0.04 * x; });
        put_map(&gl_data_mat, 2, 1, {10, 20});
        std::string out = run(std::string(c.step) + "\nconnect\n");
        EXPECT_NE(out.find(c.says), std::string::npos) << c.step << out;
        EXPECT_NE(out.find("Error:\nNo converted data\n"), std::string::npos) << c.step << out;
        EXPECT_EQ(gl_data_mat.matrix, nullptr) << c.step;
    }
}

// A frame copy into a map that is refused for its frame number (the matrix holds frames 0 to 4, the
// buffer 0 to 2) leaves the map it sized without data: nothing measures or copies the block. Taking
// gl.data_mat away, it takes the figures of re.fit and re.pv measured on it too; one into another map
// leaves them.
TEST_F(MapStmts, ARefusedFrameCopyLeavesNoMap)
{
    struct Case {
        const char *copy;
        const char *says;
        const char *after;
        const char *after_says;
    } cases[] = {
        {"iy_inten(gl.ac_mat, 5, 0, gl.data_mat)", "ERR_PARAM_OUT_OF_RANGE", "fit\nptov\n",
         "Error:\nNo converted data\nError:\nNo converted data\n"},
        {"iy_inten(gl.ac_mat, -1, 0, gl.data_mat)", "ERR_PARAM_OUT_OF_RANGE", "connect\n", "Error:\nNo converted data\n"},
        {"iy_inten_fb(gl.fb_mat, 99, 0, gl.ref_mat)", "ERR_BAD_PARAM", "copy gl.ref_mat gl.data_mat\n",
         "Error:\nNo data to copy\n"},
    };
    const Window w{0, 0, W, H};
    ASSERT_EQ(mt_alloc_frame_buf(&gl_fb_mat, &w, 3, 1, 8), 0);
    di.window = w;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.copy);
        put_frames(5, 120.0, 60.0, [](int x, int) { return 0.04 * x; });
        put_map(&gl_ref_mat, 2, 1, {10, 20});
        ASSERT_EQ(run("convert\nfit\nptov\n").find("Error"), std::string::npos);
        std::string out = run(std::string(c.copy) + "\n");
        EXPECT_EQ(out, std::string("Error:\nWexhaven: ") + c.says + "\n");
        const bool data_map = has(c.copy, "gl.data_mat");
        EXPECT_EQ(re.fit.npoints == 0, data_map);
        EXPECT_EQ(re.pv.npoints == 0, data_map);
        EXPECT_EQ(run(c.after), c.after_says);
    }
    EXPECT_FALSE(mt_has_data(&gl_ref_mat));
    EXPECT_TRUE(mt_has_data(&gl_data_mat)) << "a refused copy leaves its target as it was";
}

// A copy into a data map whose new block cannot be had leaves the map without data, and without the
// window of the block it let go: nothing measures the measurement before as this one's (re.fit and
// re.pv are cleared for gl.data_mat), and a subtract that names the map refuses it, where it read the
// pixels of a window that had no block.
TEST_F(MapStmts, AFrameCopyWithoutMemoryLeavesNoMap)
{
    const char *copies[] = {
        "copy gl.fb_mat gl.data_mat",
        "copy gl.ac_mat gl.data_mat",
        "copy gl.ref_mat gl.data_mat",
        "iy_inten(gl.ac_mat, 0, 0, gl.data_mat)",
        "iy_inten_fb(gl.fb_mat, 0, 0, gl.data_mat)",
    };
    const Window w{0, 0, W, H};
    ASSERT_EQ(mt_alloc_frame_buf(&gl_fb_mat, &w, 5, 1, 8), 0);
    di.window = w;
    for (const char *copy : copies) {
        SCOPED_TRACE(copy);
        put_frames(5, 120.0, 60.0, [](int x, int) { return 0.04 * x; });
        ASSERT_EQ(mt_resize_map32(&gl_ref_mat, &w, 0), 0);
        ASSERT_EQ(run("convert\nfit\nptov\ncopy gl.data_mat gl.ref_mat\n").find("Error"), std::string::npos);
        ASSERT_GT(re.pv.npoints, 0);
        // A map of another size, so that the copy needs a block of its own.
        put_map(&gl_data_mat, 2, 1, {10, 20});
        std::string out;
        {
            testalloc::FailingAlloc refusing(0, true);
            out = run(std::string(copy) + "\n");
        }
        EXPECT_EQ(out, "Error:\nWexhaven: ERR_NO_MEM\n");
        EXPECT_FALSE(mt_has_data(&gl_data_mat));
        EXPECT_EQ(gl_data_mat.window.width * gl_data_mat.window.height, 0);
        EXPECT_EQ(re.fit.npoints, 0);
        EXPECT_EQ(re.pv.npoints, 0);
        EXPECT_EQ(run("fit\n"), "Error:\nNo converted data\n");
        EXPECT_TRUE(has(run("subtract gl.ref_mat gl.data_mat\n"), "Error:")) << "no pixels read from no block";
    }
}

TEST_F(MapStmts, SubtractTakesTwoDataMatrices)
{
    put_map(&gl_data_mat, 2, 1, {10, 20});
    put_map(&gl_ref_mat, 2, 1, {3, MT_MAP32_NODATA});
    std::string out = run("subtract gl.data_mat gl.ref_mat\nprint gl.data_mat(0,0)\n");
    EXPECT_EQ(out, "7\n");
    EXPECT_EQ(static_cast<int32_t *>(gl_data_mat.matrix)[1], MT_MAP32_NODATA);
    put_frames(5, 100.0, 10.0, [](int, int) { return 0.0; });
    out = run("subtract gl.data_mat gl.ac_mat\n");
    EXPECT_EQ(out, "Error:\nData gl.ac_mat is not Data mat (32-bit)\n");
}

// A difference that does not fit a pixel's counts leaves no map, nor figures of it in re.fit and re.pv:
// a later step has nothing to measure, where before it measured the wrapped difference. The counts of a
// resolution taken to the first's the same.
TEST_F(MapStmts, ASubtractionThatOverflowsLeavesNoMapToMeasure)
{
    for (int second_res : {1, 0}) {
        SCOPED_TRACE(second_res);
        di.phaseRes = 1;
        put_map(&gl_data_mat, 2, 1, {0x7FFFFF00, 5});
        di.phaseRes = second_res;
        put_map(&gl_ref_mat, 2, 1, {-0x100000, 1});
        di.phaseRes = 1;
        re.fit.npoints = 2;
        re.pv.npoints = 2;
        EXPECT_EQ(run("subtract gl.data_mat gl.ref_mat\n"), "Error:\nWexhaven: ERR_SUBTRACT_OVERFLOW\n");
        EXPECT_FALSE(mt_has_data(&gl_data_mat));
        EXPECT_EQ(re.fit.npoints, 0) << "no figures of the map taken away";
        EXPECT_EQ(re.pv.npoints, 0);
        EXPECT_EQ(run("ptov\n"), "Error:\nNo converted data\n");
        EXPECT_TRUE(mt_has_data(&gl_ref_mat)) << "the second map stays";
    }
}

// Two maps of different phase resolutions: the difference is in the first map's counts, the second
// map's counts taken to them first (times 4, 8 or 32 to a finer resolution; divided and rounded half
// away from zero to a coarser one), invalid pixels kept invalid; counts that would not fit, or a map
// of no known resolution, are refused and the first map is left as it was.
TEST_F(MapStmts, MapsOfTwoResolutionsAreSubtractedInTheFirstMapsCounts)
{
    constexpr int32_t BAD = MT_MAP32_NODATA;
    const struct Case {
        int first_res;
        std::vector<int32_t> first;
        int second_res;
        std::vector<int32_t> second;
        std::vector<int32_t> want;  // the first map afterwards
        const char *says;
    } cases[] = {
        {1, {100, -100, 5, BAD}, 1, {10, -10, 5, 0}, {90, -90, 0, BAD}, ""},
        {0, {100, -100, 5, 7}, 1, {80, -80, 12, BAD}, {90, -90, 3, BAD}, ""},
        {0, {0, 0, 0, 0}, 2, {-16, 16, 48, 0x7FFFFFFF}, {1, -1, -2, BAD}, ""},
        {2, {400, 0, 7, -7}, 1, {100, BAD, -1, 2}, {0, BAD, 11, -15}, ""},
        {1, {0, 0, 0, -1}, 0, {1, -1, 0x00800000, -0x00800000}, {-8, 8, -67108864, 67108863}, ""},
        {2, {1, 2, 3, 4}, 0, {1, 0x04000000, 0, 0}, {1, 2, 3, 4},
         "Error:\nsubtract: the counts of gl.ref_mat (phase resolution LO (0)) do not fit the phase resolution of "
         "gl.data_mat (SUPER (2))\n"},
        {1, {1, 2, 3, 4}, 1, {0, 0, 0, 0}, {1, 2, 3, 4}, ""},
        {1, {1, 2, 3, 4}, 3, {0, 0, 0, 0}, {1, 2, 3, 4}, "Error:\nWexhaven: ERR_PARAM_OUT_OF_RANGE\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.first_res) + " - " + std::to_string(c.second_res));
        di.phaseRes = c.first_res;
        put_map(&gl_data_mat, 4, 1, c.first);
        di.phaseRes = c.second_res;
        put_map(&gl_ref_mat, 4, 1, c.second);
        EXPECT_EQ(run("subtract gl.data_mat gl.ref_mat\n"), c.says);
        const auto *got = static_cast<const int32_t *>(gl_data_mat.matrix);
        EXPECT_EQ(std::vector<int32_t>(got, got + 4), c.want);
        EXPECT_EQ(MapPhaseRes(&gl_data_mat), c.first_res);
        const auto *second = static_cast<const int32_t *>(gl_ref_mat.matrix);
        EXPECT_EQ(std::vector<int32_t>(second, second + 4), c.second) << "the second map is not changed";
    }
}

// remove takes re.fit to the resolution of the map it removes it from: the plane fitted to a map of
// one resolution leaves nothing of the same plane measured at another.
TEST_F(MapStmts, AFitIsRemovedInTheCountsOfTheMapItIsRemovedFrom)
{
    di.fit_type = PLANE_POLY_SURF;
    // 0.025 fringe a column and 0.0125 a row at 32768 counts a fringe.
    const std::vector<int32_t> plane_hi = {-800, 0, 800, 1600, -400, 400, 1200, 2000};
    for (int res : {0, 1, 2}) {
        SCOPED_TRACE(res);
        di.phaseRes = 1;
        put_map(&gl_data_mat, 4, 2, plane_hi);
        std::string fitted = run("fit\n");
        ASSERT_EQ(fitted.find("Error"), std::string::npos) << fitted;
        di.phaseRes = res;
        std::vector<int32_t> plane;
        for (int32_t v : plane_hi)
            plane.push_back(res == 0 ? v / 8 : res == 2 ? v * 4 : v);
        put_map(&gl_data_mat, 4, 2, plane);
        EXPECT_EQ(run("remove\n"), "");
        const auto *got = static_cast<const int32_t *>(gl_data_mat.matrix);
        EXPECT_EQ(std::vector<int32_t>(got, got + 8), std::vector<int32_t>(8, 0));
    }
}

// fit then remove on a surface with tilt and quadratic terms, fitted at each phase resolution and
// removed from the same surface measured at each, against numpy (tests/console/ref): the sphere's
// and the general quadric's terms, each taken to the counts of the map they are removed from.
TEST_F(MapStmts, AQuadraticFitAtAnyResolutionIsRemovedAsTheReferenceRemovesIt)
{
    constexpr int kW = 41, kH = 30;
    const double period[] = {4096.0, 32768.0, 131072.0};
    // The surface in fringes, over pixel coordinates from a corner of the map.
    auto surface = [](int x, int y) {
        const double u = x - 17.5, v = y - 11.25;
        return 0.3 + 0.021 * u - 0.013 * v + 0.0011 * u * v + 0.0009 * u * u - 0.0007 * v * v;
    };
    auto map_at = [&](int res, bool noisy) {
        std::vector<int32_t> values;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                if ((x * 7 + y * 3) % 23 == 0) {
                    values.push_back(MT_MAP32_NODATA);
                    continue;
                }
                const int noise = noisy ? (x * 13 + y * 5) % 7 - 3 : 0;
                values.push_back(static_cast<int32_t>(std::lround(surface(x, y) * period[res])) + noise);
            }
        return values;
    };
    scratch::Dir dir;
    const std::string cases_file = dir / "cases.bin";
    std::string cases;
    auto put = [&cases](const std::vector<int32_t> &values) {
        cases.append(reinterpret_cast<const char *>(values.data()), values.size() * sizeof(int32_t));
    };
    for (int32_t type : {SPHERE_POLY_SURF, CYLINDER_POLY_SURF}) {
        for (int fit_res : {0, 1, 2}) {
            for (int map_res : {0, 1, 2}) {
                SCOPED_TRACE(std::to_string(type) + ": " + std::to_string(fit_res) + " to " + std::to_string(map_res));
                di.fit_type = type;
                di.phaseRes = fit_res;
                const std::vector<int32_t> fitted = map_at(fit_res, true);
                put_map(&gl_data_mat, kW, kH, fitted);
                const std::string said = run("fit\n");
                ASSERT_EQ(said.find("Error"), std::string::npos) << said;
                di.phaseRes = map_res;
                const std::vector<int32_t> removed = map_at(map_res, false);
                put_map(&gl_data_mat, kW, kH, removed);
                EXPECT_EQ(run("remove\n"), "");
                const auto *got = static_cast<const int32_t *>(gl_data_mat.matrix);
                put({type, fit_res, map_res, kW, kH});
                put(fitted);
                put(removed);
                put(std::vector<int32_t>(got, got + kW * kH));
            }
        }
    }
    scratch::write_file(cases_file, cases);
    console_harness::RunOptions python;
    python.exe = "/usr/bin/python3";
    const auto ref =
        console_harness::run_piped({testpaths::source_dir() + "/tests/console/ref/remove_reference.py", cases_file}, "", python);
    EXPECT_EQ(ref.status, 0) << ref.out << ref.err;
    EXPECT_NE(ref.out.find("18 cases, 0 failures"), std::string::npos) << ref.out << ref.err;
}

TEST_F(MapStmts, WriteDataIsReadBack)
{
    scratch::Dir dir;
    sip = &si_records[0];
    si_clear(sip);
    sip->wavelen[0].mean = 0.6328e-6;
    sip->wavelen[2].mean = 0.55e-6;
    sip->waveSel = 9;  // beyond the four records: the first one is used
    sip->grabSize = {640, 480};
    sip->grabUnder = 2;
    put_frames(5, 100.0, 10.0, [](int, int) { return 0.0; });
    put_map(&gl_data_mat, 2, 1, {-5, MT_MAP32_NODATA});
    std::string path = dir / "out.dat";
    EXPECT_EQ(run("write data \"" + path + "\"\n"), "Writing data file " + path + "\n");
    std::string f = scratch::read_file(path);
    ASSERT_EQ(f.size(), 834u + 5 * W * H * 2 + 2 * 4);
    EXPECT_EQ(be32(f, 0), 0x881B036Fu);
    EXPECT_EQ(be16(f, 4), 1);
    EXPECT_EQ(be32(f, 6), 834u);
    EXPECT_EQ(be16(f, 10), 3);
    EXPECT_EQ(f.substr(12, std::strlen(BuildDateText())), BuildDateText());
    EXPECT_EQ(be16(f, 52), W);
    EXPECT_EQ(be16(f, 56), 5);
    EXPECT_EQ(be16(f, 58), 255);
    EXPECT_EQ(be16(f, 68), 2);
    EXPECT_EQ(bef32(f, 164), 0.5f);
    EXPECT_EQ(bef32(f, 168), static_cast<float>(0.6328e-6));
    EXPECT_EQ(bef32(f, 176), 1.0f);
    EXPECT_EQ(be16(f, 234), 320);
    EXPECT_EQ(be16(f, 236), 240);
    EXPECT_EQ(be16(f, 834), 110);  // first intensity value: 100 + 10 cos 0
    EXPECT_EQ(static_cast<int32_t>(be32(f, f.size() - 8)), -5);
    EXPECT_EQ(be32(f, f.size() - 4), static_cast<uint32_t>(MT_MAP32_NODATA));

    sip->waveSel = 2;
    EXPECT_EQ(run("write data \"" + path + "\"\n"), "Writing data file " + path + "\n");
    EXPECT_EQ(bef32(scratch::read_file(path), 168), static_cast<float>(0.55e-6));
}

TEST_F(MapStmts, WriteDataWithoutANameWritesTheDefaultFile)
{
    scratch::Dir dir;
    std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    put_map(&gl_data_mat, 2, 1, {1, 2});
    EXPECT_EQ(run("write data\n"), "Writing data file tinkra.dat\n");
    std::string f = scratch::read_file(dir / "tinkra.dat");
    std::filesystem::current_path(cwd);
    ASSERT_EQ(f.size(), 834u + 8);
    EXPECT_EQ(bef32(f, 168), static_cast<float>(0.6328e-6)) << "no record: the helium-neon wavelength";
    EXPECT_EQ(be16(f, 234), 0);
}

}  // namespace
