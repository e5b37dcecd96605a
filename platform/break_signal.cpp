// Ctrl-C as a counted break: the SIGINT handler and its async-signal-safe counter, and the writes
// held against it.
#include "platform/break_signal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <mutex>

#include "platform/end_signal.h"

std::atomic<uint32_t> pl_break_counter{0};

namespace {

std::atomic<uint32_t> &g_breaks = pl_break_counter;
static_assert(std::atomic<uint32_t>::is_always_lock_free, "the break counter must be lock-free");
// The end's fatal break, a bit of the counter beside the count of Ctrl-Cs: a clear of the Ctrl-Cs is
// one atomic operation that leaves it as it is.
constexpr uint32_t kEndBreak = 1u << 31;
constexpr uint32_t kEndBreaks = 2;   // what it counts for: the fatal break

// The handling in place before ours; written and read only by the thread that installs and removes.
struct sigaction g_previous;
// Read by any thread (the end's watcher among them): atomics, so that no order of installing,
// removing and stopping is a race.
std::atomic<bool> g_installed{false};
std::atomic<pid_t> g_session_thread{0};   // the thread that installed the handler
static_assert(std::atomic<pid_t>::is_always_lock_free, "the handler reads thread ids");
// The wake pipe: read end, write end (written by the handler and by pl_break_add on any thread).
std::atomic<int> g_wake_read{-1};
std::atomic<int> g_wake_write{-1};

pid_t thread_id()
{
    return pid_t(syscall(SYS_gettid));
}

void wake()
{
    const int fd = g_wake_write.load(std::memory_order_acquire);
    if (fd < 0)
        return;
    const int saved = errno;   // the handler must leave errno as it found it
    const char byte = 1;
    ssize_t ignored = write(fd, &byte, 1);   // a full pipe already wakes its reader
    (void)ignored;
    errno = saved;
}

// ---- held writes ----
// The descriptors held by every holding thread, each once, with the number of holds that hold it;
// and the holding threads. Both change only under g_lock. Normal code takes the lock and waits for
// it; a signal handler only tries it (it may have interrupted the lock's holder on its own thread):
// a stop it cannot apply at once is left pending, and whoever holds the lock applies it on leaving.
constexpr size_t kHeldFds = 16;
constexpr size_t kHolders = 8;
constexpr size_t kFdsPerHolder = 8;

struct HeldFd {
    int fd = -1;
    int holds = 0;
    int flags = -1;        // its flags before a stop made it non-blocking; -1: not stopped
    bool output = false;   // the console's own output: stopped only at the end
};

struct Holder {
    std::atomic<pid_t> tid{0};   // 0: a free place
    int depth = 0;
    bool session = false;        // the session's thread: its hold keeps the Ctrl-Cs
    size_t fds[kFdsPerHolder];   // places in g_fds
    size_t fd_count = 0;
    std::atomic<bool> stopped{false};
};

std::atomic_flag g_lock = ATOMIC_FLAG_INIT;
HeldFd g_fds[kHeldFds];
Holder g_holders[kHolders];
std::atomic<int> g_holding_threads{0};
std::atomic<bool> g_stop_pending{false};
// The session is ending: every held write stops, as at the user's second Ctrl-C; for good, or until
// the power-off is done (lifted then).
std::atomic<bool> g_stop_every{false};
std::atomic<bool> g_stop_for_now{false};

bool stopping_every()
{
    return g_stop_every.load() || g_stop_for_now.load();
}

// The Ctrl-Cs counted and not cleared, the end's fatal break left out.
uint32_t ctrl_cs_counted()
{
    return g_breaks.load(std::memory_order_relaxed) & ~kEndBreak;
}
// The session's thread is inside a hold, and the Ctrl-Cs that came during it.
std::atomic<bool> g_session_holding{false};
std::atomic<uint32_t> g_kept{0};
// The console's own output (its descriptor, as its holds named it) and whether it has been dropped.
std::atomic<int> g_output_fd{-1};
std::atomic<bool> g_output_dropped{false};

thread_local Holder *t_holder = nullptr;

// A held write blocked on a descriptor that a stop made non-blocking is interrupted by this signal
// (its handler does nothing) and, restarted, fails at once. Its default action is to ignore it: a
// stray one ends nothing.
constexpr int kKick = SIGURG;
std::once_flag g_kick_installed;

extern "C" void on_kick(int) {}

void install_kick()
{
    std::call_once(g_kick_installed, [] {
        struct sigaction action{};
        action.sa_handler = on_kick;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(kKick, &action, nullptr);
    });
}

void kick(pid_t tid)
{
    if (tid > 0)
        syscall(SYS_tgkill, getpid(), tid, kKick);
}

void lock()
{
    while (g_lock.test_and_set(std::memory_order_acquire))
        sched_yield();
}

bool try_lock()
{
    return !g_lock.test_and_set(std::memory_order_acquire);
}

void unlock()
{
    g_lock.clear(std::memory_order_release);
}

// Under the lock: the descriptor waits no longer (its flags kept to be given back).
void stop_fd(HeldFd &held)
{
    if (held.fd < 0 || held.flags >= 0 || (held.output && !stopping_every()))
        return;
    const int flags = fcntl(held.fd, F_GETFL);
    if (flags >= 0 && fcntl(held.fd, F_SETFL, flags | O_NONBLOCK) == 0)
        held.flags = flags;
}

// Under the lock: every hold going on is stopped; the threads to interrupt are listed.
size_t apply_stop(pid_t (&kicks)[kHolders])
{
    size_t count = 0;
    for (Holder &h : g_holders) {
        const pid_t tid = h.tid.load(std::memory_order_relaxed);
        if (tid == 0)
            continue;
        h.stopped.store(true);
        for (size_t i = 0; i < h.fd_count; ++i)
            stop_fd(g_fds[h.fds[i]]);
        kicks[count++] = tid;
    }
    return count;
}

// Applies a stop asked for, when the lock can be had now; otherwise its holder does on leaving.
void apply_pending()
{
    while (g_stop_pending.load() && try_lock()) {
        pid_t kicks[kHolders];
        size_t count = 0;
        if (g_stop_pending.exchange(false))
            count = apply_stop(kicks);
        unlock();
        for (size_t i = 0; i < count; ++i)
            kick(kicks[i]);
    }
}

void request_stop()
{
    g_stop_pending.store(true);
    apply_pending();
}

// Under the lock: the place of fd in g_fds, taken when new; kHeldFds when full.
size_t hold_fd(int fd, bool output)
{
    size_t free_place = kHeldFds;
    for (size_t i = 0; i < kHeldFds; ++i) {
        if (g_fds[i].fd == fd) {
            g_fds[i].output = g_fds[i].output || output;
            ++g_fds[i].holds;
            return i;
        }
        if (g_fds[i].fd < 0 && free_place == kHeldFds)
            free_place = i;
    }
    if (free_place < kHeldFds) {
        g_fds[free_place] = HeldFd{fd, 1, -1, output};
    }
    return free_place;
}

// Under the lock: one hold of the place fewer; the last gives the descriptor its waiting back.
void release_fd(size_t place)
{
    HeldFd &held = g_fds[place];
    if (--held.holds > 0)
        return;
    if (held.flags >= 0)
        fcntl(held.fd, F_SETFL, held.flags);
    held = HeldFd{};
}

// Under the lock: adds a stream to the thread's hold.
void add_stream(Holder &h, FILE *stream, bool output)
{
    const int fd = stream != nullptr ? fileno(stream) : -1;
    if (fd < 0)
        return;
    for (size_t i = 0; i < h.fd_count; ++i)
        if (g_fds[h.fds[i]].fd == fd) {
            g_fds[h.fds[i]].output = g_fds[h.fds[i]].output || output;
            return;
        }
    if (h.fd_count == kFdsPerHolder)
        return;
    const size_t place = hold_fd(fd, output);
    if (place == kHeldFds)
        return;
    h.fds[h.fd_count++] = place;
    if (output)
        g_output_fd.store(fd);
    // A descriptor that a stop of another thread's hold made non-blocking stops this hold too.
    if (g_fds[place].flags >= 0)
        h.stopped.store(true);
}

extern "C" void on_sigint(int)
{
    const int saved = errno;
    if (g_session_holding.load(std::memory_order_acquire)) {
        // The session's write goes on: the Ctrl-C waits for its end, and the second one stops it,
        // whether the first came during the write or just before it began (counted then).
        if (g_kept.fetch_add(1) + 1 + ctrl_cs_counted() >= 2 || stopping_every())
            request_stop();
        errno = saved;
        return;
    }
    const uint32_t counted = g_breaks.fetch_add(1, std::memory_order_relaxed) + 1;
    wake();
    // The fatal break also stops a write another thread holds (a library's message into a printer
    // whose reader does not read).
    if (counted >= 2 && g_holding_threads.load() > 0)
        request_stop();
    errno = saved;
}

bool set_handler(void (*handler)(int))
{
    struct sigaction action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // reads go on; the interpreter looks at the count between statements
    return sigaction(SIGINT, &action, g_installed.load() ? nullptr : &g_previous) == 0;
}

// Whether a write on the descriptor could wait for its reader: a pipe, a FIFO, a socket, a terminal.
bool can_wait(int fd)
{
    struct stat st {};
    return fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode));
}

// Normal code only. The output's own description is shared (with the terminal, the shell): it gets
// its flags back before the descriptor leaves it.
void drop_output_fd(int fd)
{
    if (fd < 0 || g_output_dropped.exchange(true))
        return;
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere < 0) {
        g_output_dropped.store(false);
        return;
    }
    lock();
    for (HeldFd &held : g_fds) {
        if (held.fd == fd && held.flags >= 0) {
            fcntl(fd, F_SETFL, held.flags);
            held.flags = -1;
        }
    }
    dup2(nowhere, fd);
    unlock();
    close(nowhere);
    apply_pending();
}

}  // namespace

bool pl_break_install()
{
    if (g_wake_read.load() < 0) {
        int ends[2];
        if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0) {
            g_wake_read.store(ends[0], std::memory_order_release);
            g_wake_write.store(ends[1], std::memory_order_release);
        }
    }
    install_kick();
    if (!set_handler(on_sigint))
        return false;
    g_session_thread.store(thread_id());
    g_installed.store(true);
    return true;
}

bool pl_break_on_session_thread()
{
    const pid_t session = g_session_thread.load();
    return session == 0 || session == thread_id();
}

void pl_break_remove()
{
    if (!g_installed.load())
        return;
    sigaction(SIGINT, &g_previous, nullptr);
    g_installed.store(false);
}

void pl_break_ignore()
{
    if (g_installed.load())
        set_handler(SIG_IGN);
}

void pl_break_hold_begin(FILE *const *streams, size_t count, FILE *output)
{
    install_kick();
    lock();
    Holder *h = t_holder;
    if (h == nullptr) {
        const pid_t tid = thread_id();
        for (Holder &place : g_holders) {
            if (place.tid.load(std::memory_order_relaxed) == 0) {
                h = &place;
                break;
            }
        }
        if (h == nullptr) {
            unlock();   // more threads write at once than are held: this one writes as it would
            return;
        }
        h->depth = 0;
        h->fd_count = 0;
        h->session = tid == g_session_thread.load();
        h->stopped.store(false);
        h->tid.store(tid);
        t_holder = h;
        g_holding_threads.fetch_add(1);
        if (h->session) {
            g_kept.store(0);
            g_session_holding.store(true, std::memory_order_release);
        }
    }
    ++h->depth;
    for (size_t i = 0; i < count; ++i)
        add_stream(*h, streams[i], false);
    add_stream(*h, output, true);
    // A hold that begins after its thread's stop (an inner one), or any once the session is ending,
    // stops its own descriptors at once; so does the session's when the user's two Ctrl-Cs have both
    // come before it began.
    if (stopping_every() || (h->session && ctrl_cs_counted() >= 2))
        h->stopped.store(true);
    if (h->stopped.load())
        for (size_t i = 0; i < h->fd_count; ++i)
            stop_fd(g_fds[h->fds[i]]);
    unlock();
    apply_pending();
}

bool pl_break_hold_stopped()
{
    return t_holder != nullptr && t_holder->stopped.load();
}

bool pl_break_hold_end()
{
    Holder *h = t_holder;
    if (h == nullptr)
        return false;
    lock();
    if (--h->depth > 0) {
        const bool stopped = h->stopped.load();
        unlock();
        apply_pending();
        return stopped;
    }
    const bool session = h->session;
    if (session) {
        // The Ctrl-Cs that stopped the write are the stop's, one counted just before it began as
        // much as those kept during it: none of them counts on (the caller reports the stop).
        if (h->stopped.load() && !stopping_every())
            g_breaks.fetch_and(kEndBreak, std::memory_order_relaxed);
        g_session_holding.store(false, std::memory_order_release);
    }
    // A handler running now on this thread has finished (it interrupted this very code); one on
    // another thread may still stop what is left: the descriptors get their waiting back when their
    // last hold ends.
    for (size_t i = 0; i < h->fd_count; ++i)
        release_fd(h->fds[i]);
    h->fd_count = 0;
    const bool stopped = h->stopped.exchange(false);
    h->tid.store(0);
    t_holder = nullptr;
    g_holding_threads.fetch_sub(1);
    unlock();
    apply_pending();
    // A write that went on has kept its Ctrl-C: it counts now, when the write is whole.
    const uint32_t kept = session ? g_kept.exchange(0) : 0;
    if (!stopped && kept != 0) {
        g_breaks.fetch_add(kept, std::memory_order_relaxed);
        wake();
    }
    return stopped;
}

namespace {

// drop_stalled: the console's own output, when it cannot take a byte now, is dropped at once (a write
// waiting on it outside any hold goes on into nothing); otherwise only a held write into it that
// fails drops it (BreakHold), and an output that merely stalls while nothing is written keeps what
// is said later, once its reader reads again.
void stop_every(std::atomic<bool> &flag, bool drop_stalled)
{
    flag.store(true);
    // Nothing more needs to reach the console's own output: one that cannot take a byte now is
    // dropped, so that a write waiting on it, held or not, goes on into nothing.
    const int output = g_output_fd.load();
    if (drop_stalled && output >= 0 && can_wait(output)) {
        pollfd p{output, POLLOUT, 0};
        if (poll(&p, 1, 0) == 0)
            drop_output_fd(output);
    }
    request_stop();
    // The session's thread may be waiting on the output outside any hold.
    if (g_installed.load() && g_output_dropped.load())
        kick(g_session_thread.load());
}

}  // namespace

void pl_break_hold_stop_every()
{
    stop_every(g_stop_every, true);
}

void pl_break_hold_stop_until_lifted()
{
    stop_every(g_stop_for_now, false);
}

void pl_break_hold_stop_lift()
{
    g_stop_for_now.store(false);
}

bool pl_break_holds_stopping()
{
    return stopping_every();
}

void pl_break_drop_output(FILE *output)
{
    if (output == nullptr || !stopping_every())
        return;
    __fpurge(output);
    clearerr(output);
    drop_output_fd(fileno(output));
}

const char *pl_break_stop_reason()
{
    return pl_end_signal_pending() != 0 ? "stopped as the session ends" : "stopped by Ctrl-C";
}

uint32_t pl_break_count()
{
    // Acquire: whoever sees the end's break sees the end's signal, stored before it.
    const uint32_t counted = g_breaks.load(std::memory_order_acquire);
    return (counted & ~kEndBreak) + ((counted & kEndBreak) != 0 ? kEndBreaks : 0);
}

void pl_break_clear()
{
    g_breaks.fetch_and(kEndBreak);
}

void pl_break_add()
{
    const uint32_t counted = g_breaks.fetch_add(1) + 1;
    wake();
    if (counted >= 2 && g_holding_threads.load() > 0 && !g_session_holding.load())
        request_stop();
}

void pl_break_add_end()
{
    g_breaks.fetch_or(kEndBreak);
    wake();
    // As a second Ctrl-C: a write another thread holds stops too.
    if (g_holding_threads.load() > 0 && !g_session_holding.load())
        request_stop();
}

void pl_break_clear_end()
{
    g_breaks.store(0);
}

int pl_break_wake_fd()
{
    return g_wake_read.load(std::memory_order_acquire);
}

void pl_break_drain_wake()
{
    const int fd = g_wake_read.load(std::memory_order_acquire);
    if (fd < 0)
        return;
    char bytes[64];
    while (read(fd, bytes, sizeof bytes) > 0) {
    }
}
