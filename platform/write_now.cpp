// Writing without waiting: a descriptor that is no regular file is made non-blocking for the write
// alone, and its flags are put back at once (it may be shared with the shell's terminal).
#include "platform/write_now.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Runs write_out with fd non-blocking unless it is a regular file (which never waits on a reader).
template <typename Write>
void without_waiting(int fd, Write write_out)
{
    struct stat st {};
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &st) != 0 || flags < 0)
        return;
    const bool change = !S_ISREG(st.st_mode) && (flags & O_NONBLOCK) == 0;
    if (change && fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        return;
    write_out();
    if (change)
        fcntl(fd, F_SETFL, flags);
}

}  // namespace

void pl_write_now(int fd, const char *text)
{
    const int saved = errno;
    without_waiting(fd, [fd, text] {
        const char *at = text;
        size_t left = std::strlen(text);
        while (left > 0) {
            const ssize_t n = write(fd, at, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;   // the reader takes no more now (EAGAIN), or has gone
            at += n;
            left -= size_t(n);
        }
    });
    errno = saved;
}

void pl_say_now(const char *text)
{
    pl_write_now(STDERR_FILENO, text);
}

void pl_say_error_now(const char *what)
{
    const int saved = errno;
    char line[512];
    std::snprintf(line, sizeof line, "%s: %s\n", what != nullptr ? what : "", std::strerror(saved));
    pl_say_now(line);
    errno = saved;
}

void pl_stream_write_out_now(FILE *stream)
{
    if (stream == nullptr || ftrylockfile(stream) != 0)
        return;
    const int saved = errno;
    const int fd = fileno_unlocked(stream);
    if (fd >= 0)
        without_waiting(fd, [stream] { fflush_unlocked(stream); });
    funlockfile(stream);
    errno = saved;
}
