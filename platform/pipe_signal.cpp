// SIGPIPE ignored while the console runs, and the end it would have brought when it is wanted.
#include "platform/pipe_signal.h"

#include <csignal>
#include <cstdio>

#include "platform/signal_default.h"

namespace {

struct sigaction g_previous;
bool g_ignored = false;

}  // namespace

bool pl_broken_pipe_ignore()
{
    struct sigaction action{};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGPIPE, &action, g_ignored ? nullptr : &g_previous) != 0)
        return false;
    g_ignored = true;
    return true;
}

void pl_broken_pipe_restore()
{
    if (!g_ignored)
        return;
    sigaction(SIGPIPE, &g_previous, nullptr);
    g_ignored = false;
}

void pl_broken_pipe_end()
{
    std::fflush(nullptr);
    pl_end_by_signal(SIGPIPE);
}
