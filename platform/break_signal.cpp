// Ctrl-C as a counted break: the SIGINT handler and its async-signal-safe counter.
#include "platform/break_signal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::atomic<uint32_t> g_breaks{0};
static_assert(std::atomic<uint32_t>::is_always_lock_free, "the break counter must be lock-free");

struct sigaction g_previous;
bool g_installed = false;
// The wake pipe: read end, write end (written by the handler).
int g_wake[2] = {-1, -1};

void wake()
{
    if (g_wake[1] < 0)
        return;
    const int saved = errno;   // the handler must leave errno as it found it
    const char byte = 1;
    ssize_t ignored = write(g_wake[1], &byte, 1);   // a full pipe already wakes its reader
    (void)ignored;
    errno = saved;
}

extern "C" void on_sigint(int)
{
    g_breaks.fetch_add(1, std::memory_order_relaxed);
    wake();
}

bool set_handler(void (*handler)(int))
{
    struct sigaction action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // reads go on; the interpreter looks at the count between statements
    return sigaction(SIGINT, &action, g_installed ? nullptr : &g_previous) == 0;
}

}  // namespace

bool pl_break_install()
{
    if (g_wake[0] < 0 && pipe2(g_wake, O_NONBLOCK | O_CLOEXEC) != 0)
        g_wake[0] = g_wake[1] = -1;
    if (!set_handler(on_sigint))
        return false;
    g_installed = true;
    return true;
}

void pl_break_remove()
{
    if (!g_installed)
        return;
    sigaction(SIGINT, &g_previous, nullptr);
    g_installed = false;
}

void pl_break_ignore()
{
    if (g_installed)
        set_handler(SIG_IGN);
}

uint32_t pl_break_count()
{
    return g_breaks.load(std::memory_order_relaxed);
}

void pl_break_clear()
{
    g_breaks.store(0, std::memory_order_relaxed);
}

void pl_break_add()
{
    g_breaks.fetch_add(1, std::memory_order_relaxed);
    wake();
}

int pl_break_wake_fd()
{
    return g_wake[0];
}

void pl_break_drain_wake()
{
    if (g_wake[0] < 0)
        return;
    char bytes[64];
    while (read(g_wake[0], bytes, sizeof bytes) > 0) {
    }
}
