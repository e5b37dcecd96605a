// Sleep mode of HVT-CAN instruments: a background thread that, after a time without SDO traffic,
// posts a sleep request (event code 10) into the decoded-event queue once a second until stopped.
#pragma once

#include <cstdint>

#include "config/sysinfo.h"

// Non-zero when the instrument has a sleep mode and its sleep time is above 0.
int32_t sleep_mode_is_enabled(const sysInfo *si);

// Starts the watching thread when sleep mode is enabled, unless a thread is still known: one that
// runs, or one whose stop timed out and that has not ended yet. 0, or (nothing started then, its line
// said) ERR_NO_MEM when its timer, an event or the thread cannot be had for want of memory,
// ERR_CREATE_THREAD when the system refuses the thread otherwise.
int32_t sleep_mode_start(sysInfo *si);

// Tells the thread to end and waits at most 5 s for it; false when none was running. A thread that
// does not end in time stays known (a later stop or start looks at it again).
bool sleep_mode_stop();

// Whether a sleep-mode thread is known and has not ended.
bool sleep_mode_is_running();

// The thread's body (sleep_mode_start runs it on its own thread): 0 once told to end, ERR_NO_MEM
// when its timer or events cannot be made, ERR_SLEEP_TIMER_SET when the timer cannot be set.
int32_t sleep_mode_thread(const sysInfo *si);
