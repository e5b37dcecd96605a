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
// GetBreakCount in the shape of the library's abort hook.
int BreakCountAbortHook(void *unused);
