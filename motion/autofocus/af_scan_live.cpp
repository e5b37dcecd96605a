// The autofocus scan on the live display: the frames live video shows while Z runs down through the
// range, each frame's Z taken from when the display handed it over.
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "instrument/camera/fg.h"
#include "motion/autofocus/af_focus.h"
#include "motion/autofocus/af_scan.h"
#include "motion/mc_moves.h"
#include "motion/mc_record.h"

namespace {

constexpr const char *kName = "af_image_contr_scan_focus_live";

int32_t scan_body(AfScan *scan, const Window *window, double range, double offset)
{
    sysInfo *si = scan->si;
    motionCtrlInfo *mci = scan->mci;
    const double rate = si->cameraRate;
    int32_t n = range > 0.0 && 2.0 * range / AF_SCAN_STEP_UIN < 2147483647.0
                    ? static_cast<int32_t>(2.0 * range / AF_SCAN_STEP_UIN)
                    : 0;
    // A range that gives no frame can rate nothing: refused before anything is changed.
    if (n <= 0)
        return ERR_AUTO_FOCUS_FAILED;
    if (int32_t st = mc_ensure_mode(mci, scan->z, MC_MODE_ABSOLUTE))
        return st;
    const int32_t under = si->viewUnder >= 1 ? si->viewUnder : 1;
    const Window view{0, 0, static_cast<int16_t>(si->viewSize.x / under), static_cast<int16_t>(si->viewSize.y / under)};
    scan->window = wn_aligned4(window);
    const int rel = wn_relation(&scan->window, &view);
    if (rel != WN_INSIDE && rel != WN_EQUAL)
        return ERR_IMPROPER_WINDOW;
    const int mode = si->viewCameraSel < SI_CAMERA_MODES ? si->viewCameraSel : 0;
    const int32_t bytes = si->modeBytesPerPixel[mode] > 0 ? si->modeBytesPerPixel[mode] : 1;
    const int32_t bits = si->modeResolution[mode] > 0 ? si->modeResolution[mode] : 8;
    if (int32_t st = af_scan_alloc(scan, bytes, bits))
        return st;

    const int32_t period = af_key_period(rate);
    if (int32_t st = fg_copy_fb(si, &scan->fb))
        return st;
    // A picture with no lit pixel can rate nothing.
    if (!af_scan_build_mask(scan))
        return ERR_AUTO_FOCUS_FAILED;
    if (int32_t st = af_scan_move_wait(scan, scan->z0 + range))
        return st;
    if (int32_t st = af_scan_set_speed(scan, rate * AF_SCAN_STEP_UIN))
        return st;
    // The frames span the range at the speed Z really runs, which the register may round.
    const double frame_s = rate > 0.0 ? 1.0 / rate : 0.0;
    n = af_scan_frame_count(range, scan->run_speed * frame_s);
    if (n <= 0)
        return ERR_AUTO_FOCUS_FAILED;

    af_scan_clear_best(scan);
    int32_t best = -1;
    uint32_t best_sum = 0;
    // The best frame between the frames rated before and after it: Z and contrast sum of each.
    double peak_z[3] = {}, peak_sum[3] = {};
    bool before = false, after = false;
    double last_z = 0.0, last_sum = 0.0;
    if (int32_t st = af_scan_start_run(scan, scan->z0 + range, scan->z0 - range))
        return st;
    for (int32_t i = 0; i < n; ++i) {
        const double asked = af_clock_sec();
        if (int32_t st = fg_copy_fb(si, &scan->fb))
            return st;
        // The display hands over the newest frame not read yet: the one finished last when it was
        // asked for, else the next one. So the frame was complete at most a frame before it was
        // asked for and at most a frame after, and by the time it came, however long that took on
        // a busy machine: its own time, not its place in the loop, tells where Z was. The middle
        // of that span stands for it, and the middle of its exposure (taken as the camera's whole
        // frame) half a frame before.
        const double came = af_clock_sec();
        const double latest = came < asked + frame_s ? came : asked + frame_s;
        const double exposed = 0.5 * (asked - frame_s + latest) - 0.5 * frame_s;
        const uint32_t sum = af_scan_rate(scan, static_cast<uint32_t>(i));
        const double z = af_scan_z_at(scan, exposed);
        if (sum > best_sum) {
            best_sum = sum;
            best = i;
            peak_z[0] = last_z, peak_sum[0] = last_sum, before = i > 0;
            peak_z[1] = z, peak_sum[1] = sum, after = false;
        } else if (best == i - 1) {
            peak_z[2] = z, peak_sum[2] = sum, after = true;
        }
        last_z = z, last_sum = sum;
        bool abort = false;
        if (af_key_check(i, si->grabSkip, period, &abort)) {
            if (abort)
                return ERR_WEXHAVEN_ABORTED;
            mc_end_move_here(mci, scan->z);   // the frames so far make the scan
            n = i + 1;
            break;
        }
    }
    if (int32_t st = mc_wait_for_stop(mci, scan->z))
        return st;
    scan->scan_moving = false;
    if (best < 0)
        return ERR_AUTO_FOCUS_FAILED;
    const double best_z = af_peak_z(peak_z, peak_sum, before, after);
    const double target = best_z + offset;
    if (int32_t st = af_scan_restore_velocity(scan))
        return st;
    if (int32_t st = af_scan_move_wait(scan, target))
        return st;
    scan->final_z = target;
    return 0;
}

}  // namespace

int32_t af_image_contr_scan_focus_live(sysInfo *si, const Window *window, double *result, double range,
                                       double offset)
{
    AfScan scan;
    int32_t st = 0;
    if (si == nullptr || si->motionCtrlInfo == nullptr) {
        st = ERR_MC_NOT_AVAIL;
    } else if (!si->grabLive) {
        u_print_hook("%s: sip->grabLive == NO\n", kName);
        st = ERR_INVALID_PARAM;
    } else {
        st = af_scan_begin(&scan, si, kName);
    }
    if (st == 0)
        st = scan_body(&scan, window, range, offset);
    return af_scan_end(&scan, st, result);
}
