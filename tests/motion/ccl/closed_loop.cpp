// Axes whose position loop a CAN servo amplifier closes, against the world's amplifier nodes and
// interferometer behind the simulated CAN bridge, with the Tessil controller driving the stage: the
// node of each axis, faults by status word or status register and their reset, the settle check,
// set-up with an interferometer or amplifier that will not come ready, a fault during a wait, and the
// Z switch of a system without a motion record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/err.h"
#include "core/util_time.h"
#include "hw/can/can_bridge_lib.h"
#include "motion/ccl/mc_ccl.h"
#include "motion/mc_moves.h"
#include "motion/mc_status.h"
#include "motion/motion_world.h"

namespace {

using Lines = std::vector<std::string>;

// The stage of the motion tests on a CAN instrument with an amplifier for each of its five axes
// (X 16, Y 18, Z 20, pitch 22, roll 24) and the interferometer (48).
std::string can_scenario()
{
    std::string text = motiontest::scenario(
        "", "[[devices]]\nmodel = \"CAN_AMP\"\ncan_node = 16\naxis = \"x\"\n"
            "[[devices]]\nmodel = \"CAN_AMP\"\ncan_node = 18\naxis = \"y\"\n"
            "[[devices]]\nmodel = \"CAN_AMP\"\ncan_node = 20\naxis = \"z\"\n"
            "[[devices]]\nmodel = \"CAN_AMP\"\ncan_node = 22\naxis = \"pitch\"\n"
            "[[devices]]\nmodel = \"CAN_AMP\"\ncan_node = 24\naxis = \"roll\"\n"
            "[[devices]]\nmodel = \"CAN_DMI\"\ncan_node = 48\n");
    text.replace(text.find("[instrument]\n"), 13, "[instrument]\nboard = \"CAN\"\n");
    return text;
}

// Every axis closed through its amplifier (Y copies X, P copies R).
std::string can_config()
{
    std::string text = motiontest::config();
    for (const char *name : {"NAME X\n", "NAME Z\n", "NAME R\n"}) {
        const size_t at = text.find(name);
        text.insert(at + std::string(name).size(), "CAN_CLOSED_LOOP 1\n");
    }
    return text;
}

// The lines of a node's log that are its own (the writes it took), without the bus's transfer lines.
Lines writes(const char *node)
{
    Lines out;
    for (const std::string &line : sim_log_lines(node)) {
        if (line.rfind("0x", 0) == 0)
            out.push_back(line);
    }
    return out;
}

// The objects a node was asked for, in order: "R 6041" for a read, "W 6040" for a write.
Lines transfers(const char *node)
{
    Lines out;
    for (const std::string &line : sim_log_lines(node)) {
        const size_t at = line.find("index=0x");
        if (at != std::string::npos)
            out.push_back(std::string(line.rfind("CAN_SDORead", 0) == 0 ? "R " : "W ") + line.substr(at + 8, 4));
    }
    return out;
}

double state(const char *device, const char *name)
{
    return sim_state_value(device, name);
}

bool set(const char *device, const char *name, double value)
{
    return sim().device_set(device, name, value) == SIM_OK;
}

class ClosedLoop : public motiontest::MotionWorld {
protected:
    // The world started and the bridge connected; set-up left to the test.
    void connected()
    {
        start(can_scenario(), can_config());
        can_bridge_entry_t entries[CAN_MAX_BRIDGES];
        ASSERT_EQ(CAN_EnumerateBridges(entries, CAN_MAX_BRIDGES), 1);
        const uint32_t ip = uint32_t(entries[0].ip[0]) | uint32_t(entries[0].ip[1]) << 8 |
                            uint32_t(entries[0].ip[2]) << 16 | uint32_t(entries[0].ip[3]) << 24;
        ASSERT_EQ(CAN_Connect(ip), CAN_OK);
    }
    // Connected and set up, the logs empty.
    void up()
    {
        ASSERT_NO_FATAL_FAILURE(connected());
        ASSERT_EQ(setup(), 0) << print.text();
        for (const char *d : {"COM5", "CAN16", "CAN18", "CAN20", "CAN22", "CAN24", "CAN48"})
            sim().log_clear(d);
        print.clear();
    }
    void TearDown() override
    {
        MotionWorld::TearDown();
        CAN_Disconnect();
    }
    uint16_t z() { return mci()->z_axis; }
};

TEST_F(ClosedLoop, SetUpClosesEveryLoop)
{
    ASSERT_NO_FATAL_FAILURE(up());
    for (const char *node : {"CAN16", "CAN18", "CAN20", "CAN22", "CAN24"})
        EXPECT_EQ(state(node, "loop"), 2) << node;
}

TEST_F(ClosedLoop, EachAxisReachesItsOwnNode)
{
    ASSERT_NO_FATAL_FAILURE(up());
    motionCtrlInfo *m = mci();
    const struct {
        uint16_t axis;
        uint8_t node;
        const char *device;
    } cases[] = {{m->x_axis, 16, "CAN16"}, {m->y_axis, 18, "CAN18"}, {m->z_axis, 20, "CAN20"},
                 {m->p_axis, 22, "CAN22"}, {m->r_axis, 24, "CAN24"}};
    for (const auto &c : cases) {
        uint8_t node = 0;
        EXPECT_EQ(mc_ccl_axis_node(m, c.axis, &node), 0);
        EXPECT_EQ(node, c.node);
        // The switch reaches that node and no other.
        EXPECT_EQ(mc_ccl_set_closed_loop(m, c.axis, 0), 0);
        for (const auto &other : cases)
            EXPECT_EQ(state(other.device, "loop"), &other == &c ? 0 : 2) << c.device << " " << other.device;
        uint8_t on = 1;
        EXPECT_EQ(mc_ccl_get_closed_loop(m, c.axis, &on), 0);
        EXPECT_EQ(on, 0);
        EXPECT_EQ(mc_ccl_set_closed_loop(m, c.axis, 1), 0);
        EXPECT_EQ(mc_ccl_get_closed_loop(m, c.axis, &on), 0);
        EXPECT_EQ(on, 1);
    }
}

TEST_F(ClosedLoop, AxesWithoutAnAmplifierNode)
{
    ASSERT_NO_FATAL_FAILURE(up());
    motionCtrlInfo *m = mci();
    // Axis 5 is none of X, Y, Z, P and R; 6 and 7 lie beyond the amplifiers' axes.
    for (uint16_t axis : {5, 6, 7}) {
        m->axis[axis].can_closed_loop = 1;
        uint8_t node = 99;
        EXPECT_EQ(mc_ccl_axis_node(m, axis, &node), ERR_MC_INVALID_AXIS) << axis;
        EXPECT_EQ(node, 0);
        EXPECT_EQ(mc_ccl_set_closed_loop(m, axis, 1), ERR_MC_INVALID_AXIS) << axis;
    }
    uint8_t node = 99;
    EXPECT_EQ(mc_ccl_axis_node(m, 8, &node), ERR_MC_INVALID_AXIS);
    for (const char *d : {"CAN16", "CAN18", "CAN20", "CAN22", "CAN24"})
        EXPECT_TRUE(transfers(d).empty()) << d;
    // An axis that is not closed through an amplifier is refused with the operation's name.
    m->axis[m->x_axis].can_closed_loop = 0;
    print.clear();
    uint8_t on = 0;
    EXPECT_EQ(mc_ccl_get_closed_loop(m, m->x_axis, &on), ERR_INTERNAL_WX);
    EXPECT_EQ(print.text(), "mc_ccl_get_closed_loop: mci->axis[axis].can_closed_loop == FALSE\n");
    EXPECT_TRUE(transfers("CAN16").empty());
}

// A fault shows in the status word (bit 3) or the status register (bit 19) alone.
struct FaultCase {
    const char *setting;
    uint32_t word_bit, register_bit;
};
const FaultCase kFaults[] = {{"fault", 0x0008, 0}, {"register_fault", 0, 0x80000}};

TEST_F(ClosedLoop, AFaultIsFoundAndOnlyAResetClearsIt)
{
    ASSERT_NO_FATAL_FAILURE(up());
    motionCtrlInfo *m = mci();
    for (const FaultCase &c : kFaults) {
        SCOPED_TRACE(c.setting);
        m->axis[z()].home_ok = 1;
        ASSERT_TRUE(set("CAN20", c.setting, 1));
        uint32_t word = 0, reg = 0;
        ASSERT_EQ(mc_ccl_get_amplifier_status(m, z(), &word, &reg), 0);
        EXPECT_EQ(word & 0x0008, c.word_bit);
        EXPECT_EQ(reg & 0x80000, c.register_bit);
        EXPECT_EQ(m->axis[z()].amp_status, word);
        EXPECT_EQ(m->axis[z()].amp_status_reg, reg);
        // Without a reset the fault is only found, and the closed loop's home is lost.
        sim().log_clear("CAN20");
        uint8_t ok = 1;
        EXPECT_EQ(mc_ccl_clear_fault(m, z(), 0, &ok), 0);
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(m->axis[z()].home_ok, 0);
        EXPECT_EQ(transfers("CAN20"), (Lines{"R 6041", "R 1002"}));
        // With one, the control word is read and its reset bit cleared then set, and the actual
        // position zeroed.
        sim().log_clear("CAN20");
        const auto before = static_cast<long long>(state("CAN20", "control"));
        EXPECT_EQ(mc_ccl_clear_fault(m, z(), 1, &ok), 0);
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(transfers("CAN20"),
                  (Lines{"R 6041", "R 1002", "R 6040", "W 6040", "W 6040", "W 6063", "R 6041", "R 1002"}));
        EXPECT_EQ(writes("CAN20"), (Lines{"0x6040 := " + std::to_string(before & ~0x80LL),
                                          "0x6040 := " + std::to_string(before | 0x80LL), "0x6063 := 0"}));
        EXPECT_EQ(int64_t(state("CAN20", "status_word")) & 0x0008, 0);
        EXPECT_EQ(state("CAN20", "status_register"), 0);
    }
}

TEST_F(ClosedLoop, AFaultFreeAmplifierIsLeftAlone)
{
    ASSERT_NO_FATAL_FAILURE(up());
    uint8_t ok = 0;
    EXPECT_EQ(mc_ccl_clear_fault(mci(), z(), 1, &ok), 0);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(transfers("CAN20"), (Lines{"R 6041", "R 1002"}));
    EXPECT_EQ(mci()->axis[z()].home_ok, 1);
}

TEST_F(ClosedLoop, AFaultThatOutlastsTheResetFailsTheSetUp)
{
    ASSERT_NO_FATAL_FAILURE(connected());
    ASSERT_TRUE(set("CAN20", "fault", 2));
    EXPECT_EQ(setup(), ERR_MC_CAN_CLOSED_LOOP_AMP_INIT);
    EXPECT_NE(print.text().find("mc_ccl_init failed: ERR_MC_CAN_CLOSED_LOOP_AMP_INIT\n"), std::string::npos)
        << print.text();
    // The reset was tried, and the loop never closed.
    EXPECT_EQ(writes("CAN20"), (Lines{"0x6040 := 15", "0x6040 := 143", "0x6063 := 0"}));
    EXPECT_EQ(state("CAN20", "loop"), 0);
}

TEST_F(ClosedLoop, SetUpResetsTheInterferometerWhenItAsks)
{
    ASSERT_NO_FATAL_FAILURE(connected());
    ASSERT_TRUE(set("CAN48", "needs_reset", 1));
    EXPECT_EQ(setup(), 0) << print.text();
    EXPECT_EQ(print.text().find("mc_ccl_init failed"), std::string::npos) << print.text();
    EXPECT_EQ(int64_t(state("CAN48", "status")) & 1, 0);
    EXPECT_EQ(state("CAN20", "loop"), 2);
}

TEST_F(ClosedLoop, AnInterferometerThatStaysInResetDoesNotStopTheSetUp)
{
    ASSERT_NO_FATAL_FAILURE(connected());
    ASSERT_TRUE(set("CAN48", "needs_reset", 2));
    EXPECT_EQ(setup(), 0) << print.text();
    EXPECT_NE(print.text().find("mc_ccl_init failed: ERR_MC_CAN_CLOSED_LOOP_DMI_INIT\n"), std::string::npos)
        << print.text();
    // Each axis's initialisation ends there, before its amplifier is looked at.
    EXPECT_EQ(int64_t(state("CAN48", "status")) & 1, 1);
    for (const char *d : {"CAN16", "CAN18", "CAN20", "CAN22", "CAN24"}) {
        EXPECT_EQ(state(d, "loop"), 0) << d;
        EXPECT_TRUE(writes(d).empty()) << d;
    }
}

TEST_F(ClosedLoop, SettledWithinTwiceTheWindow)
{
    ASSERT_NO_FATAL_FAILURE(up());
    motionCtrlInfo *m = mci();
    ASSERT_TRUE(set("CAN20", "window", 25));
    int64_t now = 0, micro = 0;
    const struct {
        int64_t error;
        int32_t status;
        uint8_t settled;
    } cases[] = {{50, 0, 1}, {-50, 0, 1}, {0, 0, 1}, {51, ERR_MC_CAN_CLOSED_LOOP_TIMEOUT, 0},
                 {-51, ERR_MC_CAN_CLOSED_LOOP_TIMEOUT, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error);
        ASSERT_TRUE(set("CAN20", "following_error", double(c.error)));
        sim().log_clear("CAN20");
        u_get_time(&now, &micro);
        int64_t since = now - 6;
        uint8_t settled = 9;
        EXPECT_EQ(mc_ccl_check_settled(m, z(), &since, &settled), c.status);
        EXPECT_EQ(settled, c.settled);
        // The loop is opened for the reading and closed again whatever it gave.
        EXPECT_EQ(transfers("CAN20"), (Lines{"W 21D6", "R 6067", "R 60F4", "W 21D6"}));
        EXPECT_EQ(writes("CAN20"), (Lines{"0x21D6 := 0", "0x21D6 := 2"}));
    }
}

TEST_F(ClosedLoop, NoTransferInTheFirstFiveSeconds)
{
    ASSERT_NO_FATAL_FAILURE(up());
    int64_t now = 0, micro = 0;
    u_get_time(&now, &micro);
    int64_t since = 0;
    uint8_t settled = 9;
    // The first look starts the clock.
    EXPECT_EQ(mc_ccl_check_settled(mci(), z(), &since, &settled), 0);
    int64_t after = 0;
    u_get_time(&after, &micro);
    EXPECT_EQ(settled, 0);
    EXPECT_GE(since, now);
    EXPECT_LE(since, after);
    since = now - 4;
    EXPECT_EQ(mc_ccl_check_settled(mci(), z(), &since, &settled), 0);
    EXPECT_EQ(settled, 0);
    EXPECT_EQ(since, now - 4);
    EXPECT_TRUE(transfers("CAN20").empty());
}

TEST_F(ClosedLoop, AFaultDuringAWaitEndsIt)
{
    ASSERT_NO_FATAL_FAILURE(up());
    motionCtrlInfo *m = mci();
    ASSERT_EQ(m->axis[z()].home_ok, 1);
    ASSERT_EQ(mc_move_z_abs(m, 0.02, 0), 0) << print.text();
    ASSERT_TRUE(set("CAN20", "fault", 1));
    EXPECT_EQ(mc_wait_for_stop(m, z()), ERR_MC_CAN_AMPLIFIER_FAULT);
    EXPECT_EQ(m->axis[z()].home_ok, 0);
}

TEST_F(ClosedLoop, AWaitEndsOnceTheAxisHasSettled)
{
    ASSERT_NO_FATAL_FAILURE(up());
    motionCtrlInfo *m = mci();
    ASSERT_TRUE(set("CAN20", "window", 10));
    const struct {
        int64_t error;
        int32_t status;
        bool settle_check;   // target reached stays clear, so the loop is opened to look
    } cases[] = {{0, 0, false}, {20, 0, true}, {21, ERR_MC_CAN_CLOSED_LOOP_TIMEOUT, true}};
    double target = 0.0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error);
        ASSERT_TRUE(set("CAN20", "following_error", double(c.error)));
        target += 0.01;
        sim().log_clear("CAN20");
        ASSERT_EQ(mc_move_z_abs(m, target, 0), 0) << print.text();
        EXPECT_EQ(mc_wait_for_stop(m, z()), c.status);
        const Lines w = writes("CAN20");
        EXPECT_EQ(w.size() == 2 && w[0] == "0x21D6 := 0" && w[1] == "0x21D6 := 2", c.settle_check)
            << ::testing::PrintToString(w);
        EXPECT_EQ(state("CAN20", "loop"), 2);
    }
}

TEST_F(ClosedLoop, TheHomeStaysValidUntilTheInterferometerAsksForOne)
{
    ASSERT_NO_FATAL_FAILURE(up());
    motionCtrlInfo *m = mci();
    uint8_t ok = 0;
    EXPECT_EQ(mc_ccl_get_home_ok(m, z(), &ok), 0);
    EXPECT_EQ(ok, 1);
    ASSERT_TRUE(set("CAN48", "home_required", 1));
    EXPECT_EQ(mc_ccl_get_home_ok(m, z(), &ok), 0);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(m->axis[z()].home_ok, 0);
    // Once lost, the answer needs no transfer.
    sim().log_clear("CAN48");
    EXPECT_EQ(mc_ccl_get_home_ok(m, z(), &ok), 0);
    EXPECT_TRUE(sim_log_lines("CAN48").empty());
    // A new home clears the interferometer's request.
    EXPECT_EQ(mc_ccl_set_home_ok(m, z(), 1), 0);
    EXPECT_EQ(state("CAN48", "command"), 64);
    EXPECT_EQ(int64_t(state("CAN48", "status")) & (1 << 22), 0);
    EXPECT_EQ(mc_ccl_get_home_ok(m, z(), &ok), 0);
    EXPECT_EQ(ok, 1);
}

TEST_F(ClosedLoop, TheZSwitchWithoutAMotionRecordTellsNode20)
{
    ASSERT_NO_FATAL_FAILURE(connected());
    EXPECT_EQ(mc_set_z_external_closed_loop_enabled(nullptr, 1), 0);
    EXPECT_EQ(state("CAN20", "loop"), 2);
    EXPECT_EQ(mc_set_z_external_closed_loop_enabled(nullptr, 0), 0);
    EXPECT_EQ(state("CAN20", "loop"), 0);
    EXPECT_EQ(writes("CAN20"), (Lines{"0x21D6 := 2", "0x21D6 := 0"}));
    const Lines bus = sim_log_lines("CAN20");
    ASSERT_FALSE(bus.empty());
    EXPECT_EQ(bus[0], "CAN_SDOWrite node=20 index=0x21D6 sub=0 size=2");
    for (const char *d : {"CAN16", "CAN18", "CAN22", "CAN24"})
        EXPECT_TRUE(transfers(d).empty()) << d;
}

TEST_F(ClosedLoop, TheBridgesRefusalsReachTheCaller)
{
    ASSERT_NO_FATAL_FAILURE(connected());
    // An abort on the object: the closed-loop code, with the caller's line.
    ASSERT_TRUE(sim().fault_call("CAN20", "CAN_SDOWrite", "nak", 1, 1, 0x06020000, 0x21D6) == SIM_OK);
    print.clear();
    EXPECT_EQ(mc_set_z_external_closed_loop_enabled(nullptr, 1), ERR_CAN_SDO_CLM_ERROR);
    EXPECT_NE(print.text().find("can_sdo_write2 called by mc_set_z_external_closed_loop_enabled: "
                                "err=ERR_CAN_SDO_CLM_ERROR, result=-1, abortcode=06020000\n"),
              std::string::npos)
        << print.text();
    EXPECT_EQ(state("CAN20", "loop"), 0);
    // An absent node: the bridge's own code.
    ASSERT_TRUE(set("CAN20", "absent", 1));
    print.clear();
    EXPECT_EQ(mc_set_z_external_closed_loop_enabled(nullptr, 1), ERR_CAN_TIMEOUT);
    EXPECT_NE(print.text().find("can_sdo_write2 called by mc_set_z_external_closed_loop_enabled: err=ERR_CAN_TIMEOUT"),
              std::string::npos)
        << print.text();
}

}  // namespace
