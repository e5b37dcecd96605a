// The serial-board models of the four command sets on their pseudo-terminals, driven with raw frames
// through the program's serial ports: requests answered byte for byte, malformed requests refused,
// the faults that spoil an answer, reports sent without being asked, the [board] section, the light
// level the world sees, a ramp played on each family's point clock with its trigger point, and the
// PIFOC: its level and scanning ramps as the world sees them, its leakage and compensation readings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/serial_port.h"
#include "support/sim_world.h"

namespace {

const char kScenario[] = "time_scale = 20.0\n"
                         "[instrument]\n"
                         "[camera]\nheight = 480\nframe_rate = 30.0\n"
                         "[pzt]\ngain = 0.05\nnonlinearity = 0.0\n"
                         "[board]\nserial = 4711\ncamera = 12\ndate = 2312\nsw_version = 14\nerror = 23\n"
                         "move_ms = 4000\n"
                         "[[devices]]\nmodel = \"QB1\"\ncom = 3\n"
                         "[[devices]]\nmodel = \"QB2\"\ncom = 4\n"
                         "[[devices]]\nmodel = \"TRU\"\ncom = 5\n"
                         "[[devices]]\nmodel = \"TFX\"\ncom = 6\n";

// Bytes from hex ("04 05 0F FF 13").
std::string raw(const std::string &hex)
{
    std::istringstream in(hex);
    std::string out, word;
    while (in >> word)
        out += char(std::strtoul(word.c_str(), nullptr, 16));
    return out;
}

std::string hex(const std::string &bytes)
{
    std::string out;
    char text[4];
    for (unsigned char c : bytes) {
        std::snprintf(text, sizeof text, "%02X", c);
        out += (out.empty() ? "" : " ") + std::string(text);
    }
    return out;
}

// A request frame with its checksum: LEN, code, data bytes.
std::string request(uint8_t code, const std::string &data = "")
{
    std::string body = char(code) + data;
    unsigned sum = 0;
    for (unsigned char c : body)
        sum += c;
    return char(body.size() + 1) + body + char(sum & 0xFF);
}

// The ports' read time-out: 2 s of real time at the world's speed, which a busy machine gives the
// models' threads to answer (an answer is read in one go, so nothing waits it out but a failure).
constexpr int32_t kAnswerSeconds = 40;

class QbBoards : public ::testing::Test {
protected:
    virtual const char *scenario() const { return kScenario; }
    void SetUp() override
    {
        ASSERT_TRUE(world_.start(scenario())) << world_.error();
        for (const char *name : {"COM3", "COM4", "COM5", "COM6"}) {
            int64_t h = SIO_CLOSED;
            ASSERT_EQ(sio_open_port(name, &h), 0) << name;
            ASSERT_EQ(sio_set_params_flow(h, "38400,8,0,1", 0), 0);
            ASSERT_EQ(sio_set_timeout(h, kAnswerSeconds), 0);
            ports_.push_back(h);
        }
    }
    void TearDown() override
    {
        for (int64_t &h : ports_)
            sio_close_port(&h);
    }
    int64_t port(int com) const { return ports_[size_t(com - 3)]; }

    // Sends the bytes and gives what comes back within `count` bytes (fewer when the line falls silent).
    std::string ask(int com, const std::string &bytes, size_t count)
    {
        int32_t written = 0;
        sio_send_data(port(com), bytes.data(), int32_t(bytes.size()), &written);
        std::string buf(count, '\0');
        int32_t got = 0;
        sio_read_data(port(com), buf.data(), int32_t(count), &got);
        buf.resize(size_t(got));
        return buf;
    }
    // Nothing more waits on the line.
    bool quiet(int com)
    {
        sio_set_timeout(port(com), 1);
        std::string rest(8, '\0');
        int32_t got = 0;
        sio_read_data(port(com), rest.data(), 8, &got);
        sio_set_timeout(port(com), kAnswerSeconds);
        return got == 0;
    }

    SimWorld world_;
    std::vector<int64_t> ports_;
};

struct Exchange {
    int com;
    const char *sent;
    const char *answer;
};

}  // namespace

TEST_F(QbBoards, RequestsAreAnsweredByteForByte)
{
    const Exchange table[] = {
        // QB1: light level 0 (board value 4095) acknowledged, read back; the EEPROM serial of [board]
        {3, "04 05 0F FF 13", "02 FF FF"},
        {3, "02 06 06", "04 06 0F FF 14"},
        {3, "02 0B 0B", "06 0B 00 00 12 67 84"},
        // the pending error is reported once
        {3, "02 1A 1A", "03 1A 17 31"},
        {3, "02 1A 1A", "03 1A 00 1A"},
        // digital I/O written and read back with its address
        {3, "05 1E 10 00 AB D9", "02 FF FF"},
        {3, "04 1D 10 00 2D", "05 1D 10 00 AB D8"},
        // QB2: software version of [board]; the light level as one byte below 160
        {4, "02 1C 1C", "03 1C 0E 2A"},
        {4, "03 03 9F A2", "02 FF FF"},
        {4, "03 03 A0 A3", "02 FE FE"},
        // TRU: one PZT gain; the camera of [board]
        {5, "04 01 12 34 47", "02 FF FF"},
        {5, "02 08 08", "03 08 0C 14"},
        // TFX: the light level is 3685 minus the level
        {6, "04 03 0E 65 76", "02 FF FF"},
        {6, "02 04 04", "04 04 0E 65 77"},
    };
    for (const Exchange &e : table) {
        std::string answer = raw(e.answer);
        EXPECT_EQ(hex(ask(e.com, raw(e.sent), answer.size())), e.answer) << "COM" << e.com << ": " << e.sent;
    }
    EXPECT_TRUE(quiet(3) && quiet(4) && quiet(5) && quiet(6));
    EXPECT_EQ(sim_state_value("COM5", "gain0"), 0x1234);
    EXPECT_EQ(sim_state_value("COM3", "io4096"), 0xAB);
}

TEST_F(QbBoards, MalformedRequestsAreRefusedAndDoNothing)
{
    const Exchange table[] = {
        {3, "05 05 0F FF 00 13", "02 FE FE"},    // LEN 5 where the set's table says 4
        {3, "04 05 0F FF 14", "02 FE FE"},       // checksum off by one
        {3, "02 3B 3B", "02 FE FE"},             // code 59: not in the QB1 set
        {3, "02 37 37", "02 FE FE"},             // code 55: a report the board sends, never takes
        {5, "02 00 00", "02 FE FE"},             // the TRU set has no code 0
        {4, "05 1E 10 00 02 30", "02 FE FE"},    // LEN 5 for the QB2 ramp DAC (LEN 4)
    };
    for (const Exchange &e : table) {
        std::string answer = raw(e.answer);
        EXPECT_EQ(hex(ask(e.com, raw(e.sent), answer.size())), e.answer) << "COM" << e.com << ": " << e.sent;
    }
    EXPECT_EQ(sim_state_value("COM3", "llc_set"), 0) << "a refused level is not set";
}

TEST_F(QbBoards, FaultsSpoilTheAnswer)
{
    struct Case {
        const char *kind;
        int64_t value;
        const char *answer;   // to a QB2 software-version request
    } cases[] = {
        {"nak", 0, "02 FE FE"},
        {"echo", 0, "03 1D 0E 2B"},
        {"checksum", 0, "03 1C 0E 2B"},
        {"length", 4, "04 1C 0E 00 2A"},
        {"length", 0, "00 1C 0E 2A"},
        {"length", 200, "C8 1C 0E 2A"},
        {"report", 135, "03 87 02 89 03 1C 0E 2A"},
        {"report", 2 * 256 + 157, "03 9D 01 9E 03 9D 01 9E 03 1C 0E 2A"},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(sim().fault("COM4", c.kind, 1, 1, c.value, -1), SIM_OK) << c.kind;
        std::string answer = raw(c.answer);
        EXPECT_EQ(hex(ask(4, raw("02 1C 1C"), answer.size())), c.answer) << c.kind << " " << c.value;
        EXPECT_TRUE(quiet(4)) << c.kind;
    }
    ASSERT_EQ(sim().fault("COM4", "code", 1, 1, 9, -1), SIM_OK);
    EXPECT_EQ(hex(ask(4, raw("02 1C 1C"), 3)), "02 FE FE");
    EXPECT_EQ(hex(ask(4, raw("02 17 17"), 4)), "03 17 09 20") << "a code fault leaves its code pending";
}

TEST_F(QbBoards, ReportsComeWithoutBeingAsked)
{
    ASSERT_EQ(sim().device_set("COM4", "key", 8), SIM_OK);
    EXPECT_EQ(hex(ask(4, "", 4)), "03 87 08 8F");
    ASSERT_EQ(sim().device_set("COM5", "align_view", 1), SIM_OK);
    EXPECT_EQ(hex(ask(5, "", 4)), "03 8B 01 8C");
    EXPECT_EQ(sim().device_set("COM6", "key", 8), SIM_BAD_ARGUMENT) << "a TFX board has no keys";

    // An HVT board asked to change its align/view mode moves for [board] move_ms (4 s), answers
    // its moving flag, then reports where it went.
    EXPECT_EQ(hex(ask(4, request(59, raw("01")), 3)), "02 FF FF");
    EXPECT_EQ(hex(ask(4, request(61), 4)), "03 3D 01 3E");
    EXPECT_EQ(hex(ask(4, "", 4)), "03 9B 01 9C");
    EXPECT_EQ(hex(ask(4, request(61), 4)), "03 3D 00 3D");
    EXPECT_EQ(hex(ask(4, request(39), 4)), "03 27 01 28");

    // A VOVE board's motor reports its position once it arrives, when its reports are on.
    EXPECT_EQ(hex(ask(3, request(57, raw("01")), 3)), "02 FF FF");
    EXPECT_EQ(hex(ask(3, request(1, raw("00 00 04")), 3)), "02 FF FF");
    EXPECT_EQ(hex(ask(3, "", 4)), "03 9B 04 9F");
    EXPECT_EQ(hex(ask(3, request(2, raw("00")), 4)), "03 02 04 06");
}

TEST_F(QbBoards, TheLightTheWorldSeesFollowsTheBoardThatSetIt)
{
    // TFX level 3685 - 921 = 2764, a quarter of the light: the level runs against the light.
    EXPECT_EQ(hex(ask(6, request(3, raw("03 99")), 3)), "02 FF FF");
    EXPECT_NEAR(sim().light_level(), 921.0 / 3685.0, 1e-9);
    // HVT level 10 of its 0..159: nearly all the light, not nearly none.
    EXPECT_EQ(hex(ask(4, request(3, raw("0A")), 3)), "02 FF FF");
    EXPECT_NEAR(sim().light_level(), 149.0 / 159.0, 1e-9);
}

// A ramp of 8 points into slot 2, played at the family's point clock, triggering at point 3: the PZT
// follows its points at the gain set (full scale) and stays at the last one.
struct RampCase {
    int com;
    uint8_t load, data, complete, start, gains, power;   // the family's codes (power 0: always on)
    uint16_t rate;
    double point_us;
    uint16_t top;                                         // the points' full scale
};

// The command set of the board on the case's line.
const char *family_of(const RampCase &c)
{
    return c.com == 3 ? "QB1" : c.com == 4 ? "QB2" : "TRU";
}

void PrintTo(const RampCase &c, std::ostream *os)
{
    *os << family_of(c);
}

class QbRamps : public QbBoards, public ::testing::WithParamInterface<RampCase> {};

TEST_P(QbRamps, ARampPlaysOnTheFamilysPointClock)
{
    const RampCase &c = GetParam();
    std::string ramp = raw("02 07 00") + raw("00 08") + raw("00 00") + raw("00 03") + raw("00 06");
    ramp += char(c.rate >> 8) + std::string(1, char(c.rate & 0xFF));
    EXPECT_EQ(hex(ask(c.com, request(c.load, ramp), 3)), "02 FF FF");
    std::string points;
    unsigned sum = 0;
    for (int i = 0; i < 8; ++i) {
        uint16_t p = uint16_t(c.top / 8 * i);
        points += char(p >> 8) + std::string(1, char(p & 0xFF));
    }
    for (unsigned char b : points)
        sum += b;
    std::string frame = raw("04") + char(c.data) + raw("00 08") + char((c.data + 8) & 0xFF) + points + char(sum & 0xFF);
    EXPECT_EQ(hex(ask(c.com, frame, 4)), hex(request(c.data, raw("00"))));
    EXPECT_EQ(hex(ask(c.com, request(c.complete), 3)), "02 FF FF");
    const std::string device = "COM" + std::to_string(c.com);
    EXPECT_EQ(sim_state_value(device.c_str(), "slot2_id"), 7);
    std::string gain = raw("0F FF") + (c.com == 5 ? "" : raw("00 00 00 00"));
    EXPECT_EQ(hex(ask(c.com, request(c.gains, gain), 3)), "02 FF FF");
    if (c.power != 0) {
        EXPECT_EQ(hex(ask(c.com, request(c.power, raw("01")), 3)), "02 FF FF");
    }
    EXPECT_EQ(sim().trigger_us(), -1) << "nothing has played yet";
    int64_t before = sim().world_us();
    EXPECT_EQ(hex(ask(c.com, request(c.start, raw("02")), 3)), "02 FF FF");
    int64_t after = sim().world_us();
    int64_t trigger = sim().trigger_us();
    EXPECT_GE(trigger, before + int64_t(3 * c.point_us) - 1);
    EXPECT_LE(trigger, after + int64_t(3 * c.point_us) + 1);
    int64_t t0 = trigger - int64_t(std::llround(3 * c.point_us));
    auto nm = [&](int i) { return 0.05 * 16383.0 * double(c.top / 8 * i) / c.top; };
    EXPECT_NEAR(sim().pzt_nm_at(t0 + int64_t(5.5 * c.point_us)), nm(5), 1e-6);
    EXPECT_NEAR(sim().pzt_nm_at(t0 + int64_t(20 * c.point_us)), nm(7), 1e-6) << "the last point after the end";
}

INSTANTIATE_TEST_SUITE_P(Families, QbRamps,
                         ::testing::Values(RampCase{3, 32, 34, 35, 39, 3, 4, 65536 - 4000, 1000.0, 65535},
                                           RampCase{4, 29, 45, 46, 26, 1, 2, 9, 10 * 1e6 / (30.0 * 525), 4095},
                                           RampCase{5, 25, 34, 35, 22, 1, 0, 24, 24 * 1000.0 / 23.97, 4095}),
                         [](const ::testing::TestParamInfo<RampCase> &info) { return std::string(family_of(info.param)); });

// The PIFOC of the [board] section: 1 nm a DAC count, a leakage of -1000000 counts and compensation
// readings of gain 1.25 (the mid-scan reading 2000000 / 1.25 counts above the leakage).
const char kPifocScenario[] = "time_scale = 20.0\n"
                              "[instrument]\n"
                              "[camera]\nheight = 480\nframe_rate = 30.0\n"
                              "[pzt]\ngain = 0.05\nnonlinearity = 0.0\n"
                              "[board]\nexpansion = 1\npifoc_um = 65.536\npifoc_leakage = -1000000\n"
                              "pifoc_comp_gain = 1.25\npifoc_comp_span = 2000000\n"
                              "[[devices]]\nmodel = \"QB1\"\ncom = 3\n"
                              "[[devices]]\nmodel = \"QB2\"\ncom = 4\n"
                              "[[devices]]\nmodel = \"TRU\"\ncom = 5\n"
                              "[[devices]]\nmodel = \"TFX\"\ncom = 6\n";

class QbPifoc : public QbBoards {
protected:
    const char *scenario() const override { return kPifocScenario; }
    // Sets the PIFOC level (VOVE code 42, TFX code 37) and gives the world times around the change.
    void level(int com, uint16_t value, int64_t *before, int64_t *after)
    {
        *before = sim().world_us();
        std::string data{char(value >> 8), char(value & 0xFF)};
        EXPECT_EQ(hex(ask(com, request(com == 3 ? 42 : 37, data), 3)), "02 FF FF");
        *after = sim().world_us();
    }
};

TEST_F(QbPifoc, TheLevelMovesTheWorldFromTheTimeItIsSet)
{
    // VOVE: the PIFOC drives the world once its PZT type is the PIFOC and the PZT power is on.
    EXPECT_EQ(hex(ask(3, request(45, raw("01")), 3)), "02 FF FF");
    EXPECT_EQ(hex(ask(3, request(4, raw("01")), 3)), "02 FF FF");
    int64_t before = 0, after = 0;
    level(3, 34000, &before, &after);
    EXPECT_NEAR(sim().pzt_nm_at(before - 1), 0.0, 1e-9) << "the level before the change";
    EXPECT_NEAR(sim().pzt_nm_at(after), 34000.0, 1e-6);
    level(3, 20000, &before, &after);
    EXPECT_NEAR(sim().pzt_nm_at(before - 1), 34000.0, 1e-6);
    EXPECT_NEAR(sim().pzt_nm_at(after), 20000.0, 1e-6);
    EXPECT_EQ(sim_state_value("COM3", "pifoc_level"), 20000);

    // With the PZT selected the level no longer moves the world: the PZT's DAC does.
    EXPECT_EQ(hex(ask(3, request(45, raw("02")), 3)), "02 FF FF");
    EXPECT_EQ(hex(ask(3, request(33, raw("10 00")), 3)), "02 FF FF");   // DAC 4096
    EXPECT_EQ(hex(ask(3, request(3, raw("0F FF 00 00 00 00")), 3)), "02 FF FF");
    level(3, 50000, &before, &after);
    EXPECT_NEAR(sim().pzt_nm_at(after), 0.05 * 16383.0 * 4096.0 / 65535.0, 1e-6);
}

TEST_F(QbPifoc, TheTfxBoardDrivesItsPifocAlone)
{
    int64_t before = 0, after = 0;
    level(6, 1000, &before, &after);
    EXPECT_NEAR(sim().pzt_nm_at(after), 1000.0, 1e-6);
}

TEST_F(QbPifoc, LeakageAndCompensationReadingsComeFromTheScenario)
{
    // ADC data channel (code 48): shift 4, then the 32-bit reading: -1000000 = FFF0BDC0.
    EXPECT_EQ(hex(ask(3, request(48, raw("01")), 8)), hex(request(48, raw("04 FF F0 BD C0"))));
    // Compensation (code 46): the two 16-bit vsync values, min, max, first, mid, last, shift.
    const int32_t leak = -1000000, span = 1600000;
    std::string expected = raw("00 00 00 00");
    for (double f : {0.02, 1.98, 0.02, 1.0, 1.98}) {
        auto v = uint32_t(int32_t(leak + f * span));
        expected += std::string{char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)};
    }
    EXPECT_EQ(hex(ask(3, request(46), 28)), hex(request(46, expected + raw("04"))));
}
