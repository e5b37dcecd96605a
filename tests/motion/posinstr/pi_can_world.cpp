// The CAN position instruments against the simulated bus: StepNet (12), Renishaw StepNet (13) and
// the interferometer node (48) counting the stage's Z, which the Tessil controller moves; their
// conversions, the reset flags of initialisation, node 48's channel conditions, refusals by abort
// code, and every kind read through the controller in millimetres and inches as the stage moves.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "hw/can/can_sdo.h"
#include "motion/mc_moves.h"
#include "motion/mc_position.h"
#include "motion/motion_world.h"
#include "motion/posinstr/pi_ctrl.h"
#include "motion/posinstr/pi_drivers.h"
#include "motion/posinstr/pi_hdx501.h"
#include "motion/posinstr/pi_stepnet.h"
#include "posinstr_world.h"
#include "support/can_world.h"

namespace {

// The stage and its Tessil controller on COM5 (as motion_world.h has them), beside the CAN nodes.
std::string stage_and_controller()
{
    // The scenario must contain "[stage]": if it did not, find would give npos and the erase below
    // would empty the whole text.
    std::string text = motiontest::scenario();
    // The motion scenario's own clock and [instrument] table give way to the CAN world's.
    text.erase(0, text.find("[stage]"));
    const std::string instrument = "[instrument]\n";
    // Only the header line is cut. The lines that followed it stay in the text, and a scenario
    // without the header passes through unchanged.
    if (size_t at = text.find(instrument); at != std::string::npos)
        text.erase(at, instrument.size());
    return text;
}

class CanWorldStage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The records are made fresh before anything is written to si_records[0], which holds the
        // motion controller; the three instruments have records of their own.
        motion_test_records_fresh();
        can = std::make_unique<CanWorld>(
            std::vector<CanNodeEntry>{{"CAN_DMI", 48}, {"CAN_STEPNET", 12}, {"CAN_RENISHAW", 13}},
            stage_and_controller(), motiontest::kSpeed);
        // A fatal failure here skips the test body, but TearDown still runs, so TearDown has to
        // cope with a set-up that stopped half way.
        ASSERT_TRUE(can->ok()) << can->error();
        // The motion set-up reads the system's calibration as the motion tests name it.
        si_set_text(&si_records[0].calFile, "test.cal");
        si_records[0].systemType = SYSTEM_DUNLIN;
        si_records[0].systemSerial = 999999;
        // The file has to exist before mc_setup runs, because the record hands over only its path.
        scratch::write_file(files / "motion.cfg", motiontest::config());
        si_set_text(&si_records[0].motionCtrlConfig, (files / "motion.cfg").c_str());
        si_set_text(&si_records[0].motionCtrlDevice, "COM5");
        print.clear();
        ASSERT_EQ(mc_setup(&si_records[0], 1), NO_ERROR) << print.text();
        print.clear();
        // Each instrument has its own sysInfo, so handle, zero and initialisation flag of one kind
        // cannot affect another.
        for (sysInfo *s : {&stepnet, &renishaw, &hdx501}) {
            s->instrBdType = IB_CAN;
        }
        // The device texts mean different things: "12" and the Renishaw's "13" are node numbers,
        // while the HDX501's "13" is two separate channel characters.
        posinstr::set_instrument(&stepnet, 12, "12");
        stepnet.posInstrConfig = const_cast<char *>("0.001");
        posinstr::set_instrument(&renishaw, 11, "13");
        posinstr::set_instrument(&hdx501, 8, "13");
        for (sysInfo *s : {&stepnet, &renishaw, &hdx501}) {
            s->posInstrIndex = 1.0;
            // Direction 25 keeps the sign of the interferometer's count; the first test switches
            // to 24 to see it turned.
            s->posInstrDir = 25;
        }
    }
    void TearDown() override
    {
        // The pointer is null when set-up failed before mc_setup. Otherwise the order matters:
        // disconnect while the simulated world still exists, release what the record holds, and
        // only then free the record itself.
        if (auto *m = static_cast<motionCtrlInfo *>(si_records[0].motionCtrlInfo)) {
            mc_disconnect(&si_records[0], m);
            mc_release_record(m);
            u_free_hook(m);
            // Cleared so that motion_test_records_free does not meet a pointer to freed memory.
            si_records[0].motionCtrlInfo = nullptr;
        }
        can.reset();
        motion_test_records_free();
    }
    static motionCtrlInfo *mci() { return static_cast<motionCtrlInfo *>(si_records[0].motionCtrlInfo); }
    // Builds a relative move from an absolute one by reading Z first. Distances are in inches. A
    // failed assertion leaves only this helper, and the calling test goes on with the stage where
    // it was.
    void move_z_by(double inches)
    {
        float z = 0;
        ASSERT_EQ(mc_get_z_pos(mci(), &z), NO_ERROR);
        ASSERT_EQ(mc_move_z_abs(mci(), z + inches, 1), NO_ERROR) << print.text();
    }
    double read(sysInfo *s, uint32_t unit)
    {
        // Starts at HUGE_VAL so that a reading that never writes its output also fails the
        // caller's comparison.
        double v = HUGE_VAL;
        EXPECT_EQ(pi_dmiCtrl_readPos(s, unit, &v), NO_ERROR) << print.text();
        return v;
    }
    std::string stamped_tail(const std::string &text)
    {
        // Drops the 19 characters of the stamp and the space after them. Shorter texts come back
        // whole, so a failed comparison still shows what was printed.
        return text.size() > 20 ? text.substr(20) : text;
    }

    // Members are destroyed in reverse order, so the directory holding motion.cfg outlives the
    // world declared after it.
    scratch::Dir files;
    std::unique_ptr<CanWorld> can;
    scratch::CapturePrint print;
    sysInfo stepnet{}, renishaw{}, hdx501{};
};

TEST_F(CanWorldStage, EveryKindFollowsTheStageZ)
{
    // This first reading also initialises each instrument at the present height. It has to come
    // before the move, or the new height would become the zero.
    for (sysInfo *s : {&stepnet, &renishaw, &hdx501})
        EXPECT_NEAR(read(s, PI_UNIT_MM), 0.0, 2e-3) << s->posInstrType;
    move_z_by(0.1);
    for (sysInfo *s : {&stepnet, &renishaw, &hdx501}) {
        EXPECT_NEAR(read(s, PI_UNIT_MM), 2.54, 2e-3) << s->posInstrType;
        EXPECT_NEAR(read(s, PI_UNIT_INCH), 0.1, 1e-4) << s->posInstrType;
    }
    // From 0.1 inch the stage goes to -0.15 inch, which is -3.81 mm, so the counts are also
    // followed through zero.
    move_z_by(-0.25);
    for (sysInfo *s : {&stepnet, &renishaw, &hdx501})
        EXPECT_NEAR(read(s, PI_UNIT_MM), -3.81, 2e-3) << s->posInstrType;
    // The direction is applied at each reading, so changing it after initialisation turns the
    // whole position, from -3.81 to 3.81 mm, without a new zero.
    hdx501.posInstrDir = 24;
    EXPECT_NEAR(read(&hdx501, PI_UNIT_MM), 3.81, 2e-3) << "direction 24 turns the interferometer's sign";
}

TEST_F(CanWorldStage, CountsInMillimetres)
{
    // The count is set directly at the node, without moving the stage: 64000 / 64 * 2 wavelengths
    // of 632.992e-6 mm are 1.265984 mm. The two StepNet kinds are read here without having been
    // opened.
    ASSERT_TRUE(can->set("CAN13", "position", 64000));
    double mm = 0;
    ASSERT_EQ(pi_renishaw_stepnet_read_pos(&renishaw, 1.0, &mm), NO_ERROR) << print.text();
    EXPECT_NEAR(mm, 1.265984, 1e-9);
    ASSERT_EQ(pi_renishaw_stepnet_read_pos_avg(&renishaw, 1.0, 4, &mm), NO_ERROR);
    EXPECT_NEAR(mm, 1.265984, 1e-9);

    ASSERT_EQ(pi_hdx501_open(&hdx501), NO_ERROR);
    // 256000 counts are 1000 wavelengths at 256 counts each. The 7 in the other channel would give
    // a position near zero if it were read by mistake.
    ASSERT_TRUE(can->set("CAN48", "position1", 256000));
    ASSERT_TRUE(can->set("CAN48", "position2", 7));
    ASSERT_EQ(pi_hdx501_read_pos(&hdx501, 1.0, &mm), NO_ERROR) << print.text();
    EXPECT_NEAR(mm, 0.632992, 1e-9) << "channel 1 is read";

    // Doubling the node's own scale must not change the result: -5000 counts times the configured
    // 0.001 is -5.0 mm, not the -2.5 mm that 2000 counts to the millimetre would mean.
    ASSERT_TRUE(can->set("CAN12", "counts_per_mm", 2000));
    ASSERT_TRUE(can->set("CAN12", "position", -5000));
    ASSERT_EQ(pi_stepnet_read_pos(&stepnet, &mm), NO_ERROR);
    EXPECT_DOUBLE_EQ(mm, -5.0) << "the scale factor alone turns counts into millimetres";
    EXPECT_FALSE(can->set("CAN13", "counts_per_mm", 2000)) << "the laser's scale is its wavelength's";
}

TEST_F(CanWorldStage, StepnetInitialisationByResetFlag)
{
    ASSERT_EQ(pi_stepnet_open(&stepnet), NO_ERROR);
    // A count other than 0 is put in first, so that the 0 read back below can only come from the
    // preset.
    ASSERT_TRUE(can->set("CAN12", "position", 1234));
    ASSERT_EQ(pi_stepnet_init(&stepnet, 2), NO_ERROR) << print.text();
    EXPECT_EQ(can->state("CAN12", "resets"), 0) << "flag 2 neither checks nor resets";
    EXPECT_EQ(can->state("CAN12", "position"), 0) << "the count is preset to 0";

    ASSERT_EQ(pi_stepnet_init(&stepnet, 1), NO_ERROR) << print.text();
    EXPECT_EQ(can->state("CAN12", "resets"), 1);
    EXPECT_EQ(can->state("CAN12", "control"), 0) << "the reset bit is let go";

    // An error condition: flag 0 resets, which clears it...
    ASSERT_TRUE(can->set("CAN12", "status", 0x80 | 0x0F));
    // The first check sees 0x80 and fails, the reset clears the error bit to leave 0x0F, and the
    // second check passes. Flag 0 thus succeeds where a plain check would not.
    ASSERT_EQ(pi_stepnet_init(&stepnet, 0), NO_ERROR) << print.text();
    EXPECT_EQ(can->state("CAN12", "resets"), 2);
    EXPECT_EQ(can->state("CAN12", "status"), 0x0F);
    // ...unless the condition stays.
    ASSERT_TRUE(can->set("CAN12", "errors_stay", 1));
    ASSERT_TRUE(can->set("CAN12", "status", 0x20));
    print.clear();
    EXPECT_EQ(pi_stepnet_init(&stepnet, 0), ERR_POS_INSTR_INIT);
    // One more than before: a condition that stays is answered with a single reset and then an
    // error, not with repeated tries.
    EXPECT_EQ(can->state("CAN12", "resets"), 3);
    EXPECT_EQ(stamped_tail(print.text()), "pi_stepnet_init: Error initializing: ERR_POS_INSTR_INIT\n") << print.text();
    double mm = 9;
    EXPECT_EQ(pi_stepnet_read_pos(&stepnet, &mm), ERR_POS_INSTR_READ);
    EXPECT_EQ(mm, 9.0);
}

TEST_F(CanWorldStage, RenishawResetZeroesTheCount)
{
    // Moves the count away from zero by about 64200, since 0.05 inch is 1.27 mm, so that the reset
    // has something to clear. The 1e-4 mm allowed below is about five counts.
    move_z_by(0.05);
    ASSERT_EQ(pi_renishaw_stepnet_open(&renishaw), NO_ERROR);
    ASSERT_EQ(pi_renishaw_stepnet_init(&renishaw, 1), NO_ERROR) << print.text();
    EXPECT_EQ(can->state("CAN13", "resets"), 1);
    double mm = 9;
    ASSERT_EQ(pi_renishaw_stepnet_read_pos(&renishaw, 1.0, &mm), NO_ERROR);
    EXPECT_NEAR(mm, 0.0, 1e-4);
}

TEST_F(CanWorldStage, Node48ChannelConditions)
{
    ASSERT_TRUE(can->set("CAN48", "reference", 1));
    ASSERT_TRUE(can->set("CAN48", "channel1", 4));
    ASSERT_TRUE(can->set("CAN48", "channel2", 4));
    // 0x106 is 2 for the reference, 4 for the measurement signal of channel 2, and 4 << 6 = 0x100
    // for that of channel 1. The error bit, 1, is clear.
    EXPECT_EQ(can->state("CAN48", "status"), 0x106);
    ASSERT_EQ(pi_hdx501_open(&hdx501), NO_ERROR);
    ASSERT_EQ(pi_hdx501_init(&hdx501, 0), NO_ERROR) << print.text();
    double mm = 5;
    ASSERT_EQ(pi_hdx501_read_pos(&hdx501, 1.0, &mm), NO_ERROR);

    struct Case {
        const char *setting;
        double value;
        const char *lines;
    };
    // Each channel value keeps 4 where the measurement signal is meant to be present; without it
    // that condition would be reported as well.
    const Case cases[] = {
        {"channel1", 4 | 8 | 64, " HDX501 channel 1 errors:\n\t\tQuadrature velocity error\n\t\tPosition overflow error\n"},
        {"channel2", 0, " HDX501 channel 2 errors:\n\t\tNo measurement signal present\n"},
        {"channel2", 4 | 16 | 32, "\t\tDigital filter overflow error\n\t\tInterpolation overflow error\n"},
        {"reference", 0, " HDX501 general errors:\n\t\tNo reference signal present\n"},
    };
    for (const Case &c : cases) {
        // Settings stay at the node from one case to the next, so all three go back to healthy
        // values before the one under test is applied.
        ASSERT_TRUE(can->set("CAN48", "reference", 1));
        ASSERT_TRUE(can->set("CAN48", "channel1", 4));
        ASSERT_TRUE(can->set("CAN48", "channel2", 4));
        ASSERT_TRUE(can->set("CAN48", c.setting, c.value));
        // Bit 1 sums up the conditions of the reference and both channels. It is set here even
        // when only channel 2 is at fault, and the reading then fails.
        EXPECT_EQ(int64_t(can->state("CAN48", "status")) & 1, 1) << c.setting;
        print.clear();
        mm = 5;
        EXPECT_EQ(pi_hdx501_read_pos(&hdx501, 1.0, &mm), ERR_POS_INSTR_READ) << c.setting;
        EXPECT_EQ(mm, 0.0);
        EXPECT_NE(print.text().find(c.lines), std::string::npos) << print.text();
    }
    // A failed quiet check resets the node, which leaves the condition as it is.
    print.clear();
    // The last case left the reference off, and that is the condition the check still finds after
    // the reset.
    EXPECT_EQ(pi_hdx501_init(&hdx501, 0), ERR_POS_INSTR_INIT);
    EXPECT_EQ(can->state("CAN48", "command"), 0x8000);
    EXPECT_NE(print.text().find(" pi_hdx501_init: Error initializing HDX501: ERR_POS_INSTR_INIT\n"), std::string::npos)
        << print.text();
    ASSERT_TRUE(can->set("CAN48", "channel1", 4 | 8));
    ASSERT_TRUE(can->set("CAN48", "reference", 1));
    // Only the device text changes while the instrument stays open. The velocity condition sits in
    // channel 1, yet the reading with "22" fails too.
    hdx501.posInstrDevice = const_cast<char *>("22");
    EXPECT_EQ(pi_hdx501_read_pos(&hdx501, 1.0, &mm), ERR_POS_INSTR_READ) << "the error bit is the whole node's";
    print.clear();
    ASSERT_TRUE(can->set("CAN48", "channel1", 4));
    EXPECT_EQ(pi_hdx501_read_pos(&hdx501, 1.0, &mm), NO_ERROR) << print.text();
    // Once channel 1 is healthy the same reading succeeds, and a good reading must print nothing.
    EXPECT_EQ(print.text(), "");
}

TEST_F(CanWorldStage, RefusalsByAbortCode)
{
    // The bridge's fault plan: the node aborts a transfer of one object with a code.
    ASSERT_TRUE(can->fault("CAN12", "CAN_SDORead", "nak", 1, 1, 0x08000020, 0x2240));
    double mm = 9;
    EXPECT_EQ(pi_stepnet_read_pos(&stepnet, &mm), ERR_CAN_SDO_DMI_ERROR);
    EXPECT_EQ(mm, 9.0);
    // The line names the transfer and the function that asked for it, with the abort code as eight
    // hexadecimal digits. The fault fits only object 0x2240, so the status read before it went
    // through.
    EXPECT_EQ(print.text(), "can_sdo_read2 called by get_position: err=ERR_CAN_SDO_DMI_ERROR, result=-1, "
                            "abortcode=08000020\n");
    EXPECT_EQ(pi_stepnet_read_pos(&stepnet, &mm), NO_ERROR) << "the fault was spent";

    ASSERT_TRUE(can->fault("CAN13", "CAN_SDOWrite", "nak", 1, 1, 0x06090030, 0x2240));
    ASSERT_EQ(pi_renishaw_stepnet_open(&renishaw), NO_ERROR);
    print.clear();
    // Flag 2 does nothing but preset the count, so the refused write to 0x2240 is the step that
    // fails, and its error comes back unchanged.
    EXPECT_EQ(pi_renishaw_stepnet_init(&renishaw, 2), ERR_CAN_SDO_DMI_ERROR);
    const std::string text = print.text();
    EXPECT_NE(text.find("can_sdo_write2 called by set_renishaw_position: err=ERR_CAN_SDO_DMI_ERROR, result=-1, "
                        "abortcode=06090030\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("pi_renishaw_stepnet_init: Error initializing: ERR_CAN_SDO_DMI_ERROR\n"), std::string::npos)
        << text;

    // The node's own refusals: a preset while the reset bit is held, a write to the status.
    ASSERT_EQ(can_sdo_write_value(12, 0x2194, 2, 4, ERR_CAN_SDO_DMI_ERROR, "probe"), NO_ERROR);
    print.clear();
    // The node is addressed directly by its number here, without an instrument record, so only the
    // held reset bit can cause the refusal.
    EXPECT_EQ(set_position(12, 0), ERR_CAN_SDO_DMI_ERROR);
    EXPECT_NE(print.text().find("called by set_position: err=ERR_CAN_SDO_DMI_ERROR, result=-1, abortcode=08000022\n"),
              std::string::npos)
        << print.text();
    // The reset bit has to be let go before the node takes a preset again; the same call to
    // set_position then succeeds.
    ASSERT_EQ(can_sdo_write_value(12, 0x2194, 2, 0, ERR_CAN_SDO_DMI_ERROR, "probe"), NO_ERROR);
    EXPECT_EQ(set_position(12, 0), NO_ERROR);
    print.clear();
    EXPECT_EQ(can_sdo_write_value(12, 0x2190, 2, 0, ERR_CAN_SDO_DMI_ERROR, "probe"), ERR_CAN_SDO_DMI_ERROR);
    EXPECT_NE(print.text().find("abortcode=06010002\n"), std::string::npos) << print.text();

    // Node 48 refusing its status read fails the interferometer's reading.
    ASSERT_EQ(pi_hdx501_open(&hdx501), NO_ERROR);
    // Object 0x1002 carries the status that an interferometer reading depends on, so refusing it
    // fails the reading with the transfer's own error and not with ERR_POS_INSTR_READ.
    ASSERT_TRUE(can->fault("CAN48", "CAN_SDORead", "nak", 1, 1, 0x08000020, 0x1002));
    print.clear();
    EXPECT_EQ(pi_hdx501_read_pos(&hdx501, 1.0, &mm), ERR_CAN_SDO_DMI_ERROR);
    EXPECT_NE(print.text().find("called by can_dmi_read_all_status: err=ERR_CAN_SDO_DMI_ERROR, result=-1, "
                                "abortcode=08000020\n"),
              std::string::npos)
        << print.text();
}

// A node that stops answering: the controller's reading fails with the bridge's code and its lines.
TEST_F(CanWorldStage, AnAbsentNodeFailsTheReading)
{
    // A good reading first gets the opening and initialisation out of the way, so the later error
    // comes from the reading step, as the printed name shows.
    EXPECT_NEAR(read(&renishaw, PI_UNIT_MM), 0.0, 2e-3);
    ASSERT_TRUE(can->set("CAN13", "absent", 1));
    print.clear();
    double v = 0;
    EXPECT_EQ(pi_dmiCtrl_readPos(&renishaw, PI_UNIT_MM, &v), ERR_CAN_TIMEOUT);
    // The controller answers a failure with HUGE_VAL, whereas the StepNet function below it leaves
    // its output alone and the HDX501 one writes 0.0.
    EXPECT_EQ(v, HUGE_VAL);
    EXPECT_NE(print.text().find("pi_dmiCtrl::readRenishawStepnet - Error calling pi_renishaw_stepnet_read_pos: "
                                "ERR_CAN_TIMEOUT\n"),
              std::string::npos)
        << print.text();
}

}  // namespace
