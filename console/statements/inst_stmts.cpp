// Instrument statements: system bring-up (reset, map, status), calibration files, board register
// access and the FPGA loader, and the dispatch of the others to their files (frames, power and light, the
// instrument board, acquisition, phase maps, ramp list, motion).
#include "basic/host.h"

#include <string>
#include <vector>

#include "basic/expr.h"
#include "basic/repl_io.h"
#include "basic/run_error.h"
#include "basic/tree.h"
#include "basic/value.h"
#include "config/sb_calfile.h"
#include "config/si_enums.h"
#include "config/si_found.h"
#include "config/sysinfo.h"
#include "console/symbols/diag_records.h"
#include "console/statements/frame_stmts.h"
#include "console/startup/host_glue.h"
#include "console/statements/acq_stmts.h"
#include "console/statements/board_stmts.h"
#include "console/system/inst_checks.h"
#include "console/statements/map_stmts.h"
#include "console/statements/motion_stmts.h"
#include "console/statements/power_stmts.h"
#include "console/statements/ramp_stmts.h"
#include "console/system/select_system.h"
#include "console/statements/stmt_args.h"
#include "instrument/camera/fg.h"
#include "instrument/ramps/rr_slots.h"
#include "console/symbols/symbol_bindings.h"
#include "core/dirs.h"
#include "core/err.h"
#include "core/hooks.h"
#include "instrument/ramps/ramp_records.h"
#include "platform/process.h"

namespace {

constexpr const char *LCA_DEFAULT_FILE = "hp700lca.txt";
constexpr const char *LCA_LOADER = "ldfpga";

// reset board [calfile]
void exec_reset(TreeNode *node)
{
    TreeNode *board = StmtChild(node, 0);
    TreeNode *cal = StmtChild(node, 1);
    std::string cal_name;
    bool have_cal = !StmtOmitted(cal);
    if (have_cal)
        cal_name = StmtString(cal);
    const bool by_computer = board != nullptr && board->op == OP_DEFAULT;
    const int32_t n = by_computer ? 0 : StmtInt(board);

    // Reading a calibration again while its instrument is on would leave that board's high voltage
    // on, and the session's end would then switch off whatever the new calibration names instead.
    if (sip != nullptr && sip->instrumentOn)
        ResetInstOff();

    const SystemSelection before = CurrentSelection();
    if (by_computer) {
        SelectSystem();
    } else {
        if (n > 0) {
            SelectFirstSystem(n);
        } else {
            RunWarning(BW_WARNING, "Setting up without a frame grabber.");
            SelectSystemNoGrabber();
        }
    }
    BindSystemSymbols(sip);

    // The calibration file is found and read whole before anything the old calibration set up is let
    // go: one that cannot be read (none of that name, a line too long, a device) leaves the selection,
    // the record and the frame grabber as they were. The frame grabber's start-up reads it into record
    // 0 as system 1. A '+' name is a statement, or the defaults, read as before.
    const bool grabber = static_cast<int8_t>(sip->slotNum) > 0;
    const char *name = have_cal ? cal_name.c_str() : nullptr;
    const bool from_file = name == nullptr || name[0] != '+';
    sb_cal_file_t file;
    if (from_file) {
        const int32_t loaded = sb_loadCal(name, grabber ? 1 : sip->slotNum, &file);
        if (loaded != 0) {
            RestoreSelection(before);
            CheckLibError(loaded);
        }
    }

    if (grabber) {
        if (sip->acqinit)
            fg_done(sip);
        fgInitStatus = from_file ? fg_init_from(&file) : fg_init(sip->slotNum, name, 0);
        // The read may change the light-level selection and replace the PIFOC record: bind again,
        // whether it succeeded or not.
        BindSystemSymbols(sip);
        BindPifocSymbols(sip);
        CheckLibError(fgInitStatus);
    } else {
        fgInitStatus = 0;
        int32_t status = from_file ? sb_readLoadedCal(sip->boardNum, &file) : sb_readCal(sip->boardNum, name);
        // The read may change the light-level selection and restore the static default ramp
        // configuration name and replace the PIFOC record: bind again, whether the read succeeded or not.
        BindSystemSymbols(sip);
        BindPifocSymbols(sip);
        CheckLibError(status);
        si_set_found(sip, SI_FOUND_BOARD_TYPE, FG_NONE);  // the file's frame grabber is kept for the writer
        sip->exists = 1;
        sip->posInstrHandle = SI_HANDLE_CLOSED;
    }
    BindPifocSymbols(sip);
    di.nFrames = 1;
    sip->rampIndex = -1;
    dg_di_defaults();
    CheckLibError(dg_ac_defaults(sip, &di.ac));
}

void exec_map(TreeNode *node)
{
    TreeNode *board = StmtChild(node, 0);
    if (board != nullptr && board->op == OP_DEFAULT)
        SelectFirstSystem(1);
    else
        SelectFirstSystem(StmtInt(board));
    BindSystemRecordSymbols(sip);
}

void exec_status()
{
    int32_t kind = 0;
    if (sip != nullptr && static_cast<int8_t>(sip->slotNum) > 0)
        kind = sip->boardType;
    u_print_hook("System board = %s\n", si_enum_word(frameGrabberName, SI_FRAME_GRABBER_COUNT, kind));
}

// calfile, read calfile, write calfile
void exec_calfile(uint32_t op, TreeNode *node)
{
    CheckSysInfo();
    TreeNode *arg = StmtChild(node, 0);
    std::string path;
    bool have_path = true;
    if (op == OP_CALFILE) {
        path = "+" + StmtString(arg);
    } else {
        have_path = !StmtOmitted(arg);
        if (have_path)
            path = StmtString(arg);
        if (op == OP_WRITE_CAL) {
            CheckLibError(sb_writeCal(sip->boardNum, have_path ? path.c_str() : nullptr));
            return;
        }
    }
    const char *read = have_path ? path.c_str() : nullptr;
    // As for reset: a read that replaces the record, or changes the system, its board or a device,
    // under an instrument that is on would leave its high voltage on, and the power-off would then
    // reach whatever the record names instead.
    if (sip->instrumentOn && sb_cal_read_changes_instrument(read))
        ResetInstOff();
    int32_t status = sb_readCal(sip->boardNum, read);
    OwnRampConfigText(sip);
    BindPifocSymbols(sip);  // a file read replaces the PIFOC record, a statement may create it
    CheckLibError(status);
}

// readb, reads, readl [loop] address; writeb, writes, writel [loop] address value
void exec_register_access(uint32_t op, TreeNode *node)
{
    if (op == OP_READB || op == OP_READS || op == OP_READL) {
        StmtInt(StmtChild(node, 1));
    } else {
        StmtInt(StmtChild(node, 2));
        if (!StmtOmitted(StmtChild(node, 3)))
            StmtInt(StmtChild(node, 3));
    }
    NotAvailable();
}

// config lca [file]: runs the FPGA loader with the configuration file's full path.
void exec_config_lca(TreeNode *node)
{
    TreeNode *arg = StmtChild(node, 0);
    std::string name;
    if (!StmtOmitted(arg))
        name = StmtString(arg);
    if (name.empty())
        name = LCA_DEFAULT_FILE;
    char *found = nullptr;
    CheckLibError(u_find_file(name.c_str(), &found));
    std::string path = found != nullptr ? found : name;

    const char *install = u_get_install_dir();
    std::string loader = install != nullptr ? std::string(install) : std::string();
    if (!loader.empty() && loader.back() != '/')
        loader += '/';
    loader += LCA_LOADER;

    int exit_code = -1;
    int started = 1;
    if (install != nullptr) {
        started = pl_run_program({loader, path}, true, &exit_code);
        // A loader that went on past a second Ctrl-C, or the session's end, is said to be ended, as every
        // program the console waits for is.
        ReportChildEndedAtBreak(loader.c_str());
    }
    if (started != 0 || exit_code != 0)
        RunError(BE_FATAL, "LCA Config failed:\n  %s", (loader + " " + path).c_str());
}

}  // namespace

int ExecInstStmt(TreeNode *node)
{
    uint32_t op = node->op;
    switch (op) {
    case OP_RESET_BOARD:
        exec_reset(node);
        return 1;
    case OP_MAP:
        exec_map(node);
        return 1;
    case OP_MAP_RAM:
        SelectFirstSystem(StmtInt(StmtChild(node, 0)));
        return 1;
    case OP_STATUS:
        exec_status();
        return 1;
    case OP_CALFILE:
    case OP_READ_CAL:
    case OP_WRITE_CAL:
        exec_calfile(op, node);
        return 1;
    case OP_READB:
    case OP_READS:
    case OP_READL:
    case OP_WRITEB:
    case OP_WRITES:
    case OP_WRITEL:
        exec_register_access(op, node);
        return 1;
    case OP_CONFIG_LCA:
        exec_config_lca(node);
        return 1;
    case OP_WINDOW:
    case OP_CURSOR_CLEAR:
    case OP_CURSOR_LINE:
    case OP_CURSOR_SHAPE:
    case OP_TEST_CURSOR_RAM:
    case OP_TEST_DATA_RAM:
    case OP_GRAB_EXPR:
    case OP_COPY_FRAMES:
    case OP_COPY_DATA:
    case OP_WRITE_GRAB:
        return ExecFrameStmt(node);

    case OP_RESET_INST:
    case OP_RESET_INST_RAMP:
    case OP_RI_LLC:
    case OP_RI_LLC_STATUS:
    case OP_WI_LLC:
        return ExecPowerStmt(node);
    case OP_RESET_MOTION:
    case OP_RESET_INST_MOTION:
        return ExecMotionStmt(node) ? 1 : 0;
    case OP_RESET_INST_UART:
    case OP_RI_POWER:
    case OP_RI_STATUS:
    case OP_WI_STATUS:
    case OP_RI_RAMP_STATUS:
    case OP_RI_RAMP:
    case OP_WI_RAMP:
    case OP_WI_RAMP_OFFSET:
    case OP_RI:
    case OP_WI:
        return ExecBoardStmt(node) ? 1 : 0;

    case OP_CALVERT:
    case OP_CONNECT:
    case OP_CONVERT:
    case OP_FIT:
    case OP_MAGVERT:
    case OP_PTOV:
    case OP_REMOVE:
    case OP_SUBTRACT:
    case OP_WRITE_DATA:
        return ExecMapStmt(node);

    case OP_DEL_INST_RAMP:
    case OP_LOAD_INST_RAMP:
    case OP_PRINT_PMI_RAMPS:
    case OP_PRINT_RAMP:
    case OP_PRINT_RAMPS:
    case OP_PRINT_SWLI_RAMPS:
    case OP_READ_RAMP:
    case OP_SELECT_RAMP:
    case OP_WRITE_RAMP:
        return ExecRampStmt(node) ? 1 : 0;

    case OP_ACQUIRE:
        return ExecAcqStmt(node);

    default:
        return 0;
    }
}
