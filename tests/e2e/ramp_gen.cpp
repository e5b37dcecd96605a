// rr_gen_pmi_ramp in the console on the simulated demo instrument: the generated ramp replaces the
// matching entry, is counted, selected and written with its top value, trailing zeros and trigger mark;
// a refused generation leaves the list as it was; an acquisition with the generated ramp steps a
// quarter fringe per frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "support/console_harness.h"
#include "support/demo_copy.h"
#include "support/paths.h"
#include "support/ramp_fixture.h"
#include "support/scratch.h"
#include "support/text_find.h"

using console_harness::run_piped;

namespace {

const char kRampPowerOn[] = "reset 1 \"dunlin.cal\"\nreset inst 1\n";

TEST(RampGenConsole, GeneratedRampIsSelectedAndWritten)
{
    DemoCopy demo;
    const std::string demo_ramp = scratch::read_file(demo.dir / "ramps/p5c30.p999999");
    scratch::write_file(demo.dir / "ramps/p5c30.p999999.demo", demo_ramp);
    std::string out = demo.run(std::string(kRampPowerOn) +
                               "i = rr_get_ramp_index(1, 7, 0.0, 0, 30.0, 0)\nprint si.rampIndex\n"
                               "rr_gen_pmi_ramp(5, 0, 0)\n"
                               "print si.rampIndex\nprint si.nRamps\nprint si.nPmiRamps\nprint rh.nBuckets\n"
                               "print ri.rampDuration\nprint rh.rampGainDflt\nprint rh.nPoints\n"
                               "write ramp\n");
    EXPECT_FALSE(has(out, "Error")) << out;
    // From the 7-bucket ramp to the 5-bucket entry, reused, selected and still one of four PMI ramps;
    // 4956 points at 15.75 kHz take 315 ms.
    EXPECT_TRUE(has(out, "\n1\n0\n4\n4\n5\n315\n2048\n4956\n")) << out;
    const std::string path = demo.dir / "ramps/p5c30.p999999";
    EXPECT_TRUE(has(out, "Writing ramp file " + path + "\n")) << out;

    rampfix::Ramp f;
    ASSERT_EQ(rampfix::read(path, &f), 0);
    ASSERT_EQ(f.points.size(), 4956u);
    int32_t highest = 0, marked = 0, marked_at = -1;
    for (size_t i = 0; i < f.points.size(); ++i) {
        highest = std::max<int32_t>(highest, f.points[i] & 0x3FFF);
        if (f.points[i] & 0x8000) {
            ++marked;
            marked_at = static_cast<int32_t>(i);
        }
    }
    EXPECT_EQ(highest, 15883);
    for (size_t i = f.points.size() - 5; i < f.points.size(); ++i)
        EXPECT_EQ(f.points[i], 0) << i;
    EXPECT_EQ(marked, 1);
    EXPECT_EQ(marked_at, f.h.trigStartAddr);
    // The demo ramp was made in the generator's shape: the same points.
    rampfix::Ramp was;
    ASSERT_EQ(rampfix::read(demo.dir / "ramps/p5c30.p999999.demo", &was), 0);
    EXPECT_EQ(f.points, was.points);
}

TEST(RampGenConsole, RefusedGenerationKeepsTheOldHeader)
{
    DemoCopy demo;
    std::string out = demo.run(std::string(kRampPowerOn) + "window default\nwrite inst llc 1000\nacquire 0 0\n" +
                               "rr_gen_pmi_ramp(5, 25.0, 0)\n"
                               "print si.rampIndex\nprint si.nRamps\nprint si.nPmiRamps\n"
                               "select ramp 0\nprint rh.rampLin\nprint rh.nPoints\nprint rh.nBuckets\n"
                               "print ri.slot\nprint ri.rampDuration\nprint ramp 0\n"
                               "print \"nine\"\nrr_gen_pmi_ramp(9, 0, 0)\nrr_gen_pmi_ramp(9, 0, 0)\n"
                               "print si.rampIndex\nprint si.nRamps\nprint si.nPmiRamps\nprint rh.nBuckets\n");
    EXPECT_TRUE(has(out, "rr_gen_pmi_ramp: Ramp lin = 25 unreasonable\n")) << out;
    EXPECT_TRUE(has(out, "Wexhaven: ERR_INVALID_PARAM")) << out;
    // Entry 0 keeps its header, still counts, and keeps the slot the acquisition loaded it into, its
    // duration and its file name; ri./rh. read it.
    EXPECT_TRUE(has(out, "\n0\n4\n4\n0\n4956\n5\n0\n315\n")) << out;
    EXPECT_TRUE(has(out, "Filename           = p5c30.p*\n")) << out;
    // Nine buckets, twice: refused, and the list neither grows nor changes its selection.
    EXPECT_EQ(count(out, "rr_gen_pmi_ramp: Ramp nbuckets = 9 is not supported\n"), 2u) << out;
    EXPECT_TRUE(has(out, "\nnine\n")) << out;
    EXPECT_TRUE(has(out.substr(out.find("\nnine\n")), "\n0\n4\n4\n5\n")) << out;
}

// An acquisition with the gain calibration on the generated ramp: the step per frame comes out a
// quarter fringe (an s-factor within its limit) and the phase-step estimate near 0.
TEST(RampGenConsole, AcquisitionWithTheGeneratedRampStepsAQuarterFringe)
{
    DemoCopy demo;
    std::string out = demo.run(std::string(kRampPowerOn) +
                               "window default\nwrite inst llc 1000\n"
                               "rr_gen_pmi_ramp(5, 0, 0)\nacquire 0 1\n"
                               "print \"sfac \"; ac_calc_sfactor(1)\nprint \"limit \"; di.ac.sfac_limit\n"
                               "print \"step \"; ac_calibrate()\n");
    EXPECT_FALSE(has(out, "Error")) << out;
    std::smatch sfac, limit, step;
    ASSERT_TRUE(std::regex_search(out, sfac, std::regex("sfac *(-?[0-9]+)"))) << out;
    ASSERT_TRUE(std::regex_search(out, limit, std::regex("limit *([0-9]+)"))) << out;
    ASSERT_TRUE(std::regex_search(out, step, std::regex("step *(-?[0-9]+)"))) << out;
    EXPECT_LE(std::abs(std::stoi(sfac[1])), std::stoi(limit[1])) << out;
    EXPECT_LE(std::abs(std::stoi(step[1])), 20) << out;
}

// A ramp generated for a bucket count the list has no ramp of goes to a new entry, which starts empty:
// it takes the gain and triple gains of the nearest PMI ramp of the list (the 7-bucket one for 8
// buckets), so the generated 8-bucket ramp moves the PZT by about a quarter fringe a frame (256 cos of
// the step near 0) on the Dunlin and the HVT board alike.
struct NewEntryCase {
    const char *name;
    const char *scenario;
    const char *on;   // power-on and the light
};

void PrintTo(const NewEntryCase &c, std::ostream *os)
{
    *os << c.name;
}

class RampGenNewEntry : public ::testing::TestWithParam<NewEntryCase> {};

TEST_P(RampGenNewEntry, TakesTheGainsOfTheNearestPmiRampAndMovesThePzt)
{
    const NewEntryCase &c = GetParam();
    DemoCopy demo(c.scenario, 8.0);
    std::string out = demo.run(std::string(c.on) + "window default\n"
                               "i = rr_get_ramp_index(1, 7, 0.0, 0, 30.0, 0)\n"
                               "print \"seven\", ri.rampGain, rh.rampTriple(0), rh.rampTriple(1), rh.rampTriple(2)\n"
                               "n = si.nRamps\nrr_gen_pmi_ramp(8, 0, 0)\n"
                               "print \"eight\", si.nRamps - n, rh.nBuckets, ri.rampGain, rh.rampGainDflt\n"
                               "print \"triple\", rh.rampTriple(0), rh.rampTriple(1), rh.rampTriple(2)\n"
                               "acquire 0 0\nprint \"step\"; ac_calibrate()\n");
    EXPECT_FALSE(has(out, "Error")) << out;
    std::smatch seven, eight, triple, step;
    ASSERT_TRUE(std::regex_search(out, seven, std::regex("seven +([0-9]+) +([0-9.]+) +([0-9.]+) +([0-9.]+) *\n"))) << out;
    ASSERT_TRUE(std::regex_search(out, eight, std::regex("eight +1 +8 +([0-9]+) +([0-9]+) *\n"))) << out;
    ASSERT_TRUE(std::regex_search(out, triple, std::regex("triple +([0-9.]+) +([0-9.]+) +([0-9.]+) *\n"))) << out;
    EXPECT_EQ(eight[1], seven[1]) << "the gain of the 7-bucket ramp\n" << out;
    EXPECT_EQ(eight[2], seven[1]) << "and its default\n" << out;
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(triple[1 + k], seven[2 + k]) << "triple gain " << k << "\n" << out;
    EXPECT_GT(std::stod(seven[1]), 0) << out;
    ASSERT_TRUE(std::regex_search(out, step, std::regex("\nstep *(-?[0-9]+)\n"))) << out;
    EXPECT_LE(std::abs(std::stoi(step[1])), 64) << "within 15 degrees of a quarter fringe\n" << out;
}

INSTANTIATE_TEST_SUITE_P(
    Demos, RampGenNewEntry,
    ::testing::Values(NewEntryCase{"Dunlin", "scenario.toml", "reset 1 \"dunlin.cal\"\nreset inst 1\nwrite inst llc 1000\n"},
                      NewEntryCase{"Hvt", "scenarios/hvt.toml", "reset 1 \"hvt.cal\"\nreset inst 1\n"}),
    [](const ::testing::TestParamInfo<NewEntryCase> &info) { return std::string(info.param.name); });

}  // namespace
