// The motion statements: reset motion and reset inst motion set up the motion controller of the
// current system from its calibration (CheckSysType first).
#include "console/statements/motion_stmts.h"

#include "basic/tree.h"
#include "config/sysinfo.h"
#include "console/startup/host_glue.h"
#include "console/symbols/symbol_bindings.h"
#include "console/system/inst_checks.h"
#include "motion/mc_setup.h"

bool ExecMotionStmt(TreeNode *node)
{
    if (node->op != OP_RESET_MOTION && node->op != OP_RESET_INST_MOTION)
        return false;
    CheckSysType();
    const int32_t status = mc_setup(sip, 1);
    // The set-up reads the calibration file when none was read yet, which replaces the PIFOC record.
    BindPifocSymbols(sip);
    CheckLibError(status);
    return true;
}
