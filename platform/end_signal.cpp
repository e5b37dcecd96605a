// SIGTERM, SIGHUP and SIGQUIT through a self-pipe: the handler only writes the signal's number; a
// watcher thread reads it, asks the session to end (the fatal break, no new temporary files) and
// gives the main thread a bound of real time to do so, past which it ends the process itself.
#include "platform/end_signal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <vector>

#include "platform/break_signal.h"
#include "platform/process.h"
#include "platform/signal_default.h"
#include "platform/tempfile.h"
#include "platform/thread.h"
#include "platform/write_now.h"

namespace {

const int kSignals[] = {SIGTERM, SIGHUP, SIGQUIT};
constexpr int kSignalCount = int(sizeof kSignals / sizeof kSignals[0]);
constexpr char kStop = 0;  // written by pl_end_signal_remove: the watcher returns
// How long the clean-up of an overrun may take (it may wait for a lock the stuck main thread holds).
constexpr int kCleanUpBoundMs = 2000;

enum Phase : int { kRunning, kDone, kOverrun };

struct sigaction g_previous[kSignalCount];
int g_pipe[2] = {-1, -1};
PlThread *g_watcher = nullptr;
void (*g_clean_up)() = nullptr;
std::atomic<bool> g_claimed{false};
std::atomic<int> g_signo{0};
std::atomic<int> g_phase{kRunning};
std::atomic<const char *> g_stage{nullptr};
// The power-off the forced end may run; taken (null) by whichever of the main thread and the forced
// end begins one first.
std::atomic<void (*)()> g_switch_off{nullptr};
// The instrument's last safe step the forced end takes beside a power-off of the main thread that has
// not finished, and whether the instrument is on.
std::atomic<void (*)()> g_last_safe_step{nullptr};
std::atomic<bool (*)()> g_instrument_on{nullptr};
thread_local bool t_forced = false;

// The beginning of an end and the beginning of the end's own steps, one after the other: a signal
// never counts its breaks after the main thread has cleared them for the power-off. So is the main
// thread's power-off done, and the stop of the held writes until then lifted: a signal never stops
// them for a power-off that is over.
std::mutex g_steps_lock;
bool g_steps = false;
std::atomic<bool> g_power_off_done{false};

// Every stream the console keeps open, which the forced end writes out; a stream is forgotten (under
// the lock) before it is closed, so the forced end never touches one that is gone.
std::mutex g_kept_lock;
std::vector<FILE *> g_kept;

extern "C" void on_end_signal(int signo)
{
    const int saved = errno;
    const char byte = char(signo);
    (void)!write(g_pipe[1], &byte, 1);
    errno = saved;
}

// The first end asked for wins; the later ones change nothing.
void begin_end(int signo)
{
    std::lock_guard<std::mutex> hold(g_steps_lock);
    bool claimed = false;
    if (!g_claimed.compare_exchange_strong(claimed, true))
        return;
    // A write the statement starts from now on would only be cut short: it fails before it makes
    // its file.
    if (!g_steps)
        pl_refuse_temp_files();
    // Known before any break it counts: a prompt or a wait its break wakes asks first whether the
    // session is ending, and finds it so. (The end's own steps take the break back only once this
    // returns: they begin under the same lock.)
    g_signo.store(signo);
    // The fatal break, as two Ctrl-Cs: the running statement stops and the library's waits end. No
    // clear of the Ctrl-Cs can take it away.
    if (!g_steps)
        pl_break_add_end();
    // With the instrument on, no write on a reader that does not take its bytes holds the power-off
    // (the running statement's, a prompt's, an echo's, the console's own output): each is stopped now,
    // as is every one that begins before the power-off is done.
    bool (*instrument_on)() = g_instrument_on.load();
    if (!g_power_off_done.load() && instrument_on != nullptr && instrument_on())
        pl_break_hold_stop_until_lifted();
}

long long now_ms()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// Reads one byte of the pipe, waiting at most timeout_ms (-1: without limit). 1 read, 0 the time
// ran out, -1 the pipe failed.
int read_byte(char *byte, int timeout_ms)
{
    for (;;) {
        pollfd p{g_pipe[0], POLLIN, 0};
        const int n = poll(&p, 1, timeout_ms);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            return 0;
        if (n < 0)
            return -1;
        const ssize_t got = read(g_pipe[0], byte, 1);
        if (got == 1)
            return 1;
        if (got < 0 && errno == EINTR)
            continue;
        return -1;
    }
}

// A step of the forced end that may wait (on a lock the stuck main thread holds, on a device), run
// on a thread of its own: the forced end waits for it at most bound_ms.
struct BoundedStep {
    void (*step)() = nullptr;
    bool forced = false;   // the step speaks as the forced end (pl_end_signal_forced_here)
    std::atomic<bool> done{false};
};

void run_step(void *arg)
{
    auto *s = static_cast<BoundedStep *>(arg);
    t_forced = s->forced;
    s->step();
    s->done.store(true);
}

// False when the step did not finish within bound_ms (it goes on until the process ends).
bool run_bounded(BoundedStep *s, int bound_ms)
{
    if (!pl_thread_start_detached(run_step, s))
        return false;
    const long long deadline = now_ms() + bound_ms;
    while (!s->done.load() && now_ms() < deadline)
        poll(nullptr, 0, 10);
    return s->done.load();
}

// What the streams hold goes out as far as their readers take it now; a stream another thread writes
// on is left as it is.
void write_out_streams()
{
    {
        std::lock_guard<std::mutex> hold(g_kept_lock);
        for (FILE *stream : g_kept)
            pl_stream_write_out_now(stream);
    }
    pl_stream_write_out_now(stdout);
}

// Never returns: the forced end is ending the process.
[[noreturn]] void wait_for_the_forced_end()
{
    for (;;)
        pause();
}

BoundedStep g_forced_off;
BoundedStep g_last_clean_up;

// A step of the instrument the forced end runs itself, on a thread of its own, for at most
// kForcedSwitchOffBoundMs; `what` names it should it not finish. What it said is written out after it.
void run_forced_step(void (*step)(), const char *what)
{
    pl_allow_temp_files_to_the_end();   // an information file is written as at `quit`
    g_forced_off.step = step;
    g_forced_off.forced = true;
    if (!run_bounded(&g_forced_off, kForcedSwitchOffBoundMs)) {
        char message[256];
        std::snprintf(message, sizeof message, "Cannot end the session in order: %s did not finish within %d s\n",
                      what, kForcedSwitchOffBoundMs / 1000);
        pl_say_now(message);
    }
    write_out_streams();   // what the step said
}

// The bound has run out: what is left is done here, and the process ends by the signal.
[[noreturn]] void overrun(int signo)
{
    const char *stage = g_stage.load();
    char message[256];
    std::snprintf(message, sizeof message,
                  "Cannot end the session in order: %s did not finish within %d s; ending now\n",
                  stage != nullptr ? stage : "stopping the running statement", kEndSignalBoundMs / 1000);
    pl_say_now(message);
    // A program the console started (a pager, a `!` command) ends with it, and all it started.
    pl_end_children_now();
    write_out_streams();
    // The instrument is not left on for want of a main thread that could switch it off; nor with its
    // supplies on because the main thread's power-off waits on a board too slow for the bound.
    if (void (*switch_off)() = g_switch_off.exchange(nullptr))
        run_forced_step(switch_off, "switching the instrument off");
    else if (void (*last_safe_step)() = g_last_safe_step.load(); last_safe_step != nullptr && !g_power_off_done.load())
        run_forced_step(last_safe_step, "switching the supplies off");
    pl_remove_open_temp_files();
    // On a thread of its own: a clean-up that waits for the stuck main thread cannot hold the end.
    g_last_clean_up.step = g_clean_up;
    if (!run_bounded(&g_last_clean_up, kCleanUpBoundMs))
        pl_say_now("Cannot end the session in order: the last clean-up did not finish\n");
    pl_end_by_signal(signo);
}

void watch(void *)
{
    char byte = kStop;
    if (read_byte(&byte, -1) != 1 || byte == kStop)
        return;
    const int signo = byte;
    begin_end(signo);   // nothing new when the main thread began it (pl_end_session)
    const long long start = now_ms();
    const long long deadline = start + kEndSignalBoundMs;
    // A write into a reader that does not read (a FIFO, a pager) is given the first half of the
    // bound to go on, then stopped as the user's second Ctrl-C stops it: the files, the instrument
    // and the world still end in order. (One that would hold a power-off to come was stopped at once
    // as the end began; those after the power-off are given the same half.)
    long long holds_stop_at = start + kEndSignalBoundMs / 2;
    for (;;) {
        const long long now = now_ms();
        if (holds_stop_at != 0 && now >= holds_stop_at) {
            pl_break_hold_stop_every();
            holds_stop_at = 0;
        }
        const long long until = holds_stop_at != 0 ? holds_stop_at : deadline;
        const int got = until > now ? read_byte(&byte, int(until - now)) : 0;
        if (got == 1 && byte == kStop)
            return;        // the main thread has ended the session
        if (got == 1)
            continue;      // the same end asked for again, or another signal: the first end goes on
        if (got == 0 && holds_stop_at != 0)
            continue;      // half the bound: the held writes stop now
        break;             // the time ran out (or the pipe failed: nothing else can come)
    }
    int running = kRunning;
    if (g_phase.compare_exchange_strong(running, kOverrun))
        overrun(g_signo.load() != 0 ? g_signo.load() : signo);
}

// Puts back the first `count` signals' handling, stops the watcher and closes the pipe.
void undo(int count)
{
    for (int i = 0; i < count; ++i)
        sigaction(kSignals[i], &g_previous[i], nullptr);
    const char stop = kStop;
    (void)!write(g_pipe[1], &stop, 1);
    pl_thread_join(g_watcher);
    g_watcher = nullptr;
    for (int &fd : g_pipe) {
        close(fd);
        fd = -1;
    }
}

}  // namespace

bool pl_end_signal_install(void (*clean_up)())
{
    if (g_watcher != nullptr || clean_up == nullptr)
        return false;
    if (pipe2(g_pipe, O_CLOEXEC) != 0)
        return false;
    g_clean_up = clean_up;
    g_phase.store(kRunning);
    g_watcher = pl_thread_start(watch, nullptr);
    if (g_watcher == nullptr) {
        close(g_pipe[0]);
        close(g_pipe[1]);
        g_pipe[0] = g_pipe[1] = -1;
        return false;
    }
    struct sigaction action{};
    action.sa_handler = on_end_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // reads and waits go on; the watcher asks them to stop
    for (int i = 0; i < kSignalCount; ++i) {
        bool set = sigaction(kSignals[i], nullptr, &g_previous[i]) == 0;
        // A signal the process was started ignoring (nohup) stays ignored.
        if (set && g_previous[i].sa_handler != SIG_IGN)
            set = sigaction(kSignals[i], &action, nullptr) == 0;
        if (!set) {
            undo(i);
            return false;
        }
    }
    return true;
}

void pl_end_signal_remove()
{
    if (g_watcher == nullptr)
        return;
    int running = kRunning;
    if (!g_phase.compare_exchange_strong(running, kDone))
        wait_for_the_forced_end();   // the watcher found the bound run out and is ending the process
    undo(kSignalCount);
}

int pl_end_signal_pending()
{
    return g_signo.load();
}

bool pl_end_session(int signo)
{
    if (g_watcher == nullptr || signo <= 0)
        return false;
    begin_end(signo);
    // The watcher starts the bound.
    const char byte = char(signo);
    (void)!write(g_pipe[1], &byte, 1);
    return true;
}

void pl_end_signal_steps_begin()
{
    std::lock_guard<std::mutex> hold(g_steps_lock);
    g_steps = true;
    pl_allow_temp_files_to_the_end();
    pl_break_clear_end();
}

void pl_end_signal_stage(const char *what)
{
    g_stage.store(what);
}

void pl_end_signal_switch_off(void (*switch_off)())
{
    g_switch_off.store(switch_off);
}

void pl_end_signal_last_safe_step(void (*step)())
{
    g_last_safe_step.store(step);
}

void pl_end_signal_instrument_on(bool (*is_on)())
{
    g_instrument_on.store(is_on);
}

void pl_end_signal_power_off_done()
{
    std::lock_guard<std::mutex> hold(g_steps_lock);
    g_power_off_done.store(true);
    pl_break_hold_stop_lift();
}

void pl_end_signal_take_switch_off()
{
    // One of the two takes it: the main thread, or the forced end, which then runs it and ends the
    // process (a second power-off beside it would only cut into its exchanges).
    if (g_switch_off.exchange(nullptr) == nullptr && g_phase.load() == kOverrun)
        wait_for_the_forced_end();
}

void pl_end_signal_leave_to_forced_end()
{
    if (g_phase.load() == kOverrun)
        wait_for_the_forced_end();
}

bool pl_end_signal_keep_stream(FILE *stream)
{
    if (stream == nullptr)
        return true;
    std::lock_guard<std::mutex> hold(g_kept_lock);
    try {
        g_kept.push_back(stream);
    } catch (const std::bad_alloc &) {
        errno = ENOMEM;
        return false;
    }
    return true;
}

void pl_end_signal_forget_stream(FILE *stream)
{
    if (stream == nullptr)
        return;
    std::lock_guard<std::mutex> hold(g_kept_lock);
    for (size_t i = g_kept.size(); i-- > 0;) {
        if (g_kept[i] == stream) {
            g_kept.erase(g_kept.begin() + std::ptrdiff_t(i));
            return;
        }
    }
}

bool pl_end_signal_forced_here()
{
    return t_forced;
}

void pl_end_signal_finish()
{
    const int signo = g_signo.load();
    if (signo == 0)
        return;
    pl_stream_write_out_now(stdout);
    pl_stream_write_out_now(stderr);
    pl_remove_open_temp_files();
    pl_end_by_signal(signo);
}
