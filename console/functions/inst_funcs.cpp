// Dispatch of the instrument functions by built-in id: argument checks, preconditions, unit
// conversion and the system, unit, diagnostic-record, data-copy and ramp functions. Every function
// reaches its library; only `rr_ramp_mod`, which the instrument has no operation for, passes its
// checks and then reports ERR_NOT_IMPLEMENTED.
#include "basic/host.h"

#include <cmath>
#include <cstring>

#include "analysis/map_util.h"
#include "analysis/phase_step.h"
#include "basic/bic.h"
#include "basic/keywords.h"
#include "basic/run_error.h"
#include "basic/value.h"
#include "config/sb_predicates.h"
#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "console/symbols/console_data.h"
#include "console/diagnostics/dg_bucket.h"
#include "console/symbols/diag_records.h"
#include "console/startup/host_glue.h"
#include "console/system/data_maps.h"
#include "console/system/inst_checks.h"
#include "console/functions/inst_func_args.h"
#include "console/functions/inst_func_ids.h"
#include "console/functions/inst_funcs_dunlin.h"
#include "console/functions/inst_funcs_motion.h"
#include "console/functions/inst_funcs_qb.h"
#include "console/diagnostics/pz3_process.h"
#include "console/diagnostics/pzl_process.h"
#include "console/functions/ramp_gen.h"
#include "console/symbols/symbol_bindings.h"
#include "instrument/pifoc/xr_pifoc.h"
#include "instrument/acquire/ac_acquire.h"
#include "instrument/acquire/ac_llc.h"
#include "instrument/acquire/ac_support.h"
#include "instrument/power/inst_families.h"
#include "instrument/power/inst_power.h"
#include "instrument/power/inst_families.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/matrix.h"
#include "core/module_list.h"
#include "hw/can/can_brmotor.h"
#include "hw/can/can_cmds.h"
#include "instrument/camera/fg.h"
#include "instrument/ramps/ramp_records.h"
#include "instrument/ramps/rr_registry.h"
#include "instrument/ramps/rr_slots.h"

namespace {

constexpr double MM_PER_INCH = 25.4;

using instfn::int_arg;
using instfn::real_arg;
using instfn::set_int;
using instfn::set_real;
using instfn::set_string;

// The intensity or frame-buffer frame copy into a 32-bit map (iy_inten, iy_inten_fb). A frame the
// source does not hold is refused after the map was sized: the map then holds no data. The map is
// made with the present di.phaseRes.
void copy_frame_to_map(int32_t id, void **args)
{
    const Value *source = static_cast<const Value *>(args[0]);
    int32_t frame = int_arg(args[1]);
    // Read before the matrix types are checked, so a value outside 0 to 255 is reported ahead of a
    // wrong matrix type.
    int32_t third = instfn::int_arg_in(args[2], 0, UINT8_MAX);
    const Value *target = static_cast<const Value *>(args[3]);
    // The pointer is only fetched here; it is not used until CheckArgType() has confirmed in the
    // branch below that the target is a data matrix.
    auto *map = static_cast<mt_matrix_t *>(target->v.ptr);
    if (id == FN_IY_INTEN) {
        CheckArgType(source, 0, T_INTENS_MAT);
        CheckArgType(target, 3, T_DATA_MAT);
        auto *intens = static_cast<const mt_matrix_t *>(source->v.ptr);
        if (intens == nullptr || intens->matrix == nullptr)
            RunError(BE_RANGE, "No data to copy");
        // The empty-source check comes before this resize, so a source without data leaves the
        // target map as it was. From here on the old contents of the map are given up, even if the
        // copy then fails.
        CheckMapFilled(map, mt_resize_map32(map, &intens->window, 1));
        CheckMapFilled(map, mt_copy_intens_frame_to_map(intens, frame, static_cast<uint8_t>(third), map));
    } else {
        CheckArgType(source, 0, T_FRAMEBUF_MAT);
        CheckArgType(target, 3, T_DATA_MAT);
        auto *fb = static_cast<const mt_frame_buf_t *>(source->v.ptr);
        if (fb == nullptr || fb->matrix == nullptr || fb->n_blocks == 0)
            RunError(BE_RANGE, "No data to copy");
        // The map takes the window stored with the frame buffer, as the other branch takes that of
        // the intensity matrix.
        CheckMapFilled(map, mt_resize_map32(map, &fb->stored, 1));
        CheckMapFilled(map, mt_copy_fb_frame_to_map(fb, frame, static_cast<uint8_t>(third), map));
    }
    SetMapPhaseRes(map, di.phaseRes);
}

// ac_acquire(): the acquisition of di.ac into gl.fb_mat and gl.ac_mat.
void acquire_frames()
{
    CheckSysInfo();
    // Counted before the acquisition runs, so a failed attempt also changes the number.
    // pzl_process() receives this count and refuses its later steps when it differs from the one
    // step 3 set up.
    ++gl_ac_acquisitions;
    int32_t status = ac_acquire(sip, &di.ac, &di.window, &gl_fb_mat, &gl_ac_mat);
    // The library names the parameter as its own record does; the user sets it in di.ac.
    if (status == ERR_PARAM_OUT_OF_RANGE && di.ac.n_buckets < 1)
        u_print_hook("ac_acquire: set di.ac.n_buckets (di.ac.n_buckets = rh.nBuckets takes the selected "
                     "ramp's)\n");
    else if (status == ERR_PARAM_OUT_OF_RANGE && di.ac.n_buckets >= 2 && di.ac.avg_count >= 0 &&
             di.ac.ramp_gain < 1)
        u_print_hook("ac_acquire: set di.ac.ramp_gain (di.ac.ramp_gain = ri.rampGain takes the selected "
                     "ramp's)\n");
    CheckLibError(status);
}

// rr_get_ramp_info(): rebuilds the list and selects its first entry; a list without entries is no
// error.
void get_ramp_info()
{
    int32_t status = rr_get_ramp_info(sip);
    // Entry 0 is selected only when the rebuild succeeded and found ramps; otherwise -1 marks that
    // none is selected.
    sip->rampIndex = status == 0 && sip->nRamps > 0 ? 0 : -1;
    // The symbols are bound again before the status is checked, so a failed rebuild does not leave
    // them on the earlier selection.
    BindRampSymbols(sip);
    if (status != 0 && status != ERR_NO_RAMP_INFO)
        CheckLibError(status);
}

// rr_get_ramp_index(type, buckets, scan length, mux, camera rate, grab skip): selects the entry found.
int32_t get_ramp_index(void **args)
{
    int32_t i = rr_get_ramp_index(sip, int_arg(args[0]), int_arg(args[1]), real_arg(args[2]), int_arg(args[3]),
                                  real_arg(args[4]), int_arg(args[5]));
    // A negative index goes back to the BASIC program as an ordinary result, with the selection,
    // di.nFrames and grabSkip unchanged.
    if (i < 0)
        return i;
    const rr_ramp_hdr_t &rh = sip->rampInfo[i].rh;
    // Selecting a ramp also sets the frame count and grab skip to those of the entry. A change to
    // what selection means has to keep these together with rampIndex and the binding.
    di.nFrames = rh.nBuckets;
    sip->grabSkip = static_cast<uint8_t>(rh.grabSkip & 0xFF);
    sip->rampIndex = i;
    BindRampSymbols(sip);
    return i;
}

// Handles one call; false when the id has no console function.
bool apply(int32_t id, void *result, void **args)
{
    switch (id) {
    // ---- units and system ----
    case FN_ENGLISH:
        bic->lengthToLib = 1.0;
        bic->lengthFromLib = 1.0;
        return true;
    case FN_METRIC:
        // The factors are reciprocals, so a length survives the round trip: 50.8 mm times
        // lengthToLib is 2.0 inches, and times lengthFromLib is 50.8 mm again.
        bic->lengthToLib = 1.0 / MM_PER_INCH;
        bic->lengthFromLib = MM_PER_INCH;
        return true;
    case FN_GETOSNAME:
        set_string(result, "WINNT");
        return true;
    case FN_SHOWDLLS:
        ntGetLoadedModules();
        return true;
    case FN_DEBUG:
        u_print_hook("debug\n");
        CheckLibError(ERR_INVALID_PARAM);
        return true;
    // Accepted without effect, so programs that call them still run; the result cell is not
    // written.
    case FN_PLOCK:
    case FN_RTPRIO:
        return true;
    case FN_PEEK:
    case FN_PEEKB:
    case FN_PEEKL:
    case FN_PEEKS:
        CheckSysInfo();
        set_int(result, 0);
        NotAvailable();

    // ---- instrument power and capabilities ----
    case FN_SB_INST_ON: {
        CheckSysInfo();
        // The status is held back until the ramp selection and symbols have been brought in line
        // with the record, so a failed power-on gets the same clean-up as a successful one.
        int32_t status = sb_inst_on(sip, 1);
        // Power-on rebuilds the ramp list: the ri./rh. bindings must not stay on the old one.
        if (sip->rampInfo == nullptr || sip->rampIndex >= sip->nRamps)
            sip->rampIndex = -1;
        BindRampSymbols(sip);
        CheckLibError(status);
        return true;
    }
    case FN_SB_INST_OFF:
        CheckSysInfo();
        CheckLibError(sb_inst_off(sip));
        return true;
    case FN_SB_INST_HAS_BEAM_ATTENUATOR:
        // The capability functions give the program exactly 1 or 0, whatever the predicate returns
        // for true.
        CheckSysInfo();
        set_int(result, sb_inst_has_beam_attenuator(sip) ? 1 : 0);
        return true;
    case FN_SB_INST_HAS_LLC_AUTO:
        CheckSysInfo();
        set_int(result, sb_inst_has_llc_auto(sip) ? 1 : 0);
        return true;
    case FN_SB_INST_USES_PMI_RAMPS:
        CheckSysInfo();
        set_int(result, sb_inst_uses_pmi_ramps(sip) ? 1 : 0);
        return true;
    case FN_SB_PROG_CAN_CHANGE_LIGHT_LEVEL:
        CheckSysInfo();
        set_int(result, sb_prog_can_change_light_level(sip) ? 1 : 0);
        return true;

    // ---- diagnostic records ----
    case FN_DG_AC_DEFAULTS:
        CheckSysInfo();
        CheckLibError(dg_ac_defaults(sip, &di.ac));
        return true;
    case FN_DG_AC_PARMS:
        CheckSysInfo();
        CheckLibError(dg_ac_parms(sip, &di.ac));
        return true;
    case FN_DG_DI_DEFAULTS:
        CheckSysInfo();
        dg_di_defaults();
        return true;

    // ---- acquisition, light level and frame grabber ----
    case FN_AC_ACQUIRE:
        // Whatever refused or ended the acquisition, neither the frames nor the map of the one before
        // are measured again as if they were its own.
        try {
            acquire_frames();
        } catch (...) {
            // Any exception lands here, including one from the checks before the hardware is
            // reached. It is rethrown so that the program still sees the original error.
            ForgetAcquiredFrames();
            throw;
        }
        return true;
    case FN_AC_LLC_GET_PCNT: {
        CheckSysInfo();
        float percent = 0.0f;
        ac_llc_get_pcnt(sip, &percent);
        set_real(result, percent);
        return true;
    }
    case FN_AC_LLC_READ: {
        CheckSysInfo();
        uint16_t level = 0;
        CheckLibError(ac_llc_read(sip, &level));
        set_int(result, level);
        return true;
    }
    case FN_AC_LLC_SET_PCNT:
        CheckSysInfo();
        // The range check comes before the narrowing cast; without it a second argument of 256
        // would arrive as 0.
        CheckLibError(ac_llc_set_pcnt(sip, static_cast<float>(real_arg(args[0])),
                                      static_cast<uint8_t>(instfn::int_arg_in(args[1], 0, UINT8_MAX))));
        return true;
    case FN_FG_GET_SHUTTER: {
        CheckSysInfo();
        double value = 0.0;
        CheckLibError(fg_get_shutter(sip, &value));
        // Rounds to the nearest Integer, with halves going up: 16.4 gives 16 and 16.5 gives 17.
        set_int(result, static_cast<int32_t>(std::floor(value + 0.5)));
        return true;
    }
    case FN_FG_SET_SHUTTER:
        CheckSysInfo();
        CheckLibError(fg_set_shutter(sip, static_cast<double>(int_arg(args[0]))));
        return true;
    case FN_AC_CALIBRATE: {
        CheckSysInfo();
        if (gl_ac_mat.matrix == nullptr)
            CheckLibError(ERR_ALL_BAD_DATA);
        int32_t value = ac_calibrate(&gl_ac_mat);
        // AC_SFACTOR_NONE is a marker and not a factor, so it is turned into an error before it
        // can reach the result cell.
        if (value == AC_SFACTOR_NONE)
            CheckLibError(ERR_AC_TOO_FEW_MOD_PTS);
        set_int(result, value);
        return true;
    }
    case FN_AC_CALC_SFACTOR: {
        CheckSysInfo();
        // This function works on the raw frame buffer, where ac_calibrate works on the intensity
        // matrix. A buffer with a block pointer but no blocks counts as empty too.
        if (gl_fb_mat.matrix == nullptr || gl_fb_mat.n_blocks == 0)
            CheckLibError(ERR_ALL_BAD_DATA);
        int32_t value = ac_ramp_cal_phase_step(&gl_fb_mat, nullptr, int_arg(args[0]));
        if (value == AC_SFACTOR_NONE)
            CheckLibError(ERR_AC_TOO_FEW_MOD_PTS);
        set_int(result, value);
        return true;
    }
    case FN_FDF:
        // No system record is needed here, as only the frame buffer is handed over.
        CheckLibError(ac_find_duplicate_regions(&gl_fb_mat));
        return true;
    case FN_FG_CAMERA_SEL:
    case FN_ML_CAMERA_SEL: {
        CheckSysInfo();
        int32_t n = int_arg(args[0]);
        // Zero and maxCameraSel are both valid. The test runs on the full Integer, before the cast
        // to 8 bits could fold 256 into 0.
        if (n < 0 || n > sip->maxCameraSel)
            CheckLibError(ERR_PARAM_OUT_OF_RANGE);
        // The selection goes into the record first, as fg_camera_sel() is given the record and not
        // the number. If that call fails, the record keeps the new selection.
        sip->grabCameraSel = static_cast<uint8_t>(n);
        CheckLibError(fg_camera_sel(sip, 0));
        // On CAN instruments the sync generator is written as well, after the camera has been
        // selected, with the camera rate read from the record at that point.
        if (sip->instrBdType == IB_CAN)
            CheckLibError(can_write_syncgen(sip, static_cast<float>(sip->cameraRate)));
        return true;
    }
    case FN_FG_GRAB_LIVE:
    case FN_ML_GRAB_LIVE:
        CheckSysInfo();
        // Cleared before the live grab starts, and it stays cleared if the grab reports an error.
        sip->cameraInit = 0;
        CheckLibError(fg_grab_live(sip, static_cast<uint32_t>(int_arg(args[0]))));
        return true;
    case FN_IY_INTEN:
    case FN_IY_INTEN_FB:
        copy_frame_to_map(id, args);
        return true;

    // ---- ramps ----
    case FN_RR_GENRAMP:
        // The arguments are not used: the call prints its replacement and then reports
        // ERR_INVALID_PARAM, so no ramp is generated.
        CheckSysInfo();
        u_print_hook("rr_genRamp( rampID, rampLin, rampTrim ) is obsolete\n");
        u_print_hook("Use rr_gen_pmi_ramp( nBuckets, rampLin, rampTrim ) instead\n");
        CheckLibError(ERR_INVALID_PARAM);
        return true;
    case FN_RR_ADJUST_RAMP_SLOPE:
        CheckSysInfo();
        // Has to come before the library call, since rampIndex is -1 when no ramp is selected.
        CheckRampSel();
        CheckLibError(rr_adjust_ramp_slope(sip, sip->rampIndex, real_arg(args[0])));
        return true;
    case FN_RR_GET_RAMP_INFO:
        CheckSysInfo();
        get_ramp_info();
        return true;
    case FN_RR_GET_RAMP_INDEX:
        CheckSysInfo();
        set_int(result, get_ramp_index(args));
        return true;
    case FN_RR_RAMP_START:
        CheckSysInfo();
        CheckLibError(rr_ramp_start_slot(sip, int_arg(args[0])));
        return true;
    case FN_RR_RAMP_WAIT:
        CheckSysInfo();
        CheckLibError(rr_wait_ramp_done(sip, int_arg(args[0])));
        return true;
    case FN_RR_GEN_PMI_RAMP:
        CheckSysInfo();
        GenPmiRamp(int_arg(args[0]), real_arg(args[1]), real_arg(args[2]));
        return true;
    case FN_RR_RAMP_MOD:
        CheckSysInfo();
        CheckLibError(ERR_NOT_IMPLEMENTED);
        return true;

    // ---- diagnostics ----
    case FN_PZ3_PROCESS:
        CheckSysInfo();
        CheckLibError(pz3_process(sip, &gl_data_mat, int_arg(args[0]), int_arg(args[1])));
        return true;
    case FN_PZL_PROCESS:
        CheckSysInfo();
        // The reference map serves as the mean and the data map as the modulation, so normalised
        // lines depend on what those two maps hold at the time of the call.
        CheckLibError(pzl_process(sip, &gl_ac_mat, gl_ac_acquisitions, &gl_ref_mat, &gl_data_mat, int_arg(args[0]),
                                  int_arg(args[1]), &re.fit_rms, &re.pzl_gain_err, &re.pzl_lin_err,
                                  &re.pzl_trim_err));
        return true;

    // ---- motion (console/inst_funcs_motion.cpp has the stage functions) ----
    case FN_MOVETUR:
        CheckSysInfo();
        // The board type alone chooses the driver; both take the turret position from the first
        // argument.
        if (sip->instrBdType == IB_CAN)
            CheckLibError(can_move_turret(sip, int_arg(args[0]), 1));
        else
            CheckLibError(vove_move_turret(sip, int_arg(args[0])));
        return true;

    // ---- PIFOC ----
    case FN_XR_PZT_CTRL:
        // A change of PZT type powers the PZT off and on again, and an offset drives the PIFOC:
        // neither may reach an instrument the record says is off.
        CheckInstOn();
        CheckLibError(xr_set_pifoc_scan_type(sip, int_arg(args[0]), int_arg(args[1])));
        return true;
    case FN_XR_RAMP_START:
        CheckSysInfo();
        CheckLibError(xr_pifoc_ramp_start(sip, int_arg(args[0])));
        return true;
    case FN_XR_RAMP_ABORT:
        CheckSysInfo();
        CheckLibError(xr_pifoc_ramp_stop(sip, uint8_t(int_arg(args[0]))));
        return true;

    default:
        break;
    }
    // Reached only by ids without a case above, so a case takes precedence over its family. The
    // ranges include both ends: a new id numbered between them is routed to that family without
    // further change here.
    if (id >= FN_DUNLIN_FIRST && id <= FN_DUNLIN_LAST)
        return ApplyDunlinFunc(id, result, args);
    if (id >= FN_QB_FIRST && id <= FN_QB_LAST)
        return ApplyQbFunc(id, result, args);
    return false;
}

// Ids the console leaves to the interpreter's missing-function error at every count.
bool never_handled(int32_t id)
{
    return id == FN_DG_NOISE || id == FN_ML_SYS_INQUIRE || id == FN_ML_DD_DEBUG || id == FN_ML_VGA_SELECT;
}

int dispatch(int32_t id, void *result, int count, void **args)
{
    const KeywordEntry *entry = FindKeywordById(id);
    // A return of 0 tells the interpreter that the function is missing. The count check also
    // protects apply(), which is not told the count: its cases may read only as many arguments as
    // the keyword entry's minimum guarantees.
    if (entry == nullptr || never_handled(id) || count < entry->minArgs || count > entry->maxArgs)
        return 0;
    // Motion functions are taken out before the switch and do receive the count. They report no
    // handled flag, so the call counts as handled once they return.
    if (IsMotionFunc(id)) {
        ApplyMotionFunc(id, result, count, args);
        return 1;
    }
    return apply(id, result, args) ? 1 : 0;
}

}  // namespace

int ApplyInstFunc0(int32_t id, void *result)
{
    // There is no argument array here, so a function whose minimum is 0 must not read args in
    // apply().
    return dispatch(id, result, 0, nullptr);
}

int ApplyInstFunc1(int32_t id, void *result, void *a1)
{
    // The array holds just the argument pointers and lives for this call only; the wrappers for
    // two, three, four and six arguments work the same way.
    void *args[] = {a1};
    return dispatch(id, result, 1, args);
}

int ApplyInstFunc2(int32_t id, void *result, void *a1, void *a2)
{
    void *args[] = {a1, a2};
    return dispatch(id, result, 2, args);
}

int ApplyInstFunc3(int32_t id, void *result, void *a1, void *a2, void *a3)
{
    void *args[] = {a1, a2, a3};
    return dispatch(id, result, 3, args);
}

int ApplyInstFunc4(int32_t id, void *result, void *a1, void *a2, void *a3, void *a4)
{
    void *args[] = {a1, a2, a3, a4};
    return dispatch(id, result, 4, args);
}

int ApplyInstFunc5(int32_t, void *, void *, void *, void *, void *, void *)
{
    // No instrument function is accepted with five arguments, so the id is not even looked up.
    return 0;
}

int ApplyInstFunc6(int32_t id, void *result, void *a1, void *a2, void *a3, void *a4, void *a5, void *a6)
{
    // rr_get_ramp_index is the only function let through with six arguments. Another one would
    // need to be added here as well as in the keyword table.
    if (id != FN_RR_GET_RAMP_INDEX)
        return 0;
    void *args[] = {a1, a2, a3, a4, a5, a6};
    return dispatch(id, result, 6, args);
}

int ApplyInstFunc7(int32_t, void *, void *, void *, void *, void *, void *, void *, void *)
{
    // Seven, eight and nine arguments are refused for every id, in this function and the two
    // below.
    return 0;
}

int ApplyInstFunc8(int32_t, void *, void *, void *, void *, void *, void *, void *, void *, void *)
{
    return 0;
}

int ApplyInstFunc9(int32_t, void *, void *, void *, void *, void *, void *, void *, void *, void *, void *)
{
    return 0;
}
