// The console's serial lines (the HVT board's, the Tessil controller's, the LMW wave monitor's) against
// devices that answer late or never fall quiet: after a late answer the same statement works at
// once; a device that floods its line or trickles junk into it ends each statement within a few
// seconds with an error, and a flooding board or wave monitor gets no request once the flood has
// begun; and Ctrl-C typed while the line is read away ends the statement at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "core/serial_port.h"
#include "platform/files.h"
#include "support/console_harness.h"
#include "support/demo_copy.h"
#include "support/pty_peer.h"
#include "support/scratch.h"

using console_harness::PtySession;

namespace {

// How often the text occurs in the output.
size_t occurrences(const std::string &out, const std::string &text)
{
    size_t n = 0;
    for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1))
        ++n;
    return n;
}

// The commands a device gone mad logged before the first silence of its junk as long as the clear's
// quiet time (its "(quiet for N ms)" notes): a busy machine that keeps the device off the processor that
// long leaves its line quiet, and the console may then rightly take the line as ended.
size_t commands_before_a_quiet_line(const std::string &log)
{
    size_t commands = 0;
    size_t from = 0;
    for (size_t end = log.find('\n'); end != std::string::npos; from = end + 1, end = log.find('\n', from)) {
        const std::string entry = log.substr(from, end - from);
        long long quiet_ms = 0;
        if (std::sscanf(entry.c_str(), "(quiet for %lld ms)", &quiet_ms) != 1)
            ++commands;
        else if (quiet_ms >= SIO_CLEAR_QUIET_MS)
            break;
    }
    return commands;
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
        // At real speed the late answer comes a second of real time after the read gave up and a
        // second before the drain would end, margins a busy machine keeps.
        DemoCopy demo(c.scenario, 1.0, "", fault(c.device, "late", c.from, c.late_ms) + "times = 1\n");
        auto r = demo.run_result(std::string(c.reset) + c.statement + c.statement);
        EXPECT_FALSE(r.timed_out);
        const size_t failed = r.out.find(std::string("Wexhaven: ") + c.error + "\n");
        ASSERT_NE(failed, std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.works, failed), std::string::npos) << r.out;
        EXPECT_EQ(occurrences(r.out, "Wexhaven: "), 1u) << r.out;
    }
}

// A device that floods its line (256 bytes every 5 ms) or trickles junk into it (a byte every half
// second) from the first command of the statements on: each statement ends with an error, the
// console comes through them all (at the world's pace, they would otherwise take hours, or never end).
// Once the board's or the wave monitor's flood has begun, no request reaches it: its log holds the
// one command the flood began at, though the statements after it would each send several (unless the
// machine held the device back long enough for its line to fall quiet first, which its log notes).
TEST(ConsoleSerialLines, ALineThatNeverFallsQuietEndsEachStatementWithAnError)
{
    const struct {
        const char *scenario;
        const char *reset;
        const char *device;
        const char *statements;
        size_t count;
        const char *log;        // the device's log in the demo copy
        bool none_in_flood;     // no request once the flood has begun
    } lines[] = {
        {"scenarios/hvt.toml", "reset 0 \"hvt.cal\"\nur_initQB()\n", "COM3", "read inst 4660\nread inst 4660\nreset inst 1\n", 3,
         "scenarios/logs/COM3.log", true},
        {"scenario.toml", "reset 1 \"dunlin.cal\"\n", "COM5", "reset motion\nreset motion\n", 2, "logs/COM5.log", false},
        {"scenarios/lmw.toml", "reset 1 \"lmw.cal\"\n", "COM7", "reset inst 1\nreset inst 1\n", 2, "scenarios/logs/COM7.log",
         true},
    };
    const struct {
        const char *kind;
        int64_t value;
    } kinds[] = {{"flood", 256}, {"trickle", 500}};
    for (const auto &line : lines) {
        for (const auto &k : kinds) {
            SCOPED_TRACE(std::string(line.scenario) + ", " + k.kind);
            // Where no request may reach the flood, its world runs at a quarter of real speed: the clear's
            // quiet time is then 0.4 s of real time, longer than a busy machine holds the flood's bursts
            // back on their way through the pseudo-terminal to the console.
            const bool counted = line.none_in_flood && std::string(k.kind) == "flood";
            DemoCopy demo(line.scenario, counted ? 0.25 : 4.0, "log_dir = \"logs\"\n", fault(line.device, k.kind, 1, k.value) + "times = 0\n");
            const std::string log = demo.path(line.log);
            pl_make_dir(log.substr(0, log.rfind('/')).c_str());
            auto r = demo.run_result(std::string(line.reset) + line.statements + "print \"through\"\n");
            EXPECT_FALSE(r.timed_out) << r.out;
            EXPECT_EQ(occurrences(r.out, "Wexhaven: "), line.count) << r.out;
            EXPECT_NE(r.out.find("through\n"), std::string::npos) << r.out;
            if (counted) {
                const std::string received = scratch::read_file(log);
                EXPECT_EQ(commands_before_a_quiet_line(received), 1u) << "the one command the flood began at:\n" << received;
            }
        }
    }
}

// Ctrl-C while a device floods its line or trickles junk into it: the statement reading the line
// away ends at once with ERR_WEXHAVEN_ABORTED, not after the read-away's own limit with the line's
// error. The device is a scripted peer in the simulated one's place, so that the break is typed once
// the request has reached it.
TEST(ConsoleSerialLines, CtrlCEndsTheReadingAwayOfALineThatNeverFallsQuiet)
{
    const struct {
        const char *scenario;
        const char *model;    // the simulated device moves off the port to another
        const char *moved;
        const char *port;
        const char *reset;
        const char *statement;
        std::string request;
        const char *junk;     // what floods the line, what trickles into it
    } lines[] = {
        // a flood of frame lengths no board sends, a trickle of a frame length whose frame never ends
        {"scenarios/hvt.toml", "model = \"QB2\"\ncom = 3", "model = \"QB2\"\ncom = 13", "WX_PORT_COM3",
         "reset 0 \"hvt.cal\"\nur_initQB()\n", "read inst 4660\n", std::string("\x04\x34\x12\x34\x7A", 5), "\xFF#"},
        // "RE" and its checksum character 'w'
        {"scenario.toml", "model = \"Tessil\"\ncom = 5", "model = \"Tessil\"\ncom = 15", "WX_PORT_COM5",
         "reset 1 \"dunlin.cal\"\n", "reset motion\n", "RE w\n", "##"},
        {"scenarios/lmw.toml", "model = \"WaveMonitor\"\ncom = 7", "model = \"WaveMonitor\"\ncom = 17", "WX_PORT_COM7",
         "reset 1 \"lmw.cal\"\n", "reset inst 1\n", "CL=123000\r", "##"},
    };
    const struct {
        const char *kind;
        size_t bytes;
        int gap_ms;
        int times;
    } kinds[] = {{"flood", 256, 5, 6000}, {"trickle", 1, 500, 120}};
    for (const auto &line : lines) {
        for (size_t kind = 0; kind < 2; ++kind) {
            const auto &k = kinds[kind];
            SCOPED_TRACE(std::string(line.scenario) + ", " + k.kind);
            PtyPeer peer;
            ASSERT_TRUE(peer.ok());
            peer.expect(line.request, 60000);
            for (int i = 0; i < k.times; ++i)
                peer.reply(std::string(k.bytes, line.junk[kind])).pause(k.gap_ms);
            peer.start();
            DemoCopy demo(line.scenario, 1.0);
            demo.replace(line.model, line.moved);
            console_harness::RunOptions options = demo.options();
            options.env.emplace_back(line.port, peer.device_path());
            PtySession s({}, options);
            ASSERT_TRUE(s.started());
            s.send(std::string(line.reset) + line.statement);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (peer.received().find(line.request) == std::string::npos && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ASSERT_NE(peer.received().find(line.request), std::string::npos) << s.output();
            s.send_ctrl_c();
            EXPECT_TRUE(s.expect("Wexhaven: ERR_WEXHAVEN_ABORTED\n", 20000)) << s.output();
            peer.stop();
            s.send("quit\n");
            s.wait_exit(20000);
        }
    }
}
