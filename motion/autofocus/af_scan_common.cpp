// The parts both autofocus scans share: the start (motion record, Z axis, saved joystick and reports,
// start position), the focus buffers, the key check of the frame loop, the moves, and the clean-up.
#include <cstring>

#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "instrument/camera/fg.h"
#include "motion/autofocus/af_focus.h"
#include "motion/autofocus/af_scan.h"
#include "motion/mc_dispatch.h"
#include "motion/mc_moves.h"
#include "motion/mc_position.h"
#include "motion/mc_record.h"
#include "motion/mc_stacks.h"
#include "motion/mc_status.h"

namespace {

constexpr uint32_t kFeatureStageHomesZ = 2;
// The scans reckon in micro-inches while the motion calls take and give inches, so positions and
// speeds are divided by this on the way out and multiplied on the way back.
constexpr double kMicro = 1e6;

template <typename T>
T *alloc_array(int64_t count)
{
    // An empty window still asks for one element, so a null result can be read as out of memory.
    return static_cast<T *>(u_calloc_hook(static_cast<size_t>(count > 0 ? count : 1), sizeof(T)));
}

void release(void *block)
{
    if (block != nullptr)
        u_free_hook(block);
}

}  // namespace

// Each flag in the scan is set only once its step has succeeded, so af_scan_end undoes exactly
// what was done. It therefore has to be called after a failure here too.
int32_t af_scan_begin(AfScan *scan, sysInfo *si, const char *name)
{
    scan->si = si;
    scan->mci = si != nullptr ? static_cast<motionCtrlInfo *>(si->motionCtrlInfo) : nullptr;
    motionCtrlInfo *mci = scan->mci;
    if (mci == nullptr)
        return ERR_MC_NOT_AVAIL;
    // The axis number indexes mci->axis below, so it is checked before anything is pushed.
    if (mci->z_axis >= MC_N_AXES) {
        u_print_hook("%s: no z axis\n", name);
        return ERR_MC_INVALID_CONFIG;
    }
    scan->z = mci->z_axis;
    if (int32_t st = mc_push_joystick(mci, 0))
        return st;
    scan->joystick_pushed = true;
    if (int32_t st = mc_push_pos_report(mci, 0))
        return st;
    scan->report_pushed = true;
    const bool homed = mci->axis[scan->z].home != 0;
    // An unhomed Z is refused when this feature is reported. Otherwise the scan homes Z itself
    // further down and takes the start as 0.
    if (!homed && mc_feature_supported(kFeatureStageHomesZ, mci, static_cast<uint32_t>(si->systemSerial)))
        return ERR_MC_Z_NO_HOME;
    if (homed) {
        float z = MC_NO_POS;
        if (int32_t st = mc_get_pos(mci, scan->z, &z))
            return st;
        scan->z0 = static_cast<double>(z) * kMicro;
    } else {
        if (int32_t st = mc_find_home(mci, scan->z))
            return st;
        scan->z0 = 0.0;
    }
    // From here on af_scan_end may send Z back to z0. Starting final_z at the same value makes the
    // Z change zero until a scan has placed Z.
    scan->z0_known = true;
    scan->final_z = scan->z0;
    return 0;
}

// Needs scan->window set beforehand. A failure releases nothing here: what was allocated stays in
// the scan for af_scan_end to free.
int32_t af_scan_alloc(AfScan *scan, int32_t elem_size, int32_t elem_res)
{
    const Window &w = scan->window;
    const int64_t pixels = wn_pixel_count(&w);
    mt_init_fb(&scan->fb);
    if (int st = mt_alloc_frame_buf(&scan->fb, &w, 1, elem_size, elem_res))
        return st == ERR_NO_MEM ? ERR_NO_MEM : st;
    scan->mask = alloc_array<uint8_t>(pixels);
    scan->best_index = alloc_array<int32_t>(pixels);
    scan->best_contrast = alloc_array<uint16_t>(pixels);
    scan->frame_rows = alloc_array<uint8_t *>(w.height);
    scan->mask_rows = alloc_array<uint8_t *>(w.height);
    scan->index_rows = alloc_array<int32_t *>(w.height);
    scan->contrast_rows = alloc_array<uint16_t *>(w.height);
    mt_init_map32(&scan->map);
    scan->map.window = w;
    if (scan->mask == nullptr || scan->best_index == nullptr || scan->best_contrast == nullptr ||
        scan->frame_rows == nullptr || scan->mask_rows == nullptr || scan->index_rows == nullptr ||
        scan->contrast_rows == nullptr || mt_alloc_map32(&scan->map) != 0)
        return ERR_NO_MEM;
    wn_row_ptrs_fb(&scan->fb, &w, 0, scan->frame_rows);
    for (int32_t r = 0; r < w.height; ++r) {
        // Rows lie end to end without padding: at width 640, row 2 begins at element 1280.
        const int64_t at = static_cast<int64_t>(r) * w.width;
        scan->mask_rows[r] = scan->mask + at;
        scan->index_rows[r] = scan->best_index + at;
        scan->contrast_rows[r] = scan->best_contrast + at;
    }
    return 0;
}

bool af_scan_build_mask(AfScan *scan)
{
    const Window &w = scan->window;
    // Elements of two bytes or more are read as 16-bit values, and the same AF_MASK_LEVEL applies
    // to either width.
    const bool wide = scan->fb.elem_size >= 2;
    bool any = false;
    for (int32_t r = 0; r < w.height; ++r) {
        const uint8_t *row = scan->frame_rows[r];
        uint8_t *m = scan->mask_rows[r];
        for (int32_t c = 0; c < w.width; ++c) {
            uint32_t v = wide ? reinterpret_cast<const uint16_t *>(row)[c] : row[c];
            m[c] = v >= AF_MASK_LEVEL ? 1 : 0;
            any = any || m[c] != 0;
        }
    }
    return any;
}

// A best contrast of 0 marks a pixel as not rated, which af_scan_build_map relies on. Clearing
// before each pass also keeps a repeated pass from mixing in frame indices of the one it replaces.
void af_scan_clear_best(AfScan *scan)
{
    const size_t pixels = static_cast<size_t>(wn_pixel_count(&scan->window));
    std::memset(scan->best_index, 0, pixels * sizeof(int32_t));
    std::memset(scan->best_contrast, 0, pixels * sizeof(uint16_t));
}

uint32_t af_scan_rate(AfScan *scan, uint32_t index)
{
    uint32_t sum = 0;
    af_focus_contrast(scan->frame_rows, static_cast<uint32_t>(scan->window.height),
                      static_cast<uint32_t>(scan->window.width), index, scan->mask_rows, scan->index_rows,
                      scan->contrast_rows, &sum, static_cast<int32_t>(scan->fb.elem_size));
    return sum;
}

int32_t af_scan_move_wait(AfScan *scan, double target_uin)
{
    if (int32_t st = mc_point(scan->mci, scan->z, static_cast<float>(target_uin / kMicro)))
        return st;
    mc_settle(scan->mci);
    return mc_wait_for_stop(scan->mci, scan->z);
}

int32_t af_scan_set_speed(AfScan *scan, double uin_per_second)
{
    // Saved only while no saved value is pending, so a second call cannot replace the user's
    // velocity with the scan's own.
    if (!scan->velocity_saved) {
        scan->saved_velocity = scan->mci->axis[scan->z].velocity;
        scan->velocity_saved = true;
    }
    float actual = 0.0f;
    if (int32_t st = mc_set_lin_velocity(scan->mci, scan->z, static_cast<float>(uin_per_second / kMicro), &actual))
        return st;
    // A controller that tells no speed of its own is taken at the speed asked.
    scan->run_speed = actual > 0.0f ? static_cast<double>(actual) * kMicro : uin_per_second;
    return 0;
}

int32_t af_scan_frame_count(double range, double step)
{
    const double n = step > 0.0 ? 2.0 * range / step : 0.0;
    // The fraction is dropped: a range of 100 and a step of 30 give 6 frames, not 6.67. The upper
    // bound keeps the cast within int32_t.
    return n >= 1.0 && n < 2147483647.0 ? static_cast<int32_t>(n) : 0;
}

double af_clock_sec()
{
    return static_cast<double>(u_perf_count()) * 1e-6;
}

int32_t af_scan_start_run(AfScan *scan, double top, double bottom)
{
    scan->run_top = top;
    scan->run_bottom = bottom;
    const double before = af_clock_sec();
    if (int32_t st = mc_point(scan->mci, scan->z, static_cast<float>(bottom / kMicro)))
        return st;
    // Set only once the move was accepted; from now until it is cleared, af_scan_end stops the
    // axis.
    scan->scan_moving = true;
    // The stage began when the controller took the move: after the call began, before its answer
    // came back and the settling pause that follows it.
    double answered = af_clock_sec() - scan->mci->settle_ms * 1e-3;
    answered = answered > before ? answered : before;
    // With the call at 10.000 s, the answer at 10.120 s and a settling pause of 100 ms, the move
    // was taken between 10.000 and 10.020, so 10.010 is noted.
    scan->run_start = 0.5 * (before + answered);
    return 0;
}

// Assumes constant speed from top to bottom. With top 1100, bottom 900 and speed 400, Z is at 1000
// after 0.25 s; after 0.6 s the travel of 240 exceeds the span of 200, so the bottom is returned.
double af_scan_z_at(const AfScan *scan, double seconds)
{
    const double travelled = scan->run_speed * (seconds - scan->run_start);
    const double span = scan->run_top - scan->run_bottom;
    if (travelled <= 0.0)
        return scan->run_top;
    if (travelled >= span)
        return scan->run_bottom;
    return scan->run_top - travelled;
}

int32_t af_scan_restore_velocity(AfScan *scan)
{
    if (!scan->velocity_saved)
        return 0;
    int32_t st = mc_dispatch.set_velocity(scan->mci, scan->z, scan->saved_velocity);
    // A failed write keeps the flag, so af_scan_end tries once more; after a success further calls
    // do nothing.
    if (st == 0)
        scan->velocity_saved = false;
    return st;
}

// A rate of 30 gives 60 and a rate of 0.4 gives 1. The result is at least 1, since af_key_check
// divides by it.
int32_t af_key_period(double camera_rate)
{
    const double p = 2.0 * camera_rate;
    // A slow camera would give no period at all: look at every frame then.
    return p >= 1.0 && p < 2147483647.0 ? static_cast<int32_t>(p) : 1;
}

bool af_key_check(int32_t frame, int32_t skip, int32_t period, bool *abort)
{
    *abort = false;
    // Counts camera frames, skipped ones included: with skip 1 and period 60, keys are looked at
    // on frames 0, 30, 60 and so on. The keyboard is not polled on the others.
    const int64_t at = static_cast<int64_t>(frame) * (skip + 1);
    if (at % period != 0 || !u_key_hook())
        return false;
    *abort = u_abort_requested() != 0;
    return true;
}

double af_peak_z(const double z[3], const double sum[3], bool before, bool after)
{
    if (!before || !after)
        return z[1];
    const double d0 = z[1] - z[0], d2 = z[1] - z[2];
    const double s0 = sum[1] - sum[0], s2 = sum[1] - sum[2];
    const double den = d0 * s2 - d2 * s0;
    // The denominator is zero when the three points lie on a straight line, which has no vertex.
    // Neighbours can share a Z because af_scan_z_at holds it at the ends of the run.
    if (d0 == 0.0 || d2 == 0.0 || den == 0.0)
        return z[1];
    // For Z 110, 100, 90 with sums 50, 80, 70 the correction is 0.5 * -2000 / -400 = 2.5, giving
    // 97.5, shifted towards the sharper neighbour.
    return z[1] - 0.5 * (d0 * d0 * s2 - d2 * d2 * s0) / den;
}

void af_scan_build_map(AfScan *scan)
{
    const Window &w = scan->window;
    auto *out = static_cast<int32_t *>(scan->map.matrix);
    const int32_t stride = scan->map.window.width;
    for (int32_t r = 0; r < w.height; ++r) {
        for (int32_t c = 0; c < w.width; ++c) {
            const bool rated = scan->contrast_rows[r][c] != 0;
            // Z runs down as the index grows, so the negated index rises with height: frame 12
            // becomes -12. Testing the contrast rather than the index keeps pixels that were
            // sharpest in frame 0.
            out[static_cast<int64_t>(r) * stride + c] = rated ? -scan->index_rows[r][c] : MT_MAP32_NODATA;
        }
    }
}

// The order matters: grabbing and motion stop before the register is written and the buffers are
// freed. The first error is the one returned; later clean-up errors count only if status was still
// 0.
int32_t af_scan_end(AfScan *scan, int32_t status, double *result)
{
    // This is null when the scan never got a motion record; no flag is set then, so none of the
    // motion calls below is reached.
    motionCtrlInfo *mci = scan->mci;
    if (scan->grab_running) {
        fg_stop_acquire(scan->si);
        scan->grab_running = false;
    }
    if (scan->scan_moving) {
        // Z stops short of the scan's far end, where its step cache still says it was sent.
        mc_stop_axis(mci, scan->z);
        scan->scan_moving = false;
    }
    // Done before any move back to the start, so that move does not run at the scan's speed.
    if (int32_t st = af_scan_restore_velocity(scan))
        status = status ? status : st;
    if (status == ERR_AUTO_FOCUS_FAILED && scan->z0_known) {
        // Nothing was rated: Z goes back to where the scan found it, not to a guess.
        mc_ensure_mode(mci, scan->z, MC_MODE_ABSOLUTE);
        af_scan_move_wait(scan, scan->z0);
    }
    // Reports and joystick are popped in the reverse order of their pushes.
    if (scan->report_pushed) {
        int32_t st = mc_pop_pos_report(mci);
        status = status ? status : st;
    }
    if (scan->joystick_pushed) {
        int32_t st = mc_pop_joystick(mci);
        status = status ? status : st;
    }
    // The change is added to what the caller already holds: a start of 1000 and an end of 1012 add
    // 12. A failed clean-up step leaves the result untouched.
    if (status == 0 && result != nullptr)
        *result += scan->final_z - scan->z0;
    mt_free_frame_buf(&scan->fb);
    release(scan->mask);
    release(scan->best_index);
    release(scan->best_contrast);
    release(scan->frame_rows);
    release(scan->mask_rows);
    release(scan->index_rows);
    release(scan->contrast_rows);
    mt_free_map32(&scan->map);
    return status;
}
