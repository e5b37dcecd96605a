// Stand-in for the CAN event processing that the device poller's CAN ready check runs, until the
// CAN event queues exist: nothing is ever pending. Weak, so the real one takes its place.
#include "hw/can_events.h"

__attribute__((weak)) bool can_process_events(sysInfo *) { return false; }
