// An end of the session (a kill, SIGHUP, a closed terminal, Ctrl-\) or a Ctrl-C that meets a power-on
// half done, on a terminal: the power-on stops at the step its board answers late, and what it had
// switched on is switched off before the process ends (or the prompt comes back), the switching off
// served by the board, whole, whatever stopped the power-on. For every family whose power-on switches
// something on: the serial boards' PZT supply or shutter gate (HVT, VOVE, TRU), the Dunlin board's
// PZT supply, the CAN families' nodes and bridge (the power-off's steps, in its order).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/console_harness.h"
#include "support/demo_copy.h"
#include "support/scratch.h"
#include "support/text_find.h"

namespace {

namespace fs = std::filesystem;

// What stops the power-on.
enum class Way { Term, Hangup, ClosedTerminal, CtrlBackslash, CtrlC };

struct HalfDone {
    const char *name;
    const char *scenario;      // of the demo folder
    double speed;
    const char *calibration;
    const char *log;           // the device's log, beside the scenario
    std::string fault;         // the step answered late
    const char *late;          // that step's entry in the log
    const char *line;          // the board's serial line the power-on waits on there ("" none: a register
                               // board or the CAN bridge, reached on the console's own thread)
    std::vector<const char *> then;   // what the log holds after the late step, in this order
    Way way;
    bool forced = false;       // the step outlasts the end's bound: the forced end switches off
};

void PrintTo(const HalfDone &c, std::ostream *os)
{
    *os << c.name;
}

std::string late_fault(const char *device, int from, int value, const std::string &more = "")
{
    return std::string("\n[[faults]]\ndevice = \"") + device + "\"\nkind = \"late\"\nfrom = " + std::to_string(from) +
           "\nvalue = " + std::to_string(value) + "\n" + more;
}

// What the world's log shows of the device: the commands it served, up to the note of those it never
// read before the world stopped.
std::string served(const std::string &log)
{
    const size_t unread = log.find("(unread when the world stopped)");
    return unread == std::string::npos ? log : log.substr(0, unread);
}

// The log's file ends with an entry that starts so: the device holds back its answer to it.
bool waits_on(const std::string &path, const std::string &entry, int timeout_ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        std::string log = "\n" + scratch::read_file(path);
        if (log.size() > 1 && log.back() == '\n') {
            log.pop_back();
            if (log.compare(log.rfind('\n') + 1, entry.size(), entry) == 0)
                return true;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

class PowerOnHalfDone : public ::testing::TestWithParam<HalfDone> {};

TEST_P(PowerOnHalfDone, WhatItSwitchedOnIsSwitchedOffServedByTheBoard)
{
    const HalfDone &c = GetParam();
    DemoCopy demo(c.scenario, c.speed, "log_dir = \"logs\"\n", c.fault);
    const fs::path logs = fs::path(demo.scenario).parent_path() / "logs";
    fs::create_directories(logs);
    const std::string log_path = (logs / c.log).string();
    console_harness::RunOptions options = demo.options();
    options.timeout_ms = demo.timeout_ms;
    console_harness::PtySession s({}, options);
    ASSERT_TRUE(s.expect("Tinkra> ", options.timeout_ms)) << s.output();
    s.send(std::string("reset 1 \"") + c.calibration + "\"\nprint \"ready\"\n");
    ASSERT_TRUE(s.expect("ready\n", options.timeout_ms)) << s.output();
    s.send("reset inst 1\n");
    // The board holds back its answer to the step, and the console waits for it.
    ASSERT_TRUE(waits_on(log_path, c.late, options.timeout_ms)) << scratch::read_file(log_path);
    const size_t step_ends = scratch::read_file(log_path).size();
    const std::string line = c.line[0] != '\0' ? demo.line_of(s.pid(), c.line) : "";
    ASSERT_TRUE(s.wait_running("", line, options.timeout_ms)) << s.output();
    int status = -1;
    switch (c.way) {
    case Way::Term:
        s.send_signal(SIGTERM);
        status = 128 + SIGTERM;
        break;
    case Way::Hangup:
        s.send_signal(SIGHUP);
        status = 128 + SIGHUP;
        break;
    case Way::ClosedTerminal:
        s.hang_up();
        status = 128 + SIGHUP;
        break;
    case Way::CtrlBackslash:
        s.send("\x1c");
        status = 128 + SIGQUIT;
        break;
    case Way::CtrlC:
        s.send_ctrl_c();
        ASSERT_TRUE(s.expect("Wexhaven: ERR_WEXHAVEN_ABORTED\n", options.timeout_ms)) << s.output();
        s.send("print \"on =\"; si.instrumentOn\nquit\n");
        ASSERT_TRUE(s.expect("on =0\n", options.timeout_ms)) << s.output();
        status = 1;
        break;
    }
    EXPECT_EQ(s.wait_exit(options.timeout_ms), status) << s.output();
    // (What the console says after its terminal has closed reaches no one.)
    if (c.way != Way::ClosedTerminal) {
        EXPECT_EQ(has(s.output(), "Cannot end the session in order: stopping the running statement did not finish"),
                  c.forced)
            << s.output();
    }
    const std::string log = scratch::read_file(log_path);
    ASSERT_GE(log.size(), step_ends) << log;
    const std::string after = served(log.substr(step_ends));
    size_t at = 0;
    for (const char *entry : c.then) {
        const size_t found = ("\n" + after).find("\n" + std::string(entry), at);
        EXPECT_NE(found, std::string::npos) << "no " << entry << " after the late step, served:\n" << after;
        if (found == std::string::npos)
            break;
        at = found + 1;
    }
}

// The switching off of each family, as its log shows it.
const char kHvtPztOff[] = "\\x03\\x02\\x00\\x02";
const char kVovePztOff[] = "\\x03\\x04\\x00\\x04";
const char kTruGateOff[] = "\\x03\\x02\\x00\\x02";
const char kDunlinHighVoltageOff[] = "W 1 0";
// The KQ family's power-off: the PIFOC offset, the LED's level and set-up, the bridge's configuration
// word, the bridge let go; the HVT-CAN family's: the diffuser disks, the configuration word, the bridge.
const std::vector<const char *> kKqOff = {"CAN_SDOWrite node=127 index=0x2009", "CAN_SDOWrite node=61 index=0x2001",
                                          "CAN_SDOWrite node=61 index=0x2000",
                                          "CAN_SDOWrite node=127 index=0x2010 sub=2", "CAN_Disconnect"};
const std::vector<const char *> kHvtCanOff = {"CAN_SDOWrite node=70 index=0x2000",
                                              "CAN_SDOWrite node=127 index=0x2010 sub=2", "CAN_Disconnect"};

INSTANTIATE_TEST_SUITE_P(
    Families, PowerOnHalfDone,
    ::testing::Values(
        // HVT: the PZT supply's switching on answered late (the 9th command), or the power check after it.
        HalfDone{"HvtPztOnLateTerm", "scenarios/hvt.toml", 2.0, "hvt.cal", "COM3.log", late_fault("COM3", 9, 6000),
                 "\\x03\\x02\\x01\\x03", "COM3", {kHvtPztOff}, Way::Term},
        HalfDone{"HvtPztOnLateCtrlC", "scenarios/hvt.toml", 2.0, "hvt.cal", "COM3.log", late_fault("COM3", 9, 6000),
                 "\\x03\\x02\\x01\\x03", "COM3", {kHvtPztOff}, Way::CtrlC},
        HalfDone{"HvtPowerCheckLateHangup", "scenarios/hvt.toml", 2.0, "hvt.cal", "COM3.log",
                 late_fault("COM3", 10, 6000), "\\x0211", "COM3", {kHvtPztOff}, Way::Hangup},
        HalfDone{"HvtPowerCheckLateClosedTerminal", "scenarios/hvt.toml", 2.0, "hvt.cal", "COM3.log",
                 late_fault("COM3", 10, 6000), "\\x0211", "COM3", {kHvtPztOff}, Way::ClosedTerminal},
        HalfDone{"HvtPowerCheckLateCtrlBackslash", "scenarios/hvt.toml", 2.0, "hvt.cal", "COM3.log",
                 late_fault("COM3", 10, 6000), "\\x0211", "COM3", {kHvtPztOff}, Way::CtrlBackslash},
        HalfDone{"HvtPowerCheckLateCtrlC", "scenarios/hvt.toml", 2.0, "hvt.cal", "COM3.log",
                 late_fault("COM3", 10, 6000), "\\x0211", "COM3", {kHvtPztOff}, Way::CtrlC},
        // VOVE (BorelGP, the triple PZT): the PZT's switching on late (the 11th), or its check after it.
        HalfDone{"VovePztOnLateTerm", "scenarios/vovegp.toml", 2.0, "vovegp.cal", "COM3.log",
                 late_fault("COM3", 11, 6000), "\\x03\\x04\\x01\\x05", "COM3", {kVovePztOff}, Way::Term},
        HalfDone{"VovePztCheckLateCtrlC", "scenarios/vovegp.toml", 2.0, "vovegp.cal", "COM3.log",
                 late_fault("COM3", 12, 6000), "\\x02\\x1B\\x1B", "COM3", {kVovePztOff}, Way::CtrlC},
        // TRU: the shutter gate's switching on late (the 10th), or the power check after it.
        HalfDone{"TruGateOnLateCtrlBackslash", "scenarios/tru.toml", 2.0, "tru.cal", "COM3.log",
                 late_fault("COM3", 10, 6000), "\\x03\\x02\\x01\\x03", "COM3", {kTruGateOff}, Way::CtrlBackslash},
        HalfDone{"TruPowerCheckLateTerm", "scenarios/tru.toml", 2.0, "tru.cal", "COM3.log",
                 late_fault("COM3", 11, 6000), "\\x02&&", "COM3", {kTruGateOff}, Way::Term},
        HalfDone{"TruPowerCheckLateCtrlC", "scenarios/tru.toml", 2.0, "tru.cal", "COM3.log",
                 late_fault("COM3", 11, 6000), "\\x02&&", "COM3", {kTruGateOff}, Way::CtrlC},
        // Dunlin: register 1 read right after the PZT's switching on (its 8th access), or a step of the
        // switching on's ramp (register 14, the 300th write), past the end's bound: the register access
        // holds the console's own thread, and the forced end switches the PZT off beside it.
        HalfDone{"DunlinAfterPztOnPastTheBoundTerm", "scenario.toml", 2.0, "dunlin.cal", "RTIO0.log",
                 late_fault("RTIO0", 8, 28000, "address = 1\n"), "R 1", "", {kDunlinHighVoltageOff}, Way::Term, true},
        HalfDone{"DunlinPztRampPastTheBoundClosedTerminal", "scenario.toml", 2.0, "dunlin.cal", "RTIO0.log",
                 late_fault("RTIO0", 300, 28000, "address = 14\n"), "W 14", "", {kDunlinHighVoltageOff},
                 Way::ClosedTerminal, true},
        // KQ7000: the LED's set-up late; HVT-CAN: a disk's keypress mode late.
        HalfDone{"Kq7000LedSetUpLateTerm", "scenarios/kq7000.toml", 4.0, "kq7000.cal", "CAN.log",
                 late_fault("CAN", 1, 12000, "call = \"CAN_SDOWrite\"\naddress = 8192\n"),
                 "CAN_SDOWrite node=61 index=0x2000 sub=0 size=1", "", kKqOff, Way::Term},
        HalfDone{"Kq7000LedSetUpLateCtrlC", "scenarios/kq7000.toml", 4.0, "kq7000.cal", "CAN.log",
                 late_fault("CAN", 1, 12000, "call = \"CAN_SDOWrite\"\naddress = 8192\n"),
                 "CAN_SDOWrite node=61 index=0x2000 sub=0 size=1", "", kKqOff, Way::CtrlC},
        HalfDone{"HvtCanKeypressLateHangup", "scenarios/hvtcan.toml", 4.0, "hvtcan.cal", "CAN.log",
                 late_fault("CAN", 1, 12000, "call = \"CAN_SDOWrite\"\naddress = 8260\n"),
                 "CAN_SDOWrite node=70 index=0x2044 sub=8 size=1", "", kHvtCanOff, Way::Hangup},
        HalfDone{"HvtCanKeypressLateCtrlC", "scenarios/hvtcan.toml", 4.0, "hvtcan.cal", "CAN.log",
                 late_fault("CAN", 1, 12000, "call = \"CAN_SDOWrite\"\naddress = 8260\n"),
                 "CAN_SDOWrite node=70 index=0x2044 sub=8 size=1", "", kHvtCanOff, Way::CtrlC}),
    [](const ::testing::TestParamInfo<HalfDone> &info) { return std::string(info.param.name); });

}  // namespace
