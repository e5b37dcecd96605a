// A VOVE power-off whose steps fail, on the console as a process: every step still runs, so the
// PZT high voltage goes off and the PIFOC's information file keeps the session's time on, and the
// first failure is what the statement reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/demo_copy.h"
#include "support/scratch.h"
#include "support/text_find.h"

namespace {

// The QB1 PZT power frames as the board's line log escapes them: [3][4][on][4 + on].
const char kPztOn[] = "\\x03\\x04\\x01\\x05";
const char kPztOff[] = "\\x03\\x04\\x00\\x04";

struct Case {
    const char *name;
    const char *scenario;
    const char *calibration;
    const char *from, *to;    // a change to the scenario
    const char *extra;        // after it
    const char *wait;         // before the power-off
    const char *error;        // the power-off's failure
    bool pifoc;               // the information file is saved again
};

TEST(VovePowerOff, AFailingStepStillSwitchesThePztOffAndSavesTheInformationFile)
{
    const Case cases[] = {
        // the PIFOC's leakage reads out of range after the minute of quiet at its bipolar offset
        {"leakage", "pifoc.toml", "pifoc.cal", "pifoc_leakage = -1000000", "pifoc_leakage = 1000", "", "wait 70\n",
         "ERR_PIFOC_LEAKAGE", true},
        // the board refuses the power-off's first command (the light level) three times
        {"refusal", "scenarios/vovegp.toml", "vovegp.cal", nullptr, nullptr,
         "[[faults]]\ndevice = \"COM3\"\nkind = \"nak\"\nfrom = 30\ntimes = 3\n", "", "ERR_QB_RECV_FAILED", false},
        // two failing steps: the leakage out of range, then the board refuses the PZT's power-off (its
        // 47th frame) three times; the first failure is the statement's
        {"two failures", "pifoc.toml", "pifoc.cal", "pifoc_leakage = -1000000", "pifoc_leakage = 1000",
         "[[faults]]\ndevice = \"COM3\"\nkind = \"nak\"\nfrom = 47\ntimes = 3\n", "wait 70\n",
         "Wexhaven: ERR_PIFOC_LEAKAGE\n", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A board's answer has 10 s for its first byte: a second of real time at this speed.
        DemoCopy demo(c.scenario, 10.0, "log_dir = \"logs\"\n", c.extra);
        // the world's line logs, in a folder beside the scenario
        const std::filesystem::path logs = std::filesystem::path(demo.scenario).parent_path() / "logs";
        std::filesystem::create_directories(logs);
        if (c.from != nullptr)
            demo.replace(c.from, c.to);
        const std::string info_file = demo.path("ramps/pifoc.31415");
        const std::string info_before = c.pifoc ? scratch::read_file(info_file) : "";
        console_harness::RunResult r = demo.run_result("reset 1 \"" + std::string(c.calibration) + "\"\nreset inst 1\nprint \"on\"\n" +
                                   c.wait + "reset inst 0\nprint \"off \"; si.instrumentOn\n");
        const std::string &out = r.out;
        ASSERT_TRUE(has(out, "on\n")) << out << r.err;
        EXPECT_NE(out.find(c.error, out.find("on\n")), std::string::npos) << "the power-off's failure\n" << out;
        EXPECT_TRUE(has(out, "off 0\n")) << out;
        EXPECT_FALSE(has(out, "Instrument off at ")) << "a failed power-off prints no off time\n" << out;
        const std::string line = scratch::read_file(logs / "COM3.log");
        const size_t on = line.rfind(kPztOn);
        ASSERT_NE(on, std::string::npos) << "the power-on switched the PZT on";
        EXPECT_NE(line.find(kPztOff, on), std::string::npos) << "the PZT is switched off after the failure";
        if (c.pifoc) {
            const std::string info_after = scratch::read_file(info_file);
            EXPECT_FALSE(info_after.empty());
            EXPECT_NE(info_after, info_before) << "the time on is saved";
        }
    }
}

}  // namespace
