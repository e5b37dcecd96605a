// Instrument statements of power and light: reset inst (on and off), reset inst ramp (the power
// check), read inst llc [status] and write inst llc.
#include "console/statements/power_stmts.h"

#include "basic/tree.h"
#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "console/symbols/diag_records.h"
#include "console/startup/host_glue.h"
#include "console/system/inst_checks.h"
#include "console/statements/stmt_args.h"
#include "console/symbols/symbol_bindings.h"
#include "core/err.h"
#include "core/hooks.h"
#include "hw/serial_board/qb_cmds.h"
#include "instrument/acquire/ac_llc.h"
#include "instrument/acquire/ag_gain.h"
#include "instrument/camera/fg.h"
#include "instrument/power/inst_power.h"

namespace {

bool can_live_reset_system(const sysInfo *si)
{
    return si->instrBdType == IB_CAN &&
           (si->systemType == SYSTEM_RDX_CAN || si->systemType == SYSTEM_HVT_CAN ||
            si->systemType == SYSTEM_ARDEN_PH || si->systemType == SYSTEM_TRU_CAN);
}

// ri. and rh. follow the list a power-on rebuilt (or freed): the first entry when there is one.
void select_first_ramp()
{
    sip->rampIndex = sip->rampInfo != nullptr && sip->nRamps > 0 ? 0 : -1;
    BindRampSymbols(sip);
}

// reset inst n
void exec_reset_inst(TreeNode *node)
{
    CheckSysInfo();
    int32_t n = StmtInt(StmtChild(node, 0));
    bool grabber = static_cast<int8_t>(sip->slotNum) > 0;
    if (n == 0) {
        ResetInstOff();
        return;
    }
    int32_t status = sb_inst_on(sip, 1);
    if (status != NO_ERROR) {
        // Power-on may have rebuilt the ramp list before it failed: the bindings must not point into a
        // list that is gone. Names not made yet are not made now: the failure is the power-on's to say.
        if (sip->rampInfo == nullptr || sip->rampIndex >= sip->nRamps)
            sip->rampIndex = -1;
        RebindRampSymbols(sip);
        CheckLibError(status);
    }
    select_first_ramp();
    if (grabber) {
        if (can_live_reset_system(sip)) {
            sip->cameraRate = 0.0;
            fg_grab_live(sip, 0);
        }
        // The power-on has succeeded and said so: a failure now is live video's alone, and the
        // instrument stays on and measures.
        const int32_t live = fg_grab_live(sip, 1);
        if (live != NO_ERROR)
            u_print_hook("reset inst 1: live video did not start (%s); the instrument is on\n", err_name(live));
        CheckLibError(live);
    }
}

// read inst llc [status]
void exec_read_llc(bool with_status)
{
    CheckSysType();
    if (!with_status) {
        uint16_t level = 0;
        CheckLibError(ac_llc_read(sip, &level));
        u_print_hook("LLC = %#04x = %d\n", level, level);
        return;
    }
    if (sip->instrBdType == IB_HVT || sip->instrBdType == IB_TRU) {
        uint8_t stable = 0;
        CheckLibError(qb_llc_stable(sip, &stable));
        u_print_hook("LLC is %s, ", stable ? "stable" : "moving");
    }
    uint16_t level = 0;
    uint32_t mode = 0;
    CheckLibError(ac_llc_read_mode(sip, &level, &mode));
    u_print_hook("LLC = %d  Mode = %s\n", level, llcModeName[mode < SI_LLC_MODE_COUNT ? mode : 0]);
}

// write inst llc mode|level
void exec_write_llc(TreeNode *node)
{
    CheckSysType();
    TreeNode *arg = StmtChild(node, 0);
    const llcInfo *llc = &sip->llc[sip->llcSel < 2 ? sip->llcSel : 0];
    switch (arg->op) {
    case OP_MAN:
        CheckLibError(ac_llc_mode(sip, LLC_MANUAL));
        return;
    case OP_AUTO:
        CheckLibError(ac_llc_mode(sip, LLC_AUTO));
        return;
    case OP_AUTO_HI:
        CheckLibError(ac_llc_mode(sip, LLC_AUTO_HI));
        return;
    case OP_KNOB:
        CheckLibError(ac_llc_mode(sip, LLC_KNOB));
        return;
    case OP_BRIGHT:
    case OP_MIN:
        CheckLibError(ac_llc_set_wait(sip, llc->llcMin));
        return;
    case OP_DARK:
    case OP_MAX:
        CheckLibError(ac_llc_set_wait(sip, llc->llcMax));
        return;
    case OP_BEST:
        CheckLibError(ag_static_agc(sip, sip->grabLive ? 0 : 1, nullptr, (1.0 - di.ac.target_range) * 100.0,
                                    di.ac.n_sat_skip));
        return;
    default:
        CheckLibError(ac_llc_set_wait(sip, static_cast<uint16_t>(StmtIntIn(arg, 0, UINT16_MAX))));
        return;
    }
}

}  // namespace

void ResetInstOff()
{
    // The instrument is switched off even when live video refuses to stop. An acquisition system that
    // is not up (a reset whose start-up failed let it go) has no live video to stop.
    int32_t live = static_cast<int8_t>(sip->slotNum) > 0 && sip->acqinit ? fg_grab_live(sip, 0) : NO_ERROR;
    int32_t off = sb_inst_off(sip);
    sip->rampIndex = -1;
    BindRampSymbols(sip);
    CheckLibError(live != NO_ERROR ? live : off);
}

int ExecPowerStmt(TreeNode *node)
{
    switch (node->op) {
    case OP_RESET_INST:
        exec_reset_inst(node);
        return 1;
    case OP_RESET_INST_RAMP: {
        CheckSysType();
        // The check powers a tripped PZT on again: on an instrument the record says is off it only
        // looks.
        const uint8_t recover = sip->instrumentOn ? 1 : 0;
        CheckLibError(sb_inst_power_check(sip, static_cast<uint8_t>(sip->rampMux & 0xFF), 0, recover));
        return 1;
    }
    case OP_RI_LLC:
        exec_read_llc(false);
        return 1;
    case OP_RI_LLC_STATUS:
        exec_read_llc(true);
        return 1;
    case OP_WI_LLC:
        exec_write_llc(node);
        return 1;
    default:
        return 0;
    }
}
