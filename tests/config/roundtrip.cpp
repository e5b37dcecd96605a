// A valid calibration file of each board family reads, writes and reads again to the same record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>
#include <ostream>

#include "cal_fixture.h"
#include "config/sb_calfile.h"

using caltest::CalFixture;

// Reads whole calibration files and checks that the record holds what they state, that defaults
// fill the rest, and that writing and reading back loses nothing. Data goes from a file into one
// record, out to a scratch file and into a second record, and the two records or the two written
// files are compared. Record 0 mostly takes the source and the others the copies, so a test must
// keep the indexes apart. Line ends and leftovers from earlier reads are covered as well.
class CalFileFields : public CalFixture {};

namespace {

struct FamilyCase {
    const char *file;
    int32_t systemType;
    int32_t instrBdType;
};

// googletest finds this by the argument's type, so it has to stay in the namespace of FamilyCase.
// Without it a failing case would be shown as raw bytes.
void PrintTo(const FamilyCase &c, std::ostream *os)
{
    *os << c.file;
}

class RoundTrip : public CalFixture, public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(RoundTrip, ReadWriteReadGivesTheSameRecord)
{
    const FamilyCase &c = GetParam();
    std::string source = caltest::data_path(c.file);
    ASSERT_EQ(0, sb_readCal(0, source.c_str())) << print.text();
    EXPECT_EQ(c.systemType, si_records[0].systemType);
    EXPECT_EQ(c.instrBdType, si_records[0].instrBdType);
    // A status of 0 is not enough here: a read that corrects a value also returns 0 but prints an
    // "Error(s) reading" heading.
    EXPECT_EQ(std::string::npos, print.text().find("Error")) << print.text();

    std::string first = dir / "first.cal";
    ASSERT_EQ(0, sb_writeCal(0, first.c_str())) << print.text();
    ASSERT_EQ(0, sb_readCal(1, first.c_str())) << print.text() << scratch::read_file(first);
    caltest::expect_same_record(si_records[0], si_records[1]);

    // Writing the re-read record gives the same file again.
    std::string second = dir / "second.cal";
    ASSERT_EQ(0, sb_writeCal(1, second.c_str()));
    // Equal files show that the written form is stable, and catch a value that changes a little
    // with each write and read.
    EXPECT_EQ(scratch::read_file(first), scratch::read_file(second));
    EXPECT_EQ(0u, scratch::read_file(first).find("# Varn System Calibration File\n"));
}

INSTANTIATE_TEST_SUITE_P(Families, RoundTrip,
                         ::testing::Values(FamilyCase{"vove.cal", SYSTEM_BOREL_XR, IB_VOVE},
                                           FamilyCase{"hvt.cal", SYSTEM_HVT, IB_HVT},
                                           FamilyCase{"lmw.cal", SYSTEM_TFXSI, IB_HVT},
                                           FamilyCase{"dunlin.cal", SYSTEM_DUNLIN, IB_DUNLIN},
                                           FamilyCase{"tru.cal", SYSTEM_TRU, IB_TRU},
                                           FamilyCase{"tfx.cal", SYSTEM_TFX, IB_TFX},
                                           FamilyCase{"can_hvt.cal", SYSTEM_HVT_CAN, IB_CAN},
                                           FamilyCase{"can_kq7000.cal", SYSTEM_CRESTA_7000, IB_CAN},
                                           FamilyCase{"notneeded.cal", SYSTEM_OBU, IB_NOTNEEDED}),
                         [](const ::testing::TestParamInfo<FamilyCase> &info) {
                             // Test names may hold letters, digits and underscores, so the name is
                             // cut at the dot: "can_hvt.cal" gives "can_hvt".
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

// The fields each fixture states, read as stated.
TEST_F(CalFileFields, VoveFileSetsItsFields)
{
    ASSERT_EQ(0, sb_readCal(0, caltest::data_path("vove.cal").c_str())) << print.text();
    const sysInfo &si = si_records[0];
    EXPECT_STREQ("Bench XR 1", si.instrName);
    EXPECT_EQ(2, si.unitNo);
    EXPECT_EQ(1123, si.systemDate);
    EXPECT_EQ(4711, si.systemSerial);
    EXPECT_EQ(1, si.retrofit);
    EXPECT_EQ(FG_PULSAR, si.boardType);
    EXPECT_EQ(44, si.cfBoardVers);  // 300 in eight bits
    EXPECT_STREQ("COM1", si.instrDevice);
    EXPECT_EQ(CAMERA_CUSTOM, si.cameraType);
    const uint8_t config[10] = {1, 0, 1, 0, 3, 1, 0, 0, 1, 1};
    EXPECT_EQ(0, std::memcmp(config, si.cameraConfig, 10));
    EXPECT_NE(std::string::npos, print.text().find("Setting interlaceFlag to 1\n"));
    EXPECT_STREQ("cam0.cfg", si.cameraFiles[0]);
    // Slot 1 stays null between two used slots: a file name keeps its position and the list is not
    // closed up.
    EXPECT_EQ(nullptr, si.cameraFiles[1]);
    EXPECT_STREQ("cam2.cfg", si.cameraFiles[2]);
    EXPECT_EQ(CAMERA_ALIGN_CENTER, si.cameraAlign);
    EXPECT_EQ(0, si.cameraPLL);
    // The record holds metres where the files give micrometres, hence the e-6 and a comparison
    // that allows for rounding.
    EXPECT_DOUBLE_EQ(0.6328e-6, si.wavelen[0].mean);
    EXPECT_DOUBLE_EQ(0.55e-6, si.wavelen[1].mean);
    EXPECT_DOUBLE_EQ(0.1e-6, si.wavelen[1].band);
    EXPECT_DOUBLE_EQ(0.6328e-6, si.wavelen[2].mean);  // the VOVE default for the rest
    EXPECT_EQ(5, si.llc[0].llcMin);
    EXPECT_EQ(4000, si.llc[0].llcMax);
    EXPECT_EQ(1, si.llc[1].llcMin);
    EXPECT_EQ(90, si.llc[1].llcMax);
    EXPECT_EQ(5, si.llc[0].llcConfig);
    EXPECT_EQ(3, si.llc[1].llcConfig);
    EXPECT_EQ(300, si.llc[1].avgCurLimit[0].limit);
    EXPECT_EQ(2000, si.llc[0].avgCurLimit[1].fwdVoltage);
    EXPECT_FLOAT_EQ(55.5f, si.llc[1].alignModePct);
    ASSERT_NE(nullptr, si.pifocInfo);
    EXPECT_EQ(12345, si.pifocInfo->id);
    EXPECT_DOUBLE_EQ(0.95, si.pifocInfo->alpha);
    EXPECT_DOUBLE_EQ(0.02, si.pifocInfo->beta);
    EXPECT_EQ(3, si.nMags);
    EXPECT_EQ(-10, si.cameraTrans[2].x);
    EXPECT_DOUBLE_EQ(0.95, si.extScanCal);
    EXPECT_FLOAT_EQ(5.5f, si.sdcCal[1].sdcF[0]);
    EXPECT_FLOAT_EQ(1.5f, si.sdcCal[1].sdcF[2]);
    EXPECT_DOUBLE_EQ(0.25, si.sdcCal[1].sdcD[1]);
    EXPECT_DOUBLE_EQ(0.0, si.zAxisBacklash);
    // The value passes through a float, and 12.3456f widened to double is not the double 12.3456,
    // so the expected value is built in the same way.
    EXPECT_DOUBLE_EQ(static_cast<double>(12.3456f), si.xAxisBacklash);
    ASSERT_NE(nullptr, si.pidVals[5]);  // X
    EXPECT_EQ(800, si.pidVals[5]->fast.propGain);
    EXPECT_TRUE(pid_set_equal(&PID_DEFAULT_SET, &si.pidVals[5]->slow));
    EXPECT_EQ(12, si.posInstrType);
    EXPECT_STREQ("node 2", si.posInstrDevice);
    EXPECT_STREQ("0.5", si.posInstrConfig);
    EXPECT_STREQ("myramps.txt", si.rampConfig);
    EXPECT_EQ(1, si.encRadiusScale.present);
    EXPECT_DOUBLE_EQ(0.0, si.encRadiusScale.offset);
    EXPECT_DOUBLE_EQ(0.3, si.intfRadiusScale.offset);
    EXPECT_EQ(5400, si.sleepTimeout);
}

TEST_F(CalFileFields, PostReadLightLevelDefaultsByBoard)
{
    ASSERT_EQ(0, sb_readCal(0, caltest::data_path("hvt.cal").c_str())) << print.text();
    EXPECT_EQ(10, si_records[0].llc[0].llcMin);
    EXPECT_EQ(159, si_records[0].llc[0].llcMax);
    ASSERT_EQ(0, sb_readCal(0, caltest::data_path("can_hvt.cal").c_str())) << print.text();
    EXPECT_EQ(65535, si_records[0].llc[0].llcMax);
    EXPECT_EQ(65535, si_records[0].llc[1].llcMax);
    // A Dunlin board with system type 21 gets its range whatever the file says.
    std::string obu = "QPR250 01 01 101\nVersion None 0 Dunlin\nLight HeNe 0.655\nLLC Range 0 1000\n";
    // The file asks for 0 to 1000 but the record gets 2 to 532. With the DGFLY1024 camera added
    // below, the upper limit becomes 800.
    ASSERT_EQ(0, read_text(obu)) << print.text();
    EXPECT_EQ(2, si_records[0].llc[0].llcMin);
    EXPECT_EQ(532, si_records[0].llc[0].llcMax);
    ASSERT_EQ(0, read_text(obu + "Camera Type DGFLY1024\n")) << print.text();
    EXPECT_EQ(800, si_records[0].llc[0].llcMax);
}

// KQ7000 on CAN: the second LLC Range pair that the reader's defaults give, (0, 65535), is
// written back and must read back.
TEST_F(CalFileFields, SecondLightLevelPairOfKq7000ReadsBack)
{
    std::string file = "KQ7000 15 15 7000\nVersion CameraLink 4 CAN\nMacAddress 1 2 3 4 5 6\n"
                       "Camera Type TM6710\nLight HeNe 0.6328\nPifoc 1\nLLC Range 0 4000\n";
    ASSERT_EQ(0, read_text(file)) << print.text();
    EXPECT_EQ(65535, si_records[0].llc[1].llcMax);
    std::string out = dir / "out.cal";
    ASSERT_EQ(0, sb_writeCal(0, out.c_str()));
    // The line feed directly after 4000 belongs to the match: the first pair stands alone on its
    // line.
    EXPECT_NE(std::string::npos, scratch::read_file(out).find("LLC Range               0  4000\n"))
        << scratch::read_file(out);
    ASSERT_EQ(0, sb_readCal(1, out.c_str())) << print.text();
    caltest::expect_same_record(si_records[0], si_records[1]);

    // The range line now comes before the system and board are known, and must be accepted there
    // too. The cut at "LLC" takes the file's own range line off the end.
    ASSERT_EQ(0, read_text("LLC Range 0 65535 0 65535\n" + file.substr(0, file.find("LLC"))));
}

// The calibrations of the demo instrument and of each family's fixture, read one after another
// into one record: each is then the record its file gives alone (nothing of the files before it
// stays), written back it is the file the lone read writes, and that reads back to the same record.
TEST_F(CalFileFields, CalibrationsReadOneAfterAnotherKeepNothingOfTheOnesBefore)
{
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(testpaths::source_dir() + "/demo"))
        if (entry.path().extension() == ".cal")
            files.push_back(entry.path().string());
    // The directory is listed in no fixed order. Sorting makes the sequence of reads, and so a
    // failure that depends on it, repeatable.
    std::sort(files.begin(), files.end());
    // The exact count keeps the test from passing on a missing or half-empty folder; it has to
    // change when a demo calibration is added or removed.
    ASSERT_EQ(17u, files.size());
    for (const char *name : {"vove.cal", "hvt.cal", "lmw.cal", "tfx.cal", "can_hvt.cal", "tru.cal", "dunlin.cal",
                             "can_kq7000.cal", "notneeded.cal"})
        files.push_back(caltest::data_path(name));
    const std::string after = dir / "after.cal", alone = dir / "alone.cal";
    for (const std::string &file : files) {
        SCOPED_TRACE(file);
        // Record 0 is not wiped in this loop, so it carries the effects of all files so far, while
        // record 1 is wiped and shows what the file gives alone. Anything the reset before a read
        // fails to clear appears as a difference between the two. Record 2, also wiped, then takes
        // the file written from record 0.
        ASSERT_EQ(0, sb_readCal(0, file.c_str())) << print.text();
        caltest::wipe(&si_records[1]);
        ASSERT_EQ(0, sb_readCal(1, file.c_str())) << print.text();
        EXPECT_EQ("", caltest::record_difference(si_records[0], si_records[1]));
        ASSERT_EQ(0, sb_writeCal(0, after.c_str())) << print.text();
        ASSERT_EQ(0, sb_writeCal(1, alone.c_str())) << print.text();
        EXPECT_EQ(scratch::read_file(alone), scratch::read_file(after));
        caltest::wipe(&si_records[2]);
        ASSERT_EQ(0, sb_readCal(2, after.c_str())) << print.text() << scratch::read_file(after);
        EXPECT_EQ("", caltest::record_difference(si_records[1], si_records[2])) << scratch::read_file(after);
    }
    // The case that was seen: a PIFOC calibration, then one without a PIFOC or a wave monitor.
    ASSERT_EQ(0, sb_readCal(0, (testpaths::source_dir() + "/demo/lmw.cal").c_str()));
    ASSERT_EQ(0, sb_readCal(0, (testpaths::source_dir() + "/demo/pifoc.cal").c_str()));
    ASSERT_EQ(0, sb_readCal(0, (testpaths::source_dir() + "/demo/pmac.cal").c_str()));
    ASSERT_EQ(0, sb_writeCal(0, after.c_str()));
    // The written text is searched as well as the record, since a leftover sub-record would come
    // out as a statement. The last file has neither item, so a hit could come just from the two
    // reads before it.
    const std::string text = scratch::read_file(after);
    EXPECT_EQ(std::string::npos, text.find("Pifoc")) << text;
    EXPECT_EQ(std::string::npos, text.find("wm")) << text;
}

TEST_F(CalFileFields, WindowsLineEndsReadAsLineFeeds)
{
    std::string unix_text = scratch::read_file(caltest::data_path("vove.cal"));
    std::string dos;
    for (char ch : unix_text) {
        if (ch == '\n')
            dos += '\r';
        dos += ch;
    }
    // The converted text goes into record 1 and the plain file into record 0, so that both are
    // there to compare.
    ASSERT_EQ(0, read_text(dos, 1)) << print.text();
    ASSERT_EQ(0, sb_readCal(0, caltest::data_path("vove.cal").c_str()));
    caltest::expect_same_record(si_records[0], si_records[1]);
    // A carriage return taken for part of the line would show at the end of texts such as these.
    EXPECT_STREQ("Bench XR 1", si_records[1].instrName);
    EXPECT_STREQ("COM1", si_records[1].instrDevice);
}

TEST_F(CalFileFields, WindowsLineEndsKeepErrorLinesAndMessages)
{
    EXPECT_EQ(ERR_SB_CALFILE_INVALID, read_text("HVT 1 1 100\r\nUnit 9\r\nVersion None 0 HVT\r\n"));
    std::string path = dir / "test.cal";
    EXPECT_EQ("Reading system calibration file: \"" + path + "\"\nError(s) reading system calibration file \"" +
                  path + "\":\n9 out of range [0,7]\nError in line 2.\n",
              print.text());
}

}  // namespace
