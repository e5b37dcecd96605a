// What the two autofocus scans share: the state a scan keeps until its end, the Z start position, the
// focus buffers over the window, the frame loop's key check, the moves of the scan and the clean-up
// that puts everything back whatever happened.
#pragma once

#include <cstdint>

#include "core/framebuf.h"
#include "core/matrix.h"
#include "core/window.h"

struct sysInfo;
struct motionCtrlInfo;

// ---- private to the autofocus files ----

struct AfScan {
    sysInfo *si = nullptr;
    motionCtrlInfo *mci = nullptr;
    uint16_t z = 0;
    double z0 = 0;                  // start position (micro-inches)
    bool z0_known = false;
    bool joystick_pushed = false;
    bool report_pushed = false;
    bool velocity_saved = false;    // the Z velocity register is to be put back
    uint16_t saved_velocity = 0;
    bool scan_moving = false;       // the scan move may still run
    bool grab_running = false;
    double final_z = 0;             // where Z was sent at the end (micro-inches)
    // The scan move as the stage runs it: from the top to the bottom of the range (micro-inches) at
    // the speed its velocity register gives (micro-inches per second), begun at a time of the
    // library's monotonic clock (seconds).
    double run_top = 0;
    double run_bottom = 0;
    double run_speed = 0;
    double run_start = 0;
    // Buffers over the aligned window.
    Window window{};
    mt_frame_buf_t fb{};
    uint8_t *mask = nullptr;
    int32_t *best_index = nullptr;
    uint16_t *best_contrast = nullptr;
    uint8_t **frame_rows = nullptr;
    uint8_t **mask_rows = nullptr;
    int32_t **index_rows = nullptr;
    uint16_t **contrast_rows = nullptr;
    mt_matrix_t map{};
};

// Steps 2 to 4 of a scan: the motion record and its Z axis (the variant's name in the "no z axis"
// line), the joystick and reports saved and off, the start position (Z homed first where the stage
// lets the scan do it).
int32_t af_scan_begin(AfScan *scan, sysInfo *si, const char *name);
// Allocates the frame buffer (one frame of the element size and depth) and the per-pixel arrays over
// scan->window; ERR_NO_MEM.
int32_t af_scan_alloc(AfScan *scan, int32_t elem_size, int32_t elem_res);
// The mask from the frame in the buffer; false when no pixel is lit enough.
bool af_scan_build_mask(AfScan *scan);
// Clears the per-pixel best arrays.
void af_scan_clear_best(AfScan *scan);
// Rates the frame in the buffer as frame `index`.
uint32_t af_scan_rate(AfScan *scan, uint32_t index);
// Moves Z to a position (micro-inches) and waits until it stands.
int32_t af_scan_move_wait(AfScan *scan, double target_uin);
// Sets the scan's Z speed (micro-inches per second), the velocity register saved first. The speed
// the register really gives becomes the scan move's speed: the register holds whole units, so a
// slow scan may run several per cent off the speed asked.
int32_t af_scan_set_speed(AfScan *scan, double uin_per_second);
// Frames over the whole range (micro-inches either side) when Z travels `step` micro-inches a frame;
// 0 when that gives none.
int32_t af_scan_frame_count(double range, double step);
// The library's monotonic clock in seconds: the time of frames and of the scan move.
double af_clock_sec();
// Starts the scan move from where Z stands (the top of the range) down to `bottom`, not waited, and
// notes when it began.
int32_t af_scan_start_run(AfScan *scan, double top, double bottom);
// Where the scan move had Z at a time of af_clock_sec: the top before it began, the bottom once it
// got there.
double af_scan_z_at(const AfScan *scan, double seconds);
// Puts the saved velocity register back.
int32_t af_scan_restore_velocity(AfScan *scan);
// The key-check period of a camera rate: twice the rate in frames, every frame below 0.5 per second.
int32_t af_key_period(double camera_rate);
// Whether the frame loop ends here: *abort when the user asked to stop, else a key press.
bool af_key_check(int32_t frame, int32_t skip, int32_t period, bool *abort);
// Where the contrast peaks near the best rated frame: the vertex of the parabola through the best
// frame (its Z and sum in the middle) and the frames rated just before and after it; the best
// frame's Z when a neighbour is missing or shares its Z. A scan gives it a middle frame sharper than
// the one before and at least as sharp as the one after, Z running one way through the three, so
// the vertex lies between the midpoints of the middle frame and each neighbour.
double af_peak_z(const double z[3], const double sum[3], bool before, bool after);
// The frame-index map from the per-pixel arrays.
void af_scan_build_map(AfScan *scan);
// Step 18: stops what runs, puts the velocity register, joystick and reports back, moves Z back to
// the start after ERR_AUTO_FOCUS_FAILED, adds the Z change to *result on success, frees the buffers.
int32_t af_scan_end(AfScan *scan, int32_t status, double *result);
