// The product's serial light back ends (both MicroFallowin attenuator kinds) against the world's
// attenuator models on their pseudo-terminals: both start-ups and the levels they set in the world,
// a wrong echo, silence, a hang-up and reopening the port.
#include "hw/light/llc_fallowin.h"

#include <gtest/gtest.h>

#include <string>

#include "config/sysinfo.h"
#include "core/err.h"
#include "core/serial_port.h"
#include "hw/dunlin/dunlin_regs.h"
#include "support/scratch.h"
#include "support/sim_world.h"

namespace {

class LightBackends : public ::testing::Test {
protected:
    // The world's speed. A line clear waits for the device to fall quiet for at most a second of the
    // library's time, and a start-up reads its answers within 2 s: at real speed both are real time a
    // busy machine gives the model's thread. At a hundred times the speed the clear's second is 10 ms,
    // which a busy machine can hold the model's answer back beyond mid-line, and the clear then
    // rightly fails.
    virtual double speed() const { return 1.0; }
    void SetUp() override
    {
        ASSERT_TRUE(world_.start("time_scale = " + std::to_string(speed()) + "\n[instrument]\nboard = \"Dunlin\"\n"
                                 "[[devices]]\nmodel = \"QT300MX\"\ncom = 3\n"
                                 "[[devices]]\nmodel = \"QT300MX_B\"\ncom = 4\n"))
            << world_.error();
        ASSERT_EQ(dunlinHwInit(), DUNLIN_ST_OK);
        setup(&one_, 1, port_one_);
        setup(&two_, 2, port_two_);
    }
    void TearDown() override
    {
        for (sysInfo *si : {&one_, &two_})
            if (si->llcInstrHandle != SIO_CLOSED)
                sio_close_port(&si->llcInstrHandle);
        dunlinHwDone();
    }
    static void setup(sysInfo *si, int32_t kind, char *port)
    {
        si->llcInstrType = kind;
        si->llcInstrHandle = SIO_CLOSED;
        si->llcInstrDevice = port;
        si->llc[0].llcMin = 100;
    }
    static uint16_t remembered()
    {
        uint16_t level = 0;
        EXPECT_EQ(dunlinReadLLC(&level), DUNLIN_ST_OK);
        return level;
    }

    SimWorld world_;
    scratch::CapturePrint print_;
    char port_one_[8] = "COM3", port_two_[8] = "COM4";
    sysInfo one_{}, two_{};
};

// Devices that answer nothing: no clear waits for an answer, and each read waits its whole time-out.
class SilentLightBackends : public LightBackends {
protected:
    double speed() const override { return 100.0; }
};

}  // namespace

TEST_F(LightBackends, BothStartUpsSetTheWorldsLight)
{
    ASSERT_EQ(fallowinInitLLC(&one_), NO_ERROR);
    EXPECT_EQ(sim_log_text("COM3"), "F\nS100\\n\n") << "the position asked, then the lowest level";
    EXPECT_EQ(sim_state_value("COM3", "position"), 100);
    EXPECT_DOUBLE_EQ(sim().light_level(), 0.01) << "the first attenuator lights the world";
    ASSERT_EQ(fallowinWriteLLC(&one_, 7500), NO_ERROR);
    EXPECT_DOUBLE_EQ(sim().light_level(), 0.75);
    EXPECT_EQ(remembered(), 7500);

    ASSERT_EQ(fallowinInitLLC(&two_), NO_ERROR);
    std::string log = sim_log_text("COM4");
    // A lone return, which the start-up's discard of pending bytes may take back before it is sent.
    EXPECT_TRUE(log == "\\r\nF\nS100\\r\n" || log == "F\nS100\\r\n") << log;
    ASSERT_EQ(fallowinWriteLLC(&two_, 2500), NO_ERROR);
    EXPECT_EQ(sim_state_value("COM4", "position"), 2500);
    EXPECT_EQ(remembered(), 2500);
}

TEST_F(LightBackends, AWrongEchoFailsTheFirstKindAndEndsTheSecondKindsExchange)
{
    ASSERT_EQ(fallowinInitLLC(&one_), NO_ERROR);
    ASSERT_EQ(fallowinInitLLC(&two_), NO_ERROR);
    ASSERT_EQ(sim().fault("COM3", "echo", 1, 1, 0, -1), SIM_OK);
    EXPECT_EQ(fallowinWriteLLC(&one_, 5000), ERR_LLC_INSTR_COMM);
    EXPECT_EQ(remembered(), 100) << "a failed exchange changes nothing";
    ASSERT_EQ(sio_clear_buffer(one_.llcInstrHandle), NO_ERROR);
    EXPECT_EQ(fallowinWriteLLC(&one_, 5000), NO_ERROR) << "once only";

    ASSERT_EQ(sim().fault("COM4", "echo", 1, 1, 0, -1), SIM_OK);
    EXPECT_EQ(fallowinWriteLLC(&two_, 3000), NO_ERROR) << "an echo unlike the command is taken as done";
    EXPECT_EQ(sim_state_value("COM4", "position"), 3000);
}

TEST_F(SilentLightBackends, SilenceFailsBothStartUps)
{
    ASSERT_EQ(sim().fault("COM3", "drop", 1, 0, 0, -1), SIM_OK);
    ASSERT_EQ(sim().fault("COM4", "drop", 1, 0, 0, -1), SIM_OK);
    EXPECT_EQ(fallowinInitLLC(&one_), ERR_LLC_INSTR_COMM);
    EXPECT_NE(one_.llcInstrHandle, SIO_CLOSED) << "the first kind leaves its port open";
    EXPECT_EQ(fallowinInitLLC(&two_), ERR_LLC_INSTR_COMM);
    EXPECT_EQ(two_.llcInstrHandle, SIO_CLOSED) << "the second kind closes it";
    std::string log = sim_log_text("COM3");
    EXPECT_EQ(log, "F\nH\n") << "the position asked, then the home";
}

TEST_F(LightBackends, AfterAHangUpAStartUpReopensThePortAndTheModelAnswers)
{
    ASSERT_EQ(fallowinInitLLC(&one_), NO_ERROR);
    ASSERT_EQ(sim().fault("COM3", "hangup", 1, 1, 0, -1), SIM_OK);
    EXPECT_EQ(fallowinWriteLLC(&one_, 4000), ERR_LLC_INSTR_COMM);
    ASSERT_EQ(fallowinInitLLC(&one_), NO_ERROR) << "the port opened again";
    EXPECT_EQ(sim_state_value("COM3", "position"), 100);
    ASSERT_EQ(fallowinWriteLLC(&one_, 4000), NO_ERROR);
    EXPECT_DOUBLE_EQ(sim().light_level(), 0.4);
}
