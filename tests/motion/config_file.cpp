// The motion configuration file read from files: the keyword table, the defaults, the fields each
// kind of line fills, what the end of the file does (calibration PID sets and texts, pitches per
// millimetre, axis groups, the checks of every axis), and the exact message and line of each fault.
#include "motion/mc_config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/si_subrec.h"
#include "config/sysinfo.h"
#include "core/dirs.h"
#include "core/err.h"
#include "support/scratch.h"

namespace {

// Status starts at -1, not 0, because 0 is what a successful read returns; a result that was never
// filled in cannot pass for a success.
struct ReadResult {
    int32_t status = -1;
    std::string messages;
};

// Each test gets its own scratch folder, captured print and configuration, but the calibration
// records in si_records are global and outlive the test, so they are emptied both before and
// after. The tests compare messages exactly, which is why the set-up also deals with text that is
// printed only once.
class ConfigFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Records left filled by another test in the same process would feed their PID sets and
        // compensation texts into the configurations read here.
        for (sysInfo &si : si_records)
            si_free_record(&si);
        // With no calibration file named in record 0 the reader first reads the system's default
        // calibration, as the last test shows by freeing this text. Naming one keeps that step,
        // and its messages, out of the other tests.
        si_set_text(&si_records[0].calFile, "demo.cal");   // a calibration already read
        int32_t count = 0, index = 0;
        // The call is made for its side effect; count and index are not used. The clear in read()
        // comes before the reader runs, so it could not remove this text if the first look
        // happened inside a read.
        si_get_num_systems(&count, &index);   // the directories' first look prints the install folder
        print.clear();
        // The zeroes come first and the defaults go on top, so whatever the defaults do not set is
        // 0, such as the name of axis 6 or the encoder entry past the sixteenth.
        std::memset(&cfg, 0, sizeof cfg);
        mc_config_set_defaults(&cfg);
    }
    // The configuration holds texts of its own, such as the axis compensations, so it is released
    // explicitly and not just left to go out of scope.
    void TearDown() override
    {
        mc_config_free(&cfg);
        for (sysInfo &si : si_records)
            si_free_record(&si);
    }
    // Sends the text through a real file, so opening, line reading and line counting are tested
    // too. It does not reset cfg: a test that reads twice and wants the defaults again must
    // restore them itself, as the table of faults does.
    ReadResult read(const std::string &text)
    {
        const std::string path = dir / "motion.cfg";
        scratch::write_file(path, text);
        // Drops what earlier reads printed, so that the messages returned belong to this read
        // alone.
        print.clear();
        ReadResult r;
        r.status = mc_read_config_file(path.c_str(), &cfg);
        r.messages = print.text();
        return r;
    }
    static std::string fault(const char *code, int line)
    {
        return std::string("-***- ") + code + " in Line " + std::to_string(line) + " of configuration file -***-\n";
    }

    scratch::Dir dir;
    scratch::CapturePrint print;
    mc_config_t cfg{};
};

// Every keyword of the table in strcmp order: each is found (in any case) by its own token.
TEST_F(ConfigFile, EveryKeywordIsFoundByBisectionInAnyCase)
{
    std::vector<std::string> names;
    // A keyword's token is its index in the table, so this walk collects the names in table order,
    // and the first index past the end must give a null name.
    for (int32_t t = 0; t < MC_CFG_KEYWORDS; ++t) {
        ASSERT_NE(mc_config_keyword_name(t), nullptr) << t;
        names.push_back(mc_config_keyword_name(t));
    }
    EXPECT_EQ(mc_config_keyword_name(MC_CFG_KEYWORDS), nullptr);
    // The comparison is strict, so it rejects a duplicate as well as a wrong order. Bisection
    // relies on this: a keyword added out of order could be missed by the lookup although it is in
    // the table.
    for (size_t i = 1; i < names.size(); ++i)
        EXPECT_LT(std::strcmp(names[i - 1].c_str(), names[i].c_str()), 0) << names[i];
    for (int32_t t = 1; t < MC_CFG_KEYWORDS; ++t) {   // the first, "#", reads as a comment
        // A copy is needed because the lookup writes to the word it is given; names stays intact
        // for the comparison below.
        std::string lower = names[size_t(t)];
        for (char &c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(mc_config_lookup_keyword(lower.data()), t) << lower;
        EXPECT_EQ(lower, names[size_t(t)]) << "the word is upper-cased in place";
    }
    // These are writable arrays, not pointers to literals, since the lookup upper-cases in place.
    // "MULTI" begins with the keyword MULT, so it shows that a prefix is not enough for a match,
    // while "#whatever" shows that for a comment the first character is.
    char hash[] = "#", comment[] = "#whatever", empty[] = "", lf[] = "\nX", unknown[] = "MULTI";
    EXPECT_EQ(mc_config_lookup_keyword(hash), MC_CFG_COMMENT);
    EXPECT_EQ(mc_config_lookup_keyword(comment), MC_CFG_COMMENT);
    EXPECT_EQ(mc_config_lookup_keyword(empty), MC_CFG_END);
    EXPECT_EQ(mc_config_lookup_keyword(lf), MC_CFG_END);
    EXPECT_EQ(mc_config_lookup_keyword(unknown), MC_CFG_UNKNOWN);
}

// The check rewrites the letter through the pointer even when it refuses it: 'q' comes back as 'Q'
// with a false result. Lower-case 'r' has to survive because it is an axis name of its own,
// distinct from 'R'.
TEST_F(ConfigFile, AxisLettersKeepLowerCaseABAndRAndUpperCaseTheRest)
{
    const struct {
        char in, out;
        bool ok;
    } cases[] = {{'a', 'a', true}, {'b', 'b', true}, {'r', 'r', true}, {'x', 'X', true}, {'p', 'P', true},
                 {'T', 'T', true}, {'q', 'Q', false}, {'1', '1', false}};
    for (const auto &c : cases) {
        char letter = c.in;
        EXPECT_EQ(mc_config_is_axis_letter(&letter), c.ok) << c.in;
        EXPECT_EQ(letter, c.out) << c.in;
    }
}

TEST_F(ConfigFile, DefaultsAreTheControllersOwn)
{
    EXPECT_STREQ(cfg.name, "default");
    EXPECT_EQ(cfg.axis[0].name, 'X');
    EXPECT_EQ(cfg.axis[5].name, 'T');
    EXPECT_EQ(cfg.axis[6].name, '\0');
    EXPECT_EQ(cfg.axis[2].prog_accel, 10) << "Z accelerates more gently";
    EXPECT_EQ(cfg.axis[1].prog_accel, 50);
    EXPECT_EQ(cfg.axis[0].mult, 16);
    // This value marks an address that was not given. MOTOR_NUM derives an address in that case
    // but leaves an explicit one alone, as LinesFillTheirFields shows.
    EXPECT_EQ(cfg.servo[0].command_output_address, MC_CFG_NO_OUTPUT_ADDRESS);
    EXPECT_EQ(cfg.servo[0].deadband_size, 32);
    EXPECT_EQ(cfg.pid[3][1].velFfGain, 15050);
    EXPECT_EQ(cfg.enc_table[0].word[0], 0xC0C000u);
    // The eighth entry lies 0x38 = 7 * 8 above the first, which fits a step of 8 per entry.
    EXPECT_EQ(cfg.enc_table[7].word[0], 0xC0C038u);
    EXPECT_EQ(cfg.enc_table[8].type, 0u);
    EXPECT_EQ(cfg.enc_table[15].number, 16u);
    // Entries are numbered from 1, so index 15 holds number 16; index 16 lies past the numbered
    // ones and stays zero.
    EXPECT_EQ(cfg.enc_table[16].number, 0u);
    EXPECT_EQ(cfg.ljoystick[1], -1);
    EXPECT_EQ(cfg.divisors[0], 167);
}

// Values as the lines give them, including the keywords whose forms are their own.
TEST_F(ConfigFile, LinesFillTheirFields)
{
    // The blank line here stands before the first AXIS and is passed over, unlike one in the body,
    // which ends the file. The mixed-case keywords and the words after MAN_ACCEL's value must be
    // accepted as well.
    ReadResult r = read("# a header line, and CONFIG before the first AXIS does nothing\n"
                        "CONFIG early 9 9\n"
                        "\n"
                        "axis 0\n"
                        "CONFIG stage 2 7\n"
                        "got_axis 1\n"
                        "NAME x\n"
                        "PITCH_GEARRATIO 2 REVS_PER_MM\n"
                        "PROG_RATE 20000\n"
                        "MAN_ACCEL 300 trailing words are ignored\n"
                        "DEADBAND_SIZE 1.5\n"
                        "TRAVEL 0.5 -2 2\n"
                        "PID_PROP_GAIN fast -8388608\n"
                        "MOTOR_NUM 2\n"
                        "ZSTOP_DIR -1\n"
                        "LJOYSTICK -2 7\n"
                        "PERNIX y 5\n"
                        "JOYSTICK right_r\n"
                        "ENC_STEPS 0.05 MICRONS\n"
                        "AXIS 1\n"
                        "COMMAND_OUTPUT_ADDRESS 100\n"
                        "MOTOR_NUM 2\n"
                        "PITCH_GEARRATIO 2 RATIO\n"
                        "AXIS 2\n"
                        "PITCH_GEARRATIO 2 REVS_PER_IN\n");
    ASSERT_EQ(r.status, 0) << r.messages;
    EXPECT_EQ(r.messages, "");
    EXPECT_STREQ(cfg.name, "stage");
    EXPECT_EQ(cfg.version[0], 2);
    EXPECT_EQ(cfg.version[1], 7);
    EXPECT_EQ(cfg.axis[0].got_axis, 1);
    EXPECT_EQ(cfg.axis[0].name, 'X');
    // 2 revolutions per millimetre * 25.4 = 50.8 per inch. Axis 2 gives its 2 in REVS_PER_IN and
    // axis 1 as a RATIO, and both stay 2.
    EXPECT_FLOAT_EQ(cfg.pitch[0], 50.8f) << "revolutions per millimetre become revolutions per inch";
    EXPECT_FLOAT_EQ(cfg.pitch[1], 2.0f);
    EXPECT_FLOAT_EQ(cfg.pitch[2], 2.0f);
    EXPECT_EQ(cfg.servo[0].prog_rate32, 20000u);
    // 20000 would fit in 16 bits, so the 0 comes from a limit on the value and not from lost bits.
    // The 32-bit field keeps the full rate, and a value of 300, as for the manual acceleration,
    // goes into both fields.
    EXPECT_EQ(cfg.axis[0].prog_rate, 0) << "beyond the 16-bit field's limit";
    EXPECT_EQ(cfg.servo[0].man_accel32, 300u);
    EXPECT_EQ(cfg.axis[0].man_accel, 300);
    // The field counts in sixteenths: 1.5 * 16 = 24.
    EXPECT_EQ(cfg.servo[0].deadband_size, 24);
    EXPECT_FLOAT_EQ(cfg.travel[0][0], 0.5f);
    EXPECT_FLOAT_EQ(cfg.travel[0][1], -2.0f);
    // -8388608 is -2^23, the lowest signed 24-bit value, and is accepted; the table of faults has
    // 9999999, beyond 8388607, refused.
    EXPECT_EQ(cfg.pid[0][0].propGain, -8388608);
    // The address follows from the motor number as 0xBFFC + 8 * motor: for motor 2, 0xBFFC + 16 =
    // 0xC00C.
    EXPECT_EQ(cfg.servo[0].command_output_address, 0xC00Cu);
    EXPECT_EQ(cfg.servo[0].commutation_pos_addr, 0xC009u);
    EXPECT_EQ(cfg.servo[1].command_output_address, 100u) << "given before MOTOR_NUM, it stays";
    // The -1 of the file is held in an unsigned 16-bit field, so code comparing it with -1 must
    // allow for 0xFFFF.
    EXPECT_EQ(cfg.zstop_dir, 0xFFFF);
    EXPECT_EQ(cfg.ljoystick[0], -2);
    EXPECT_EQ(cfg.ljoystick[1], 7);
    // LJOYSTICK fills the left pair alone; the other pair keeps its default of -1.
    EXPECT_EQ(cfg.hjoystick[0], -1);
    // The file says 5, but the field is a flag and holds 1.
    EXPECT_EQ(cfg.pernix_y, 1);
    EXPECT_EQ(cfg.axis[0].joystick, 4);
    EXPECT_FLOAT_EQ(cfg.enc_steps[0], 0.05f);
}

// COPY takes another axis's settings but keeps the copying axis's motor addresses; later lines
// override what was copied.
TEST_F(ConfigFile, CopyTakesAnAxisAndLaterLinesOverrideIt)
{
    // MOTOR_NUM 3 stands before COPY on purpose: the address derived from it must survive the
    // copy, while NAME and MULT after the copy must win over the copied values.
    ReadResult r = read("AXIS 0\nGOT_AXIS 1\nSTEPS_PER_REV 200\nMICROSTEP 16\nTRAVEL 0 -2 2\nPID_INT_GAIN SLOW 9\n"
                        "MOTOR_NUM 1\nAXIS_COMP xcomp\n"
                        "AXIS 1\nMOTOR_NUM 3\nCOPY 0\nNAME Y\nMULT 20\n");
    ASSERT_EQ(r.status, 0) << r.messages;
    EXPECT_EQ(cfg.axis[1].name, 'Y');
    EXPECT_EQ(cfg.axis[1].got_axis, 1);
    EXPECT_EQ(cfg.steps_per_rev[1], 200);
    EXPECT_EQ(cfg.servo[1].microstep, 16);
    EXPECT_FLOAT_EQ(cfg.travel[1][2], 2.0f);
    EXPECT_EQ(cfg.pid[1][1].intGain, 9);
    EXPECT_EQ(cfg.axis[1].mult, 20);
    // The source axis keeps its own value: MULT 20 changes the copy, not axis 0.
    EXPECT_EQ(cfg.axis[0].mult, 16);
    EXPECT_EQ(cfg.servo[1].motor_num, 1) << "the servo settings are copied";
    // Motor 3 gives 0xBFFC + 24 = 0xC014. Axis 0, on motor 1, has 0xC004, and this is what a plain
    // copy of the servo settings would have left here.
    EXPECT_EQ(cfg.servo[1].command_output_address, 0xBFFCu + 8 * 3) << "but not the axis's own addresses";
    EXPECT_STREQ(cfg.axis_comp[0], "xcomp");
    EXPECT_EQ(cfg.axis_comp[1], nullptr) << "nor its compensation text";
}

// The calibration's PID sets and compensation texts fill in, by letter, what the file leaves out.
TEST_F(ConfigFile, TheCalibrationFillsInPidSetsAndCompensationsByLetter)
{
    sysInfo &si = si_records[0];
    // Zero-filled, so gains not set below read as 0. The record takes the block over, and the test
    // does not free it itself.
    auto *x = static_cast<pidValsInfo *>(std::calloc(1, sizeof(pidValsInfo)));
    x->fast.propGain = 11;
    x->slow.propGain = 22;
    si.pidVals[5] = x;   // A, B, P, R, T, X, Y, Z: X
    // The compensation texts use the same letter order as the PID sets, so index 5 is X and index
    // 7 is Z. Z gets a text but no PID set, to show that the two are filled in independently.
    si_set_text(&si.axisComp[5], "xcal");
    si_set_text(&si.axisComp[7], "zcal");
    ReadResult r = read("AXIS 0\nNAME r\nAXIS 1\nNAME X\nPID_DER_GAIN FAST 5\nAXIS_COMP own\nAXIS 2\nNAME Z\n");
    ASSERT_EQ(r.status, 0) << r.messages;
    EXPECT_EQ(cfg.axis[0].name, 'r');
    EXPECT_EQ(cfg.pid[0][0].propGain, 11) << "'r' takes the X entries";
    EXPECT_EQ(cfg.pid[0][1].propGain, 22);
    EXPECT_STREQ(cfg.axis_comp[0], "xcal");
    // The file gives axis 1 just a derivative gain, yet its proportional gain stays at the default
    // 700 and does not become the calibration's 11: one PID keyword keeps the whole set out, not
    // that one gain.
    EXPECT_EQ(cfg.pid[1][0].propGain, 700) << "a PID keyword in the file keeps the calibration's out";
    EXPECT_EQ(cfg.pid[1][0].derGain, 5);
    EXPECT_STREQ(cfg.axis_comp[1], "own");
    EXPECT_STREQ(cfg.axis_comp[2], "zcal");
    EXPECT_EQ(cfg.pid[2][0].propGain, 700) << "no PID block for Z in the calibration";
}

TEST_F(ConfigFile, AxesOfOneGroupValueShareTheFirstOnesNumber)
{
    ReadResult r = read("AXIS 1\nAXIS_GROUP 5\nAXIS 3\nAXIS_GROUP 5\n");
    ASSERT_EQ(r.status, 0) << r.messages;
    // The 5 from the file is not kept. Axes 1 and 3 share it, the first of them has index 1, so
    // both get 1 + 1 = 2; the other axes share the default value, whose first holder is axis 0,
    // and get 1.
    const uint16_t expected[8] = {1, 2, 1, 2, 1, 1, 1, 1};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(cfg.servo[i].axis_group, expected[i]) << i;
}

// Lines are read whole: a comment longer than any buffer stays one line; CR LF reads as LF.
TEST_F(ConfigFile, LongLinesAndCrLfAreOneLineEach)
{
    // If the long comment were cut at a buffer's end, its remainder would be read as a line
    // starting with x and refused as an unknown keyword.
    ReadResult r = read("AXIS 0\r\n# " + std::string(700, 'x') + "\r\nMULT 20\r\nNAME y\r\n");
    ASSERT_EQ(r.status, 0) << r.messages;
    EXPECT_EQ(cfg.axis[0].mult, 20);
    EXPECT_EQ(cfg.axis[0].name, 'Y');
}

// A blank line ends the body: what follows is never read, and the section before it is checked.
TEST_F(ConfigFile, ABlankLineEndsTheFile)
{
    // MULT 30 would change the value and NONSENSE would fail the read, so a status of 0 with 20
    // proves that neither was looked at.
    ReadResult r = read("AXIS 0\nMULT 20\n\nMULT 30\nNONSENSE\n");
    ASSERT_EQ(r.status, 0) << r.messages;
    EXPECT_EQ(cfg.axis[0].mult, 20);
    // A line of spaces counts as blank. GOT_LIMITS 1 after it would have satisfied home type 1, so
    // the failure shows that the check used the lines above the blank one alone.
    r = read("AXIS 0\nHOME_TYPE 1\n   \nGOT_LIMITS 1\n");
    EXPECT_EQ(r.status, ERR_CORRUPT_DATA_FILE);
    EXPECT_EQ(r.messages, fault("ERR_CORRUPT_DATA_FILE", 3)) << "the blank line is the last line read";
}

TEST_F(ConfigFile, EncoderTableLinesFillTheTableInTheirOrder)
{
    // The first line goes to entry 1, the second to entry 2 and so on. The trailing comment and
    // the UNKNOWN word with its value are passed over without a fault.
    ReadResult r = read("AXIS 0\nENC_TABLE PARALLEL_POS X ADDR 0x1234 SIZE 16 # a comment\n"
                        "ENC_TABLE 1/T SUM 1\nENC_TABLE EXPONENTIAL ADDR 010 MAX_CHANGE 5 FILTER 7 UNKNOWN 3\n");
    ASSERT_EQ(r.status, 0) << r.messages;
    EXPECT_EQ(cfg.enc_table[0].type, 6u);
    EXPECT_EQ(cfg.enc_table[0].words, 2u);
    EXPECT_EQ(cfg.enc_table[0].word[0], 0x601234u);
    // The size becomes a mask of that many bits: SIZE 16 gives 2^16 - 1 = 0xFFFF.
    EXPECT_EQ(cfg.enc_table[0].word[1], 0xFFFFu);
    EXPECT_EQ(cfg.enc_table[1].type, 1u);
    // With no ADDR the address comes from the entry's number: 0xBFF8 + 8 * 2 = 0xC008 for entry 2.
    // SUM 1 sets bit 16.
    EXPECT_EQ(cfg.enc_table[1].word[0], 0xBFF8u + 16 + (1u << 16));
    // A leading 0 makes the address octal, so 010 is 8, just as 0x makes it hexadecimal in the
    // first line.
    EXPECT_EQ(cfg.enc_table[2].word[0], 0xD00008u);
    EXPECT_EQ(cfg.enc_table[2].word[1], 5u);
    EXPECT_EQ(cfg.enc_table[2].word[2], 7u);
    EXPECT_EQ(cfg.enc_table[3].type, 0u) << "the table ends after its last line";
    EXPECT_EQ(cfg.enc_table[4].type, 3u) << "later defaults stay";

    mc_enc_entry_t e{};
    // The parser called directly does not number the entry; the caller must, because default
    // addresses depend on the number.
    e.number = 2;
    EXPECT_EQ(mc_config_parse_enc_table(&e, "INTEGRATED_ANALOG SIGNED 1 BIAS -1"), 0);
    EXPECT_EQ(e.word[0], 0x50C007u | (1u << 19));
    // The bias sits above the low 8 bits: -1 shifted left by 8 is 0xFFFFFF00.
    EXPECT_EQ(e.word[1], 0xFFFFFF00u);
    EXPECT_EQ(mc_config_parse_enc_table(&e, "FILTERED_PARALLEL_POS y ADDR 1 SIZE 24 SHIFT 1 FILTER 2"), 0);
    // SHIFT 1 sets bit 19, the same bit that SIGNED 1 sets in the analog entry above.
    EXPECT_EQ(e.word[0], 0x300001u | (1u << 19));
    EXPECT_EQ(e.word[1], 0xFFFFFFu) << "with SHIFT the size is not reduced";
}

// Each fault: its code, its exact lines, and the number of the last line read.
TEST_F(ConfigFile, FaultsNameTheirCodeAndLine)
{
    // A fault found in a line carries that line's number; a check made at the end of the file
    // counts one more, so two lines give 3. Some values would pass if narrowed: 70000 in 16 bits
    // is 4464, 65536 is 0. The two MEDIUM cases fix the order of the checks: with 9999999 the
    // range error comes before the one for the unknown speed word.
    const struct {
        const char *text;
        int32_t status;
        std::string messages;
    } cases[] = {
        {"# only a header\nMULT 5\n", ERR_PREMATURE_EOF, fault("ERR_PREMATURE_EOF", 3)},
        {"AXIS\n", ERR_CORRUPT_DATA_FILE, fault("ERR_CORRUPT_DATA_FILE", 1)},
        {"AXIS 8\n", ERR_PARAM_OUT_OF_RANGE, fault("ERR_PARAM_OUT_OF_RANGE", 1)},
        {"AXIS 3\nAXIS 3\n", ERR_CORRUPT_DATA_FILE, fault("ERR_CORRUPT_DATA_FILE", 2)},
        {"AXIS 3\nAXIS 1\nAXIS 3\n", ERR_CORRUPT_DATA_FILE, fault("ERR_CORRUPT_DATA_FILE", 3)},
        {"AXIS 0\nMULTIPLY 3\n", ERR_CORRUPT_DATA_FILE, fault("ERR_CORRUPT_DATA_FILE", 2)},
        {"AXIS 0\nMULT\n", ERR_CORRUPT_DATA_FILE, fault("ERR_CORRUPT_DATA_FILE", 2)},
        {"AXIS 0\nMULT ten\n", ERR_CORRUPT_DATA_FILE, fault("ERR_CORRUPT_DATA_FILE", 2)},
        {"AXIS 0\nMULT 1\n", ERR_PARAM_OUT_OF_RANGE, fault("ERR_PARAM_OUT_OF_RANGE", 2)},
        // Beyond the field's width: refused, never narrowed into something that passes.
        {"AXIS 0\nMULT 70000\n", ERR_PARAM_OUT_OF_RANGE, fault("ERR_PARAM_OUT_OF_RANGE", 2)},
        {"AXIS 0\nMICROSTEP 65536\n", ERR_PARAM_OUT_OF_RANGE, fault("ERR_PARAM_OUT_OF_RANGE", 2)},
        {"AXIS 0\nCAN_CLOSED_LOOP 256\n", ERR_PARAM_OUT_OF_RANGE, fault("ERR_PARAM_OUT_OF_RANGE", 2)},
        {"AXIS 0\nFOLLOW_WARN 4294967296\n", ERR_PARAM_OUT_OF_RANGE, fault("ERR_PARAM_OUT_OF_RANGE", 2)},
        {"AXIS 0\nHOME_ZERO 99999999999999999999\n", ERR_PARAM_OUT_OF_RANGE, fault("ERR_PARAM_OUT_OF_RANGE", 2)},
        {"AXIS 0\nHOME_LIMIT_POS 1e39\n", ERR_PARAM_OUT_OF_RANGE, fault("ERR_PARAM_OUT_OF_RANGE", 2)},
        {"AXIS 0\nGOT_AXIS -1\n", ERR_PARAM_OUT_OF_RANGE, fault("ERR_PARAM_OUT_OF_RANGE", 2)},
        {"AXIS 0\nCONFIG a_name_of_16chars 1 0\n", ERR_INVALID_PARAM, fault("ERR_INVALID_PARAM", 2)},
        {"AXIS 0\nCONFIG name 1\n", ERR_CORRUPT_DATA_FILE, fault("ERR_CORRUPT_DATA_FILE", 2)},
        {"AXIS 0\nNAME q\n", ERR_INVALID_PARAM, fault("ERR_INVALID_PARAM", 2)},
        {"AXIS 0\nENC_STEPS 0.01 MICRONS\n", ERR_PARAM_OUT_OF_RANGE, fault("ERR_PARAM_OUT_OF_RANGE", 2)},
        {"AXIS 0\nENC_STEPS 1 FURLONGS\n", ERR_INVALID_PARAM, fault("ERR_INVALID_PARAM", 2)},
        {"AXIS 0\nPITCH_GEARRATIO 1 PER_FOOT\n", ERR_INVALID_PARAM, fault("ERR_INVALID_PARAM", 2)},
        {"AXIS 0\nTRAVEL 0 2 1\n", ERR_INVALID_PARAM, fault("ERR_INVALID_PARAM", 2)},
        {"AXIS 0\nJOYSTICK MIDDLE\n", ERR_INVALID_PARAM, fault("ERR_INVALID_PARAM", 2)},
        {"AXIS 0\nPID_PROP_GAIN MEDIUM 5\n", ERR_CORRUPT_DATA_FILE, fault("ERR_CORRUPT_DATA_FILE", 2)},
        {"AXIS 0\nPID_PROP_GAIN MEDIUM 9999999\n", ERR_PARAM_OUT_OF_RANGE, fault("ERR_PARAM_OUT_OF_RANGE", 2)},
        {"AXIS 0\nPERNIX Z 1\n", ERR_CORRUPT_DATA_FILE, fault("ERR_CORRUPT_DATA_FILE", 2)},
        {"AXIS 0\nAF_SCALAR 0\n", ERR_PARAM_OUT_OF_RANGE, fault("ERR_PARAM_OUT_OF_RANGE", 2)},
        {"AXIS 0\nENC_AXIS_NUM 9\n", ERR_PARAM_OUT_OF_RANGE, fault("ERR_PARAM_OUT_OF_RANGE", 2)},
        {"AXIS 0\nCOPY 1\n", ERR_CORRUPT_DATA_FILE, fault("ERR_CORRUPT_DATA_FILE", 2)},
        {"AXIS 0\nCOPY 0\n", ERR_CORRUPT_DATA_FILE, fault("ERR_CORRUPT_DATA_FILE", 2)},
        // The checks at the end of the file count the read that found its end.
        {"AXIS 0\nHOME_TYPE 1\n", ERR_CORRUPT_DATA_FILE, fault("ERR_CORRUPT_DATA_FILE", 3)},
        {"AXIS 0\nNAME P\nGOT_AXIS 1\nGOT_ENCODER 1\n", ERR_CORRUPT_DATA_FILE, fault("ERR_CORRUPT_DATA_FILE", 5)},
        {"AXIS 0\nHOME_TYPE 4\nGOT_LIMITS 1\n", ERR_CORRUPT_DATA_FILE, fault("ERR_CORRUPT_DATA_FILE", 4)},
        {"AXIS 0\nENC_AXIS_NUM 1\n", ERR_CORRUPT_DATA_FILE, fault("ERR_CORRUPT_DATA_FILE", 3)},
        {"AXIS 0\nENC_AXIS_NUM 1\nAXIS 1\nHOME_TYPE 5\n", ERR_CORRUPT_DATA_FILE, fault("ERR_CORRUPT_DATA_FILE", 5)},
        // The encoder table's own lines.
        {"AXIS 0\nENC_TABLE PARALLEL_POS X ADDR 0x1234\n", ERR_CORRUPT_DATA_FILE,
         "Missing required information for PARALLEL_POS: SIZE\n" + fault("ERR_CORRUPT_DATA_FILE", 2)},
        {"AXIS 0\nENC_TABLE EXPONENTIAL\n", ERR_CORRUPT_DATA_FILE,
         "Missing required information for EXPONENTIAL: ADDR, MAX_CHANGE, FILTER\n" +
             fault("ERR_CORRUPT_DATA_FILE", 2)},
        {"AXIS 0\nENC_TABLE SIDEWAYS 1\n", ERR_INVALID_PARAM,
         "Invalid encoder type: SIDEWAYS\n" + fault("ERR_INVALID_PARAM", 2)},
        {"AXIS 0\nENC_TABLE 1/T\nENC_TABLE PARALLEL_BIT\n", ERR_CORRUPT_DATA_FILE,
         "PARALLEL_BIT must be on an ODD encoder.\n" + fault("ERR_CORRUPT_DATA_FILE", 3)},
        {"AXIS 0\nENC_TABLE PARALLEL_POS ADDR 1 SIZE 2\n", ERR_CORRUPT_DATA_FILE,
         "Expected an X or Y after PARALLEL_POS.\n" + fault("ERR_CORRUPT_DATA_FILE", 2)},
        {"AXIS 0\nENC_TABLE 1/T ADDR\n", ERR_CORRUPT_DATA_FILE,
         "Expected a value for ADDR.\n" + fault("ERR_CORRUPT_DATA_FILE", 2)},
        {"AXIS 0\nENC_TABLE 1/T ADDR 0x10000\n", ERR_CORRUPT_DATA_FILE,
         "Expected an Unsigned 16-Bit integer value for ADDR\n" + fault("ERR_CORRUPT_DATA_FILE", 2)},
        {"AXIS 0\nENC_TABLE PARALLEL_POS X ADDR 1 SIZE 25\n", ERR_PARAM_OUT_OF_RANGE,
         "Invalid size value.\n" + fault("ERR_PARAM_OUT_OF_RANGE", 2)},
    };
    for (const auto &c : cases) {
        // The order matters: freeing must come before the memset, which would wipe the pointers to
        // the texts still held. Without the reset, settings from one case could decide the outcome
        // of the next.
        mc_config_free(&cfg);
        std::memset(&cfg, 0, sizeof cfg);
        mc_config_set_defaults(&cfg);
        ReadResult r = read(c.text);
        EXPECT_EQ(r.status, c.status) << c.text;
        EXPECT_EQ(r.messages, c.messages) << c.text;
    }
}

TEST_F(ConfigFile, SeventeenEncoderLinesAreTooMany)
{
    std::string text = "AXIS 0\n";
    for (int i = 0; i < 17; ++i)
        text += "ENC_TABLE INCREMENTAL\n";
    ReadResult r = read(text);
    EXPECT_EQ(r.status, ERR_CORRUPT_DATA_FILE);
    EXPECT_EQ(r.messages, "Too many encoder table entries.\n" + fault("ERR_CORRUPT_DATA_FILE", 18));
}

// The accepted counterparts of the end-of-file faults above, which keep those checks from becoming
// too strict.
TEST_F(ConfigFile, ChecksThatPass)
{
    // Home type 3 passes without limit switches, where type 1 is refused.
    EXPECT_EQ(read("AXIS 0\nHOME_TYPE 3\nGOT_LIMITS 0\nGOT_DRIVER 0\n").status, 0);
    EXPECT_EQ(read("AXIS 0\nHOME_TYPE 2\nGOT_LIMITS 1\n").status, 0);
    // Taking its encoder from axis 1 is accepted for axis 0 here, while the table of faults
    // refuses it when axis 1 is not described or has home type 5.
    EXPECT_EQ(read("AXIS 0\nENC_AXIS_NUM 1\nAXIS 1\nHOME_TYPE 2\nGOT_LIMITS 1\n").status, 0);
}

TEST_F(ConfigFile, AFileThatCannotBeOpenedOrACalibrationThatCannotBeRead)
{
    const std::string missing = dir / "none.cfg";
    // Called directly because read() would create the file first. No line has been read, so the
    // message names the path and no line number.
    EXPECT_EQ(mc_read_config_file(missing.c_str(), &cfg), ERR_CANT_OPEN_FILE);
    EXPECT_EQ(print.text(), "-***- ERROR: Can't open file " + missing + " -***-\n");

    // Without a calibration read yet, the system's default one is read first; its failure is
    // reported at line 0.
    si_free_text(&si_records[0].calFile);
    // Points the search for the default calibration at the scratch folder, where none has been
    // written.
    scratch::Env config("WX_CONFIG_DIR", dir.path());
    // The text is valid in itself, so a failure can come from the calibration alone.
    ReadResult r = read("AXIS 0\n");
    EXPECT_NE(r.status, 0);
    // A search instead of an exact comparison, since the calibration's own reading may print lines
    // of its own before this report.
    EXPECT_NE(r.messages.find("in Line 0 of configuration file -***-\n"), std::string::npos) << r.messages;
}

}  // namespace
