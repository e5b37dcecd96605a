// One round of the CAN event queues, alone in its file so that a test of a caller (the light-level
// wait, the device poller) can count the rounds with a stand-in of its own.
#include "hw/can/can_events.h"

bool can_process_events(sysInfo *si)
{
    std::lock_guard<std::mutex> hold(can_event_mutex);
    can_move_emcy_events();
    const bool had_events = can_events_waiting();
    can_process_pdo_queue(si);
    return can_decoded_events_waiting() || had_events;
}
