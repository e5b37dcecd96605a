// Instrument statements of phase maps: convert, calvert and magvert from the intensity frames of
// gl.ac_mat into gl.data_mat, connect, fit, remove, ptov, subtract, and the phase data file.
#include "console/statements/map_stmts.h"

#include <cstring>
#include <string>

#include "analysis/connect.h"
#include "analysis/fringe_locate.h"
#include "analysis/map_stats.h"
#include "analysis/map_util.h"
#include "analysis/phase_calc.h"
#include "analysis/phase_datafile.h"
#include "analysis/phase_step.h"
#include "analysis/surface_fit.h"
#include "basic/run_error.h"
#include "basic/stmt.h"
#include "basic/tree.h"
#include "basic/value.h"
#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "console/symbols/console_data.h"
#include "console/diagnostics/dg_bucket.h"
#include "console/symbols/diag_records.h"
#include "console/startup/host_glue.h"
#include "console/system/data_maps.h"
#include "console/system/select_system.h"
#include "console/startup/session.h"
#include "console/statements/stmt_args.h"
#include "core/err.h"
#include "core/hex_text.h"
#include "core/hooks.h"
#include "core/matrix.h"
#include "instrument/ramps/ramp_records.h"
#include "instrument/ramps/rr_interlace.h"

namespace {

// Frame-finding settings of a single interferogram.
constexpr double FRINGE_CROSS_FRACTION = 0.25;
constexpr double FRINGE_SPACING_FACTOR = 2.0;
constexpr double FRINGE_FILTER_FACTOR = 0.7;
// What write data puts in the extended header (file offsets).
constexpr int32_t EXT_HALF = 164;
constexpr int32_t EXT_WAVELENGTH = 168;
constexpr int32_t EXT_ONE = 176;
constexpr int32_t EXT_GRAB_WIDTH = 234;
constexpr int32_t EXT_GRAB_HEIGHT = 236;
constexpr double DEFAULT_WAVELENGTH = 0.6328e-6;
constexpr int IDENT_TEXT = 29;

// convert, calvert and magvert make the map from the frames: without frames (none grabbed, or an
// acquisition refused or failed) they make no map.
void require_grabbed_data()
{
    if (!mt_has_data(&gl_ac_mat))
        RunError(BE_RANGE, "No grabbed data");
}

// connect, fit, remove and ptov work on the phase map: without one (no convert yet, or an acquire or
// convert that failed) they say so rather than the library's complaint about the map's window.
void require_converted_data()
{
    if (!mt_has_data(&gl_data_mat))
        RunError(BE_RANGE, "No converted data");
}

// The modulation threshold in counts: di.minModPct percent of the frames' full scale. A percentage
// whose counts no Integer holds is error 104, raised before the map is touched.
int32_t modulation_threshold()
{
    return RealToIntInRange(0.01 * di.minModPct * gl_ac_mat.max_value);
}

// The phase resolution selects the counts of a fringe: 0 LO, 1 HI, 2 SUPER. Any other value would
// be read as one of them by some steps and as another by others, so the maps are refused it.
void require_phase_res(int32_t res)
{
    if (res < 0 || res > 2)
        CheckLibError(ERR_PARAM_OUT_OF_RANGE);
}

// calvert and magvert take five frames or more: with fewer they say so and write nothing.
bool enough_bucket_frames()
{
    return gl_ac_mat.n_frames >= 5;
}

// A calvert or magvert that wrote nothing (too few frames) raises no error, yet made no map: it leaves
// none, nor the figures of the measurement before (forget_results_of).
void check_bucket_map(int32_t status)
{
    const bool written = enough_bucket_frames();
    if (status == NO_ERROR && !written)
        ForgetMeasuredFigures();
    CheckMapFilled(&gl_data_mat, status, written);
}

// A map of gl.data_mat made from the frames of gl.ac_mat keeps the resolution it was made with.
void made_with_phase_res()
{
    SetMapPhaseRes(&gl_data_mat, di.phaseRes);
}

// One frame holds no phase steps: convert locates static fringes in it. On an instrument whose PZT
// steps the phase, that is seldom what was meant (a grab of di.nFrames 1, an acquisition without a
// selected ramp), so it says what it measures and how the phase-shifted frames are taken.
void say_static_fringes()
{
    if (sip != nullptr && sip->pztType == QB1_PZT_TRIPLE)
        u_print_hook("convert: static fringes located in a single frame; phase-shifted frames come from a "
                     "ramp: select one (si.rampIndex) and, to grab them, set di.nFrames to its rh.nBuckets\n");
}

void exec_convert()
{
    require_grabbed_data();
    require_phase_res(di.phaseRes);
    const int32_t threshold = gl_ac_mat.n_frames == 1 ? 0 : modulation_threshold();
    CheckMapFilled(&gl_data_mat, mt_resize_map32(&gl_data_mat, &gl_ac_mat.window, 0));
    if (gl_ac_mat.n_frames == 1) {
        say_static_fringes();
        CheckMapFilled(&gl_data_mat, fr_find_fringes(&gl_ac_mat, &gl_data_mat, FRINGE_CROSS_FRACTION,
                                                     FRINGE_SPACING_FACTOR, FRINGE_FILTER_FACTOR, 0, di.phaseRes,
                                                     nullptr));
        made_with_phase_res();
        return;
    }
    const int status = ph_calc_phase(&gl_ac_mat, &gl_data_mat, nullptr, threshold, di.phaseRes);
    // The calculation says nothing itself: its refusal of the frame count gets the line that says why.
    if (status == ERR_INVALID_PARAM)
        u_print_hook("convert: no phase calculation for %d frames (it knows 5, 7, 11 and 13)\n", gl_ac_mat.n_frames);
    CheckMapFilled(&gl_data_mat, status);
    made_with_phase_res();
    // The interlace correction needs the ramp that made the frames: without a selected ramp there
    // is nothing to correct against.
    if (sip != nullptr && sip->grabUnder == 1 && sip->cameraInterlace && sip->rampInfo != nullptr &&
        sip->rampIndex >= 0 && sip->rampIndex < sip->nRamps)
        rr_remove_interlace(&gl_data_mat, &sip->rampInfo[sip->rampIndex].rh, di.phaseRes);
}

void exec_calvert()
{
    require_grabbed_data();
    require_phase_res(di.phaseRes);
    const int32_t threshold = modulation_threshold();
    CheckMapFilled(&gl_data_mat, mt_resize_map32(&gl_data_mat, &gl_ac_mat.window, 1));
    check_bucket_map(ph_calvert_map(&gl_ac_mat, threshold, &gl_data_mat));
    made_with_phase_res();
}

// magvert mode [variable]
void exec_magvert(TreeNode *node)
{
    require_grabbed_data();
    int32_t mode = StmtInt(StmtChild(node, 0));
    CheckMapFilled(&gl_data_mat, mt_resize_map32(&gl_data_mat, &gl_ac_mat.window, 0));
    double mean = 0.0;
    check_bucket_map(magvert(&gl_ac_mat, &gl_data_mat, mode, &mean));
    made_with_phase_res();
    TreeNode *target = StmtChild(node, 1);
    if (!StmtOmitted(target))
        AssignReal(target, mean);
    else
        u_print_hook("Average magnitude %d = %.1f\n", mode, mean);
}

// The joined map takes the place of gl.data_mat and keeps its resolution. A connect that fails (for
// want of memory too) leaves no map: the unjoined one left behind is no step of the road, and a
// program going on past the error must not measure it as if joined.
void exec_connect()
{
    require_converted_data();
    int32_t res = MapPhaseRes(&gl_data_mat);
    require_phase_res(res);
    di.cn.phase_res = static_cast<int8_t>(res);
    mt_matrix_t joined;
    mt_init_map32(&joined);
    joined.window = gl_data_mat.window;
    CheckMapFilled(&gl_data_mat, mt_alloc_map32(&joined));
    int32_t status = cn_fconn(&gl_data_mat, &joined, &di.cn, nullptr, nullptr);
    if (status != NO_ERROR) {
        mt_free_map32(&joined);
        CheckMapFilled(&gl_data_mat, status);
    }
    mt_free_map32(&gl_data_mat);
    gl_data_mat = joined;
}

// A fit that does not finish leaves no map, as a failed connect does: a remove and ptov after it
// would otherwise measure the map with the terms of an earlier fit, or with none (forget_results_of).
void exec_fit()
{
    require_converted_data();
    double rms = 0.0;
    CheckMapFilled(&gl_data_mat, mt_fit_poly_surf(&gl_data_mat, &gl_data_mat.window, di.fit_type, &re.fit, &rms));
    re.stat_sumrms += rms;
    re.stat_sumrms2 += rms * rms;
    if (re.stat_nrms == 0 || rms < re.stat_minrms)
        re.stat_minrms = rms;
    if (re.stat_nrms == 0 || rms > re.stat_maxrms)
        re.stat_maxrms = rms;
    re.stat_nrms += 1;
    SetFitPhaseRes(MapPhaseRes(&gl_data_mat));
    double angstrom = rms * AngstromPerCount(MapPhaseRes(&gl_data_mat));
    if (angstrom < 0.1)
        u_print_hook("Fit RMS = %10.3f Angstrom\n", angstrom);
    else
        u_print_hook("Fit RMS = %10.2f Angstrom\n", angstrom);
}

// A ptov that measures nothing, refused or failed, leaves no PV (forget_results_of).
void exec_ptov()
{
    require_converted_data();
    CheckLibError(mt_map_stats(&gl_data_mat, &di.window, &re.pv));
    re.stat_sumpv += re.pv.pv;
    re.stat_sumpv2 += static_cast<double>(re.pv.pv) * re.pv.pv;
    re.stat_npv += 1;
    u_print_hook("PV = %10.2f Angstrom\n", re.pv.pv * AngstromPerCount(MapPhaseRes(&gl_data_mat)));
}

// The fit terms of re.fit, fitted to a map of one resolution, removed from a map of another: the
// counts of a fringe differ by a power of two, so the terms scale exactly.
void exec_remove()
{
    require_converted_data();
    fit_terms_t terms = re.fit;
    const int32_t map_res = MapPhaseRes(&gl_data_mat);
    if (FitPhaseRes() != map_res) {
        require_phase_res(FitPhaseRes());
        require_phase_res(map_res);
        const double factor = static_cast<double>(ph_phase_period(map_res)) / ph_phase_period(FitPhaseRes());
        for (double *term : {&terms.offset, &terms.x_coef, &terms.y_coef, &terms.x2y2_coef, &terms.xy_coef,
                             &terms.x2_coef, &terms.y2_coef, &terms.rms})
            *term *= factor;
    }
    // A removal that fails may have changed part of the map: none is left.
    CheckMapFilled(&gl_data_mat, mt_remove_fit(&gl_data_mat, &gl_data_mat.window, &terms, MT_SUBTRACT_LOW,
                                               MT_SUBTRACT_HIGH));
}

// subtract first second: the difference keeps the first map's resolution. The second map's counts are
// taken to it first when it was made with another: multiplied exactly to a finer one, rounded to the
// nearest count of a coarser one (the first map's own step), and refused when they would not fit.
// A difference some of whose pixels did not fit (kept wrapped) is no map to measure: it goes, as a
// failed step's map does, and the failure is raised.
void check_difference(mt_matrix_t *first, int32_t status)
{
    if (status == ERR_SUBTRACT_OVERFLOW)
        CheckMapFilled(first, status);
    CheckLibError(status);
}

void exec_subtract(TreeNode *node)
{
    const char *first_name = node->args[0].text;
    const char *second_name = node->args[1].text;
    auto *first = static_cast<mt_matrix_t *>(LookupDataSymbol(first_name, T_DATA_MAT, nullptr));
    auto *second = static_cast<const mt_matrix_t *>(LookupDataSymbol(second_name, T_DATA_MAT, nullptr));
    const int32_t res = MapPhaseRes(first);
    const int32_t second_res = MapPhaseRes(second);
    if (res == second_res || !mt_has_data(second)) {
        check_difference(first, mt_subtract_maps(first, second, MT_SUBTRACT_LOW, MT_SUBTRACT_HIGH));
        return;
    }
    require_phase_res(res);
    require_phase_res(second_res);
    mt_matrix_t scaled;
    mt_init_map32(&scaled);
    scaled.window = second->window;
    // Without the memory for the rescaled map the first map is left out of the road as a failed
    // connect leaves its map: it is not the difference a program going on would take it for.
    CheckMapFilled(first, mt_alloc_map32(&scaled));
    int32_t status = mt_rescale_map32(second, &scaled, ph_phase_period(second_res), ph_phase_period(res));
    if (status == ERR_MULTIPLY_OVERFLOW) {
        mt_free_map32(&scaled);
        const std::string second_res_name = u_phase_res_name(second_res);  // the name's buffer is reused
        RunError(BE_RANGE, "subtract: the counts of %s (phase resolution %s) do not fit the phase resolution of %s (%s)",
                 second_name, second_res_name.c_str(), first_name, u_phase_res_name(res));
    }
    if (status == NO_ERROR)
        status = mt_subtract_maps(first, &scaled, MT_SUBTRACT_LOW, MT_SUBTRACT_HIGH);
    mt_free_map32(&scaled);
    check_difference(first, status);
}

// write data [file]
void exec_write_data(TreeNode *node)
{
    if (!mt_has_data(&gl_ac_mat) && !mt_has_data(&gl_data_mat))
        RunError(BE_RANGE, "No data to save");
    dat_ident_t ident{};
    ident.code = 3;
    std::strncpy(ident.text, BuildDateText(), IDENT_TEXT);
    dat_ext_hdr_t ext{};
    dat_ext_set_f32(&ext, EXT_HALF, 0.5f);
    double wavelength = DEFAULT_WAVELENGTH;
    if (sip != nullptr) {
        // A selection beyond the four wavelength records reads the first one.
        wavelength = sip->wavelen[sip->waveSel < 4 ? sip->waveSel : 0].mean;
        int32_t under = sip->grabUnder > 0 ? sip->grabUnder : 1;
        dat_ext_set_u16(&ext, EXT_GRAB_WIDTH, static_cast<uint16_t>(sip->grabSize.x / under));
        dat_ext_set_u16(&ext, EXT_GRAB_HEIGHT, static_cast<uint16_t>(sip->grabSize.y / under));
    }
    dat_ext_set_f32(&ext, EXT_WAVELENGTH, static_cast<float>(wavelength));
    dat_ext_set_f32(&ext, EXT_ONE, 1.0f);

    TreeNode *arg = StmtChild(node, 0);
    std::string name;
    if (!StmtOmitted(arg))
        name = StmtString(arg);
    if (name.empty())
        name = DAT_DEFAULT_NAME;
    u_print_hook("Writing data file %s\n", name.c_str());
    CheckLibError(dat_write(name.c_str(), &ident, &ext, &gl_ac_mat, &gl_data_mat));
}

// A step of the measurement that does not finish (refused for a parameter or for want of its data,
// failed in its calculation or for want of memory, stopped by Ctrl-C) leaves nothing a later step
// could take for its result. A step that makes or changes the map leaves no map: the map before it,
// made of earlier frames or changed in part, would otherwise be joined, fitted and measured as if it
// were this step's. Nor does it leave figures in re.fit and re.pv (a fit's type is the one asked
// for): they are an earlier measurement's, or of the map it took away, and a program going on past
// the error would read them as this measurement's. A ptov, which changes no map, leaves no values in
// re.pv; the map and the terms of its fit stay for a ptov again. The sums of the measurements before
// stay.
void forget_results_of(uint32_t op)
{
    switch (op) {
    case OP_CONVERT:
    case OP_CALVERT:
    case OP_MAGVERT:
    case OP_CONNECT:
    case OP_REMOVE:
        mt_free_map32(&gl_data_mat);
        ForgetMeasuredFigures();
        break;
    case OP_FIT:
        mt_free_map32(&gl_data_mat);
        ForgetMeasuredFigures();
        re.fit.type = di.fit_type;
        break;
    case OP_PTOV:
        re.pv = {};
        break;
    default:
        break;
    }
}

int exec_map_stmt(TreeNode *node)
{
    switch (node->op) {
    case OP_CONVERT:
        exec_convert();
        return 1;
    case OP_CALVERT:
        exec_calvert();
        return 1;
    case OP_MAGVERT:
        exec_magvert(node);
        return 1;
    case OP_CONNECT:
        exec_connect();
        return 1;
    case OP_FIT:
        exec_fit();
        return 1;
    case OP_PTOV:
        exec_ptov();
        return 1;
    case OP_REMOVE:
        exec_remove();
        return 1;
    case OP_SUBTRACT:
        exec_subtract(node);
        return 1;
    case OP_WRITE_DATA:
        exec_write_data(node);
        return 1;
    default:
        return 0;
    }
}

}  // namespace

int ExecMapStmt(TreeNode *node)
{
    try {
        return exec_map_stmt(node);
    } catch (...) {
        forget_results_of(node->op);
        throw;
    }
}
