// The Pernix board on the simulated register device: its configuration file with every error text
// and line number, the programming of the board, readings of one channel and of the average, the
// register faults, and the printouts that go only to a standard stream.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/err.h"
#include "core/hooks.h"
#include "motion/posinstr/pernix.h"
#include "posinstr_world.h"

namespace {

using posinstr::set_instrument;

// The fields after Channel are the number, the disabled flag, two more flags, resolution, filter,
// data rate, scale factor and label. Channel 1 is live, channel 2 is disabled and channel 3 has no
// line. The control words 0x4D, 0x200 and 0 expected by the tests below follow from these values,
// so a change here must be carried there.
const char kGoodFile[] = "# two channels\n"
                         "Version 3\n"
                         "Channel 1 0 0 0 2 3 1 1.0 Zaxis\n"
                         "Channel 2 1 0 0 0 0 0 1.0 spare\n";

// The parser is tested on its own, with no simulated board. GoogleTest builds a new fixture for
// each test, so config starts zeroed and the directory is not shared between tests.
class PernixFile : public ::testing::Test {
protected:
    // The default name makes a later call replace the earlier file. The path comes back by value,
    // so file(...).c_str() lasts just to the end of the full expression, which is long enough for
    // the parser call it is passed to.
    std::string file(const std::string &text, const char *name = "pernix.cfg")
    {
        scratch::write_file(dir / name, text);
        return dir / name;
    }
    scratch::Dir dir;
    pernixConfig config{};
    std::string error;
};

TEST_F(PernixFile, AGoodFile)
{
    ASSERT_EQ(pernix_read_config_file(file(kGoodFile).c_str(), &config, &error), NO_ERROR) << error;
    EXPECT_EQ(config.primary, 1u);
    EXPECT_EQ(config.average, 0u);
    const pernixChannel &c1 = config.channel[0];
    EXPECT_EQ(c1.id, 1u);
    EXPECT_EQ(c1.resolution, 2u);
    EXPECT_EQ(c1.filter, 3u);
    EXPECT_EQ(c1.data_rate, 1u);
    EXPECT_STREQ(c1.label, "Zaxis");
    EXPECT_EQ(config.channel[1].disabled, 1u);
    EXPECT_EQ(config.channel[2].id, 0u);
    // Resolution sits from bit 5, filter from bit 2 and data rate at the bottom: 2 << 5 is 0x40, 3
    // << 2 is 0x0C, and 1 makes 0x4D. A disabled channel programs 0x200, and a channel without a
    // line programs 0.
    EXPECT_EQ(pernix_control_word(config.channel[0]), 0x4D);
    EXPECT_EQ(pernix_control_word(config.channel[1]), 0x200);
    EXPECT_EQ(pernix_control_word(config.channel[2]), 0);
}

TEST_F(PernixFile, OptionsAveragesAndControlBits)
{
    // Keywords in other letter case and lines ending in CR LF must parse like the plain form. The
    // last line has a bare line feed, so both endings meet in one file.
    const std::string text = "version 2\r\n"
                             "DIAGOPTS 1 2 0 x 5\r\n"
                             "Channel 3 0 1 1 3 4 3 -2.5 far\r\n"
                             "AvgChannels 3 1\n";
    ASSERT_EQ(pernix_read_config_file(file(text).c_str(), &config, &error), NO_ERROR) << error;
    // The numbers before the x combine as 1, 2 and 0 to give 3; the 5 behind it is not taken.
    EXPECT_EQ(config.diag_opts, 3u) << "a word that is no number ends the list";
    EXPECT_EQ(config.average, 1u);
    EXPECT_EQ(config.channel[2].average, 1u);
    // AvgChannels marks channel 1 although the file has no Channel line for it, so the mark alone
    // does not show that a channel was configured.
    EXPECT_EQ(config.channel[0].average, 1u);
    EXPECT_EQ(config.primary, 3u);
    // The two flags of the line give 0x100 and 0x80, resolution 3 gives 3 << 5 = 0x60, and data
    // rate 3 fills the low two bits.
    EXPECT_EQ(pernix_control_word(config.channel[2]), 0x100 | 0x80 | 0x60 | 3) << "filter code 4 programs 0";
}

TEST_F(PernixFile, ErrorTexts)
{
    const std::string long_line = "# " + std::string(98, 'x') + "\n";   // 100 characters and its line feed
    struct Case {
        std::string text;
        std::string detail;
        std::string where;
    };
    const Case cases[] = {
        {"Channel 1 0 0 0 0 0 0 1.0 z\n", "The first non-comment line must be a Version statement.\r\n",
         "Error in line 1:\r\n  Channel 1 0 0 0 0 0 0 1.0 z\n"},
        {"# old\nVersion 1\n", "This program requires a version 2 or 3 configuration file.\r\n",
         "Error in line 2:\r\n  Version 1\n"},
        {"Version 3\nAvgChannels 4\n", "Invalid channel number 4.\r\n", "Error in line 2:\r\n  AvgChannels 4\n"},
        {"Version 3\n" + long_line, "Line longer than 99 characters\r\n", "Error in line 2\r\n"},
        {"Version 3\n\nSpeed 7\n", "Unrecognized token \"Speed\"\r\n", "Error in line 3:\r\n  Speed 7\n"},
    };
    for (const Case &c : cases) {
        const std::string path = file(c.text);
        EXPECT_EQ(pernix_read_config_file(path.c_str(), &config, &error), ERR_PERNIX_CONFIG) << c.text;
        // The whole text is compared while one error string serves all the cases, so the parser
        // must replace the previous message and not append to it.
        EXPECT_EQ(error, "Error reading PERNIX configuration file \"" + path + "\"\r\n" + c.detail + c.where);
    }
    // A line of 99 characters and its line feed is still a line.
    EXPECT_EQ(pernix_read_config_file(file("Version 3\n# " + std::string(97, 'x') + "\n").c_str(), &config, &error),
              NO_ERROR);
    const std::string missing = dir / "none.cfg";
    EXPECT_EQ(pernix_read_config_file(missing.c_str(), &config, &error), ERR_CANT_OPEN_FILE);
    EXPECT_EQ(error, "Cannot open PERNIX configuration file \"" + missing + "\"\r\n");
    EXPECT_EQ(pernix_read_config_file(nullptr, &config, &error), ERR_INVALID_PARAM);
}

TEST_F(PernixFile, AValueOutOfRangeNamesItsQuantity)
{
    // The 9 stands in the resolution field. The checks look for the quantity's name and the echoed
    // line, leaving the rest of the wording free.
    const std::string path = file("Version 3\nChannel 1 0 0 0 9 0 0 1.0 z\n");
    EXPECT_EQ(pernix_read_config_file(path.c_str(), &config, &error), ERR_PERNIX_CONFIG);
    EXPECT_NE(error.find("resolution"), std::string::npos) << error;
    EXPECT_NE(error.find("Error in line 2:\r\n  Channel 1 0 0 0 9 0 0 1.0 z\n"), std::string::npos) << error;
}

// ---- the board ----

class Pernix : public ::testing::Test {
protected:
    // The world must be up before its directory can take the configuration file. Type 4 selects
    // this driver, and the digit ending PERNIX1 picks the board numbered 1 in the world's text.
    void SetUp() override
    {
        ASSERT_TRUE(world.ok()) << world.error();
        scratch::write_file(world.dir() / "pernix.cfg", kGoodFile);
        config_path = world.dir() / "pernix.cfg";
        set_instrument(&si, 4, "PERNIX1");
        // The structure borrows the string's buffer, so config_path must not be reassigned while
        // si is in use. Tests change the file's contents through use_file instead.
        si.posInstrConfig = const_cast<char *>(config_path.c_str());
    }
    // Closing happens here because the world is still alive; the members are destroyed after
    // TearDown. The handle is tested first since some tests close the board themselves or never
    // get it open.
    void TearDown() override
    {
        if (si.posInstrHandle != SI_HANDLE_CLOSED)
            pi_pernix_close(&si);
    }
    // The driver reads the file when it opens the board, so new text takes effect at the next
    // pi_pernix_open.
    void use_file(const std::string &text) { scratch::write_file(config_path, text); }
    bool set(const char *name, double value) { return sim().device_set("RTIO1", name, value) == SIM_OK; }

    SimWorld world{"time_scale = 20.0\n[instrument]\n[stage]\n[[stage.axes]]\nname = \"z\"\n"
                   "[[devices]]\nmodel = \"Pernix\"\nboard = 1\n"};
    std::string config_path;
    scratch::CapturePrint print;
    sysInfo si{};
};

TEST_F(Pernix, InitialisationProgramsTheBoardInOrder)
{
    ASSERT_EQ(pi_pernix_open(&si), NO_ERROR) << print.text();
    // Clearing the log after opening leaves just the writes of the initialisation to compare.
    sim().log_clear("RTIO1");
    ASSERT_EQ(pi_pernix_init(&si), NO_ERROR) << print.text();
    // The 32-bit registers come first, then the control words of channels 1 to 3 at offsets 4, 8
    // and 12. The decimal 77 and 512 are the 0x4D and 0x200 of the parser test.
    EXPECT_EQ(sim_log_lines("RTIO1"), (std::vector<std::string>{"W32 0 8", "W32 16 0", "W32 20 0", "W32 24 0",
                                                                 "W32 28 448", "W16 4 77", "W16 8 512", "W16 12 0"}));
    const auto *st = static_cast<const pernixState *>(si.posInstrBuffer);
    EXPECT_EQ(st->control[0], 0x4D);
    EXPECT_EQ(st->control[1], 0x200);
    EXPECT_EQ(sim_state_value("RTIO1", "control1"), 0x4D);
}

TEST_F(Pernix, ACountOfSixtyFourThousandIsAWavelengthAThousandTimes)
{
    ASSERT_TRUE(set("offset1", 64000));
    ASSERT_EQ(pi_pernix_open(&si), NO_ERROR);
    ASSERT_EQ(pi_pernix_init(&si), NO_ERROR);
    // At 64 counts a wavelength, 64000 counts are 1000 wavelengths of 632.992 nm, or 0.632992 mm.
    // Channel 0 and the out-of-range 7 both fall back to the primary, here channel 1.
    for (uint32_t channel : {0u, 1u, 7u}) {
        double mm = 0;
        ASSERT_EQ(pi_pernix_read_pos(&si, channel, 1.0, &mm), NO_ERROR) << channel;
        EXPECT_NEAR(mm, 0.632992, 1e-9) << "channel " << channel << " reads the primary";
    }
    double mm = 0;
    EXPECT_EQ(pi_pernix_read_pos(&si, 2, 1.0, &mm), ERR_INVALID_PARAM) << "channel 2 is disabled";
    EXPECT_EQ(pi_pernix_read_pos(&si, 3, 1.0, &mm), NO_ERROR) << "channel 3 is not disabled";
}

TEST_F(Pernix, TheControllerReadsThePrimaryWithTheDirection)
{
    si.posInstrIndex = 1.0;
    double mm = 1;
    // The test never opens the board itself: the controller does so on this first reading.
    ASSERT_EQ(pi_dmiCtrl_readPos(&si, PI_UNIT_MM, &mm), NO_ERROR) << print.text();
    ASSERT_TRUE(set("offset1", 64000));
    ASSERT_EQ(pi_dmiCtrl_readPos(&si, PI_UNIT_MM, &mm), NO_ERROR);
    EXPECT_NEAR(mm, -0.632992, 1e-9);
    ASSERT_TRUE(set("zero", -1.0));   // the stage a millimetre higher to the board
    ASSERT_EQ(pi_dmiCtrl_readPos(&si, PI_UNIT_MM, &mm), NO_ERROR);
    // One count is 632.992 nm / 64, about 9.9e-6 mm, so the tolerance of 1e-5 allows for the
    // rounding of the simulated stage position to whole counts.
    EXPECT_NEAR(mm, -1.632992, 1e-5) << "within a count";
}

TEST_F(Pernix, ChannelConditionsAndRegisterFaults)
{
    ASSERT_EQ(pi_pernix_open(&si), NO_ERROR);
    ASSERT_EQ(pi_pernix_init(&si), NO_ERROR);
    ASSERT_TRUE(set("status1", 0x08));
    double mm = 7;
    EXPECT_EQ(pi_pernix_read_pos(&si, 1, 1.0, &mm), ERR_POS_INSTR_READ);
    // A failed reading leaves the caller's value alone, while the decoded conditions stay in the
    // state for inspection.
    EXPECT_EQ(mm, 7.0);
    const auto *st = static_cast<const pernixState *>(si.posInstrBuffer);
    EXPECT_EQ(st->chan[0].meas_lost, 1);
    EXPECT_EQ(st->chan[0].any_error, 1);
    EXPECT_EQ(st->gen.pll_locked, 1);
    // The lost signal is cleared first so that the next failure comes from the register fault
    // alone. That fault empties the stored count, and the reading after it succeeds without
    // reopening.
    ASSERT_TRUE(set("status1", 0));
    ASSERT_EQ(sim().fault("RTIO1", "register", 1, 1, 0, 4), SIM_OK);
    EXPECT_EQ(pi_pernix_read_pos(&si, 1, 1.0, &mm), ERR_RTIO);
    EXPECT_EQ(st->count[0], PERNIX_EMPTY_COUNT);
    EXPECT_EQ(pi_pernix_read_pos(&si, 1, 1.0, &mm), NO_ERROR);
}

TEST_F(Pernix, TheAverageOfTheChosenChannels)
{
    use_file("Version 3\nChannel 1 0 0 0 0 0 0 1.0 a\nChannel 3 0 0 0 0 0 0 2.0 b\nAvgChannels 1 3\n");
    ASSERT_TRUE(set("offset1", 64000));
    ASSERT_TRUE(set("offset3", 128000));
    ASSERT_EQ(pi_pernix_open(&si), NO_ERROR) << print.text();
    ASSERT_EQ(pi_pernix_init(&si), NO_ERROR);
    double mm = 0;
    ASSERT_EQ(pi_pernix_read_pos(&si, 0, 1.0, &mm), NO_ERROR);
    // Channel 1 gives 0.632992 mm. Channel 3 has twice the counts and a scale factor of 2, so four
    // times as much, and the mean is 1.58248 mm.
    EXPECT_NEAR(mm, (0.632992 + 2 * 2 * 0.632992) / 2, 1e-9);
    ASSERT_TRUE(set("status3", 0x80));
    // One bad member fails the whole average, with a code of its own instead of the single
    // channel's ERR_POS_INSTR_READ.
    EXPECT_EQ(pi_pernix_read_pos(&si, 0, 1.0, &mm), ERR_DMI_CANNOT_AVERAGE_READINGS);
    pi_pernix_close(&si);

    use_file("Version 3\nChannel 1 0 0 0 0 0 0 1.0 a\nChannel 3 1 0 0 0 0 0 2.0 b\nAvgChannels 1 3\n");
    ASSERT_EQ(pi_pernix_open(&si), NO_ERROR);
    // Opening accepts such a file; the refusal comes at the reading. Channel 3 still has its bad
    // status from above, yet the disabled flag decides the answer.
    EXPECT_EQ(pi_pernix_read_pos(&si, 0, 1.0, &mm), ERR_INVALID_PARAM) << "a disabled channel in the average";
    pi_pernix_close(&si);
    use_file("Version 3\nChannel 1 0 0 0 0 0 0 1.0 a\nAvgChannels\n");
    ASSERT_EQ(pi_pernix_open(&si), NO_ERROR);
    EXPECT_EQ(pi_pernix_read_pos(&si, 0, 1.0, &mm), ERR_INVALID_PARAM) << "no channel in the average";
}

TEST_F(Pernix, OpeningFailures)
{
    si.posInstrDevice = const_cast<char *>("PERNIX");
    EXPECT_EQ(pi_pernix_open(&si), ERR_INVALID_PARAM);
    si.posInstrDevice = const_cast<char *>("PERNIX7");
    EXPECT_EQ(pi_pernix_open(&si), ERR_CANT_OPEN_FILE) << "no board 7";
    si.posInstrDevice = const_cast<char *>("PERNIX1");
    use_file("Version 4\n");
    EXPECT_EQ(pi_pernix_open(&si), ERR_PERNIX_CONFIG);
    // An open that fails on the configuration must leave no handle and no buffer behind, which is
    // why the init below finds no instrument.
    EXPECT_EQ(si.posInstrHandle, SI_HANDLE_CLOSED);
    EXPECT_EQ(si.posInstrBuffer, nullptr);
    const std::string text = print.text();
    EXPECT_NE(text.find("\"PERNIX\" does not end with a digit\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("This program requires a version 2 or 3 configuration file.\r\nError in line 1:\r\n  Version 4\n"
                        "Error opening PERNIX: ERR_PERNIX_CONFIG\r\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(pi_pernix_init(&si), ERR_NO_POSITION_INSTR);
    si.posInstrType = 3;
    EXPECT_EQ(pi_pernix_open(&si), ERR_INVALID_PARAM);
    EXPECT_EQ(pi_pernix_open(nullptr), ERR_SYS_INFO_NOT_AVAIL);
}

TEST(PernixScenario, BoardZeroIsTheDunlinsOwn)
{
    // The device entry gives no board number, which counts as 0 and collides with the Dunlin's
    // own. The world is built without the fixture because its start is meant to fail.
    SimWorld world("[instrument]\nboard = \"Dunlin\"\n[[devices]]\nmodel = \"Pernix\"\n");
    EXPECT_FALSE(world.ok());
    EXPECT_NE(world.error().find("a Pernix board beside the Dunlin board needs a 'board' number other than 0"),
              std::string::npos)
        << world.error();
}

// The status printouts go to the print hook's stream when that is a standard stream; the
// console's hook gets the error lines only.
TEST_F(Pernix, PrintoutsGoOnlyToAStandardStream)
{
    use_file(std::string(kGoodFile) + "DiagOpts 1 2\n");
    ASSERT_EQ(pi_pernix_open(&si), NO_ERROR);
    ASSERT_TRUE(set("status1", 0x08));
    print.clear();
    ASSERT_EQ(pi_pernix_init(&si), NO_ERROR);
    double mm = 0;
    EXPECT_EQ(pi_pernix_read_pos(&si, 1, 1.0, &mm), ERR_POS_INSTR_READ);
    EXPECT_EQ(print.text(), "Error reading PERNIX channel 1: ERR_POS_INSTR_READ\r\n");

    // The hook is global, so it is put back before the text is checked. Nothing in between can
    // return early and leave it changed for later tests.
    const u_print_fn saved = u_print_hook;
    u_print_hook = print_stderr;
    testing::internal::CaptureStderr();
    // The results were checked in the first pass; this second pass on the same open board is made
    // for its output.
    pi_pernix_init(&si);
    pi_pernix_read_pos(&si, 1, 1.0, &mm);
    const std::string out = testing::internal::GetCapturedStderr();
    u_print_hook = saved;
    EXPECT_NE(out.find("PERNIX configuration:\r\n  Diag Opts     = 1 2\r\n  Prim Chan ID  = 1\r\nChannel 1:\r\n"
                       "  Chan ID       = 1\r\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("  Scale Factor  = 1\r\n  Label         = \"Zaxis\"\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Error reading PERNIX channel 1: ERR_POS_INSTR_READ\r\nPERNIX channel 1 status:\r\n"
                       "  Chan ID         = 1\r\n  Disabled        = 0\r\n  PLL Error       = 0\r\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("  Meas Sig Lost   = 1\r\n  Ref Sig Lost    = 0\r\n  Phase Overflow  = 0\r\n"
                       "  Sig Strength    = 1000\r\nPERNIX general status:\r\n  Int Pending     = 0\r\n"),
              std::string::npos)
        << out;
}

}  // namespace
