// The Dunlin-board functions in the running console: before the instrument is powered on each one
// says the board is not initialised and ends in error 114; on another board each is refused.
#include <gtest/gtest.h>

#include <string>

#include "support/console_harness.h"
#include "support/dunlin_calls.h"
#include "support/paths.h"
#include "support/scratch.h"

using console_harness::run_piped;

namespace {

// Drives the console as a piped session and compares its whole output, or its start and end, with
// text built from the kCalls table. This calibration text makes the selected instrument a Dunlin
// one; SetUp writes it to a scratch folder and points the console's folders there. The tests begin
// with a reset on a calibration file, since that decides which board the later calls meet.
const char kDunlinCal[] =
    "Dunlin 12 52 999999\n"
    "Version None 0 Dunlin\n"
    "InvertData 1\n"
    "Camera Type DGFLY640\n"
    "Light Special 12.75 10.6\n"
    "LLC Range 0 2000\n"
    "LLC Instr DUNLIN\n";

using dunlin_calls::Call;
using dunlin_calls::kCalls;

class DunlinSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        cal = dir / "dunlin.cal";
        scratch::write_file(cal, kDunlinCal);
        options.cwd = dir.path();
        options.env = {{"WX_INSTALL_DIR", dir.path()}, {"WX_CONFIG_DIR", dir.path()}, {"WX_RAMPS_DIR", dir.path()},
                       {"WX_SIM", ""}};
    }

    // Gives the exact text a reset prints for the given file, so the path must be spelled as it
    // was in the reset command.
    std::string bring_up(const std::string &file)
    {
        return "Warning: Setting up without a frame grabber.\nReading system calibration file: \"" + file + "\"\n";
    }

    scratch::Dir dir;
    std::string cal;
    console_harness::RunOptions options;
};

TEST_F(DunlinSession, BeforePowerOnEveryFunctionSaysTheBoardIsNotInitialised)
{
    std::string input = "reset 0 \"" + cal + "\"\n";
    std::string expected = bring_up(cal);
    for (const Call &c : kCalls) {
        input += std::string(c.line) + "\n";
        // The error heading follows the function's own message, and the session goes on to the
        // next line, so one run covers the whole table.
        expected += std::string(c.said) + "Error:\nWexhaven: ERR_HW_FAIL\n";
    }
    auto r = run_piped({}, input, options);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.status, 1);
}

TEST_F(DunlinSession, TheErrorIsNumber114)
{
    auto r = run_piped({}, "reset 0 \"" + cal + "\"\n"
                           "10 on error goto 100\n"
                           "20 print dunlin_read_pzt()\n"
                           "30 end\n"
                           "100 print \"error \"; errn\n"
                           "run\n",
                       options);
    EXPECT_EQ(r.out, bring_up(cal) + "dunlin_read_pzt: Dunlin board not initialised\nerror 114\n");
}

TEST_F(DunlinSession, AnotherBoardIsNotADunlinBoard)
{
    std::string tru = testpaths::source_dir() + "/demo/tru.cal";
    std::string input = "reset 0 \"" + tru + "\"\n";
    std::string refusals;
    for (const Call &c : kCalls) {
        input += std::string(c.line) + "\n";
        refusals += "Error:\nNot a Dunlin instrument board\n";
    }
    auto r = run_piped({}, input, options);
    // The TRU file's own notes come between the heading and the refusals.
    ASSERT_EQ(r.out.rfind(bring_up(tru), 0), 0u) << r.out;
    // Without this check a shorter output would make the unsigned subtraction below wrap round,
    // and substr would throw.
    ASSERT_GE(r.out.size(), refusals.size());
    EXPECT_EQ(r.out.substr(r.out.size() - refusals.size()), refusals) << r.out;
    // The board type is tested before the initialised state, so the other message must not appear.
    EXPECT_EQ(r.out.find("not initialised"), std::string::npos);
}

}  // namespace
