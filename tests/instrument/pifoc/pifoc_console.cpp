// The PIFOC demo on the console as a process: power-on with the PIFOC's information file and log,
// the PZT/PIFOC switch of `load inst ramp`, a PIFOC ramp started and aborted on the board, and the
// information file and log that power-off leaves for the next run.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "support/demo_copy.h"
#include "support/scratch.h"
#include "support/text_find.h"

namespace {

// Whether the parts appear in this order.
::testing::AssertionResult in_order(const std::string &text, std::initializer_list<std::string> parts)
{
    size_t at = 0;
    for (const std::string &part : parts) {
        size_t found = text.find(part, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "missing (in order) \"" << part << "\" in:\n" << text;
        at = found + part.size();
    }
    return ::testing::AssertionSuccess();
}

struct InfoLine {
    long long te = -1, t1 = -1, leakage = 0;
    bool read = false;
};

// The information file as power-off writes it: one line "te t1 leakage".
InfoLine info_of(const std::string &text)
{
    InfoLine l;
    char end = 0;
    l.read = std::sscanf(text.c_str(), "%lld %lld %lld%c", &l.te, &l.t1, &l.leakage, &end) == 4 && end == '\n' &&
             text.find('\n') == text.size() - 1;
    return l;
}

const char kPifocOn[] = "reset 1 \"pifoc.cal\"\nreset inst 1\n";

class PifocConsole : public ::testing::Test {
protected:
    DemoCopy demo{"pifoc.toml", 10.0, "log_dir = \"logs\"\n"};
    std::string info() const { return scratch::read_file(demo.path("ramps/pifoc.31415")); }
    std::string log() const { return scratch::read_file(demo.path("ramps/pifoclog.31415")); }
    void SetUp() override { std::filesystem::create_directories(demo.path("logs")); }
};

TEST_F(PifocConsole, PowerOnReadsTheInformationFileAndPowerOffWritesItAgain)
{
    const long long before = std::time(nullptr);
    std::string out = demo.run(std::string(kPifocOn) + "print si.pztType; \" \"; pi.scanType; \" \"; pi.currentOffset\n"
                                                  "reset inst 0\n");
    EXPECT_TRUE(in_order(out, {"Pifoc info file is " + demo.path("ramps/pifoc.31415") + "\n",
                               "te = 864000  t1 = 1765000000  leakage = -1000000 (-0.447931 uA)\n",
                               "Pifoc diagnostic log file is " + demo.path("ramps/pifoclog.31415") + "\n",
                               "(size limited to 1000000 bytes)\n", "xr_init_pifoc: skipped pifoc cook\n",
                               "Instrument on at ", "Pifoc effective time on: 0 days, ",
                               // the PIFOC, scanning bipolar at the 'b' ramps' offset
                               "1 1 34000\n", "Pifoc effective time on: ", "Instrument off at "}));
    EXPECT_FALSE(has(out, "Error")) << out;

    // A year and more switched off: the time on has recovered to a few seconds, brought up to now.
    InfoLine saved = info_of(info());
    ASSERT_TRUE(saved.read) << info();
    EXPECT_GE(saved.te, 1);
    EXPECT_LT(saved.te, 864000);
    // The library's clock runs ten times faster than the wall clock here: t1 is a little ahead of it.
    EXPECT_GE(saved.t1, before);
    EXPECT_LE(saved.t1, std::time(nullptr) + 600);
    EXPECT_EQ(saved.leakage, -1000000);

    // The log: its header, then the power-on's line with the leakage the file held, no measurement.
    std::string l = log();
    EXPECT_EQ(l.rfind("#--------------------------------------------------------------------------\n"
                      "# Since  Leakage Meas Scan  First    Mid    Last    Gain    Date     Time  \n", 0),
              0u)
        << l;
    EXPECT_TRUE(has(l, "       0 -0.4479   0     0  0.0000  0.0000  0.0000 0.0000 ")) << l;
}

TEST_F(PifocConsole, InformationFileAndLogPersistAcrossRuns)
{
    // At the wall clock's own speed: a time saved by a clock running ahead would lie in the next run's
    // future, which the reader refuses.
    demo.replace("time_scale = 10.000000", "time_scale = 1.0");
    std::string first = demo.run(std::string(kPifocOn) + "reset inst 0\n");
    InfoLine saved = info_of(info());
    ASSERT_TRUE(saved.read) << info() << first;
    const std::string first_log = log();

    std::string second = demo.run(std::string(kPifocOn) + "reset inst 0\n");
    char line[128];
    std::snprintf(line, sizeof line, "te = %lld  t1 = %lld  leakage = -1000000 (-0.447931 uA)\n", saved.te, saved.t1);
    EXPECT_TRUE(has(second, line)) << second;
    EXPECT_TRUE(info_of(info()).read) << info();
    // The log grows: the first run's part kept, a header and a power-on line more.
    std::string l = log();
    EXPECT_EQ(l.rfind(first_log, 0), 0u) << l;
    EXPECT_EQ(count(l, "# Since  Leakage"), 2u) << l;
    EXPECT_EQ(count(l, " -0.4479   0     0  0.0000"), 2u) << l;
}

// An information file the power-on could not read (one line longer than its limit, or words that
// are no numbers) is moved aside before the power-off's save writes a new one, and the session says
// where: the accumulated counters and the comments are kept there byte for byte. A file written on
// another system, a UTF-8 byte-order mark before its first line, is read as any other.
TEST_F(PifocConsole, AnInformationFileThatCouldNotBeReadIsKeptAndOneWithAByteOrderMarkIsRead)
{
    const std::string path = demo.path("ramps/pifoc.31415");
    const std::string kept = "# counters of years, with their comment\n100000 1765000000 -1000000" +
                             std::string(600, ' ') + "\n";
    for (const std::string &old : {kept, std::string("# by hand\n100000 t1 -1000000\n")}) {
        SCOPED_TRACE(old.substr(0, 60));
        scratch::write_file(path, old);
        std::filesystem::remove(path + ".unread");
        const std::string out = demo.run(std::string(kPifocOn) + "reset inst 0\nprint \"alive\"\n");
        EXPECT_TRUE(in_order(out, {"Instrument on at ",
                                   "xr_save_pifoc_info: " + path + " could not be read: it is kept as " + path +
                                       ".unread\n",
                                   "Instrument off at ", "alive\n"}));
        EXPECT_EQ(scratch::read_file(path + ".unread"), old);
        EXPECT_TRUE(info_of(info()).read) << info();
    }

    scratch::write_file(path, "\xEF\xBB\xBF# edited elsewhere\r\n864000 1765000000 -1000000\r\n");
    std::filesystem::remove(path + ".unread");
    const std::string out = demo.run(std::string(kPifocOn) + "reset inst 0\n");
    EXPECT_TRUE(in_order(out, {"Pifoc info file is " + path + "\n",
                               "te = 864000  t1 = 1765000000  leakage = -1000000 (-0.447931 uA)\n"}));
    EXPECT_FALSE(has(out, "could not be read")) << out;
    EXPECT_FALSE(std::filesystem::exists(path + ".unread"));
    InfoLine saved = info_of(info());
    ASSERT_TRUE(saved.read) << info();
    EXPECT_EQ(saved.leakage, -1000000);
}

TEST_F(PifocConsole, LoadInstRampSwitchesBetweenPztAndPifoc)
{
    std::string out = demo.run(std::string(kPifocOn) +
                               "load inst ramp pmi 5\nprint \"pzt \"; si.pztType; \" \"; pi.scanType; \" \"; "
                               "pi.currentOffset; \" \"; si.rampIndex\n"
                               "load inst ramp swli 10.2\nprint \"pifoc \"; si.pztType; \" \"; pi.scanType; \" \"; "
                               "pi.currentOffset; \" \"; si.rampIndex\nreset inst 0\n");
    EXPECT_TRUE(in_order(out, {"Switching instrument for PZT\n", "Loading ramp 3 (5 bucket PMI)\n", "pzt 2 0 0 3\n",
                               "Switching instrument for PIFOC\n", "pifoc 1 1 34000 0\n"}));
    EXPECT_FALSE(has(out, "Error")) << out;
    EXPECT_TRUE(info_of(info()).read) << info();
}

// After `reset inst 0` nothing switches the PZT's high voltage on again behind the record: the
// scanner switch of `load inst ramp` and `xr_pzt_ctrl` are refused, and the power check of
// `reset inst ramp` only looks, though the board reports a PZT fault the check of an instrument that
// is on recovers by powering the PZT again. The session then ends with the PZT off.
TEST_F(PifocConsole, AfterThePowerOffNothingSwitchesThePztOnAgain)
{
    demo.replace("[board]\n", "[board]\npzt_check = 2\n");
    const std::string refused = "Error:\nInstrument is off (reset inst 1)\n";
    const struct {
        const char *typed;
        std::string shows;
    } cases[] = {
        {"load inst ramp pmi 5\n", refused},
        {"xr_pzt_ctrl(2, 0)\n", refused},
        {"xr_pzt_ctrl(0, 0)\n", refused},
        {"reset inst ramp\n", "Error: PZT stack fault\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        std::filesystem::remove(demo.path("logs/COM3.log"));
        std::string out = demo.run(std::string(kPifocOn) + "reset inst 0\nprint \"off\"\n" + c.typed + "print \"done\"\n");
        EXPECT_TRUE(in_order(out, {"Instrument off at ", "off\n", c.shows, "done\n"}));
        const std::string line = scratch::read_file(demo.path("logs/COM3.log"));
        const size_t on = line.rfind("\\x03\\x04\\x01\\x05"), off = line.rfind("\\x03\\x04\\x00\\x04");
        ASSERT_NE(off, std::string::npos) << line;
        EXPECT_GT(off, on) << "the PZT left on";
    }
}

TEST_F(PifocConsole, APifocRampStartsAndAbortsOnTheBoard)
{
    std::string out = demo.run(std::string(kPifocOn) +
                               "load inst ramp swli 10.2\nxr_ramp_start(si.rampIndex)\nprint \"started\"\n"
                               "xr_ramp_abort(1)\nprint \"stopped\"\nreset inst 0\n");
    EXPECT_TRUE(in_order(out, {"started\n", "stopped\n", "Instrument off at "}));
    EXPECT_FALSE(has(out, "Error")) << out;
    // The board's line (escaped bytes): the ramp in slot 0 started ([3][39][0][39]), aborted ([2][36][36]),
    // and the PIFOC back at the bipolar offset 34000 (0x84D0) afterwards.
    std::string line = scratch::read_file(demo.path("logs/COM3.log"));
    size_t start = line.find("\\x03'\\x00'");
    ASSERT_NE(start, std::string::npos) << "no ramp start";
    size_t abort = line.find("\\x02$$", start);
    ASSERT_NE(abort, std::string::npos) << "no abort after the start";
    EXPECT_NE(line.find("\\x04*\\x84\\xD0~", abort), std::string::npos) << "no offset after the abort";
}

}  // namespace
