// CAN event queues as the device poller sees them: whether events are pending for a system.
#pragma once

struct sysInfo;

// Processes the queued CAN events of the system; true when one is pending for the caller.
bool can_process_events(sysInfo *si);

// Registers the CAN bridge's readiness probe with the device poller (start-up).
void can_register_poller_probe();
