// Opening a file the user names without ever waiting in the open.
#include "platform/file_open.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <new>
#include <string>

#include "platform/files.h"

namespace {

// What writes out the streams leading to a descriptor before a stream of its own is opened on it.
std::atomic<PlOwnWriter> g_own_writer{nullptr};

// Opens without waiting in the open (a FIFO without its other end, a serial line without its
// carrier); a folder is refused as EISDIR.
int open_not_folder(const char *path, int flags)
{
    const int fd = open(path, flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

// A descriptor opened without waiting goes back to waiting reads and writes; then a stream.
FILE *stream_of(int fd, const char *mode)
{
    const int status = fcntl(fd, F_GETFL);
    FILE *stream = status >= 0 && fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == 0 ? fdopen(fd, mode) : nullptr;
    if (stream == nullptr) {
        const int err = errno;
        close(fd);
        errno = err;
    }
    return stream;
}

}  // namespace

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
    // A name that leads to one of this process's open descriptors (/dev/stdout, /dev/fd/N) goes on
    // where that descriptor stands: opening it anew would empty (or overwrite from its start) the
    // file the session's own output goes to.
    if (mode[0] != 'r' && !update) {
        PlReach reach = PlReach::File;
        int own = -1;
        bool followed = false;
        try {
            std::string target;
            followed = pl_follow_links(path, target, &reach, &own);
        } catch (const std::bad_alloc &) {
            errno = ENOMEM;   // as fopen says it
            return nullptr;
        }
        if (followed && reach != PlReach::File) {
            if (reach == PlReach::OwnDescriptor)
                if (FILE *stream = pl_fopen_own_descriptor(own))
                    return stream;
            flags = O_APPEND;
        }
    }
    flags |= update ? O_RDWR : (mode[0] == 'r' ? O_RDONLY : O_WRONLY);
    const int fd = open_not_folder(path, flags);
    if (fd < 0)
        return nullptr;
    // Open now: reads and writes wait for their data as they do on any stream. The letters fdopen
    // takes: the same access, never truncating or creating again.
    const char *stream_mode = update ? (mode[0] == 'r' ? "r+" : mode[0] == 'w' ? "w+" : "a+")
                                     : (mode[0] == 'r' ? "r" : mode[0] == 'w' ? "w" : "a");
    return stream_of(fd, stream_mode);
}

FILE *pl_fopen_in_place(const char *path, bool append)
{
    if (path == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    const int fd = open_not_folder(path, O_WRONLY | (append ? O_APPEND : 0));
    if (fd < 0)
        return nullptr;
    return stream_of(fd, append ? "ab" : "wb");
}

bool pl_truncate_stream(FILE *stream, int64_t length)
{
    if (stream == nullptr || length < 0) {
        errno = stream == nullptr ? EBADF : EINVAL;
        return false;
    }
    if (std::fflush(stream) != 0)
        return false;
    struct stat st {};
    if (fstat(fileno(stream), &st) != 0)
        return false;
    if (!S_ISREG(st.st_mode))
        return true;
    return ftruncate(fileno(stream), off_t(length)) == 0 && fseeko(stream, off_t(length), SEEK_SET) == 0;
}

FILE *pl_fopen_new(const char *path)
{
    if (path == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    return stream_of(fd, "wb");
}

void pl_fopen_set_own_writer(PlOwnWriter writer)
{
    g_own_writer.store(writer);
}

bool pl_stream_same_file(FILE *stream, int fd)
{
    struct stat mine {}, theirs {};
    const int own = stream != nullptr ? fileno(stream) : -1;
    return own >= 0 && fd >= 0 && fstat(own, &mine) == 0 && fstat(fd, &theirs) == 0 && mine.st_dev == theirs.st_dev &&
           mine.st_ino == theirs.st_ino;
}

FILE *pl_fopen_own_descriptor(int fd)
{
    const int status = fd >= 0 ? fcntl(fd, F_GETFL) : -1;
    if (status < 0 || (status & O_ACCMODE) == O_RDONLY) {
        errno = EBADF;
        return nullptr;
    }
    if (PlOwnWriter writer = g_own_writer.load())
        writer(fd);
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return nullptr;
    FILE *stream = fdopen(copy, (status & O_APPEND) != 0 ? "ab" : "wb");
    if (stream == nullptr) {
        const int err = errno;
        close(copy);
        errno = err;
    }
    return stream;
}

int pl_regular_within(FILE *stream, int64_t max_bytes)
{
    struct stat st {};
    if (stream == nullptr)
        return EBADF;
    if (fstat(fileno(stream), &st) != 0)
        return errno != 0 ? errno : EIO;
    if (!S_ISREG(st.st_mode))
        return EINVAL;
    if (max_bytes >= 0 && int64_t(st.st_size) > max_bytes)
        return EFBIG;
    return 0;
}

FILE *pl_fopen_regular(const char *path, int64_t max_bytes)
{
    FILE *f = pl_fopen(path, "rb");
    if (f == nullptr)
        return nullptr;
    if (const int refused = pl_regular_within(f, max_bytes)) {
        std::fclose(f);
        errno = refused;
        return nullptr;
    }
    return f;
}
