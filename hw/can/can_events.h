// CAN event queues: PDOs and emergencies arrive on the bridge library's thread (or the motion
// wrapper's) into queues under their locks; processing moves emergencies into the event queue and
// decodes PDOs into event codes, and answers whether CAN events are pending.
#pragma once

#include <cstdint>
#include <cstddef>
#include <mutex>
#include <vector>

#include "hw/can/can_bridge_lib.h"

struct sysInfo;

struct can_emcy_rec_t {
    uint32_t words[6];
};
static_assert(sizeof(can_emcy_rec_t) == 24);

struct can_event_t {
    uint32_t kind;                   // CAN_EVENT_EMCY
    can_emcy_rec_t emcy;
};
static_assert(sizeof(can_event_t) == 28);

struct can_pdo_event_t {
    uint32_t code;
    can_pdo_rec_t pdo;
};
static_assert(sizeof(can_pdo_event_t) == 24);

// The event and decoded-event queues keep at most this many entries; the oldest give way.
constexpr size_t CAN_EVENT_QUEUE_MAX = 10000;

// The three locks, living for the whole process, taken in this order: the event lock first, then
// at most one of the two queue locks.
extern std::mutex can_event_mutex;       // "VarnCanEventMutex"
extern std::mutex can_pdo_queue_mutex;   // "VarnPdoQueueMutex"
extern std::mutex can_emcy_queue_mutex;  // "VarnEmcyQueueMutex"

// Makes the locks ready (they always are: a lock a callback may hold is never replaced); 0.
int32_t CanCreateSyncObjects();
// Unregisters the PDOs ("can_events_free_resources canErr = %d" on failure).
void can_events_free_resources();

// The bridge library's callbacks.
void ReceivePdoHandler(int32_t count, int32_t overrun);
int32_t can_emcy_handler(uint32_t value1, uint32_t value2, uint32_t *data, uint8_t flag);
// The motion wrapper library's callbacks.
void can_bhw_pdo_handler(uint32_t cob_id, uint32_t value, const uint8_t *data);
void can_bhw_emcy_handler(uint32_t value1, uint32_t value2, uint32_t value3, uint8_t error_register,
                          const uint8_t *data, uint8_t flag);

// Processes the queued CAN events of the system; true when events are pending.
bool can_process_events(sysInfo *si);
// With the event lock held by the caller: whether emergency events, and decoded PDO events, wait.
bool can_events_waiting();
bool can_decoded_events_waiting();
// Both with the event lock held by the caller.
void can_move_emcy_events();
void can_process_pdo_queue(sysInfo *si);
// Appends a decoded event; the caller holds the event lock.
void can_queue_pdo_event(const can_pdo_event_t &event);
// The event codes of one PDO for the system's type (up to CAN_MAX_PDO_EVENTS).
void can_decode_pdo(sysInfo *si, const can_pdo_rec_t *pdo, int32_t *events, int32_t *count);

// For the tests and diagnostics: queue lengths and what was dropped (event queues over their
// limit, records that could not be stored).
struct can_queue_counts_t {
    size_t pdo, emcy, events, decoded;
    uint64_t dropped_events, dropped_decoded, dropped_records;
};
can_queue_counts_t can_queue_counts();
// Marks where the queues stand in records (PDOs, emergencies) they could not keep for want of memory,
// as a node is set going whose status a wait will look for; whether more were lost since: a status
// that never came may be among them, and memory, not the node, is then why.
void can_records_mark();
bool can_records_lost_since_mark();
// A copy of the decoded-event queue, oldest first.
std::vector<can_pdo_event_t> can_decoded_events();
// Empties every queue (a new session's start, and the tests).
void can_queues_clear();

// Registers the CAN bridge's readiness probe with the device poller (start-up).
void can_register_poller_probe();

// Registers (on) or unregisters the program's own CAN event callbacks and PDOs with the CAN bridge
// library. A library failure prints "can_register_events canErr = %d" and gives its mapped code, or
// ERR_NO_MEM when the library's general error came with errno ENOMEM (its memory refused).
int32_t can_register_events(sysInfo *si, uint8_t on);
// Registers the PDOs the system type needs (none without a CAN instrument board); 0.
int32_t can_register_pdos_by_system(sysInfo *si);
