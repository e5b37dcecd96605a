// SIGPIPE ignored while the console runs, and the end it would have brought when it is wanted.
#include "platform/pipe_signal.h"

#include <poll.h>
#include <sys/stat.h>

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

bool pl_stream_reader_gone(FILE *stream)
{
    if (stream == nullptr)
        return false;
    const int fd = fileno(stream);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)))
        return false;   // a terminal that hangs up is SIGHUP's business, a file's failure its own
    pollfd p{fd, POLLOUT, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLERR) != 0;
}

void pl_broken_pipe_end()
{
    pl_end_by_signal(SIGPIPE);
}
