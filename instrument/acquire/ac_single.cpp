// The one-bucket acquisition without a ramp: outputs, live video, window and buffer as for phase-
// shifted frames, the static gain control when asked, then always the final grab.
#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "instrument/acquire/ac_acquire.h"
#include "instrument/acquire/ac_llc.h"
#include "instrument/acquire/ag_gain.h"
#include "instrument/camera/fg.h"

namespace {

// Grabs a single bucket, either as a raw frame into fb (avg_count 0) or as an average into intens
// (avg_count 1 or more). ac_acquire_single_bucket notes the light and live-video state, lets
// single do the checks, sizing, gain control and grab, then cleans up. When averaging, the frames
// pass through the buffer own, which the outer function frees, so single may return early at any
// step.
int32_t single(sysInfo *si, ac_params_t *ac, const Window *window, mt_frame_buf_t *fb, mt_matrix_t *intens,
               mt_frame_buf_t *own, bool live_was_on)
{
    if (ac->ramp_cal) {
        u_print_hook("ac_acquire: ramp_cal and n_buckets==1\n");
        return ERR_INVALID_PARAM;
    }
    si->rampIndex = -1;
    if (ac->avg_count < 0) {
        u_print_hook("ac_acquire: avg_count = %d\n", ac->avg_count);
        return ERR_PARAM_OUT_OF_RANGE;
    }
    bool averaging = ac->avg_count >= 1;
    // Only the output in use has to be given. The other may be null, and is freed below when it is
    // not.
    if (averaging ? intens == nullptr : fb == nullptr)
        return ERR_INVALID_PARAM;
    if (averaging && fb != nullptr)
        mt_free_fb(fb);
    else if (!averaging && intens != nullptr)
        mt_free_intens(intens);
    mt_frame_buf_t *frames = averaging ? own : fb;

    // Live video may keep running only for avg_count 0 or 1 in an unchanged mode; otherwise it is
    // stopped before the buffers are sized.
    if (live_was_on && (ac->avg_count >= 2 || !fg_mode_unchanged(si))) {
        if (int32_t status = fg_grab_live(si, 0))
            return status;
    }
    Window area{};
    if (int32_t status = ac_full_area(si, &area))
        return status;
    if (window != nullptr) {
        int rel = wn_relation(window, &area);
        if (rel != WN_EQUAL && rel != WN_INSIDE)
            return ERR_IMPROPER_WINDOW;
        area = *window;
    }
    if (int32_t status = ac_size_buffer(si, frames, &area, 1))
        return status;
    if (ac->mask != nullptr) {
        // The mask has to cover the whole stored area, which is known only after ac_size_buffer
        // has run.
        int rel = wn_relation(&frames->stored, &ac->mask->window);
        if (rel != WN_EQUAL && rel != WN_INSIDE)
            return ERR_IMPROPER_WINDOW;
    }
    if (averaging) {
        if (int32_t status = mt_resize_intens(intens, &frames->stored, 1, 1))
            return status;
    }
    if (int32_t status = ac_apply_light(si, ac))
        return status;
    if (ac->sw_llc && si->instrBdType != IB_NONE) {
        // target_range is the share left free below full scale: 0.25 asks for a target of 75
        // percent.
        if (int32_t status = ag_static_agc(si, 1, ac->mask, (1.0 - ac->target_range) * 100.0, ac->n_sat_skip))
            return status;
        // The control may have moved the light, so the level is read back before it goes into the
        // grab context.
        ac->light_level = static_cast<uint16_t>(ac_llc_selected(si)->curLightLevel);
    }
    ac_grab_ctx_t ctx{};
    ctx.sip = si;
    ctx.fb = frames;
    ctx.intens = averaging ? intens : nullptr;
    ctx.light_level = ac->light_level;
    ctx.cal_step = 1;
    ctx.awm_enable = ac->awm_enable;
    ctx.awm_out = ac->awm_readings;
    if (int32_t status = ac_grab_frames(&ctx, ac->avg_count, ac->avg_keep_sat))
        return status;
    return ac_saturate_outside(ac, &area, frames, ctx.intens);
}

}  // namespace

int32_t ac_acquire_single_bucket(sysInfo *si, ac_params_t *ac, const Window *window, mt_frame_buf_t *fb,
                                 mt_matrix_t *intens)
{
    if (si == nullptr || !si->exists) {
        if (intens != nullptr)
            mt_free_intens(intens);
        return ERR_SYS_INFO_NOT_AVAIL;
    }
    mt_frame_buf_t own{};
    // Read before single runs, because single may switch live video off.
    bool live_was_on = si->grabLive != 0;
    ac_llc_state_t light{};
    ac_llc_save(si, &light);
    int32_t status = single(si, ac, window, fb, intens, &own, live_was_on);
    if (status == ERR_WEXHAVEN_ABORTED)
        ac_llc_put_back(si, &light);
    if (live_was_on && !si->grabLive)
        fg_grab_live(si, 1);
    // own holds frames only when averaging, and single has then already refused a null intens. The
    // full scale has to be read before own is freed.
    if (own.matrix != nullptr) {
        intens->max_value = static_cast<uint16_t>(mt_fb_full_scale(&own) & 0xFFFF);
        mt_free_fb(&own);
    }
    if (status != NO_ERROR && intens != nullptr)
        mt_free_intens(intens);
    return status;
}
