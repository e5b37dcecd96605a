// Power-off and power-on again on every family's demo, on the console as a process: the second
// power-on of a calibration that lists bad pixels behaves like the first.
#include <gtest/gtest.h>

#include <string>

#include "support/demo_copy.h"
#include "support/scratch.h"

namespace {

bool has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

size_t count(const std::string &text, const std::string &part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

struct CycleCase {
    const char *name;
    const char *scenario;   // a scenario of the demo folder
    const char *cal;        // its calibration file
    const char *drop;       // a line of the calibration taken out first ("" none)
    bool reread;            // the family's power-off frees what the calibration gave: read it again
};

class PowerCycle : public ::testing::TestWithParam<CycleCase> {};

TEST_P(PowerCycle, TheSecondPowerOnOfListedBadPixelsIsLikeTheFirst)
{
    const CycleCase &c = GetParam();
    DemoCopy demo(c.scenario, 10.0);
    std::string cal = scratch::read_file(demo.path(c.cal));
    if (c.drop[0] != '\0') {
        const size_t at = cal.find(c.drop);
        ASSERT_NE(at, std::string::npos) << c.drop;
        cal.erase(at, std::string(c.drop).size());
    }
    scratch::write_file(demo.path(c.cal), cal + "Camera Bad [100,100] [101,100]\n");
    const std::string reset = "reset 1 \"" + std::string(c.cal) + "\"\n";
    const std::string on = "reset inst 1\nprint \"on \"; si.instrumentOn\n";
    std::string out = demo.run(reset + on + "reset inst 0\n" + (c.reread ? reset : "") + on + "reset inst 0\n");
    EXPECT_EQ(count(out, "on 1\n"), 2u) << out;
    EXPECT_FALSE(has(out, "Cannot open camera bad file")) << out;
    EXPECT_FALSE(has(out, "Wexhaven")) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Families, PowerCycle,
    ::testing::Values(CycleCase{"Hvt", "scenarios/hvt.toml", "hvt.cal", "", false},
                      CycleCase{"Dunlin", "scenario.toml", "dunlin.cal", "", false},
                      CycleCase{"VoveGp", "scenarios/vovegp.toml", "vovegp.cal", "", false},
                      CycleCase{"Pifoc", "pifoc.toml", "pifoc.cal", "", false},
                      CycleCase{"Tru", "scenarios/tru.toml", "tru.cal", "", false},
                      CycleCase{"Tfx", "scenarios/tfx.toml", "tfx.cal", "Camera Bpix 1 \"tfxbpix.dat\"\n", true},
                      CycleCase{"Lmw", "scenarios/lmw.toml", "lmw.cal", "", false},
                      CycleCase{"HvtCan", "scenarios/hvtcan.toml", "hvtcan.cal", "", true},
                      CycleCase{"Kq7000", "scenarios/kq7000.toml", "kq7000.cal", "", true}),
    [](const ::testing::TestParamInfo<CycleCase> &info) { return std::string(info.param.name); });

}  // namespace
