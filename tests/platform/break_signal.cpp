// Ctrl-C and the writes held against it: a write that goes on keeps its Ctrl-C for its end, the second
// Ctrl-C stops a write that cannot go on and the descriptor waits again afterwards, another thread's
// write stops at the fatal break, the session's end stops every held write and drops a console output
// that takes nothing; and the end's watcher races nothing of the Ctrl-C handling.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/break_signal.h"
#include "platform/end_signal.h"
#include "support/scratch.h"

namespace {

// A pipe whose reader reads only when asked, one page long: a writer of more than a page waits.
struct SlowPipe {
    int fds[2] = {-1, -1};
    FILE *writer = nullptr;
    SlowPipe()
    {
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        fcntl(fds[1], F_SETPIPE_SZ, 4096);
        writer = fdopen(fds[1], "w");
        setvbuf(writer, nullptr, _IONBF, 0);
    }
    ~SlowPipe()
    {
        if (writer != nullptr)
            std::fclose(writer);
        close(fds[0]);
    }
    bool full() const
    {
        int held = 0;
        return ioctl(fds[0], FIONREAD, &held) == 0 && held >= fcntl(fds[0], F_GETPIPE_SZ);
    }
    // Reads everything until the writer has gone.
    void drain() const
    {
        char buf[4096];
        while (read(fds[0], buf, sizeof buf) > 0) {
        }
    }
    int write_flags() const { return writer != nullptr ? fcntl(fileno(writer), F_GETFL) : -1; }
};

// Whether SIGINT is generated for the process and not yet taken.
bool interrupt_pending()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) {
            if ((std::strtoull(line.c_str() + 7, nullptr, 16) & (1ull << (SIGINT - 1))) != 0)
                return true;
        }
    }
    return false;
}

// Ctrl-C from the outside, once the one before has been taken (pending signals of one kind merge).
void ctrl_c()
{
    while (interrupt_pending())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    kill(getpid(), SIGINT);
    while (interrupt_pending())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void wait_until(const std::function<bool()> &condition)
{
    while (!condition())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The writing thread takes no Ctrl-C itself: it lands on another thread, as a terminal's may, whose
// handler must stop the write all the same. (A handler run on the blocked writer itself is the
// everyday case, which the console's tests drive; ThreadSanitizer defers such a handler until the
// write returns, which a write that cannot go on never does.)
struct InterruptElsewhere {
    sigset_t old;
    InterruptElsewhere()
    {
        sigset_t interrupt;
        sigemptyset(&interrupt);
        sigaddset(&interrupt, SIGINT);
        pthread_sigmask(SIG_BLOCK, &interrupt, &old);
    }
    ~InterruptElsewhere() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
};

// A megabyte: more than any pipe holds.
const std::string kLots(1 << 20, 'x');

// What a held write of kLots into the pipe gave while `user` acted on a thread of its own (the writer
// takes no Ctrl-C itself); the pipe's writer is closed afterwards, so a reader sees its end. `returned`
// (when given) is set once the write has returned.
struct HeldWriteResult {
    size_t written;
    int err;
    bool stopped;
    int flags_after;   // the writer's descriptor's flags once the hold has ended
};

HeldWriteResult held_write(SlowPipe &pipe, bool as_output, const std::function<void()> &user,
                           std::atomic<bool> *returned = nullptr)
{
    std::thread other(user);
    InterruptElsewhere elsewhere;
    if (as_output)
        pl_break_hold_begin(nullptr, 0, pipe.writer);
    else
        pl_break_hold_begin(&pipe.writer, 1);
    HeldWriteResult r{};
    r.written = std::fwrite(kLots.data(), 1, kLots.size(), pipe.writer);
    r.err = errno;
    if (returned != nullptr)
        *returned = true;
    r.stopped = pl_break_hold_end();
    r.flags_after = pipe.write_flags();
    std::fclose(pipe.writer);
    pipe.writer = nullptr;
    other.join();
    return r;
}

// Runs body in a child process (the session's end, once begun, lasts as long as the process): 0 when
// every check of the body held, else the number of the first that failed (or 100 + a signal).
int in_child(const std::function<int()> &body)
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    int raw = 0;
    while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 100 + WTERMSIG(raw);
}

}  // namespace

// The session thread's write into a reader that does not read: the first Ctrl-C is kept, the second
// stops the write (EAGAIN), is not counted, and the descriptor waits again once the hold has ended.
TEST(BreakSignal, TheSecondCtrlCStopsAWriteThatCannotGoOn)
{
    EXPECT_EQ(in_child([] {
                  if (!pl_break_install())
                      return 1;
                  SlowPipe pipe;
                  const int flags = pipe.write_flags();
                  const HeldWriteResult r = held_write(pipe, false, [&] {
                      wait_until([&] { return pipe.full(); });
                      ctrl_c();
                      ctrl_c();
                  });
                  if (r.written == kLots.size() || r.err != EAGAIN)
                      return 2;
                  if (!r.stopped || pl_break_count() != 0)
                      return 3;
                  return r.flags_after == flags ? 0 : 4;
              }),
              0);
}

// A Ctrl-C during a write that goes on (a slow reader) is never lost: it counts when the write ends.
TEST(BreakSignal, ACtrlCDuringAWriteThatGoesOnCountsAtItsEnd)
{
    EXPECT_EQ(in_child([] {
                  if (!pl_break_install())
                      return 1;
                  SlowPipe pipe;
                  const HeldWriteResult r = held_write(pipe, false, [&] {
                      wait_until([&] { return pipe.full(); });
                      ctrl_c();
                      if (pl_break_count() != 0)
                          std::_Exit(5);   // counted in the middle of the write
                      pipe.drain();
                  });
                  if (r.written != kLots.size() || r.stopped)
                      return 2;
                  return pl_break_count() == 1 ? 0 : 3;
              }),
              0);
}

// The user's two Ctrl-Cs stop a write that cannot go on however they fall around its start: one
// counted just before the hold began and one during it, or both before it (the hold is stopped as it
// begins). Neither counts on afterwards: they are the stop's, as two during the write are. Before, a
// Ctrl-C counted before the hold was left out of its count, and the write waited for a third.
TEST(BreakSignal, TwoCtrlCsSplitAroundTheStartOfAWriteStopIt)
{
    for (const int before : {1, 2}) {
        SCOPED_TRACE(std::to_string(before) + " before the write");
        EXPECT_EQ(in_child([before] {
                      if (!pl_break_install())
                          return 1;
                      for (int i = 0; i < before; ++i)
                          ctrl_c();
                      if (pl_break_count() != uint32_t(before))
                          return 2;
                      SlowPipe pipe;
                      std::atomic<bool> returned{false};
                      const HeldWriteResult r = held_write(pipe, false, [&] {
                          wait_until([&] { return pipe.full(); });
                          for (int i = before; i < 2; ++i)
                              ctrl_c();
                          // A write that the presses did not stop would wait for ever: after long
                          // enough its reader reads, so that the row fails rather than hangs.
                          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                          while (!returned && std::chrono::steady_clock::now() < deadline)
                              std::this_thread::sleep_for(std::chrono::milliseconds(1));
                          if (!returned)
                              pipe.drain();
                      }, &returned);
                      if (r.written == kLots.size() || r.err != EAGAIN || !r.stopped)
                          return 3;
                      return pl_break_count() == 0 ? 0 : 4;
                  }),
                  0);
    }
}

// The descriptors of a stopped write that went through after all (a file) get their flags back when
// the hold ends, after the second Ctrl-C and after a third.
TEST(BreakSignal, AHeldDescriptorsFlagsAreAsBeforeAfterTwoAndThreeBreaks)
{
    for (int breaks : {2, 3}) {
        SCOPED_TRACE(breaks);
        scratch::Dir dir;
        const std::string path = dir / "held.txt";
        EXPECT_EQ(in_child([&] {
                      if (!pl_break_install())
                          return 1;
                      FILE *file = std::fopen(path.c_str(), "w");
                      if (file == nullptr)
                          return 2;
                      const int flags = fcntl(fileno(file), F_GETFL);
                      pl_break_hold_begin(&file, 1);
                      for (int i = 0; i < breaks; ++i)
                          ctrl_c();
                      if ((fcntl(fileno(file), F_GETFL) & O_NONBLOCK) == 0)
                          return 3;   // not stopped
                      std::fputs("goes on\n", file);
                      std::fflush(file);
                      if (!pl_break_hold_end() || std::ferror(file))
                          return 4;
                      return fcntl(fileno(file), F_GETFL) == flags ? 0 : 5;
                  }),
                  0);
    }
}

// A library thread's write into a reader that does not read: stopped at the fatal break (two
// Ctrl-Cs counted while the session's thread holds nothing), and by the session's end.
TEST(BreakSignal, AnotherThreadsWriteStopsAtTheFatalBreakAndAtTheEnd)
{
    for (const bool at_end : {false, true}) {
        SCOPED_TRACE(at_end ? "the end" : "the fatal break");
        EXPECT_EQ(in_child([at_end] {
                      if (!pl_break_install())
                          return 1;
                      SlowPipe pipe;
                      std::atomic<int> result{-1};
                      std::thread library([&] {
                          InterruptElsewhere elsewhere;
                          pl_break_hold_begin(&pipe.writer, 1);
                          const size_t written = std::fwrite(kLots.data(), 1, kLots.size(), pipe.writer);
                          const bool stopped = pl_break_hold_end();
                          result = written < kLots.size() && stopped ? 0 : 2;
                      });
                      wait_until([&] { return pipe.full(); });
                      if (at_end) {
                          pl_break_hold_stop_every();
                      } else {
                          ctrl_c();
                          ctrl_c();
                      }
                      library.join();
                      if (result != 0)
                          return result.load();
                      return at_end || pl_break_count() == 2 ? 0 : 3;
                  }),
                  0);
    }
}

// The console's own output is the session: a Ctrl-C never stops a write into it. At the end, an
// output that takes nothing is dropped: the write waiting on it, held or not, goes on into nothing.
TEST(BreakSignal, TheOutputStopsOnlyAtTheEndWhereOneThatTakesNothingIsDropped)
{
    EXPECT_EQ(in_child([] {
                  if (!pl_break_install())
                      return 1;
                  SlowPipe pipe;
                  const HeldWriteResult r = held_write(pipe, true, [&] {
                      wait_until([&] { return pipe.full(); });
                      ctrl_c();
                      ctrl_c();
                      pipe.drain();
                  });
                  return r.written == kLots.size() ? 0 : 2;
              }),
              0);
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "a held write" : "a write outside any hold");
        EXPECT_EQ(in_child([held] {
                      if (!pl_break_install())
                          return 1;
                      SlowPipe pipe;
                      // The output is known as such from its first hold.
                      pl_break_hold_begin(nullptr, 0, pipe.writer);
                      pl_break_hold_end();
                      std::thread end([&] {
                          wait_until([&] { return pipe.full(); });
                          pl_break_hold_stop_every();
                      });
                      if (held)
                          pl_break_hold_begin(nullptr, 0, pipe.writer);
                      const size_t written = std::fwrite(kLots.data(), 1, kLots.size(), pipe.writer);
                      if (held)
                          pl_break_hold_end();
                      end.join();
                      if (written != kLots.size())
                          return 2;
                      char target[64] = {};
                      const std::string link = "/proc/self/fd/" + std::to_string(fileno(pipe.writer));
                      return readlink(link.c_str(), target, sizeof target - 1) > 0 &&
                                     std::string(target) == "/dev/null"
                                 ? 0
                                 : 3;
                  }),
                  0);
    }
}

namespace {

// Whether the thread tid of this process is blocked writing (seen so twice a few milliseconds apart).
bool blocked_writing(pid_t tid)
{
    for (int seen = 0; seen < 2; ++seen) {
        std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
        std::string first;
        if (!(in >> first) || first == "running" || first[0] == '-' || std::stol(first) != SYS_write)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace

// An output that still takes bytes when the end stops the held writes is not dropped, but it is
// stopped all the same: should its reader stop reading a moment later, a write into it fails at once
// instead of waiting (and the console then drops it), so the end goes on.
TEST(BreakSignal, AnOutputThatTakesBytesAtTheEndsStopAndStallsLaterIsStoppedToo)
{
    EXPECT_EQ(in_child([] {
                  if (!pl_break_install())
                      return 1;
                  SlowPipe pipe;
                  pl_break_hold_begin(nullptr, 0, pipe.writer);   // known as the output
                  pl_break_hold_end();
                  pl_break_hold_stop_every();   // the pipe is empty: it takes bytes
                  char target[64] = {};
                  const std::string link = "/proc/self/fd/" + std::to_string(fileno(pipe.writer));
                  if (readlink(link.c_str(), target, sizeof target - 1) > 0 && std::string(target) == "/dev/null")
                      return 2;   // dropped, though it took bytes
                  // The reader stops reading now: a write of more than the pipe holds.
                  const pid_t writer = pid_t(syscall(SYS_gettid));
                  std::atomic<bool> done{false};
                  std::atomic<bool> waited{false};
                  std::thread watch([&] {
                      while (!done) {
                          if (blocked_writing(writer)) {
                              waited = true;
                              pipe.drain();   // lets it finish, to tell it
                              return;
                          }
                      }
                  });
                  pl_break_hold_begin(nullptr, 0, pipe.writer);
                  const size_t written = std::fwrite(kLots.data(), 1, kLots.size(), pipe.writer);
                  const bool stopped = pl_break_hold_end();
                  done = true;
                  std::fclose(pipe.writer);
                  pipe.writer = nullptr;
                  watch.join();
                  if (waited)
                      return 3;
                  return stopped && written < kLots.size() ? 0 : 4;
              }),
              0);
}

namespace {

void no_clean_up() {}

}  // namespace

// The end's watcher begins before the session installs the Ctrl-C handling and stops held writes
// while the session removes it: nothing of the handling is a plain variable two threads share (the
// ThreadSanitizer build of this program reports any race). The session then ends by the signal.
TEST(BreakSignal, TheEndsWatcherRacesNothingOfTheCtrlCHandling)
{
    const int status = in_child([] {
        if (!pl_end_signal_install(no_clean_up))
            return 1;
        std::atomic<bool> done{false};
        std::thread stopper([&] {
            while (!done)
                pl_break_hold_stop_every();
        });
        for (int i = 0; i < 200; ++i) {
            pl_break_install();
            pl_break_remove();
        }
        pl_break_install();
        kill(getpid(), SIGTERM);
        wait_until([] { return pl_break_count() != 0; });
        if (pl_break_count() < 2 || pl_end_signal_pending() != SIGTERM)
            return 2;
        done = true;
        stopper.join();
        pl_break_remove();
        pl_end_signal_remove();
        pl_end_signal_finish();
        return 3;
    });
    EXPECT_EQ(status, 100 + SIGTERM);
}
