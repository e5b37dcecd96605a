// The console terminal: terminal test and key peek on standard input.
#include "platform/terminal.h"

#include <poll.h>
#include <unistd.h>

bool pl_is_terminal(FILE *stream)
{
    if (stream == nullptr)
        return false;
    int fd = fileno(stream);
    return fd >= 0 && isatty(fd) == 1;
}

bool pl_key_waiting()
{
    if (isatty(STDIN_FILENO) != 1)
        return false;
    pollfd pfd{};
    pfd.fd = STDIN_FILENO;
    pfd.events = POLLIN;
    return poll(&pfd, 1, 0) == 1 && (pfd.revents & POLLIN) != 0;
}
