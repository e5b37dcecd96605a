// The TFX materials file on disk: its bounds (bytes, materials) and what may stand in its place, heading, comments and material fields with their ranges, the
// error messages with their help, the stops, the table that replaces the old one, and the
// magnification check.
#include "config/tfx_material.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <string>

#include "config/si_subrec.h"
#include "core/err.h"
#include "core/hooks.h"
#include "support/failing_alloc.h"
#include "support/lonely_fifo.h"
#include "support/scratch.h"

namespace {

const char kHead[] = "## Quanstel TFX Materials File - Format 1\n";
const char kAl[] = "\"Aluminum\"  23.0 85.0 0.035766 0 0 0 0  # 606\n";

class Materials : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (head.table)
            u_free_hook(head.table);
    }
    int32_t read(const std::string &text)
    {
        scratch::write_file(path, text);
        print.clear();
        return tfx_read_materials_file(path.c_str(), &head);
    }
    // The message as printed after the reading line.
    std::string errors() const
    {
        std::string out = print.text();
        size_t nl = out.find('\n');
        return nl == std::string::npos ? out : out.substr(nl + 1);
    }

    scratch::Dir dir;
    std::string path = dir / "TfxMaterials.txt";
    scratch::CapturePrint print;
    tfx_mag_head_t head{};
};

}  // namespace

// Comment lines are read past and not kept: the table holds the materials alone, in file order,
// each with the comment of its own line.
TEST_F(Materials, GoodFileGivesTheMaterialsInOrderAndNoCommentRecords)
{
    ASSERT_EQ(read(std::string("# before the heading\n") + kHead + "## skipped\n" + "# between\n" + kAl +
                   "'Two words' * ? -6.2831 6.2831 0 0 1\n"),
              0)
        << print.text();
    EXPECT_EQ(print.text(), "Reading TFX materials file \"" + path + "\"\n");
    ASSERT_EQ(head.count, 2);
    EXPECT_EQ(head.table[0].index, 0);
    EXPECT_STREQ(head.table[0].Name, "Aluminum");
    EXPECT_DOUBLE_EQ(head.table[0].N, 23.0);
    EXPECT_DOUBLE_EQ(head.table[0].PCOR, 0.035766);
    EXPECT_STREQ(head.table[0].Comment, "# 606");
    EXPECT_EQ(head.table[1].index, 1);
    EXPECT_STREQ(head.table[1].Name, "Two words");
    EXPECT_TRUE(std::isinf(head.table[1].N));
    EXPECT_TRUE(std::isinf(head.table[1].K));
    EXPECT_DOUBLE_EQ(head.table[1].Disper[3], 1.0);
    // The record after the last is all zero.
    EXPECT_EQ(head.table[2].index, 0);
    EXPECT_EQ(head.table[2].Name[0], 0);
}

// A file of countless comment lines within the bound reads to a table of its materials alone (no
// record per comment is kept); one byte over the calibration file's bound is refused before it is
// read, naming the file; a UTF-8 byte-order mark before the heading is read past.
TEST_F(Materials, AFileIsBoundedAsTheCalibrationFileAndItsCommentsAreNotKept)
{
    std::string comments;
    const std::string comment = "# a comment line of the materials file, kept by nobody\n";
    while (comments.size() + comment.size() < size_t(4) << 20)
        comments += comment;
    ASSERT_EQ(read(kHead + comments + kAl + comments), 0) << print.text();
    EXPECT_EQ(head.count, 1);
    EXPECT_STREQ(head.table[0].Name, "Aluminum");

    // Exactly the bound: long comment lines, the last one shorter.
    std::string huge = kHead + std::string(kAl);
    const std::string long_comment = "#" + std::string(198, '.') + "\n";
    while (huge.size() + long_comment.size() <= size_t(TFX_MATLS_FILE_MAX))
        huge += long_comment;
    huge += "#" + std::string(size_t(TFX_MATLS_FILE_MAX) - huge.size() - 2, '.') + "\n";
    ASSERT_EQ(huge.size(), size_t(TFX_MATLS_FILE_MAX));
    ASSERT_EQ(read(huge), 0) << "the bound itself is read";
    huge += '\n';
    EXPECT_EQ(read(huge), ERR_CANT_OPEN_FILE);
    EXPECT_EQ(print.text(), "Cannot open TFX materials file \"" + path + "\"\nNot reading \"" + path +
                                "\": it is larger than 16777216 bytes\n");
    EXPECT_STREQ(head.table[0].Name, "Aluminum") << "the old table is kept";

    EXPECT_EQ(read("\xEF\xBB\xBF" + std::string(kHead) + kAl), 0) << print.text();
}

// A long file costs in proportion to its length: the table of 60,000 materials grows by a share of
// itself, a few times for each doubling of the count, never once every few materials (a request past
// that is refused, so a table that grows by a fixed step fails at once instead of copying itself
// thousands of times). The table's bound is the numbers a record's index holds: 65,535 materials are
// read, indexed 0 to 65,534 in file order (65,535 marked a comment record); one more refuses the
// file, saying so, and the old table is kept.
TEST_F(Materials, SixtyFiveThousandFiveHundredThirtyFiveMaterialsAreReadAndOneMoreIsRefused)
{
    auto file_of = [](int materials) {
        std::string text = kHead;
        for (int i = 0; i < materials; ++i)
            text += "\"M" + std::to_string(i) + "\" 1 0 0 0 0 0 0\n";
        return text;
    };
    const int many = 60000;
    const long growths = 2 * std::lround(std::log2(double(many)));
    {
        testalloc::FailingAlloc counting(growths);
        ASSERT_EQ(read(file_of(many)), 0) << "the table grew more than " << growths << " times for " << many
                                          << " materials\n" << errors();
    }
    EXPECT_EQ(head.count, many);
    EXPECT_EQ(head.table[many - 1].index, many - 1);

    const int most = int(TFX_COMMENT_INDEX);
    ASSERT_EQ(read(file_of(most)), 0) << errors();
    EXPECT_EQ(errors(), "");
    ASSERT_EQ(head.count, most);
    EXPECT_EQ(head.table[most - 1].index, most - 1);
    EXPECT_EQ(std::string(head.table[most - 1].Name), "M" + std::to_string(most - 1));
    EXPECT_EQ(head.table[most].Name[0], 0) << "the all-zero record after the last";
    const tfx_material_t *old = head.table;

    EXPECT_EQ(read(file_of(most + 1)), ERR_TFX_CORRUPT_MATLS_FILE);
    EXPECT_EQ(errors(), "Error(s) reading TFX materials file:\n\tMore than 65535 material specs\n\tError in line " +
                            std::to_string(most + 2) + "\n");
    EXPECT_EQ(head.table, old) << "the old table is kept";
    EXPECT_EQ(head.count, most);
}

// A FIFO (no writer) or a link to a device in the file's place is refused at once, naming it.
TEST_F(Materials, AFifoOrADeviceIsRefusedAtOnce)
{
    lonely_fifo::Watchdog watchdog;
    const std::string fifo = dir / "fifo.txt";
    ASSERT_TRUE(lonely_fifo::make(fifo));
    const std::string zero = dir / "zero.txt";
    ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
    for (const std::string &name : {fifo, zero}) {
        print.clear();
        EXPECT_EQ(tfx_read_materials_file(name.c_str(), &head), ERR_CANT_OPEN_FILE) << name;
        EXPECT_EQ(print.text(), "Cannot open TFX materials file \"" + name + "\"\nNot reading \"" + name +
                                    "\": it is no regular file (a FIFO or a device is never read)\n");
    }
}

TEST_F(Materials, FieldRangesAndLineErrors)
{
    struct Case {
        std::string line;
        bool good;
        std::string message;
    } cases[] = {
        {"\"A\" 100 0 0 0 0 0 0", true, ""},
        {"\"A\" 100.5 0 0 0 0 0 0", false, "\tInvalid N value \"100.5\" (field 2)\n"},
        {"\"A\" 1 0 6.2831 0 0 0 0", true, ""},
        {"\"A\" 1 0 6.3 0 0 0 0", false, "\tInvalid PCOR value \"6.3\" (field 4)\n"},
        {"\"A\" 1 0 0 0 0 0", false, "\tMissing Disper[3] value (field 8)\n"},
        {"\"A\" 1x 0 0 0 0 0 0", false, "\tInvalid N value \"1x\" (field 2)\n"},
        {"\"A\" 1 0 0 0 0 0 0 extra", false, "\tUnexpected token \"extra\" (field 9)\n"},
        {"\"" + std::string(20, 'n') + "\" 1 0 0 0 0 0 0", true, ""},
        {"\"" + std::string(21, 'n') + "\" 1 0 0 0 0 0 0", false, "\tInvalid Name value \"\"nnnnnnnnnnnnnnnnnnnnn\"\" (field 1)\n"},
        {"Unquoted 1 0 0 0 0 0 0", false, "\tInvalid Name value \"Unquoted\" (field 1)\n"},
    };
    for (const Case &c : cases) {
        int32_t status = read(std::string(kHead) + kAl + c.line + "\n");
        EXPECT_EQ(status, 0) << c.line;
        if (c.good) {
            EXPECT_EQ(head.count, 2) << c.line;
            EXPECT_EQ(errors(), "") << c.line;
            continue;
        }
        EXPECT_EQ(head.count, 1) << c.line;
        std::string out = errors();
        EXPECT_EQ(out.rfind("Error(s) reading TFX materials file:\n" + c.message, 0), 0u) << c.line << "\n" << out;
        EXPECT_NE(out.find("\tError in line 3:\n  " + c.line + "\n"), std::string::npos) << out;
        EXPECT_NE(out.find("Accepted 1 of 2 material specs\n"), std::string::npos) << out;
    }
    read(std::string(kHead) + "\"A\" 1 0 6.3 0 0 0 0\n");
    EXPECT_NE(errors().find("\t\tThe PCOR value must be a number\n\tgreater than or equal to -6.28319 and\n"
                            "\tless than or equal to 6.28319\n"),
              std::string::npos)
        << errors();
}

TEST_F(Materials, FatalErrorsKeepTheOldTable)
{
    ASSERT_EQ(read(std::string(kHead) + kAl), 0);
    tfx_material_t *old = head.table;
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {"## Quanstel TFX Materials File - Format 2\n" + std::string(kAl),
         "Error(s) reading TFX materials file:\n\tFile format 2 is not supported\n"},
        {"# Quanstel TFX Materials File\n", "Error(s) reading TFX materials file:\n\tHeading is missing a file format specification\n"},
        {std::string(kAl), "Error(s) reading TFX materials file:\n\tMissing heading\nNo acceptable material specs found\n"},
        {std::string(kHead) + std::string(201, 'x') + "\n",
         "Error(s) reading TFX materials file:\n\tLine longer than 200 characters\n\tError in line 2\n"
         "No acceptable material specs found\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(read(c.text), ERR_TFX_CORRUPT_MATLS_FILE) << c.text;
        EXPECT_EQ(errors().rfind(c.message, 0), 0u) << errors();
        EXPECT_EQ(errors().find("Sample line"), std::string::npos);
        EXPECT_EQ(head.table, old);
    }
}

TEST_F(Materials, ElevenBadLinesStopTheReading)
{
    std::string text = std::string(kHead) + kAl;
    for (int i = 0; i < 12; ++i)
        text += "\"B\" 200 0 0 0 0 0 0\n";
    EXPECT_EQ(read(text), ERR_TFX_CORRUPT_MATLS_FILE);
    std::string out = errors();
    EXPECT_NE(out.find("Too many errors reading TFX materials file\n"), std::string::npos);
    EXPECT_EQ(out.find("Error in line 14"), std::string::npos);
    EXPECT_NE(out.find("Error in line 13"), std::string::npos);
}

TEST_F(Materials, NoMaterialShowsTheHelp)
{
    for (const std::string &text : {std::string(), std::string(kHead) + "# only a comment\n"}) {
        EXPECT_EQ(read(text), ERR_TFX_CORRUPT_MATLS_FILE);
        std::string expected = std::string("No acceptable material specs found\n") +
                               "File heading (required):\n\n## Quanstel TFX Materials File - Format 1\n" +
                               "Line format description:\n\n" + tfx_materials_format_text() + "\n" +
                               "Sample line:\n\n\"Aluminum\"              023.000000  085.000000  00.035766  "
                               "00.000000  00.000000  00.000000  00.000000  # 606\n\n";
        EXPECT_EQ(errors(), expected);
    }
    EXPECT_EQ(std::string(tfx_materials_format_text()).rfind("##\n## Name      = Material name in quotes (up to 20 chars)\n"
                                                            "## N         = N [0,100]\n", 0),
              0u);
}

TEST_F(Materials, ArgumentsAndMissingFile)
{
    EXPECT_EQ(tfx_read_materials_file(nullptr, &head), ERR_INVALID_PARAM);
    EXPECT_EQ(tfx_read_materials_file("", &head), ERR_INVALID_PARAM);
    EXPECT_EQ(tfx_read_materials_file(path.c_str(), nullptr), ERR_INVALID_PARAM);
    EXPECT_EQ(tfx_read_materials_file(path.c_str(), &head), ERR_CANT_OPEN_FILE);
    EXPECT_EQ(print.text(), "Cannot open TFX materials file \"" + path + "\"\n");
}

TEST(TfxMagnifications, CalibratedMagnificationsMapToAllowedPlaces)
{
    scratch::CapturePrint print;
    sysInfo si{};
    tfxInfo tfx{};
    si.nMags = 2;
    si.nomMag[0] = 1.0004;
    si.nomMag[1] = 4.0;
    EXPECT_EQ(tfx_check_magnifications(&si, &tfx), 0);
    EXPECT_EQ(tfx.magIndex[0], 1);
    EXPECT_EQ(tfx.magIndex[1], 3);
    EXPECT_EQ(tfx.magIndex[2], -1);
    si.nomMag[1] = 2.0;
    EXPECT_EQ(tfx_check_magnifications(&si, &tfx), ERR_TFX_INVALID_MAGNIFICATION);
    EXPECT_EQ(print.text(), "Magnification 2.0 is not allowed on an TFX system\n");
    EXPECT_EQ(tfx.magIndex[0], 1);
    EXPECT_EQ(tfx_check_magnifications(nullptr, &tfx), ERR_SYS_INFO_NOT_AVAIL);
    EXPECT_EQ(tfx_check_magnifications(&si, nullptr), ERR_TFX_NO_TFX_INFO);
}
