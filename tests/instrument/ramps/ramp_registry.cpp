// Building the ramp list from fixture ramp directories, in directory mode and from a configuration
// file, with and without PIFOC; the printed lines are compared whole. Board calls go to recording doubles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "support/board_doubles.h"
#include "config/si_subrec.h"
#include "core/dirs.h"
#include "core/err.h"
#include "core/hooks.h"
#include "instrument/ramps/rr_registry.h"
#include "support/ramp_fixture.h"
#include "support/scratch.h"

using Calls = std::vector<std::string>;

namespace {

// File names end in one of these ids: ".p7" or ".b7" matches the PZT, ".b12345" the PIFOC. The two
// differ so that a name can match only one scanner.
constexpr int32_t PZT = 7;
constexpr int32_t PIFOC = 12345;

// Builds the summary block that closes a successful listing. Loaded and derived entries add up to
// the total, and so do the three type counts, so an entry counted twice or dropped shows up in one
// of the two sums.
std::string counts(int total, int loaded, int derived, int swli, int btw, int pmi)
{
    char text[256];
    std::snprintf(text, sizeof text,
                  "Ramp data sets:\n  %3d Total\n  %3d Loaded\n  %3d Derived\n  %3d SWLI\n  %3d BTW\n  %3d PMI\n", total,
                  loaded, derived, swli, btw, pmi);
    return text;
}

// Each test gets its own ramp directory, a Dunlin system with PZT 7 and no PIFOC, and a capture of
// the printed text. Tests write fixture files, adjust si, call build() and compare status, text
// and list.
class Registry : public ::testing::Test {
protected:
    void SetUp() override
    {
        doubles::board.reset();
        // The members are built before SetUp runs, so WX_RAMPS_DIR already names this test's
        // directory when the remembered ones are dropped.
        u_dirs_forget();
        si.exists = 1;
        si.instrBdType = IB_DUNLIN;
        si.systemType = SYSTEM_DUNLIN;
        si.systemSerial = PZT;
        si.rampConfig = nullptr;  // directory mode unless a test names a file
        // Only the id is set here; si.pifocInfo stays null until with_pifoc() links the record.
        pifoc.id = PIFOC;
    }
    void TearDown() override
    {
        // Runs while si and dir still exist, because gtest calls TearDown before the fixture's
        // members are destroyed. The list may already be empty here, after a failed build or an
        // explicit free, so freeing must accept that.
        rr_free_ramp_list(&si);
        u_dirs_forget();
    }
    void with_pifoc() { si.pifocInfo = &pifoc; }
    std::string file(const std::string &name) { return dir / name; }
    std::string head() { return "Ramp directory: " + dir.path() + "\n"; }
    std::string dir_head() { return head() + "Checking all files in ramp directory\n"; }
    // Clears the capture first, so a test that builds several times compares only the text of its
    // latest build. The previous list is left in place for rr_get_ramp_info itself to drop.
    int32_t build()
    {
        print.clear();
        return rr_get_ramp_info(&si);
    }
    // Returns the names in list order, so one comparison checks both which entries were kept and
    // how they were sorted.
    std::vector<std::string> names()
    {
        std::vector<std::string> n;
        for (int32_t i = 0; i < si.nRamps; ++i)
            n.emplace_back(si.rampInfo[i].fileName);
        return n;
    }

    // Must stay declared before ramps, whose initializer reads dir.path(); members are initialized
    // in declaration order.
    scratch::Dir dir;
    scratch::Env ramps{"WX_RAMPS_DIR", dir.path()};
    // Unsets the keep-loaded variable, so a value in the developer's own environment cannot change
    // the board calls or the printed text.
    scratch::Env keep{RR_KEEP_LOADED_VAR, std::nullopt};
    sysInfo si{};
    pifocInfo pifoc{};
    scratch::CapturePrint print;
};

TEST_F(Registry, DirectoryModeTakesFilesNamedForTheIds)
{
    rampfix::write(file("x.p7"), rampfix::pmi(13, PZT, 0.125f));
    // A PMI ramp under a ".b" name still loads as PMI: the type comes from the file's header, not
    // from the letter in the extension.
    rampfix::write(file("a.b7"), rampfix::pmi(5, PZT));
    // From here on each name breaks the pattern in one way: text after the id, no id, another id,
    // a leading dot, a minus sign, an unrelated extension. All are skipped without a message.
    rampfix::write(file("x.p7q"), rampfix::pmi(5, PZT));
    rampfix::write(file("x.p"), rampfix::pmi(5, PZT));
    rampfix::write(file("p5.p8"), rampfix::pmi(5, PZT));
    rampfix::write(file(".hidden.p7"), rampfix::pmi(5, PZT));
    rampfix::write(file("y.p-7"), rampfix::pmi(5, PZT));
    scratch::write_file(file("notes.txt"), "not a ramp");
    ASSERT_EQ(build(), 0) << print.text();
    // "a.b7" was written after "x.p7" but is reported first, so files are handled in name order.
    EXPECT_EQ(print.text(), dir_head() + "Loaded ramp file \"a.b7\"\nLoaded ramp file \"x.p7\"\n" +
                                counts(2, 2, 0, 0, 0, 2));
    EXPECT_EQ(names(), (std::vector<std::string>{"a.b7", "x.p7"}));
    EXPECT_EQ(si.nPmiRamps, 2);
    EXPECT_EQ(si.usedRampConfig, 0);
    const rampInfo &e = si.rampInfo[0];
    EXPECT_EQ(e.rh.rampID, 1);
    EXPECT_EQ(e.rampGain, 2048);
    EXPECT_EQ(e.slot, RAMP_SLOT_NONE);
    EXPECT_EQ(e.rampDuration, 40);  // 300 points at 7.5 kHz
    EXPECT_DOUBLE_EQ(e.usrScanLen, 0.05);
    EXPECT_TRUE(doubles::board.take().empty()) << "a Dunlin board keeps its slots";
}

// A PMI entry starts at its file's default gain when that lies in 1..4095, else at 2048; the
// file's own value stays in the entry's header.
TEST_F(Registry, ADefaultGainOutsideItsRangeGives2048)
{
    const std::pair<int32_t, int32_t> cases[] = {{0, 2048}, {1, 1}, {4095, 4095}, {4096, 2048}};
    for (auto [file_gain, gain] : cases) {
        rampfix::Ramp r = rampfix::pmi(5, PZT);
        r.h.rampGainDflt = file_gain;
        // The same file is overwritten on each pass, so the list always has one entry and index 0
        // is the case under test.
        rampfix::write(file("g.p7"), r);
        ASSERT_EQ(build(), 0) << print.text();
        ASSERT_EQ(si.nRamps, 1) << print.text();
        EXPECT_EQ(si.rampInfo[0].rampGain, gain) << file_gain;
        EXPECT_EQ(si.rampInfo[0].rh.rampGainDflt, file_gain);
        // Each pass starts from an empty list; without this the next build would have to drop the
        // old one itself.
        rr_free_ramp_list(&si);
    }
}

TEST_F(Registry, SortedByUsableScanLength)
{
    with_pifoc();
    rampfix::write(file("s.b12345"), rampfix::swli(10.0f, 81.0f, PIFOC));
    rampfix::write(file("t.p7"), rampfix::pmi(13, PZT, 0.125f));
    rampfix::write(file("u.p7"), rampfix::pmi(5, PZT));
    ASSERT_EQ(build(), 0) << print.text();
    EXPECT_EQ(names(), (std::vector<std::string>{"u.p7", "t.p7", "s.b12345"}));
    // IDs were given in build order, before the sort.
    EXPECT_EQ(si.rampInfo[0].rh.rampID, 3);
    EXPECT_EQ(si.rampInfo[2].rh.rampID, 1);
    const rampInfo &s = si.rampInfo[2];
    // The usable length is the scan less 64 frames of travel: 10 - 64 x 81 / 1000 = 4.816 um.
    EXPECT_NEAR(s.usrScanLen, 4.816, 1e-6);
    EXPECT_EQ(s.rampDuration, 500);
    // Crossing at point 500 of a 2 kHz ramp, measured from the first frame at or after the trigger.
    EXPECT_NEAR(s.offsetCrossTime, 0.25 - 2.0 / 30.0, 1e-9);
    EXPECT_EQ(s.scanDir, 1);  // falling ramp on a system scanning the other way
    // Time x slope in nm per frame x frames per second / 1000 gives um: 0.18333 x 81 x 30 / 1000 =
    // 0.4455.
    EXPECT_NEAR(s.offsetCrossDist, s.offsetCrossTime * 81.0 * 30.0 / 1000.0, 1e-9);
    EXPECT_EQ(print.text(), dir_head() + "Loaded ramp file \"s.b12345\"\nLoaded ramp file \"t.p7\"\n"
                                         "Loaded ramp file \"u.p7\"\n" +
                                counts(3, 3, 0, 1, 0, 2));
}

// Each file from b to j has one defect or oddity, and the messages appear in name order. A
// rejected file does not stop the build, which succeeds as long as some ramp is left.
TEST_F(Registry, BadFilesAreReportedAndLeftOut)
{
    with_pifoc();
    rampfix::write(file("a.p7"), rampfix::pmi(5, PZT));
    scratch::write_file(file("b.p7"), "garbage that is no ramp file");
    rampfix::Ramp corrupt = rampfix::pmi(5, PZT);
    corrupt.h.trigEndAddr = 400;  // past the points
    rampfix::write(file("c.p7"), corrupt);
    rampfix::Ramp other_board = rampfix::pmi(5, PZT);
    // The header is well formed but names another board type, so the file reads without error and
    // is turned down afterwards as incompatible.
    other_board.h.instrBdType = IB_HVT;
    rampfix::write(file("d.p7"), other_board);
    // Eight buckets do not go with the 0.25 fringes per frame in this header, while five and seven
    // buckets do.
    rampfix::write(file("e.p7"), rampfix::pmi(8, PZT));
    // Named for PZT 7 but with PZT 5 in its header. This one is accepted with a warning, and the
    // id is changed to 7 in the loaded entry.
    rampfix::write(file("f.p7"), rampfix::pmi(7, 5));
    // Zero fringes per frame means the value has to be worked out from the slope. 243 nm per frame
    // gives 0.75, checked at the end of this test; the 100 nm per frame of the next file matches
    // no accepted value and is refused.
    rampfix::write(file("g.b12345"), rampfix::swli(10.0f, 243.0f, PIFOC, 0.0f));
    rampfix::write(file("h.b12345"), rampfix::swli(10.0f, 100.0f, PIFOC, 0.0f));
    rampfix::Ramp unknown = rampfix::pmi(5, PZT);
    unknown.h.rampType = 16;
    rampfix::write(file("i.p7"), unknown);
    rampfix::write(file("j.p7"), rampfix::swli(10.0f, 81.0f, PIFOC, 0.5f));
    ASSERT_EQ(build(), 0) << print.text();
    EXPECT_EQ(print.text(),
              dir_head() + "Loaded ramp file \"a.p7\"\n"
                           "Error reading ramp data file \"b.p7\": ERR_NOT_A_RAMP_FILE\n"
                           "Error reading ramp data file \"c.p7\": ERR_CORRUPT_RAMP_FILE\n"
                           "Error: ramp data file d.p7 is not compatible with this instrument\n"
                           "Error: invalid fringesPerFrame 0.25 in ramp data file \"e.p7\"\n"
                           "Warning: ramp data file \"f.p7\" was generated for a different PZT\n"
                           "Changing ramp S/N from 5 to 7\n"
                           "Loaded ramp file \"f.p7\"\n"
                           "Loaded ramp file \"g.b12345\"\n"
                           "Error: invalid fringesPerFrame 0 in ramp data file \"h.b12345\"\n"
                           "Error: ramp data file \"i.p7\" is of unknown type 16\n"
                           "Error: invalid fringesPerFrame 0.5 in ramp data file \"j.p7\"\n" +
                  counts(3, 3, 0, 1, 0, 2));
    // The fast SWLI ramp has the shortest usable scan (10 - 64 x 243 / 1000 um).
    EXPECT_EQ(names(), (std::vector<std::string>{"g.b12345", "a.p7", "f.p7"}));
    EXPECT_EQ(si.rampInfo[2].rh.pztID, PZT);
    EXPECT_EQ(si.rampInfo[0].rh.fringesPerFrame, 0.75f);
}

TEST_F(Registry, RampsForAnAbsentScanner)
{
    // The name matches PZT id 7, so the file is picked up and read; it is refused only because a
    // SWLI ramp needs a PIFOC.
    rampfix::write(file("s.b7"), rampfix::swli(10.0f, 81.0f, PZT));  // no PIFOC: id -1
    rampfix::write(file("p.p7"), rampfix::pmi(5, PZT));
    ASSERT_EQ(build(), 0);
    EXPECT_EQ(print.text(), dir_head() + "Loaded ramp file \"p.p7\"\n"
                                         "Error: ramp data file \"s.b7\" can only be used with a PIFOC\n" +
                                counts(1, 1, 0, 0, 0, 1));
}

TEST_F(Registry, DirectoryLimit)
{
    // Writes one file more than the limit, r000 to r254. The zero padding makes name order equal
    // number order, so the file left out is known to be r254.
    for (int i = 0; i < RR_MAX_RAMPS + 1; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "r%03d.p7", i);
        rampfix::write(file(name), rampfix::pmi(5, PZT));
    }
    // Carries another id, so it must not use up a place under the limit.
    rampfix::write(file("zz.p9"), rampfix::pmi(5, PZT));
    ASSERT_EQ(build(), 0);
    EXPECT_EQ(si.nRamps, RR_MAX_RAMPS);
    // These ramps all have the same scan length, so finding r253 last also depends on the sort
    // leaving equal entries in name order.
    EXPECT_STREQ(si.rampInfo[RR_MAX_RAMPS - 1].fileName, "r253.p7");
    std::string text = print.text();
    // The names are taken first: the warning comes at the entry after the 254th name, before any read.
    const std::string start = dir_head() + "Warning: too many ramp files (limit is 254), some files ignored\n"
                                           "Loaded ramp file \"r000.p7\"\n";
    // Only the start is compared, since a "Loaded" line follows for each of the 254 files.
    EXPECT_EQ(text.substr(0, start.size()), start);
    EXPECT_EQ(text.find("r254.p7"), std::string::npos);
}

TEST_F(Registry, ARampThatNeverCrossesItsOffsetEndsTheBuild)
{
    with_pifoc();
    rampfix::Ramp flat = rampfix::swli(10.0f, 81.0f, PIFOC);
    // A constant ramp stays on one side of its offset, so no crossing exists.
    for (uint16_t &p : flat.points)
        p = 50000;
    rampfix::write(file("f.b12345"), flat);
    // Unlike a file that cannot be read, which is skipped, this failure ends the whole build. It
    // is found after the "Loaded" line is printed, and the list is then dropped rather than left
    // half filled.
    EXPECT_EQ(build(), ERR_CORRUPT_RAMP_FILE);
    EXPECT_EQ(print.text(), dir_head() + "Loaded ramp file \"f.b12345\"\n"
                                         "rr_calc_time_til_offset_crossing failed: ERR_CORRUPT_RAMP_FILE\n"
                                         "rr_get_ramp_info: ERR_CORRUPT_RAMP_FILE\n");
    EXPECT_EQ(si.rampInfo, nullptr);
    EXPECT_EQ(si.nRamps, 0);
}

TEST_F(Registry, ACrossingAtTheFirstPointLiesThere)
{
    rampInfo e{};
    std::vector<uint16_t> points = {30000, 20000, 10000};
    // The entry only borrows the vector's storage and is never put in si's list, so it must not go
    // through rr_free_ramp_list.
    e.data = points.data();
    e.rh.rampType = RAMP_SWLI;
    e.rh.nPoints = 3;
    e.rh.trigEndAddr = 3;
    e.rh.offset = 32768;
    e.rh.cameraRate = 30.0f;
    // A falling ramp crosses at the first point at or below its offset. 30000 is already below
    // 32768, so the time is exactly 0 even though no earlier point lies above.
    EXPECT_EQ(rr_calc_time_til_offset_crossing(&e, 2.0), 0);
    EXPECT_EQ(e.offsetCrossTime, 0.0);
    e.rh.rampDir = 1;  // a rising ramp never gets there
    EXPECT_EQ(rr_calc_time_til_offset_crossing(&e, 2.0), ERR_CORRUPT_RAMP_FILE);
    // The direction is still the one that fails above, so getting ERR_INVALID_PARAM shows that the
    // type is checked before the points are searched.
    e.rh.rampType = RAMP_PMI;
    EXPECT_EQ(rr_calc_time_til_offset_crossing(&e, 2.0), ERR_INVALID_PARAM);
    // The type is still PMI, so this status shows that missing data is checked before the type.
    e.data = nullptr;
    EXPECT_EQ(rr_calc_time_til_offset_crossing(&e, 2.0), ERR_NO_RAMP_INFO);
}

TEST_F(Registry, Failures)
{
    EXPECT_EQ(rr_get_ramp_info(nullptr), ERR_SYS_INFO_NOT_AVAIL);
    EXPECT_EQ(print.text(), "rr_get_ramp_info: ERR_SYS_INFO_NOT_AVAIL\n");
    // With no PIFOC linked, this system type leaves no scanner to match files for. The build stops
    // before it prints the ramp directory.
    si.systemType = SYSTEM_BOREL_XR;
    EXPECT_EQ(build(), ERR_WRONG_SYSTEM_TYPE);
    EXPECT_EQ(print.text(), "rr_get_ramp_info: ERR_WRONG_SYSTEM_TYPE\n");
    si.systemType = SYSTEM_DUNLIN;
    EXPECT_EQ(build(), ERR_NO_RAMP_INFO);
    EXPECT_EQ(print.text(), dir_head() + "No usable ramp data\nrr_get_ramp_info: ERR_NO_RAMP_INFO\n");

    // A rebuild drops the old list first.
    rampfix::write(file("a.p7"), rampfix::pmi(5, PZT));
    ASSERT_EQ(build(), 0);
    std::filesystem::remove(file("a.p7"));
    // The failed rebuild must not leave the earlier entry behind, or callers would go on using a
    // ramp whose file is gone.
    EXPECT_EQ(build(), ERR_NO_RAMP_INFO);
    EXPECT_EQ(si.rampInfo, nullptr);
    EXPECT_EQ(si.nRamps, 0);
}

// One configuration file mixes good entries with each kind of bad one. A bad entry is reported by
// its number among the entries, comment lines not counted, and the rest are still processed.
TEST_F(Registry, ConfigurationFile)
{
    with_pifoc();
    rampfix::write(file("p5c30.p7"), rampfix::pmi(5, PZT));
    rampfix::write(file("p7c30.p7"), rampfix::pmi(7, PZT));
    rampfix::write(file("d10s81c30.b12345"), rampfix::swli(10.0f, 81.0f, PIFOC));
    // Valid and named for the PZT, yet absent from the expected output: with a configuration file
    // only listed ramps are read.
    rampfix::write(file("unlisted.p7"), rampfix::pmi(13, PZT, 0.125f));
    // "*" in a name stands for the scanner's id, 7 after ".p" and 12345 after ".b". "+" derives an
    // entry from the last ramp loaded. Entry 3 fails because that ramp is PMI, and entry 9 because
    // the failed load of entry 8 leaves no base. The optional last column hides an entry.
    scratch::write_file(file("cfg.txt"), "# Quanstel Ramp Configuration File\n"
                                         " PMI  p7c30.p*  0 30 0 0 0.25 0 0 0\n"
                                         " PMI  p5c30.p*  0 30 0 0 0.25 0 0 0 1\n"
                                         " SWLI +         5 30 0 0 0.25 81 0 1\n"
                                         " SWLI d10s81c30.b* 10 30 0 0 0.25 81 0 1\n"
                                         " SWLI +         5 30 0 0 0.25 81 0 1 1\n"
                                         " BTW3 +         2.5 30 0 0 0.25 81 20 1\n"
                                         " PMI  p5c30.p*  0 25 0 0 0.25 0 0 0\n"
                                         " SWLI missing.b* 10 30 0 0 0.25 81 0 1\n"
                                         " SWLI +         5 30 0 0 0.25 81 0 1\n"
                                         " SWLI extprofile1.bp 10 30 0 0 0.25 81 0 1\n");
    // The field is a plain char pointer, so the literal needs a cast; nothing may write through
    // it.
    si.rampConfig = const_cast<char *>("cfg.txt");
    ASSERT_EQ(build(), 0) << print.text();
    std::string path = dir / "missing.b12345";
    EXPECT_EQ(print.text(),
              head() + "Reading ramp config file \"cfg.txt\"\n"
                       "Loaded ramp file \"p7c30.p7\"\n"
                       "Loaded ramp file \"p5c30.p7\"\n"
                       "Ramp config error: cannot derive config ramp 3 from ramp data file \"p5c30.p*\"\n"
                       "Loaded ramp file \"d10s81c30.b12345\"\n"
                       "Error: mismatched cameraRate\n"
                       "Ramp config error: values not consistent with ramp data file \"p5c30.p7\"\n"
                       "Ramp config error reading ramp data file \"missing.b12345\": ERR_CANT_OPEN_FILE\n"
                       "Ramp config error: no loaded ramp data from which to derive config ramp 9\n"
                       "Ramp config error: ramp 10 \"extprofile1.bp\" is invalid for this instrument\n" +
                  counts(5, 3, 2, 2, 1, 2));
    // The order of the file is kept; '*' stays in the names; a derived entry is named for its base.
    EXPECT_EQ(names(), (std::vector<std::string>{"p7c30.p*", "p5c30.p*", "d10s81c30.b*", "+d10s81c30.b*",
                                                 "+d10s81c30.b*"}));
    EXPECT_EQ(si.usedRampConfig, 1);
    EXPECT_EQ(si.rampInfo[1].hide, 1);
    EXPECT_EQ(si.rampInfo[3].hide, 1);
    // This is the fifth entry of the file but has ID 4: a rejected entry uses up no ID.
    EXPECT_EQ(si.rampInfo[3].rh.rampID, 4);
    EXPECT_EQ(si.rampInfo[4].rh.rampType, RAMP_BTW);
    // The digit in the file's "BTW3" ends up here.
    EXPECT_EQ(si.rampInfo[4].rh.wavelenSelect, 3);
    EXPECT_EQ(si.rampInfo[4].rh.scanLen, 2.5f);
    // Two entries derived from the same base each hold their own points, so freeing or changing
    // one leaves the other intact.
    EXPECT_NE(si.rampInfo[4].data, si.rampInfo[3].data);
}

TEST_F(Registry, ConfigurationFileProblems)
{
    // A configuration file that cannot be opened is not fatal: the build says so and falls back to
    // directory mode.
    si.rampConfig = const_cast<char *>("absent.txt");
    rampfix::write(file("a.p7"), rampfix::pmi(5, PZT));
    ASSERT_EQ(build(), 0);
    EXPECT_EQ(print.text(), head() + "Cannot access ramp config file \"absent.txt\"\n"
                                     "Checking all files in ramp directory\nLoaded ramp file \"a.p7\"\n" +
                                counts(1, 1, 0, 0, 0, 1));

    // A file the reader refuses: its status, no list.
    scratch::write_file(file("bad.txt"), "PMI a 1 30 0 0 0.25 0 0 0\n");
    si.rampConfig = const_cast<char *>("bad.txt");
    // A file that opens but is refused does not fall back, although a.p7 would load in directory
    // mode.
    EXPECT_EQ(build(), ERR_CORRUPT_RAMP_CFG_FILE);
    EXPECT_EQ(si.rampInfo, nullptr);

    // Lines for a scanner the instrument does not have.
    scratch::write_file(file("cfg.txt"), "SWLI a.b* 10 30 0 0 0.25 81 0 1\nPMI a.p* 0 30 0 0 0.25 0 0 0\n");
    si.rampConfig = const_cast<char *>("cfg.txt");
    si.systemType = SYSTEM_BOREL_XR;  // no PZT identity on this system type
    // The PIFOC gives this system type a scanner, so the build gets past the system type check
    // that stops it when none is linked.
    with_pifoc();
    rampfix::write(file("a.b12345"), rampfix::swli(10.0f, 81.0f, PIFOC));
    ASSERT_EQ(build(), 0) << print.text();
    EXPECT_EQ(print.text(), head() + "Reading ramp config file \"cfg.txt\"\n"
                                     "Loaded ramp file \"a.b12345\"\n"
                                     "Ramp config error: ramp 2 can only be used with a PZT\n" +
                                counts(1, 1, 0, 1, 0, 0));
    // Swapping the scanners turns the result of the same file around: the SWLI line is now refused
    // and the PMI line loads.
    si.pifocInfo = nullptr;
    si.systemType = SYSTEM_DUNLIN;
    EXPECT_EQ(build(), 0);
    EXPECT_EQ(print.text(), head() + "Reading ramp config file \"cfg.txt\"\n"
                                     "Ramp config error: ramp 1 can only be used with a PIFOC\n"
                                     "Loaded ramp file \"a.p7\"\n" +
                                counts(1, 1, 0, 0, 0, 1));
}

// External profiles live in the scanner, so no ramp files are written here and the entries are
// filled in from the configuration line alone.
TEST_F(Registry, ExternalProfilesOfAPiScanner)
{
    si.instrBdType = IB_CAN;
    si.systemType = SYSTEM_CRESTA_7000;
    pifoc.pifocType = 1;  // 15 built-in ramps
    with_pifoc();
    // A name is "extprofile", an index, then a polarity letter and "n" or "p" for falling or
    // rising. The six lines cover a valid name, a derivation from a profile, an index over 15, no
    // index, no direction letter, and the highest index, 15, which is accepted.
    scratch::write_file(file("cfg.txt"), "SWLI extprofile3.bn 20 30 0 0 0.25 81 0 1\n"
                                         "SWLI +               10 30 0 0 0.25 81 0 1\n"
                                         "SWLI extprofile20.bp 20 30 0 0 0.25 81 0 1\n"
                                         "SWLI extprofile.bp   20 30 0 0 0.25 81 0 1\n"
                                         "SWLI extprofile4.b   20 30 0 0 0.25 81 0 1\n"
                                         "BTW  extprofile15.up 20 30 0 0 0.75 243 10 1 1\n");
    si.rampConfig = const_cast<char *>("cfg.txt");
    ASSERT_EQ(build(), 0) << print.text();
    EXPECT_EQ(print.text(),
              head() + "Reading ramp config file \"cfg.txt\"\n"
                       "Loaded ramp file \"extprofile3.bn\"\n"
                       "Ramp config error: cannot derive config ramp 2 from ramp data file \"extprofile3.bn\"\n"
                       "Ramp config error: ramp 3: External profile ramp index 20 is greater than maximum 15\n"
                       "Ramp config error: ramp 4: Invalid external profile ramp name extprofile.bp\n"
                       "Ramp config error: ramp 5: Invalid external profile ramp name extprofile4.b\n"
                       "Loaded ramp file \"extprofile15.up\"\n" +
                  counts(2, 2, 0, 1, 1, 0));
    const rampInfo &e = si.rampInfo[0];
    EXPECT_EQ(e.slot, 3) << "a PI scanner's entries keep their profile slots";
    // The ID is the profile's index, not the entry's place in the list, which would give 1.
    EXPECT_EQ(e.rh.rampID, 3);
    EXPECT_EQ(e.rh.polar, 'b');
    EXPECT_EQ(e.rh.rampDir, 0);
    EXPECT_EQ(e.rh.offset, 32768);
    EXPECT_EQ(e.rh.instrBdType, IB_CAN);
    // 20 / 0.081 = 246.9 frames, rounded to 247.
    EXPECT_EQ(e.rh.nBuckets, 247);  // 20 um at 81 nm per frame
    // 247 frames at 30 per second last 8.233 s, which at 5000 points per second gives 41166 after
    // truncation. The points themselves stay in the scanner, hence the null data below.
    EXPECT_EQ(e.rh.nPoints, static_cast<int32_t>(247.0f / 30.0f * 5000.0f));
    EXPECT_EQ(e.data, nullptr);
    // Mid-scan time on a PI scanner: half the scan at the scan speed.
    EXPECT_NEAR(e.offsetCrossTime, 10.0 / 0.081 / 30.0, 1e-3);
    EXPECT_EQ(si.rampInfo[1].hide, 1);
    EXPECT_EQ(si.rampInfo[1].rh.rampDir, 1);
    EXPECT_TRUE(doubles::board.take().empty());
}

TEST_F(Registry, SerialBoardSlotsAreCleared)
{
    si.instrBdType = IB_TRU;
    si.systemType = SYSTEM_TRU;
    rampfix::write(file("a.p7"), rampfix::pmi(5, PZT));
    ASSERT_EQ(build(), 0);
    Calls expected;
    // All twelve slots are deleted in ascending order, whether or not they hold a ramp, so nothing
    // from an earlier session stays on the board.
    for (int s = 0; s < 12; ++s)
        expected.push_back("qb_ramp_delete " + std::to_string(s));
    EXPECT_EQ(doubles::board.take(), expected);

    // The first delete succeeds and the second times out, so the build fails partway through the
    // slots, after the summary has been printed.
    doubles::board.fail("qb_ramp_delete", {0, ERR_QB_RECV_TIMEOUT});
    EXPECT_EQ(build(), ERR_QB_RECV_TIMEOUT);
    EXPECT_EQ(print.text(), dir_head() + "Loaded ramp file \"a.p7\"\n" + counts(1, 1, 0, 0, 0, 1) +
                                "rr_ramp_delete failed: ERR_QB_RECV_TIMEOUT\nrr_get_ramp_info: ERR_QB_RECV_TIMEOUT\n");
    EXPECT_EQ(si.nRamps, 1) << "the list was published before the slots were cleared";
}

TEST_F(Registry, KeepingTheBoardsLoadedRamps)
{
    // Takes the place of the fixture's unset variable for this test only.
    scratch::Env keep_loaded(RR_KEEP_LOADED_VAR, "");
    si.instrBdType = IB_HVT;
    si.systemType = SYSTEM_HVT;
    rampfix::write(file("a.p7"), rampfix::pmi(5, PZT));
    rampfix::write(file("b.p7"), rampfix::pmi(7, PZT));
    rampfix::write(file("c.p7"), rampfix::pmi(13, PZT, 0.125f));
    // The three files get IDs 1, 2 and 3. Slot 0 holds ID 9, which matches none of them; slots 1
    // and 3 hold IDs 3 and 1.
    doubles::board.slot_ids[0] = 9;
    doubles::board.slot_ids[1] = 3;
    doubles::board.slot_ids[3] = 1;
    ASSERT_EQ(build(), 0);
    // The board is asked once for its slots, and then only the slot with the unknown ID is
    // deleted. Matching slots are kept and empty ones are not touched.
    EXPECT_EQ(doubles::board.take(), (Calls{"qb_ramp_request", "qb_ramp_delete 0"}));
    EXPECT_EQ(print.text(), "Found env var KEEP_RAMPS_LOADED_IN_INSTR\n" + dir_head() +
                                "Loaded ramp file \"a.p7\"\nLoaded ramp file \"b.p7\"\nLoaded ramp file \"c.p7\"\n" +
                                counts(3, 3, 0, 0, 0, 3) +
                                "Ramp ID 1 already loaded in instr\nRamp ID 3 already loaded in instr\n");
    EXPECT_EQ(si.rampInfo[0].slot, 3);
    EXPECT_EQ(si.rampInfo[1].slot, RAMP_SLOT_NONE);
    EXPECT_EQ(si.rampInfo[2].slot, 1);
    // The table is indexed by slot and holds ramp IDs, the reverse of each entry's slot field; 255
    // marks an empty slot, as slot 0 is after its delete.
    EXPECT_EQ(std::vector<int>(si.loadedRamps, si.loadedRamps + 5), (std::vector<int>{255, 3, 255, 1, 255}));

    doubles::board.fail("qb_ramp_request", {ERR_QB_COMM});
    // If the board cannot report its slots the build fails; it does not fall back to clearing them
    // all.
    EXPECT_EQ(build(), ERR_QB_COMM);
    EXPECT_NE(print.text().find("qb_ramp_request failed: ERR_QB_COMM\nrr_get_ramp_info: ERR_QB_COMM\n"),
              std::string::npos);
}

TEST(RegistryHelpers, ScanDirectionAndCodes)
{
    sysInfo si{};
    struct Case {
        int32_t type, polarity, dir, scan_dir;
    } cases[] = {{SYSTEM_DUNLIN, 0, 1, 2}, {SYSTEM_DUNLIN, 0, 0, 1},  {SYSTEM_DUNLIN, -1, 1, 1},
                 {SYSTEM_CRESTA_7000, 0, 1, 1}, {SYSTEM_CRESTA_7000, -1, 1, 2}, {SYSTEM_CRESTA_600S, -1, 0, 1}};
    for (const Case &c : cases) {
        si.systemType = c.type;
        si.pifocPolarity = c.polarity;
        EXPECT_EQ(rr_get_scan_dir(&si, c.dir), c.scan_dir) << c.type << " " << c.polarity << " " << c.dir;
    }
    int32_t code = 0;
    // A value slightly off, 1.2505, still gives the code for 1.25, so the lookup allows a small
    // tolerance.
    EXPECT_EQ(rr_fpf_to_scan_code(1.2505, &code), 0);
    EXPECT_EQ(code, 5);
    EXPECT_EQ(rr_fpf_to_scan_code(5.25, &code), 0);
    EXPECT_EQ(code, 21);
    double fpf = 0;
    // Codes 5 and 21 are four times their fringes per frame, but 17 stands for 1.75, where that
    // rule would give 7. The codes cannot be replaced by a multiplication.
    EXPECT_EQ(rr_scan_code_to_fpf(17, &fpf), 0);
    EXPECT_EQ(fpf, 1.75);
    // Created only now, so the text compared below holds just the messages of the two refused
    // conversions.
    scratch::CapturePrint print;
    EXPECT_EQ(rr_fpf_to_scan_code(0.5, &code), ERR_INTERNAL_WX);
    EXPECT_EQ(rr_scan_code_to_fpf(3, &fpf), ERR_INTERNAL_WX);
    EXPECT_EQ(print.text(), "Invalid fringesPerFrame 0.5\nInternal error: invalid scanType 3\n");

    rampInfo e{};
    e.rh.rampType = RAMP_BTW;
    e.offsetCrossTime = 2.0;
    e.rh.rampSlope = 100.0f;
    e.rh.cameraRate = 30.0f;
    double d = 0;
    EXPECT_EQ(rr_calc_dist_til_offset_crossing(&e, &d), 0);
    // 2 s x 100 nm per frame x 30 frames per second / 1000 = 6 um.
    EXPECT_DOUBLE_EQ(d, 6.0);
    EXPECT_EQ(rr_calc_dist_til_offset_crossing(&e, nullptr), ERR_INVALID_PARAM);
    e.rh.rampType = RAMP_PMI;
    EXPECT_EQ(rr_calc_dist_til_offset_crossing(&e, &d), ERR_INVALID_PARAM);
    // A missing entry has its own status, distinct from the one for a missing result pointer or a
    // PMI ramp.
    EXPECT_EQ(rr_calc_dist_til_offset_crossing(nullptr, &d), ERR_NO_RAMP_INFO);
}

}  // namespace
