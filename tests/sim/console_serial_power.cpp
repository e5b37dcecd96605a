// The serial-board demos on the console as a process: power on and off with their lines (the wave-monitor
// systems printing their calibration), movetur on the VOVE board's turret, the grab of a sweep on LMW, a
// sweep that never ends or ends short, one sweep-status query at a time to a monitor slow to answer, and
// the ring grab's retries on WsHvt.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/demo_copy.h"
#include "support/log_lines.h"
#include "support/scratch.h"
#include "support/text_find.h"

namespace {

struct PowerCase {
    const char *family;
    const char *also;   // a line the power-on prints besides the time line
};

void PrintTo(const PowerCase &c, std::ostream *os)
{
    *os << c.family;
}

class ConsoleSerialPower : public ::testing::TestWithParam<PowerCase> {};

TEST_P(ConsoleSerialPower, OnAndOffPrintTheirLines)
{
    const PowerCase &c = GetParam();
    DemoCopy demo(std::string("scenarios/") + c.family + ".toml", 10.0);
    std::string out = demo.run("reset 1 \"" + std::string(c.family) + ".cal\"\nreset inst 1\nprint si.instrumentOn\n"
                               "reset inst 0\nprint si.instrumentOn\n");
    EXPECT_TRUE(has(out, "Instrument on at ")) << out;
    EXPECT_TRUE(has(out, c.also)) << out;
    EXPECT_TRUE(has(out, "\n1\n")) << out;
    EXPECT_TRUE(has(out, "Instrument off at ")) << out;
    EXPECT_FALSE(has(out, "Wexhaven")) << out;
}

INSTANTIATE_TEST_SUITE_P(Demos, ConsoleSerialPower,
                         ::testing::Values(PowerCase{"hvt", "Ramp directory: "}, PowerCase{"tru", "Ramp directory: "},
                                           PowerCase{"lmw", "Wave monitor calibrated "},
                                           PowerCase{"wshvt", "System Gain: 1.000000\n"}),
                         [](const ::testing::TestParamInfo<PowerCase> &info) { return std::string(info.param.family); });

TEST(ConsoleTurret, MoveturMovesTheVoveTurret)
{
    DemoCopy demo("scenarios/vove.toml", 10.0);
    scratch::write_file(demo.path("vove.cal"), scratch::read_file(demo.path("vove.cal")) + "Turret 1\n");
    std::string out = demo.run("reset 0 \"vove.cal\"\nur_initQB()\nmovetur(6)\nmovetur(3)\nprint si.turretPos\n");
    EXPECT_TRUE(has(out, "Error:\nWexhaven: ERR_PARAM_OUT_OF_RANGE\n3\n")) << out;
}

TEST(ConsoleSweep, LmwGrabsItsSweepIntoARing)
{
    DemoCopy demo("scenarios/lmw.toml", DemoCopy::kSweepSpeed, "log_dir = \"logs\"\n");
    pl_make_dir(demo.path("scenarios/logs").c_str());
    std::string out = demo.run("reset 1 \"lmw.cal\"\nreset inst 1\nselect ramp 1\nwindow default\ndg_ac_defaults()\n"
                               "di.ac.n_buckets = 80\ndi.ac.ramp_gain = 1000\ndi.ac.sw_llc = 0\ndi.ac.ramp_cal = 0\n"
                               "ac_acquire()\nprint \"grabbed\"\nreset inst 0\n");
    EXPECT_TRUE(has(out, "grabbed\n")) << out;
    EXPECT_FALSE(has(out, "Wexhaven")) << out;
    std::string log = scratch::read_file(demo.path("scenarios/logs/COM7.log"));
    EXPECT_TRUE(has(log, "QR=80,4000,1250\\r")) << log;
    EXPECT_TRUE(has(log, "BS?\\r")) << log;
}

// LMW's sweep acquired with neither the gain control nor the calibration, then "after". The window
// is small: a frame rendered for the full field can take the simulated camera longer than a frame
// period on a busy machine, putting the console behind the camera, where it reads frames faster than
// the monitor answers. The world runs at the sweeps' speed (DemoCopy::kSweepSpeed): the monitor
// answers from a thread a busy machine may hold back, and its latency limit of eight frames then
// gives it a second.
constexpr double kWatchedSpeed = DemoCopy::kSweepSpeed;
const char kLmwSweepAlone[] = "reset 1 \"lmw.cal\"\nreset inst 1\nselect ramp 1\nwindow 300 220 40 40\n"
                              "dg_ac_defaults()\ndi.ac.n_buckets = rh.nBuckets\ndi.ac.ramp_gain = 1000\n"
                              "di.ac.avg_count = 1\ndi.ac.ramp_cal = 0\ndi.ac.sw_llc = 0\nac_acquire()\nprint \"after\"\n"
                              "reset inst 0\n";

// A monitor whose sweep never ends: the grab follows the camera a frame at a time, so the watch's
// query outstanding to the last frame is answered well within its latency limit; that answer is
// collected before anything else is asked, the grab gives the monitor's time-out and never asks where
// the sweep started, and the sweep is stopped.
TEST(ConsoleSweep, ASweepThatNeverEndsTimesOutWithOneQueryAtATime)
{
    DemoCopy demo("scenarios/lmw.toml", kWatchedSpeed, "log_dir = \"logs\"\n",
                  "\n[[settings]]\ndevice = \"COM7\"\nname = \"endless_sweep\"\nvalue = 1\n");
    demo.timeout_ms = 240000;   // 400 frames take 27 s of the camera's time alone
    pl_make_dir(demo.path("scenarios/logs").c_str());
    std::string out = demo.run(kLmwSweepAlone);
    EXPECT_TRUE(has(out, "ac_wm_grab_frames: sweep still running after 400 frames\nError:\nWexhaven: ERR_WM_TIMEOUT\n"
                         "after\n"))
        << out;
    EXPECT_FALSE(has(out, "ERR_WM_READ")) << out;
    std::string log = scratch::read_file(demo.path("scenarios/logs/COM7.log"));
    size_t sweep = log.find("QR=80,4000,1250\\r");
    ASSERT_NE(sweep, std::string::npos) << log;
    std::string after = log.substr(sweep);
    EXPECT_FALSE(has(after, "BS?")) << after;
    EXPECT_TRUE(has(after, "RS?\\r\nRA=\\r\n")) << "the sweep is stopped: " << after;
    // The ring's frames are the grab's frames 0 to 399 in turn, each read once: past the ring's first
    // pass a read asks for the frame still to come, not for one of that pass again.
    std::string zuvov = scratch::read_file(demo.path("scenarios/logs/ZuVov.log"));
    std::string grab = logtext::log_from(zuvov, "AcquireStart(1 0 400 ");
    std::vector<std::string> reads = logtext::lines_with(grab, "ReadDevice(3 ");
    ASSERT_EQ(reads.size(), 400u) << grab;
    for (size_t i = 0; i < reads.size(); ++i)
        ASSERT_EQ(reads[i].rfind("ReadDevice(3 " + std::to_string(i) + " ", 0), 0u) << "read " << i << ": " << reads[i];
}

// A monitor whose sweeps stop 40 buckets short of the 80 asked: the watch sees the end early, the grab
// warns and keeps the ring it has, turned to the sweep's first bucket.
TEST(ConsoleSweep, ASweepThatEndsShortIsKeptWithAWarning)
{
    DemoCopy demo("scenarios/lmw.toml", kWatchedSpeed, "",
                  "\n[[settings]]\ndevice = \"COM7\"\nname = \"sweep_cut\"\nvalue = 40\n");
    std::string out = demo.run(kLmwSweepAlone);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex(" ac_wm_grab_frames: ramp done early: cur_bucket=([0-9]+), "
                                                     "bucket0=2, nb_requested=80\n")))
        << out;
    EXPECT_LT(std::stoi(m[1]) + 1 - 2, 80) << out;
    EXPECT_TRUE(has(out, "\nafter\n") && !has(out, "Error:\n")) << out;
}

// A monitor slow to answer its sweep-status queries (each answer 50 ms late, its log noting each as it
// leaves): whether the sweep ends in time or never, the grab asks no new query while one is owed, so no
// two "RS?" reach the monitor without the answer to the first gone out between them, and no answer is
// read as another's. The grab follows the camera, so an answer under two frames late stays within the
// watch's latency limit: the grab ends as the sweep does, in time or with the monitor's time-out.
struct OwedCase {
    const char *name;
    const char *settings;   // the monitor's settings besides the slow answers
    const char *end;        // the grab's failure before "after" ("": none)
};

void PrintTo(const OwedCase &c, std::ostream *os)
{
    *os << c.name;
}

class ConsoleSweepQueries : public ::testing::TestWithParam<OwedCase> {};

TEST_P(ConsoleSweepQueries, NoQueryLeavesWhileAnAnswerIsOwed)
{
    const OwedCase &c = GetParam();
    DemoCopy demo("scenarios/lmw.toml", kWatchedSpeed, "log_dir = \"logs\"\n",
                  std::string("\n[[settings]]\ndevice = \"COM7\"\nname = \"status_ms\"\nvalue = 50\n") + c.settings);
    demo.timeout_ms = 240000;   // a sweep that never ends takes 400 frames, 27 s of the camera's time
    pl_make_dir(demo.path("scenarios/logs").c_str());
    std::string out = demo.run(kLmwSweepAlone);
    EXPECT_TRUE(has(out, std::string(c.end) + "\nafter\n")) << out;
    if (*c.end == '\0') {
        EXPECT_FALSE(has(out, "Error:")) << out;
    }
    EXPECT_FALSE(has(out, "invalid response")) << out;
    EXPECT_FALSE(has(out, "ERR_WM_READ")) << out;
    std::string log = scratch::read_file(demo.path("scenarios/logs/COM7.log"));
    size_t sweep = log.find("QR=80,4000,1250\\r");
    ASSERT_NE(sweep, std::string::npos) << log;
    std::istringstream lines(log.substr(sweep));
    int queries = 0, answers = 0;
    bool owed = false;
    for (std::string line; std::getline(lines, line);) {
        if (line == "RS?\\r") {
            EXPECT_FALSE(owed) << "query " << queries + 1 << " came while an answer was owed:\n" << log.substr(sweep);
            owed = true;
            ++queries;
        } else if (line == "<- RS?") {   // the slow monitor's note of an answer leaving
            owed = false;
            ++answers;
        }
    }
    EXPECT_GT(queries, 1) << log.substr(sweep);
    EXPECT_GE(answers, queries - 1) << log.substr(sweep);
}

INSTANTIATE_TEST_SUITE_P(
    Sweeps, ConsoleSweepQueries,
    ::testing::Values(OwedCase{"EndsInTime", "", ""},
                      OwedCase{"NeverEnds", "[[settings]]\ndevice = \"COM7\"\nname = \"endless_sweep\"\nvalue = 1\n",
                               "\nac_wm_grab_frames: sweep still running after 400 frames\nError:\nWexhaven: ERR_WM_TIMEOUT"}),
    [](const ::testing::TestParamInfo<OwedCase> &info) { return std::string(info.param.name); });

// The ring grab's retries on WsHvt, one grab a case: a lost frame or a frame time-out, an invalid
// sweep and a mode hop are tried again, up to four attempts in all, each after the sweep is reset;
// the fourth failure ends the grab with its status; no answer of the monitor is read as another's.
struct RetryCase {
    const char *name;
    const char *fault;     // scenario text after the devices
    const char *failure;   // what each failed attempt's line names
    int failed;            // attempts that fail
    const char *error;     // the grab's error ("" for success)
    const char *also;      // a line the failure prints besides
};

void PrintTo(const RetryCase &c, std::ostream *os)
{
    *os << c.name;
}

class ConsoleSweepRetry : public ::testing::TestWithParam<RetryCase> {};

TEST_P(ConsoleSweepRetry, FailedAttemptsAreTriedAgainUpToFour)
{
    const RetryCase &c = GetParam();
    DemoCopy demo("scenarios/wshvt.toml", DemoCopy::kSweepSpeed, "log_dir = \"logs\"\n", std::string("\n") + c.fault);
    pl_make_dir(demo.path("scenarios/logs").c_str());
    std::string out = demo.run("reset 1 \"wshvt.cal\"\nreset inst 1\nwindow default\ndg_ac_defaults()\n"
                               "di.ac.n_buckets = rh.nBuckets\ndi.ac.ramp_gain = ri.rampGain\ndi.ac.avg_count = 1\n"
                               "di.ac.sw_llc = 0\ndi.ac.ramp_cal = 0\nac_acquire()\nprint \"acquired\"\nreset inst 0\n");
    for (int n = 1; n <= c.failed; ++n) {
        const std::string end = n < 4 ? "retrying" : "aborting";
        EXPECT_TRUE(std::regex_search(out, std::regex(std::string(" ac_wm_grab_frames: ") + c.failure +
                                                      ", cur_bucket=[0-9]+, n_tries=" + std::to_string(n) + ", " +
                                                      end + "\n")))
            << "attempt " << n << "\n" << out;
    }
    EXPECT_FALSE(has(out, "n_tries=" + std::to_string(c.failed + 1) + ",")) << out;
    EXPECT_TRUE(has(out, c.also)) << out;
    EXPECT_FALSE(has(out, "invalid response")) << "an answer read as another's\n" << out;
    if (*c.error)
        EXPECT_TRUE(has(out, std::string("Error:\nWexhaven: ") + c.error + "\nacquired\n")) << out;
    else
        EXPECT_TRUE(has(out, "\nacquired\n") && !has(out, "Error:\n")) << out;
    // Every attempt starts its own sweep; one that failed is reset (stopped) before the next.
    std::string log = scratch::read_file(demo.path("scenarios/logs/COM7.log"));
    const int attempts = std::min(c.failed + (*c.error ? 0 : 1), 4);
    int sweeps = 0, resets = 0;
    for (size_t at = 0; (at = log.find("RS=0\\r", at)) != std::string::npos; ++at)
        ++sweeps;
    for (size_t at = log.find("RS=0\\r"); at != std::string::npos && (at = log.find("RA=\\r", at)) != std::string::npos;
         ++at)
        ++resets;
    EXPECT_EQ(sweeps, attempts) << log;
    EXPECT_GE(resets, attempts - 1) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleSweepRetry,
    ::testing::Values(
        RetryCase{"LostFrameOnce",
                  "[[faults]]\ndevice = \"ZuVov\"\ncall = \"ReadDevice\"\nkind = \"code\"\nvalue = 21\naddress = 3\n",
                  "ERR_LOST_FRAME", 1, "", "Acq Error: Missed Frame\n"},
        // The grab's frame 1 is lost while the watch's first query waits 400 ms for its answer (the
        // monitor's 7th call: scale, status and calibration at power-on, the gain's range, the wait's
        // query and the sweep's start come before it): the answer is collected before the sweep is
        // stopped, never read as the stop's.
        RetryCase{"LostFrameWhileAQueryIsOwed",
                  "[[faults]]\ndevice = \"ZuVov\"\ncall = \"ReadDevice\"\nkind = \"code\"\nvalue = 21\naddress = 1\n"
                  "[[faults]]\ndevice = \"COM7\"\nkind = \"late\"\nvalue = 400\nfrom = 7\n",
                  "ERR_LOST_FRAME", 1, "", "Acq Error: Missed Frame\n"},
        RetryCase{"FrameTimeOutOnce",
                  "[[faults]]\ndevice = \"ZuVov\"\ncall = \"ReadDevice\"\nkind = \"code\"\nvalue = 16\naddress = 3\n",
                  "ERR_ACQ_TIMEOUT", 1, "", "Acq Error: Timed Out Waiting for Frames\n"},
        RetryCase{"FramesLostEveryTime",
                  "[[faults]]\ndevice = \"ZuVov\"\ncall = \"ReadDevice\"\nkind = \"code\"\nvalue = 21\naddress = 3\n"
                  "times = 0\n",
                  "ERR_LOST_FRAME", 4, "ERR_LOST_FRAME", "Acq Error: Missed Frame\n"},
        RetryCase{"InvalidSweep", "[[settings]]\ndevice = \"COM7\"\nname = \"invalid_sweep\"\nvalue = 1\n", "ramp error",
                  4, "ERR_HW_FAIL", " wm_ramp_check: last ramp not valid, status = 0x"},
        RetryCase{"ModeHop", "[[settings]]\ndevice = \"COM7\"\nname = \"mode_hop\"\nvalue = 1\n", "ramp error", 4,
                  "ERR_HW_FAIL", ", Mode hop\n"}),
    [](const ::testing::TestParamInfo<RetryCase> &info) { return std::string(info.param.name); });

}  // namespace
