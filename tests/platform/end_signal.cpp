// SIGTERM, SIGHUP and SIGQUIT end the process by the signal: in order when the main thread ends within
// the bound, else by the watcher, which removes the file being written and runs the last clean-up; a
// signal the process was started ignoring stays ignored, and once removed the signals end the process
// as they did before.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/break_signal.h"
#include "platform/end_signal.h"
#include "platform/tempfile.h"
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
// counted, no new temporary file can be made, the clean-up left for an overrun does not run, and the
// process ends by the signal (SIGPIPE for the end the main thread begins itself, as the broken pipe
// of the console's own output does).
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
            // The main thread notices the end between its statements.
            for (int i = 0; i < 600000 && pl_end_signal_pending() == 0; ++i)
                usleep(100);
            if (pl_end_signal_pending() != signo)
                _exit(5);
            if (pl_break_count() < 2)
                _exit(6);   // not the fatal break
            std::string refused;
            errno = 0;
            if (pl_open_temp_file(dir.path(), "late.~tinkra~", refused) != nullptr || errno != ECANCELED)
                _exit(7);
            pl_abandon_temp_file(f, temp);   // the write that was going on stops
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
