// The console's serial lines (the HVT board's, the Tessil controller's, the LMW wave monitor's) against
// devices that answer late: after a late answer the same statement works at once.
#include <gtest/gtest.h>

#include <string>

#include "support/console_harness.h"
#include "support/demo_copy.h"

namespace {

// How often the text occurs in the output.
size_t occurrences(const std::string &out, const std::string &text)
{
    size_t n = 0;
    for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1))
        ++n;
    return n;
}

std::string fault(const char *device, const char *kind, int64_t from, int64_t value)
{
    return std::string("[[faults]]\ndevice = \"") + device + "\"\nkind = \"" + kind + "\"\nfrom = " +
           std::to_string(from) + "\nvalue = " + std::to_string(value) + "\n";
}

}  // namespace

// One answer comes after its statement's read gave up on it: the statement fails with the line's
// time-out, and the same statement typed again works at once, the late answer read away before.
TEST(ConsoleSerialLines, AfterALateAnswerTheSameStatementWorksAtOnce)
{
    const struct {
        const char *scenario;
        const char *reset;
        const char *device;
        int64_t from;
        int64_t late_ms;   // a second after the read's time-out, inside the drain's quiet time
        const char *statement;
        const char *error;
        const char *works;
    } cases[] = {
        {"scenarios/hvt.toml", "reset 1 \"hvt.cal\"\n", "COM3", 1, 11000, "reset inst 1\n", "ERR_QB_RECV_TIMEOUT",
         "Instrument on at "},
        {"scenario.toml", "reset 1 \"dunlin.cal\"\n", "COM5", 1, 3000, "reset motion\n", "ERR_MC_RECV_TIMEOUT",
         "Motion Controller Firmware version"},
        // the monitor's status query of the power-on ("MS?"), after its calibration value
        {"scenarios/lmw.toml", "reset 1 \"lmw.cal\"\n", "COM7", 2, 11000, "reset inst 1\n", "ERR_WM_TIMEOUT",
         "Instrument on at "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.scenario);
        DemoCopy demo(c.scenario, 4.0, "", fault(c.device, "late", c.from, c.late_ms) + "times = 1\n");
        auto r = demo.run_result(std::string(c.reset) + c.statement + c.statement);
        EXPECT_FALSE(r.timed_out);
        const size_t failed = r.out.find(std::string("Wexhaven: ") + c.error + "\n");
        ASSERT_NE(failed, std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.works, failed), std::string::npos) << r.out;
        EXPECT_EQ(occurrences(r.out, "Wexhaven: "), 1u) << r.out;
    }
}
