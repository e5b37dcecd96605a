// The position instruments on CAN nodes and through the motion wrapper, over a stand-in of the CAN
// bridge and of the wrapper's interferometer group: node and device texts, conversions, the reset
// flags of initialisation, status printouts, capture buffers and the wrapper's refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "can_double.h"
#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "motion/mc_dispatch.h"
#include "motion/mc_record.h"
#include "motion/mc_setup.h"
#include "motion/posinstr/pi_ctrl.h"
#include "motion/posinstr/pi_drivers.h"
#include "motion/posinstr/pi_hdx501.h"
#include "motion/posinstr/pi_stepnet.h"
#include "platform/clock.h"
#include "posinstr_world.h"
#include "support/scratch.h"

namespace {

using Lines = std::vector<std::string>;

// ---- the motion wrapper's interferometer group ----
struct Wrapper {
    // Set to false, it makes mc_qsx_dmi_group return null, which is how a motion wrapper without
    // the interferometer group is played.
    bool present = true;
    // A healthy status: 2 is the reference signal, 4 the measurement signal of channel 2, and the
    // same 4 shifted left by 6 that of channel 1. The sum is 0x106, with the error bit 1 clear. A
    // missing signal is therefore a cleared bit, so a status of 0 would not mean "no errors".
    uint32_t status = 2 | (4 << 6) | 4;
    // Indexed by channel number, so element 0 stays unused.
    int32_t count[3] = {};
    // Kept apart so that a test can let the number of returned counts contradict the announced
    // size.
    int32_t size = 0, returned = 0;
    int32_t error = 0;
    std::vector<std::string> log;
};
// The functions in kGroup capture nothing and reach their state through this global. SetUp
// replaces it before each test, so no log or count carries over.
Wrapper g_wrapper;

// The entries are positional and must keep the member order of mc_qsx_dmi_t. Only the reset, the
// presets and the position reads write to the log; status and capture calls leave no trace there,
// so expected logs do not list them.
const mc_qsx_dmi_t kGroup = {
    [](int64_t) {
        g_wrapper.log.push_back("DmiReset");
        return 0;
    },
    [](int64_t, uint16_t channel, int32_t count) {
        g_wrapper.log.push_back("SetDmiPreset " + std::to_string(channel) + " " + std::to_string(count));
        return 0;
    },
    [](int64_t, uint32_t *status) {
        *status = g_wrapper.status;
        // The status is filled in even when an error is returned, so a caller has to go by the
        // return value.
        return g_wrapper.error;
    },
    [](int64_t, uint16_t channel, int32_t *count) {
        g_wrapper.log.push_back("GetDmiPosition " + std::to_string(channel));
        *count = g_wrapper.count[channel == 1 ? 1 : 2];
        return 0;
    },
    [](int64_t, int32_t *size) {
        *size = g_wrapper.size;
        return 0;
    },
    [](int64_t, int32_t *counts, int32_t size, int32_t *count) {
        // Fills as many elements as the caller asked for, whatever g_wrapper.returned says. The
        // counts are 512, 1024, 1536 and so on; at 256 counts to a wavelength these are 2, 4 and 6
        // wavelengths.
        for (int32_t i = 0; i < size; ++i)
            counts[i] = 512 * (i + 1);
        *count = g_wrapper.returned;
        return 0;
    },
};

}  // namespace

// Defined outside the unnamed namespace because the instrument code links against this symbol. The
// pointer is decided at each call, so a test can take the group away after opening.
const mc_qsx_dmi_t *mc_qsx_dmi_group()
{
    return g_wrapper.present ? &kGroup : nullptr;
}

// Writes to the same log as the group's functions, which lets a test check its place between the
// reset and the presets.
int32_t mc_update_home_states_qsx(motionCtrlInfo *)
{
    g_wrapper.log.push_back("home states");
    return 0;
}

namespace {

class CanNodes : public ::testing::Test {
protected:
    void SetUp() override
    {
        can_double::bus() = can_double::Bus{};
        g_wrapper = Wrapper{};
        si.instrBdType = IB_CAN;
        // The scale outlives the fixture object, so TearDown has to put 1.0 back for the tests
        // that follow.
        pl_set_time_scale(200.0);
    }
    void TearDown() override
    {
        pl_set_time_scale(1.0);
        mc_reset_backend(nullptr, nullptr);
    }
    // Kind 12 is the plain StepNet and kind 11 the Renishaw one. The configuration is assigned
    // after set_instrument and is null unless given, which the null-value test relies on. The
    // const_cast only satisfies the field's type: the text is a literal and must not be written
    // to.
    void stepnet(int32_t kind, const char *device, const char *config = nullptr)
    {
        posinstr::set_instrument(&si, kind, device);
        si.posInstrConfig = const_cast<char *>(config);
    }
    // Returns a copy, so a log taken earlier is unaffected when a test clears the bus log between
    // steps.
    Lines log() { return can_double::bus().log; }
    // The key is node, index and subindex. The node is fixed at 12, so this only serves
    // instruments whose device text is "12".
    void node_object(uint16_t index, uint32_t value) { can_double::bus().objects[{12, index, 0}] = value; }

    scratch::CapturePrint print;
    sysInfo si{};
};

TEST_F(CanNodes, NodeTexts)
{
    struct Case {
        const char *text;
        int32_t status;
        uint32_t node;
    };
    // The accepted range is 1 to 127. Both neighbours, 0 and 128, are tried, besides a negative
    // number, a text that is no number, and 300.
    const Case cases[] = {{"12", NO_ERROR, 12}, {"127", NO_ERROR, 127}, {"0", ERR_INVALID_PARAM, 0},
                          {"-3", ERR_INVALID_PARAM, 0}, {"x", ERR_INVALID_PARAM, 0}, {"128", ERR_INVALID_PARAM, 0},
                          {"300", ERR_INVALID_PARAM, 0}};
    for (const Case &c : cases) {
        stepnet(12, c.text);
        print.clear();
        // Starts at a value that no case expects, so the 0 after a refusal shows that the function
        // wrote the output itself.
        uint32_t node = 99;
        EXPECT_EQ(get_can_node_id_for_stepnet_device(&si, &node), c.status) << c.text;
        EXPECT_EQ(node, c.node) << c.text;
        // The choice between message and empty text depends on NO_ERROR being 0. An accepted node
        // must print nothing at all.
        EXPECT_EQ(print.text(), c.status ? "get_can_node_id_for_stepnet_device: posInstrDevice value \"" +
                                               std::string(c.text) + "\" is not a valid CAN node ID\n"
                                         : std::string());
    }
    stepnet(12, nullptr);
    print.clear();
    uint32_t node = 0;
    EXPECT_EQ(get_can_node_id_for_stepnet_device(&si, &node), ERR_INVALID_PARAM);
    EXPECT_EQ(print.text(), "get_can_node_id_for_stepnet_device: posInstrDevice value is NULL\n");
}

TEST_F(CanNodes, ScaleFactors)
{
    double factor = 1;
    // "0" and "0.0" are numbers but are refused like "abc": a factor of zero would turn each count
    // into position 0. The output is set to 0.0 on refusal, unlike the position readings further
    // down, which leave theirs.
    for (const char *bad : {"0", "abc", "0.0"}) {
        stepnet(12, "12", bad);
        EXPECT_EQ(get_scale_factor_for_stepnet_device(&si, &factor), ERR_INVALID_PARAM) << bad;
        EXPECT_EQ(factor, 0.0);
    }
    stepnet(12, "12", nullptr);
    print.clear();
    EXPECT_EQ(get_scale_factor_for_stepnet_device(&si, &factor), ERR_INVALID_PARAM);
    EXPECT_EQ(print.text(), "get_scale_factor_for_stepnet_device: posInstrConfig value is NULL\n");
    // A negative factor is valid and turns the sign of the axis; only zero and unreadable texts
    // are refused.
    stepnet(12, "12", "-2.5e-4");
    ASSERT_EQ(get_scale_factor_for_stepnet_device(&si, &factor), NO_ERROR);
    EXPECT_EQ(factor, -2.5e-4);
}

TEST_F(CanNodes, StepnetReadingsAndTheirStatus)
{
    stepnet(12, "12", "0.001");
    // The bus holds unsigned words, so the reading has to take the count back as signed: -5000
    // counts times 0.001 gives -5.0 mm. Read as unsigned it would be a huge positive position.
    node_object(0x2240, uint32_t(-5000));
    double mm = 7;
    ASSERT_EQ(pi_stepnet_read_pos(&si, &mm), NO_ERROR);
    EXPECT_DOUBLE_EQ(mm, -5.0);
    // The status object 0x2190 is read before the count object 0x2240, so a count is not taken
    // from a node that reports an error.
    EXPECT_EQ(log(), (Lines{"R 12 2190/0", "R 12 2240/0"}));
    // Of these bits only 0x80 falls under the error mask 0xA0; the low four are there to show that
    // they do not matter.
    node_object(0x2190, 0x80 | 0x0F);
    mm = 7;
    EXPECT_EQ(pi_stepnet_read_pos(&si, &mm), ERR_POS_INSTR_READ);
    EXPECT_EQ(mm, 7.0) << "a failed reading leaves the output";
    node_object(0x2190, 0x0F);
    EXPECT_EQ(pi_stepnet_read_pos(&si, &mm), NO_ERROR) << "bits other than 0xA0 are no error";
}

TEST_F(CanNodes, RenishawCountsAreLaserWavelengths)
{
    stepnet(11, "12");
    // 64 counts make two wavelengths, so 64000 counts are 2000 wavelengths of 632.992e-6 mm, which
    // is 1.265984 mm.
    node_object(0x2240, 64000);
    double mm = 0;
    ASSERT_EQ(pi_renishaw_stepnet_read_pos(&si, 1.0, &mm), NO_ERROR);
    EXPECT_NEAR(mm, 1.265984, 1e-12);
    ASSERT_EQ(pi_renishaw_stepnet_read_pos_avg(&si, 1.0, 3, &mm), NO_ERROR);
    EXPECT_NEAR(mm, 1.265984, 1e-12);
    // An average over no readings is refused as a parameter error, which keeps the count from
    // becoming a zero divisor.
    EXPECT_EQ(pi_renishaw_stepnet_read_pos_avg(&si, 1.0, 0, &mm), ERR_INVALID_PARAM);
}

// A sum of counts near the counter's ends does not overflow.
TEST_F(CanNodes, TheAverageSumsInSixtyFourBits)
{
    stepnet(11, "12");
    // One reading fits a signed 32-bit integer, whose largest value is 2147483647, but two already
    // sum to 4294966000. The four readings here give 8589932000 before the division.
    node_object(0x2240, 2147483000u);
    double mm = 0;
    ASSERT_EQ(pi_renishaw_stepnet_read_pos_avg(&si, 1.0, 4, &mm), NO_ERROR);
    EXPECT_NEAR(mm, 2.0 * 632.992e-9 * 2147483000.0 / 64 * 1000, 1e-6);
}

TEST_F(CanNodes, InitialisationByResetFlag)
{
    stepnet(12, "12");
    ASSERT_EQ(pi_stepnet_open(&si), NO_ERROR);
    // Opening makes no bus transfer: the log checked after the first initialisation holds only
    // that initialisation's preset.
    EXPECT_EQ(si.posInstrHandle, 1);
    ASSERT_EQ(pi_stepnet_init(&si, 2), NO_ERROR);
    EXPECT_EQ(log(), (Lines{"W 12 2240/0 0"})) << "flag 2 neither checks nor resets";
    can_double::bus().log.clear();
    // Bit 4 of this object is the reset bit. From 0x10, which is 16, the reset writes 16 + 4 = 20
    // and then 16 again, so the other bits of the object are kept. The log shows indexes in
    // hexadecimal and values in decimal.
    node_object(0x2194, 0x10);
    ASSERT_EQ(pi_stepnet_init(&si, 1), NO_ERROR);
    EXPECT_EQ(log(), (Lines{"R 12 2194/0", "W 12 2194/0 20", "W 12 2194/0 16", "R 12 2190/0", "W 12 2240/0 0"}));
    can_double::bus().log.clear();
    // 0x20 lies under the error mask, and this bus does not clear it on a reset. Flag 0 therefore
    // checks, resets, checks again and gives up, and the preset of 0x2240 is missing from the log.
    node_object(0x2190, 0x20);
    print.clear();
    EXPECT_EQ(pi_stepnet_init(&si, 0), ERR_POS_INSTR_INIT);
    EXPECT_EQ(log(), (Lines{"R 12 2190/0", "R 12 2194/0", "W 12 2194/0 20", "W 12 2194/0 16", "R 12 2190/0"}));
    const std::string text = print.text();
    // substr throws when its start lies beyond the end of the text, so the length is asserted
    // first. The 19 characters skipped are the stamp in front of the message.
    ASSERT_GE(text.size(), 20u);
    EXPECT_EQ(text.substr(19), " pi_stepnet_init: Error initializing: ERR_POS_INSTR_INIT\n") << text;
}

TEST_F(CanNodes, OpeningRefusals)
{
    stepnet(12, "12");
    si.instrBdType = IB_HVT;
    EXPECT_EQ(pi_stepnet_open(&si), ERR_WRONG_INSTR_BOARD);
    EXPECT_EQ(print.text(), "pi_stepnet_open: ERR_WRONG_INSTR_BOARD\n");
    si.instrBdType = IB_CAN;
    stepnet(11, "300");
    print.clear();
    EXPECT_EQ(pi_renishaw_stepnet_open(&si), ERR_INVALID_PARAM);
    // The node text is checked at opening, so a bad one leaves no handle behind.
    EXPECT_EQ(si.posInstrHandle, SI_HANDLE_CLOSED);
    EXPECT_NE(print.text().find("pi_renishaw_stepnet_open: ERR_INVALID_PARAM\n"), std::string::npos);
    // The instrument is valid again but has not been opened. Initialisation must refuse it before
    // any transfer, which the empty log confirms for the whole test.
    stepnet(12, "12");
    EXPECT_EQ(pi_stepnet_init(&si, 0), ERR_NO_POSITION_INSTR) << "not opened";
    EXPECT_TRUE(log().empty());
}

TEST_F(CanNodes, TheControllerReadsAStepnetNode)
{
    stepnet(12, "12", "0.5");
    double mm = 1;
    // No explicit opening is needed here: the controller opens and initialises the instrument on
    // its first reading. The count of 4 further down then gives 4 * 0.5 = 2.0 mm.
    ASSERT_EQ(pi_dmiCtrl_readPos(&si, PI_UNIT_MM, &mm), NO_ERROR) << print.text();
    EXPECT_EQ(mm, 0.0);
    node_object(0x2240, 4);
    ASSERT_EQ(pi_dmiCtrl_readPos(&si, PI_UNIT_MM, &mm), NO_ERROR);
    EXPECT_EQ(mm, 2.0) << "no direction sign";
    node_object(0x2190, 0x80);
    print.clear();
    EXPECT_EQ(pi_dmiCtrl_readPos(&si, PI_UNIT_MM, &mm), ERR_POS_INSTR_READ);
    EXPECT_EQ(print.text(), "pi_dmiCtrl::readStepnet - Error calling pi_stepnet_read_pos: ERR_POS_INSTR_READ\n"
                            "pi_dmiCtrl_readPos: ERR_POS_INSTR_READ\n"
                            "pi_dmiCtrl_readPos: ERR_POS_INSTR_READ\n");
}

// ---- HDX501 ----

TEST_F(CanNodes, Hdx501DeviceTexts)
{
    posinstr::set_instrument(&si, 8, "31");
    EXPECT_EQ(pi_hdx501_open(&si), ERR_INVALID_PARAM);
    EXPECT_EQ(print.text(), "First character of HDX501 device parameter is the chan_id; it must be '1' or '2'\n"
                            "Error opening HDX501: ERR_INVALID_PARAM\n");
    // With one character given, the second one is the terminating null, which fails the check for
    // '1', '2' or '3'.
    posinstr::set_instrument(&si, 8, "1");
    print.clear();
    EXPECT_EQ(pi_hdx501_open(&si), ERR_INVALID_PARAM);
    EXPECT_EQ(print.text(), "Second character of HDX501 device parameter is the chan_select; it must be '1', '2' or "
                            "'3'\nError opening HDX501: ERR_INVALID_PARAM\n");
    // A null pointer for the second value skips its check, so the text "1" that opening refused is
    // accepted here.
    uint8_t id = 0;
    EXPECT_EQ(hdx501_parse_device(&si, &id, nullptr), NO_ERROR) << "only the characters asked for";
    EXPECT_EQ(id, 1);
}

TEST_F(CanNodes, Hdx501ChecksAndPresetsTheChosenChannels)
{
    posinstr::set_instrument(&si, 8, "13");
    ASSERT_EQ(pi_hdx501_open(&si), NO_ERROR);
    ASSERT_EQ(pi_hdx501_init(&si, 0), NO_ERROR);
    // The status is checked before the presets, and a clean one means that flag 0 does not reset.
    // The device text "13" has both channels preset.
    EXPECT_EQ(log(), (Lines{"dmi status", "dmi preset 1 0", "dmi preset 2 0"}));
    // The two counts differ widely so that a mix-up shows: 256000 / 256 is 1000 wavelengths, or
    // 0.632992 mm, while 7 counts would be about 0.00002 mm.
    can_double::bus().dmi_count[1] = 256000;
    can_double::bus().dmi_count[2] = 7;
    double mm = 0;
    ASSERT_EQ(pi_hdx501_read_pos(&si, 1.0, &mm), NO_ERROR);
    EXPECT_NEAR(mm, 0.632992, 1e-12) << "channel 1 is read";
}

TEST_F(CanNodes, Hdx501ConditionsArePrinted)
{
    posinstr::set_instrument(&si, 8, "13");
    ASSERT_EQ(pi_hdx501_open(&si), NO_ERROR);
    can_double::bus().dmi_status = 1 | ((8 | 64) << 6);   // error; no reference; channel 1 velocity, overflow
    double mm = 5;
    EXPECT_EQ(pi_hdx501_read_pos(&si, 1.0, &mm), ERR_POS_INSTR_READ);
    // A failed HDX501 reading sets its output to 0.0, where the StepNet reading leaves the old
    // value. Callers must go by the status, since 0.0 is also a valid position.
    EXPECT_EQ(mm, 0.0);
    std::string text = print.text();
    for (const char *line : {" HDX501 general errors:\n\t\tNo reference signal present\n",
                             " HDX501 channel 1 errors:\n\t\tNo measurement signal present\n\t\tQuadrature velocity error\n"
                             "\t\tPosition overflow error\n",
                             " HDX501 channel 2 errors:\n\t\tNo measurement signal present\n"})
        EXPECT_NE(text.find(line), std::string::npos) << text;
    print.clear();
    EXPECT_EQ(pi_hdx501_init(&si, 0), ERR_POS_INSTR_INIT);
    EXPECT_EQ(can_double::bus().resets, 1) << "a failed quiet check resets the node";
    EXPECT_NE(print.text().find(" pi_hdx501_init: Error initializing HDX501: ERR_POS_INSTR_INIT\n"), std::string::npos);
}

TEST_F(CanNodes, Hdx501CaptureBuffer)
{
    posinstr::set_instrument(&si, 8, "11");
    ASSERT_EQ(pi_hdx501_open(&si), NO_ERROR);
    can_double::bus().capture = {512, 1024};
    can_double::bus().capture_count = 2;
    double mm[3] = {};
    ASSERT_EQ(pi_hdx501_read_capture_buffer(&si, 1.0, mm, 3), NO_ERROR);
    EXPECT_NEAR(mm[0], 2.0 * 632.992e-6, 1e-12);
    EXPECT_NEAR(mm[1], 4.0 * 632.992e-6, 1e-12);
    // Elements past the captured count are filled with HUGE_VAL, so they cannot pass for
    // positions.
    EXPECT_EQ(mm[2], HUGE_VAL);
    // Four captured values do not fit the array of three, and the reading is refused instead of
    // cut short. A count of zero is refused in the same way just below.
    can_double::bus().capture_count = 4;
    EXPECT_EQ(pi_hdx501_read_capture_buffer(&si, 1.0, mm, 3), ERR_POS_INSTR_READ);
    can_double::bus().capture_count = 0;
    EXPECT_EQ(pi_hdx501_read_capture_buffer(&si, 1.0, mm, 3), ERR_POS_INSTR_READ);
    EXPECT_EQ(pi_hdx501_read_capture_buffer(&si, 1.0, nullptr, 3), ERR_INVALID_PARAM);
    EXPECT_EQ(pi_hdx501_close(&si), NO_ERROR);
    EXPECT_EQ(si.posInstrHandle, SI_HANDLE_CLOSED);
}

// ---- through the motion wrapper ----

class QsxHdx501 : public CanNodes {
protected:
    void SetUp() override
    {
        CanNodes::SetUp();
        mci.handle = 42;
        mci.kind = MC_KIND_QSX;
        // Replaced after the base SetUp. This class has no TearDown of its own, so the base one,
        // with mc_reset_backend, runs after these tests too.
        mc_dispatch.get_type = [] { return uint32_t(MC_KIND_QSX); };
        posinstr::set_instrument(&si, 10, "13");
        si.motionCtrlInfo = &mci;
    }
    motionCtrlInfo mci{};
};

TEST_F(QsxHdx501, OpensOnTheControllersHandleAndReads)
{
    ASSERT_EQ(pi_qsx_hdx501_open(&si), NO_ERROR) << print.text();
    // The instrument takes over the motion controller's handle of 42 and has none of its own.
    EXPECT_EQ(si.posInstrHandle, 42);
    ASSERT_EQ(pi_qsx_hdx501_init(&si, 1), NO_ERROR) << print.text();
    // Flag 1 resets first. The home states are updated after that reset and before the channels
    // are preset to 0.
    EXPECT_EQ(g_wrapper.log, (Lines{"DmiReset", "home states", "SetDmiPreset 1 0", "SetDmiPreset 2 0"}));
    g_wrapper.count[1] = 256000;
    double mm = 0;
    si.posInstrDir = 25;
    si.posInstrIndex = 1.0;
    // Marks the instrument as initialised, since that was done by hand above. Otherwise the
    // controller would run its own first initialisation before this reading.
    si.posInstrInit = 1;
    ASSERT_EQ(pi_dmiCtrl_readPos(&si, PI_UNIT_MM, &mm), NO_ERROR) << print.text();
    EXPECT_NEAR(mm, 0.632992, 1e-12);
}

TEST_F(QsxHdx501, Refusals)
{
    mc_dispatch.get_type = [] { return uint32_t(MC_KIND_TESSIL); };
    EXPECT_EQ(pi_qsx_hdx501_open(&si), ERR_MC_WRONG_MC);
    mc_dispatch.get_type = [] { return uint32_t(MC_KIND_QSX); };
    mci.handle = MC_CLOSED;
    // The refusal before this one may have printed too; clearing leaves only the text of the
    // closed controller to compare.
    print.clear();
    EXPECT_EQ(pi_qsx_hdx501_open(&si), ERR_POS_INSTR_COMM);
    EXPECT_EQ(print.text(), "Cannot open QSX HDX501, QSX motion not available\n");
    mci.handle = 42;
    si.posInstrDevice = const_cast<char *>("41");
    print.clear();
    EXPECT_EQ(pi_qsx_hdx501_open(&si), ERR_INVALID_PARAM);
    EXPECT_EQ(print.text(), "First character of QSXHDX501 device parameter is the chan_id; it must be '1' or '2'\n"
                            "Error opening QSX HDX501: ERR_INVALID_PARAM\n");
    si.motionCtrlInfo = nullptr;
    EXPECT_EQ(pi_qsx_hdx501_open(&si), ERR_MC_NOT_AVAIL);
}

TEST_F(QsxHdx501, AWrapperWithoutTheGroup)
{
    ASSERT_EQ(pi_qsx_hdx501_open(&si), NO_ERROR);
    // The group is taken away after a successful opening, which shows that the reading looks it up
    // again and does not count on what opening found.
    g_wrapper.present = false;
    print.clear();
    double mm = 3;
    EXPECT_EQ(pi_qsx_hdx501_read_pos(&si, 1.0, &mm), ERR_MC_NOT_SUPPORTED_IN_DLL_VERSION);
    EXPECT_EQ(mm, 0.0);
    EXPECT_EQ(print.text(), "Support for motion DLL controlled DMI position instrument requires v1.5.1.17780 or "
                            "later of the motion DLL\n");
}

// The wrapper's count of what it returned is checked against the array it was given.
TEST_F(QsxHdx501, ACaptureCountAboveTheSizeIsRefused)
{
    ASSERT_EQ(pi_qsx_hdx501_open(&si), NO_ERROR);
    g_wrapper.size = 2;
    g_wrapper.returned = 2;
    double mm[4] = {};
    ASSERT_EQ(pi_qsx_hdx501_read_capture_buffer(&si, 1.0, mm, 4), NO_ERROR);
    EXPECT_NEAR(mm[1], 4.0 * 632.992e-6, 1e-12);
    EXPECT_EQ(mm[2], HUGE_VAL);
    // Three returned values against an announced size of 2 are refused although the array of four
    // could hold them. Below, a size of 5 is refused because it exceeds the array.
    g_wrapper.returned = 3;
    EXPECT_EQ(pi_qsx_hdx501_read_capture_buffer(&si, 1.0, mm, 4), ERR_POS_INSTR_READ);
    g_wrapper.size = 5;
    EXPECT_EQ(pi_qsx_hdx501_read_capture_buffer(&si, 1.0, mm, 4), ERR_POS_INSTR_READ) << "above the capacity";
    EXPECT_EQ(pi_qsx_hdx501_close(&si), NO_ERROR);
    EXPECT_EQ(si.posInstrHandle, SI_HANDLE_CLOSED);
}

}  // namespace
