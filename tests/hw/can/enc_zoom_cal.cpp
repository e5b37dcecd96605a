// The HVT encoded zoom: its calibration file read, refused line by line, loaded again only when it
// changed; and its bring-up on node 64 (firmware, motion mode, limits, backlash).
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "config/enc_zoom.h"
#include "config/si_enums.h"
#include "core/err.h"
#include "core/matrix.h"
#include "core/text_line.h"
#include "hw/can/can_bridge_lib.h"
#include "hw/can/can_event_codes.h"
#include "hw/can/enc_zoom_can.h"
#include "support/can_world.h"
#include "support/scratch.h"

namespace {

using scratch::CapturePrint;

// One vector serves every read in a test and is freed at the end, whether the reads succeeded or
// not.
struct CalFile : ::testing::Test {
    scratch::Dir dir;
    mt_vector_t pairs{};
    void SetUp() override { mt_init_pairs(&pairs); }
    void TearDown() override { mt_free_pairs(&pairs); }
    std::string write(const std::string &name, const std::string &text)
    {
        const std::string path = dir / name;
        // Binary mode keeps CR LF exactly as the test wrote it. The unnamed stream closes at the
        // end of the statement, so the file is complete before its path is handed to the reader; a
        // second write under the same name replaces the first.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

TEST_F(CalFile, PairsWithBlankOrCommaParse)
{
    // The bodies mix the separators and line ends, and the last one has no line end after its
    // final pair. The heading before them is passed over, not parsed.
    for (const char *body : {"100 1.0\n200 2.0\n", "100,1.0\n200, 2.0\r\n", "100, 1.0\r\n200,2.0"}) {
        const std::string path = write("zoom.txt", std::string("Position Magnification\n") + body);
        std::string error;
        ASSERT_EQ(hvt_enc_zoom_read_cal_file(path.c_str(), &pairs, &error), NO_ERROR) << error;
        // Still 2 on the later rounds, though the vector is reused: each read replaces the pairs
        // and does not add to them.
        ASSERT_EQ(pairs.count, 2u);
        // The vector holds untyped data; x is the position and y the magnification.
        const auto *p = static_cast<const mt_pair_t *>(pairs.data);
        EXPECT_EQ(p[0].x, 100.0f);
        EXPECT_EQ(p[1].y, 2.0f);
    }
}

// Blank lines hold no pair and are passed over, as in the PIFOC information file: one left at the
// end by an editor, one between the pairs, one of spaces and tabs, one ended by CR LF. A fault after
// them is still named by its own line's number.
TEST_F(CalFile, BlankLinesArePassedOver)
{
    for (const char *body : {"100 1.0\n200 2.0\n\n", "100 1.0\n\n200 2.0\n", "100 1.0\n \t \n200 2.0\n",
                             "100 1.0\r\n\r\n200 2.0\r\n\r\n"}) {
        SCOPED_TRACE(body);
        const std::string path = write("zoom.txt", std::string("Position Magnification\n") + body);
        std::string error;
        ASSERT_EQ(hvt_enc_zoom_read_cal_file(path.c_str(), &pairs, &error), NO_ERROR) << error;
        ASSERT_EQ(pairs.count, 2u);
        const auto *p = static_cast<const mt_pair_t *>(pairs.data);
        EXPECT_EQ(p[0].x, 100.0f);
        EXPECT_EQ(p[1].x, 200.0f);
        EXPECT_EQ(p[1].y, 2.0f);
    }
    const std::string path = write("zoom.txt", "Position Magnification\n100 1.0\n\n\n50 2.0\n");
    std::string error;
    EXPECT_EQ(hvt_enc_zoom_read_cal_file(path.c_str(), &pairs, &error), ERR_HVT_ENC_ZOOM_INVALID_CAL_FILE);
    EXPECT_NE(error.find(" Error in line 5: \n  50 2.0 \n"), std::string::npos) << error;
}

TEST_F(CalFile, EachFaultHasItsMessage)
{
    // A fault in one pair names its line; a wrong number of pairs belongs to no line, so
    // names_line is false for it. Equal neighbours are refused like falling ones, as in the second
    // case, and 1e39 is beyond what a float holds.
    struct Case {
        std::string body, message;
        bool names_line;
    } cases[] = {
        {"200 2.0\n150 3.0\n", " Position values are not in strictly increasing order. \n", true},
        {"100 1.0\n200 1.0\n", " Magnification values are not in strictly increasing order. \n", true},
        {"0 0.4\n", " Magnification value is out of range [0.5,6] \n", true},
        {"-1 1.0\n", " Position value is out of range [0,3.40282e+38] \n", true},
        {"1e39 1.0\n", " Magnitude of number is unreasonable. \n", true},
        {"100 1.0\nnear 2.0\n", " Expected two numbers (position and magnification) separated by a comma and/or space. \n", true},
        {"100 1.0\n", " Too few position and magnification value pairs (minimum is 2) \n", false},
        {"", " Too few position and magnification value pairs (minimum is 2) \n", false},
    };
    for (const Case &c : cases) {
        const std::string path = write("bad.txt", "heading\n" + c.body);
        std::string error;
        EXPECT_EQ(hvt_enc_zoom_read_cal_file(path.c_str(), &pairs, &error), ERR_HVT_ENC_ZOOM_INVALID_CAL_FILE) << c.body;
        const std::string head = " Error reading HVT encoded zoom magnification calibration file \"" + path + "\" \n";
        // Only the start of the message is compared here, because the part that names the line
        // follows it.
        EXPECT_EQ(error.substr(0, head.size() + c.message.size()), head + c.message) << c.body;
        EXPECT_EQ(error.find(" Error in line ") != std::string::npos, c.names_line) << c.body;
    }
}

TEST_F(CalFile, TheLineWithTheFaultIsNamed)
{
    const std::string path = write("bad.txt", "heading\n200 2.0\n150 3.0\n");
    std::string error;
    hvt_enc_zoom_read_cal_file(path.c_str(), &pairs, &error);
    // The number counts the heading, and the line is quoted so that a user can find it in an
    // editor.
    EXPECT_NE(error.find(" Error in line 3: \n  150 3.0 \n"), std::string::npos) << error;
}

TEST_F(CalFile, MoreThanAHundredPairsAreRefused)
{
    // The 101 pairs rise strictly, and the magnifications run from 0.55 to 5.55, inside the range
    // 0.5 to 6, so nothing but their number can be refused.
    std::string body = "heading\n";
    for (int i = 1; i <= 101; ++i)
        body += std::to_string(i * 10) + " " + std::to_string(0.5 + i * 0.05) + "\n";
    const std::string path = write("many.txt", body);
    std::string error;
    EXPECT_EQ(hvt_enc_zoom_read_cal_file(path.c_str(), &pairs, &error), ERR_HVT_ENC_ZOOM_INVALID_CAL_FILE);
    EXPECT_NE(error.find(" Too many position and magnification value pairs (maximum is 100). \n"), std::string::npos);
    EXPECT_EQ(error.find(" Error in line "), std::string::npos);
}

TEST_F(CalFile, ALineOver511CharactersIsAnErrorNotTwoLines)
{
    // Were it split at 511 characters, its tail "200 2.0" would read as a good second pair.
    const std::string line = "100 1.0" + std::string(504, ' ') + "200 2.0";
    // The first pair and its 504 blanks are exactly 511 characters. Split there, the file would
    // give 100, 200 and 300 in rising order and be accepted with a pair nobody wrote.
    const std::string path = write("long.txt", "heading\n" + line + "\n300 3.0\n");
    std::string error;
    EXPECT_EQ(hvt_enc_zoom_read_cal_file(path.c_str(), &pairs, &error), ERR_HVT_ENC_ZOOM_INVALID_CAL_FILE);
    EXPECT_NE(error.find(" Line is longer than 511 characters. \n Error in line 2: \n"), std::string::npos) << error;
}

// The file is bounded in bytes as the other configuration and data files are: one of exactly the
// bound (its pairs, then lines of blanks) is read whole; one byte more is refused at its open, before
// it is read, saying why, as a FIFO or a device in its place is.
TEST_F(CalFile, AFileIsTakenUpToTheBoundOfTheOtherReadersAndRefusedPastIt)
{
    const size_t bound = size_t(U_TEXT_FILE_MAX);
    std::string text = "Position Magnification\n100 1.0\n200 2.0\n";
    // Blank lines of the greatest length fill the file without adding pairs and without tripping
    // the check on line length.
    const std::string blanks = std::string(size_t(HVT_ENC_ZOOM_LINE_MAX), ' ') + "\n";
    // Room for the extra byte too, so the string is not copied again and again on its way to 16
    // MiB.
    text.reserve(bound + 1);
    // Stops when another full line would pass the bound.
    while (text.size() + blanks.size() <= bound)
        text += blanks;
    // A shorter blank line closes the gap, its line end included: a gap of 10 takes 9 blanks and
    // the line end, a gap of 1 the line end alone. The test for a gap also keeps the unsigned
    // subtraction from wrapping below zero.
    if (text.size() < bound)
        text += std::string(bound - text.size() - 1, ' ') + "\n";
    ASSERT_EQ(text.size(), bound);
    std::string path = write("ZoomCal.txt", text);
    std::string error;
    EXPECT_EQ(hvt_enc_zoom_read_cal_file(path.c_str(), &pairs, &error), NO_ERROR) << error;
    EXPECT_EQ(pairs.count, 2u);

    text += "\n";
    path = write("ZoomCal.txt", text);
    // Emptied because the whole text is compared next, not just a part of it.
    error.clear();
    EXPECT_EQ(hvt_enc_zoom_read_cal_file(path.c_str(), &pairs, &error), ERR_HVT_ENC_ZOOM_CANT_OPEN_CAL_FILE);
    // The refusal adds its reason as a second line; for a file that is simply missing, the message
    // ends after the first.
    EXPECT_EQ(error, " Cannot open HVT encoded zoom magnification calibration file \"" + path + "\" \n " +
                         u_open_refusal(EFBIG, U_TEXT_FILE_MAX) + "\n");
    EXPECT_NE(error.find("larger than 16777216 bytes"), std::string::npos) << error;
}

TEST_F(CalFile, AMissingFileCannotBeOpened)
{
    std::string error;
    const std::string path = dir / "none.txt";
    EXPECT_EQ(hvt_enc_zoom_read_cal_file(path.c_str(), &pairs, &error), ERR_HVT_ENC_ZOOM_CANT_OPEN_CAL_FILE);
    EXPECT_EQ(error, " Cannot open HVT encoded zoom magnification calibration file \"" + path + "\" \n");
}

// Node 64 with the encoded zoom switched on in record 0, its calibration file in a scratch folder.
struct EncZoom : ::testing::Test {
    CanWorld can{{{"CAN_DMD", 64}}};
    scratch::Dir dir;
    sysInfo *si = nullptr;
    std::string cal;
    void SetUp() override
    {
        ASSERT_TRUE(can.ok()) << can.error();
        si = can.record();
        si->systemType = SYSTEM_HVT_CAN;
        // Has to come before the settings below, which are written through the pointer it
        // provides.
        ASSERT_EQ(hvt_enc_zoom_alloc(si), NO_ERROR);
        si->hvtEncZoom->config = 1;
        si->hvtEncZoom->wandLim[0] = 100;
        si->hvtEncZoom->wandLim[1] = 50000;
        si->hvtEncZoom->backlash = -20;
        cal = dir / "ZoomCal.txt";
        std::ofstream(cal) << "heading\n100 1.0\n200 2.0\n";
        // A heap copy, because calFile is released with free() when a test puts another path in
        // its place.
        si->hvtEncZoom->calFile = strdup(cal.c_str());
    }
    int32_t loads(const std::string &text) const
    {
        int32_t n = 0;
        // Searching on from one past the last match counts every load printed so far.
        for (size_t at = text.find("calibration data loaded"); at != std::string::npos;
             at = text.find("calibration data loaded", at + 1))
            ++n;
        return n;
    }
};

TEST_F(EncZoom, BringsTheNodeUpAndReadsTheFileOnlyWhenItChanged)
{
    CapturePrint out;
    EXPECT_EQ(hvt_enc_zoom_init(si), NO_ERROR);
    EXPECT_EQ(out.text(), "HVT encoded zoom calibration data loaded from file " + cal + "\n");
    EXPECT_EQ(si->hvtEncZoom->calTable.count, 2u);
    EXPECT_EQ(can.state("CAN64", "motor1_mode"), 3);
    EXPECT_EQ(hvt_enc_zoom_init(si), NO_ERROR);
    // The captured text keeps growing over the calls, so a count still at 1 means the second
    // bring-up did not read the unchanged file.
    EXPECT_EQ(loads(out.text()), 1);
    // Touched: read again, even with the same contents.
    std::ofstream(cal) << "heading\n100 1.0\n200 2.0\n300 3.0\n";
    EXPECT_EQ(hvt_enc_zoom_init(si), NO_ERROR);
    EXPECT_EQ(loads(out.text()), 2);
    // The third pair proves that the new contents were taken, not just that a message was printed.
    EXPECT_EQ(si->hvtEncZoom->calTable.count, 3u);
}

TEST_F(EncZoom, ABadFileDropsTheTableAndIsReadAgainNextTime)
{
    std::ofstream(cal) << "heading\n200 2.0\n150 3.0\n";
    CapturePrint out;
    std::string error;
    EXPECT_EQ(hvt_enc_zoom_load_cal(si->hvtEncZoom, &error), ERR_HVT_ENC_ZOOM_INVALID_CAL_FILE);
    EXPECT_EQ(si->hvtEncZoom->calTable.count, 0u);
    // A failed load leaves no path behind, so the next call has nothing to take as already loaded
    // and reads the file again.
    EXPECT_EQ(si->hvtEncZoom->loadedPath, nullptr);
    std::ofstream(cal) << "heading\n100 1.0\n200 2.0\n";
    EXPECT_EQ(hvt_enc_zoom_load_cal(si->hvtEncZoom, &error), NO_ERROR);
    EXPECT_EQ(si->hvtEncZoom->calTable.count, 2u);
}

TEST_F(EncZoom, AMissingFileStillBringsTheZoomUp)
{
    // The old path must be freed before it is replaced, or it would leak.
    free(si->hvtEncZoom->calFile);
    si->hvtEncZoom->calFile = strdup((dir / "nowhere.txt").c_str());
    CapturePrint out;
    // The bring-up goes on without a table, so its result does not tell a caller that the
    // calibration is missing; an empty calTable does. The direct load below returns the error for
    // the same path.
    EXPECT_EQ(hvt_enc_zoom_init(si), NO_ERROR);
    EXPECT_EQ(si->hvtEncZoom->calTable.count, 0u);
    std::string error;
    EXPECT_EQ(hvt_enc_zoom_load_cal(si->hvtEncZoom, &error), ERR_HVT_ENC_ZOOM_CANT_OPEN_CAL_FILE);
    EXPECT_NE(error.find(" Cannot access HVT encoded zoom magnification calibration file \""), std::string::npos);
}

TEST_F(EncZoom, FirmwareBelow43IsRefused)
{
    CapturePrint out;
    // The upper 16 bits are the major version and the lower 16 the minor: 0x00040002 is 4.2 and
    // one step short. 5.0 passes although its minor number is below 3, so the major number has to
    // decide first.
    for (auto [revision, expected] : {std::pair{0x00040002, ERR_HVT_ENC_ZOOM_FIRMWARE_VERSION_OLD},
                                      {0x00040003, NO_ERROR},
                                      {0x00050000, NO_ERROR}}) {
        ASSERT_TRUE(can.set("CAN64", "revision", revision));
        EXPECT_EQ(hvt_enc_zoom_check_firmware(si), expected) << std::hex << revision;
    }
    // One line for three checks: the accepted versions print nothing.
    EXPECT_EQ(out.text(), "HVT encoded zoom firmware version 4.2 is old; version 4.3 or later is required\n");
}

TEST(EncZoomPdo, Node64sFirstPdoIsAZoomMove)
{
    int32_t events[CAN_MAX_PDO_EVENTS], count = 0;
    can_pdo_rec_t pdo{};
    // 0x180 plus node 64; the later 0x2C0 is 0x280 plus the same node, its second PDO, and gives
    // no event.
    pdo.cobId = 0x1C0;
    hvt_enc_zoom_pdo_filter(nullptr, &pdo, events, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(events[0], CAN_EVENT_ENC_ZOOM_MOVED);
    pdo.cobId = 0x2C0;
    hvt_enc_zoom_pdo_filter(nullptr, &pdo, events, &count);
    // The count still held 1 from the first call, so the filter has to set it to 0 itself when the
    // PDO is not its own.
    EXPECT_EQ(count, 0);
}

}  // namespace
