// The ramp configuration file: lines accepted or refused with their exact reports, the limits of the
// reader, the writer read back, and the comparison of a line with a ramp file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/err.h"
#include "core/hooks.h"
#include "instrument/ramps/rr_config.h"
#include "support/failing_alloc.h"
#include "support/scratch.h"
#include "support/size_limit.h"

namespace {

// The ten required fields in order are RampType, FileName, ScanLen, CameraRate, CameraInterlace,
// GrabSkip, FringesPerFrame, RampSlope, ObjMag and ScanCal. The optional eleventh, Hide, is left
// out. Tests put this line beside bad ones to see whether the reading goes on.
const std::string kGood = "PMI p5c25.p* 0 30 0 0 0.25 0 0 0";

// The outcome of one reading, held as copies so that it stays valid after the reader's own array
// is released.
struct Read {
    int32_t status;
    std::vector<rr_ramp_spec_t> specs;
    std::string printed;
};

// Each test gets its own scratch folder and file. read() writes the text there and runs the reader
// on it, while heading() and none_acceptable() rebuild the parts of the printed report that name
// the path, so tests can compare whole reports exactly.
class RampConfig : public ::testing::Test {
protected:
    // Besides returning the outcome, this checks on every failed reading that the caller is given
    // no array and a count of zero, so the tests of bad files need not repeat it.
    Read read(const std::string &content)
    {
        scratch::write_file(path, content);
        scratch::CapturePrint print;
        rr_ramp_spec_t *specs = nullptr;
        // Starts at -1 so that the zero expected after a failure must have been stored by the
        // reader.
        int32_t count = -1;
        Read r;
        r.status = rr_read_ramp_config(path.c_str(), &specs, &count);
        r.printed = print.text();
        if (r.status == 0) {
            // The specs are copied out here because the array is released below.
            r.specs.assign(specs, specs + count);
        } else {
            EXPECT_EQ(specs, nullptr);
            EXPECT_EQ(count, 0);
        }
        u_free_hook(specs);
        return r;
    }
    // Printed once per reading, before its first error, and not again for later bad lines;
    // ErrorLimit relies on this.
    std::string heading() const { return "Error reading ramp config file \"" + path + "\"\n"; }
    // This text ends the report when the reading stops without a single accepted line. It is
    // absent when a line had been accepted before a fatal error, as the last case of
    // LineLengthLimit shows.
    std::string none_acceptable() const
    {
        return "No acceptable ramp specs in ramp config file \"" + path + "\"\nFormat description and sample:\n" +
               RR_CFG_DESCRIPTION + "\n" + RR_CFG_SAMPLE + "\n";
    }

    // Must stay declared before path, whose initializer uses it; members are initialized in order
    // of declaration.
    scratch::Dir dir;
    std::string path = dir / "rampcfg.txt";
};

TEST_F(RampConfig, AcceptedLines)
{
    // The eight lines mix what the reader must skip (comments, one of them indented, an empty line
    // and one of spaces) with what it must tolerate: a tab or several spaces between fields, a CR
    // before the line end and a note after the last field.
    Read r = read("# Quanstel Ramp Configuration File\n\n   \n" + kGood + "\n" +
                  "SWLIX\td10s81c25.b*  10.2 25 0 1 0.25 81 0 1.49\r\n"
                  "BTW12 +  5 25 1 99 1.25 405 20 0.51 # note\n"
                  " # a comment line\n"
                  "BTW +  5 25 0 0 0.75 243 50 1.0 1\n");
    ASSERT_EQ(r.status, 0) << r.printed;
    EXPECT_EQ(r.printed, "");
    // Four of the eight lines carry a spec; the skipped ones leave no entry and no report.
    ASSERT_EQ(r.specs.size(), 4u);
    const rr_ramp_spec_t &pmi = r.specs[0];
    EXPECT_EQ(pmi.rampType, RAMP_PMI);
    EXPECT_STREQ(pmi.fileName, "p5c25.p*");
    EXPECT_EQ(pmi.cameraRate, 30.0f);
    EXPECT_EQ(pmi.fringesPerFrame, 0.25f);
    EXPECT_EQ(pmi.hide, 0);
    const rr_ramp_spec_t &swli = r.specs[1];
    EXPECT_EQ(swli.rampType, RAMP_SWLI);  // only four characters are compared
    EXPECT_EQ(swli.scanLen, 10.2f);
    EXPECT_EQ(swli.grabSkip, 1);
    EXPECT_EQ(swli.rampSlope, 81.0f);
    EXPECT_EQ(swli.scanCal, 1.49f);
    const rr_ramp_spec_t &btw = r.specs[2];
    EXPECT_EQ(btw.rampType, RAMP_BTW);
    EXPECT_EQ(btw.wavelenIndex, 1);  // BTW12: the fourth character
    EXPECT_EQ(btw.cameraInterlace, 1);
    EXPECT_EQ(btw.objMag, 20.0f);
    EXPECT_EQ(btw.hide, 0);  // a '#' word after ScanCal
    // A plain BTW without a digit gives index 0, which is outside the range 1 to 4 that a digit
    // may name.
    EXPECT_EQ(r.specs[3].wavelenIndex, 0);
    EXPECT_EQ(r.specs[3].hide, 1);
}

// Each bad line is followed by one good line, so the reading succeeds and says how many it took.
TEST_F(RampConfig, RefusedLinesAndTheirReports)
{
    // One help text serves all ramp types, so a refused PMI line also prints the rule for SWLI and
    // BTW.
    const std::string pmi_len_help =
        "For PMI ramps, the ScanLen value must be 0\nFor SWLI or BTW ramps, it must be greater than 0 and less "
        "than 1000 (um)\n";
    // The upper bound holds for PMI too: the table has a PMI line refused for a slope of 4000.
    const std::string slope_help = "For PMI ramps, the RampSlope value may be 0\nFor SWLI or BTW ramps, it must be "
                                   "greater than 0 and less than 4000 (nm/frm)\n";
    const std::string cal_help = "For PMI ramps, the ScanCal value must be 0\nFor SWLI or BTW ramps, it must be "
                                 "greater than 0.5 and less than 1.5\n";
    // One character more than the 80 that a FileName may have.
    const std::string long_name(81, 'n');
    // Each line breaks one field, often exactly on a bound, since the bounds are exclusive: a
    // ScanLen of 1000 or a ScanCal of 1.5 is refused. Words that are no number are reported as the
    // value 0, yet refused even where 0 is allowed, as with Hide "x"; likewise 0.5 for
    // CameraInterlace is reported as 0 and refused. PMIX fails although SWLIX passes, because the
    // fourth character counts for PMI.
    struct Case {
        std::string line;
        std::string error;
        // Empty for a missing field, where the report ends after the quoted line.
        std::string help;
    } cases[] = {
        {"XYZ a 0 30 0 0 0.25 0 0 0", "Invalid RampType value (field 1)",
         "Allowed RampType values are SWLI, PMI, BTW, and BTWX\nwhere X is a wavelength index in the range [1,4]\n"},
        {"PMIX a 0 30 0 0 0.25 0 0 0", "Invalid RampType value (field 1)",
         "Allowed RampType values are SWLI, PMI, BTW, and BTWX\nwhere X is a wavelength index in the range [1,4]\n"},
        {"BTW5 a 5 30 0 0 0.25 81 20 1", "Invalid BTW wavelength index (field 1)",
         "Wavelength index must be an integer in the range [1,4]\n"},
        {"PMI", "Missing FileName value (field 2)", ""},
        {"PMI " + long_name + " 0 30 0 0 0.25 0 0 0", "FileName is too long (field 2)",
         "The FileName may be up to 80 characters\n"},
        {"PMI a", "Missing ScanLen value (field 3)", ""},
        {"PMI p5c25.p* 1.0 30 0 0 0.25 0 0 0", "Invalid ScanLen value 1 (field 3)", pmi_len_help},
        {"SWLI a 1000 30 0 0 0.25 81 0 1", "Invalid ScanLen value 1000 (field 3)", pmi_len_help},
        {"SWLI a 0 30 0 0 0.25 81 0 1", "Invalid ScanLen value 0 (field 3)", pmi_len_help},
        {"PMI a 0 0 0 0 0.25 0 0 0", "Invalid CameraRate value 0 (field 4)",
         "The CameraRate value must be greater than 0 and less than 50000 (Hz)\n"},
        {"PMI a 0 fast 0 0 0.25 0 0 0", "Invalid CameraRate value 0 (field 4)",
         "The CameraRate value must be greater than 0 and less than 50000 (Hz)\n"},
        {"PMI a 0 nan 0 0 0.25 0 0 0", "Invalid CameraRate value nan (field 4)",
         "The CameraRate value must be greater than 0 and less than 50000 (Hz)\n"},
        {"PMI a 0 30", "Missing CameraInterlace value (field 5)", ""},
        {"PMI a 0 30 2 0 0.25 0 0 0", "Invalid CameraInterlace value 2 (field 5)",
         "The CameraInterlace value must be 0 or 1\n"},
        {"PMI a 0 30 0.5 0 0.25 0 0 0", "Invalid CameraInterlace value 0 (field 5)",
         "The CameraInterlace value must be 0 or 1\n"},
        {"PMI a 0 30 0 100 0.25 0 0 0", "Invalid GrabSkip value 100 (field 6)",
         "The GrabSkip value must be greater than or equal to 0 and less than 100\n"},
        {"PMI a 0 30 0 -1 0.25 0 0 0", "Invalid GrabSkip value -1 (field 6)",
         "The GrabSkip value must be greater than or equal to 0 and less than 100\n"},
        {"PMI a 0 30 0 0 10 0 0 0", "Invalid FringesPerFrame value 10 (field 7)",
         "The FringesPerFrame value must be greater than 0 and less than 10\n"},
        {"PMI a 0 30 0 0 0 0 0 0", "Invalid FringesPerFrame value 0 (field 7)",
         "The FringesPerFrame value must be greater than 0 and less than 10\n"},
        {"SWLI a 5 30 0 0 0.25 0 0 1", "Invalid RampSlope value 0 (field 8)", slope_help},
        {"PMI a 0 30 0 0 0.25 4000 0 0", "Invalid RampSlope value 4000 (field 8)", slope_help},
        {"BTW a 5 30 0 0 0.25 81 0 1", "Invalid ObjMag value 0 (field 9)",
         "For PMI or SWLI ramps, the ObjMag value may be 0\nFor BTW ramps, it must be greater than 0 and less than "
         "1000\n"},
        {"PMI a 0 30 0 0 0.25 0 0", "Missing ScanCal value (field 10)", ""},
        {"SWLI a 5 30 0 0 0.25 81 0 1.5", "Invalid ScanCal value 1.5 (field 10)", cal_help},
        {"PMI a 0 30 0 0 0.25 0 0 1", "Invalid ScanCal value 1 (field 10)", cal_help},
        {"PMI a 0 30 0 0 0.25 0 0 0 2", "Invalid Hide value 2 (field 11)", "The Hide value must be blank, 0 or 1\n"},
        {"PMI a 0 30 0 0 0.25 0 0 0 x", "Invalid Hide value 0 (field 11)", "The Hide value must be blank, 0 or 1\n"},
    };
    for (const Case &c : cases) {
        Read r = read(c.line + "\n" + kGood + "\n");
        EXPECT_EQ(r.status, 0) << c.line;
        EXPECT_EQ(r.specs.size(), 1u) << c.line;
        // Both lines count as specs, hence 1 of 2. The summary appears because something was
        // refused; a reading without errors prints nothing.
        EXPECT_EQ(r.printed, heading() + c.error + " in line 1:\n  " + c.line + "\n" + c.help +
                                 "Accepted 1 of 2 ramp specs in ramp config file \"" + path + "\"\n");
    }
}

TEST_F(RampConfig, NoAcceptableLine)
{
    Read r = read("# only\n\nPMI a 0 30 2 0 0.25 0 0 0\n");
    EXPECT_EQ(r.status, ERR_CORRUPT_RAMP_CFG_FILE);
    EXPECT_EQ(r.printed, heading() + "Invalid CameraInterlace value 2 (field 5) in line 3:\n  PMI a 0 30 2 0 0.25 0 0 "
                                     "0\nThe CameraInterlace value must be 0 or 1\n" + none_acceptable());
    // An empty file has no bad line to report, so the heading is absent, but it still fails for
    // want of a spec.
    r = read("");
    EXPECT_EQ(r.status, ERR_CORRUPT_RAMP_CFG_FILE);
    EXPECT_EQ(r.printed, none_acceptable());
}

TEST_F(RampConfig, LineLengthLimit)
{
    // 199 characters and the line end fit; one more does not.
    std::string fits = kGood + std::string(199 - kGood.size(), ' ');
    // kGood has 32 characters, so 167 spaces fill it up to 199; trailing spaces are not taken for
    // a further field.
    Read r = read(fits + "\n");
    EXPECT_EQ(r.status, 0) << r.printed;

    // Unlike a bad field, an overlong line ends the reading: the good line after it is never
    // taken.
    r = read(std::string(300, 'x') + "\n" + kGood + "\n");
    EXPECT_EQ(r.status, ERR_CORRUPT_RAMP_CFG_FILE);
    EXPECT_EQ(r.printed, heading() + "Line longer than 199 characters in line 1\n" + none_acceptable());

    // A line of 200 characters is refused, naming the longest line taken.
    r = read(kGood + "\n#\n" + fits + " \n");
    EXPECT_EQ(r.status, ERR_CORRUPT_RAMP_CFG_FILE);
    EXPECT_EQ(r.printed, heading() + "Line longer than 199 characters in line 3\n");
}

// Twenty bad lines are tolerated in one file; the twenty-first ends the reading, whatever follows
// it.
TEST_F(RampConfig, ErrorLimit)
{
    std::string bad = "PMI a 0 30 0 0 0.25 0 0 9";
    // The %d is only a marker that reports() replaces with the line number; the text never serves
    // as a printf format.
    std::string report_tail =
        " in line %d:\n  " + bad + "\nFor PMI ramps, the ScanCal value must be 0\nFor SWLI or BTW ramps, it must be "
        "greater than 0.5 and less than 1.5\n";
    // Builds the heading and then one report per bad line, numbered from 1, so it fits only files
    // whose bad lines all come first.
    auto reports = [&](int lines) {
        std::string text = heading();
        for (int i = 1; i <= lines; ++i) {
            char number[16];
            std::snprintf(number, sizeof number, "%d", i);
            std::string tail = report_tail;
            tail.replace(tail.find("%d"), 2, number);
            text += "Invalid ScanCal value 9 (field 10)" + tail;
        }
        return text;
    };
    std::string twenty;
    for (int i = 0; i < 20; ++i)
        twenty += bad + "\n";

    Read r = read(twenty + kGood + "\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.specs.size(), 1u);
    // The total is 21: the twenty refused lines and the good one.
    EXPECT_EQ(r.printed, reports(20) + "Accepted 1 of 21 ramp specs in ramp config file \"" + path + "\"\n");

    r = read(twenty + bad + "\n" + kGood + "\n");
    EXPECT_EQ(r.status, ERR_CORRUPT_RAMP_CFG_FILE);
    EXPECT_EQ(r.printed,
              reports(21) + "Too many errors reading ramp config file \"" + path + "\"\n" + none_acceptable());
}

TEST_F(RampConfig, ReaderFailures)
{
    scratch::CapturePrint print;
    rr_ramp_spec_t *specs = nullptr;
    int32_t count = 0;
    std::string missing = dir / "none.txt";
    EXPECT_EQ(rr_read_ramp_config(missing.c_str(), &specs, &count), ERR_CANT_OPEN_FILE);
    EXPECT_EQ(print.text(), "Cannot open ramp config file \"" + missing + "\"\n");
    rr_ramp_spec_t one{};
    // The reader takes only a null array pointer on entry, so an array already held cannot be
    // overwritten and lost. This test never writes the file at path, so getting ERR_INVALID_PARAM
    // instead of ERR_CANT_OPEN_FILE shows that the arguments are checked before the file is
    // opened.
    specs = &one;
    EXPECT_EQ(rr_read_ramp_config(path.c_str(), &specs, &count), ERR_INVALID_PARAM);
    EXPECT_EQ(rr_read_ramp_config(path.c_str(), nullptr, &count), ERR_INVALID_PARAM);
}

TEST_F(RampConfig, OutOfMemory)
{
    scratch::write_file(path, kGood + "\n");
    scratch::CapturePrint print;
    // Set up after the file is written and the capture started, so that the refusal falls on the
    // reader.
    testalloc::FailingAlloc alloc(0);
    rr_ramp_spec_t *specs = nullptr;
    int32_t count = 0;
    EXPECT_EQ(rr_read_ramp_config(path.c_str(), &specs, &count), ERR_NO_MEM);
    EXPECT_EQ(specs, nullptr);
    // The report names no line, and as the one good line could not be stored, it counts as none
    // accepted.
    EXPECT_EQ(print.text(), heading() + "Out of memory\n" + none_acceptable());
}

TEST_F(RampConfig, ManyLinesGrowTheArray)
{
    std::string text;
    for (int i = 0; i < 12; ++i)
        text += "PMI p" + std::to_string(i) + " 0 30 0 0 0.25 0 0 0\n";
    Read r = read(text);
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.specs.size(), 12u);
    // The last name is checked to show that an entry added late sits at its own index.
    EXPECT_STREQ(r.specs[11].fileName, "p11");
}

TEST_F(RampConfig, WrittenFileReadsBack)
{
    // The elements start zeroed, which matters because set() leaves grabSkip and cameraInterlace
    // alone.
    std::vector<rr_ramp_spec_t> specs(5);
    auto set = [](rr_ramp_spec_t &s, int32_t type, int32_t wl, const char *name, float len, float rate, float fpf,
                  float slope, float mag, float cal, int32_t hide) {
        s.rampType = type;
        s.wavelenIndex = wl;
        std::strcpy(s.fileName, name);
        s.scanLen = len;
        s.cameraRate = rate;
        s.fringesPerFrame = fpf;
        s.rampSlope = slope;
        s.objMag = mag;
        s.scanCal = cal;
        s.hide = hide;
    };
    set(specs[0], RAMP_PMI, 0, "p5c30.p*", 0, 30, 0.25f, 0, 0, 0, 0);
    set(specs[1], RAMP_PMI, 0, "p5c30.p*", 0, 30.5f, 0.25f, 0, 0, 0, 0);  // same group: no empty line
    set(specs[2], RAMP_SWLI, 0, "d10s81c25.b*", 10.2f, 25, 0.25f, 81, 0, 1, 0);
    set(specs[3], RAMP_BTW, 2, "+", 5, 25, 0.75f, 243, 20, 1.02f, 1);
    specs[3].grabSkip = 1;
    specs[3].cameraInterlace = 1;
    set(specs[4], RAMP_BTW, 0, "+", 2.5f, 25, 0.25f, 81, 10, 1, 0);  // same type and name: same group
    ASSERT_EQ(rr_write_ramp_config(path.c_str(), specs.data(), 5), 0);
    std::string text = scratch::read_file(path);
    // An empty line comes before each run of specs with equal type and name. The wavelength index
    // does not split a run, so BTW2 and BTW stay together, and index 0 is written as a blank in
    // place of the digit.
    EXPECT_EQ(text, std::string(RR_CFG_HEADING) + "\n" + RR_CFG_DESCRIPTION + "\n" +
                        "\n"
                        " PMI  p5c30.p*                 0.00  30.00  0  0 0.250   0.0000   0.00 0.00000 0\n"
                        " PMI  p5c30.p*                 0.00  30.50  0  0 0.250   0.0000   0.00 0.00000 0\n"
                        "\n"
                        " SWLI d10s81c25.b*            10.20  25.00  0  0 0.250  81.0000   0.00 1.00000 0\n"
                        "\n"
                        " BTW2 +                        5.00  25.00  1  1 0.750 243.0000  20.00 1.02000 1\n"
                        " BTW  +                        2.50  25.00  0  0 0.250  81.0000  10.00 1.00000 0\n");

    // The values are chosen to survive the printed decimals, such as 1.02 written as 1.02000, so
    // the fields below can be compared for exact equality.
    Read r = read(text);
    ASSERT_EQ(r.status, 0) << r.printed;
    ASSERT_EQ(r.specs.size(), 5u);
    for (size_t i = 0; i < specs.size(); ++i) {
        EXPECT_EQ(r.specs[i].rampType, specs[i].rampType) << i;
        EXPECT_EQ(r.specs[i].wavelenIndex, specs[i].wavelenIndex) << i;
        EXPECT_STREQ(r.specs[i].fileName, specs[i].fileName) << i;
        EXPECT_EQ(r.specs[i].scanLen, specs[i].scanLen) << i;
        EXPECT_EQ(r.specs[i].cameraRate, specs[i].cameraRate) << i;
        EXPECT_EQ(r.specs[i].grabSkip, specs[i].grabSkip) << i;
        EXPECT_EQ(r.specs[i].cameraInterlace, specs[i].cameraInterlace) << i;
        EXPECT_EQ(r.specs[i].fringesPerFrame, specs[i].fringesPerFrame) << i;
        EXPECT_EQ(r.specs[i].rampSlope, specs[i].rampSlope) << i;
        EXPECT_EQ(r.specs[i].objMag, specs[i].objMag) << i;
        EXPECT_EQ(r.specs[i].scanCal, specs[i].scanCal) << i;
        EXPECT_EQ(r.specs[i].hide, specs[i].hide) << i;
    }
    EXPECT_EQ(rr_write_ramp_config(path.c_str(), nullptr, 1), ERR_INVALID_PARAM);
    // The writer does not create missing folders; it reports that the file cannot be opened.
    EXPECT_EQ(rr_write_ramp_config((dir / "no/dir/x").c_str(), specs.data(), 1), ERR_CANT_OPEN_FILE);
}

// A configuration write that fails half-way (a file-size limit) leaves the old file whole.
TEST_F(RampConfig, AFailedWriteLeavesTheOldFileWhole)
{
    std::vector<rr_ramp_spec_t> specs(40);
    for (size_t i = 0; i < specs.size(); ++i) {
        specs[i].rampType = RAMP_PMI;
        // A different name for each spec puts each in its own group, so the file also gains an
        // empty line per spec.
        std::snprintf(specs[i].fileName, sizeof specs[i].fileName, "p%zuc30.p*", i);
        specs[i].cameraRate = 30;
        specs[i].fringesPerFrame = 0.25f;
    }
    ASSERT_EQ(rr_write_ramp_config(path.c_str(), specs.data(), 2), 0);
    const std::string before = scratch::read_file(path);
    // A spec takes about 80 characters, so 100 bytes beyond the old size leave room for little
    // more than one of the 38 added specs, and the write must break off part of the way through.
    EXPECT_EQ(size_limit::run(before.size() + 100,
                              [&] { return rr_write_ramp_config(path.c_str(), specs.data(), int32_t(specs.size())); }),
              ERR_CANT_WRITE_FILE);
    EXPECT_EQ(scratch::read_file(path), before);
    // The same write without the limit succeeds and passes that size, which proves that the limit
    // caused the failure above.
    ASSERT_EQ(rr_write_ramp_config(path.c_str(), specs.data(), int32_t(specs.size())), 0);
    EXPECT_GT(scratch::read_file(path).size(), before.size() + 100);
}

TEST(RampSpecCompare, FirstDifferenceIsReported)
{
    rampInfo e{};
    e.rh.rampType = RAMP_SWLI;
    e.rh.cameraRate = 25.0f;
    e.rh.fringesPerFrame = 0.25f;
    e.rh.scanLen = 10.2f;
    e.rh.rampSlope = 81.0f;
    rr_ramp_spec_t s{};
    s.rampType = RAMP_SWLI;
    // A rate 0.05 away from the ramp's 25 still matches, while 25.2 in the table does not: the
    // camera rate is compared with a tolerance.
    s.cameraRate = 25.05f;
    s.fringesPerFrame = 0.25f;
    s.scanLen = 10.2f;
    s.rampSlope = 81.0f;
    // The first case changes nothing and must match in silence; each of the others alters one
    // field of the matching line.
    struct Case {
        void (*change)(rr_ramp_spec_t &);
        const char *message;
    } cases[] = {
        {[](rr_ramp_spec_t &) {}, ""},
        {[](rr_ramp_spec_t &x) { x.rampType = RAMP_BTW; }, "Error: mismatched rampType\n"},
        {[](rr_ramp_spec_t &x) { x.cameraRate = 25.2f; }, "Error: mismatched cameraRate\n"},
        {[](rr_ramp_spec_t &x) { x.cameraInterlace = 1; }, "Error: mismatched cameraInterlace\n"},
        {[](rr_ramp_spec_t &x) { x.grabSkip = 1; }, "Error: mismatched grabSkip\n"},
        {[](rr_ramp_spec_t &x) { x.fringesPerFrame = 0.26f; }, "Error: mismatched fringesPerFrame\n"},
        {[](rr_ramp_spec_t &x) { x.scanLen = 10.0f; }, "Error: mismatched scanLen\n"},
        {[](rr_ramp_spec_t &x) { x.rampSlope = 80.0f; }, "Error: mismatched rampSlope\n"},
    };
    for (const Case &c : cases) {
        // A fresh copy for each case keeps an earlier change from being the difference that is
        // reported.
        rr_ramp_spec_t line = s;
        c.change(line);
        scratch::CapturePrint print;
        EXPECT_EQ(rr_compare_ramp_spec(&line, &e), c.message[0] ? ERR_INVALID_PARAM : 0) << c.message;
        EXPECT_EQ(print.text(), c.message);
    }
    // A PMI ramp of 11 buckets matches a PMI line or its own type, whatever the scan length.
    e.rh.rampType = 11;
    s.rampType = RAMP_PMI;
    s.scanLen = 0;
    EXPECT_EQ(rr_compare_ramp_spec(&s, &e), 0);
    s.rampType = 11;
    EXPECT_EQ(rr_compare_ramp_spec(&s, &e), 0);
}

}  // namespace
