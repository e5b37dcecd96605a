// SIGTERM, SIGHUP and SIGQUIT end the process by the signal: in order when the main thread ends within
// the bound, else by the watcher, which removes the file being written and runs the last clean-up; a
// signal the process was started ignoring stays ignored, and once removed the signals end the process
// as they did before.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/break_signal.h"
#include "platform/end_signal.h"
#include "platform/tempfile.h"
#include "support/proc_wait.h"
#include "support/scratch.h"

namespace {

std::string g_mark;   // the file the clean-up writes, named before the child is forked

void write_mark()
{
    scratch::write_file(g_mark, "cleaned\n");
}

struct Case {
    const char *name;
    int signo;
    bool ignored_before;   // the process was started ignoring the signal (nohup)
    bool removed;          // the handling is removed again before the signal comes
    bool cleaned;          // what is expected: the clean-up ran
    int status;            // and how the child ended (128 + signal when killed)
};

// The child: sets up, sends itself the signal and waits for it to act. It exits 0 when the signal is
// still ignored, 3 when the handling could not be set up, 4 when an ignored signal is handled.
int run_child(const Case &c)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (c.ignored_before)
            signal(c.signo, SIG_IGN);
        if (!pl_end_signal_install(write_mark))
            _exit(3);
        if (c.removed)
            pl_end_signal_remove();
        kill(getpid(), c.signo);
        if (c.ignored_before) {
            struct sigaction now{};
            sigaction(c.signo, nullptr, &now);
            _exit(now.sa_handler == SIG_IGN ? 0 : 4);
        }
        // A handled signal ends the process from the watcher thread, whenever that runs.
        for (int i = 0; i < 600; ++i)
            usleep(100000);
        _exit(0);
    }
    int raw = 0;
    while (waitpid(pid, &raw, 0) < 0) {
    }
    return WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : WEXITSTATUS(raw);
}

}  // namespace

TEST(EndSignal, TheCleanUpRunsAndTheSignalStillEndsTheProcess)
{
    const Case cases[] = {{"SIGTERM", SIGTERM, false, false, true, 128 + SIGTERM},
                          {"SIGHUP", SIGHUP, false, false, true, 128 + SIGHUP},
                          {"SIGHUP under nohup", SIGHUP, true, false, false, 0},
                          {"SIGTERM once removed", SIGTERM, false, true, false, 128 + SIGTERM}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        scratch::Dir dir;
        g_mark = dir / "mark";
        EXPECT_EQ(run_child(c), c.status);
        EXPECT_EQ(scratch::read_file(g_mark), c.cleaned ? "cleaned\n" : "");
    }
}

// A file being written when SIGTERM or SIGHUP comes is taken away with the process: what it was to
// replace stays as it was, and nothing is left beside it.
TEST(EndSignal, TheFileBeingWrittenIsRemoved)
{
    for (int signo : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signo);
        scratch::Dir dir;
        g_mark = dir / "mark";
        const pid_t pid = fork();
        if (pid == 0) {
            std::string temp;
            FILE *f = pl_open_temp_file(dir.path(), "prog.bas.~tinkra~", temp);
            if (f == nullptr || !pl_end_signal_install(write_mark))
                _exit(3);
            std::fputs("half a program", f);
            std::fflush(f);
            kill(getpid(), signo);
            for (int i = 0; i < 600; ++i)
                usleep(100000);
            _exit(0);
        }
        int raw = 0;
        while (waitpid(pid, &raw, 0) < 0) {
        }
        EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == signo);
        EXPECT_EQ(scratch::read_file(g_mark), "cleaned\n");
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"mark"});
    }
}

// The main thread that sees the end begun and ends in order within the bound: the fatal break is
// counted and no new temporary file can be made while the statement stops; the end's own steps then
// write theirs (an information file) with the breaks cleared, and switch the instrument off
// themselves; the clean-up and the power-off left for an overrun do not run, and the process ends by
// the signal (SIGPIPE for the end the main thread begins itself, as the broken pipe of the console's
// own output does).
TEST(EndSignal, AMainThreadThatEndsInOrderEndsTheProcessByTheSignal)
{
    for (int signo : {SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
        SCOPED_TRACE(signo);
        scratch::Dir dir;
        g_mark = dir / "mark";
        const std::string ended = dir / "ended";
        const pid_t pid = fork();
        if (pid == 0) {
            rlimit no_core{0, 0};
            setrlimit(RLIMIT_CORE, &no_core);   // SIGQUIT's default action writes no core here
            std::string temp;
            FILE *f = pl_open_temp_file(dir.path(), "prog.bas.~tinkra~", temp);
            if (f == nullptr || !pl_end_signal_install(write_mark))
                _exit(3);
            std::fputs("half a program", f);
            if (signo == SIGPIPE) {
                if (!pl_end_session(SIGPIPE))
                    _exit(4);
            } else {
                kill(getpid(), signo);
            }
            // The main thread notices the end's break between its statements: the end is known by then.
            for (int i = 0; i < 600000 && pl_break_count() == 0; ++i)
                usleep(100);
            if (pl_end_signal_pending() != signo)
                _exit(5);
            if (pl_break_count() < 2)
                _exit(6);   // not the fatal break
            if (signo == SIGHUP) {
                // A kill after the closed terminal: the first end goes on, the watcher keeps its bound.
                kill(getpid(), SIGTERM);
                usleep(200000);
            }
            std::string refused;
            errno = 0;
            if (pl_open_temp_file(dir.path(), "late.~tinkra~", refused) != nullptr || errno != ECANCELED)
                _exit(7);
            pl_abandon_temp_file(f, temp);   // the write that was going on stops
            // The end's own steps: the breaks are taken back, their files are written, and the power-off
            // is the main thread's.
            pl_end_signal_switch_off(write_mark);
            pl_end_signal_steps_begin();
            if (pl_break_count() != 0)
                _exit(8);
            std::string own;
            FILE *info = pl_open_temp_file(dir.path(), "info.~tinkra~", own);
            if (info == nullptr || !pl_finish_temp_file(info, own, dir / "ended"))
                _exit(9);
            pl_end_signal_take_switch_off();   // the main thread's: it returns
            scratch::write_file(ended, "in order\n");
            pl_end_signal_remove();
            pl_end_signal_finish();
            _exit(0);
        }
        int raw = 0;
        while (waitpid(pid, &raw, 0) < 0) {
        }
        EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == signo) << (WIFEXITED(raw) ? WEXITSTATUS(raw) : -1);
        EXPECT_EQ(scratch::read_file(ended), "in order\n");
        EXPECT_EQ(scratch::read_file(g_mark), "") << "the clean-up of an overrun ran";
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"ended"});
    }
}

// A signal that comes once the end's own steps run (after `quit`, or a second end signal) stops
// nothing they do: no break is counted for their exchanges to see and their files are still written;
// the process still ends by that signal.
TEST(EndSignal, ASignalDuringTheEndsOwnStepsStopsNothing)
{
    scratch::Dir dir;
    g_mark = dir / "mark";
    const pid_t pid = fork();
    if (pid == 0) {
        if (!pl_end_signal_install(write_mark))
            _exit(3);
        pl_end_signal_steps_begin();
        kill(getpid(), SIGTERM);
        for (int i = 0; i < 600000 && pl_end_signal_pending() == 0; ++i)
            usleep(100);
        if (pl_end_signal_pending() != SIGTERM)
            _exit(5);
        if (pl_break_count() != 0)
            _exit(6);
        std::string temp;
        FILE *f = pl_open_temp_file(dir.path(), "info.~tinkra~", temp);
        if (f == nullptr || !pl_finish_temp_file(f, temp, dir / "info"))
            _exit(7);
        pl_end_signal_remove();
        pl_end_signal_finish();
        _exit(0);
    }
    int raw = 0;
    while (waitpid(pid, &raw, 0) < 0) {
    }
    EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGTERM) << (WIFEXITED(raw) ? WEXITSTATUS(raw) : -1);
    EXPECT_TRUE(std::filesystem::exists(dir / "info"));
    EXPECT_EQ(scratch::read_file(g_mark), "") << "the clean-up of an overrun ran";
}

namespace {

std::string g_off_mark;   // the file the forced end's power-off writes

void write_off_mark()
{
    scratch::write_file(g_off_mark, pl_end_signal_forced_here() ? "switched off by the forced end\n" : "not forced\n");
}

}  // namespace

namespace {

// What holds the forced end's write-out up where a row of the test below stands.
enum class Holdup {
    StalledError,    // standard error into a full pipe nobody reads
    LockedStream,    // a kept stream whose lock a thread holds and never lets go
    StalledStream,   // a kept stream on a full pipe nobody reads, more in its buffer
};

// A pipe whose reader never reads, filled to the last byte; its write end.
int full_pipe(int ends[2])
{
    if (pipe(ends) != 0)
        return -1;
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    const std::string block(4096, 'e');
    while (write(ends[1], block.data(), block.size()) > 0) {
    }
    fcntl(ends[1], F_SETFL, 0);
    return ends[1];
}

}  // namespace

// A main thread that never ends its part: at the bound the forced end says so on a standard error
// whose reader does not read (a stalled pipe: it never waits on it), writes out the streams the end
// keeps, switches the instrument off on a thread of its own, runs the last clean-up and ends the
// process by the signal. A kept stream another thread holds locked for ever is passed over, and one
// whose reader does not read is written out as far as its pipe takes at once: the streams kept after
// them are still written out.
TEST(EndSignal, TheForcedEndWritesOutSwitchesOffAndWaitsOnNoReader)
{
    for (const Holdup holdup : {Holdup::StalledError, Holdup::LockedStream, Holdup::StalledStream}) {
        SCOPED_TRACE(int(holdup));
        scratch::Dir dir;
        g_mark = dir / "mark";
        g_off_mark = dir / "off";
        const std::string kept = dir / "kept.txt";
        int stalled[2] = {-1, -1};
        if (holdup != Holdup::LockedStream) {
            ASSERT_GE(full_pipe(stalled), 0);
        }
        const pid_t pid = fork();
        if (pid == 0) {
            if (holdup == Holdup::StalledError) {
                close(stalled[0]);
                dup2(stalled[1], STDERR_FILENO);
            }
            if (!pl_end_signal_install(write_mark))
                _exit(3);
            if (holdup == Holdup::LockedStream) {
                FILE *locked = std::fopen((dir / "locked.txt").c_str(), "w");
                if (locked == nullptr || !pl_end_signal_keep_stream(locked))
                    _exit(5);
                std::fputs("never written out\n", locked);
                std::atomic<bool> holding{false};
                std::thread([locked, &holding] {
                    flockfile(locked);
                    holding = true;
                    for (;;)
                        pause();
                }).detach();
                while (!holding)
                    usleep(1000);
            }
            if (holdup == Holdup::StalledStream) {
                FILE *waiting = fdopen(stalled[1], "w");
                if (waiting == nullptr || !pl_end_signal_keep_stream(waiting))
                    _exit(5);
                std::fputs("more than the pipe takes\n", waiting);   // in the stream's buffer
            }
            FILE *f = std::fopen(kept.c_str(), "w");
            if (f == nullptr)
                _exit(3);
            std::fputs("what the program wrote\n", f);   // still in the stream's buffer
            if (!pl_end_signal_keep_stream(f))
                _exit(4);
            pl_end_signal_switch_off(write_off_mark);
            kill(getpid(), SIGTERM);
            for (;;)
                pause();   // never ends its part
        }
        if (stalled[1] >= 0)
            close(stalled[1]);
        // A forced end that waits on the stalled pipe or the lock never ends: the child is ended after
        // long enough.
        int raw = 0;
        for (int waited_ms = 0; waitpid(pid, &raw, WNOHANG) != pid; waited_ms += 10) {
            if (waited_ms == 240000)
                kill(pid, SIGKILL);
            usleep(10000);
        }
        if (stalled[0] >= 0)
            close(stalled[0]);
        EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGTERM) << (WIFEXITED(raw) ? WEXITSTATUS(raw) : -1);
        EXPECT_EQ(scratch::read_file(kept), "what the program wrote\n");
        EXPECT_EQ(scratch::read_file(g_off_mark), "switched off by the forced end\n");
        EXPECT_EQ(scratch::read_file(g_mark), "cleaned\n");
    }
}

namespace {

void nothing_to_clean_up() {}

// Runs body in a child process (an end, once begun, lasts as long as the process): its exit status, or
// 128 + the signal that ended it.
int status_in_child(const std::function<int()> &body)
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    int raw = 0;
    while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    return WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : WEXITSTATUS(raw);
}

}  // namespace

// The end's fatal break against every clear: a thread clears the Ctrl-Cs without pause (as the
// prompt and the run loop do) while a kill begins the end. It never sees a break while the end is
// still unknown, and once the end has woken the waits its fatal break is there, whatever was cleared;
// only the end's own steps take it back. Before, the end counted its breaks before it was known, and a
// clear took them away: an idle prompt took the end for two Ctrl-Cs and waited until the bound.
TEST(EndSignal, TheEndIsKnownBeforeItsBreakAndNoClearTakesItAway)
{
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        EXPECT_EQ(status_in_child([] {
                      if (!pl_break_install() || !pl_end_signal_install(nothing_to_clean_up))
                          return 1;
                      std::atomic<bool> done{false};
                      std::atomic<bool> break_before_end{false};
                      std::thread clearer([&] {
                          while (!done) {
                              if (pl_break_count() != 0 && pl_end_signal_pending() == 0)
                                  break_before_end = true;
                              pl_break_clear();
                          }
                      });
                      kill(getpid(), SIGTERM);
                      // The end's break wakes the waits on the break.
                      pollfd wake{pl_break_wake_fd(), POLLIN, 0};
                      while (poll(&wake, 1, -1) < 0 && errno == EINTR) {
                      }
                      while (pl_end_signal_pending() == 0)
                          usleep(100);
                      const uint32_t left = pl_break_count();
                      done = true;
                      clearer.join();
                      if (break_before_end)
                          return 2;
                      if (left < 2 || pl_break_count() < 2)
                          return 3;   // the fatal break was cleared away
                      pl_end_signal_steps_begin();
                      if (pl_break_count() != 0)
                          return 4;
                      pl_end_signal_remove();
                      pl_end_signal_finish();
                      return 5;
                  }),
                  128 + SIGTERM);
        if (HasFailure())
            break;
    }
}

namespace {

// An unbuffered writer on a pipe of one page whose reader never reads (null when it cannot be made).
FILE *stalled_pipe_writer()
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return nullptr;
    fcntl(fds[1], F_SETPIPE_SZ, 4096);
    FILE *writer = fdopen(fds[1], "w");
    if (writer != nullptr)
        setvbuf(writer, nullptr, _IONBF, 0);
    return writer;
}

// A held write of more than any pipe holds: whether it was stopped short.
bool held_write_stopped(FILE *writer)
{
    const std::string lots(1 << 20, 'x');
    std::clearerr(writer);
    pl_break_hold_begin(&writer, 1);
    const size_t written = std::fwrite(lots.data(), 1, lots.size(), writer);
    return pl_break_hold_end() && written < lots.size();
}

// Sends the process SIGTERM and waits until its end has begun.
void kill_and_wait_for_the_end()
{
    kill(getpid(), SIGTERM);
    while (pl_end_signal_pending() == 0)
        usleep(100);
}

// A held write into a stalled pipe when a kill comes (with the instrument on or not), then the end's
// own steps and after_steps (0 when its checks held, else the child's status); the end must then be
// in order: the process ends by the signal, never by the bound's last resort.
void expect_in_order_after_a_stalled_write(bool (*instrument_on)(), int (*after_steps)(FILE *writer))
{
    scratch::Dir dir;
    g_mark = dir / "mark";
    const std::string ended = dir / "ended";
    const int status = status_in_child([&] {
        FILE *writer = stalled_pipe_writer();
        if (writer == nullptr || !pl_break_install() || !pl_end_signal_install(write_mark))
            return 2;
        pl_end_signal_instrument_on(instrument_on);
        kill_and_wait_for_the_end();
        if (!held_write_stopped(writer))
            return 3;
        pl_end_signal_steps_begin();
        if (const int failed = after_steps(writer))
            return failed;
        scratch::write_file(ended, "in order\n");
        pl_end_signal_remove();
        pl_end_signal_finish();
        return 1;
    });
    EXPECT_EQ(status, 128 + SIGTERM);
    EXPECT_EQ(scratch::read_file(ended), "in order\n");
    EXPECT_EQ(scratch::read_file(g_mark), "") << "the bound ran out";
}

bool instrument_is_on()
{
    return true;
}

}  // namespace

// A write into a reader that does not read (a FIFO printer) holds the statement when a kill comes: the
// end stops it at half its bound, which leaves the rest of the end (a slow power-off) the other half.
// The main thread here takes a fifth of the bound after the stop, and still ends in order.
TEST(EndSignal, AWriteOnAReaderThatDoesNotReadIsStoppedAtHalfTheBound)
{
    expect_in_order_after_a_stalled_write(nullptr, [](FILE *) {
        poll(nullptr, 0, kEndSignalBoundMs / 5);
        return 0;
    });
}

// The same write with the instrument on: the end stops it as it begins, so that the power-off to come
// waits on no reader, and lifts that stop once the power-off is done; a write after the power-off
// then waits on its reader until half the bound, as ever, and the end is in order. Before, the write
// held the power-off for half the bound.
TEST(EndSignal, WithThePowerOffToComeAWriteOnAReaderThatDoesNotReadIsStoppedAtOnce)
{
    expect_in_order_after_a_stalled_write(instrument_is_on, [](FILE *writer) {
        pl_end_signal_power_off_done();
        if (pl_break_holds_stopping())
            return 4;   // stopped for good: by the half of the bound, not as the end began
        // After the power-off the write waits until the half of the bound stops it (for good).
        if (!held_write_stopped(writer) || !pl_break_holds_stopping())
            return 5;
        return 0;
    });
}

namespace {

std::string g_supplies_mark;   // the file the forced end's last safe step writes

void write_supplies_mark()
{
    scratch::write_file(g_supplies_mark,
                        pl_end_signal_forced_here() ? "supplies off by the forced end\n" : "not forced\n");
}

}  // namespace

// A main thread whose own power-off cannot finish within the bound (a board too slow for it): the
// forced end says so, does not run a second power-off beside it, but takes the instrument's last safe
// step (the supplies switched off) on a thread of its own; once the main thread's power-off is done it
// takes no step of the instrument at all. The process ends by the signal. Before, the forced end left
// the instrument to the main thread whatever it had reached.
TEST(EndSignal, APowerOffThatCannotFinishWithinTheBoundStillHasItsSuppliesSwitchedOff)
{
    for (const bool done : {false, true}) {
        SCOPED_TRACE(done ? "the power-off done, the main thread stuck after it" : "the power-off stuck");
        scratch::Dir dir;
        g_mark = dir / "mark";
        g_off_mark = dir / "off";
        g_supplies_mark = dir / "supplies";
        const int status = status_in_child([done] {
            if (!pl_break_install() || !pl_end_signal_install(write_mark))
                return 1;
            pl_end_signal_switch_off(write_off_mark);
            pl_end_signal_last_safe_step(write_supplies_mark);
            kill_and_wait_for_the_end();
            pl_end_signal_steps_begin();
            pl_end_signal_take_switch_off();
            if (done)
                pl_end_signal_power_off_done();
            for (;;)
                pause();   // waits on a board that does not answer
        });
        EXPECT_EQ(status, 128 + SIGTERM);
        EXPECT_EQ(scratch::read_file(g_off_mark), "");
        EXPECT_EQ(scratch::read_file(g_supplies_mark), done ? "" : "supplies off by the forced end\n");
        EXPECT_EQ(scratch::read_file(g_mark), "cleaned\n");
    }
}

namespace {

std::atomic<bool> g_forced_switching{false};
std::atomic<bool> g_main_switched{false};

void append_off_mark(const char *who)
{
    FILE *f = std::fopen(g_off_mark.c_str(), "a");
    if (f != nullptr) {
        std::fputs(who, f);
        std::fclose(f);
    }
}

// The forced end's power-off: it takes its time, until the main thread has come free and either
// switched off too or been left waiting for the end (blocked in pause).
void slow_forced_switch_off()
{
    append_off_mark("forced\n");
    g_forced_switching = true;
    while (!g_main_switched && proc_wait::main_thread(getpid()).call != SYS_pause)
        usleep(1000);
}

}  // namespace

// A main thread stuck past the bound that comes free while the forced end switches the instrument
// off: it runs the end's steps as the session does, but leaves the power-off (and the rest of the end)
// to the forced end, which ends the process; the instrument is switched off once.
TEST(EndSignal, AMainThreadThatComesFreeLeavesThePowerOffToTheForcedEnd)
{
    scratch::Dir dir;
    g_mark = dir / "mark";
    g_off_mark = dir / "off";
    const int status = status_in_child([] {
        if (!pl_break_install() || !pl_end_signal_install(write_mark))
            return 1;
        pl_end_signal_switch_off(slow_forced_switch_off);
        kill(getpid(), SIGTERM);
        // Stuck until the forced end switches the instrument off.
        while (!g_forced_switching)
            usleep(1000);
        pl_end_signal_steps_begin();
        pl_end_signal_take_switch_off();
        append_off_mark("main\n");
        g_main_switched = true;
        pl_end_signal_remove();
        pl_end_signal_finish();
        return 2;
    });
    EXPECT_EQ(status, 128 + SIGTERM);
    EXPECT_EQ(scratch::read_file(g_off_mark), "forced\n");
    EXPECT_EQ(scratch::read_file(g_mark), "cleaned\n");
}
