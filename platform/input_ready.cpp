// Whether input waits on an open descriptor or stream, through poll and FIONREAD.
#include "platform/input_ready.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

bool pl_input_waiting(int64_t fd)
{
    if (fd < 0 || fd > INT32_MAX)
        return false;
    pollfd pfd{};
    pfd.fd = int(fd);
    pfd.events = POLLIN;
    if (poll(&pfd, 1, 0) != 1 || (pfd.revents & (POLLERR | POLLNVAL)) != 0 || (pfd.revents & POLLIN) == 0)
        return false;
    int count = 0;
    return ioctl(int(fd), FIONREAD, &count) == 0 && count > 0;
}

namespace {

// A FIFO that no writer has opened since it was opened for reading gives its end at once, yet poll
// reports nothing for it. tee(2) tells without taking anything: 0 when the FIFO is empty and has no
// writer, EAGAIN when a writer is there but silent.
// What tee gives for a FIFO: 0 empty without a writer, more when bytes are there, -1 with EAGAIN when
// a writer is there but silent; -2 when fd is no FIFO or cannot be asked.
ssize_t fifo_peek(int fd)
{
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode))
        return -2;
    int scratch[2];
    if (pipe2(scratch, O_CLOEXEC | O_NONBLOCK) != 0)
        return -2;
    const ssize_t n = tee(fd, scratch[1], 1, SPLICE_F_NONBLOCK);
    close(scratch[0]);
    close(scratch[1]);
    return n;
}

bool fifo_at_end(int fd)
{
    return fifo_peek(fd) >= 0;   // its end, or bytes that came after all
}

}  // namespace

bool pl_stream_ready(FILE *f, int timeout_ms)
{
    // Characters the stream has read ahead are given without a read (the C library's buffer; a
    // character pushed back with ungetc right after it was read stays in that buffer).
    if (f->_IO_read_ptr < f->_IO_read_end)
        return true;
    const int fd = fileno(f);
    if (fd < 0)
        return true;          // a stream over memory: nothing to wait for
    pollfd pfd{};
    pfd.fd = fd;
    pfd.events = POLLIN;
    const int r = poll(&pfd, 1, timeout_ms < 0 ? 0 : timeout_ms);
    if (r > 0)
        return true;          // input, its end (POLLHUP) or an error the read will report
    if (r < 0)
        return errno != EINTR;
    return fifo_at_end(fd);
}

bool pl_fifo_awaits_writer(FILE *f)
{
    if (f->_IO_read_ptr < f->_IO_read_end)
        return false;
    const int fd = fileno(f);
    if (fd < 0)
        return false;
    // A writer that has come (and maybe gone) makes poll report input or the hang-up; none that came
    // leaves it silent, as a silent writer still there does, which tee tells apart.
    pollfd pfd{};
    pfd.fd = fd;
    pfd.events = POLLIN;
    return poll(&pfd, 1, 0) == 0 && fifo_peek(fd) == 0;
}
