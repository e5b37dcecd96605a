// The demo's measurement road followed by unusual but valid steps, typed in the console on the
// simulated instrument: a frame copy refused for its frame number, an acquisition or grab refused or
// failed after the road, the PV of one map after di.phaseRes changed, a reference and a fit of another
// resolution, a grab's frames collected after di.nFrames changed, and the roads that reach a
// measurement of a single frame on an instrument whose PZT steps the phase.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/demo_copy.h"
#include "support/scratch.h"
#include "support/text_find.h"

namespace {

const char kPowerOn[] = "reset 1 \"dunlin.cal\"\nreset inst 1\n";
const char kAcquire[] = "window default\nwrite inst llc 1000\nacquire 0 0\n";
const char kAnalysis[] = "convert\nconnect\nfit\nremove\nptov\n";
const char kStaticFringes[] = "convert: static fringes located in a single frame;";

std::string road()
{
    return std::string(kPowerOn) + kAcquire + kAnalysis;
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

// After the road, an acquisition refused (instrument off, a ramp selection past the list) or failed (a
// negative averaging count) leaves neither its frames nor the map made from the last ones: convert
// finds no frames and the measuring steps no map, so no PV of the last measurement comes again as if
// it were this one's.
TEST(MapRoads, ARefusedOrFailedAcquisitionLeavesNothingToMeasure)
{
    const struct {
        const char *name;
        const char *typed;
        const char *refusal;   // what the acquisition prints
    } cases[] = {
        {"instrument off", "reset inst 0\n", "Error:\nInstrument is off (reset inst 1)\n"},
        {"ramp past the list", "si.rampIndex = 99\n", "Error:\nsi.rampIndex = 99 is out of range\n"},
        {"negative averaging", "di.average = -1\n",
         "ac_acquire: avg_count = -1\nError:\nWexhaven: ERR_PARAM_OUT_OF_RANGE\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DemoCopy demo;
        std::string out = demo.run(road() + c.typed + "print \"again\"\nacquire 0 0\n" + kAnalysis +
                                   "copy gl.fb_mat gl.ac_mat\nprint \"end\"\n");
        EXPECT_EQ(pvs(out).size(), 1u) << out;
        std::string again = after(out, "again");
        EXPECT_EQ(again.substr(0, again.find("end\n") + 4),
                  std::string(c.refusal) + "Error:\nNo grabbed data\nError:\nNo converted data\n"
                  "Error:\nNo converted data\nError:\nNo converted data\nError:\nNo converted data\n"
                  "Error:\nNo data to copy\nend\n")
            << out;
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
                               std::string(kAnalysis));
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
    std::string lines = std::string(kPowerOn) + "window default\nwrite inst llc 1000\n" + measure +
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
        {"power-on from BASIC", std::string("reset 1 \"dunlin.cal\"\nsb_inst_on()\n") + kAcquire + kAnalysis, false,
         true},
        {"no ramps folder", road(), true, true},
        {"the ramp's grab after the road",
         road() + "grab 0\nrr_ramp_start(ri.slot)\ncopy grab\ncopy gl.fb_mat gl.ac_mat\n" + kAnalysis, false, true},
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
