// Sleep mode of HVT-CAN instruments: a background thread that, after a time without SDO traffic,
// posts a sleep request (event code 10) into the decoded-event queue once a second until stopped.
#pragma once

#include <cstdint>

#include "config/sysinfo.h"

// Non-zero when the instrument has a sleep mode and its sleep time is above 0.
int32_t sleep_mode_is_enabled(const sysInfo *si);

// Starts the watching thread unless one runs already.
void sleep_mode_start(sysInfo *si);

// Ends the thread (waits at most 5 s); false when none was running.
bool sleep_mode_stop();
