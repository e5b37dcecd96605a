// Events: one primitive with manual or automatic reset and a timed wait, a wait for the first of
// several, waitable timers (events that become signalled when a library-time delay has passed),
// and a process-local registry of named events (open-or-create by name, like the named objects of
// the Windows form of this program).
#pragma once

#include <cstdint>

struct PlEvent;   // opaque; created with pl_event_create or pl_event_open_named

constexpr int64_t PL_WAIT_FOREVER = -1;

enum PlWaitResult : int {
    PL_WAIT_SIGNALLED = 0,
    PL_WAIT_TIMEOUT = 1,
    PL_WAIT_FAILED = -1,   // null event
};

// A new event; manual = stays signalled until reset, otherwise one waiter takes the signal.
// Returns null only when memory runs out.
PlEvent *pl_event_create(bool manual, bool initially_set);
void pl_event_destroy(PlEvent *ev);
void pl_event_set(PlEvent *ev);
void pl_event_reset(PlEvent *ev);
bool pl_event_is_set(PlEvent *ev);
// Waits until the event is signalled or the (library-time, see platform/clock.h) timeout passes;
// PL_WAIT_FOREVER waits without limit, 0 only tests. An auto-reset event is reset by the wait that
// takes it.
PlWaitResult pl_event_wait(PlEvent *ev, int64_t timeout_ms);

// Waits until one of count events is signalled or the timeout passes, as pl_event_wait does. When
// several are signalled the earliest in the list wins (the list is its order of priority); *which
// receives its index, and only that one is taken (reset when automatic). PL_WAIT_FAILED for no list,
// a count below 1 or a null event in it.
PlWaitResult pl_event_wait_any(PlEvent *const *events, int count, int64_t timeout_ms, int *which);

// A waitable timer: a manual-reset event, created clear and not armed, that an arming makes
// signalled once its delay of library time has passed. Waited on and destroyed as any event; null
// only when memory runs out.
PlEvent *pl_timer_create();
// Clears the timer and arms it once, relative: it becomes signalled after delay_ms of library time
// (at once for 0 or less). Arming again replaces the earlier time; a reset clears the signal and
// leaves an arming whose time has not come. False for a null timer.
bool pl_timer_arm(PlEvent *timer, int64_t delay_ms);

// The named event of that name: created with the given reset mode and initial state when it does
// not exist yet (created = true), otherwise the existing one unchanged (created = false). Named
// events live for the whole process and must not be destroyed. Null name or no memory: null.
PlEvent *pl_event_open_named(const char *name, bool manual, bool initially_set, bool *created);
// The existing named event, or null.
PlEvent *pl_event_find_named(const char *name);
