// The acquire statement: checks the selected ramp, refreshes di.ac from it, runs the power check and
// the acquisition, and leaves raw frames in gl.fb_mat with their 16-bit copy in gl.ac_mat.
#include "console/statements/acq_stmts.h"

#include "basic/run_error.h"
#include "basic/tree.h"
#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "console/symbols/console_data.h"
#include "console/symbols/diag_records.h"
#include "console/startup/host_glue.h"
#include "console/system/data_maps.h"
#include "console/system/inst_checks.h"
#include "console/statements/stmt_args.h"
#include "core/err.h"
#include "core/framebuf.h"
#include "core/hooks.h"
#include "core/mat_convert.h"
#include "core/matrix.h"
#include "instrument/acquire/ac_acquire.h"
#include "instrument/power/inst_power.h"
#include "instrument/ramps/ramp_records.h"

namespace {

void check_selected_ramp()
{
    if (sip->rampIndex < 0)
        return;
    if (sip->rampInfo == nullptr || sip->rampIndex >= sip->nRamps)
        RunError(BE_RANGE, "si.rampIndex = %d is out of range", sip->rampIndex);
    int32_t type = sip->rampInfo[sip->rampIndex].rh.rampType;
    if (type < RAMP_PMI_MIN || type > RAMP_PMI_MAX)
        RunError(BE_RANGE, "Selected ramp is not for PZT");
    if (sip->pztType != QB1_PZT_TRIPLE)
        RunError(BE_HW, "Instrument PZT not selected");
}

void trace_parameters(const ac_params_t &ac)
{
    u_print_hook("\tramp_mux           = %d\n", ac.ramp_mux);
    u_print_hook("\tramp_cal           = %d\n", ac.ramp_cal);
    u_print_hook("\tramp_gain          = %d\n", ac.ramp_gain);
    u_print_hook("\tramp_gain_dflt     = %d\n", ac.ramp_gain_dflt);
    u_print_hook("\tsfac_limit         = %d\n", ac.sfac_limit);
    u_print_hook("\tsw_llc             = %d\n", ac.sw_llc);
    u_print_hook("\tlight_level        = %d\n", static_cast<int32_t>(ac.light_level));
    u_print_hook("\ttarget_intens      = %g\n", ac.target_intens);
    u_print_hook("\ttarget_range       = %g\n", ac.target_range);
    u_print_hook("\tn_sat_skip         = %d\n", ac.n_sat_skip);
    u_print_hook("\tn_bright_skip      = %d\n", ac.n_bright_skip);
    u_print_hook("\tmin_mod            = %d\n", ac.min_mod);
    u_print_hook("\tmin_mod_count      = %d\n", ac.min_mod_count);
    u_print_hook("\tavg_count          = %d\n", ac.avg_count);
    u_print_hook("\tavg_keep_sat       = %d\n", ac.avg_keep_sat);
    u_print_hook("\tawm_enable         = %d\n", ac.awm_enable);
}

// acquire sw_llc ramp_cal
void exec_acquire(TreeNode *node)
{
    CheckSysBoard();
    CheckSysType();
    CheckInstOn();
    check_selected_ramp();
    CheckLibError(dg_ac_parms(sip, &di.ac));
    di.ac.sw_llc = static_cast<uint8_t>(StmtIntIn(StmtChild(node, 0), INT8_MIN, INT8_MAX));
    di.ac.ramp_cal = static_cast<uint8_t>(StmtIntIn(StmtChild(node, 1), INT8_MIN, INT8_MAX));
    CheckLibError(sb_inst_power_check(sip, static_cast<uint8_t>(sip->rampMux & 0xFF), 1, 1));
    if (di.trace_acquire)
        trace_parameters(di.ac);
    // Grabbing into gl.fb_mat, the acquisition empties gl.ac_mat, which the copy below fills again:
    // its block is kept aside meanwhile and given back to the copy, so that acquisitions of one size
    // reuse it rather than allocate and fault in a new one each time (40 MiB for five 2048 x 2048
    // frames). After a failure gl.ac_mat stays empty and the block is freed.
    mt_matrix_t kept;
    mt_init_intens(&kept);
    if (di.ac.avg_count == 0) {
        kept = gl_ac_mat;
        mt_init_intens(&gl_ac_mat);
    }
    ++gl_ac_acquisitions;
    int32_t status = ac_acquire(sip, &di.ac, &di.window, &gl_fb_mat, &gl_ac_mat);
    if (status != NO_ERROR || di.ac.avg_count != 0 || gl_fb_mat.matrix == nullptr || gl_fb_mat.n_blocks == 0)
        mt_free_intens(&kept);
    CheckLibError(status);
    if (di.ac.avg_count != 0)
        return;
    if (gl_fb_mat.matrix == nullptr || gl_fb_mat.n_blocks == 0)
        RunError(BE_RANGE, "No data to copy");
    mt_free_intens(&gl_ac_mat);
    gl_ac_mat = kept;
    CheckLibError(mt_resize_intens(&gl_ac_mat, &gl_fb_mat.window, gl_fb_mat.n_buckets, 1));
    CheckLibError(mt_frame_to_intens(&gl_fb_mat, &gl_ac_mat, 1));
    // The full scale of the frames the copy came from (255 for 8 bits, 4095 for 12).
    gl_ac_mat.max_value = static_cast<uint16_t>(mt_fb_full_scale(&gl_fb_mat) & 0xFFFF);
}

}  // namespace

int ExecAcqStmt(TreeNode *node)
{
    if (node->op != OP_ACQUIRE)
        return 0;
    // Whatever refused or ended the acquisition, neither the frames of the one before nor the map made
    // of them must be measured again as if they were its own.
    try {
        exec_acquire(node);
    } catch (...) {
        ForgetAcquiredFrames();
        throw;
    }
    return 1;
}
