// The demo's measurement road followed by unusual but valid steps, typed in the console on the
// simulated instrument: a frame copy refused for its frame number, an acquisition or grab refused or
// failed after the road, the PV of one map after di.phaseRes changed, a reference and a fit of another
// resolution, a grab's frames collected after di.nFrames changed, and the roads that reach a
// measurement of a single frame on an instrument whose PZT steps the phase.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/demo_copy.h"
#include "support/scratch.h"
#include "support/text_find.h"

namespace {

const char kRoadPowerOn[] = "reset 1 \"dunlin.cal\"\nreset inst 1\n";
const char kRoadAcquire[] = "window default\nwrite inst llc 1000\nacquire 0 0\n";
const char kRoadAnalysis[] = "convert\nconnect\nfit\nremove\nptov\n";
const char kStaticFringes[] = "convert: static fringes located in a single frame;";
// The results of a fit and a ptov read back (the fit's points and rms, the PV's points and value), and
// what they read when no fit or ptov after the road finished; the sums still count the road's one fit
// and one PV.
const char kResults[] = "print re.fit.npoints; \" \"; re.fit.rms; \" \"; re.pv.npoints; \" \"; re.pv.pv\n"
                        "print re.stat_nrms; \" \"; re.stat_npv\n";
const char kNoResults[] = "0 0 0 0\n1 1\n";

std::string road()
{
    return std::string(kRoadPowerOn) + kRoadAcquire + kRoadAnalysis;
}

// What the console printed after the line `print "<marker>"`.
std::string after(const std::string &out, const std::string &marker)
{
    size_t at = out.find("\n" + marker + "\n");
    return at == std::string::npos ? "" : out.substr(at + marker.size() + 2);
}

// The PV lines the console printed, in order.
std::vector<std::string> pvs(const std::string &out)
{
    std::vector<std::string> found;
    std::regex pv("PV = +[-0-9.]+ Angstrom");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), pv); it != std::sregex_iterator(); ++it)
        found.push_back(it->str());
    return found;
}

}  // namespace

// After the road's five frames, a copy of frame 5 into the map is refused and leaves no map for fit
// and ptov; a refused copy of frame 99 of the buffer leaves nothing to copy on.
TEST(MapRoads, ARefusedFrameCopyLeavesNothingToMeasure)
{
    DemoCopy demo;
    std::string out = demo.run(road() + "print \"copies\"\niy_inten(gl.ac_mat, 5, 0, gl.data_mat)\nfit\nptov\n"
                                        "iy_inten_fb(gl.fb_mat, 99, 0, gl.ref_mat)\ncopy gl.ref_mat gl.data_mat\n"
                                        "print \"end\"\n");
    std::string copies = after(out, "copies");
    EXPECT_EQ(copies.substr(0, copies.find("end\n") + 4),
              "Error:\nWexhaven: ERR_PARAM_OUT_OF_RANGE\nError:\nNo converted data\nError:\nNo converted data\n"
              "Error:\nWexhaven: ERR_BAD_PARAM\nError:\nNo data to copy\nend\n")
        << out;
}

// After the road, an acquisition refused (instrument off, a ramp selection past the list, the
// library's acquisition without its bucket count) or failed (a negative averaging count) leaves neither
// its frames nor the map made from the last ones: a ptov at once and the measuring steps find no map,
// convert no frames, so no PV of the last measurement comes again as if it were this one's, and re.fit
// and re.pv hold none of its results, read at once (as an error handler would) and after those steps.
TEST(MapRoads, ARefusedOrFailedAcquisitionLeavesNothingToMeasure)
{
    const struct {
        const char *name;
        const char *typed;
        const char *refusal;   // what the acquisition prints
        const char *acquisition = "acquire 0 0\n";
    } cases[] = {
        {"instrument off", "reset inst 0\n", "Error:\nInstrument is off (reset inst 1)\n"},
        {"ramp past the list", "si.rampIndex = 99\n", "Error:\nsi.rampIndex = 99 is out of range\n"},
        {"negative averaging", "di.average = -1\n",
         "ac_acquire: avg_count = -1\nError:\nWexhaven: ERR_PARAM_OUT_OF_RANGE\n"},
        {"ac_acquire without its bucket count", "di.ac.n_buckets = 0\n",
         "ac_acquire: invalid n_buckets 0\n"
         "ac_acquire: set di.ac.n_buckets (di.ac.n_buckets = rh.nBuckets takes the selected ramp's)\n"
         "Error:\nWexhaven: ERR_PARAM_OUT_OF_RANGE\n",
         "ac_acquire()\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DemoCopy demo;
        std::string out = demo.run(road() + c.typed + "print \"again\"\n" + c.acquisition + kResults + "ptov\n" +
                                   kRoadAnalysis + "copy gl.fb_mat gl.ac_mat\n" + kResults + "print \"end\"\n");
        EXPECT_EQ(pvs(out).size(), 1u) << out;
        std::string again = after(out, "again");
        EXPECT_EQ(again.substr(0, again.find("end\n") + 4),
                  std::string(c.refusal) + kNoResults + "Error:\nNo converted data\nError:\nNo grabbed data\n"
                  "Error:\nNo converted data\nError:\nNo converted data\nError:\nNo converted data\n"
                  "Error:\nNo converted data\nError:\nNo data to copy\n" + kNoResults + "end\n")
            << out;
    }
}

// After the road, a convert or calvert refused for a phase resolution outside LO, HI and SUPER or for a
// modulation percentage whose counts no Integer holds, and a fit refused for a surface type it does not
// know, leave no map: the steps after them say so, no PV of the road comes again as if it were this
// measurement's, and re.fit and re.pv hold none of the road's results, read right after the refused
// step and after the steps that follow it.
TEST(MapRoads, ARefusedMapStepLeavesNothingToMeasure)
{
    const struct {
        const char *name;
        const char *set;   // typed before the step; undone after it
        const char *undo;
        const char *step;  // the refused step and the steps after it
        const char *says;
    } cases[] = {
        {"convert: phase resolution 3", "keptres = di.phaseRes\ndi.phaseRes = 3\n", "di.phaseRes = keptres\n", kRoadAnalysis,
         "Error:\nWexhaven: ERR_PARAM_OUT_OF_RANGE\n"},
        {"convert: modulation beyond an Integer", "keptpct = di.minModPct\ndi.minModPct = 1e10\n",
         "di.minModPct = keptpct\n", kRoadAnalysis, "Error:\nInteger overflow: "},
        {"calvert: phase resolution -1", "keptres = di.phaseRes\ndi.phaseRes = -1\n", "di.phaseRes = keptres\n",
         "calvert\nconnect\nfit\nremove\nptov\n", "Error:\nWexhaven: ERR_PARAM_OUT_OF_RANGE\n"},
        {"calvert: modulation beyond an Integer", "keptpct = di.minModPct\ndi.minModPct = 1e10\n",
         "di.minModPct = keptpct\n", "calvert\nconnect\nfit\nremove\nptov\n", "Error:\nInteger overflow: "},
        {"fit: surface type 4", "convert\nconnect\nkeptfit = di.fit_type\ndi.fit_type = 4\n", "di.fit_type = keptfit\n",
         "fit\nremove\nptov\n", "Error:\nWexhaven: ERR_INVALID_PARAM\n"},
    };
    // One session: the road, then each case after a measurement of its own.
    std::string lines = road();
    for (const auto &c : cases) {
        const std::string step = c.step;
        lines += std::string("acquire 0 0\n") + kRoadAnalysis + c.set + "print \"" + c.name + "\"\n" +
                 step.substr(0, step.find('\n') + 1) + "print \"at once\"\n" + kResults + c.undo +
                 step.substr(step.find('\n') + 1) + kResults + "print \"end\"\n";
    }
    DemoCopy demo;
    std::string out = demo.run(lines);
    EXPECT_EQ(pvs(out).size(), 1u + std::size(cases)) << "one PV for each measurement:\n" << out;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string said = after(out, c.name);
        said = said.substr(0, said.find("end\n") + 4);
        EXPECT_EQ(said.rfind(c.says, 0), 0u) << said;
        std::string none;
        for (size_t n = std::count(c.step, c.step + std::strlen(c.step), '\n'); n > 1; --n)
            none += "Error:\nNo converted data\n";
        // The sums count the fit and the PV of every measurement before: the road's and each case's own.
        const std::string measured = std::to_string(2 + (&c - cases));
        const std::string results = "0 0 0 0\n" + measured + " " + measured + "\n";
        EXPECT_TRUE(has(said, "\nat once\n" + results + none + results + "end\n")) << said;
    }
}

// One map, one PV: the map keeps the resolution it was converted with.
TEST(MapRoads, ThePvOfAMapDoesNotFollowALaterPhaseResolution)
{
    DemoCopy demo;
    std::string out = demo.run(road() + "di.phaseRes = 2\nptov\ndi.phaseRes = 0\nptov\n");
    std::vector<std::string> found = pvs(out);
    ASSERT_EQ(found.size(), 3u) << out;
    EXPECT_EQ(found[1], found[0]) << out;
    EXPECT_EQ(found[2], found[0]) << out;
}

// The README's grab road with di.nFrames lowered between grab and copy grab: the five frames the grab
// started are collected, every one of them read from the camera, none left unfilled.
TEST(MapRoads, CopyGrabCollectsTheFramesTheGrabStarted)
{
    DemoCopy demo("scenario.toml", 4.0, "log_dir = \"logs\"\n");
    std::filesystem::create_directory(demo.dir / "logs");
    std::string out = demo.run("reset 1 \"dunlin.cal\"\nfg_grab_live(1)\nwindow 310 230 4 4\ndi.nFrames = 5\n"
                               "grab 0\ndi.nFrames = 2\ncopy grab\ncopy gl.fb_mat gl.ac_mat\n"
                               "print \"frames\"; gl.ac_mat(4, 3, 3) - gl.ac_mat(0, 3, 3)\n" +
                               std::string(kRoadAnalysis));
    EXPECT_FALSE(has(out, "PV =")) << "frames without a phase step measure no surface: " << out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex("\nframes *(-?[0-9]+)\n"))) << out;
    EXPECT_LE(std::abs(std::stoi(m[1])), 3) << "the last frame is a frame of the same still fringes: " << out;
    std::string log = scratch::read_file(demo.path("logs/ZuVov.log"));
    size_t grab = log.rfind("AcquireStart(1 ");
    ASSERT_NE(grab, std::string::npos) << log;
    for (int f = 0; f < 5; ++f)
        EXPECT_TRUE(has(log.substr(grab), "ReadDevice(3 " + std::to_string(f) + " ")) << f << "\n" << log;
}

// The road to connect keeps its map as the reference (at the default resolution); the same surface
// measured again at each resolution, less the reference, fitted and removed, leaves the difference
// of two measurements: a PV of the same size at every resolution, as at the reference's own. A fit
// made at one resolution and removed from a map of another takes the plane away as the map's own fit
// does.
TEST(MapRoads, AReferenceOfAnotherResolutionIsSubtractedInTheMapsCounts)
{
    DemoCopy demo;
    const std::string measure = "acquire 0 0\nconvert\nconnect\n";
    std::string lines = std::string(kRoadPowerOn) + "window default\nwrite inst llc 1000\n" + measure +
                        "copy gl.data_mat gl.ref_mat\n";
    for (const char *res : {"1", "0", "2"})
        lines += std::string("di.phaseRes = ") + res + "\n" + measure + "subtract gl.data_mat gl.ref_mat\nfit\nremove\nptov\n";
    lines += "print \"fits\"\ndi.phaseRes = 1\n" + measure + "fit\nremove\nptov\n";
    for (const char *res : {"0", "2"})
        lines += std::string("di.phaseRes = 1\n") + measure + "fit\ndi.phaseRes = " + res + "\n" + measure + "remove\nptov\n";
    std::string out = demo.run(lines);
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    std::vector<double> pv;
    for (const std::string &line : pvs(out))
        pv.push_back(std::stod(line.substr(line.find('=') + 1)));
    ASSERT_EQ(pv.size(), 6u) << out;
    // The difference of two measurements: some Angstrom at the reference's resolution, as many at the others.
    EXPECT_GT(pv[0], 1.0) << out;
    EXPECT_LT(pv[0], 60.0) << out;
    for (int i : {1, 2})
        EXPECT_NEAR(pv[i], pv[0], 0.5 * pv[0] + 2.0) << i << out;
    // The surface less its plane: the same PV whichever resolution the fit was made at.
    for (int i : {4, 5})
        EXPECT_NEAR(pv[i], pv[3], 0.01 * pv[3] + 2.0) << i << out;
}

// The README's grab road, then a grab and a live copy refused before they start: each leaves no frames,
// so `copy grab` says no grab is in progress and no copy takes the earlier grab's frames for new ones.
TEST(MapRoads, ARefusedGrabLeavesNoFramesToCollect)
{
    const struct {
        const char *name;
        const char *refused;   // typed after the road's grab and copy, then undone
        const char *said;
    } cases[] = {
        {"grab", "si.rampIndex = 99\ngrab 0\nsi.rampIndex = -1\n", "si.rampIndex = 99 is out of range"},
        {"copy live", "fg_grab_live(0)\ncopy live\n", "Grabbing must be live"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DemoCopy demo;
        std::string out = demo.run("reset 1 \"dunlin.cal\"\nfg_grab_live(1)\nwindow 310 230 4 4\ndi.nFrames = 5\n"
                                   "grab 0\ncopy grab\nprint \"refused\"\n" + std::string(c.refused) +
                                   "copy grab\ncopy gl.fb_mat gl.ac_mat\nprint \"end\"\n");
        std::string refused = after(out, "refused");
        EXPECT_EQ(refused.substr(0, refused.find("end\n") + 4), "Error:\n" + std::string(c.said) +
                                                                   "\nError:\nNo grab in progress\nError:\nNo data "
                                                                   "to copy\nend\n")
            << out;
    }
}

// A single frame measured on the demo instrument, whose PZT steps the phase: convert says that it
// located static fringes and how the phase-shifted frames are taken, before the PV; the road's five
// frames do not.
TEST(MapRoads, ASingleFrameMeasurementSaysSo)
{
    struct Road {
        const char *name;
        std::string lines;
        bool no_ramps;      // the ramps folder is missing
        bool single;
    };
    const std::vector<Road> roads = {
        {"the road", road(), false, false},
        {"power-on from BASIC", std::string("reset 1 \"dunlin.cal\"\nsb_inst_on()\n") + kRoadAcquire + kRoadAnalysis, false,
         true},
        {"no ramps folder", road(), true, true},
        {"the ramp's grab after the road",
         road() + "grab 0\nrr_ramp_start(ri.slot)\ncopy grab\ncopy gl.fb_mat gl.ac_mat\n" + kRoadAnalysis, false, true},
    };
    for (const Road &r : roads) {
        SCOPED_TRACE(r.name);
        DemoCopy demo;
        if (r.no_ramps)
            std::filesystem::remove_all(demo.dir / "ramps");
        std::string out = demo.run(r.lines);
        size_t pv = out.rfind("PV =");
        ASSERT_NE(pv, std::string::npos) << out;
        EXPECT_EQ(count(out, kStaticFringes), r.single ? 1u : 0u) << out;
        if (r.single) {
            EXPECT_LT(out.rfind(kStaticFringes), pv) << out;
        }
    }
}

// The frames of a 16-bit camera hold 0 to 65535 (65535 a saturated pixel): five frames of a 4x4 window
// written into gl.ac_mat from data, one pixel 65535, convert and ptov as the same frames written with
// -1 (the same 16 bits, and what BASIC reads back): that pixel has no phase, the others the same one.
// Beyond the 16 bits a value is refused, the pixel keeping what it held.
TEST(MapRoads, AnIntensityFrameTakesTheSixteenBitsOfASaturatedPixel)
{
    // I = 120 + 60 cos(phase + (k - 2) pi / 2), a gentle tilt (no wrap in the window).
    std::string data;
    for (int k = 0; k < 5; ++k) {
        data += std::to_string(1000 + k) + " data ";
        for (int p = 0; p < 16; ++p) {
            const double phase = 0.3 + 0.1 * (p % 4) + 0.05 * (p / 4);
            data += std::string(p > 0 ? ", " : "") +
                    std::to_string(std::lround(120 + 60 * std::cos(phase + (k - 2) * M_PI / 2)));
        }
        data += "\n";
    }
    // Frame 2, row 1, column 2: the saturated pixel, written as `with`.
    auto frames = [&](const std::string &with) {
        std::string lines = data;
        const std::string row = "1002 data ";
        const size_t at = lines.find(row);
        size_t value = at + row.size();
        for (int p = 0; p < 6; ++p)
            value = lines.find(", ", value) + 2;
        lines.replace(value, lines.find(",", value) - value, with);
        return lines.substr(at, lines.find("\n", at) - at + 1);
    };
    const std::string program = "10 for k = 0 to 4\n20 for r = 0 to 3\n30 for c = 0 to 3\n"
                                "40 read gl.ac_mat(k, r, c)\n50 next c\n60 next r\n70 next k\n"
                                "80 print \"pixel\"; gl.ac_mat(2, 1, 2)\n85 window 0 0 4 4\n90 convert\n100 ptov\n"
                                "110 for r = 0 to 3\n"
                                "120 print gl.data_mat(r, 0); \" \"; gl.data_mat(r, 1); \" \"; gl.data_mat(r, 2); \" \"; "
                                "gl.data_mat(r, 3)\n130 next r\n140 print \"end\"\n";
    DemoCopy demo;
    std::string out = demo.run("reset 1 \"dunlin.cal\"\nwindow 0 0 4 4\ndi.nFrames = 5\ngrab 0\ncopy grab\n"
                               "copy gl.fb_mat gl.ac_mat\n" + program + data + frames("65535") +
                               "print \"first\"\nrun\n" + frames("-1") + "print \"second\"\nrun\n"
                               "print \"beyond\"\ngl.ac_mat(2, 1, 2) = 65536\ngl.ac_mat(2, 1, 2) = -32769\n"
                               "print gl.ac_mat(2, 1, 2)\n");
    auto run_of = [&](const std::string &marker) {
        const std::string rest = after(out, marker);
        return rest.substr(0, rest.find("end\n"));
    };
    const std::string first = run_of("first");
    const std::string second = run_of("second");
    EXPECT_FALSE(has(first, "Error")) << out;
    ASSERT_TRUE(has(first, "PV =")) << out;
    EXPECT_EQ(first, second) << out;
    EXPECT_EQ(first.rfind("pixel-1\n", 0), 0u) << first;
    // The saturated pixel has no phase (the map's no-data value); the others have theirs.
    std::istringstream rows(first.substr(first.find("Angstrom\n") + 9));
    std::vector<long long> map;
    for (long long v; rows >> v;)
        map.push_back(v);
    ASSERT_EQ(map.size(), 16u) << first;
    for (int p = 0; p < 16; ++p)
        EXPECT_EQ(map[p] == 2147483640LL, p == 4 + 2) << p << "\n" << first;
    EXPECT_EQ(after(out, "beyond"), "Error:\nInteger overflow: 65536 is out of range -32768 to 65535.\n"
                                    "Error:\nInteger overflow: -32769 is out of range -32768 to 65535.\n-1\n");
}
