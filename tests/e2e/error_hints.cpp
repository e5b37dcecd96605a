// Errors that say what to do, on the demo instruments driven as a user drives them: an acquisition
// without its buckets names the field to set; the map steps after a failed acquisition say there is
// no map rather than blaming its window; a move beyond the stage's travel gives the travel in the
// units the user typed.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/demo_copy.h"

namespace {

// Each part in turn, every one after the one before.
::testing::AssertionResult in_order(const std::string &text, const std::vector<std::string> &parts)
{
    size_t at = 0;
    for (const std::string &part : parts) {
        size_t found = text.find(part, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "missing (in order): \"" << part << "\" in\n" << text;
        at = found + part.size();
    }
    return ::testing::AssertionSuccess();
}

struct HintCase {
    const char *name;
    const char *scenario;
    std::string input;
    std::vector<std::string> out;   // in this order
    double speed = 10.0;            // the demo's; a road on the Tessil stage runs at its own
};

void PrintTo(const HintCase &c, std::ostream *os)
{
    *os << c.name;
}

class ErrorHint : public ::testing::TestWithParam<HintCase> {};

TEST_P(ErrorHint, SaysWhatToDo)
{
    const HintCase &c = GetParam();
    DemoCopy demo(c.scenario, c.speed);
    EXPECT_TRUE(in_order(demo.run(c.input), c.out));
}

const char kHintsWsHvtOn[] = "reset 1 \"wshvt.cal\"\nreset inst 1\nwindow default\ndg_ac_defaults()\n";
const char kStage[] = "reset 1 \"dunlin.cal\"\nreset motion\nhomestage\n";

INSTANTIATE_TEST_SUITE_P(
    Demos, ErrorHint,
    ::testing::Values(
        // The library's own line stays as it is; the console's names the BASIC field and where its value is.
        HintCase{"BucketsUnset", "scenarios/wshvt.toml", std::string(kHintsWsHvtOn) + "ac_acquire()\n",
                 {"ac_acquire: invalid n_buckets 0\n",
                  "ac_acquire: set di.ac.n_buckets (di.ac.n_buckets = rh.nBuckets takes the selected ramp's)\n",
                  "Error:\nWexhaven: ERR_PARAM_OUT_OF_RANGE\n"}},
        HintCase{"MapStepsAfterAFailedAcquire", "scenarios/wshvt.toml",
                 std::string(kHintsWsHvtOn) + "ac_acquire()\nconvert\nconnect\nfit\nremove\nptov\nprint \"end\"\n",
                 {"Error:\nWexhaven: ERR_PARAM_OUT_OF_RANGE\n", "Error:\nNo grabbed data\n",
                  "Error:\nNo converted data\n", "Error:\nNo converted data\n", "Error:\nNo converted data\n",
                  "Error:\nNo converted data\n", "end\n"}},
        // The demo stage's X travels 2 inches either way (demo/motion.cfg); the asked value is shown too.
        HintCase{"TravelInMillimetres", "scenario.toml", std::string(kStage) + "movexy(500, 0)\n",
                 {"movexy: the X axis travels from -50.8 to 50.8 mm (asked 500)\n", "Error:\nWexhaven: ERR_MC_RANGE\n"},
                 DemoCopy::kTessilSpeed},
        HintCase{"TravelInInches", "scenario.toml", std::string(kStage) + "english\nmovexy(1, -3)\n",
                 {"movexy: the Y axis travels from -", " to ", " inches (asked -3)\n", "Error:\nWexhaven: ERR_MC_RANGE\n"},
                 DemoCopy::kTessilSpeed}),
    [](const ::testing::TestParamInfo<HintCase> &info) { return std::string(info.param.name); });

}  // namespace
