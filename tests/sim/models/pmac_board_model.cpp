// The PMAC board model driven through the PComm substitute's entry points, without the backend:
// its variables, the board program's actions (joysticks, homing, clamps), moves of the world's
// stage with the delayed-motion hold, its commands, the characters it sends unasked and the
// faults that name its entry points; and its scenario keys.
#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "platform/dynlib.h"
#include "platform/event.h"
#include "sim/pcomm/pcomm32.h"
#include "support/sim_world.h"

namespace {

// Both axes count 100 steps to the millimetre, so 200 counts are 2 mm. Only x has a home position
// and limit switches, and it starts at 3.0, away from its home at 1.0; the homing and limit tests
// depend on these differences.
const char kPmacStage[] = "time_scale = 20.0\n[instrument]\n[stage]\n"
                      "[[stage.axes]]\nname = \"x\"\nmin = -10.0\nmax = 10.0\nspeed = 10.0\nsteps = 100.0\nhome = 1.0\n"
                      "position = 3.0\nlimits = true\n"
                      "[[stage.axes]]\nname = \"y\"\nmin = -10.0\nmax = 10.0\nspeed = 10.0\nsteps = 100.0\n";

// Board 2 is the number each call passes and the suffix of the device name "PMAC2". The
// seven-letter name needs more than one four-byte variable, and only x has park set, so y shows
// what an axis without a clamp reads.
const char kBoard[] = "[[devices]]\nmodel = \"PMAC\"\nboard = 2\nfirmware = [3, 1]\n"
                      "config = { name = \"ABCDEFG\", version = [4, 5] }\n"
                      "axes = [{ name = \"x\", park = true }, { name = \"y\" }]\n";

// The substitute's entry points, loaded as the backend loads them.
struct PComm {
    // Stays the first member: initializers run in declaration order, and each pointer below is
    // looked up through lib.
    void *lib = pl_dl_open("PComm32.dll");
    template <typename F>
    F get(const char *name)
    {
        // After a failed load every pointer is null, so SetUp checks lib before the first call
        // through one.
        return reinterpret_cast<F>(lib ? pl_dl_symbol(lib, name) : nullptr);
    }
    decltype(&OpenPmacDevice) open = get<decltype(&OpenPmacDevice)>("OpenPmacDevice");
    decltype(&PmacGetVariableLong) get_long = get<decltype(&PmacGetVariableLong)>("PmacGetVariableLong");
    decltype(&PmacGetVariableDouble) get_double = get<decltype(&PmacGetVariableDouble)>("PmacGetVariableDouble");
    decltype(&PmacSetVariableLong) set_long = get<decltype(&PmacSetVariableLong)>("PmacSetVariableLong");
    decltype(&PmacSetVariableDouble) set_double = get<decltype(&PmacSetVariableDouble)>("PmacSetVariableDouble");
    decltype(&PmacGetResponseA) response = get<decltype(&PmacGetResponseA)>("PmacGetResponseA");
    decltype(&PmacReadReady) ready = get<decltype(&PmacReadReady)>("PmacReadReady");
    decltype(&PmacGetLineA) line = get<decltype(&PmacGetLineA)>("PmacGetLineA");
    decltype(&PmacINTRFireEventInit) arm = get<decltype(&PmacINTRFireEventInit)>("PmacINTRFireEventInit");
    ~PComm()
    {
        if (lib)
            pl_dl_close(lib);
    }
    // Asks the board program for an action as a host does, and waits until it is no longer busy.
    void action(int32_t code)
    {
        // The write to P950 starts the action, so the request flag P952 must be set before it. The
        // board uses the flag up: a later write to P950 alone does nothing.
        set_long(2, 'P', 952, 1);
        set_long(2, 'P', 951, 1);
        set_long(2, 'P', 950, code);
        // Gives up silently after 400 sleeps of 10 ms, so a test that needs the board idle checks
        // P31 itself.
        for (int i = 0; i < 400 && get_long(2, 'P', 31, 0) != 0; ++i)
            pl_sleep_ms(10);
    }
};

class PmacBoardModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(world.start(std::string(kPmacStage) + kBoard)) << world.error();
        ASSERT_NE(pc.lib, nullptr) << pl_dl_error();
        ASSERT_EQ(pc.open(2), 1);
    }
    SimWorld world;
    // Declared after world and so destroyed before it: the library is closed while the world still
    // exists.
    PComm pc;
};

TEST_F(PmacBoardModel, IdentityAndDefaults)
{
    EXPECT_EQ(pc.get_long(2, 'P', 1, 0), 3);
    EXPECT_EQ(pc.get_long(2, 'P', 2, 0), 1);
    // Four characters to a variable, the first in the lowest byte: "ABCD" reads as 0x44434241, and
    // "EFG" leaves the top byte of P4 zero.
    EXPECT_EQ(pc.get_long(2, 'P', 3, 0), 'A' | 'B' << 8 | 'C' << 16 | 'D' << 24);
    EXPECT_EQ(pc.get_long(2, 'P', 4, 0), 'E' | 'F' << 8 | 'G' << 16);
    EXPECT_EQ(pc.get_long(2, 'P', 8, 0), 5);
    EXPECT_EQ(pc.get_long(2, 'Q', 77, -9), -9) << "a variable never set reads as the default";
    // The default of -1 differs from the expected 0, so a pass shows that the board supplied the
    // value. x stands at 3.0 mm here, yet its count is 0.
    EXPECT_EQ(pc.get_double(2, 'P', 167, -1.0), 0.0) << "counts from where the axis stood";
    EXPECT_EQ(pc.open(5), 0) << "no such board";
}

TEST_F(PmacBoardModel, ActionsFlipTheToggleAndStayBusyAWhile)
{
    const int32_t toggle = pc.get_long(2, 'P', 953, 0);
    pc.set_long(2, 'P', 71, 0);
    pc.set_long(2, 'P', 72, 1);
    pc.set_long(2, 'P', 952, 1);
    pc.set_long(2, 'P', 950, 9);
    // The toggle alternates between 1 and 2, and 3 minus the old value gives the other one.
    EXPECT_EQ(pc.get_long(2, 'P', 953, 0), 3 - toggle);
    EXPECT_EQ(pc.get_long(2, 'P', 31, 0), 1);
    EXPECT_EQ(pc.get_long(2, 'P', 30, 0), 9);
    EXPECT_EQ(pc.get_long(2, 'P', 151, 0), 0) << "motor 1's joystick off";
    EXPECT_EQ(pc.get_long(2, 'P', 251, 0), 2) << "motor 2 not selected";
    pc.action(0);
    EXPECT_EQ(pc.get_long(2, 'P', 31, 0), 0);
    pc.set_long(2, 'P', 950, 9);
    EXPECT_EQ(pc.get_long(2, 'P', 31, 0), 0) << "no request flag, no action";
}

TEST_F(PmacBoardModel, MovesDriveTheStageAndWaitWhileHeld)
{
    pc.set_double(2, 'P', 150, 200.0);   // 2 mm from where x stands
    pc.set_long(2, 'P', 152, 0);
    // P28 has to be set before P163 asks for the move, or the move would start at once.
    pc.set_long(2, 'P', 28, 1);
    pc.set_long(2, 'P', 163, 1);
    EXPECT_EQ(pc.get_long(2, 'P', 163, 0), 1) << "held";
    EXPECT_EQ(pc.get_long(2, 'P', 159, 0), 6) << "standing, under its joystick since power-on";
    // Clearing the hold is enough: the waiting request starts without a second write to P163.
    pc.set_long(2, 'P', 28, 0);
    EXPECT_EQ(pc.get_long(2, 'P', 159, 0), 1) << "moving";
    for (int i = 0; i < 200 && pc.get_long(2, 'P', 159, 0) == 1; ++i)
        pl_sleep_ms(10);
    // 200 counts at 100 a millimetre take x from 3.0 to 5.0: the board counts from the start, the
    // world gives the stage position.
    EXPECT_EQ(pc.get_double(2, 'P', 167, 0), 200.0);
    EXPECT_DOUBLE_EQ(sim_state_value("PMAC2", "position1"), 5.0);
    // Beyond the travel: the axis stops at its limit switch with error 18.
    pc.set_double(2, 'P', 150, 5000.0);
    // 5000 counts are 50 mm, far past x's maximum of 10.0. P28 is still 0, so this move is not
    // held.
    pc.set_long(2, 'P', 163, 1);
    for (int i = 0; i < 200 && pc.get_long(2, 'P', 159, 0) == 1; ++i)
        pl_sleep_ms(10);
    EXPECT_EQ(pc.get_long(2, 'P', 159, 0), 3);
    EXPECT_EQ(pc.get_long(2, 'P', 158, 0), 18);
}

TEST_F(PmacBoardModel, HomingFillsTheMasks)
{
    pc.set_long(2, 'P', 21, 3);
    pc.set_long(2, 'P', 952, 1);
    pc.set_long(2, 'P', 950, 14);
    // P30 does not echo the requested code here: 14 reads back as 11, while code 9 in the joystick
    // test reads as 9.
    EXPECT_EQ(pc.get_long(2, 'P', 30, 0), 11);
    pc.action(0);
    // The masks are polled separately, because the action's busy flag is not taken as proof that
    // both axes have finished homing.
    for (int i = 0; i < 400 && pc.get_long(2, 'P', 22, 0) != 3; ++i)
        pl_sleep_ms(10);
    EXPECT_EQ(pc.get_long(2, 'P', 22, 0), 3);
    // P22 has a bit for both motors, P23 only for x: an axis can finish without having homed.
    EXPECT_EQ(pc.get_long(2, 'P', 23, 0), 1) << "y has no home switch";
    EXPECT_EQ(pc.get_long(2, 'M', 145, 0), 1);
    EXPECT_EQ(pc.get_double(2, 'P', 167, -1), 0.0) << "x counts from its home switch";
}

TEST_F(PmacBoardModel, ClampsFollowTheParkConfiguration)
{
    EXPECT_EQ(pc.get_long(2, 'M', 197, 0), 2) << "released at power-on";
    pc.set_long(2, 'P', 73, 3);
    pc.set_long(2, 'P', 74, 3);
    pc.action(24);
    EXPECT_EQ(pc.get_long(2, 'M', 197, 0), 0);
    // The -1 is the caller's own default coming back, not a clamp state.
    EXPECT_EQ(pc.get_long(2, 'M', 297, -1), -1) << "y has no clamp";
}

TEST_F(PmacBoardModel, CommandsAndCharactersSentUnasked)
{
    char reply[64];
    EXPECT_EQ(pc.response(2, reply, sizeof reply - 1, "DISPLAY \"HELLO\""), 0);
    EXPECT_EQ(sim_state_value("PMAC2", "display"), 5.0);
    PlEvent *event = pl_event_create(true, false);
    ASSERT_EQ(pc.arm(2, event, 223), 1);
    EXPECT_EQ(pc.ready(2), 0);
    // The event is armed before the character is sent, so this one send must both signal it and
    // make the line ready.
    sim().device_set("PMAC2", "send", 14);
    EXPECT_TRUE(pl_event_is_set(event));
    EXPECT_EQ(pc.ready(2), 1);
    char line[4] = {};
    EXPECT_EQ(pc.line(2, line, 2), 1);
    EXPECT_EQ(line[0], 14);
    EXPECT_EQ(pc.ready(2), 0);
    // The fault applies once, to the next PmacReadReady call, and puts character 5 in the line for
    // PmacGetLineA to fetch.
    ASSERT_EQ(sim().fault_call("PMAC2", "PmacReadReady", "code", 1, 1, 5, -1), SIM_OK);
    EXPECT_EQ(pc.ready(2), 1) << "the fault's value is sent unasked";
    EXPECT_EQ(pc.line(2, line, 2), 1);
    EXPECT_EQ(line[0], 5);
    sim().device_set("PMAC2", "reply_char", 3);
    EXPECT_EQ(pc.response(2, reply, sizeof reply - 1, "I10"), 1);
    EXPECT_EQ(reply[0], 3);
    // Disarmed before the event is destroyed, so the board keeps no pointer to a dead event.
    pc.arm(2, nullptr, 0);
    pl_event_destroy(event);
    EXPECT_NE(sim_log_text("PMAC2").find("PmacGetResponseA DISPLAY \"HELLO\"\n"), std::string::npos);
}

TEST(PmacBoardScenario, KeysAreChecked)
{
    struct Case {
        std::string devices;
        const char *cause;
    } cases[] = {
        {"[[devices]]\nmodel = \"PMAC\"\naxes = [{ name = \"z\" }]\n", "PMAC motor axis 'z' needs a stage axis"},
        {"[[devices]]\nmodel = \"PMAC\"\n[[devices]]\nmodel = \"PMAC\"\n", "PMAC board 0 is listed twice"},
        {"[[devices]]\nmodel = \"PMAC\"\nconfig = { name = \"seventeen-letters\" }\n", "1 to 16 characters"},
        {"[[devices]]\nmodel = \"PMAC\"\n[[faults]]\ndevice = \"PMAC1\"\nkind = \"code\"\nvalue = 1\n", "\"PMACn\""},
    };
    // Each case gets a fresh world, so an error text cannot come from the case before.
    for (const Case &c : cases) {
        SimWorld world;
        EXPECT_FALSE(world.start(std::string(kPmacStage) + c.devices)) << c.devices;
        EXPECT_NE(world.error().find(c.cause), std::string::npos) << world.error();
    }
    // The accepted counterpart of the last case: with no board key the board is number 0, so the
    // fault names PMAC0, and it also names the entry point it applies to.
    SimWorld world;
    EXPECT_TRUE(world.start(std::string(kPmacStage) + "[[devices]]\nmodel = \"PMAC\"\n[[faults]]\ndevice = \"PMAC0\"\n"
                                                  "call = \"OpenPmacDevice\"\nkind = \"code\"\nvalue = 1\n"))
        << world.error();
}

}  // namespace
