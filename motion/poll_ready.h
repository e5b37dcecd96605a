// What the device poller asks of a motion controller record: its kind and whether it has data ready.
#pragma once

#include <cstdint>

struct PlEvent;

// The controller kind of a motion record (0 none, 1 serial Tessil controller, 2 PMAC, 3 motion
// wrapper library) into *kind; 0, or a status when the record cannot tell.
int32_t mc_poll_ctrl_kind(const void *motion_record, int32_t *kind);
// The PMAC controller's interrupt event (manual reset), or null when it has none.
PlEvent *mc_poll_pmac_event(void *motion_record);
// Non-zero in the low byte when the motion wrapper library has an event pending for the handle.
int32_t mc_poll_bhw_has_event(void *motion_record, int64_t handle);

// Registers the motion controllers' readiness probe with the device poller (start-up).
void mc_register_poller_probe();
