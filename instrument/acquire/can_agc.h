// The CAN automatic gain control: on CAN instruments whose light is set by the ND wheel of the
// focus & ND wheel node, a worker thread grabs live frames and moves the wheel until the brightest
// 100 pixels begin at the selected light's target. The main thread starts, stops and (counted)
// suspends it; every line it prints is time-stamped.
#pragma once

#include <cstdint>

struct sysInfo;
struct mt_frame_buf_t;

// Whether the CAN gain control applies to the record's system: a CAN board, one of the HVT, Arden
// PH, RDX, TFXSI, WsHvt and TRU CAN systems, and the focus & ND wheel node configured.
bool can_agc_applicable(const sysInfo *si);
// Creates the stop event once; clears the active and requested modes and the suspend count.
int32_t can_agc_init();
// Starts the thread in an automatic mode (LLC_AUTO or LLC_AUTO_HI) when live video is on and
// nothing suspends it; otherwise the mode is kept for the resume. Callers stop a running thread first.
int32_t can_agc_start(sysInfo *si, uint32_t mode);
// Resets the stop event and starts the thread.
int32_t can_agc_start_thread(sysInfo *si);
// Sets the stop event and waits at most 5 s for the thread; a thread that did not end stays known.
int32_t can_agc_stop_thread();
// Stops the thread when it runs and reads the wheel's level into the selected light; clears the
// modes and keeps the suspend count. 0 or a status.
int32_t can_agc_stop(sysInfo *si);
// Counted suspend (1) or resume (0); 0 or a status.
int32_t can_agc_suspend(sysInfo *si, uint8_t suspend);
// Stops a running thread and closes the stop event (CAN power-off).
int32_t can_agc_done();
// The light-level mode of the running gain control; 0 when none runs.
uint32_t can_agc_get_mode();
// Why the light is not regulated though an automatic mode was asked for: the status of the last
// thread, which ended on a failure (memory that ran out) or could not start; NO_ERROR when the control
// runs, when none was asked for, or when the last thread was stopped. The next resume (live video
// switched on, as at the end of an acquisition) starts it again.
int32_t can_agc_unregulated();
// Whether a thread is known (running, or ended and not yet joined). The CAN layer asks this through
// its hook as can_agc_is_running.
bool can_agc_thread_running();

// ---- private to the gain control and its tests ----

// Where the thread's frames come from: the frame grabber, unless a test puts its camera here.
struct can_agc_frames_t {
    int32_t (*grab)(sysInfo *si, uint32_t count, uint32_t wait);
    int32_t (*copy_frame)(sysInfo *si, mt_frame_buf_t *fb, int32_t frame, uint32_t seconds);
    int32_t (*copy_fb)(sysInfo *si, mt_frame_buf_t *fb);
};
extern can_agc_frames_t can_agc_frames;
// The exit status of the last thread that ended (0 before any, and from a thread's start until it ends).
int32_t can_agc_last_status();
// The thread's body; argument the system record.
void can_agc_thread_func(void *arg);
// Module state shared with the thread.
struct PlEvent;
PlEvent *can_agc_stop_event();
// The thread clears the active mode when it ends after a failure, and records its status.
void can_agc_thread_ended(int32_t status);
