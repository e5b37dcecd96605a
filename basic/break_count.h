// Ctrl-C as the interpreter sees it: the count of breaks since the last clear, kept by the
// platform's signal handler.
#pragma once

#include <cstdint>

#include "platform/break_signal.h"

// The control handler: counts the event and reports it handled.
bool CtrlCHandler(uint32_t event);
// Around each channel write: ignore Ctrl-C, then count breaks again.
void CtrlCIgnore();
void CtrlCInstall();
// Clears the Ctrl-Cs counted so far; an end's fatal break stays (pl_break_clear).
void ClearBreakCount();
void CountBreak();
inline uint32_t GetBreakCount()
{
    return pl_break_count();
}
// In line, one load and a compare: the run loop asks before every statement, and looks further
// (at the handler's state, BreakDue) only when a break is pending.
inline bool BreakPending()
{
    return pl_break_pending_inline();
}
// While an error handler runs a single break waits for the handler's end: only a second one (the
// fatal break) stops what runs. Set whenever the error handler's depth changes (SetRecoveryDepth);
// the checks between statements, the waits of `wait` and of the library (the abort hook) all follow it.
void SetBreakHeldByHandler(bool held);
// The breaks pending are enough to stop what runs now (one, or two inside a handler).
bool BreakDue();
// BreakDue in the shape of the library's abort hook.
int BreakCountAbortHook(void *unused);
