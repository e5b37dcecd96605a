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
void ClearBreakCount();
void CountBreak();
// In line: the run loop asks before every statement.
inline uint32_t GetBreakCount()
{
    return pl_break_count();
}
// While an error handler runs a single break waits for the handler's end: only a second one (the
// fatal break) stops what runs. The run loop sets this before each statement; the checks between
// statements, the waits of `wait` and of the library (the abort hook) all follow it.
void SetBreakHeldByHandler(bool held);
// The breaks pending are enough to stop what runs now (one, or two inside a handler).
bool BreakDue();
// BreakDue in the shape of the library's abort hook.
int BreakCountAbortHook(void *unused);
