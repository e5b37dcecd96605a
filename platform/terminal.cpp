// The console terminal: terminal test, key peek on standard input, the wait for a line that a
// Ctrl-C ends, and whether a text fits on it.
#include "platform/terminal.h"

#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/break_signal.h"

namespace {

// Whether the stream's buffer holds input not yet read (a line typed on a terminal in canonical mode
// is read whole, so between lines it is empty).
bool buffered(FILE *stream)
{
#if defined(__GLIBC__)
    return stream->_IO_read_ptr < stream->_IO_read_end;
#else
    (void)stream;
    return false;
#endif
}

}  // namespace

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

bool pl_wait_input_or_break(FILE *stream)
{
    if (stream == nullptr || buffered(stream))
        return true;
    const int fd = fileno(stream);
    const int wake = pl_break_wake_fd();
    for (;;) {
        // The wake bytes of breaks already counted go first: a break after this wakes the poll.
        pl_break_drain_wake();
        if (pl_break_count() != 0)
            return false;
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
        const int n = poll(fds, wake >= 0 ? 2 : 1, -1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || fds[0].revents != 0)
            return true;   // input, its end, or an error: the read tells which
    }
}

bool pl_terminal_hung_up(FILE *stream)
{
    if (stream == nullptr)
        return false;
    pollfd pfd{fileno(stream), POLLIN, 0};
    return pfd.fd >= 0 && poll(&pfd, 1, 0) == 1 && (pfd.revents & POLLHUP) != 0;
}

bool pl_text_fits_terminal(FILE *stream, const std::string &text)
{
    winsize size{};
    const int fd = stream != nullptr ? fileno(stream) : -1;
    if (fd < 0 || ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
        size.ws_row = 24;
        size.ws_col = 80;
    }
    const size_t rows = size.ws_row - 1u;   // the prompt's line
    size_t used = 0;
    size_t column = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c == '\n') {
            used += column == 0 ? 1 : (column + size.ws_col - 1) / size.ws_col;
            column = 0;
            if (used > rows)
                return false;
        } else if (c == '\t') {
            column = (column / 8 + 1) * 8;
        } else if ((c & 0xC0) != 0x80) {   // a character's first byte
            ++column;
        }
    }
    if (column != 0)
        used += (column + size.ws_col - 1) / size.ws_col;
    return used <= rows;
}
