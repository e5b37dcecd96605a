// CAN event queues: the callbacks that fill them and the processing that drains them.
#include "hw/can/can_events.h"

#include <atomic>
#include <new>
#include <vector>

#include "core/hooks.h"
#include "hw/can/can_event_codes.h"

std::mutex can_event_mutex;
std::mutex can_pdo_queue_mutex;
std::mutex can_emcy_queue_mutex;

namespace {

// A queue of records, oldest first, in a ring. Its first room is the queue's own, in static storage,
// so that nothing is allocated for it before `main` (a refusal there would end the process before the
// console could say a word) nor when the first records come; it grows (doubling, into the heap) only
// when more records wait than it holds: a record is kept without taking memory, so a status (the ND
// wheel's stop) is not lost when memory runs out.
template <typename Record, size_t Room>
struct RecordQueue {
    Record own[Room] = {};
    std::vector<Record> grown;   // the room once it has outgrown its own
    Record *slots = own;
    size_t room = Room;
    size_t first = 0, count = 0;
};

template <typename Record, size_t Room>
void push_record(RecordQueue<Record, Room> &q, const Record &record)
{
    if (q.count == q.room) {
        // Full: the waiting records move, in order, to room twice as large (throws, changing
        // nothing, when memory cannot give it).
        std::vector<Record> larger(q.room * 2);
        for (size_t i = 0; i < q.count; ++i)
            larger[i] = q.slots[(q.first + i) % q.room];
        q.grown.swap(larger);
        q.slots = q.grown.data();
        q.room = q.grown.size();
        q.first = 0;
    }
    q.slots[(q.first + q.count) % q.room] = record;
    ++q.count;
}

template <typename Record, size_t Room>
bool pop_record(RecordQueue<Record, Room> &q, Record *record)
{
    if (q.count == 0)
        return false;
    *record = q.slots[q.first];
    q.first = (q.first + 1) % q.room;
    --q.count;
    return true;
}

template <typename Record, size_t Room>
void clear_records(RecordQueue<Record, Room> &q)
{
    q.first = q.count = 0;
}

// The PDO and emergency queues are drained at every processing; the event queues are only ever
// tested for being non-empty, so they keep the newest CAN_EVENT_QUEUE_MAX entries.
constinit RecordQueue<can_pdo_rec_t, 1024> pdo_queue;    // can_pdo_queue_mutex
constinit RecordQueue<can_emcy_rec_t, 256> emcy_queue;   // can_emcy_queue_mutex
constinit RecordQueue<can_event_t, 256> event_queue;         // can_event_mutex
constinit RecordQueue<can_pdo_event_t, 256> decoded_queue;   // can_event_mutex
uint64_t dropped_events = 0, dropped_decoded = 0;   // can_event_mutex
std::atomic<uint64_t> dropped_records{0};          // either queue lock, or none
std::atomic<uint64_t> records_lost{0};             // the same, never cleared
std::atomic<uint64_t> records_lost_at_mark{0};

// Stores an event, the oldest giving way once the queue holds CAN_EVENT_QUEUE_MAX (throws, changing
// nothing, when the queue must grow and memory cannot give it).
template <typename Record, size_t Room>
void push_bounded(RecordQueue<Record, Room> &queue, const Record &record, uint64_t *dropped)
{
    if (queue.count >= CAN_EVENT_QUEUE_MAX) {
        Record oldest;
        pop_record(queue, &oldest);
        ++*dropped;
    }
    push_record(queue, record);
}

// Stores a record under its queue's lock; a record that cannot be stored is dropped with a message,
// never thrown into the library's thread.
template <typename Queue, typename Record>
void store(std::mutex &lock, Queue &queue, const Record &record, const char *what)
{
    bool stored = false;
    {
        std::lock_guard<std::mutex> hold(lock);
        try {
            push_record(queue, record);
            stored = true;
        } catch (const std::bad_alloc &) {
            ++dropped_records;
            ++records_lost;
        }
    }
    if (!stored)
        u_print_hook("%s: no memory, record dropped\n", what);
}

}  // namespace

int32_t CanCreateSyncObjects()
{
    // The locks live for the process: re-creating them must never replace one that a callback on
    // the library's thread holds.
    return 0;
}

void can_events_free_resources()
{
    const int32_t code = CAN_UnregisterPDOs();
    if (code != CAN_OK)
        u_print_hook("can_events_free_resources canErr = %d\n", code);
}

void ReceivePdoHandler(int32_t count, int32_t overrun)
{
    if (overrun)
        u_print_hook("ReceivePdo overrun.\n");
    for (int32_t i = 0; i < count; ++i) {
        can_pdo_rec_t pdo{};
        const int32_t code = CAN_GetPDO(&pdo);
        if (code != CAN_OK) {
            u_print_hook("ReceivePdoHandler canErr = %d\n", code);
            continue;
        }
        store(can_pdo_queue_mutex, pdo_queue, pdo, "ReceivePdoHandler");
    }
}

int32_t can_emcy_handler(uint32_t value1, uint32_t value2, uint32_t *data, uint8_t flag)
{
    can_emcy_rec_t rec{};
    rec.words[0] = value1;
    rec.words[1] = value2;
    for (int i = 0; i < 3; ++i)
        rec.words[2 + i] = data != nullptr ? data[i] : 0;
    rec.words[5] = flag;
    store(can_emcy_queue_mutex, emcy_queue, rec, "can_emcy_handler");
    return 0;
}

void can_bhw_pdo_handler(uint32_t cob_id, uint32_t value, const uint8_t *data)
{
    can_pdo_rec_t pdo{};
    pdo.cobId = cob_id;
    pdo.word1 = 0;
    pdo.word2 = value;
    for (int i = 0; i < 8 && data != nullptr; ++i)
        pdo.data[i] = data[i];
    store(can_pdo_queue_mutex, pdo_queue, pdo, "can_bhw_pdo_handler");
}

void can_bhw_emcy_handler(uint32_t value1, uint32_t value2, uint32_t value3, uint8_t error_register,
                          const uint8_t *data, uint8_t flag)
{
    can_emcy_rec_t rec{};
    rec.words[0] = value1;
    rec.words[1] = value2;
    rec.words[2] = value3;
    // Then the bytes: error register, five data bytes, two zero bytes, the flag, three zero bytes.
    uint8_t bytes[12] = {};
    bytes[0] = error_register;
    for (int i = 0; i < 5 && data != nullptr; ++i)
        bytes[1 + i] = data[i];
    bytes[8] = flag;
    for (int w = 0; w < 3; ++w)
        rec.words[3 + w] = uint32_t(bytes[4 * w]) | uint32_t(bytes[4 * w + 1]) << 8 |
                           uint32_t(bytes[4 * w + 2]) << 16 | uint32_t(bytes[4 * w + 3]) << 24;
    store(can_emcy_queue_mutex, emcy_queue, rec, "can_bhw_emcy_handler");
}

void can_queue_pdo_event(const can_pdo_event_t &event)
{
    try {
        push_bounded(decoded_queue, event, &dropped_decoded);
    } catch (const std::bad_alloc &) {
        ++dropped_decoded;
        u_print_hook("can_queue_pdo_event: no memory, event dropped\n");
    }
}

void can_move_emcy_events()
{
    for (;;) {
        can_emcy_rec_t rec;
        {
            std::lock_guard<std::mutex> hold(can_emcy_queue_mutex);
            if (!pop_record(emcy_queue, &rec))
                return;
        }
        can_event_t event{};
        event.kind = CAN_EVENT_EMCY;
        event.emcy = rec;
        try {
            push_bounded(event_queue, event, &dropped_events);
        } catch (const std::bad_alloc &) {
            ++dropped_events;
            u_print_hook("can_move_emcy_events: no memory, event dropped\n");
        }
    }
}

void can_process_pdo_queue(sysInfo *si)
{
    for (;;) {
        can_pdo_rec_t pdo;
        {
            std::lock_guard<std::mutex> hold(can_pdo_queue_mutex);
            if (!pop_record(pdo_queue, &pdo))
                return;
        }
        int32_t events[CAN_MAX_PDO_EVENTS];
        int32_t count = 0;
        can_decode_pdo(si, &pdo, events, &count);
        for (int32_t i = 0; i < count; ++i)
            can_queue_pdo_event(can_pdo_event_t{uint32_t(events[i]), pdo});
    }
}

void can_records_mark()
{
    records_lost_at_mark = records_lost.load();
}

bool can_records_lost_since_mark()
{
    return records_lost.load() != records_lost_at_mark.load();
}

bool can_events_waiting()
{
    return event_queue.count != 0;
}

bool can_decoded_events_waiting()
{
    return decoded_queue.count != 0;
}

can_queue_counts_t can_queue_counts()
{
    std::lock_guard<std::mutex> hold(can_event_mutex);
    can_queue_counts_t c{};
    c.events = event_queue.count;
    c.decoded = decoded_queue.count;
    c.dropped_events = dropped_events;
    c.dropped_decoded = dropped_decoded;
    c.dropped_records = dropped_records.load();
    {
        std::lock_guard<std::mutex> pdo_hold(can_pdo_queue_mutex);
        c.pdo = pdo_queue.count;
    }
    {
        std::lock_guard<std::mutex> emcy_hold(can_emcy_queue_mutex);
        c.emcy = emcy_queue.count;
    }
    return c;
}

std::vector<can_pdo_event_t> can_decoded_events()
{
    std::lock_guard<std::mutex> hold(can_event_mutex);
    std::vector<can_pdo_event_t> events;
    events.reserve(decoded_queue.count);
    for (size_t i = 0; i < decoded_queue.count; ++i)
        events.push_back(decoded_queue.slots[(decoded_queue.first + i) % decoded_queue.room]);
    return events;
}

void can_queues_clear()
{
    std::lock_guard<std::mutex> hold(can_event_mutex);
    clear_records(event_queue);
    clear_records(decoded_queue);
    dropped_events = dropped_decoded = 0;
    {
        std::lock_guard<std::mutex> pdo_hold(can_pdo_queue_mutex);
        clear_records(pdo_queue);
        dropped_records = 0;
    }
    std::lock_guard<std::mutex> emcy_hold(can_emcy_queue_mutex);
    clear_records(emcy_queue);
}
