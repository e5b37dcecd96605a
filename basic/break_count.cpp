// Ctrl-C as the interpreter sees it: the count of breaks since the last clear, kept by the
// platform's signal handler.
#include "basic/break_count.h"

#include <atomic>

#include "platform/break_signal.h"

namespace {

// Read by the abort hook, which library threads may call too.
std::atomic<bool> g_held_by_handler{false};

}  // namespace

bool CtrlCHandler(uint32_t)
{
    CountBreak();
    return true;
}

void CtrlCIgnore()
{
    pl_break_ignore();
}

void CtrlCInstall()
{
    pl_break_install();
}

void ClearBreakCount()
{
    // Once the session is ending (a closed terminal, a kill) its fatal break stays, kept by the
    // counter itself: every statement and every wait after it stops too, until the session's end
    // takes it back. No check made here first could see an end that begins a moment later.
    pl_break_clear();
}

void CountBreak()
{
    pl_break_add();
}

void SetBreakHeldByHandler(bool held)
{
    g_held_by_handler.store(held, std::memory_order_relaxed);
}

bool BreakDue()
{
    return GetBreakCount() >= (g_held_by_handler.load(std::memory_order_relaxed) ? 2u : 1u);
}

int BreakCountAbortHook(void *)
{
    return BreakDue() ? 1 : 0;
}
