// Instrument statements of windows, cursors and frames: the measurement window, cursors on the live
// display, grabbing and copying frames, data copies between console matrices, the frame-buffer file.
#include "console/statements/frame_stmts.h"

#include <string>

#include "analysis/fb_file.h"
#include "analysis/map_util.h"
#include "basic/run_error.h"
#include "basic/tree.h"
#include "basic/value.h"
#include "config/sysinfo.h"
#include "console/symbols/console_data.h"
#include "console/symbols/diag_records.h"
#include "console/startup/host_glue.h"
#include "console/system/data_maps.h"
#include "console/system/inst_checks.h"
#include "console/system/select_system.h"
#include "console/statements/stmt_args.h"
#include "instrument/camera/cursor.h"
#include "core/err.h"
#include "core/framebuf.h"
#include "core/hooks.h"
#include "core/mat_convert.h"
#include "core/matrix.h"
#include "core/util_time.h"
#include "instrument/camera/fg.h"
#include "instrument/ramps/ramp_records.h"
#include "instrument/ramps/rr_slots.h"

namespace {

constexpr uint32_t DEFAULT_COLOUR = 255;

// The grab (or view) frame: {0, 0, size / factor}. A factor below 1 (BASIC can assign one) leaves no
// frame to place a window in.
// A window's corner and size are 16-bit fields.
int16_t short_arg(TreeNode *arg)
{
    return static_cast<int16_t>(StmtIntIn(arg, INT16_MIN, INT16_MAX));
}

Window frame_window(wn_point_t size, uint8_t factor)
{
    if (factor < 1)
        RunError(BE_RANGE, "Improper window");
    return Window{0, 0, static_cast<int16_t>(size.x / factor), static_cast<int16_t>(size.y / factor)};
}

Window grab_window()
{
    return frame_window(sip->grabSize, sip->grabUnder);
}

Window view_window()
{
    return frame_window(sip->viewSize, sip->viewUnder);
}

void require_proper(const Window &w, const Window &frame)
{
    int relation = wn_relation(&w, &frame);
    if ((relation != WN_INSIDE && relation != WN_EQUAL) || w.width < 1 || w.height < 1)
        RunError(BE_RANGE, "Improper window");
}

bool ramp_selected()
{
    return sip->rampIndex >= 0;
}

// The selected ramp's entry; a selection past the list is refused before anything changes.
rampInfo *selected_ramp()
{
    if (sip->rampIndex >= sip->nRamps || sip->rampInfo == nullptr)
        RunError(BE_RANGE, "si.rampIndex = %d is out of range", sip->rampIndex);
    return &sip->rampInfo[sip->rampIndex];
}

// The grab camera's pixel format into gl.fb_mat, and the buffer sized for the window's frames.
void size_frame_buffer()
{
    int mode = sip->grabCameraSel < SI_CAMERA_MODES ? sip->grabCameraSel : 0;
    int32_t bytes = sip->modeBytesPerPixel[mode];
    int32_t bits = sip->modeResolution[mode];
    gl_fb_mat.elem_size = static_cast<uint32_t>(bytes > 0 ? bytes : 1);
    gl_fb_mat.elem_res = static_cast<uint32_t>(bits > 0 ? bits : 8);
    CheckLibError(mt_resize_fb(&gl_fb_mat, &di.window, static_cast<uint32_t>(di.nFrames), 0));
}

void show_window_cursor()
{
    CheckLibError(cursor_draw_rect(sip, &di.window, 1, DEFAULT_COLOUR));
    di.windowShown = CURSOR_RECT;
    di.shownWindow = di.window;
}

void exec_window(TreeNode *node)
{
    CheckSysBoard();
    TreeNode *first = StmtChild(node, 0);
    if (first == nullptr) {
        Window grab = grab_window();
        u_print_hook("current window:  x = %4d  y = %4d  w = %4d  h = %4d\n", di.window.x, di.window.y,
                     di.window.width, di.window.height);
        u_print_hook("maximum window:  x = %4d  y = %4d  w = %4d  h = %4d\n", grab.x, grab.y, grab.width,
                     grab.height);
        return;
    }
    if (first->op == OP_DEFAULT) {
        di.window = grab_window();
    } else {
        Window w = {short_arg(first), short_arg(StmtChild(node, 1)), short_arg(StmtChild(node, 2)),
                    short_arg(StmtChild(node, 3))};
        require_proper(w, grab_window());
        di.window = w;
    }
    show_window_cursor();
}

uint32_t colour_arg(TreeNode *arg)
{
    return StmtOmitted(arg) ? DEFAULT_COLOUR : static_cast<uint32_t>(StmtInt(arg));
}

// cursor angle position [value]: a line across the displayed frame.
void exec_cursor_line(TreeNode *node)
{
    CheckSysBoard();
    int32_t angle = StmtInt(StmtChild(node, 0));
    int32_t position = StmtInt(StmtChild(node, 1));
    uint32_t colour = colour_arg(StmtChild(node, 2));
    Window frame = sip->grabLive ? view_window() : grab_window();
    int32_t xmax = frame.width - 1;
    int32_t ymax = frame.height - 1;
    int32_t m = xmax < ymax ? xmax : ymax;
    switch (angle) {
    case 0:
        cursor_draw_line(sip, 0, position, xmax, position, colour);
        break;
    case 90:
        cursor_draw_line(sip, position, 0, position, ymax, colour);
        break;
    case 45:
        cursor_draw_line(sip, 0, 0, m, m, colour);
        break;
    case -45:
        cursor_draw_line(sip, m, 0, 0, m, colour);
        break;
    default:
        break;
    }
}

// cursor circ|rect x y w h [value]
void exec_cursor_shape(TreeNode *node)
{
    CheckSysBoard();
    uint32_t shape = node->args[0].integer == OP_CIRC ? CURSOR_CIRCLE : CURSOR_RECT;
    Window w = {short_arg(StmtChild(node, 1)), short_arg(StmtChild(node, 2)), short_arg(StmtChild(node, 3)),
                short_arg(StmtChild(node, 4))};
    uint32_t colour = colour_arg(StmtChild(node, 5));
    CheckLibError(cursor_draw(sip, &w, shape, colour));
    di.windowShown = shape;
    di.shownWindow = w;
}

void exec_cursor_clear()
{
    CheckSysBoard();
    fg_clear_overlay(sip);
    di.windowShown = CURSOR_NONE;
}

void exec_test_ram(uint32_t op, TreeNode *node)
{
    CheckSysBoard();
    TreeNode *arg = StmtChild(node, 0);
    if (!StmtOmitted(arg))
        StmtInt(arg);
    if (op == OP_TEST_CURSOR_RAM) {
        fg_clear_overlay(sip);
        di.windowShown = CURSOR_NONE;
    }
}

bool fb_has_frames(const mt_frame_buf_t *fb)
{
    return fb != nullptr && fb->matrix != nullptr && fb->n_blocks > 0;
}

// A frame buffer that a failed grab or copy sized, or partly filled, holds no data afterwards: the
// steps that read it then say there is none instead of taking what memory held. The descriptor
// keeps its size.
[[noreturn]] void empty_frames_and_refuse(const char *message)
{
    mt_free_fb(&gl_fb_mat);
    RunError(BE_RANGE, "%s", message);
}

void check_frames_filled(int32_t status)
{
    if (status == NO_ERROR)
        return;
    mt_free_fb(&gl_fb_mat);
    CheckLibError(status);
}

// grab wait: starts grabbing di.nFrames frames of di.window.
void exec_grab(TreeNode *node)
{
    CheckSysBoard();
    rampInfo *ramp = nullptr;
    if (ramp_selected()) {
        CheckSysType();
        ramp = selected_ramp();
    }
    int32_t wait = StmtInt(StmtChild(node, 0));
    require_proper(di.window, grab_window());
    size_frame_buffer();
    if (sip->grabLive) {
        liveBeforeGrab = 1;
        fg_grab_live(sip, 0);
    }
    if (ramp != nullptr) {
        if (wait != 0)
            empty_frames_and_refuse("Cannot wait when ramp starts grab");
        if (ramp->slot == RAMP_SLOT_NONE)
            empty_frames_and_refuse("Ramp selected by si.rampIndex not loaded");
        int64_t seconds = 0, micro = 0;
        u_get_time(&seconds, &micro);
        ramp->lastUsed = seconds;
        sip->grabSkip = static_cast<uint8_t>(ramp->rh.grabSkip & 0xFF);
        fg_set_trigger(sip, 1);
    } else {
        fg_set_trigger(sip, 2);
    }
    check_frames_filled(fg_grab_frames(sip, static_cast<uint32_t>(di.nFrames), static_cast<uint32_t>(wait)));
}

// copy grab: collects the frames of the last grab, each into its own frame of gl.fb_mat, then stops
// the acquisition and restores live video before it reports any failure. The grab sized the buffer
// for the frames it started: those are the frames collected, whatever di.nFrames says since.
void exec_copy_grab()
{
    CheckSysBoard();
    if (gl_fb_mat.elem_size != 1 && gl_fb_mat.elem_size != 2)
        CheckLibError(ERR_PARAM_OUT_OF_RANGE);
    bool ramp = ramp_selected();
    if (ramp)
        CheckSysType();
    // A refused grab or a failed copy leaves the buffer without frames: no grab is in progress.
    bool grabbing = fb_has_frames(&gl_fb_mat);
    bool in_list = !ramp || (sip->rampInfo != nullptr && sip->rampIndex < sip->nRamps);
    int32_t status = 0;
    const int64_t started = grabbing ? gl_fb_mat.n_blocks : 0;
    for (int32_t f = 0; in_list && f < started && status == 0; ++f)
        status = fg_copy_frame(sip, &gl_fb_mat, f, 0);
    if (ramp)
        rr_wait_ramp_done(sip, 1);
    fg_stop_acquire(sip);
    if (liveBeforeGrab) {
        fg_grab_live(sip, 1);
        liveBeforeGrab = 0;
    }
    if (!grabbing)
        RunError(BE_RANGE, "No grab in progress");
    if (!in_list) {
        mt_free_fb(&gl_fb_mat);
        RunError(BE_RANGE, "si.rampIndex = %d is out of range", sip->rampIndex);
    }
    check_frames_filled(status);
}

// A descriptor of one frame of gl.fb_mat, for the live copy.
mt_frame_buf_t one_frame(int32_t f)
{
    mt_frame_buf_t copy = gl_fb_mat;
    copy.matrix = mt_fb_frame(&gl_fb_mat, f);
    copy.frame_ptrs = nullptr;
    copy.per_frame = 0;
    copy.n_blocks = 1;
    copy.n_buckets = 1;
    copy.size = copy.blocksize;
    return copy;
}

// copy live: frames of the live display into gl.fb_mat.
void exec_copy_live()
{
    CheckSysBoard();
    if (!sip->grabLive)
        RunError(BE_RANGE, "Grabbing must be live");
    require_proper(di.window, view_window());
    size_frame_buffer();
    for (int32_t f = 0; f < di.nFrames && static_cast<uint32_t>(f) < gl_fb_mat.n_blocks; ++f) {
        mt_frame_buf_t copy = one_frame(f);
        check_frames_filled(fg_copy_fb(sip, &copy));
    }
}

void exec_copy_frames(TreeNode *node)
{
    TreeNode *which = StmtChild(node, 0);
    if (which != nullptr && which->op == OP_LIVE)
        exec_copy_live();
    else
        exec_copy_grab();
}

// copy source target between console matrices. A copy that fails after its target was sized leaves
// the target without data. A map copied from another keeps the resolution that one was made with;
// one copied from frames is made with the present di.phaseRes.
void exec_copy_data(TreeNode *node)
{
    const char *source_name = node->args[0].text;
    const char *target_name = node->args[1].text;
    uint32_t source_type = 0, target_type = 0;
    void *source = LookupDataSymbol(source_name, T_ANY, &source_type);
    void *target = LookupDataSymbol(target_name, T_ANY, &target_type);
    auto *target_mat = static_cast<mt_matrix_t *>(target);
    if (source_type == T_DATA_MAT && target_type == T_DATA_MAT) {
        auto *src = static_cast<const mt_matrix_t *>(source);
        if (src->matrix == nullptr)
            RunError(BE_RANGE, "No data to copy");
        CheckMapFilled(target_mat, mt_resize_map32(target_mat, &src->window, 1));
        CheckMapFilled(target_mat, mt_copy_map32(src, target_mat));
        SetMapPhaseRes(target_mat, MapPhaseRes(src));
    } else if (source_type == T_FRAMEBUF_MAT && target_type == T_INTENS_MAT) {
        auto *src = static_cast<const mt_frame_buf_t *>(source);
        if (!fb_has_frames(src))
            RunError(BE_RANGE, "No data to copy");
        if (target_mat == &gl_ac_mat)
            ++gl_ac_acquisitions;
        CheckLibError(mt_resize_intens(target_mat, &src->stored, src->n_buckets, 1));
        int32_t status = mt_frame_to_intens(src, target_mat, 1);
        if (status != NO_ERROR)
            mt_free_intens(target_mat);
        CheckLibError(status);
    } else if (source_type == T_FRAMEBUF_MAT && target_type == T_DATA_MAT) {
        auto *src = static_cast<const mt_frame_buf_t *>(source);
        if (!fb_has_frames(src))
            RunError(BE_RANGE, "No data to copy");
        CheckMapFilled(target_mat, mt_resize_map32(target_mat, &src->stored, 1));
        CheckMapFilled(target_mat, mt_copy_fb_frame_to_map(src, 0, 0, target_mat));
        SetMapPhaseRes(target_mat, di.phaseRes);
    } else if (source_type == T_INTENS_MAT && target_type == T_DATA_MAT) {
        auto *src = static_cast<const mt_matrix_t *>(source);
        if (src->matrix == nullptr)
            RunError(BE_RANGE, "No data to copy");
        CheckMapFilled(target_mat, mt_resize_map32(target_mat, &src->window, 1));
        CheckMapFilled(target_mat, mt_copy_intens_frame_to_map(src, 0, 0, target_mat));
        SetMapPhaseRes(target_mat, di.phaseRes);
    } else {
        RunError(BE_RANGE, "Cannot copy %s to %s", TypeName(source_type), TypeName(target_type));
    }
}

// write grab [file]
void exec_write_grab(TreeNode *node)
{
    if (!fb_has_frames(&gl_fb_mat))
        RunError(BE_RANGE, "No grabbed data");
    TreeNode *arg = StmtChild(node, 0);
    std::string name;
    if (!StmtOmitted(arg))
        name = StmtString(arg);
    if (name.empty())
        name = "data.fb";
    u_print_hook("Writing fb_mat file %s\n", name.c_str());
    CheckLibError(fb_write_file(name.c_str(), &gl_fb_mat));
}

}  // namespace

int ExecFrameStmt(TreeNode *node)
{
    switch (node->op) {
    case OP_WINDOW:
        exec_window(node);
        return 1;
    case OP_CURSOR_CLEAR:
        exec_cursor_clear();
        return 1;
    case OP_CURSOR_LINE:
        exec_cursor_line(node);
        return 1;
    case OP_CURSOR_SHAPE:
        exec_cursor_shape(node);
        return 1;
    case OP_TEST_CURSOR_RAM:
    case OP_TEST_DATA_RAM:
        exec_test_ram(node->op, node);
        return 1;
    case OP_GRAB_EXPR:
    case OP_COPY_FRAMES:
        // Refused before it sized the buffer, a grab or frame copy leaves no frames either: `copy
        // grab` then finds no grab in progress instead of asking the camera for frames of a grab never
        // started, and no copy takes the last grab's frames for this one's.
        try {
            if (node->op == OP_GRAB_EXPR)
                exec_grab(node);
            else
                exec_copy_frames(node);
        } catch (...) {
            mt_free_fb(&gl_fb_mat);
            throw;
        }
        return 1;
    case OP_COPY_DATA:
        exec_copy_data(node);
        return 1;
    case OP_WRITE_GRAB:
        exec_write_grab(node);
        return 1;
    default:
        return 0;
    }
}
