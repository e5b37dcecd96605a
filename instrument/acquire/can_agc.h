// The CAN automatic gain control as the frame grabber sees it: whether it applies, stopping it, and
// suspending it around changes of live video and camera mode.
#pragma once

#include <cstdint>

struct sysInfo;

// Whether the CAN gain control applies to the record's system.
bool can_agc_applicable(const sysInfo *si);
// Stops the gain-control thread when it runs; 0 or a status.
int32_t can_agc_stop(sysInfo *si);
// Counted suspend (1) or resume (0); 0 or a status.
int32_t can_agc_suspend(sysInfo *si, uint8_t suspend);
// Starts the gain-control thread in an automatic mode (stand-in until the CAN issue).
int32_t can_agc_start(sysInfo *si, uint32_t mode);
// The light-level mode of the running gain control; 0 when none runs.
uint32_t can_agc_get_mode();
// Creates the stop event once and clears the modes and the suspend count (CAN power-on); 0 or a
// status.
int32_t can_agc_init();
// Stops a running thread and closes the stop event (CAN power-off); 0 or a status.
int32_t can_agc_done();
