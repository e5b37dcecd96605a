// The acquisition of phase-shifted frames: ramp choice and loading, live video, outputs, light level,
// gain control and calibration, the final grab and the saturation outside the window or mask.
#include "instrument/acquire/ac_acquire.h"

#include <cmath>

#include "config/cb_bad_info.h"
#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "instrument/acquire/ac_llc.h"
#include "instrument/acquire/ag_gain.h"
#include "instrument/acquire/can_agc.h"
#include "instrument/camera/fg.h"
#include "instrument/ramps/rr_slots.h"

namespace {

constexpr double CAL_STEP_PIXELS = 4000.0;

// Everything one call keeps until its end: which outputs are in use and the private buffer.
struct Run {
    sysInfo *si = nullptr;
    ac_params_t *ac = nullptr;
    mt_frame_buf_t *caller_fb = nullptr;
    mt_matrix_t *intens = nullptr;
    mt_frame_buf_t own{};        // the frames of an averaged acquisition
    mt_frame_buf_t *fb = nullptr;
    bool averaging = false;
    bool live_was_on = false;
    Window window{};
};

// A window the acquisition cannot take, named with the area it must lie in.
void say_improper(const char *what, const Window &w, const char *area_name, const Window &area)
{
    if (w.width < 1 || w.height < 1)
        u_print_hook("ac_acquire: %s x = %d y = %d w = %d h = %d is empty; %s is x = %d y = %d w = %d h = %d\n", what,
                     w.x, w.y, w.width, w.height, area_name, area.x, area.y, area.width, area.height);
    else
        u_print_hook("ac_acquire: %s x = %d y = %d w = %d h = %d is not inside %s x = %d y = %d w = %d h = %d\n", what,
                     w.x, w.y, w.width, w.height, area_name, area.x, area.y, area.width, area.height);
}

// The ramp of an acquisition of two or more buckets: the selected one when it fits, else the first
// that does; loaded into a slot when it is in none.
int32_t choose_ramp(sysInfo *si, ac_params_t *ac, rampInfo **ramp)
{
    int32_t index = si->rampIndex;
    if (index >= 0) {
        char reason[RR_REASON_SIZE] = "";
        if (!rr_ramp_matches(si, index, RAMP_PMI, ac->n_buckets, 0.0, ac->ramp_mux, si->cameraRate, si->grabSkip,
                             reason)) {
            u_print_hook("ac_acquire: invalid ramp: %s\n", reason);
            return ERR_INVALID_PARAM;
        }
    } else {
        index = rr_get_ramp_index(si, RAMP_PMI, ac->n_buckets, 0.0, ac->ramp_mux, si->cameraRate, si->grabSkip);
        if (index < 0) {
            u_print_hook("ac_acquire: rr_get_ramp_index failed\n");
            return ERR_INVALID_RAMP_INDEX;
        }
    }
    // A PMI ramp's gain is a positive scale of its PZT drive or of the wave monitor's sweep (the monitor
    // takes it unsigned): at or below 0 the ramp plays no step, or a wrapped one, and the frames would
    // give a map of nothing. Refused before the ramp is chosen, loaded or anything grabbed.
    if (ac->ramp_gain < 1) {
        u_print_hook("ac_acquire: invalid ramp_gain %d\n", ac->ramp_gain);
        return ERR_PARAM_OUT_OF_RANGE;
    }
    si->rampIndex = index;
    rampInfo *entry = &si->rampInfo[index];
    if (entry->slot == RAMP_SLOT_NONE) {
        if (si->instrBdType == IB_DUNLIN)
            entry->rampGain = ac->ramp_gain;
        if (int32_t status = rr_load_ramp(si, index))
            return status;
    }
    int64_t seconds = 0, micro = 0;
    u_get_time(&seconds, &micro);
    entry->lastUsed = seconds;
    *ramp = entry;
    return NO_ERROR;
}

// The outputs by avg_count: the caller's frame buffer, or the intensity matrix fed from a private one.
int32_t choose_outputs(Run *run)
{
    ac_params_t *ac = run->ac;
    if (ac->avg_count < 0) {
        u_print_hook("ac_acquire: avg_count = %d\n", ac->avg_count);
        return ERR_PARAM_OUT_OF_RANGE;
    }
    if (ac->avg_count == 0) {
        if (run->caller_fb == nullptr)
            return ERR_INVALID_PARAM;
        if (run->intens != nullptr)
            mt_free_intens(run->intens);
        run->intens = nullptr;
        run->fb = run->caller_fb;
        return NO_ERROR;
    }
    if (run->intens == nullptr)
        return ERR_INVALID_PARAM;
    if (run->caller_fb != nullptr)
        mt_free_fb(run->caller_fb);
    run->caller_fb = nullptr;
    run->averaging = true;
    run->fb = &run->own;
    return NO_ERROR;
}

// With bad-pixel correction on, the camera's mode must have its record: refused before anything is
// grabbed, with the line that names the file, rather than after the grab with a bare status.
int32_t check_bad_pixels(sysInfo *si)
{
    if (!si->cameraBpix)
        return NO_ERROR;
    int32_t index = -1;
    return cb_mgr_get_bad_info_index(si, &index);
}

int32_t acquire(Run *run, const Window *window)
{
    sysInfo *si = run->si;
    ac_params_t *ac = run->ac;
    if (int32_t status = check_bad_pixels(si))
        return status;
    if (int32_t status = choose_outputs(run))
        return status;

    rampInfo *ramp = nullptr;
    if (ac->n_buckets < 1) {
        u_print_hook("ac_acquire: invalid n_buckets %d\n", ac->n_buckets);
        return ERR_PARAM_OUT_OF_RANGE;
    }
    if (ac->n_buckets == 1) {
        if (ac->ramp_cal) {
            u_print_hook("ac_acquire: ramp_cal and n_buckets==1\n");
            return ERR_INVALID_PARAM;
        }
        si->rampIndex = -1;
    } else if (int32_t status = choose_ramp(si, ac, &ramp)) {
        return status;
    }
    si->rampMux = ac->ramp_mux;

    if (run->live_was_on && (ramp != nullptr || ac->avg_count >= 2 || !fg_mode_unchanged(si))) {
        if (int32_t status = fg_grab_live(si, 0))
            return status;
    }
    Window full{};
    if (int32_t status = ac_full_area(si, &full)) {
        u_print_hook("ac_acquire: the frame has no area (an under-sampling factor below 1)\n");
        return status;
    }
    if (window != nullptr) {
        int rel = wn_relation(window, &full);
        if (rel != WN_EQUAL && rel != WN_INSIDE) {
            say_improper("window", *window, "the frame", full);
            return ERR_IMPROPER_WINDOW;
        }
        run->window = *window;
    } else {
        run->window = full;
    }
    mt_frame_buf_t *fb = run->fb;
    if (int32_t status = ac_size_buffer(si, fb, &run->window, ac->n_buckets))
        return status;
    if (ac->mask != nullptr) {
        int rel = wn_relation(&fb->stored, &ac->mask->window);
        if (rel != WN_EQUAL && rel != WN_INSIDE) {
            say_improper("window", fb->stored, "the mask's window", ac->mask->window);
            return ERR_IMPROPER_WINDOW;
        }
    }
    if (run->averaging) {
        if (int32_t status = mt_resize_intens(run->intens, &fb->stored, ac->n_buckets, 1))
            return status;
    }

    ac_grab_ctx_t ctx{};
    ctx.sip = si;
    ctx.fb = fb;
    ctx.intens = run->averaging ? run->intens : nullptr;
    ctx.ramp = ramp;
    ctx.n_grabs = 0;
    ctx.awm_enable = 0;
    ctx.awm_out = ac->awm_readings;
    if (ac->cal_sample_step >= 1) {
        ctx.cal_step = ac->cal_sample_step;
    } else {
        double pixels = static_cast<double>(run->window.width) * run->window.height;
        ctx.cal_step = static_cast<int32_t>(std::sqrt(pixels / CAL_STEP_PIXELS));
        if (ctx.cal_step < 1)
            ctx.cal_step = 1;
    }
    if (ramp != nullptr && rr_setRampGain(si, ac->ramp_gain) != NO_ERROR)
        return ERR_HW_FAIL;
    if (int32_t status = ac_apply_light(si, ac))
        return status;
    ctx.light_level = ac->light_level;

    bool board = si->instrBdType != IB_NONE;
    bool tuned = ac->sw_llc || ac->ramp_cal;
    if (ac->n_buckets >= 2 && tuned) {
        if (int32_t status = ac_grab_frames(&ctx, 0, 0))
            return status;
    }
    if (ac->sw_llc && board) {
        int32_t status;
        if (ac->n_buckets == 1) {
            status = ag_static_agc(si, 1, ac->mask, (1.0 - ac->target_range) * 100.0, ac->n_sat_skip);
        } else {
            ag_quality_t stats{};
            status = ag_phase_agc(&ctx, ac, &stats);
        }
        if (status != NO_ERROR)
            return status;
        ac->light_level = static_cast<uint16_t>(ac_llc_selected(si)->curLightLevel);
    }
    if (ac->ramp_cal) {
        if (int32_t status = ac_ramp_calibrate(&ctx, ac))
            return status;
    }
    // After a gain control or calibration of raw bucket frames, their last grab is the result.
    bool last_grab_is_result = tuned && ac->awm_enable != 1 && ac->avg_count == 0 && ac->n_buckets >= 2;
    if (!last_grab_is_result) {
        ctx.awm_enable = ac->awm_enable;
        if (int32_t status = ac_grab_frames(&ctx, ac->avg_count, ac->avg_keep_sat))
            return status;
    }
    return ac_saturate_outside(ac, &run->window, fb, ctx.intens);
}

}  // namespace

int32_t ac_acquire(sysInfo *si, ac_params_t *ac, const Window *window, mt_frame_buf_t *fb, mt_matrix_t *intens)
{
    Run run;
    run.si = si;
    run.ac = ac;
    run.caller_fb = fb;
    run.intens = intens;
    int32_t status = ERR_SYS_INFO_NOT_AVAIL;
    if (si != nullptr && si->exists) {
        // An automatic light the user asked for whose control has stopped on a failure: these frames
        // are taken at whatever light the wheel was left at (its next start comes with live video).
        if (int32_t why = can_agc_applicable(si) ? can_agc_unregulated() : NO_ERROR)
            u_log_stamped("%s: The light is not regulated: the automatic light control has stopped (%s)\n",
                          "ac_acquire", err_name(why));
        run.live_was_on = si->grabLive != 0;
        ac_llc_state_t light{};
        ac_llc_save(si, &light);
        status = acquire(&run, window);
        if (status == ERR_WEXHAVEN_ABORTED)
            ac_llc_put_back(si, &light);
        if (run.live_was_on && !si->grabLive)
            fg_grab_live(si, 1);
    }
    if (run.averaging) {
        run.intens->max_value = static_cast<uint16_t>(mt_fb_full_scale(&run.own) & 0xFFFF);
        mt_free_fb(&run.own);
    }
    if (status != NO_ERROR) {
        if (run.caller_fb != nullptr)
            mt_free_fb(run.caller_fb);
        if (run.intens != nullptr)
            mt_free_intens(run.intens);
    }
    return status;
}
