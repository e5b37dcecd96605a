// Opening a file the user names without ever waiting in the open.
#include "platform/file_open.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FILE *pl_fopen(const char *path, const char *mode)
{
    if (path == nullptr || mode == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    int flags;
    switch (mode[0]) {
    case 'r':
        flags = 0;
        break;
    case 'w':
        flags = O_CREAT | O_TRUNC;
        break;
    case 'a':
        flags = O_CREAT | O_APPEND;
        break;
    default:
        errno = EINVAL;
        return nullptr;
    }
    const bool update = std::strchr(mode, '+') != nullptr;
    flags |= update ? O_RDWR : (mode[0] == 'r' ? O_RDONLY : O_WRONLY);
    const int fd = open(path, flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        close(fd);
        errno = err;
        return nullptr;
    }
    // Open now: reads and writes wait for their data as they do on any stream.
    const int status = fcntl(fd, F_GETFL);
    if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        const int err = errno;
        close(fd);
        errno = err;
        return nullptr;
    }
    // The letters fdopen takes: the same access, never truncating or creating again.
    const char *stream_mode = update ? (mode[0] == 'r' ? "r+" : mode[0] == 'w' ? "w+" : "a+")
                                     : (mode[0] == 'r' ? "r" : mode[0] == 'w' ? "w" : "a");
    FILE *stream = fdopen(fd, stream_mode);
    if (stream == nullptr) {
        const int err = errno;
        close(fd);
        errno = err;
    }
    return stream;
}

FILE *pl_fopen_regular(const char *path)
{
    FILE *f = pl_fopen(path, "rb");
    if (f == nullptr)
        return nullptr;
    struct stat st {};
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(f);
        errno = EINVAL;
        return nullptr;
    }
    return f;
}
