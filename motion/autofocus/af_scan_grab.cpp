// The autofocus scan through the frame grabber: the light stepped, the sampling set, a counted grab
// while Z runs down through the range, a pass that lost a frame run once more, Z sent to the
// sharpest frame, and, when asked, roll and pitch corrected by the tilt of the best-focus map.
#include <cmath>

#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "instrument/acquire/ac_llc.h"
#include "instrument/camera/fg.h"
#include "motion/autofocus/af_focus.h"
#include "motion/autofocus/af_scan.h"
#include "motion/mc_moves.h"
#include "motion/mc_record.h"

namespace {

constexpr const char *kName = "af_image_contr_scan_focus_and_tilt";
constexpr int32_t kLightStep = 50;
constexpr int32_t kTriggerFree = 2;
constexpr double kDegreesPerRadian = 57.2957795131;
constexpr double kMetresPerMicroInch = 2.54e-8;

// What the grabbing scan changes on the frame-grabber side and puts back.
struct GrabSide {
    bool live_was_on = false;
    bool light_changed = false;
    uint16_t saved_light = 0;
    bool sampling_changed = false;
    pl_sampling_t saved_sampling{};
};

bool lost(int32_t status)
{
    return status == ERR_LOST_FRAME || status == ERR_CAN_DD_NOT_AT_SPEED;
}

// The scan's light: 50 below the current level on grab camera 1, else 50 above, kept in the light's
// range (a level near the bottom would otherwise wrap to the top).
int32_t step_light(sysInfo *si, GrabSide *side)
{
    uint16_t current = 0;
    ac_llc_get(si, &current);
    const llcInfo &llc = si->llc[si->llcSel < 2 ? si->llcSel : 0];
    int32_t level = static_cast<int32_t>(current) + (si->grabCameraSel == 1 ? -kLightStep : kLightStep);
    level = level < llc.llcMin ? llc.llcMin : level > llc.llcMax ? llc.llcMax : level;
    if (level == current)
        return 0;
    if (int32_t st = ac_llc_set(si, static_cast<uint16_t>(level)))
        return st;
    side->saved_light = current;
    side->light_changed = true;
    return 0;
}

// Sampling 1, 1, 1, and the window and lateral resolution scaled to the grabbed image.
int32_t set_sampling(sysInfo *si, GrabSide *side, Window *w, double *lateral_res, Window *image)
{
    pl_sampling_t requested{1, 1, 1, {}};
    uint32_t factor = 0;
    uint8_t changed = 0;
    int32_t st = fg_set_sampling(si, &side->saved_sampling, &requested, &factor, &changed);
    side->sampling_changed = changed != 0;
    if (st != 0)
        return st;
    const int32_t s = static_cast<int32_t>(factor);
    if (s > 0) {
        *w = Window{int16_t(w->x * s), int16_t(w->y * s), int16_t(w->width * s), int16_t(w->height * s)};
        *lateral_res /= s;
    } else if (s < 0) {
        *w = Window{int16_t(w->x / -s), int16_t(w->y / -s), int16_t(w->width / -s), int16_t(w->height / -s)};
        *lateral_res *= -s;
    }
    *image = requested.window;
    return 0;
}

void restore_grab_side(sysInfo *si, GrabSide *side, bool light_too)
{
    if (light_too && side->light_changed) {
        ac_llc_set(si, side->saved_light);
        side->light_changed = false;
    }
    if (side->sampling_changed) {
        fg_set_sampling(si, nullptr, &side->saved_sampling, nullptr, nullptr);
        side->sampling_changed = false;
    }
    if (side->live_was_on && si->grabLive == 0)
        fg_grab_live(si, 1);
    side->live_was_on = false;
}

// The first frame, for the mask.
int32_t mask_frame(AfScan *scan)
{
    fg_set_trigger(scan->si, kTriggerFree);
    if (int32_t st = fg_grab_frames(scan->si, 1, 0))
        return st;
    scan->grab_running = true;
    int32_t st = fg_copy_frame(scan->si, &scan->fb, 0, 1);
    fg_stop_acquire(scan->si);
    scan->grab_running = false;
    if (st != 0)
        return st;
    return af_scan_build_mask(scan) ? 0 : ERR_AUTO_FOCUS_FAILED;
}

struct Passes {
    int32_t n = 0;
    int32_t period = 1;
    int32_t skip = 0;
    double speed = 0;
    double range = 0;
    double frame_s = 0;     // seconds from one grabbed frame to the next
    double exposure_s = 0;  // one camera frame: a grabbed frame's exposure at the longest
    int32_t best = -1;
    uint32_t best_sum = 0;
    double best_z = 0;      // where Z was when the best frame was exposed (micro-inches)
};

// One pass: Z sent down through the range, n frames grabbed and rated. A lost frame ends it with its
// code; a key press ends it early.
//
// The grabbed frames follow the camera's clock, one frame time apart, so the first frame's end
// places them all. It came at the earliest a camera frame after the grab was asked for (the camera
// runs free: the first frame begins at its next frame) and at the latest two frames after the grab
// began; and no frame arrives before it is complete, so each arrival less the frames before it is a
// later bound, the tightest from a copy that waited for its frame. The middle of what is left stands
// for it: a busy machine that delays the copies does not move it.
int32_t run_pass(AfScan *scan, Passes *p)
{
    sysInfo *si = scan->si;
    af_scan_clear_best(scan);
    if (int32_t st = af_scan_start_run(scan, scan->z0 + p->range, scan->z0 - p->range))
        return st;
    fg_set_trigger(si, kTriggerFree);
    const double asked = af_clock_sec();
    if (int32_t st = fg_grab_frames(si, static_cast<uint32_t>(p->n), 0))
        return st;
    scan->grab_running = true;
    const double earliest = asked + p->exposure_s;
    double latest = af_clock_sec() + 2.0 * p->exposure_s;
    int32_t best_here = -1;
    int32_t st = 0;
    for (int32_t i = 0; i < p->n; ++i) {
        if ((st = fg_copy_frame(si, &scan->fb, i, i == 0 ? 1 : 0)) != 0)
            break;
        const double done = af_clock_sec() - i * p->frame_s;
        latest = done < latest ? done : latest;
        const uint32_t sum = af_scan_rate(scan, static_cast<uint32_t>(i));
        if (sum > p->best_sum) {
            p->best_sum = sum;
            p->best = i;
            best_here = i;
        }
        bool abort = false;
        if (af_key_check(i, p->skip, p->period, &abort)) {
            if (abort) {
                st = ERR_WEXHAVEN_ABORTED;
                break;
            }
            mc_end_move_here(scan->mci, scan->z);   // the frames so far make the scan
            p->n = i + 1;
            break;
        }
    }
    // The best frame's Z, also when a lost frame ends the pass (a second pass may not beat it): the
    // middle of its exposure, before it was complete.
    const double first_done = latest > earliest ? 0.5 * (earliest + latest) : latest;
    if (best_here >= 0)
        p->best_z = af_scan_z_at(scan, first_done + best_here * p->frame_s - 0.5 * p->exposure_s);
    return st;
}

// The passes: a pass that lost a frame is run once more from the top of the range.
int32_t run_passes(AfScan *scan, Passes *p)
{
    for (int32_t pass = 0;; ++pass) {
        int32_t st = run_pass(scan, p);
        if (st == 0 || !lost(st) || pass > 0)
            return st;
        fg_stop_acquire(scan->si);
        scan->grab_running = false;
        mc_stop_axis(scan->mci, scan->z);
        if (int32_t r = af_scan_restore_velocity(scan))
            return r;
        scan->scan_moving = false;
        if (int32_t r = af_scan_move_wait(scan, scan->z0 + p->range))
            return r;
        if (int32_t r = af_scan_set_speed(scan, p->speed))
            return r;
    }
}

// Roll and pitch from the best-focus map (Z travelled `step` micro-inches from one frame index to the
// next), corrected when they are off their targets.
int32_t correct_tilt(AfScan *scan, double step, double lateral_res, double max_tilt, double roll_target,
                     double pitch_target, double roll_tolerance, double pitch_tolerance)
{
    double out[4] = {};
    if (u_surf_tilt(&scan->map, lateral_res / (kMetresPerMicroInch * step), out) != 0) {
        u_print_hook("%s: u_surf_tilt failed\n", kName);
        return ERR_AUTO_TILT_FAILED;
    }
    const double roll_error = out[0] * kDegreesPerRadian - roll_target;
    const double pitch_error = out[1] * kDegreesPerRadian - pitch_target;
    if (std::fabs(roll_error) <= roll_tolerance && std::fabs(pitch_error) <= pitch_tolerance)
        return 0;
    if (std::fabs(roll_error) > max_tilt || std::fabs(pitch_error) > max_tilt)
        return ERR_AUTO_TILT_FAILED;
    return mc_adjust_tilt(scan->mci, roll_error, pitch_error, 0.0, 0.0, 1);
}

int32_t scan_body(AfScan *scan, GrabSide *side, const Window *window, double lateral_res, uint8_t focus,
                  double range, double offset, uint8_t tilt, const double angles[5])
{
    sysInfo *si = scan->si;
    motionCtrlInfo *mci = scan->mci;
    Passes p;
    p.range = range;
    p.n = range > 0.0 && 2.0 * range / AF_SCAN_STEP_UIN < 2147483647.0
              ? static_cast<int32_t>(2.0 * range / AF_SCAN_STEP_UIN)
              : 0;
    // A range that gives no frame can rate nothing: refused before anything is changed.
    if (p.n <= 0)
        return ERR_AUTO_FOCUS_FAILED;
    if (int32_t st = mc_ensure_mode(mci, scan->z, MC_MODE_ABSOLUTE))
        return st;
    if (si->grabLive) {
        side->live_was_on = true;
        if (int32_t st = fg_grab_live(si, 0))
            return st;
    }
    if (int32_t st = step_light(si, side))
        return st;
    Window w = *window, image{};
    if (int32_t st = set_sampling(si, side, &w, &lateral_res, &image))
        return st;
    scan->window = wn_aligned4(&w);
    const int rel = wn_relation(&scan->window, &image);
    if (rel != WN_INSIDE && rel != WN_EQUAL)
        return ERR_IMPROPER_WINDOW;
    const int mode = si->grabCameraSel < SI_CAMERA_MODES ? si->grabCameraSel : 0;
    const int32_t bytes = si->modeBytesPerPixel[mode] > 0 ? si->modeBytesPerPixel[mode] : 1;
    const int32_t bits = si->modeResolution[mode] > 0 ? si->modeResolution[mode] : 8;
    if (int32_t st = af_scan_alloc(scan, bytes, bits))
        return st;

    p.skip = si->grabSkip;
    p.period = af_key_period(si->cameraRate);
    const double fps = si->cameraRate / (si->grabSkip + 1);
    p.speed = fps * AF_SCAN_STEP_UIN;
    p.frame_s = fps > 0.0 ? 1.0 / fps : 0.0;
    p.exposure_s = si->cameraRate > 0.0 ? 1.0 / si->cameraRate : 0.0;
    // A picture with no lit pixel can rate nothing either.
    if (int32_t st = mask_frame(scan))
        return st;
    if (int32_t st = af_scan_move_wait(scan, scan->z0 + range))
        return st;
    if (int32_t st = af_scan_set_speed(scan, p.speed))
        return st;
    // The frames span the range at the speed Z really runs, which the register may round.
    const double step = scan->run_speed * p.frame_s;
    p.n = af_scan_frame_count(range, step);
    if (p.n <= 0)
        return ERR_AUTO_FOCUS_FAILED;
    int32_t st = run_passes(scan, &p);
    if (st != 0)
        return st;
    fg_stop_acquire(si);
    scan->grab_running = false;
    restore_grab_side(si, side, true);
    if (int32_t r = mc_wait_for_stop(mci, scan->z))
        return r;
    scan->scan_moving = false;
    if (p.best < 0)
        return ERR_AUTO_FOCUS_FAILED;
    af_scan_build_map(scan);
    const double target = focus ? p.best_z + offset : scan->z0;
    if (int32_t r = af_scan_restore_velocity(scan))
        return r;
    if (int32_t r = af_scan_move_wait(scan, target))
        return r;
    scan->final_z = target;
    if (!tilt)
        return 0;
    return correct_tilt(scan, step, lateral_res, angles[0], angles[1], angles[2], angles[3], angles[4]);
}

}  // namespace

int32_t af_image_contr_scan_focus_and_tilt(sysInfo *si, const Window *window, double lateral_res, double *result,
                                           uint8_t focus, double range, double offset, uint8_t tilt,
                                           double max_tilt, double roll_target, double pitch_target,
                                           double roll_tolerance, double pitch_tolerance)
{
    if (!focus && !tilt)
        return 0;
    AfScan scan;
    GrabSide side;
    int32_t st = af_scan_begin(&scan, si, kName);
    if (st == 0) {
        const double angles[5] = {max_tilt, roll_target, pitch_target, roll_tolerance, pitch_tolerance};
        st = scan_body(&scan, &side, window, lateral_res, focus, range, offset, tilt, angles);
    }
    if (st != 0 && si != nullptr) {
        // The frame loop ended (or never began): the light stays at the scan level only when the
        // loop did not end; sampling and live video always come back.
        if (scan.grab_running) {
            fg_stop_acquire(si);
            scan.grab_running = false;
        }
        restore_grab_side(si, &side, false);
    }
    return af_scan_end(&scan, st, result);
}

int32_t af_image_contr_scan_focus(sysInfo *si, const Window *window, double *result, double range, double offset)
{
    return af_image_contr_scan_focus_and_tilt(si, window, 0.0, result, 1, range, offset, 0, 0.0, 0.0, 0.0, 0.0, 0.0);
}
