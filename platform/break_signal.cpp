// Ctrl-C as a counted break: the SIGINT handler and its async-signal-safe counter.
#include "platform/break_signal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

std::atomic<uint32_t> pl_break_counter{0};

namespace {

std::atomic<uint32_t> &g_breaks = pl_break_counter;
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

// A held write: the thread writing, the descriptors it writes, and the Ctrl-Cs that came during it.
constexpr size_t kHeldMax = 4;
std::atomic<bool> g_holding{false};
std::atomic<pid_t> g_writer{0};
int g_held_fds[kHeldMax] = {-1, -1, -1, -1};
int g_held_flags[kHeldMax] = {-1, -1, -1, -1};   // their flags before the stop; -1: not changed
std::atomic<uint32_t> g_held_breaks{0};
std::atomic<bool> g_held_stopped{false};
// The session is ending: every held write stops, as at the user's second Ctrl-C.
std::atomic<bool> g_stop_every_hold{false};
int g_hold_depth = 0;   // the writing thread's own
static_assert(std::atomic<pid_t>::is_always_lock_free, "the handler reads the writer's id");

pid_t thread_id()
{
    return pid_t(syscall(SYS_gettid));
}

// The user's stop of a held write: its descriptors stop waiting. A write blocked in one of them is
// interrupted by this very signal and, restarted, finds the descriptor non-blocking: it fails with
// EAGAIN instead of waiting again for a reader that does not read.
void stop_held_write()
{
    g_held_stopped.store(true, std::memory_order_relaxed);
    for (size_t i = 0; i < kHeldMax; ++i) {
        if (g_held_fds[i] < 0 || g_held_flags[i] >= 0)
            continue;
        const int flags = fcntl(g_held_fds[i], F_GETFL);
        if (flags >= 0 && fcntl(g_held_fds[i], F_SETFL, flags | O_NONBLOCK) == 0)
            g_held_flags[i] = flags;
    }
}

extern "C" void on_sigint(int)
{
    const int saved = errno;
    if (g_holding.load(std::memory_order_acquire)) {
        const pid_t writer = g_writer.load(std::memory_order_relaxed);
        if (writer != thread_id()) {
            // Delivered to another thread: the writer's blocked call is the one to interrupt.
            syscall(SYS_tgkill, getpid(), writer, SIGINT);
            errno = saved;
            return;
        }
        if (g_held_breaks.fetch_add(1, std::memory_order_relaxed) + 1 >= 2 ||
            g_stop_every_hold.load(std::memory_order_relaxed))
            stop_held_write();
        errno = saved;
        return;
    }
    g_breaks.fetch_add(1, std::memory_order_relaxed);
    wake();
    errno = saved;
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

void pl_break_hold_begin(FILE *const *streams, size_t count)
{
    // A hold inside a hold (a file written in place that prints as it goes) adds its descriptors
    // to the outer one's.
    if (g_hold_depth++ == 0) {
        for (size_t i = 0; i < kHeldMax; ++i) {
            g_held_fds[i] = -1;
            g_held_flags[i] = -1;
        }
        g_held_breaks.store(0, std::memory_order_relaxed);
        g_held_stopped.store(false, std::memory_order_relaxed);
        g_writer.store(thread_id(), std::memory_order_relaxed);
    }
    for (size_t i = 0; i < count; ++i) {
        if (streams[i] == nullptr)
            continue;
        const int fd = fileno(streams[i]);
        for (size_t slot = 0; slot < kHeldMax && fd >= 0; ++slot) {
            if (g_held_fds[slot] == fd)
                break;
            if (g_held_fds[slot] < 0) {
                g_held_flags[slot] = -1;
                g_held_fds[slot] = fd;
                break;
            }
        }
    }
    // A hold that begins after the stop (an inner one, or any once the session is ending) stops its
    // own descriptors at once.
    if (g_held_stopped.load(std::memory_order_relaxed) || g_stop_every_hold.load(std::memory_order_relaxed))
        stop_held_write();
    g_holding.store(true, std::memory_order_release);
}

bool pl_break_hold_stopped()
{
    return g_holding.load(std::memory_order_acquire) && g_held_stopped.load(std::memory_order_relaxed);
}

bool pl_break_hold_end()
{
    if (g_hold_depth == 0)
        return false;
    if (--g_hold_depth > 0)
        return g_held_stopped.load(std::memory_order_relaxed);
    g_holding.store(false, std::memory_order_release);
    // A handler running now on this thread has finished (it interrupted this very code); one on
    // another thread only forwards. The descriptors get their waiting back.
    for (size_t i = 0; i < kHeldMax; ++i) {
        if (g_held_fds[i] >= 0 && g_held_flags[i] >= 0)
            fcntl(g_held_fds[i], F_SETFL, g_held_flags[i]);
        g_held_fds[i] = -1;
        g_held_flags[i] = -1;
    }
    const bool stopped = g_held_stopped.exchange(false, std::memory_order_relaxed);
    // A write that went on has kept its Ctrl-C: it counts now, when the write is whole.
    const uint32_t held = g_held_breaks.exchange(0, std::memory_order_relaxed);
    if (!stopped && held != 0) {
        g_breaks.fetch_add(held, std::memory_order_relaxed);
        wake();
    }
    return stopped;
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

void pl_break_hold_stop_every()
{
    g_stop_every_hold.store(true, std::memory_order_relaxed);
    // The writer's blocked call is interrupted by a SIGINT sent to its thread, which the handler
    // takes for the stop; without the handler the signal would end the process instead.
    const pid_t writer = g_writer.load(std::memory_order_relaxed);
    if (g_installed && g_holding.load(std::memory_order_acquire) && writer != 0)
        syscall(SYS_tgkill, getpid(), writer, SIGINT);
}
