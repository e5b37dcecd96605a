// The frame-grabber facade's operations that forward to the acquisition-manager layer.
#include <cstring>

#include "config/sysinfo.h"
#include "instrument/camera/cursor.h"
#include "instrument/camera/acq_mgr.h"
#include "instrument/acquire/can_agc.h"
#include "instrument/camera/fg.h"
#include "instrument/camera/pl_layer.h"
#include "instrument/camera/qs_ld.h"

namespace {

// Passes facade calls on to the acquisition-manager layer, most of them argument for argument.
// What it adds is the order of shutdown and restart, one request builder shared by the three
// on-board readers, and two hook functions that carry the cursor code's blocks to the display. The
// cursor code knows only the hook pointers, so fg_install_hooks has to run before a cursor can be
// drawn or cleared.
void clear_overlay_hook(sysInfo *si)
{
    fg_clear_overlay(si);
}

void graphics_hook(const cursor_block_t *block)
{
    pl_graphics_cmd_t cmd;
    // The copy below is byte for byte, so both block types must keep the same size and word order;
    // the assertion catches a change in size. The local copy is needed because pl_graphics_command
    // takes a pointer to non-const.
    static_assert(sizeof cmd == sizeof *block);
    std::memcpy(&cmd, block, sizeof cmd);
    pl_graphics_command(&cmd);
}

// Builds the request for all three result kinds, which differ only in the kind passed. The value
// argument becomes the timeout in milliseconds, and fields not set here stay zero.
int32_t read_onboard(sysInfo *si, int32_t kind, const Window *w, void *dest, int32_t value)
{
    pl_read_req_t request = {};
    request.kind = kind;
    request.timeout_ms = value;
    // A null window is accepted and asks for 0 by 0. Only the size is passed on, not the window's
    // position.
    request.width = w != nullptr ? w->width : 0;
    request.height = w != nullptr ? w->height : 0;
    request.count = 1;
    request.dest = dest;
    return pl_read_onboard_result(si, &request);
}

}  // namespace

int32_t fg_init(uint32_t, const char *cal_file, uint8_t flag)
{
    // The slot is fixed at 1, as in fg_init_from and fg_reinit.
    return acq_mgrinit(1, cal_file, flag);
}

int32_t fg_init_from(const sb_cal_file_t *cal)
{
    return acq_mgrinit_from(1, cal);
}

void fg_done(sysInfo *si)
{
    // Gain control and the live-display module are stopped while the library is still loaded.
    // acq_mgrclose unloads it and lets the lock go, so it comes last.
    can_agc_stop(si);
    qs_ld_done();
    acq_mgrclose(si);
}

int32_t fg_reinit(sysInfo *si)
{
    // Same shutdown order as fg_done; the start-up below then takes the lock and loads the library
    // afresh.
    can_agc_stop(si);
    qs_ld_done();
    acq_mgrclose(si);
    // The null name selects the default calibration file. This start-up always fills record 0,
    // whichever record was passed in.
    int32_t status = acq_mgrinit(1, nullptr, 1);
    // Live video is restarted only for record 0, the one just brought up; for another record the
    // start-up status is returned alone.
    if (status == 0 && si == &si_records[0])
        status = pl_set_live(si, 1);
    return status;
}

int32_t fg_camera_sel(sysInfo *si, int32_t selector) { return pl_set_camera_mode(si, selector); }
int32_t fg_grab_live(sysInfo *si, uint32_t on) { return pl_set_live(si, on); }
int32_t fg_grab_frames(sysInfo *si, uint32_t count, uint32_t wait) { return pl_grab_frames(si, count, wait); }
void fg_stop_acquire(sysInfo *si) { pl_stop_acquire(si); }
int32_t fg_copy_fb(sysInfo *si, mt_frame_buf_t *fb) { return pl_copy_fb(si, fb); }

int32_t fg_copy_frame(sysInfo *si, mt_frame_buf_t *fb, int32_t frame, uint32_t seconds)
{
    return pl_copy_frame(si, fb, frame, seconds);
}

int32_t fg_set_sampling(sysInfo *si, pl_sampling_t *current, pl_sampling_t *requested, uint32_t *factor,
                        uint8_t *changed)
{
    return pl_set_sampling(si, current, requested, factor, changed);
}

bool fg_mode_unchanged(const sysInfo *si) { return pl_mode_unchanged(si); }
int32_t fg_restore_mode(sysInfo *si) { return pl_restore_mode(si); }
int32_t fg_select_input(sysInfo *si, int32_t camera) { return pl_select_input(si, camera); }
int32_t fg_camera_setup(sysInfo *si, uint32_t live) { return pl_camera_setup(si, live); }
bool fg_invert_xy() { return pl_invert_xy(); }
bool fg_display_is_portrait(const sysInfo *si) { return pl_display_is_portrait(si); }
int32_t fg_abort(sysInfo *si) { return pl_abort(si); }
void fg_display_size(const sysInfo *si, int16_t *size) { pl_display_size(si, size); }
void fg_clear_overlay(sysInfo *si) { pl_clear_overlay(si); }
void fg_clear_rect(sysInfo *si, const Window *w) { pl_clear_rect(si, w); }
void fg_graphics_command(pl_graphics_cmd_t *cmd) { pl_graphics_command(cmd); }

int32_t fg_start_onboard_proc(sysInfo *si, int32_t argument, int32_t count, Window *window, void **handle)
{
    return pl_start_onboard_proc(si, argument, count, window, handle);
}

int32_t fg_read_onboard_result_5(sysInfo *si, const Window *w, void *dest, int32_t value)
{
    // Kinds 5, 6 and 7 share the same path, so a change to the request belongs in read_onboard.
    return read_onboard(si, PL_READ_ONBOARD_5, w, dest, value);
}

int32_t fg_read_onboard_result_6(sysInfo *si, const Window *w, void *dest, int32_t value)
{
    return read_onboard(si, PL_READ_ONBOARD_6, w, dest, value);
}

int32_t fg_read_onboard_result_7(sysInfo *si, const Window *w, void *dest, int32_t value)
{
    return read_onboard(si, PL_READ_ONBOARD_7, w, dest, value);
}

void fg_install_hooks()
{
    // Plain pointer assignments: calling this again stores the same functions and does no harm.
    cursor_clear_overlay_hook = clear_overlay_hook;
    cursor_graphics_hook = graphics_hook;
}
