// Instrument statements: reset, map, status, calibration files, register access, the FPGA loader
// and the preconditions of the board statements, run on statement trees as the parser builds them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "basic/symbol.h"
#include "basic/tree.h"
#include "basic/value.h"
#include "config/si_enums.h"
#include "config/si_subrec.h"
#include "console/startup/session.h"
#include "config/sysinfo.h"
#include "console/symbols/diag_records.h"
#include "basic/host.h"
#include "console/symbols/symbol_bindings.h"
#include "core/dirs.h"
#include "core/err.h"
#include "instrument/ramps/ramp_records.h"
#include "console_fixture.h"

namespace {

// A calibration file of a TRU system without a frame grabber, with PIFOC information.
const char kCalFile[] =
    "InstrName \"Bench\"\n"
    "TRU 10 05 4242\n"
    "Version None 0 TRU\n"
    "InstrComm COM1\n"
    "Camera Type XC77\n"
    "Camera Dark 120\n"
    "Light HeNe 0.6328 [0.55,0.1]\n"
    "LLC Range 5 4000\n"
    "Pifoc 12345 0.95 0.02\n";

// Builds an integer constant node. Like the other builders it hands the node to its parent, and
// run frees the whole tree, so a node must not be used in two statements.
TreeNode *num(int32_t v)
{
    return TypedTree(OP_DECINT, T_INTEGER, {ArgInt(v)});
}

// Builds a string constant node that refers to what InternString returns, not to the buffer of the
// std::string.
TreeNode *str(const std::string &s)
{
    return TypedTree(OP_STRING, T_STRING, {ArgText(InternString(s.c_str()))});
}

// Fills the place of an argument that was left out, for which the statement falls back on its
// default.
TreeNode *blank()
{
    return Tree(OP_BLANK, {});
}

// Runs statements as trees built by hand: the helpers make the leaves, Tree joins them under an
// operator, and run executes the result. The tests then look at the current record sip, the bound
// symbols and the printed text. Files go to a directory of the test's own.
class InstStmts : public ConsoleFixture {
protected:
    // Some tests point the configuration or installation directory at their own folder; forgetting
    // the remembered directories keeps those paths from reaching the next test.
    void TearDown() override
    {
        u_dirs_forget();
        ConsoleFixture::TearDown();
    }

    // Runs one statement tree and frees it; returns ExecInstStmt's answer.
    int run(TreeNode *stmt)
    {
        // The destructor frees the tree also when ExecInstStmt leaves by an exception, which is
        // how the failing statements end.
        struct Guard {
            TreeNode *t;
            ~Guard() { FreeTree(t); }
        } guard{stmt};
        return ExecInstStmt(stmt);
    }

    // Writes the file afresh at each call, so every reset that uses it starts from the same
    // contents, whatever a test did before.
    std::string cal_path()
    {
        std::string path = dir / "bench.cal";
        scratch::write_file(path, kCalFile);
        return path;
    }

    // Board number 0 asks for a set-up without a frame grabber, so the reset needs only the
    // calibration file.
    int reset0(const std::string &file) { return run(Tree(OP_RESET_BOARD, {ArgTree(num(0)), ArgTree(str(file))})); }

    scratch::Dir dir;
};

TEST_F(InstStmts, ResetWithoutFrameGrabberReadsTheFileAndBindsTheRecord)
{
    BindGlobalSymbols();
    // A value other than the default, so the 1 checked below shows that the reset put the
    // diagnostic record back to its defaults.
    di.nFrames = 9;
    EXPECT_EQ(reset0(cal_path()), 1);
    EXPECT_EQ(output(), "Warning: Setting up without a frame grabber.\n");
    ASSERT_EQ(sip, &si_records[0]);
    EXPECT_EQ(sip->boardNum, 0);
    EXPECT_EQ(sip->slotNum, 0);
    EXPECT_EQ(sip->diagInfo, &di);
    EXPECT_EQ(sip->exists, 1);
    EXPECT_EQ(sip->boardType, FG_NONE);
    EXPECT_EQ(sip->posInstrHandle, SI_HANDLE_CLOSED);
    EXPECT_EQ(sip->rampIndex, -1);
    EXPECT_EQ(sip->systemType, SYSTEM_TRU);
    EXPECT_EQ(fgInitStatus, 0);
    EXPECT_EQ(di.nFrames, 1);
    EXPECT_EQ(di.ac.ramp_cal, 1);

    // Addresses are compared, not values: the symbol must refer to the field of the record itself,
    // so that a program assigning to it changes the record.
    EXPECT_EQ(FindSymbol("si.systemType")->value.v.ptr, &sip->systemType);
    EXPECT_EQ(FindSymbol("wavelen0.mean")->value.v.ptr, &sip->wavelen[0].mean);
    EXPECT_EQ(FindSymbol("llc.llcMax")->value.v.ptr, &sip->llc[0].llcMax);
    ASSERT_NE(sip->pifocInfo, nullptr);
    EXPECT_EQ(FindSymbol("pi.id")->value.v.ptr, &sip->pifocInfo->id);
    EXPECT_EQ(sip->pifocInfo->id, 12345);
    // The default ramp configuration name is the record's own text.
    EXPECT_NE(sip->rampConfig, si_default_ramp_config);
    EXPECT_STREQ(sip->rampConfig, "rampcfg.txt");
}

TEST_F(InstStmts, ResetFailuresAreLibraryErrors)
{
    // A calibration file that cannot be read is refused before anything changes: no record was
    // current, and none is.
    ASSERT_EQ(sip, nullptr);
    EXPECT_TRUE(raises([&] { reset0(dir / "missing.cal"); }, 114, wx(ERR_CANT_READ_FILE)));
    EXPECT_EQ(sip, nullptr);
    EXPECT_NE(FindSymbol("si.calFile$"), nullptr);  // bound before the read

    // Nor with the frame grabber, whose start-up would read the file: the selection, the slot and the
    // frame grabber's status stay as the reset before left them.
    ASSERT_EQ(reset0(cal_path()), 1);
    // Board number 1 asks for the frame grabber. Slot 0 and status 0, left by the reset before,
    // would differ afterwards if the start-up had begun.
    EXPECT_TRUE(raises([&] { run(Tree(OP_RESET_BOARD, {ArgTree(num(1)), ArgTree(str(dir / "missing.cal"))})); },
                       114, wx(ERR_CANT_READ_FILE)));
    EXPECT_EQ(sip, &si_records[0]);
    EXPECT_EQ(sip->slotNum, 0);
    EXPECT_EQ(fgInitStatus, 0);
    EXPECT_EQ(sip->systemType, SYSTEM_TRU);

    // reset default without this computer's calibration file keeps the record as it was, and names
    // the file it looked for and where, with or without a calibration file of its own.
    sip = nullptr;
    scratch::Env config("WX_CONFIG_DIR", dir.path());
    // The directories are remembered once looked up, so they must be forgotten for the new
    // WX_CONFIG_DIR to be read.
    u_dirs_forget();
    // Each tree is used by exactly one pass of the loop, whose run frees it.
    for (TreeNode *cal : {blank(), str(dir / "missing.cal")}) {
        print.clear();
        EXPECT_TRUE(raises([&] { run(Tree(OP_RESET_BOARD, {ArgTree(Tree(OP_DEFAULT, {})), ArgTree(cal)})); }, 114,
                           wx(ERR_CANT_READ_FILE)));
        EXPECT_EQ(sip, nullptr);
        EXPECT_EQ(print.text(), std::string("reset default: no calibration file \"") + u_get_default_cal_name(1) +
                                    "\" of this computer in the working folder or in \"" + u_get_config_dir() + "\"\n");
    }
}

TEST_F(InstStmts, MapSelectsAndBindsOnlyTheSystemRecord)
{
    // This form selects a record without binding its symbols. The argument 5 does not pick the
    // sixth record: record 0 is used, with its slot set to 1.
    EXPECT_EQ(run(Tree(OP_MAP_RAM, {ArgTree(num(5))})), 1);
    EXPECT_EQ(sip, &si_records[0]);
    EXPECT_EQ(sip->slotNum, 1);
    EXPECT_EQ(FindSymbol("si.systemType"), nullptr);

    EXPECT_EQ(run(Tree(OP_MAP, {ArgTree(num(3))})), 1);
    EXPECT_EQ(FindSymbol("si.systemType")->value.v.ptr, &sip->systemType);
    // Unlike a reset, map leaves the wavelength and LLC symbols unbound.
    EXPECT_EQ(FindSymbol("wavelen0.mean"), nullptr);
    EXPECT_EQ(FindSymbol("llc.llcMin"), nullptr);
    EXPECT_EQ(run(Tree(OP_MAP, {ArgTree(Tree(OP_DEFAULT, {}))})), 1);
    EXPECT_EQ(sip->boardNum, 0);
}

TEST_F(InstStmts, StatusNamesTheFrameGrabber)
{
    // Status works with no system selected: it prints None where other statements raise error 113.
    EXPECT_EQ(run(Tree(OP_STATUS, {})), 1);
    EXPECT_EQ(print.text(), "System board = None\n");
    print.clear();
    run(Tree(OP_MAP, {ArgTree(num(1))}));
    sip->boardType = FG_PULSAR;
    run(Tree(OP_STATUS, {}));
    EXPECT_EQ(print.text(), "System board = Pulsar\n");
    print.clear();
    // Slot 0 means no frame grabber, so None is printed although the record still says Pulsar.
    sip->slotNum = 0;
    run(Tree(OP_STATUS, {}));
    EXPECT_EQ(print.text(), "System board = None\n");
    print.clear();
    sip->slotNum = 1;
    // A board type without a name also prints None, even with a slot set.
    sip->boardType = 99;
    run(Tree(OP_STATUS, {}));
    EXPECT_EQ(print.text(), "System board = None\n");
}

TEST_F(InstStmts, CalibrationFilesWrittenAndReadBack)
{
    EXPECT_TRUE(raises([&] { run(Tree(OP_READ_CAL, {ArgTree(blank())})); }, 113,
                       "No system board or instrument info"));
    EXPECT_TRUE(raises([&] { run(Tree(OP_WRITE_CAL, {ArgTree(blank())})); }, 113,
                       "No system board or instrument info"));
    EXPECT_TRUE(raises([&] { run(Tree(OP_CALFILE, {ArgTree(str("Camera Dark 99"))})); }, 113,
                       "No system board or instrument info"));

    reset0(cal_path());
    // The text is read as one line of a calibration file and changes only what it names in the
    // current record: the dark level goes from 120 to 99.
    EXPECT_EQ(run(Tree(OP_CALFILE, {ArgTree(str("Camera Dark 99"))})), 1);
    EXPECT_EQ(sip->cameraDark, 99);
    sip->systemSerial = 4711;

    std::string copy = dir / "copy.cal";
    EXPECT_EQ(run(Tree(OP_WRITE_CAL, {ArgTree(str(copy))})), 1);
    // Both fields are spoilt after the write, so 99 and 4711 can only come back from the file.
    sip->cameraDark = 1;
    sip->systemSerial = 1;
    EXPECT_EQ(run(Tree(OP_READ_CAL, {ArgTree(str(copy))})), 1);
    EXPECT_EQ(sip->cameraDark, 99);
    EXPECT_EQ(sip->systemSerial, 4711);
    // Reading a file also makes it the record's calibration file, in place of bench.cal.
    EXPECT_STREQ(sip->calFile, copy.c_str());
    EXPECT_NE(sip->rampConfig, si_default_ramp_config);

    EXPECT_TRUE(raises([&] { run(Tree(OP_READ_CAL, {ArgTree(str(dir / "none.cal"))})); }, 114,
                       wx(ERR_CANT_READ_FILE)));
}

TEST_F(InstStmts, RegisterAccessEvaluatesThenReportsNotAvailable)
{
    // The leading arguments are operator codes stored as plain integers, not subtrees; only the
    // address and the value are expressions to evaluate.
    EXPECT_TRUE(reaches_library([&] { run(Tree(OP_READB, {ArgInt(OP_BLANK), ArgTree(num(0x100))})); }));
    EXPECT_TRUE(reaches_library([&] { run(Tree(OP_WRITEL, {ArgInt(OP_BLANK), ArgInt(OP_LOOP), ArgTree(num(1)), ArgTree(num(2))})); }));
    // Here the value is absent, and the first code is OP_READB instead of OP_BLANK; the statement
    // must accept the empty argument and still get as far as the library.
    EXPECT_TRUE(reaches_library([&] { run(Tree(OP_WRITEB, {ArgInt(OP_READB), ArgInt(OP_LOOP), ArgTree(num(1)), ArgNone()})); }));
}

TEST_F(InstStmts, BoardStatementsCheckSystemAndBoard)
{
    // The checks surface one after another as the record is filled in: the system, its type, the
    // instrument board and last the ramp.
    EXPECT_TRUE(raises([&] { run(Tree(OP_RI_POWER, {})); }, 113, "No system board or instrument info"));
    run(Tree(OP_MAP, {ArgTree(num(0))}));
    EXPECT_TRUE(raises([&] { run(Tree(OP_RI_POWER, {})); }, 113, "System type unknown"));
    sip->systemType = SYSTEM_HVT_CAN;
    sip->instrBdType = IB_CAN;
    EXPECT_TRUE(raises([&] { run(Tree(OP_RI_POWER, {})); }, 114, wx(ERR_WRONG_INSTR_BOARD)));
    // On the same board the status request is not refused as the wrong board, so it goes on to the
    // library.
    EXPECT_TRUE(reaches_library([&] { run(Tree(OP_RI_STATUS, {})); }));
    EXPECT_TRUE(raises([&] { run(Tree(OP_WI_RAMP_OFFSET, {ArgTree(num(1))})); }, 114, wx(ERR_WRONG_INSTR_BOARD)));
    EXPECT_TRUE(raises([&] { run(Tree(OP_RI_RAMP, {})); }, 105, "No ramp info"));

    // One zeroed ramp with index 0 selected meets the ramp check that just failed, and its gain is
    // what gets printed.
    sip->rampInfo = static_cast<rampInfo *>(std::calloc(1, sizeof(rampInfo)));
    sip->nRamps = 1;
    sip->rampIndex = 0;
    sip->rampInfo[0].rampGain = 1234;
    EXPECT_EQ(run(Tree(OP_RI_RAMP, {})), 1);
    EXPECT_EQ(print.text(), "Gain = 1234\n");

    // Operators without a handler are left to the interpreter's report.
    EXPECT_EQ(run(Tree(OP_RI_TURRET, {})), 0);
    EXPECT_EQ(run(Tree(OP_WI_TURRET, {ArgTree(num(1))})), 0);
}

TEST_F(InstStmts, ConfigLcaRunsTheLoaderWithTheFilePath)
{
    std::string install = dir / "install";
    ::mkdir(install.c_str(), 0755);
    std::string loader = install + "/ldfpga";
    std::string log = dir / "loader.log";
    // The loader is a shell script that logs its argument count and then each argument, all ended
    // by a bar, and exits with LDFPGA_EXIT, or 0 when that is not set.
    scratch::write_file(loader, "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" + log + "'\nexit ${LDFPGA_EXIT:-0}\n");
    ::chmod(loader.c_str(), 0755);
    // The space in the name matters: a path split by a shell would reach the loader as two
    // arguments, and the log would begin with 2 instead of 1.
    std::string lca = dir / "board lca.txt";
    scratch::write_file(lca, "bits");
    scratch::Env env("WX_INSTALL_DIR", install);
    u_dirs_forget();

    EXPECT_EQ(run(Tree(OP_CONFIG_LCA, {ArgTree(str(lca))})), 1);
    EXPECT_EQ(scratch::read_file(log), "1|" + lca + "|");

    // The script now exits with 3, which must turn into error 1004 quoting the loader and its
    // argument.
    scratch::Env fail("LDFPGA_EXIT", "3");
    EXPECT_TRUE(raises([&] { run(Tree(OP_CONFIG_LCA, {ArgTree(str(lca))})); }, 1004,
                       "LCA Config failed:\n  " + loader + " " + lca));
    // No such file (the default name): a library error, the loader is not run.
    EXPECT_TRUE(raises([&] { run(Tree(OP_CONFIG_LCA, {ArgTree(blank())})); }, 114, wx(ERR_CANT_READ_FILE)));
}

}  // namespace
