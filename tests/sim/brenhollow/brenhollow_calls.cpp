// The motion wrapper library's substitute called as the program calls it, on the world's
// controller: opening with a missing or broken configuration, labels, the fault plan's numbers and
// their texts, moves and homing on the stage, joysticks, events, the DMI channels, and the log of
// every call with its arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dynlib.h"
#include "sim/brenhollow/brenhollow.h"
#include "support/scratch.h"
#include "support/sim_world.h"

namespace {

// Drives the motion library through its exported functions, found at run time, while a simulated
// world plays the controller. The fixture ties the pieces together: it loads the entry points,
// starts the world, then writes the configuration into the world's folder, and the tests open a
// connection from that file. Moves take time, so a test waits for the axis to stand before it
// reads what the move left behind. Answers are checked on two sides, by the library's return
// numbers and by the simulator's own state and log.
constexpr const char *kDevice = "Brenhollow";

// The x axis starts 1.0 away from its home and is slow, so a status read straight after homing
// begins still finds it moving.
const char kBrenhollowScenario[] = "time_scale = 100.0\n[instrument]\n[stage]\n"
                         "[[stage.axes]]\nname = \"x\"\nmin = -55.0\nmax = 55.0\nspeed = 0.1\nsteps = 3200.0\n"
                         "home = 0.0\nlimits = true\nposition = 1.0\n"
                         "[[stage.axes]]\nname = \"z\"\nmin = -10.0\nmax = 10.0\nspeed = 40.0\nsteps = 3200.0\n"
                         "home = 0.0\nlimits = true\n";
// The scale agrees with the scenario: 3200 steps a millimetre times 25.4 is 81280 steps an inch.
// Number 1 is left out on purpose of the label checks, which need a gap between configured axes.
const char kConfig[] = "# two axes\naxis 0 X 1 81280 1 0 -2 2 610625 320000\n\naxis 2 Z 3 81280 5 0 -1 1 610625 64000\n";

// The library's entry points, found beside the test program. Like the program, the test keeps the
// library loaded once it has loaded it.
struct Lib {
    Lib()
    {
        // When loading fails the constructor returns with lib null but ok still true, so a caller
        // has to check both.
        lib = pl_dl_open("Brenhollow.dll");
        if (lib == nullptr)
            return;
        get(open, "OpenComm_BHW");
        get(close, "CloseComm_BHW");
        get(error, "GetErrorString_BHW");
        get(label, "GetLabel_BHW");
        get(move, "Move_BHW");
        get(mode, "SetMoveMode_BHW");
        get(home, "FindHome_BHW");
        get(home_state, "GetHomeState_BHW");
        get(status, "GetAxisStatus_BHW");
        get(position, "GetCommandedPosition_BHW");
        get(joy_on, "EnableAxisJoystick_BHW");
        get(has_event, "HasEvent_BHW");
        get(event, "GetEvent_BHW");
        get(dmi_preset, "SetDmiPreset_BHW");
        get(dmi_position, "GetDmiPosition_BHW");
        get(dmi_status, "GetDmiStatus_BHW");
        get(dmi_trigger, "SetDmiCaptureTrigger_BHW");
        get(dmi_size, "GetDmiCaptureBufferSize_BHW");
        get(dmi_buffer, "GetDmiCaptureBuffer_BHW");
        get(config_file, "GetConfigurationFile_BHW");
    }
    template <typename F>
    void get(F &slot, const char *name)
    {
        // The slot's type comes from the header's declaration, and the cast takes it on trust: a
        // signature that differs from the library's shows only when called.
        slot = reinterpret_cast<F>(pl_dl_symbol(lib, name));
        // One missing name keeps ok false, whatever is found after it.
        ok = ok && slot != nullptr;
    }
    void *lib = nullptr;
    bool ok = true;
    decltype(&OpenComm_BHW) open = nullptr;
    decltype(&CloseComm_BHW) close = nullptr;
    decltype(&GetErrorString_BHW) error = nullptr;
    decltype(&GetLabel_BHW) label = nullptr;
    decltype(&Move_BHW) move = nullptr;
    decltype(&SetMoveMode_BHW) mode = nullptr;
    decltype(&FindHome_BHW) home = nullptr;
    decltype(&GetHomeState_BHW) home_state = nullptr;
    decltype(&GetAxisStatus_BHW) status = nullptr;
    decltype(&GetCommandedPosition_BHW) position = nullptr;
    decltype(&EnableAxisJoystick_BHW) joy_on = nullptr;
    decltype(&HasEvent_BHW) has_event = nullptr;
    decltype(&GetEvent_BHW) event = nullptr;
    decltype(&SetDmiPreset_BHW) dmi_preset = nullptr;
    decltype(&GetDmiPosition_BHW) dmi_position = nullptr;
    decltype(&GetDmiStatus_BHW) dmi_status = nullptr;
    decltype(&SetDmiCaptureTrigger_BHW) dmi_trigger = nullptr;
    decltype(&GetDmiCaptureBufferSize_BHW) dmi_size = nullptr;
    decltype(&GetDmiCaptureBuffer_BHW) dmi_buffer = nullptr;
    decltype(&GetConfigurationFile_BHW) config_file = nullptr;
};

class Brenhollow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT here keeps the test body from running, so the bodies can call through
        // bh's pointers without checking them.
        ASSERT_TRUE(sim().loaded) << sim_load_error();
        ASSERT_TRUE(bh.lib != nullptr && bh.ok) << pl_dl_error();
        ASSERT_TRUE(world.start(kBrenhollowScenario)) << world.error();
        path = world.dir() / "qsx.cfg";
        scratch::write_file(path, kConfig);
    }
    BhwHandle opened()
    {
        const uint8_t none[6] = {255, 0, 0, 0, 0, 0};
        BhwHandle h = -1;
        // EXPECT rather than ASSERT, which cannot be used in a function that returns a value;
        // after a failure the test goes on with whatever h holds.
        EXPECT_EQ(bh.open(path.c_str(), none, &h, 1, 1), 0);
        return h;
    }
    // Waits (library time) until the axis stands.
    void settle(BhwHandle h, uint16_t axis)
    {
        // Starting at 1, the moving status, lets the loop ask at least once. It gives up after
        // 4000 rounds of 20 ms, 80 s, without failing; the checks after it must notice an axis
        // that still moves.
        uint16_t status = 1;
        for (int i = 0; i < 4000 && status == 1; ++i) {
            bh.status(h, axis, &status);
            pl_sleep_ms(20);
        }
    }

    Lib bh;
    SimWorld world;
    std::string path;
};

TEST_F(Brenhollow, TheConfigurationFile)
{
    const uint8_t none[6] = {255, 0, 0, 0, 0, 0};
    BhwHandle h = -1;
    EXPECT_EQ(bh.open((world.dir() / "missing.cfg").c_str(), none, &h, 1, 1), 278);
    EXPECT_STREQ(bh.error(h), "Motion configuration file not found");
    // Except for the last two texts, these are one good line of eleven words with a single thing
    // wrong.
    const char *broken[] = {
        "axis 0 X 1 81280 1 0 -2 2 610625\n",            // a field short
        "axis 6 X 1 81280 1 0 -2 2 610625 32000\n",      // no seventh axis
        "axis 0 XY 1 81280 1 0 -2 2 610625 32000\n",     // a letter is one character
        "axis 0 X 1 81280 1 0 -2 2 610625 fast\n",       // not a number
        "axis 0 X 1 81280 1 0 -2 2 610625 32000 loop\n", // an unknown word
        "axis 0 X 1 1 1 0 -2 2 1 1\naxis 0 Y 1 1 1 0 -2 2 1 1\n",   // an axis twice
        "speed 10\n",
    };
    for (const char *text : broken) {
        scratch::write_file(path, text);
        EXPECT_EQ(bh.open(path.c_str(), none, &h, 1, 1), 279) << text;
        EXPECT_STREQ(bh.error(h), "Motion configuration file is corrupt");
    }
    scratch::write_file(path, kConfig);
    // The same path opens once its text is good, so the refusals before it leave nothing that
    // blocks a later open.
    h = opened();
    EXPECT_STREQ(bh.error(h), "");
    EXPECT_EQ(std::string(bh.config_file(h)), path);
    EXPECT_EQ(sim_state_value(kDevice, "open"), 1.0);
}

TEST_F(Brenhollow, LabelsOfConfiguredAxesOnly)
{
    BhwHandle h = opened();
    char label = 0;
    EXPECT_EQ(bh.label(h, 0, &label), 0);
    EXPECT_EQ(label, 'X');
    EXPECT_EQ(bh.label(h, 2, &label), 0);
    EXPECT_EQ(label, 'Z');
    // 1 and 5 are valid numbers without a configured axis, 6 and 7 lie past the last one; both
    // kinds get the same answer.
    for (uint16_t axis : {1, 5, 6, 7})
        EXPECT_EQ(bh.label(h, axis, &label), 267) << axis;
    EXPECT_EQ(bh.label(h + 1, 0, &label), 256);   // not the open connection
    EXPECT_EQ(bh.close(h), 0);
    EXPECT_EQ(bh.label(h, 0, &label), 256);
}

TEST_F(Brenhollow, FaultsAnswerTheirNumbersAndEveryCallIsLogged)
{
    BhwHandle h = opened();
    // Drops the line logged by opening, so that the count below is that of the eight moves alone.
    sim().log_clear(kDevice);
    for (int number : {12, 17, 21, 22, 256, 267, 279, 300}) {
        sim().fault_call(kDevice, "Move_BHW", "code", 1, 1, number, -1);
        EXPECT_EQ(bh.move(h, 0, 100.0), number);
        EXPECT_STRNE(bh.error(h), "") << number;
    }
    // The text still belongs to the loop's last number, 300.
    EXPECT_STREQ(bh.error(h), "Unexpected library failure");
    EXPECT_EQ(sim_log_lines(kDevice).size(), 8u);
    // The log shows the axis and the target but leaves out the handle.
    EXPECT_EQ(sim_log_lines(kDevice)[0], "Move_BHW(0, 100)");
}

TEST_F(Brenhollow, MovesAndHomingOnTheStage)
{
    BhwHandle h = opened();
    EXPECT_EQ(bh.mode(h, 0, 1), 0);
    EXPECT_EQ(bh.move(h, 0, 3200.0), 17);   // absolute before the home is found
    // 9 is neither answer, so the checks prove that the call wrote the state.
    uint16_t state = 9;
    EXPECT_EQ(bh.home_state(h, 0, &state), 0);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(bh.home(h, 0), 0);
    uint16_t status = 0;
    EXPECT_EQ(bh.status(h, 0, &status), 0);
    EXPECT_EQ(status, 1);
    settle(h, 0);
    EXPECT_EQ(bh.home_state(h, 0, &state), 0);
    EXPECT_EQ(state, 1);
    // 0.1 times 81280 steps an inch; on the stage 8128 / 3200 = 2.54 mm.
    EXPECT_EQ(bh.move(h, 0, 8128.0), 0);   // 0.1 inch
    settle(h, 0);
    double steps = 0;
    EXPECT_EQ(bh.position(h, 0, &steps), 0);
    EXPECT_EQ(steps, 8128.0);
    EXPECT_EQ(bh.joy_on(h, 0), 0);
    // With the joystick enabled the axis refuses moves, and its status is 6 instead of standing or
    // moving.
    EXPECT_EQ(bh.move(h, 0, 0.0), 22);
    EXPECT_EQ(bh.status(h, 0, &status), 0);
    EXPECT_EQ(status, 6);
}

TEST_F(Brenhollow, EventsFollowThePositions)
{
    BhwHandle h = opened();
    uint32_t event = 0;
    EXPECT_EQ(bh.has_event(h), 0);
    EXPECT_EQ(bh.event(h, &event), 0);
    // 2 is the answer when nothing is waiting; the call itself still succeeds.
    EXPECT_EQ(event, 2u);
    // Succeeds without homing because the mode was not set to absolute.
    EXPECT_EQ(bh.move(h, 2, 3200.0), 0);
    settle(h, 2);
    // Asking does not use the event up: the next call still fetches it, and the one after that
    // finds none.
    EXPECT_EQ(bh.has_event(h), 1);
    EXPECT_EQ(bh.event(h, &event), 0);
    EXPECT_EQ(event, 1u);
    EXPECT_EQ(bh.event(h, &event), 0);
    EXPECT_EQ(event, 2u);
    sim().device_set(kDevice, "event", 3);
    EXPECT_EQ(bh.event(h, &event), 0);
    EXPECT_EQ(event, 3u);
}

TEST_F(Brenhollow, DmiChannelsMeasureZ)
{
    BhwHandle h = opened();
    uint32_t status = 0;
    EXPECT_EQ(bh.dmi_status(h, &status), 0);
    EXPECT_EQ(status & 1u, 0u);
    // Zeroes the channel before the move, so the counts measure the move alone.
    EXPECT_EQ(bh.dmi_preset(h, 1, 0.0), 0);
    EXPECT_EQ(bh.move(h, 2, 3200.0), 0);   // 1 mm
    settle(h, 2);
    double counts = 0;
    EXPECT_EQ(bh.dmi_position(h, 1, &counts), 0);
    // 1 mm is about 404428 counts by this formula, and the tolerance of 1e-5 mm is about four of
    // them.
    EXPECT_NEAR(counts * 2.0 * 632.992e-6 / 512.0, 1.0, 1e-5);
    // The refused call must leave counts as it was, since the buffer is compared with it below.
    EXPECT_EQ(bh.dmi_position(h, 3, &counts), 267);
    EXPECT_EQ(bh.dmi_trigger(h, 1), 0);
    uint32_t size = 0, got = 0;
    EXPECT_EQ(bh.dmi_size(h, &size), 0);
    EXPECT_EQ(size, 4u);
    std::vector<double> buffer(2);
    // The buffer's length has to match the count passed; asking for two of the four values is
    // allowed.
    EXPECT_EQ(bh.dmi_buffer(h, buffer.data(), 2, &got), 0);
    EXPECT_EQ(got, 2u);
    // Index 1 is channel 1, and the axis has stood since the position was read, so both agree
    // within a count.
    EXPECT_NEAR(buffer[1], counts, 1.0);
}

}  // namespace
