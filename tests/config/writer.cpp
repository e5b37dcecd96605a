// The calibration file writer: refusals leave the target alone, formats, and records that read back.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "cal_fixture.h"
#include "config/si_found.h"
#include "core/err.h"

using caltest::CalFixture;

namespace {

// Each statement ends in a newline, so a test can append its own statements directly and they
// start on a fresh line.
const std::string kCan = "HvtCan 20 20 5555\nVersion GigE 3 CAN\nMacAddress 0 1 2 3 4 5\nCamera Type A312F\n"
                         "Light LED 0.455\nLLC Target 200\n";

// Holds two ways to look at the writer's result: write() returns the text for comparing lines, and
// expect_reads_back() sends record 0 through a file into record 1 and compares the two, which
// leaves record 0 as the test set it up.
class Writer : public CalFixture {
protected:
    std::string write(int index = 0)
    {
        std::string out = dir / "out.cal";
        // EXPECT is used because an ASSERT cannot stand in a function that returns a value. Every
        // call writes the same out.cal, so a second call also replaces an existing file.
        EXPECT_EQ(0, sb_writeCal(index, out.c_str())) << print.text();
        return scratch::read_file(out);
    }
    // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
    void expect_reads_back()
    {
        std::string out = dir / "back.cal";
        ASSERT_EQ(0, sb_writeCal(0, out.c_str())) << print.text();
        ASSERT_EQ(0, sb_readCal(1, out.c_str())) << print.text() << scratch::read_file(out);
        caltest::expect_same_record(si_records[0], si_records[1]);
    }
};

TEST_F(Writer, RefusedRecordLeavesTargetUnchanged)
{
    ASSERT_EQ(0, read_text(kCan));
    std::string target = dir / "target.cal";
    scratch::write_file(target, "old contents\n");
    // The record is spoiled in memory after a good read, so the refusal must come from the writer
    // and not from the reader.
    si_records[0].systemType = SYSTEM_SPECIAL_TYPE;
    EXPECT_EQ(ERR_SB_CAL_INFO_INCOMPLETE, sb_writeCal(0, target.c_str()));
    EXPECT_EQ("old contents\n", scratch::read_file(target));
    EXPECT_NE(std::string::npos,
              print.text().find("Error writing system calibration file \"" + target + "\":\nSystem type undefined.\n"));

    print.clear();
    // The system type is put right again, so that the next refusal is due to the missing CAN
    // sub-record alone.
    si_records[0].systemType = SYSTEM_HVT_CAN;
    si_free_can_info(&si_records[0]);
    EXPECT_EQ(ERR_INVALID_PARAM, sb_writeCal(0, target.c_str()));
    EXPECT_NE(std::string::npos, print.text().find("canInfo = NULL\n"));
    EXPECT_EQ("old contents\n", scratch::read_file(target));
    EXPECT_EQ(ERR_PARAM_OUT_OF_RANGE, sb_writeCal(4, target.c_str()));

    // No temporary file is left behind.
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir.path()))
        names.push_back(e.path().filename());
    // One of the two is target.cal; a third entry would be left over from one of the refused
    // writes.
    EXPECT_EQ(2u, names.size());
}

TEST_F(Writer, ANewFileGetsTheUsualModeAndAReplacedFileKeepsItsOwn)
{
    ASSERT_EQ(0, read_text(kCan));
    // With this mask a new file gets 0666 & ~027 = 0640. The mask belongs to the whole process, so
    // it is put back once both files are written.
    const mode_t old_mask = umask(027);
    std::string fresh = dir / "fresh.cal";
    ASSERT_EQ(0, sb_writeCal(0, fresh.c_str())) << print.text();
    std::string kept = dir / "kept.cal";
    scratch::write_file(kept, "old contents\n");
    // 0604 differs from the 0640 of a new file and would become 0600 under the mask, so either
    // mistake in keeping the mode would show.
    ASSERT_EQ(0, chmod(kept.c_str(), 0604));
    ASSERT_EQ(0, sb_writeCal(0, kept.c_str())) << print.text();
    umask(old_mask);

    struct stat info {};
    ASSERT_EQ(0, stat(fresh.c_str(), &info));
    // st_mode also holds the file type; 07777 leaves just the permission and special bits.
    EXPECT_EQ(0640u, info.st_mode & 07777) << "0666 less the umask 027";
    ASSERT_EQ(0, stat(kept.c_str(), &info));
    EXPECT_EQ(0604u, info.st_mode & 07777);
    EXPECT_NE("old contents\n", scratch::read_file(kept));
}

TEST_F(Writer, FormatsOfStatements)
{
    ASSERT_EQ(0, read_text(kCan + "SleepTimeout 1:00:00\n"));
    std::string text = write();
    // The newlines at both ends make the search match a whole line. Keywords are padded so that
    // the values start after 24 characters: "SleepTimeout" is 12 characters and 12 blanks follow.
    EXPECT_NE(std::string::npos, text.find("\nSleepTimeout            1:00:00\n")) << text;
    EXPECT_NE(std::string::npos, text.find("\nHvtCan                  20  20  5555\n")) << text;
    EXPECT_NE(std::string::npos, text.find("\nMacAddress              00  01  02  03  04  05\n")) << text;
    EXPECT_NE(std::string::npos, text.find("\nLight LED               0.455000\n")) << text;

    ASSERT_EQ(0, read_text(kCan));
    // A timeout that was not given is left out of the file, not written as zero.
    EXPECT_EQ(std::string::npos, write().find("SleepTimeout"));
}

TEST_F(Writer, CameraTransLinesFollowTheSplit)
{
    std::string base = kCan + "NomMag 1 2 3\nSysMag 1 2 3\n";
    ASSERT_EQ(0, read_text(base + "Camera SplitX 100 2\n"));
    std::string text = write();
    size_t count = 0;
    // The search resumes one character past the last hit, so each line is counted once.
    for (size_t at = text.find("Camera Trans"); at != std::string::npos; at = text.find("Camera Trans", at + 1))
        ++count;
    // Three magnifications and a split give three lines; the same magnifications without the split
    // give none.
    EXPECT_EQ(3u, count) << text;
    ASSERT_EQ(0, read_text(base));
    EXPECT_EQ(std::string::npos, write().find("Camera Trans"));
}

TEST_F(Writer, PidPairs)
{
    ASSERT_EQ(0, read_text(kCan + "PidVals_X 1 2 3 4 1 5 0.5 0.25 -1 2\n"));
    std::string text = write();
    // A set given without a speed word is written without one, and below a Slow set must not bring
    // a Fast line with it.
    EXPECT_NE(std::string::npos, text.find("PidVals_X  1  2  3  4  1  5  0.5  0.25  -1  2\n")) << text;
    EXPECT_EQ(std::string::npos, text.find("Fast"));
    expect_reads_back();

    ASSERT_EQ(0, read_text(kCan + "PidVals_X Slow 1 2 3 4 1 5 0.5 0.25 -1 2\n"));
    text = write();
    EXPECT_NE(std::string::npos, text.find("PidVals_X Slow")) << text;
    EXPECT_EQ(std::string::npos, text.find("PidVals_X Fast")) << text;
    expect_reads_back();
}

// The generator, the PIFOC and the wave monitor's port and gain stay through a statement given as
// text and the "+DEFAULTS" reset, and go with the next file read: one file's are never written
// under the next.
TEST_F(Writer, GeneratorSurvivesAStatementButNotTheNextFile)
{
    ASSERT_EQ(0, read_text(kCan + "DynWaveGen 3 4 0\nPifoc 12 1.0 0.02\nwmComm \"COM7\"\nwmSysGain 1.5\n"
                                  "LLC AvgCurLimit 10 20 30 40\nLLC FwdVoltage 1 2\n"));
    // The leading '+' marks the argument as a statement, not a path, so it is applied to the
    // record as it stands instead of starting a new one.
    ASSERT_EQ(0, sb_readCal(0, "+Unit 3"));
    ASSERT_EQ(0, sb_readCal(0, "+DEFAULTS"));
    ASSERT_NE(nullptr, si_records[0].dynWaveGen);
    ASSERT_NE(nullptr, si_records[0].pifocInfo);
    ASSERT_EQ(0, read_text(kCan));
    EXPECT_EQ(nullptr, si_records[0].dynWaveGen);
    EXPECT_EQ(nullptr, si_records[0].pifocInfo);
    EXPECT_EQ(nullptr, si_records[0].wmDevice);
    EXPECT_EQ(0.0f, si_records[0].wmSysGain);
    EXPECT_EQ(0, si_records[0].llc[1].avgCurLimit[1].limit);
    EXPECT_EQ(0, si_records[0].llc[0].avgCurLimit[0].fwdVoltage);
    const std::string text = write();
    // The short "wm" covers both wmComm and wmSysGain.
    for (const char *word : {"DynWaveGen", "Pifoc", "wm", "LLC AvgCurLimit", "LLC FwdVoltage"})
        EXPECT_EQ(std::string::npos, text.find(word)) << word << "\n" << text;
}

// What a power-off releases of the TFX and CAN sub-records leaves the written file as it was.
TEST_F(Writer, APowerOffsReleaseLeavesTheWrittenFileAsItWas)
{
    for (const char *file : {"tfx.cal", "can_hvt.cal", "can_kq7000.cal"}) {
        SCOPED_TRACE(file);
        ASSERT_EQ(0, sb_readCal(0, caltest::data_path(file).c_str())) << print.text();
        const std::string before = write();
        // Both releases are called on every record, whichever sub-records its file gave.
        tfx_info_release_run_time(&si_records[0]);
        si_forget_can_bridge(&si_records[0]);
        EXPECT_EQ(before, write());
        // This writes the record after its release and compares it with a fresh read, so the
        // release must not have changed a compared member either.
        expect_reads_back();
    }
}

// Fields the run time sets from what it finds (the bring-up without a frame grabber, a power-on,
// the motion set-up, the wave monitor) are written as the calibration gave them. One assigned
// since (from BASIC) or given by a statement is written as it then stands; a statement that sets
// another field leaves the found values in the record; the next file read starts afresh.
TEST_F(Writer, FieldsTheRunTimeFoundAreWrittenAsTheCalibrationGaveThem)
{
    // The given values differ from those found later, such as PztPwr 150 against -1 and wmSysGain
    // 1.5 against 1.25, so a found value that reached the file would change its text. NoIntensAvg
    // is not given, so there a leak would add a line.
    const std::string file = "HvtCan 20 20 5555\nVersion GigE 3 CAN\nMacAddress 0 1 2 3 4 5\nCamera Type A312F\n"
                             "Light LED 0.455\nLLC Target 200\nPztPwr 150\nRingSpot\nTurret 1 6\nwmSysGain 1.5\n";
    struct Found {
        si_found_field_t field;
        double value;
    };
    const Found found[] = {
        {SI_FOUND_BOARD_TYPE, FG_NONE}, {SI_FOUND_PZT_PWR, -1},          {SI_FOUND_PZT_ENABLE, 0},
        {SI_FOUND_LAPS_ENABLE, 0},      {SI_FOUND_RING_SPOT, 0},         {SI_FOUND_TURRET_POSITIONS, 5},
        {SI_FOUND_NO_INTENS_AVG, 1},    {SI_FOUND_Z_CLOSED_LOOP, 1},     {SI_FOUND_WM_SYS_GAIN, 1.25},
    };
    ASSERT_EQ(0, read_text(file));
    // The writer's own output is the reference, because it pads and formats values differently
    // from the text that was read.
    const std::string as_read = write();
    // Later reads fill this same slot in place, so the reference keeps showing the current record.
    sysInfo &si = si_records[0];
    for (const Found &f : found)
        si_set_found(&si, f.field, f.value);
    // The members themselves hold the found values, for the run time to use; only the written text
    // goes back to the calibration's.
    EXPECT_EQ(FG_NONE, si.boardType);
    EXPECT_EQ(-1, si.pztPwr);
    EXPECT_EQ(5, si.turretPositions);
    EXPECT_EQ(1.25f, si.wmSysGain);
    EXPECT_EQ(as_read, write());
    // Found twice: still the calibration's value.
    si_set_found(&si, SI_FOUND_TURRET_POSITIONS, 4);
    // If the second call took the member's present value for the calibration's, the 5 found first
    // would be written here.
    EXPECT_EQ(as_read, write());

    // A statement that sets other fields leaves what the run time found.
    ASSERT_EQ(0, sb_readCal(0, "+Unit 3"));
    EXPECT_EQ(0, si.ringSpot);
    EXPECT_EQ(-1, si.pztPwr);
    EXPECT_EQ(1.25f, si.wmSysGain);
    std::string text = write();
    EXPECT_NE(std::string::npos, text.find("\nUnit                    3\n")) << text;
    // The record holds -1 at this point, yet the file gets the 150 of the calibration.
    EXPECT_NE(std::string::npos, text.find("\nPztPwr                  150\n")) << text;
    EXPECT_NE(std::string::npos, text.find("\nRingSpot\n")) << text;

    // Assigned since, or given by a statement: written as they now stand.
    si.pztPwr = 200;
    ASSERT_EQ(0, sb_readCal(0, "+IgnorePZT"));
    ASSERT_EQ(0, sb_readCal(0, "+wmSysGain 2"));
    // Repeating the statement the file already had still counts as giving the board type: it
    // returns from FG_NONE to FG_GIGE.
    ASSERT_EQ(0, sb_readCal(0, "+Version GigE 3 CAN"));
    EXPECT_EQ(FG_GIGE, si.boardType);
    text = write();
    EXPECT_NE(std::string::npos, text.find("\nPztPwr                  200\n")) << text;
    EXPECT_NE(std::string::npos, text.find("\nIgnorePZT\n")) << text;
    EXPECT_NE(std::string::npos, text.find("\nwmSysGain               2.000000\n")) << text;
    EXPECT_NE(std::string::npos, text.find("\nVersion                 GigE  3  CAN\n")) << text;
    // This field has only been found, never assigned or given, so it stays out of the file
    // although others around it are now written as they stand.
    EXPECT_EQ(std::string::npos, text.find("\nNoIntensAvg\n")) << text;

    // The next file read: what it gives is the calibration.
    ASSERT_EQ(0, read_text(file));
    // No field is marked as found any more, so a value from the earlier session cannot affect what
    // is written for this file.
    EXPECT_EQ(0u, si.found.set);
    EXPECT_EQ(as_read, write());
}

TEST_F(Writer, ValuesThatNeedMoreDigitsReadBackExactly)
{
    // Six decimals would not do for these: 1.0123456789 would come back as 1.012346 and 1e-7 as 0.
    // At the other end 1e30 has to survive too.
    ASSERT_EQ(0, read_text(kCan + "ScanCal 1.0123456789 0.987654321\nNomMag 1.23456789\nSysMag 2.5\n"
                                  "Light White [0.63299153,0.00012345] 0.5\nwmTuneRange 1.23456789 0.5\n"
                                  "ZAxisBacklash 0\nDiffDiskFraction 0.3333333\nSdcCal 0 1e-7 2 3 4 5 6 0.1 1e30\n"));
    expect_reads_back();
}

TEST_F(Writer, RecordChangedAfterReadingStillReadsBack)
{
    ASSERT_EQ(0, read_text(kCan));
    // The members are assigned directly, past the reader's checks, so the writer must put values
    // no statement supplied into a form the reader accepts.
    sysInfo &si = si_records[0];
    si.cfBoardVers = -56;  // 200 kept in a signed byte
    si.turretConfig = 0;
    si.turretPositions = 1;
    si.invertData = 7;
    si.wmMaxBuckets = 100;
    si.wmMaxMemory = 64 << 20;
    si.cameraPLL = 0;
    // A plain word ends at a blank, so this name reads back whole only if it is written in quotes.
    ASSERT_EQ(0, si_set_text(&si.cameraFiles[0], "a file with blanks.cfg"));
    expect_reads_back();
}

TEST_F(Writer, FileWithoutLightStatementReadsBack)
{
    ASSERT_EQ(0, read_text("TRU 10 10 12345\nVersion CameraLink 1 TRU\nInstrComm /dev/ttyS3\nCamera Type TM6740\n"));
    // A light that was never given must not be written as a made-up statement.
    EXPECT_EQ(std::string::npos, write().find("Light"));
    expect_reads_back();
    // A Dunlin board needs the statement, and it reads back there.
    ASSERT_EQ(0, read_text("Dunlin 1 1 100\nVersion None 0 Dunlin\nInvertData 0\nLight HeNe 0.6328\n"));
    EXPECT_NE(std::string::npos, write().find("Light HeNe              0.632800\n"));
    expect_reads_back();
}

TEST_F(Writer, EmptyNamesReadBack)
{
    ASSERT_EQ(0, read_text(kCan + "TFXMaterials \"\"\nTFXLog \"\"\nAbsWaveMeter 0 \"\"\n"));
    EXPECT_STREQ("", si_records[0].tfxInfo->materialsFile);
    expect_reads_back();
}

TEST_F(Writer, LongestNamesReadBack)
{
    // The reader cuts a word at 81 characters, so this is the longest name that can come back
    // whole.
    std::string longest(81, 'a');
    ASSERT_EQ(0, read_text(kCan + "InstrName " + longest + "\nPendentMenu \"" + std::string(79, 'b') + "\"\n"));
    EXPECT_EQ(longest, si_records[0].instrName);
    expect_reads_back();
    // Now 83 characters with a blank: quotes would keep the blank, but the name is still too long
    // to read back, so the record is refused.
    ASSERT_EQ(0, si_set_text(&si_records[0].instrName, (std::string(81, 'c') + " d").c_str()));
    std::string target = dir / "refused.cal";
    EXPECT_EQ(ERR_INVALID_PARAM, sb_writeCal(0, target.c_str()));
    // The refusal comes before the target is created, so no empty or partial file is left.
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(Writer, DefaultTargetInConfigDirectory)
{
    ASSERT_EQ(0, read_text(kCan));
    scratch::Env env("WX_CONFIG_DIR", dir.path());
    // Called after the variable is set, so that the directory is looked up under it and not taken
    // from an earlier lookup.
    u_dirs_forget();
    ASSERT_EQ(0, sb_writeCal(0, nullptr)) << print.text();
    std::string target = dir.path() + "/" + u_get_default_cal_name(0);
    // Position 0 means that the heading opens the file; a find elsewhere in the text would not
    // pass.
    EXPECT_EQ(0u, scratch::read_file(target).find("# Varn System Calibration File\n"));
    // Reading with a null path must arrive at the file just written, although the write used
    // record 0 and this read fills record 1.
    ASSERT_EQ(0, sb_readCal(1, nullptr)) << print.text();
    caltest::expect_same_record(si_records[0], si_records[1]);
    u_dirs_forget();
}

}  // namespace

// The ramp configuration name is written plain when it reads back as one word, else quoted; a
// name that cannot be read back at all refuses the record.
TEST_F(Writer, RampConfigNameIsPlainUnlessItHoldsABlank)
{
    // A blank is not the only reason for quotes: a leading '#' would start a comment and a leading
    // '[' would be read as a word by itself. A name holding a double quote fits neither form.
    const struct {
        const char *name;
        const char *line;  // null: refused
    } cases[] = {
        {"myramps.txt", "Ramp Config             myramps.txt\n"},
        {"/opt/varn/ramps/cfg-2.txt", "Ramp Config             /opt/varn/ramps/cfg-2.txt\n"},
        {"my ramps.txt", "Ramp Config             \"my ramps.txt\"\n"},
        {"#ramps", "Ramp Config             \"#ramps\"\n"},
        {"[ramps]", "Ramp Config             \"[ramps]\"\n"},
        {"a\"b", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(0, read_text(kCan));
        // The record gets a heap copy, since a string literal must not be freed. kCan gives no
        // ramp name, so no earlier text is lost here.
        si_records[0].rampConfig = strdup(c.name);
        if (c.line == nullptr) {
            EXPECT_EQ(ERR_INVALID_PARAM, sb_writeCal(0, (dir / "out.cal").c_str()));
            continue;
        }
        const std::string text = write();
        EXPECT_NE(std::string::npos, text.find(c.line)) << text;
        expect_reads_back();
        // Checked on the record read back: the quotes belong to the file's notation and must not
        // end up in the name.
        EXPECT_STREQ(c.name, si_records[1].rampConfig);
    }
}
