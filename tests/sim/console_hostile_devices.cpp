// Statements against devices that never fall quiet, trickle junk or answer slowly, typed at the
// console on a terminal, with and without a Ctrl-C while they wait: the TFX temperature controller
// (its error register after a refused write), the Tessil controller (set-up, status retries, the
// home wait) and the Dunlin board's registers (the start-up and the PZT's switch-on). Each statement
// ends with its error, or with the stop once the user asks for it; nothing more goes to a device
// the statement has given up on; the next statement works.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "support/console_harness.h"
#include "support/demo_copy.h"
#include "support/scratch.h"
#include "support/text_find.h"

namespace {

std::string hostile_fault(const char *device, const char *kind, int64_t from, int64_t times, int64_t value)
{
    return std::string("\n[[faults]]\ndevice = \"") + device + "\"\nkind = \"" + kind + "\"\nfrom = " +
           std::to_string(from) + "\ntimes = " + std::to_string(times) + "\nvalue = " + std::to_string(value) + "\n";
}

// The TFX controller refuses the first configuration write, then answers its error-register poll
// with junk: a flood, or a trickle.
const std::string kRefusedThenFlood = hostile_fault("COM4", "nak", 1, 1, 0) + hostile_fault("COM4", "flood", 2, 0, 256);
const std::string kRefusedThenTrickle = hostile_fault("COM4", "nak", 1, 1, 0) + hostile_fault("COM4", "trickle", 2, 0, 200);
// Every Tessil answer 1.5 s late, within the read time-out.
const std::string kSlowTessil = hostile_fault("COM5", "late", 1, 0, 1500);
// The Tessil answers nothing but junk from the set-up's first status query (its sixth command) on.
const std::string kTessilTricklesAtStatus = hostile_fault("COM5", "trickle", 6, 0, 900);
// The Tessil acknowledges `homestage`'s first home command (its 39th), then trickles junk instead of
// the homing's end.
const std::string kTessilTricklesInTheHomeWait = hostile_fault("COM5", "trickleafter", 39, 1, 900);

const char kTfx[] = "reset 1 \"tfx.cal\"\n";
const char kHostileDunlin[] = "reset 1 \"dunlin.cal\"\n";
const char kTessil[] = "reset 1 \"dunlin.cal\"\nreset motion\n";
const char kOn[] = "print \"on =\"; si.instrumentOn\n";
const char kNext[] = "print \"next\"\n";

struct Hostile {
    const char *name;
    const char *scenario;
    double speed;           // the world's: slower where the Ctrl-C must land inside a library bound
    std::string faults;
    const char *before;     // typed first; each works
    const char *statement;  // the statement under test
    const char *ctrl_c_on;  // Ctrl-C once it waits on this device's line ("" on anything); null: none
    const char *ends;       // the line its error ends with
    const char *next;       // the statement typed next, and what it prints
    const char *next_out;
    const char *absent;     // what its output must not hold ("" nothing)
    const char *log;        // a model's log and what it must not hold ("" none)
    const char *log_absent;
};

void PrintTo(const Hostile &c, std::ostream *os)
{
    *os << c.name;
}

class HostileDevice : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileDevice, TheStatementEndsWithItsErrorOrTheStopAndTheNextWorks)
{
    const Hostile &c = GetParam();
    DemoCopy demo(c.scenario, c.speed, "log_dir = \"logs\"\n", c.faults);
    const std::filesystem::path logs = std::filesystem::path(demo.scenario).parent_path() / "logs";
    std::filesystem::create_directories(logs);
    console_harness::PtySession s({}, demo.options());
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.expect("Tinkra> ", 60000)) << s.output();
    s.send(std::string(c.before) + "print \"ready\"\n");
    ASSERT_TRUE(s.expect("ready\n", 120000)) << s.output();
    const size_t from = s.output().size();
    s.send(c.statement);
    if (c.ctrl_c_on != nullptr) {
        const std::string line = c.ctrl_c_on[0] != '\0' ? demo.line_of(s.pid(), c.ctrl_c_on) : "";
        ASSERT_TRUE(s.ctrl_c_once_running(c.statement, line)) << s.output();
    }
    ASSERT_TRUE(s.expect(c.ends, 120000)) << s.output();
    s.send(c.next);
    ASSERT_TRUE(s.expect(c.next_out, 60000)) << s.output();
    const std::string out = s.output().substr(from);
    s.send("quit\n");
    EXPECT_NE(s.wait_exit(60000), -1) << s.output();
    if (c.absent[0] != '\0') {
        EXPECT_FALSE(has(out, c.absent)) << out;
    }
    if (c.log[0] != '\0') {
        const std::string log = scratch::read_file((logs / c.log).string());
        EXPECT_FALSE(has(log, c.log_absent)) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Devices, HostileDevice,
    ::testing::Values(
        // The temperature controller's error register never ends: the sensor's error, the instrument off.
        Hostile{"TfxSensorFloods", "scenarios/tfx.toml", 4.0, kRefusedThenFlood, kTfx, "reset inst 1\n", nullptr,
                "Wexhaven: ERR_TEMP_SENSOR_INIT\n", kOn, "on =0\n", "", "", ""},
        Hostile{"TfxSensorTrickles", "scenarios/tfx.toml", 4.0, kRefusedThenTrickle, kTfx, "reset inst 1\n", nullptr,
                "Wexhaven: ERR_TEMP_SENSOR_INIT\n", kOn, "on =0\n", "", "", ""},
        Hostile{"TfxSensorTricklesCtrlC", "scenarios/tfx.toml", 1.0, kRefusedThenTrickle, kTfx, "reset inst 1\n",
                "COM4", "Wexhaven: ERR_WEXHAVEN_ABORTED\n", kOn, "on =0\n", "", "", ""},
        // Its answer far beyond the 10 s the first byte is given: the stop ends the wait.
        Hostile{"TfxSensorSilentCtrlC", "scenarios/tfx.toml", 1.0, hostile_fault("COM4", "late", 1, 1, 30000), kTfx,
                "reset inst 1\n", "COM4", "Wexhaven: ERR_WEXHAVEN_ABORTED\n", kOn, "on =0\n",
                "timeout on first byte", "", ""},
        // A slow Tessil: the set-up ends at the exchange under way.
        Hostile{"TessilSlowSetUpCtrlC", "scenario.toml", 1.0, kSlowTessil, kHostileDunlin, "reset motion\n", "COM5",
                "Wexhaven: ERR_WEXHAVEN_ABORTED\n", kNext, "next\n", "", "", ""},
        // A Tessil trickling junk: no status retries once its line never falls quiet, or once the
        // user has stopped the drain.
        Hostile{"TessilTricklesSetUp", "scenario.toml", 4.0, kTessilTricklesAtStatus, kHostileDunlin, "reset motion\n",
                nullptr, "Wexhaven: ERR_MC_COMM\n", kNext, "next\n", "mc_get_status_tessil retry", "", ""},
        Hostile{"TessilTricklesSetUpCtrlC", "scenario.toml", 1.0, kTessilTricklesAtStatus, kHostileDunlin,
                "reset motion\n", "COM5", "Wexhaven: ERR_WEXHAVEN_ABORTED\n", kNext, "next\n",
                "mc_get_status_tessil retry", "", ""},
        // The Tessil goes mad during the home wait: the homing ends, and nothing more is sent to it.
        Hostile{"TessilTricklesInTheHomeWait", "scenario.toml", 4.0, kTessilTricklesInTheHomeWait, kTessil,
                "homestage\n", nullptr, "Wexhaven: ERR_MC_COMM\n", kNext, "next\n", "", "COM5.log", "ST "},
        Hostile{"TessilTricklesInTheHomeWaitCtrlC", "scenario.toml", 1.0, kTessilTricklesInTheHomeWait, kTessil,
                "homestage\n", "COM5", "Wexhaven: ERR_WEXHAVEN_ABORTED\n", kNext, "next\n", "", "COM5.log", "ST "},
        // Every Dunlin register access 15 s late from the fifth, the start-up's: it stops at the
        // access under way, before the light register is written.
        Hostile{"DunlinSlowStartUpCtrlC", "scenario.toml", 4.0, hostile_fault("RTIO0", "late", 5, 0, 15000), kHostileDunlin,
                "reset inst 1\n", "", "Wexhaven: ERR_WEXHAVEN_ABORTED\n", kOn, "on =0\n", "", "RTIO0.log",
                "W 12 0"},
        // Every access 2 s late from the PZT's switch-on ramp: the ramp stops at its step under way and
        // the outputs are never enabled.
        Hostile{"DunlinSlowPztRampCtrlC", "scenario.toml", 4.0, hostile_fault("RTIO0", "late", 20, 0, 2000), kHostileDunlin,
                "reset inst 1\n", "", "Wexhaven: ERR_WEXHAVEN_ABORTED\n", kOn, "on =0\n", "", "RTIO0.log",
                "W 1 84"}),
    [](const ::testing::TestParamInfo<Hostile> &info) { return std::string(info.param.name); });

}  // namespace
