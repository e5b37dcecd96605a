// Static gain control: sets the light level for one static frame by bisection on its histogram.
#include <cmath>

#include "analysis/map_stats.h"
#include "config/cb_bad_info.h"
#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "core/window.h"
#include "instrument/acquire/ac_acquire.h"
#include "instrument/acquire/ac_llc.h"
#include "instrument/acquire/ag_gain.h"
#include "instrument/acquire/ag_static.h"
#include "instrument/camera/fg.h"

namespace {

// Must stay below HIGH_FRACTION: the frame is accepted when its top lies from target to high, and
// the cap keeps that band from closing when 100 percent is asked for.
constexpr double MAX_TARGET_PCNT = 96.0;
constexpr double HIGH_FRACTION = 0.98;
constexpr int32_t MAX_ADJUSTMENTS = 99;
constexpr int64_t SETTLE_MS = 100;
// Frames hold one or two bytes a pixel: a histogram of more bins than 16 bits give has no use.
constexpr int32_t MAX_BITS = 16;

// Whether the mask selects the pixel: inside its window, and its byte has one of the mask's bits.
bool selects(const mt_matrix_t *mask, int16_t x, int16_t y)
{
    const Window &w = mask->window;
    // This test has to come first, because the pixel address below is only meaningful for a point
    // inside the mask's own window.
    if (x < w.x || y < w.y || x >= w.x + w.width || y >= w.y + w.height)
        return false;
    return (*wn_pixel_ptr_mask8(mask, wn_point_t{x, y}) & mask->bits) != 0;
}

// Adds the selected pixels of the frame's window to the histogram.
template <typename Pixel>
int32_t tally(const mt_frame_buf_t *fb, const mt_matrix_t *mask, const mt_matrix_t *bad_mask, uint32_t *hist,
              uint32_t full_scale)
{
    const Window &w = fb->window;
    const Window &st = fb->stored;
    const auto *frame = reinterpret_cast<const Pixel *>(mt_fb_frame(fb, 0));
    for (int32_t r = 0; r < w.height; ++r) {
        auto y = static_cast<int16_t>(w.y + r);
        // The window is addressed relative to the stored area. With the stored area at (8, 4), 100
        // pixels wide, and the window at (10, 5), the first row starts at element 1 * 100 + 2 =
        // 102.
        const Pixel *row = frame + static_cast<ptrdiff_t>(y - st.y) * st.width + (w.x - st.x);
        for (int32_t c = 0; c < w.width; ++c) {
            auto x = static_cast<int16_t>(w.x + c);
            if (mask != nullptr && !selects(mask, x, y))
                continue;
            if (bad_mask != nullptr && !selects(bad_mask, x, y))
                continue;
            uint32_t v = row[c];
            // The histogram has full_scale + 1 bins, so a larger value would be counted past its
            // end. Pixels the masks reject are skipped before this point and cannot fail the
            // frame.
            if (v > full_scale)
                return ERR_INVALID_INTENSITY_DATA_VALUE;
            hist[v] += 1;
        }
    }
    return NO_ERROR;
}

// The real probe: the light set through the light-level control, the frame from the camera.
struct Probe {
    sysInfo *si;
    mt_frame_buf_t *fb;
    const mt_matrix_t *mask;
    const mt_matrix_t *bad_mask;
    int32_t n_sat_skip;
    uint32_t full_scale;
    uint32_t high;
    uint32_t target;
};

// Adapter between ag_static_bisect and the hardware. With set false it measures at the present
// light level; otherwise the new level is set and waited for first, so that the frame does not
// show the old one. Only the verdict goes back; mean and top are dropped.
int32_t probe_camera(void *arg, bool set, double pcnt, int32_t *verdict)
{
    auto *p = static_cast<Probe *>(arg);
    if (set) {
        if (int32_t status = ac_llc_set_pcnt(p->si, static_cast<float>(pcnt), 1))
            return status;
        if (int32_t status = ac_llc_wait(p->si))
            return status;
    }
    int32_t mean = 0, top = 0, spare = 0;
    return ag_static_check(p->si, p->fb, p->mask, p->bad_mask, p->n_sat_skip, p->full_scale, p->high, p->target,
                           &mean, &top, &spare, verdict);
}

int32_t run(sysInfo *si, const mt_matrix_t *mask, double target_pct, int32_t n_sat_skip, mt_frame_buf_t *fb,
            const ag_static_state_t *state)
{
    // A negative tolerance would make every frame too bright.
    if (!(target_pct >= 0.0 && target_pct <= 100.0) || n_sat_skip < 0)
        return ERR_PARAM_OUT_OF_RANGE;
    if (fb->elem_res < 1) {
        u_print_hook("ag_static_agc: frame buffer data resolution not specified\n");
        return ERR_PARAM_OUT_OF_RANGE;
    }
    // Initialised by position, so the order of the fields in Probe matters. The two zeros are high
    // and target, which ag_static_levels fills in the next statement, before any probe runs.
    Probe probe{si, fb, mask, state->bad_mask, n_sat_skip, mt_fb_full_scale(fb), 0, 0};
    if (int32_t status = ag_static_levels(target_pct, probe.full_scale, &probe.target, &probe.high))
        return status;
    float min_step = 0.0f, now = 0.0f;
    ac_llc_step_pcnt(si, &min_step);
    ac_llc_get_pcnt(si, &now);
    return ag_static_bisect(now, min_step, probe_camera, &probe);
}

}  // namespace

int32_t ag_static_levels(double target_pct, uint32_t full_scale, uint32_t *target, uint32_t *high)
{
    // Written as a negated range so that NaN is refused too.
    if (!(target_pct >= 0.0 && target_pct <= 100.0))
        return ERR_PARAM_OUT_OF_RANGE;
    if (target_pct > MAX_TARGET_PCNT)
        target_pct = MAX_TARGET_PCNT;
    // Both levels are rounded to the nearest count. For full_scale 255 and a request of 100
    // percent, capped to 96, target is 244.8 rounded to 245 and high is 249.9 rounded to 250, so a
    // top of 245 to 250 passes.
    double full = full_scale;
    *target = static_cast<uint32_t>(std::floor(target_pct / 100.0 * full + 0.5));
    *high = static_cast<uint32_t>(std::floor(HIGH_FRACTION * full + 0.5));
    return NO_ERROR;
}

// Finds the brightest value left after dropping the n_sat_skip brightest pixels, and takes the
// dropped ones out of hist. With 3 pixels at 255, 10 at 254 and a skip of 5, bin 255 is emptied,
// bin 254 falls to 8 and 254 is returned. Bin 0 is not examined: 0 is the answer when no brighter
// pixel remains.
uint32_t ag_static_top(uint32_t *hist, uint32_t full_scale, int32_t n_sat_skip)
{
    int64_t tolerance = n_sat_skip;
    for (uint32_t bin = full_scale; bin >= 1; --bin) {
        if (hist[bin] > tolerance) {
            hist[bin] -= static_cast<uint32_t>(tolerance);
            return bin;
        }
        tolerance -= hist[bin];
        hist[bin] = 0;
    }
    return 0;
}

int32_t ag_static_mean(const uint32_t *hist, uint32_t full_scale)
{
    // 64 bits are needed: 70000 pixels at 65535 already overflow a 32-bit sum.
    uint64_t weighted = 0, count = 0;
    for (uint32_t bin = 0; bin <= full_scale; ++bin) {
        weighted += static_cast<uint64_t>(bin) * hist[bin];
        count += hist[bin];
    }
    // Happens when the masks select nothing or every counted pixel was skipped; it avoids a
    // division by zero.
    if (count == 0)
        return 0;
    return static_cast<int32_t>(std::floor(static_cast<double>(weighted) / static_cast<double>(count) + 0.5));
}

int32_t ag_static_measure(const mt_frame_buf_t *fb, const mt_matrix_t *mask, const mt_matrix_t *bad_mask,
                          int32_t n_sat_skip, uint32_t full_scale, uint32_t high, uint32_t target, int32_t *mean,
                          int32_t *top, int32_t *verdict)
{
    // The limit on full_scale keeps the histogram to at most 65536 bins.
    if (fb == nullptr || fb->matrix == nullptr || fb->n_blocks < 1 || full_scale > (1u << MAX_BITS) - 1)
        return ERR_INVALID_PARAM;
    auto *hist = static_cast<uint32_t *>(u_calloc_hook(static_cast<size_t>(full_scale) + 1, sizeof(uint32_t)));
    if (hist == nullptr) {
        u_print_hook("Error ag_static_check: Cannot allocate hist_intens\n ");
        return ERR_NO_MEM;
    }
    int32_t status = fb->elem_size == 1 ? tally<uint8_t>(fb, mask, bad_mask, hist, full_scale)
                                        : tally<uint16_t>(fb, mask, bad_mask, hist, full_scale);
    if (status == NO_ERROR) {
        // The top must be taken before the mean, since it removes the skipped pixels from hist;
        // the mean then covers only the remaining ones.
        uint32_t t = ag_static_top(hist, full_scale, n_sat_skip);
        *mean = ag_static_mean(hist, full_scale);
        *top = static_cast<int32_t>(t);
        *verdict = t < target ? AG_STATIC_TOO_DIM : t > high ? AG_STATIC_TOO_BRIGHT : AG_STATIC_GOOD;
    }
    u_free_hook(hist);
    return status;
}

int32_t ag_static_check(sysInfo *si, mt_frame_buf_t *fb, const mt_matrix_t *mask, const mt_matrix_t *bad_mask,
                        int32_t n_sat_skip, uint32_t full_scale, uint32_t high, uint32_t target, int32_t *mean,
                        int32_t *top, int32_t *spare, int32_t *verdict)
{
    *spare = 0;
    // The wait precedes every frame, including the first one, which is measured without a light
    // change.
    u_sleep_ms(SETTLE_MS);
    // When not live, one frame is grabbed and then copied into fb; when live, fb is filled from
    // the running acquisition without a grab here.
    if (!si->grabLive) {
        if (int32_t status = fg_grab_frames(si, 1, 0))
            return status;
        if (int32_t status = fg_copy_frame(si, fb, 0, 0))
            return status;
    } else if (int32_t status = fg_copy_fb(si, fb)) {
        return status;
    }
    return ag_static_measure(fb, mask, bad_mask, n_sat_skip, full_scale, high, target, mean, top, verdict);
}

// Prepares the frame buffer, grab mode and bad-pixel mask. An early failure can leave fb as it was
// passed in, and ag_static_cleanup still frees it, so the caller has to hand in a zeroed buffer.
int32_t ag_static_setup(sysInfo *si, uint8_t allow_grab, mt_frame_buf_t *fb, const mt_matrix_t *mask,
                        ag_static_state_t *state)
{
    *state = ag_static_state_t{};
    if (si->grabLive && allow_grab) {
        if (int32_t status = fg_set_grab_mode(si, 1, &state->saved_mode, &state->saved_under))
            return status;
        // Set only once the switch has succeeded, so cleanup never restores a mode that was not
        // saved.
        state->switched = 1;
    }
    Window window{};
    if (int32_t status = ac_full_area(si, &window))
        return status;
    // The mask has to cover exactly the full camera area. The comparison comes before
    // mt_valid_extent8, which receives window by address; that window then sizes the frame buffer.
    if (mask != nullptr) {
        if (mask->matrix == nullptr || wn_relation(&mask->window, &window) != WN_EQUAL) {
            u_print_hook("ag_static_agc: camera and mask windows mismatched\n");
            return ERR_INVALID_PARAM;
        }
        if (int32_t status = mt_valid_extent8(mask, nullptr, &window))
            return status;
    }
    int mode = si->grabCameraSel < SI_CAMERA_MODES ? si->grabCameraSel : 0;
    int32_t bytes = si->modeBytesPerPixel[mode];
    int32_t bits = si->modeResolution[mode];
    mt_init_fb(fb);
    // With no resolution given, nothing is allocated and setup still succeeds; run then refuses a
    // buffer whose elem_res is below 1.
    if (bits >= 1) {
        if (bits > MAX_BITS)
            return ERR_PARAM_OUT_OF_RANGE;
        if (int32_t status = mt_alloc_frame_buf(fb, &window, 1, bytes, bits))
            return status;
    }
    if (si->cameraBpix) {
        if (int32_t status = cb_mgr_build_mask(si))
            return status;
        // The mask is borrowed from its manager and not freed by cleanup. A null bad_mask means
        // that no pixels are excluded on its account.
        const mt_matrix_t *bad = cb_mgr_get_mask();
        if (bad != nullptr && bad->matrix != nullptr)
            state->bad_mask = bad;
    }
    return NO_ERROR;
}

int32_t ag_static_cleanup(sysInfo *si, mt_frame_buf_t *fb, const ag_static_state_t *state)
{
    mt_free_fb(fb);
    if (!state->switched)
        return NO_ERROR;
    // Copies are needed because fg_set_grab_mode takes pointers to non-const values and state is
    // const here.
    uint32_t mode = state->saved_mode, under = state->saved_under;
    return fg_set_grab_mode(si, 0, &mode, &under);
}

// Searches for a light level p in percent, halving the step after each probe. From 40, too dim:
// the step is 30 and 70 is tried; too bright there gives a step of 15 and 55, then too dim gives
// 7.5 and 62.5. Running out of range while too dim counts as success, at the brightest light
// reached; while too bright it is ERR_AC_CANT_AGC.
int32_t ag_static_bisect(double p, double min_step, ag_static_probe_fn probe, void *arg)
{
    int32_t verdict = AG_STATIC_GOOD;
    if (int32_t status = probe(arg, false, p, &verdict))
        return status;
    if (verdict == AG_STATIC_GOOD)
        return NO_ERROR;
    double step;
    if (verdict == AG_STATIC_TOO_BRIGHT) {
        step = p / 2.0;
        if (step < min_step)
            return ERR_AC_CANT_AGC;
        p -= step;
    } else {
        step = (100.0 - p) / 2.0;
        if (step < min_step)
            return NO_ERROR;
        p += step;
    }
    for (int32_t adjustments = 1;; ++adjustments) {
        if (int32_t status = probe(arg, true, p, &verdict))
            return status;
        step /= 2.0;
        if (verdict == AG_STATIC_GOOD)
            return NO_ERROR;
        if (verdict == AG_STATIC_TOO_BRIGHT) {
            p -= step;
            if (p < 0.0)
                return ERR_AC_CANT_AGC;
        } else {
            p += step;
            if (p > 100.0)
                return NO_ERROR;
        }
        // Still too bright one light step from where it was: the target cannot be reached.
        if (step < min_step)
            return verdict == AG_STATIC_TOO_BRIGHT ? ERR_AC_CANT_AGC : NO_ERROR;
        // Ends the loop when min_step is 0, as step can then never fall below it.
        if (adjustments >= MAX_ADJUSTMENTS)
            return NO_ERROR;
    }
}

int32_t ag_static_agc(sysInfo *si, uint8_t allow_grab, const mt_matrix_t *mask, double target_pct, int32_t n_sat_skip)
{
    if (si == nullptr || !si->exists)
        return ERR_SYS_INFO_NOT_AVAIL;
    if (int32_t status = ac_llc_mode(si, LLC_MANUAL))
        return status;
    // Without live acquisition or permission to grab there is no source of frames.
    if (!si->grabLive && !allow_grab)
        return ERR_INVALID_PARAM;
    mt_frame_buf_t fb{};
    ag_static_state_t state{};
    int32_t status = ag_static_setup(si, allow_grab, &fb, mask, &state);
    if (status == NO_ERROR)
        status = run(si, mask, target_pct, n_sat_skip, &fb, &state);
    // Runs even when setup failed, as the grab mode may already have been switched. An earlier
    // error takes precedence over one from restoring.
    int32_t restored = ag_static_cleanup(si, &fb, &state);
    return status != NO_ERROR ? status : restored;
}
