// SIGTERM and SIGHUP through a self-pipe: the handler only writes the signal's number, a watcher
// thread reads it, removes the temporary files being written, runs the clean-up and ends the process
// by the signal with its default action.
#include "platform/end_signal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/signal_default.h"
#include "platform/tempfile.h"
#include "platform/thread.h"

namespace {

const int kSignals[] = {SIGTERM, SIGHUP};
constexpr char kStop = 0;  // written by pl_end_signal_remove: the watcher returns

struct sigaction g_previous[2];
int g_pipe[2] = {-1, -1};
PlThread *g_watcher = nullptr;
void (*g_clean_up)() = nullptr;

extern "C" void on_end_signal(int signo)
{
    const int saved = errno;
    const char byte = char(signo);
    (void)!write(g_pipe[1], &byte, 1);
    errno = saved;
}

void watch(void *)
{
    char byte = kStop;
    for (;;) {
        ssize_t got = read(g_pipe[0], &byte, 1);
        if (got == 1)
            break;
        if (got < 0 && errno == EINTR)
            continue;
        return;
    }
    if (byte == kStop)
        return;
    const int signo = byte;
    // A file being written when the signal came is no file anyone wants: its target stays as it was.
    pl_remove_open_temp_files();
    g_clean_up();
    pl_end_by_signal(signo);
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
    action.sa_flags = SA_RESTART;  // reads and waits go on until the watcher has cleaned up
    for (int i = 0; i < 2; ++i) {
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
    if (g_watcher != nullptr)
        undo(2);
}
