// The ramp statements and functions in the running console, on a copy of the demo ramps with the
// Dunlin calibration: the list built and printed, entries selected, read and written, and the errors a
// user meets.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "support/console_harness.h"
#include "support/paths.h"
#include "support/ramp_fixture.h"
#include "support/scratch.h"

using console_harness::run_piped;

namespace {

// A reset prints these lines before its own results. The tests compare the console's output from
// the first character, so the expected text has to carry them at the point where the reset runs.
const char kBringUp[] = "Warning: Setting up without a frame grabber.\n"
                        "Reading system calibration file: \"./dunlin.cal\"\n";

// Each test gets a new fixture, and so its own scratch folder with its own ramp files. Tests may
// therefore overwrite ramps without touching the source tree or one another.
class RampsDemo : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Creates the target folder and copies the files directly in it; without the recursive
        // option, subfolders would be left out. A failed copy throws, so the test fails here
        // instead of at a confusing text comparison.
        std::filesystem::copy(testpaths::source_dir() + "/demo/ramps", ramps);
        std::filesystem::copy_file(testpaths::source_dir() + "/tests/config/data/dunlin.cal", dir / "dunlin.cal");
        options.cwd = dir.path();
        // The paths lead into the scratch folder, so a ramp written without a folder lands among
        // the copies.
        options.env = {{"WX_INSTALL_DIR", dir.path()},
                       {"WX_CONFIG_DIR", dir.path()},
                       {"WX_RAMPS_DIR", ramps},
                       {"KEEP_RAMPS_LOADED_IN_INSTR", ""}};
    }
    // Only standard output is kept: the exit status and the error stream are dropped, so a test
    // sees a failure only through the text printed. Statements that build on one another belong in
    // one input string.
    std::string run(const std::string &input) { return run_piped({}, input, options).out; }
    // What rr_get_ramp_info() prints for the untouched copies. It is built on demand because the
    // first line holds this test's scratch path. The load order gives the indices used below: 5,
    // 7, 11 and 13 buckets are entries 0 to 3.
    std::string list_built() const
    {
        return "Ramp directory: " + ramps +
               "\nReading ramp config file \"rampcfg.txt\"\n"
               "Loaded ramp file \"p5c30.p999999\"\nLoaded ramp file \"p7c30.p999999\"\n"
               "Loaded ramp file \"p11c30.p999999\"\nLoaded ramp file \"p13c30.p999999\"\n"
               "Ramp data sets:\n    4 Total\n    4 Loaded\n    0 Derived\n    0 SWLI\n    0 BTW\n    4 PMI\n";
    }

    // Must stay declared before the ramps path, which is initialised from it; members are
    // initialised in declaration order.
    scratch::Dir dir;
    std::string ramps = dir / "ramps";
    console_harness::RunOptions options;
};

TEST_F(RampsDemo, ListPrintedAndSelected)
{
    // The order matters: the same print ramps fails first for want of a board, then for want of a
    // ramp list, and works once the list is built. The final select takes index 4, one past the
    // last of four entries.
    std::string out = run("print ramps\nreset 0 \"dunlin.cal\"\nprint ramps\nrr_get_ramp_info()\n"
                          "print si.rampIndex, si.nRamps, si.nPmiRamps, rh.nBuckets\nprint ramps\n"
                          "select ramp 2\nprint ramp\nprint rh.nBuckets, ri.rampGain\nselect ramp 4\n");
    // A comma in print pads to 14 columns, hence the wide gaps. Values in the dump agree with each
    // other: 12.6 MHz / 800 gives the 15.75 kHz sample clock, and 7956 points at that rate last
    // 505 ms.
    EXPECT_EQ(out, std::string("Error:\nNo system board or instrument info\n") + kBringUp + "Error:\nNo ramp info\n" +
                       list_built() +
                       "0             4             4             5\n"
                       "\n"
                       "PMI Ramps (Pzt ID 999999)\n"
                       "------------------------\n"
                       "Indx Slot Buck  Cam   Grab Mux Gain  Dflt   Lin  Trim   T0     T1     T2\n"
                       "                Rate  Skip           Gain\n"
                       "---- ---- ---- ------ ---- --- ----  ----  ----  ----  -----  -----  -----\n"
                       "*  0  255    5  30.00   0   0  2048  2048   0.0   0.0  1.000  1.000  1.000\n"
                       "   1  255    7  30.00   0   0  2655  2655   0.0   0.0  1.000  1.000  1.000\n"
                       "   2  255   11  30.00   0   0  1934  1934   0.0   0.0  1.000  1.000  1.000\n"
                       "   3  255   13  30.00   0   0  2238  2238   0.0   0.0  1.000  1.000  1.000\n"
                       "\n"
                       "\n"
                       "Index              = 2\n"
                       "Filename           = p11c30.p*\n"
                       "\n"
                       "rh.rampID          = 3\n"
                       "rh.rampType        = 1 (PMI)\n"
                       "ri.slot            = 255\n"
                       "\n"
                       "rh.rampMux         = 0\n"
                       "ri.rampGain        = 1934\n"
                       "rh.rampGainDflt    = 1934\n"
                       "rh.rampLin         = 0\n"
                       "rh.rampTrim        = 0\n"
                       "rh.rampTriple(0)   = 1\n"
                       "rh.rampTriple(1)   = 1\n"
                       "rh.rampTriple(2)   = 1\n"
                       "\n"
                       "rh.pztID           = 999999\n"
                       "rh.instrBdType     = 5 (Dunlin)\n"
                       "\n"
                       "rh.nBuckets        = 11\n"
                       "rh.grabSkip        = 0\n"
                       "rh.cameraRate      = 30 Hz\n"
                       "rh.cameraPClock    = 12.6 MHz \n"
                       "rh.cameraHPeriod   = 800\n"
                       "rh.cameraVPeriod   = 1050\n"
                       "rh.cameraInterlace = 0\n"
                       "\n"
                       "rh.nPoints         = 7956\n"
                       "rh.sampleClkFreq   = 15.75 KHz\n"
                       "rh.updateRate      = 634\n"
                       "rh.rampUp          = 1250\n"
                       "rh.rampStart       = 200\n"
                       "rh.rampLinear      = 6050\n"
                       "rh.rampEnd         = 450\n"
                       "rh.trigStartAddr   = 1950\n"
                       "rh.trigEndAddr     = 7450\n"
                       "ri.rampDuration    = 505 ms\n"
                       "ri.lastUsed        = 0\n"
                       "\n"
                       "rh.fringesPerFrame = 0.125\n"
                       "11            1934\n"
                       "Error:\nRamp index 4 is invalid\n");
}

TEST_F(RampsDemo, ReadAndWriteRamps)
{
    // Entry 3 is selected first to show that reading a ramp moves the selection: the 5-bucket file
    // takes the place of entry 0, so the index becomes 0 and the count stays 4. A write without a
    // name goes to the selected entry's own file.
    std::string out = run("reset 0 \"dunlin.cal\"\nrr_get_ramp_info()\nselect ramp 3\n"
                          "read ramp \"p5c30.p999999\"\nprint si.rampIndex, si.nRamps, rh.rampID, rh.nBuckets\n"
                          "write ramp \"copy.p5\"\nselect ramp 1\nwrite ramp\n");
    EXPECT_EQ(out, kBringUp + list_built() + "0             4             0             5\n" +
                       "Writing ramp file " + ramps + "/copy.p5\n" + "Writing ramp file " + ramps +
                       "/p7c30.p999999\n");
    // The same bytes come back, but for the ramp ID word, which holds the ID the list gave the entry
    // (0 for the file read back, the lowest free; 2 for the second entry of the list).
    std::string original = scratch::read_file(ramps + "/p5c30.p999999");
    std::string copy = scratch::read_file(ramps + "/copy.p5");
    // Stops the test on a size mismatch, before the slices below are taken; substr throws when its
    // start lies past the end.
    ASSERT_EQ(copy.size(), original.size());
    EXPECT_EQ(copy.substr(0, 12), original.substr(0, 12));
    // The explicit length is needed, since a plain literal would end at its first zero byte.
    EXPECT_EQ(copy.substr(12, 4), std::string("\0\0\0\0", 4));
    EXPECT_EQ(copy.substr(16), original.substr(16));
    std::string rewritten = scratch::read_file(ramps + "/p7c30.p999999");
    // The reference comes from the source tree because the write has just replaced the scratch
    // copy.
    std::string demo = scratch::read_file(testpaths::source_dir() + "/demo/ramps/p7c30.p999999");
    // The ID is stored with its most significant byte first, so 2 is the last of the four bytes.
    EXPECT_EQ(rewritten.substr(12, 4), std::string("\0\0\0\2", 4));
    EXPECT_EQ(rewritten.substr(0, 12) + rewritten.substr(16), demo.substr(0, 12) + demo.substr(16));
}

TEST_F(RampsDemo, ErrorsAUserMeets)
{
    // Placed in the working folder, outside the ramps folder, and still found by its bare name.
    rampfix::write(dir / "scan.b1", rampfix::swli(10.0f, 81.0f, 1));
    // The failed read of nothing.p1 adds no entry, so scan.b1 becomes index 4 of 5. That makes the
    // last load a valid index, and its error concerns the instrument, not the list.
    std::string out = run("reset 0 \"dunlin.cal\"\nrr_get_ramp_info()\nsi.cameraRate = 30\n"
                          "load inst ramp pmi 9\ndel inst ramp 5\ndel inst ramp all\nwrite inst ramp 3000\n"
                          "load inst ramp 11\nread ramp \"nothing.p1\"\nread ramp \"scan.b1\"\n"
                          "print si.rampIndex, si.nRamps\nload inst ramp 4\n");
    EXPECT_EQ(out, kBringUp + list_built() +
                       "Error:\nNo 9 bucket PMI ramp available for\nsi.rampMux=0, si.cameraRate=30 and si.grabSkip=0\n"
                       "\n"
                       "Error:\nWexhaven: ERR_WRONG_INSTR_BOARD\n"
                       "Error:\nRamp index 11 is invalid\n"
                       "Error:\nWexhaven: ERR_CANT_READ_FILE\n"
                       "4             5\n"
                       "Error:\nInstrument PIFOC not available\n");
}

// The counts of the ramp list and of a ramp's points are the library's own: BASIC reads them but
// may not assign them, so the ramp statements walk the real list (an assigned count made them walk
// past it).
TEST_F(RampsDemo, TheListsCountsAreReadOnly)
{
    // Index 50000000 lies below the count the script tries to assign, so its refusal shows that
    // the real count is the one checked.
    std::string out = run("reset 0 \"dunlin.cal\"\nrr_get_ramp_info()\nsi.nRamps = 100000000\n"
                          "si.nPmiRamps = 100000000\nrh.nPoints = 100000\nselect ramp 50000000\nprint ramps\n"
                          "del inst ramp all\nprint si.nRamps, si.nPmiRamps\n");
    const std::string refused = "Error:\nSpecial variable 'si.nRamps' is read-only\n"
                                "Error:\nSpecial variable 'si.nPmiRamps' is read-only\n"
                                "Error:\nSpecial variable 'rh.nPoints' is read-only\n"
                                "Error:\nRamp index 50000000 is invalid\n";
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test; the printed table follows.
    ASSERT_EQ(out.rfind(kBringUp + list_built() + refused, 0), 0u) << out;
    EXPECT_NE(out.find("\n   3  255   13  30.00"), std::string::npos) << out;
    const std::string counts = "\n4             4\n";
    // The min keeps the subtraction from wrapping around when the output is shorter than the
    // expected ending; the comparison then fails and shows the output instead of throwing.
    EXPECT_EQ(out.substr(out.size() - std::min(out.size(), counts.size())), counts) << out;
}

}  // namespace
