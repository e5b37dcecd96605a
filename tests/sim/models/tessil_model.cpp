// The Tessil controller model on its pseudo-terminal, driven with raw frames through the program's
// serial ports: acknowledgements and replies byte for byte, refused frames, moves of the world's
// stage on its clock, homing against the switches, limit switches, position reports, the lines it
// sends on its own, its settings, the junk of a controller gone mad; its scenario keys; and the
// camera focused by the moving Z.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "core/serial_port.h"
#include "platform/clock.h"
#include "support/sim_world.h"

namespace {

// The checksum character, computed here as the protocol states it.
char checksum(const std::string &text)
{
    unsigned sum = 0;
    for (unsigned char c : text)
        sum += c;
    return char(((sum % 256) & 63) + 64);
}

std::string frame(const std::string &text)
{
    return text + checksum(text) + "\n";
}

std::string line(const std::string &text)
{
    return text + checksum(text) + "\r";
}

const std::string kAck = line("\x06");
const std::string kNak = line("\x15");

const char kStage[] = "[stage]\nbest_focus = 0.0\ndepth_of_focus = 0.05\n"
                      "[[stage.axes]]\nname = \"x\"\nmin = -10.0\nmax = 10.0\nspeed = 1.0\nsteps = 100.0\nhome = 2.0\n"
                      "limits = true\nposition = 1.0\n"
                      "[[stage.axes]]\nname = \"z\"\nmin = -1.0\nmax = 1.0\nspeed = 1.0\nsteps = 1000.0\nlimits = true\n";

class TessilModel : public ::testing::Test {
protected:
    void start(const std::string &keys = "")
    {
        ASSERT_TRUE(world.start(std::string("time_scale = 10.0\n[instrument]\n") + kStage +
                                "[[devices]]\nmodel = \"Tessil\"\ncom = 5\nfirmware = [2, 1]\n"
                                "config = { name = \"bench\", version = [3, 4] }\n"
                                "axes = [{ name = \"x\", mult = 16 }, { name = \"z\", mult = 8 }]\n" + keys))
            << world.error();
        ASSERT_EQ(sio_open_port("COM5", &port), 0);
        ASSERT_EQ(sio_set_params(port, nullptr), 0);
    }
    void TearDown() override
    {
        if (port != SIO_CLOSED)
            sio_close_port(&port);
    }
    // Sends the command's frame and reads until as many bytes as the expected answer has came (or
    // seconds of real time passed, however busy the machine).
    std::string ask(const std::string &text, const std::string &want) { return ask_raw(frame(text), want); }
    std::string ask_raw(const std::string &bytes, const std::string &want)
    {
        int32_t written = 0;
        sio_send_data(port, bytes.data(), int32_t(bytes.size()), &written);
        return await(want);
    }
    // Reads until as many bytes as the expected ones came, or a minute of real time passed (a bound
    // only a model that never answers reaches, whatever the machine's load).
    std::string await(const std::string &want) { return await_count(want.size(), 60); }
    // Reads a byte at a time until done(what came) holds, or `seconds` of real time passed.
    template <typename Done>
    std::string await(Done done, int seconds)
    {
        std::string got;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done(got) && std::chrono::steady_clock::now() < give_up) {
            char c = 0;
            int32_t n = 0;
            sio_read_data(port, &c, 1, &n);
            if (n == 1)
                got += c;
        }
        return got;
    }
    // Reads until what came ends with `end`, or a minute of real time passed.
    std::string await_end(const std::string &end)
    {
        return await([&](const std::string &got) {
            return got.size() >= end.size() && got.compare(got.size() - end.size(), end.size(), end) == 0;
        }, 60);
    }
    // Reads until `count` bytes came, or `seconds` of real time passed.
    std::string await_count(size_t count, int seconds)
    {
        return await([&](const std::string &got) { return got.size() >= count; }, seconds);
    }
    // What arrives within ms of library time.
    std::string read_for(int64_t ms)
    {
        std::string got;
        const int64_t end = pl_clock_ms() + ms;
        while (pl_clock_ms() < end) {
            int32_t waiting = 0;
            sio_bytes_waiting(port, &waiting);
            if (waiting > 0) {
                std::string buf(size_t(waiting), '\0');
                int32_t n = 0;
                sio_read_data(port, buf.data(), waiting, &n);
                got.append(buf, 0, size_t(n));
            } else {
                pl_sleep_ms(10);
            }
        }
        return got;
    }
    // Sends the command and expects exactly this answer.
    void answers(const std::string &text, const std::string &want, const std::string &why = "")
    {
        EXPECT_EQ(ask(text, want), want) << text << " " << why;
    }
    double state(const char *name) { return sim_state_value("COM5", name); }

    SimWorld world;
    int64_t port = SIO_CLOSED;
};

TEST_F(TessilModel, AnswersByteForByte)
{
    start();
    answers("RR ", kAck + line("RR 2 1"));
    answers("RC ", kAck + line("RC bench 3 4"));
    answers("RS ", kAck + line("RS 2 2 4 4 4 4 2"), "two axes standing, four not there");
    answers("RE ", kAck + line("RE 0 0 0 0 0 0 0"));
    answers("RP ", kAck + line("RP 0 0 0 0 0 0"), "counts from where the axes stood at power-on");
    answers("HS 0 ", kAck + line("HS 0 0"));
    answers("GC 3 ", kAck + line("GC 3 0"));
    for (const char *command : {"FE ", "FD ", "PD ", "AA 6 100 ", "AS 0 64 ", "MM 6 0 ", "FK   AB ", "AP 6 1 "})
        EXPECT_EQ(ask(command, kAck), kAck) << command;
    EXPECT_EQ(ask_raw("RS X\n", kNak), kNak) << "a wrong checksum";
    answers("QQ ", kNak, "an unknown command");
    answers("MV 9 5", kNak, "no such axis");
    EXPECT_EQ(sim_log_lines("COM5").back(), "MV 9 5" + std::string(1, checksum("MV 9 5")) + "\\n");
}

TEST_F(TessilModel, MovesRunOnTheWorldClock)
{
    start();
    answers("MM 0 1 ", kAck);
    answers("MV 0 100", kAck);
    answers("RE ", kAck + line("RE 17 0 0 0 0 0 0"), "absolute before the home is found");
    answers("RS ", kAck + line("RS 5 2 4 4 4 4 2"));
    answers("MM 0 0 ", kAck);
    answers("MV 0 300", kAck, "3 mm at 1 mm a second");
    answers("RS ", kAck + line("RS 1 2 4 4 4 4 2"));
    EXPECT_GT(state("position0"), 1.0);
    read_for(3200);
    EXPECT_EQ(state("position0"), 4.0);
    EXPECT_EQ(state("count0"), 300.0);
    // Register 10: 10 x 8e6 / (16 x 32768) = 152.6 steps a second, 1.526 mm a second.
    const double speed = 10 * 8e6 / (16 * 32768.0) / 100.0;
    answers("AR 0 10 ", kAck);
    const int64_t t0 = sim().world_us();
    answers("MV 0 -200", kAck);
    read_for(300);
    const double here = state("position0");
    const int64_t t1 = sim().world_us();
    EXPECT_LE(here, 4.0 - speed * 0.3 + 0.02) << "under way for 300 ms at least";
    EXPECT_GE(here, 4.0 - speed * double(t1 - t0) / 1e6 - 0.02) << "at the register's speed";
    answers("ST 0 ", kAck);
    const double stopped = state("position0");
    read_for(100);
    EXPECT_EQ(state("position0"), stopped);
}

TEST_F(TessilModel, HomingAnswersWhenTheSwitchIsReached)
{
    start();
    EXPECT_EQ(ask_raw(frame("FH 0 "), kAck), kAck);
    EXPECT_EQ(await(line("FH 0 1")), line("FH 0 1"));
    EXPECT_EQ(state("homed0"), 1.0);
    EXPECT_EQ(state("count0"), 0.0) << "the home switch counts 0";
    answers("MM 0 1 ", kAck);
    answers("MV 0 -100", kAck);
    read_for(1300);
    EXPECT_EQ(state("position0"), 1.0);
    answers("FH 1 ", kAck);
    EXPECT_EQ(await(line("FH 1 0")), line("FH 1 0")) << "z has no home switch: it runs to its lower end";
    EXPECT_EQ(state("position1"), -1.0);
    // A controller that takes its time: the answer comes 3 s after FH, though x is home in 1 s.
    EXPECT_EQ(sim().device_set("COM5", "home_time", 3000), SIM_OK);
    const int64_t sent = sim().world_us();
    answers("FH 0 ", kAck);
    EXPECT_EQ(await(line("FH 0 1")), line("FH 0 1"));
    EXPECT_GE(sim().world_us() - sent, 3000000);
}

TEST_F(TessilModel, LimitSwitchesAndTheZHome)
{
    start();
    answers("ZH 8388617", kAck + line("ZH 18"), "not at a limit switch");
    answers("MV 1 16777215", kAck);
    read_for(1200);
    EXPECT_EQ(state("position1"), 1.0);
    answers("RS ", kAck + line("RS 2 3 4 4 4 4 2"));
    answers("RE ", kAck + line("RE 0 18 0 0 0 0 0"));
    answers("ZH 8388617", kAck + line("ZH 0"));
    EXPECT_EQ(state("count1"), 10.0) << "0x7FFFFF + 10 at the switch";
    EXPECT_EQ(state("homed1"), 1.0);
}

TEST_F(TessilModel, ReportsAndTheControllersOwnLines)
{
    start();
    // Timed from before the command: the model starts its reports when it takes PE, which can be a
    // while before this side has read the acknowledgement.
    const int64_t reports_on = sim().world_us();
    answers("PE ", kAck);
    const std::string two = line("RP 0 0 0 0 0 0") + line("RP 0 0 0 0 0 0");
    EXPECT_EQ(await(two), two);
    EXPECT_GE(sim().world_us() - reports_on, 1000000) << "every 500 ms";
    // Reports go on until the controller takes PD (on a busy machine, maybe another one or two):
    // whole report lines before its acknowledgement, none after it.
    const std::string pd = frame("PD ");
    int32_t written = 0;
    sio_send_data(port, pd.data(), int32_t(pd.size()), &written);
    std::string before_ack = await_end(kAck);
    ASSERT_GE(before_ack.size(), kAck.size()) << before_ack;
    before_ack.resize(before_ack.size() - kAck.size());
    const std::string report = line("RP 0 0 0 0 0 0");
    while (before_ack.compare(0, report.size(), report) == 0 && !before_ack.empty())
        before_ack.erase(0, report.size());
    EXPECT_EQ(before_ack, "") << "only reports before PD's acknowledgement";
    EXPECT_EQ(sim().device_set("COM5", "send_ep", 2), SIM_OK);
    EXPECT_EQ(sim().device_set("COM5", "send_el", 1), SIM_OK);
    EXPECT_EQ(sim().device_set("COM5", "send_rf", 3), SIM_OK);
    const std::string own = line("EP") + line("EP") + line("EL") + line("RF 3");
    EXPECT_EQ(await(own), own);
    EXPECT_EQ(sim().device_set("COM5", "crlf", 1), SIM_OK);
    answers("FE ", "\x06" "F\r\n");
    EXPECT_EQ(sim().device_set("COM5", "crlf", 0), SIM_OK);
    EXPECT_EQ(sim().device_set("COM5", "unexpected", 1), SIM_OK);
    answers("FE ", line("XX 1") + kAck);
    EXPECT_EQ(sim().device_set("COM5", "kill_switch", 1), SIM_OK);
    answers("RS ", kAck + line("RS 7 7 4 4 4 4 7"));
    answers("RE ", kAck + line("RE 0 0 0 0 0 0 21"));
    EXPECT_EQ(sim().device_set("COM5", "firmware_major", 0), SIM_OK);
    EXPECT_EQ(sim().device_set("COM5", "firmware_minor", 3), SIM_OK);
    answers("RR ", kAck + line("RR 0 3"));
    EXPECT_EQ(sim().device_set("COM5", "colour", 1), SIM_BAD_ARGUMENT);
}

TEST_F(TessilModel, FaultsTheModelShapes)
{
    start();
    ASSERT_EQ(sim().fault("COM5", "nak", 1, 2, 0, -1), SIM_OK);
    answers("MV 0 50", kNak);
    answers("MV 0 50", kNak);
    EXPECT_EQ(state("position0"), 1.0) << "a refused command is not done";
    ASSERT_EQ(sim().fault("COM5", "noeol", 1, 1, 0, -1), SIM_OK);
    answers("RR ", kAck + "RR 2 1" + checksum("RR 2 1"));
    ASSERT_EQ(sim().fault("COM5", "code", 1, 1, 0, -1), SIM_OK);
    answers("FH 0 ", kAck);
    EXPECT_EQ(await(line("FH 0 0")), line("FH 0 0")) << "the result the fault gives";
    ASSERT_EQ(sim().fault("COM5", "drop", 1, 1, 0, -1), SIM_OK);
    answers("FH 0 ", "");
    EXPECT_EQ(read_for(1000), "") << "a dropped homing is never answered";
    ASSERT_EQ(sim().device_set("COM5", "stall", 0), SIM_OK);
    answers("MV 0 50", kAck);
    answers("RS ", kAck + line("RS 3 2 4 4 4 4 2"));
    answers("RE ", kAck + line("RE 99 0 0 0 0 0 0"));
}

// A controller gone mad (the faults its host carries out for any serial model): from the command a
// trickle or a flood hits on, it answers nothing, that command nor any after it, and sends junk
// without end, one byte every value ms or value bytes every 5 ms.
TEST_F(TessilModel, ATrickleOrAFloodNeverEnds)
{
    start();
    ASSERT_EQ(sim().fault("COM5", "trickle", 1, 1, 100, -1), SIM_OK);
    // Counted by what has come rather than within a window a busy machine may not give the model: the
    // bytes keep coming, and never faster than one every 100 ms of world time (the first at once).
    const int64_t hit = pl_clock_ms();
    answers("RS ", "");
    std::string junk = await_count(9, 60);
    EXPECT_EQ(junk.size(), 9u) << "one byte every 100 ms of world time";
    EXPECT_LE(int64_t(junk.size()), (pl_clock_ms() - hit) / 100 + 1) << "no faster";
    EXPECT_EQ(junk.find_first_not_of('#'), std::string::npos) << junk;
    answers("RR ", "");
    junk = await_count(9, 60);
    EXPECT_EQ(junk.size(), 9u) << "still";
    EXPECT_EQ(junk.find_first_not_of('#'), std::string::npos) << "no answer among it: " << junk;
}

// The "after" kinds: the command hit is answered first, then the controller goes mad as a trickle
// does, answering nothing more (a homing under way never reports its end).
TEST_F(TessilModel, ATrickleAfterTheAnswerComesAfterIt)
{
    start();
    ASSERT_EQ(sim().fault("COM5", "trickleafter", 1, 1, 100, -1), SIM_OK);
    answers("RR ", kAck + line("RR 2 1"));
    std::string junk = await_count(9, 60);
    EXPECT_EQ(junk.size(), 9u);
    EXPECT_EQ(junk.find_first_not_of('#'), std::string::npos) << junk;
    answers("RC ", "");
    junk = await_count(9, 60);
    EXPECT_EQ(junk.find_first_not_of('#'), std::string::npos) << "no answer among it: " << junk;
}

TEST(TessilModelJunk, AFloodSendsItsBurstsEveryFiveMilliseconds)
{
    SimWorld world;
    ASSERT_TRUE(world.start(std::string("time_scale = 10.0\n[instrument]\n") + kStage +
                            "[[devices]]\nmodel = \"Tessil\"\ncom = 5\naxes = [{ name = \"x\" }]\n"
                            "[[faults]]\ndevice = \"COM5\"\nkind = \"flood\"\nvalue = 16\ntimes = 0\n"))
        << world.error();
    int64_t port = SIO_CLOSED;
    ASSERT_EQ(sio_open_port("COM5", &port), 0);
    ASSERT_EQ(sio_set_params(port, nullptr), 0);
    const std::string rs = frame("RS ");
    int32_t written = 0;
    const int64_t sent = pl_clock_ms();
    sio_send_data(port, rs.data(), int32_t(rs.size()), &written);
    // Counted by what has come, not within a window a busy machine may not give the model: the flood
    // goes on, and never brings more than 16 bytes for each 5 ms of world time since the command.
    std::string junk;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (junk.size() < 2048 && std::chrono::steady_clock::now() < give_up) {
        char buf[4096];
        int32_t got = 0;
        sio_read_data(port, buf, sizeof buf, &got);
        junk.append(buf, size_t(got));
    }
    const int64_t elapsed = pl_clock_ms() - sent;
    EXPECT_GE(junk.size(), 2048u) << "the flood goes on";
    EXPECT_LE(junk.size(), size_t(16 * (elapsed / 5 + 1))) << "16 bytes every 5 ms";
    EXPECT_EQ(junk.find_first_not_of('#'), std::string::npos);
    sio_close_port(&port);
}

TEST_F(TessilModel, TheAxesStartHomed)
{
    start("homed = true\n");
    answers("HS 0 ", kAck + line("HS 0 1"));
    answers("RP ", kAck + line("RP -100 0 0 0 0 0"), "counted from the home switch, or from 0");
}

TEST(TessilModelKeys, EveryKeyIsChecked)
{
    const struct {
        const char *keys;
        const char *cause;
    } cases[] = {
        {"axes = [{ name = \"y\" }]\n", "Tessil axis 'y' needs a stage axis of that name with 'steps'"},
        {"axes = [{ name = \"w\" }]\n", "Tessil axis 'w' needs a stage axis of that name with 'steps'"},
        {"axes = [{ name = \"x\", mult = 1 }]\n", "'mult' must be between 2 and 16383"},
        {"firmware = [2]\n", "'firmware' must be a list of 2 numbers"},
        {"config = { name = \"a b\" }\n", "'config' needs a 'name' of 1 to 40 characters without blanks"},
        {"colour = 2\n", "unknown key 'colour' in [devices]"},
    };
    for (const auto &c : cases) {
        SimWorld world;
        EXPECT_FALSE(world.start(std::string(kStage) + "[[stage.axes]]\nname = \"y\"\n"
                                                       "[[devices]]\nmodel = \"Tessil\"\ncom = 5\n" + c.keys));
        EXPECT_NE(world.error().find(c.cause), std::string::npos) << world.error();
    }
}

// The camera sees the moving Z: frames lose their fringes as it leaves the best focus.
TEST_F(TessilModel, FramesFollowTheMovingZ)
{
    start();
    auto modulation = [] {
        std::vector<uint8_t> a(64 * 48), b(64 * 48);
        sim().render_frame(a.data(), 64, 48, 8, 0.0, 1);
        sim().render_frame(b.data(), 64, 48, 8, 158.2, 1);   // a quarter wave of PZT later
        double sum = 0;
        for (size_t i = 0; i < a.size(); ++i)
            sum += std::fabs(double(a[i]) - double(b[i]));
        return sum / double(a.size());
    };
    const double focused = modulation();
    EXPECT_GT(focused, 5.0);
    answers("MV 1 200", kAck);   // 0.2 mm: four depths of focus
    read_for(400);
    EXPECT_LT(modulation(), focused * 0.1);
}

}  // namespace
