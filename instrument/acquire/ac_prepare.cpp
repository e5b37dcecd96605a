// Steps shared by the acquisitions: the full area, the frame buffer's format and size, the light
// level of the parameters, the saturation outside the window or mask, and the Z-loop hook.
#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/not_implemented.h"
#include "core/util_time.h"
#include "instrument/acquire/ac_acquire.h"
#include "instrument/acquire/ac_llc.h"
#include "instrument/acquire/ac_support.h"

namespace {

int32_t z_loop_missing(void *, uint8_t)
{
    return u_not_implemented("mc_set_z_external_closed_loop_enabled");
}

}  // namespace

ac_z_loop_fn ac_z_loop_hook = z_loop_missing;

int32_t ac_full_area(const sysInfo *si, Window *area)
{
    wn_point_t size = si->grabLive ? si->viewSize : si->grabSize;
    uint8_t under = si->grabLive ? si->viewUnder : si->grabUnder;
    // A factor below 1 (BASIC may assign one) leaves no area to acquire.
    if (under < 1)
        return ERR_IMPROPER_WINDOW;
    *area = Window{0, 0, static_cast<int16_t>(size.x / under), static_cast<int16_t>(size.y / under)};
    return NO_ERROR;
}

int32_t ac_size_buffer(const sysInfo *si, mt_frame_buf_t *fb, const Window *window, int32_t frames)
{
    int mode = si->grabCameraSel < SI_CAMERA_MODES ? si->grabCameraSel : 0;
    int32_t bytes = si->modeBytesPerPixel[mode];
    int32_t bits = si->modeResolution[mode];
    fb->elem_size = static_cast<uint32_t>(bytes > 0 ? bytes : 1);
    fb->elem_res = static_cast<uint32_t>(bits > 0 ? bits : 8);
    return mt_resize_fb(fb, window, static_cast<uint32_t>(frames), 1);
}

int32_t ac_apply_light(sysInfo *si, const ac_params_t *ac)
{
    if (!ac->sw_llc || si->instrBdType == IB_NONE)
        return NO_ERROR;
    const llcInfo *llc = ac_llc_selected(si);
    auto level = static_cast<uint16_t>(ac->light_level & 0xFFFF);
    if (llc->llcMode == LLC_MANUAL && static_cast<uint16_t>(llc->curLightLevel) == level)
        return NO_ERROR;
    if (int32_t status = ac_llc_set_wait(si, level))
        return status;
    if (ac->llc_delay > 0)
        return u_wait_ms(ac->llc_delay);
    return NO_ERROR;
}

int32_t ac_saturate_outside(const ac_params_t *ac, const Window *window, mt_frame_buf_t *fb, mt_matrix_t *intens)
{
    if (ac->mask != nullptr)
        return intens != nullptr ? ac_apply_mask_intens(ac->mask, intens, 0) : ac_apply_mask_fb(ac->mask, fb, 0);
    return intens != nullptr ? ac_fill_intens_outside_window(intens, window, 0) : ac_fill_outside_window(fb, window, 0);
}
