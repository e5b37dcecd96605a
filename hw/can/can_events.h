// CAN event queues as the device poller sees them: whether events are pending for a system.
#pragma once

#include <cstdint>

struct sysInfo;

// Processes the queued CAN events of the system; true when one is pending for the caller.
bool can_process_events(sysInfo *si);

// Registers the CAN bridge's readiness probe with the device poller (start-up).
void can_register_poller_probe();

// The callbacks the motion wrapper library calls on its own thread with each PDO and emergency
// message it passes on: each appends the message to the program's PDO or emergency queue.
void can_bhw_pdo_handler(uint32_t cob_id, uint32_t value, const uint8_t *data8);
void can_bhw_emcy_handler(uint32_t v1, uint32_t v2, uint32_t v3, uint8_t error_register, const uint8_t *data5,
                          uint8_t flag);
// Registers (on) or unregisters the program's own CAN event callbacks and PDOs with the CAN bridge
// library.
int32_t can_register_events(sysInfo *si, uint8_t on);
