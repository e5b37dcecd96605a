// Malformed calibration files: the exact messages, where reading stops or goes on, and the status.
#include <gtest/gtest.h>

#include <algorithm>

#include "cal_fixture.h"
#include "core/err.h"

using caltest::CalFixture;

namespace {

// A complete HVT file to which a test adds lines.
const std::string kHvt = "HVT 09 01 100\nVersion Matrox 7 HVT\nInstrComm COM2\nCamera Type XC77\nLLC Target 150\n";

// Feeds short calibration texts to the reader and checks the returned status, the captured print
// text and the fields left in si_records. Most tests put one bad statement before or after kHvt,
// which reads without error by itself, so a message can be traced to that statement. The print
// capture keeps growing until it is cleared and messages() drops just its first line, so a test
// clears it before it compares the text of a further read.
class ReaderErrors : public CalFixture {
protected:
    // The messages after the "Reading system calibration file" line.
    std::string messages()
    {
        std::string t = print.text();
        size_t nl = t.find('\n');
        // Without a line feed find gives npos, npos + 1 wraps to 0 and the whole text comes back,
        // so a missing opening line shows in the comparison instead of throwing.
        return t.substr(nl + 1);
    }
    std::string heading() { return "Error(s) reading system calibration file \"" + (dir / "test.cal") + "\":\n"; }
};

TEST_F(ReaderErrors, UnknownFirstWordStopsAtOnce)
{
    EXPECT_EQ(ERR_SB_CALFILE_SYNTAX, read_text("Foo 1 2\nUnit 9\n" + kHvt));
    EXPECT_EQ(heading() + "Unrecognized token \"Foo\"\n", messages());
}

TEST_F(ReaderErrors, RangeErrorReportsLineAndReadingGoesOn)
{
    EXPECT_EQ(ERR_SB_CALFILE_INVALID, read_text("Unit 9\n" + kHvt + "Unit 3\n"));
    EXPECT_EQ(heading() + "9 out of range [0,7]\nError in line 1.\n", messages());
    EXPECT_EQ(3, si_records[0].unitNo);  // the last line was still read
    EXPECT_EQ(SYSTEM_HVT, si_records[0].systemType);
}

TEST_F(ReaderErrors, UnknownSubKeywordIsALineError)
{
    EXPECT_EQ(ERR_SB_CALFILE_INVALID, read_text(kHvt + "Camera Bogus 3\nUnit 4\n"));
    EXPECT_EQ(heading() + "Unrecognized token \"Bogus\"\nError in line 6.\n", messages());
    EXPECT_EQ(4, si_records[0].unitNo);
}

TEST_F(ReaderErrors, SubKeywordFailures)
{
    // The line field ends with its own line feed because kHvt is put directly behind it. It may
    // hold two statements, as where three NomMag values meet two SysMag values.
    struct Case {
        const char *line;
        const char *message;
    } cases[] = {
        {"Camera\n", "Unexpected end-of-line."},
        {"Camera Light\n", "Unexpected token."},
        {"Light Foo\n", "Unrecognized token \"Foo\""},
        {"Version None 1 Matrox\n", "Unexpected token."},
        {"LLC Target 10\n", "10 out of range [64,255]"},
        {"Light LED\n", "At least one wavelength value required."},
        {"Light White 0.6 ; \n", "Syntax error."},
        {"Camera File a b 5\n", "Expected non-numeric string."},
        {"Camera File a b c d e f g\n", "Too many camera file names."},
        {"NomMag 1 2 3\nSysMag 1 2\n", "The number of NomMag values and\nthe number of SysMag values are mismatched."},
        {"NomMag\n", "Expected number."},
        {"SdcCal 15\n", "15 out of range [0,14]"},
        {"SleepTimeout 5:48\n", "Value out-of-range."},
        {"SleepTimeout 5;48\n", "Syntax error."},
        {"DiffDiskFraction 0\n", "0 out of range (0,2]"},
        {"Pifoc 1 1.0 0.001\n", "Beta = 0.001 is non-zero and is not in range [0.005,0.1]"},
        {"PidVals_X Camera 1 2 3 4 0 5 0 0 0 0\n", "Unrecognized string."},
        {"DynWaveGen 1 2 50\n", "50 out of range [96,126] and 0"},
        {"TFXDisper 0 1\n", "A NomMag or SysMag specification must appear\nbefore an TFXDisper or TFXAvg_K0 specification."},
        {"Camera Bad [1,2] [3 4]\n", "Syntax error."},
        {"HVT 09 01 100 X\n", "Unrecognized string."},
        {"HVT 09 01 100 7\n", "Expected non-numeric string."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // Records and capture start empty for each case, so neither values nor messages of an
        // earlier case can decide the result.
        for (sysInfo &si : si_records)
            caltest::wipe(&si);
        print.clear();
        read_text(std::string(c.line) + kHvt);
        // The line feeds on both sides make this a match of whole lines. The first message is
        // found too, since the heading before it ends with a line feed.
        EXPECT_NE(std::string::npos, messages().find(std::string("\n") + c.message + "\n")) << messages();
    }
}

TEST_F(ReaderErrors, OrderMessageCountsWithoutLineMessage)
{
    EXPECT_EQ(ERR_SB_CALFILE_INVALID, read_text("Camera Trans 0 1 1\n" + kHvt));
    EXPECT_EQ(heading() + "A NomMag or SysMag specification must appear\nbefore a Camera Trans specification.\n",
              messages());
}

TEST_F(ReaderErrors, TenMessagesStopTheRead)
{
    std::string text;
    // Each bad line gives two messages, the range and the line number, so five lines make 5 x 2 =
    // 10 and the sixth is not reported. The status is then the range error itself, not the general
    // one.
    for (int i = 0; i < 6; ++i)
        text += "Unit 9\n";
    EXPECT_EQ(ERR_SB_CALFILE_VALUE_RANGE, read_text(text + kHvt));
    std::string expected = heading();
    for (int line = 1; line <= 5; ++line)
        expected += "9 out of range [0,7]\nError in line " + std::to_string(line) + ".\n";
    EXPECT_EQ(expected, messages());
}

TEST_F(ReaderErrors, BadValueOnLastLineWithoutLineFeed)
{
    EXPECT_EQ(ERR_SB_CALFILE_VALUE_RANGE, read_text(kHvt + "Unit 9"));
}

TEST_F(ReaderErrors, InputEndingInsideAStatement)
{
    EXPECT_EQ(ERR_EOF, read_text(kHvt + "Unit"));
    EXPECT_EQ(std::string::npos, print.text().find("Error in line"));
}

TEST_F(ReaderErrors, MissingRequiredItemsInOrder)
{
    // The HVT texts build on one another to show the order of the checks: first Version is
    // missing, then InstrComm, then LLC Target. With board RPC in place of None a Camera Type is
    // required as well. The text with both Camera Bpix and Camera Bad lacks an LLC Target too, but
    // the conflict is reported first.
    struct Case {
        std::string text;
        int32_t status;
        const char *message;
    } cases[] = {
        {"", ERR_SB_CALFILE_INCOMPLETE, "Missing system type info."},
        {"HVT 1 1 100\n", ERR_SB_CALFILE_INCOMPLETE, "Missing frame grabber and instrument board Version info."},
        {"HVT 1 1 100\nVersion None 0 HVT\n", ERR_SB_CALFILE_INCOMPLETE, "Missing InstrComm info."},
        {"Dunlin 1 1 100\nVersion None 0 Dunlin\n", ERR_SB_CALFILE_INCOMPLETE, "Missing InvertData info."},
        {"HvtCan 1 1 100\nVersion None 0 CAN\n", ERR_SB_CALFILE_INCOMPLETE, "Missing MAC Address for CAN bus."},
        {"HVT 1 1 100\nVersion None 0 HVT\nInstrComm C\nCamera Bpix 1 f.dat\nCamera Bad [1,1]\n",
         ERR_SB_CALFILE_INVALID,
         "Bad Camera pixels specified twice using: camera bad or bpixels and camera bpix"},
        {"HVT 1 1 100\nVersion None 0 HVT\nInstrComm C\n", ERR_SB_CALFILE_INCOMPLETE, "Missing LLCTarget info."},
        {"HVT 1 1 100\nVersion RPC 0 HVT\nInstrComm C\nLLC Target 100\n", ERR_SB_CALFILE_INCOMPLETE,
         "Missing Camera Type info."},
        {"BorelGP 1 1 100\nVersion None 0 VOVE\nInstrComm C\n", ERR_SB_CALFILE_INCOMPLETE, "Missing Light info."},
        {"BorelXR 1 1 100\nVersion None 0 VOVE\nInstrComm C\nLight HeNe 0.6\n", ERR_SB_CALFILE_INCOMPLETE,
         "Missing PIFOC info."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        for (sysInfo &si : si_records)
            caltest::wipe(&si);
        print.clear();
        EXPECT_EQ(c.status, read_text(c.text));
        // The whole output is compared, so a second message would fail: the empty file lacks every
        // item but is told just about the system type.
        EXPECT_EQ(heading() + c.message + "\n", messages());
    }
}

// A file whose lines end with a carriage return alone reads as one line: the reader says that its
// line ends are none it knows, rather than what that one line lacks; also for a file longer than a
// line may be. The same file with CR LF ends reads.
TEST_F(ReaderErrors, LinesEndedByACarriageReturnAloneAreSaidToBeUnknown)
{
    auto cr_only = [](std::string text) {
        std::replace(text.begin(), text.end(), '\n', '\r');
        return text;
    };
    const std::string comments(200, '#');
    std::string long_file = kHvt;
    while (long_file.size() <= 5000)
        long_file += comments + "\n";
    for (const std::string &text : {kHvt, long_file}) {
        SCOPED_TRACE(text.size());
        for (sysInfo &si : si_records)
            caltest::wipe(&si);
        print.clear();
        EXPECT_EQ(ERR_SB_CALFILE_SYNTAX, read_text(cr_only(text)));
        EXPECT_EQ(heading() + "The file's lines end with a carriage return alone, a line end this reader does not "
                              "know (it takes LF and CR LF).\n",
                  messages());
        print.clear();
        std::string crlf;
        for (char c : text)
            crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        EXPECT_EQ(0, read_text(crlf)) << print.text();
    }
}

TEST_F(ReaderErrors, WaveMonitorChecksPrintWithoutCounting)
{
    // These messages come without the "Error(s) reading" heading. The LMW read still fails, while
    // the missing gain of the WsHvt file below leaves the status at 0.
    EXPECT_EQ(ERR_SB_CALFILE_INCOMPLETE,
              read_text("LMW 1 1 100\nVersion None 0 HVT\nInstrComm C\nLLC Target 100\n"));
    EXPECT_EQ("Calibration file missing wave monitor comm info\nCalibration file missing wave monitor OPD info\n",
              messages());
    print.clear();
    EXPECT_EQ(0, read_text("WsHvt 1 1 100\nVersion None 0 HVT\nInstrComm C\nLLC Target 100\n"));
    EXPECT_EQ("Calibration file missing system gain.\n", messages());
}

TEST_F(ReaderErrors, ZoomAndTurretCorrections)
{
    // A zoom that the system can't have is corrected rather than refused: zoomType becomes 0 and
    // the status is 0, though the heading is printed.
    EXPECT_EQ(0, read_text(kHvt + "Zoom 2\n"));
    EXPECT_EQ(0, si_records[0].zoomType);
    EXPECT_EQ(heading() + "This instrument cannot have a motorized zoom.\n", messages());
    print.clear();
    EXPECT_EQ(0, read_text("KQ7000 1 1 100\nVersion None 0 CAN\nMacAddress 1 2 3 4 5 6\nPifoc 1\n"
                           "IgnoreDualBrushMotor\nTurret 1 4\nZoom 2\n"));
    EXPECT_EQ(0, si_records[0].turretConfig);
    EXPECT_EQ(1, si_records[0].turretPositions);
    EXPECT_EQ(0, si_records[0].zoomType);
    EXPECT_EQ(heading() + "This instrument cannot have a motorized turret, no dual brush motor board.\n"
                          "This instrument cannot have a motorized zoom, no dual brush motor board.\n",
              messages());
}

TEST_F(ReaderErrors, OpenFailures)
{
    // Index 4 is refused without any output: the capture is not cleared before the exact
    // comparison below, which holds just the text for the missing file.
    EXPECT_EQ(ERR_PARAM_OUT_OF_RANGE, sb_readCal(4, "x"));
    std::string missing = dir / "missing.cal";
    EXPECT_EQ(ERR_CANT_READ_FILE, sb_readCal(0, missing.c_str()));
    EXPECT_EQ("Error(s) reading system calibration file \"" + missing + "\":\nCannot access file.\n", print.text());
    si_records[0].unitNo = 5;  // an open failure leaves the record as it was
    EXPECT_EQ(ERR_CANT_READ_FILE, sb_readCal(0, missing.c_str()));
    EXPECT_EQ(5, si_records[0].unitNo);
}

TEST_F(ReaderErrors, StatementGivenAsText)
{
    // The calls below work on one record, so their order matters. The file sets bad pixel [1,2],
    // "+Camera Bad" adds [5,6] behind it, and -1 in the next place ends the list.
    ASSERT_EQ(0, read_text(kHvt + "Camera Bad [1,2]\nUnit 2\n"));
    EXPECT_EQ(0, sb_readCal(0, "+Unit 3"));
    EXPECT_EQ(3, si_records[0].unitNo);
    EXPECT_EQ(SYSTEM_HVT, si_records[0].systemType);  // no reset
    EXPECT_EQ(0, sb_readCal(0, "+Camera Bad [5,6]"));
    EXPECT_EQ(1, si_records[0].cameraBad[0].x);
    EXPECT_EQ(5, si_records[0].cameraBad[1].x);
    EXPECT_EQ(6, si_records[0].cameraBad[1].y);
    EXPECT_EQ(-1, si_records[0].cameraBad[2].x);
    print.clear();
    // A statement given as text has its own heading, which quotes it, and no line number.
    EXPECT_EQ(ERR_SB_CALFILE_VALUE_RANGE, sb_readCal(0, "+Unit 8"));
    EXPECT_EQ("Error(s) reading system calibration info\n\"+Unit 8\":\n8 out of range [0,7]\n", print.text());
    char *cal = si_records[0].calFile;
    EXPECT_EQ(0, sb_readCal(0, "+DEFAULTS"));
    EXPECT_EQ(0, si_records[0].systemType);
    EXPECT_EQ(cal, si_records[0].calFile);
}

}  // namespace

// A long read asks the host whether to stop after every block it takes (a Ctrl-C at the console).
TEST_F(ReaderErrors, ReadStopsWhenTheHostAsksToStop)
{
    const u_abort_fn saved = u_abort_hook;
    // A nonzero answer stops the read. The hook is shared by the whole program, so the saved one
    // goes back right after the read, before another test can run.
    u_abort_hook = [](void *) { return 1; };
    const int32_t status = read_text(kHvt);
    u_abort_hook = saved;
    EXPECT_EQ(ERR_WEXHAVEN_ABORTED, status);
    EXPECT_EQ(heading() + "Reading aborted.\n", messages());
}
