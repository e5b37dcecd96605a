// The ramp-list statements and printouts run on statement trees, with recording doubles of the board:
// load, delete, select, print, read and write ramps, and the ramp gain of write inst ramp.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "basic/bic.h"
#include "basic/symbol.h"
#include "basic/tree.h"
#include "basic/value.h"
#include "config/si_enums.h"
#include "config/si_subrec.h"
#include "basic/host.h"
#include "console/statements/ramp_print.h"
#include "console/symbols/symbol_bindings.h"
#include "core/dirs.h"
#include "core/err.h"
#include "core/hooks.h"
#include "instrument/ramps/rr_file.h"
#include "support/board_doubles.h"
#include "support/ramp_fixture.h"
#include "console_fixture.h"

using Calls = std::vector<std::string>;

namespace {

// A leaf belongs to the statement built around it, and run() releases that statement with
// FreeTree. Build a new leaf for each statement rather than keeping one and using it twice.
TreeNode *num(int32_t v)
{
    return TypedTree(OP_DECINT, T_INTEGER, {ArgInt(v)});
}

// Real leaves carry SWLI scan lengths in micrometres, such as 30.5 or 10.0. Bucket counts, list
// indexes and gains go through num().
TreeNode *real(double v)
{
    return TypedTree(OP_NUMBER, T_REAL, {ArgNum(v)});
}

TreeNode *str(const std::string &s)
{
    return TypedTree(OP_STRING, T_STRING, {ArgText(InternString(s.c_str()))});
}

// A leaf without operands, where the operation code is the whole argument. The tests use it for
// keywords (OP_PMI, OP_SWLI, OP_ALL, OP_DEFAULT, OP_ON) and, with OP_BLANK, for an argument the
// user left out.
TreeNode *word(uint32_t op)
{
    return Tree(op, {});
}

// Expected text for entry 0 of usual_list(), compared whole, so the blanks count, even the one
// after "MHz". The ID is 1 because add() numbers from one, slot 255 is RAMP_SLOT_NONE, and the
// duration is 300 points / 7.5 KHz = 40 ms.
const char kPmiInfo[] = "\n"
                        "Index              = 0\n"
                        "Filename           = p5c30.p*\n"
                        "\n"
                        "rh.rampID          = 1\n"
                        "rh.rampType        = 1 (PMI)\n"
                        "ri.slot            = 255\n"
                        "\n"
                        "rh.rampMux         = 0\n"
                        "ri.rampGain        = 2048\n"
                        "rh.rampGainDflt    = 2048\n"
                        "rh.rampLin         = 0\n"
                        "rh.rampTrim        = 0\n"
                        "rh.rampTriple(0)   = 1\n"
                        "rh.rampTriple(1)   = 1\n"
                        "rh.rampTriple(2)   = 1\n"
                        "\n"
                        "rh.pztID           = 7\n"
                        "rh.instrBdType     = 0 (None)\n"
                        "\n"
                        "rh.nBuckets        = 5\n"
                        "rh.grabSkip        = 0\n"
                        "rh.cameraRate      = 30 Hz\n"
                        "rh.cameraPClock    = 0 MHz \n"
                        "rh.cameraHPeriod   = 0\n"
                        "rh.cameraVPeriod   = 0\n"
                        "rh.cameraInterlace = 0\n"
                        "\n"
                        "rh.nPoints         = 300\n"
                        "rh.sampleClkFreq   = 7.5 KHz\n"
                        "rh.updateRate      = 1333\n"
                        "rh.rampUp          = 0\n"
                        "rh.rampStart       = 0\n"
                        "rh.rampLinear      = 0\n"
                        "rh.rampEnd         = 0\n"
                        "rh.trigStartAddr   = 50\n"
                        "rh.trigEndAddr     = 250\n"
                        "ri.rampDuration    = 40 ms\n"
                        "ri.lastUsed        = 0\n"
                        "\n"
                        "rh.fringesPerFrame = 0.25\n";

// Expected text for entry 1 of usual_list() after the test has changed its slot, last use and
// board type. The user scan length is what add() derives, 10 - 64 * 81 / 1000 = 4.816 um, and the
// duration is 1000 points / 2 KHz = 500 ms. The mux, gain and triple lines of a PMI ramp must not
// appear.
const char kScanInfo[] = "\n"
                         "Index              = 1\n"
                         "Filename           = d10s81c30.b*\n"
                         "\n"
                         "rh.rampID          = 2\n"
                         "rh.rampType        = 0 (SWLI)\n"
                         "ri.slot            = 3\n"
                         "\n"
                         "rh.scanLen         = 10 um\n"
                         "ri.usrScanLen      = 4.816 um\n"
                         "rh.polar           = b\n"
                         "rh.offset          = 32768\n"
                         "\n"
                         "rh.pztID           = 12345\n"
                         "rh.instrBdType     = 9 (NOTNEEDED)\n"
                         "\n"
                         "rh.nBuckets        = 400\n"
                         "rh.grabSkip        = 0\n"
                         "rh.cameraRate      = 30 Hz\n"
                         "rh.cameraInterlace = 0\n"
                         "\n"
                         "rh.nPoints         = 1000\n"
                         "rh.sampleClkFreq   = 2 KHz\n"
                         "rh.updateRate      = 63536\n"
                         "rh.rampUp          = 0\n"
                         "rh.rampLinear      = 0\n"
                         "rh.trigStartAddr   = 100\n"
                         "rh.trigEndAddr     = 900\n"
                         "rh.rampSlope       = 81 nm/frame\n"
                         "ri.rampDuration    = 500 ms\n"
                         "ri.lastUsed        = 1234567\n"
                         "\n"
                         "rh.compGain        = 0\n"
                         "rh.compFilter      = 0\n"
                         "rh.leakage         = 0\n"
                         "rh.adcMin          = 0\n"
                         "rh.adcMax          = 0\n"
                         "rh.adcFirst        = 0\n"
                         "rh.adcMid          = 0\n"
                         "rh.adcLast         = 0\n"
                         "rh.scanCal         = 1\n"
                         "\n"
                         "rh.fringesPerFrame = 0.25\n"
                         "rh.objMag          = 0\n";

// Each test starts from one Dunlin record with nothing selected or loaded, an empty log of board
// calls and a ramps directory of its own. Tests for another board overwrite the system and board
// types before they run a statement.
class RampStmts : public ConsoleFixture {
protected:
    void SetUp() override
    {
        ConsoleFixture::SetUp();
        // The board double is shared by the whole program, so calls or planned failures left by an
        // earlier test would otherwise turn up in this test's take().
        doubles::board.reset();
        // The members below are constructed before SetUp runs, so WX_RAMPS_DIR already names the
        // scratch directory. Forgetting the remembered directories here makes the next lookup use
        // it.
        u_dirs_forget();
        sip = &si_records[0];
        sip->exists = 1;
        sip->systemType = SYSTEM_DUNLIN;
        sip->instrBdType = IB_DUNLIN;
        sip->systemSerial = 7;
        // Minus one means that no ramp is selected. Statements with a blank ramp argument fall
        // back on this index, which is why they report "Ramp index -1 is invalid" until something
        // is selected.
        sip->rampIndex = -1;
        // Marks the board slots as empty. The table is indexed by slot and holds the ramp's
        // rampID, not its list index, so a test that pretends a ramp is loaded must set both this
        // table and the entry's slot.
        std::memset(sip->loadedRamps, RAMP_SLOT_NONE, sizeof sip->loadedRamps);
    }
    void TearDown() override
    {
        // The scratch directory goes away with the fixture's members, after TearDown. A path
        // remembered past this point would lead the next test to a directory that no longer
        // exists.
        u_dirs_forget();
        ConsoleFixture::TearDown();
    }

    // Takes ownership of the statement and returns what ExecInstStmt returns, which is 1 for a
    // statement carried out. Errors leave as exceptions, which raises() or typed() picks up.
    int run(TreeNode *stmt)
    {
        // The destructor frees the tree on a normal return and also when the statement raises an
        // error. A plain FreeTree after the call would be skipped in the error cases.
        struct Guard {
            TreeNode *t;
            ~Guard() { FreeTree(t); }
        } guard{stmt};
        return ExecInstStmt(stmt);
    }
    // Runs a statement as one typed at the prompt (errors are then reported on the output channel).
    int typed(TreeNode *stmt)
    {
        // Immediate mode is on only around this one statement. The error is caught here so that
        // the flag is cleared again on the failing path too; left on, it would change how later
        // run() calls in the same test report.
        bic->immediate = 1;
        int handled = 0;
        try {
            handled = run(stmt);
        } catch (const BasicUnwind &) {
            // Keeps a raised error apart from the 1 of a statement that was carried out.
            handled = -1;
        }
        bic->immediate = 0;
        return handled;
    }

    // Appends an entry made from a test ramp to the current record's list (library memory).
    rampInfo &add(const rampfix::Ramp &r, const char *name)
    {
        rampInfo e{};
        e.rh = r.h;
        // IDs start at one while indexes start at zero, so entry 0 has ID 1. The difference makes
        // a mix-up of the two visible in the tests.
        e.rh.rampID = sip->nRamps + 1;
        e.slot = RAMP_SLOT_NONE;
        e.rampGain = r.h.rampGainDflt;
        // Points divided by a clock in KHz give milliseconds, and adding 0.5 before the cut to an
        // integer rounds to the nearest: 300 / 7.5 gives 40.
        e.rampDuration = static_cast<int32_t>(r.h.nPoints / r.h.sampleClkFreq + 0.5);
        // A scan ramp loses 64 frames of travel, with the slope in nm per frame turned into um: 10
        // - 64 * 0.081 = 4.816. Other types get a hundredth of the bucket count, so 5 buckets give
        // 0.05.
        e.usrScanLen = rr_is_scan_type(r.h.rampType) ? r.h.scanLen - 64.0 * r.h.rampSlope / 1000.0 : r.h.nBuckets / 100.0;
        std::snprintf(e.fileName, sizeof e.fileName, "%s", name);
        // Points and list come from the library's allocation hooks because library code such as
        // rr_free_ramp_list and the read statement later frees or grows them.
        e.data = static_cast<uint16_t *>(u_malloc_hook(r.points.size() * sizeof(uint16_t)));
        std::memcpy(e.data, r.points.data(), r.points.size() * sizeof(uint16_t));
        // Growing may move the list. A reference returned by an earlier add() must not be used
        // after the next one; tests index sip->rampInfo again instead.
        sip->rampInfo = static_cast<rampInfo *>(u_realloc_hook(sip->rampInfo, (sip->nRamps + 1) * sizeof(rampInfo)));
        sip->rampInfo[sip->nRamps] = e;
        // Counts whatever is not a scan type. A test that changes rampType afterwards leaves this
        // count as it was.
        if (!rr_is_scan_type(r.h.rampType))
            ++sip->nPmiRamps;
        return sip->rampInfo[sip->nRamps++];
    }
    // The usual list: a 5-bucket PMI ramp, a SWLI ramp, a 13-bucket PMI ramp.
    void usual_list()
    {
        // The '*' in a name stands for an ID that is filled in when the ramp is written; WriteRamp
        // shows which ID is used for each kind.
        add(rampfix::pmi(5, 7), "p5c30.p*");
        add(rampfix::swli(10.0f, 81.0f, 12345), "d10s81c30.b*");
        // ReadRampReplacesTheMatchingEntry builds its file with these same three arguments so that
        // it matches this entry. Change both together, or that test will append a fourth entry.
        add(rampfix::pmi(13, 7, 0.125f), "p13c30.p*");
    }

    // Must stay above the environment member, whose initialiser calls dir.path(). Members are
    // destroyed in reverse order, so the variable is dealt with before the directory goes.
    scratch::Dir dir;
    scratch::Env ramps{"WX_RAMPS_DIR", dir.path()};
};

// Checks the full text for a PMI and a SWLI entry, then only the telling lines for types that
// belong to neither layout.
TEST_F(RampStmts, PrintRampInfoLinesByKind)
{
    usual_list();
    sip->rampInfo[1].slot = 3;
    sip->rampInfo[1].lastUsed = 1234567;
    sip->rampInfo[1].rh.instrBdType = IB_NOTNEEDED;
    EXPECT_EQ(PrintRampInfo(sip, 0), 0);
    EXPECT_EQ(print.text(), kPmiInfo);
    print.clear();
    EXPECT_EQ(PrintRampInfo(sip, 1), 0);
    EXPECT_EQ(print.text(), kScanInfo);

    // An FR ramp has its word but neither the scan nor the PMI lines; an unknown type is "Unknown".
    sip->rampInfo[2].rh.rampType = RAMP_FR;
    print.clear();
    EXPECT_EQ(PrintRampInfo(sip, 2), 0);
    std::string text = print.text();
    EXPECT_NE(text.find("rh.rampType        = 19 (FR)\n"), std::string::npos);
    EXPECT_EQ(text.find("rh.rampMux"), std::string::npos);
    EXPECT_EQ(text.find("rh.scanLen"), std::string::npos);
    EXPECT_EQ(text.find("rh.rampStart"), std::string::npos);
    sip->rampInfo[2].rh.rampType = 25;
    sip->rampInfo[2].rh.instrBdType = 12;
    print.clear();
    PrintRampInfo(sip, 2);
    EXPECT_NE(print.text().find("rh.rampType        = 25 (Unknown)\n"), std::string::npos);
    EXPECT_NE(print.text().find("rh.instrBdType     = 12 (Unknown)\n"), std::string::npos);

    // Index 3 equals the number of entries and is therefore the first one past the end; -1 is the
    // index of no selection. Both come back as a return code here, while the print statement turns
    // them into a raised error.
    EXPECT_EQ(PrintRampInfo(sip, 3), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(PrintRampInfo(sip, -1), ERR_PARAM_OUT_OF_RANGE);
}

// Rows are picked by type but keep their list index, so the PMI table shows 0 and 2 and the scan
// table shows 1. Each table takes the ID in its title from its own ramps.
TEST_F(RampStmts, PrintRampTables)
{
    usual_list();
    // PZT ID 99 differs from the 7 of the listed ramps, so a title built from this entry would
    // show up at once.
    rampfix::Ramp hidden = rampfix::pmi(7, 99);
    add(hidden, "x").rh.rampID = -1;  // neither listed nor the source of the table's id
    sip->rampInfo[2].slot = 2;
    // A current gain that differs from the default proves that the Gain and Dflt columns are not
    // swapped: the row must read 1500, then 2048.
    sip->rampInfo[2].rampGain = 1500;
    sip->rampInfo[2].rh.rampTriple[1] = 1.2f;
    sip->rampInfo[2].rh.rampTriple[2] = 1.5f;
    // The selected entry gets the star in front of its row, here row 0 of the PMI table.
    sip->rampIndex = 0;
    const std::string pmi = "\nPMI Ramps (Pzt ID     7)\n------------------------\n"
                            "Indx Slot Buck  Cam   Grab Mux Gain  Dflt   Lin  Trim   T0     T1     T2\n"
                            "                Rate  Skip           Gain\n"
                            "---- ---- ---- ------ ---- --- ----  ----  ----  ----  -----  -----  -----\n"
                            "*  0  255    5  30.00   0   0  2048  2048   0.0   0.0  1.000  1.000  1.000\n"
                            "   2    2   13  30.00   0   0  1500  2048   0.0   0.0  1.000  1.200  1.500\n";
    const std::string scan = "\nScan Ramps (Pifoc ID 12345)\n---------------------------\n"
                             "Indx Slot Buck  Cam   Grab  Len  Offset\n"
                             "                Rate  Skip\n"
                             "---- ---- ---- ------ ---- ----- ------\n"
                             "   1  255  400  30.00   0   10.0  32768\n";
    // Both tables come in one printout, PMI first, with a single closing line feed after the last.
    // The two narrower statements print their own table followed by the same line feed.
    EXPECT_EQ(run(Tree(OP_PRINT_RAMPS, {})), 1);
    EXPECT_EQ(print.text(), pmi + scan + "\n");
    print.clear();
    run(Tree(OP_PRINT_PMI_RAMPS, {}));
    EXPECT_EQ(print.text(), pmi + "\n");
    print.clear();
    run(Tree(OP_PRINT_SWLI_RAMPS, {}));
    EXPECT_EQ(print.text(), scan + "\n");

    // Only scan ramps: the PMI table is just the final line feed.
    rr_free_ramp_list(sip);
    add(rampfix::swli(10.0f, 81.0f, 12345), "s");
    print.clear();
    EXPECT_EQ(PrintRampTable(sip, 0), 0);
    EXPECT_EQ(print.text(), "\n");
}

// Follows the checks in the order a statement meets them: a system record (error 113), then a ramp
// list, then an index within it (both error 105).
TEST_F(RampStmts, SelectAndPrintChecks)
{
    EXPECT_TRUE(raises([&] { run(Tree(OP_SELECT_RAMP, {ArgTree(num(0))})); }, 105, "No ramp info"));
    EXPECT_TRUE(raises([&] { run(Tree(OP_PRINT_RAMPS, {})); }, 105, "No ramp info"));
    EXPECT_TRUE(raises([&] { run(Tree(OP_PRINT_RAMP, {ArgTree(word(OP_BLANK))})); }, 105, "No ramp info"));
    usual_list();
    // With three entries the last valid index is 2, so 3 tests the upper bound exactly.
    EXPECT_TRUE(raises([&] { run(Tree(OP_SELECT_RAMP, {ArgTree(num(3))})); }, 105, "Ramp index 3 is invalid"));
    EXPECT_TRUE(raises([&] { run(Tree(OP_PRINT_RAMP, {ArgTree(word(OP_BLANK))})); }, 105, "Ramp index -1 is invalid"));
    EXPECT_EQ(run(Tree(OP_SELECT_RAMP, {ArgTree(num(2))})), 1);
    EXPECT_EQ(sip->rampIndex, 2);
    // Selecting also binds the rh. and ri. symbols again. Comparing addresses rather than values
    // proves that the symbol reads and writes the selected entry itself.
    EXPECT_EQ(FindSymbol("rh.nBuckets")->value.v.ptr, &sip->rampInfo[2].rh.nBuckets);
    print.clear();
    run(Tree(OP_PRINT_RAMP, {ArgTree(word(OP_BLANK))}));
    EXPECT_NE(print.text().find("Index              = 2\n"), std::string::npos);
    print.clear();
    run(Tree(OP_PRINT_RAMP, {ArgTree(num(0))}));
    EXPECT_EQ(print.text(), kPmiInfo);

    sip = nullptr;
    EXPECT_TRUE(raises([&] { run(Tree(OP_SELECT_RAMP, {ArgTree(num(0))})); }, 113,
                       "No system board or instrument info"));
}

// The first argument of a load decides what the number means: blank takes a list index, OP_PMI a
// bucket count and OP_SWLI a scan length in um. The refusals come first, while nothing has been
// loaded yet.
TEST_F(RampStmts, LoadChoosesAndLoadsTheRamp)
{
    usual_list();
    EXPECT_TRUE(raises([&] { run(Tree(OP_LOAD_INST_RAMP, {ArgTree(word(OP_BLANK)), ArgTree(num(99))})); }, 105,
                       "Ramp index 99 is invalid"));
    // Rate and skip are part of the search for a ramp. They match the listed ramps here, so the
    // next two failures come from the bucket count and the scan length alone.
    sip->cameraRate = 30.0;
    sip->grabSkip = 0;
    EXPECT_TRUE(raises([&] { run(Tree(OP_LOAD_INST_RAMP, {ArgTree(word(OP_PMI)), ArgTree(num(9))})); }, 105,
                       "No 9 bucket PMI ramp available for\nsi.rampMux=0, si.cameraRate=30 and si.grabSkip=0\n"));
    EXPECT_TRUE(raises([&] { run(Tree(OP_LOAD_INST_RAMP, {ArgTree(word(OP_SWLI)), ArgTree(real(30.5))})); }, 105,
                       "No 30.5 um SWLI ramp available for\nsi.cameraRate=30 and si.grabSkip=0\n"));

    // A Dunlin PMI ramp needs the triple PZT selected.
    EXPECT_TRUE(raises([&] { run(Tree(OP_LOAD_INST_RAMP, {ArgTree(word(OP_PMI)), ArgTree(num(13))})); }, 112,
                       "Instrument PZT not available"));
    sip->pztType = QB1_PZT_TRIPLE;
    // Starts away from 13 so that the check below proves that loading a PMI ramp sets the frame
    // count to its number of buckets.
    di.nFrames = 1;
    EXPECT_EQ(typed(Tree(OP_LOAD_INST_RAMP, {ArgTree(word(OP_PMI)), ArgTree(num(13))})), 1);
    EXPECT_EQ(print.text(), "Loading ramp 2 (13 bucket PMI)\n");
    // The numbers match the slot the entry is given (0), its gain (2048), its update rate (1333)
    // and its number of points (300).
    EXPECT_EQ(doubles::board.take(), (Calls{"dunlin_ramp_load 0 2048 1333 300"}));
    EXPECT_EQ(sip->rampIndex, 2);
    EXPECT_EQ(di.nFrames, 13);
    EXPECT_EQ(sip->rampInfo[2].slot, 0);
    EXPECT_EQ(FindSymbol("ri.slot")->value.v.ptr, &sip->rampInfo[2].slot);

    // Loaded already: nothing is sent; the default gain is set (unchanged here).
    print.clear();
    // The entry holds slot 0 from the load above, so neither a message nor a board call may
    // follow. Sending it again would show in take().
    EXPECT_EQ(typed(Tree(OP_LOAD_INST_RAMP, {ArgTree(word(OP_BLANK)), ArgTree(num(2))})), 1);
    EXPECT_EQ(print.text(), "");
    EXPECT_TRUE(doubles::board.take().empty());

    // A SWLI ramp on the Dunlin: no PIFOC there.
    EXPECT_TRUE(raises([&] { run(Tree(OP_LOAD_INST_RAMP, {ArgTree(word(OP_SWLI)), ArgTree(real(10.0))})); }, 112,
                       "Instrument PIFOC not available"));
    EXPECT_EQ(sip->grabSkip, 0);
}

// Three loads of the same ramp: one that changes the camera selection and then fails, one that
// reaches the board, and one that cannot find a fitting camera rate.
TEST_F(RampStmts, LoadSwitchesTheScannerAndTheCamera)
{
    sip->systemType = SYSTEM_BOREL_VOVE;
    sip->instrBdType = IB_VOVE;
    sip->pztType = QB1_PZT_PIFOC;
    sip->instrumentOn = 1;   // the scanner is switched only on an instrument that is on
    usual_list();
    sip->cameraRate = 25.0;
    sip->cameraRates[0] = 25.0;
    // The ramp asks for 30 Hz and the camera offers 30.05, so rates are compared with some
    // tolerance. The index of this rate, 2, is the selection the load must choose.
    sip->cameraRates[2] = 30.05;
    sip->maxCameraSel = 3;
    // Allows the load to change the camera selection. With 0, as in the last case, a rate that
    // does not fit is an error instead.
    sip->grabAnySel = 1;
    sip->grabLive = 0;
    // The camera change restarts video through the frame grabber, which is not open here: its
    // failure stops the load after the selection has changed.
    EXPECT_EQ(typed(Tree(OP_LOAD_INST_RAMP, {ArgTree(word(OP_BLANK)), ArgTree(num(0))})), -1);
    EXPECT_EQ(output(), "Error:\n" + wx(ERR_ACQ_DEVICE_CLOSE) + "\n");
    EXPECT_EQ(print.text(), "Changing si.grabCameraSel to 2\n");
    EXPECT_EQ(sip->grabCameraSel, 2) << "what was changed before the failure stays";
    // Drops the calls logged by the failed load, so that the next take() begins with the second
    // one.
    doubles::board.take();

    // At the ramp's own camera rate nothing is changed; the scanner is switched and the load goes on.
    print.clear();
    sip->cameraRate = 30.05;
    // Makes the board refuse the ramp, which lets the test see the steps up to the transfer and
    // how its failure is reported.
    doubles::board.fail("qb_ramp_load", {ERR_QB_COMM});
    EXPECT_EQ(typed(Tree(OP_LOAD_INST_RAMP, {ArgTree(word(OP_BLANK)), ArgTree(num(0))})), -1);
    // The output still holds the text of the first error, so only the tail is compared: the length
    // of the message plus one for its line feed.
    EXPECT_EQ(output().substr(output().size() - wx(ERR_QB_COMM).size() - 1), wx(ERR_QB_COMM) + "\n");
    EXPECT_EQ(print.text(), "Switching instrument for PZT\nLoading ramp 0 (5 bucket PMI)\nrr_load_ramp failed: ERR_QB_COMM\n");
    Calls calls = doubles::board.take();
    // The order matters: the scanner must be switched to the PZT before the ramp is sent. Calls
    // made after the failure are left out of the comparison.
    EXPECT_EQ(Calls(calls.begin(), calls.begin() + 2), (Calls{"xr_set_pifoc_scan_type 2 0", "qb_ramp_load 0 1 300"}));

    // No camera selection runs at the ramp's rate.
    sip->cameraRate = 25.0;
    sip->grabAnySel = 0;
    EXPECT_TRUE(raises([&] { run(Tree(OP_LOAD_INST_RAMP, {ArgTree(word(OP_BLANK)), ArgTree(num(0))})); }, 105,
                       "Ramp rh.cameraRate=30 is not compatible with this camera\n"));
}

// The statement takes a list index, while the board is told the slot: entry 0 sits in slot 1, so
// the call must be "qb_ramp_delete 1".
TEST_F(RampStmts, DeleteFreesSlots)
{
    sip->instrBdType = IB_TRU;
    sip->systemType = SYSTEM_TRU;
    usual_list();
    sip->rampInfo[0].slot = 1;
    sip->rampInfo[0].lastUsed = 99;
    sip->rampInfo[2].slot = 3;
    // The values are the rampIDs that add() gave to entries 0 and 2, which keeps the slot table in
    // step with the entries' own slots.
    sip->loadedRamps[1] = 1;
    sip->loadedRamps[3] = 3;
    EXPECT_EQ(run(Tree(OP_DEL_INST_RAMP, {ArgTree(num(1))})), 1);  // not loaded: nothing
    EXPECT_EQ(run(Tree(OP_DEL_INST_RAMP, {ArgTree(num(5))})), 1);  // no such entry: nothing
    EXPECT_TRUE(doubles::board.take().empty());
    EXPECT_EQ(run(Tree(OP_DEL_INST_RAMP, {ArgTree(num(0))})), 1);
    EXPECT_EQ(doubles::board.take(), (Calls{"qb_ramp_delete 1"}));
    EXPECT_EQ(sip->rampInfo[0].slot, RAMP_SLOT_NONE);
    EXPECT_EQ(sip->rampInfo[0].lastUsed, 0);
    EXPECT_EQ(sip->loadedRamps[1], RAMP_SLOT_NONE);
    // Slot 1 was freed just before, so deleting all ramps must send one call, for slot 3. Entries
    // without a slot cause none.
    EXPECT_EQ(run(Tree(OP_DEL_INST_RAMP, {ArgTree(word(OP_ALL))})), 1);
    EXPECT_EQ(doubles::board.take(), (Calls{"qb_ramp_delete 3"}));
    EXPECT_EQ(sip->loadedRamps[3], RAMP_SLOT_NONE);
    EXPECT_EQ(print.text(), "");
}

// Reading a ramp that matches a listed one reuses that entry, and a loaded old version is first
// removed from the board. Without a match the list grows by one.
TEST_F(RampStmts, ReadRampReplacesTheMatchingEntry)
{
    sip->instrBdType = IB_TRU;
    sip->systemType = SYSTEM_TRU;
    usual_list();
    sip->rampInfo[2].slot = 2;
    sip->loadedRamps[2] = 3;
    rampfix::Ramp again = rampfix::pmi(13, 7, 0.125f);
    // The new gain and the changed point tell the file's contents apart from the entry it
    // replaces, which was built from the same arguments.
    again.h.rampGainDflt = 1000;
    again.points[7] = 4242;
    rampfix::write(dir / "p13.p7", again);
    EXPECT_EQ(run(Tree(OP_READ_RAMP, {ArgTree(str("p13.p7"))})), 1);  // found in the ramps directory
    ASSERT_EQ(sip->nRamps, 3);
    const rampInfo &e = sip->rampInfo[2];
    EXPECT_STREQ(e.fileName, "p13.p7");
    EXPECT_EQ(e.data[7], 4242);
    // The other entries hold 1 and 2, and the replaced entry's own 3 no longer counts, so the
    // lowest free ID is 0.
    EXPECT_EQ(e.rh.rampID, 0);  // the lowest ID no other entry holds
    EXPECT_EQ(e.slot, RAMP_SLOT_NONE);
    EXPECT_EQ(e.rampGain, 1000);
    EXPECT_EQ(e.rampDuration, 40);
    EXPECT_EQ(sip->loadedRamps[2], RAMP_SLOT_NONE);
    // The count stays at 2 because the old PMI entry is taken off before the new one is added.
    EXPECT_EQ(sip->nPmiRamps, 2);
    EXPECT_EQ(sip->rampIndex, 2);
    EXPECT_EQ(doubles::board.take(), (Calls{"qb_ramp_delete 2"}));
    EXPECT_EQ(FindSymbol("ri.fileName$")->value.v.ptr, sip->rampInfo[2].fileName);

    // Nothing matches a 7-bucket ramp: a new entry, and the list may move.
    std::string longname = dir / (std::string(90, 'q') + ".p7");
    // The path is longer than the file name field, whose last byte is for the terminator. The
    // entry must keep the first RAMP_FILE_NAME_SIZE - 1 characters.
    rampfix::write(longname, rampfix::pmi(7, 7));
    EXPECT_EQ(run(Tree(OP_READ_RAMP, {ArgTree(str(longname))})), 1);
    ASSERT_EQ(sip->nRamps, 4);
    EXPECT_EQ(sip->rampIndex, 3);
    EXPECT_EQ(std::string(sip->rampInfo[3].fileName), longname.substr(0, RAMP_FILE_NAME_SIZE - 1));
    // The list may have been moved to make room, so the symbol has to point into the new list and
    // at the new entry.
    EXPECT_EQ(FindSymbol("rh.nBuckets")->value.v.ptr, &sip->rampInfo[3].rh.nBuckets);
    EXPECT_EQ(sip->nPmiRamps, 3);
}

// A failed read must leave the entry it would have replaced untouched: name, points, header and
// the length of the list.
TEST_F(RampStmts, ReadRampRefusesBadFilesAndKeepsTheList)
{
    usual_list();
    sip->rampIndex = 0;
    rampfix::Ramp r = rampfix::pmi(5, 7);
    rampfix::write(dir / "short.p7", r);
    std::string bytes = scratch::read_file(dir / "short.p7");
    // Cutting 10 bytes removes the last five 16-bit points, so the header is still complete and
    // the fault only appears while the points are read.
    scratch::write_file(dir / "short.p7", bytes.substr(0, bytes.size() - 10));
    const uint16_t first = sip->rampInfo[0].data[0];
    EXPECT_TRUE(raises([&] { run(Tree(OP_READ_RAMP, {ArgTree(str("short.p7"))})); }, 114, wx(ERR_CORRUPT_RAMP_FILE)));
    EXPECT_STREQ(sip->rampInfo[0].fileName, "p5c30.p*");
    ASSERT_NE(sip->rampInfo[0].data, nullptr);
    EXPECT_EQ(sip->rampInfo[0].data[0], first);
    EXPECT_EQ(sip->rampInfo[0].rh.nPoints, 300);
    EXPECT_EQ(sip->nRamps, 3);

    EXPECT_TRUE(raises([&] { run(Tree(OP_READ_RAMP, {ArgTree(str("none.p7"))})); }, 114, wx(ERR_CANT_READ_FILE)));
    rampfix::Ramp fr = rampfix::pmi(5, 7);
    // The file itself is well formed; the read is refused for its type, and nothing is added to
    // the list.
    fr.h.rampType = RAMP_FR;
    rampfix::write(dir / "fr.p7", fr);
    print.clear();
    EXPECT_TRUE(raises([&] { run(Tree(OP_READ_RAMP, {ArgTree(str("fr.p7"))})); }, 114, wx(ERR_INVALID_PARAM)));
    EXPECT_EQ(print.text(), "Unknown rampType 19\n");
    EXPECT_EQ(sip->nRamps, 3);
}

TEST_F(RampStmts, WriteRamp)
{
    usual_list();
    // Differs from the PZT ID 7 in the ramp's header, so the file name shows that the '*' of a PMI
    // name becomes the system serial.
    sip->systemSerial = 4711;
    sip->rampIndex = 0;
    EXPECT_EQ(run(Tree(OP_WRITE_RAMP, {ArgTree(word(OP_BLANK))})), 1);
    std::string path = dir / "p5c30.p4711";
    EXPECT_EQ(print.text(), "Writing ramp file " + path + "\n");
    EXPECT_STREQ(sip->rampInfo[0].fileName, "p5c30.p4711");
    rr_ramp_hdr_t back;
    // A null third argument reads the header without asking for the points, which is enough to
    // show that a readable file was written.
    EXPECT_EQ(rr_read_ramp_file(path.c_str(), &back, nullptr), 0);
    EXPECT_EQ(back.nBuckets, 5);

    // A name of the user's; one starting with '.' stays out of the ramps directory.
    print.clear();
    run(Tree(OP_WRITE_RAMP, {ArgTree(str("mine.p1"))}));
    EXPECT_TRUE(std::filesystem::exists(dir / "mine.p1"));
    EXPECT_STREQ(sip->rampInfo[0].fileName, "mine.p1");
    std::string local = "./ramp_stmts_test.p1";
    run(Tree(OP_WRITE_RAMP, {ArgTree(str(local))}));
    EXPECT_TRUE(std::filesystem::exists(local));
    // This file lies in the working directory, outside the scratch directory, so the test has to
    // remove it itself.
    std::filesystem::remove(local);

    // A scanning entry's '*' is the PIFOC id (0 without PIFOC); a derived one takes the standard name.
    sip->rampIndex = 1;
    print.clear();
    run(Tree(OP_WRITE_RAMP, {ArgTree(word(OP_BLANK))}));
    EXPECT_EQ(print.text(), "Writing ramp file " + (dir / "d10s81c30.b0") + "\n");
    // The leading '+' marks a derived ramp. Its name is then built from the header, where the ID
    // is 12345, and not from the text stored here.
    std::strcpy(sip->rampInfo[1].fileName, "+d10s81c30.b*");
    print.clear();
    run(Tree(OP_WRITE_RAMP, {ArgTree(word(OP_BLANK))}));
    EXPECT_EQ(print.text(), "Writing ramp file " + (dir / "d10s81c30.b12345") + "\n");

    // A type without a standard name: no file at all, not the name of an earlier one.
    EXPECT_STREQ(sip->rampInfo[1].fileName, "d10s81c30.b12345");
    // The last write replaced the derived name, so the mark has to be put back to reach the
    // standard name code again.
    std::strcpy(sip->rampInfo[1].fileName, "+d10s81c30.b*");
    sip->rampInfo[1].rh.rampType = RAMP_FR;
    print.clear();
    EXPECT_TRUE(raises([&] { run(Tree(OP_WRITE_RAMP, {ArgTree(word(OP_BLANK))})); }, 114, wx(ERR_INVALID_PARAM)));
    EXPECT_EQ(print.text(), "rr_get_std_ramp_filename: unsupported ramp type 19\n");

    sip->rampIndex = -1;
    EXPECT_TRUE(raises([&] { run(Tree(OP_WRITE_RAMP, {ArgTree(word(OP_BLANK))})); }, 105,
                       "No ramp selected (si.rampIndex < 0)"));
}

// One value sets the gain of the selected ramp and is kept in its entry; three values go straight
// to the board.
TEST_F(RampStmts, WriteInstRampGain)
{
    usual_list();
    sip->rampIndex = 0;
    // The two empty arguments mark the short form with a single value. The form with three gains
    // fills them and is built separately below.
    auto gain = [&](TreeNode *arg) { return run(Tree(OP_WI_RAMP, {ArgTree(arg), ArgNone(), ArgNone()})); };
    EXPECT_TRUE(raises([&] { gain(num(3000)); }, 114, wx(ERR_WRONG_INSTR_BOARD)));  // Dunlin
    sip->instrBdType = IB_TRU;
    sip->systemType = SYSTEM_TRU;
    EXPECT_EQ(gain(num(3000)), 1);
    EXPECT_EQ(sip->rampInfo[0].rampGain, 3000);
    // Chosen to differ from both the old default 2048 and the 3000 just set, so the result can
    // only come from the header's default.
    sip->rampInfo[0].rh.rampGainDflt = 1111;
    EXPECT_EQ(gain(word(OP_DEFAULT)), 1);
    // A single gain is sent to the three PZT outputs alike. Both calls are compared at once, so
    // their order is checked too.
    EXPECT_EQ(doubles::board.take(), (Calls{"qb_write_pzts 3000 3000 3000", "qb_write_pzts 1111 1111 1111"}));
    EXPECT_EQ(sip->rampInfo[0].rampGain, 1111);
    // The board forms: the PZT power (a TRU board has no switch) and the three gains as given.
    EXPECT_TRUE(raises([&] { gain(word(OP_ON)); }, 114, wx(ERR_WRONG_INSTR_BOARD)));
    EXPECT_EQ(run(Tree(OP_WI_RAMP, {ArgTree(num(1)), ArgTree(num(2)), ArgTree(num(3))})), 1);
    EXPECT_EQ(doubles::board.take(), (Calls{"qb_write_pzts 1 2 3"}));
}

}  // namespace
