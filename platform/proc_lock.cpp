// The cross-process lock over flock in the machine's lock folder, polled until the wait runs out.
#include "platform/proc_lock.h"

#include "platform/clock.h"
#include "platform/tempfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder this process may make files in.
bool usable_folder(const char *path)
{
    struct stat st {};
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode) && access(path, W_OK | X_OK) == 0;
}

// Opens the lock file, making it when there is none. In a folder every user writes, a name is
// never followed to another file, and an existing file (perhaps another user's) is only read:
// flock needs no more.
int open_lock_file(const char *path)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0 || errno != ENOENT)
            return fd;
        fd = open(path, O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0 || errno != EEXIST)
            return fd;
        // Made by another process between the two opens: open it as it stands.
    }
    errno = EAGAIN;
    return -1;
}

}  // namespace

std::string pl_proc_lock_dir()
{
    const char *named = std::getenv("WX_LOCK_DIR");
    if (named != nullptr && named[0] != '\0')
        return named;
    for (const char *system : {"/run/lock", "/var/lock"}) {
        if (usable_folder(system))
            return system;
    }
    return pl_temp_dir();
}

const char *pl_proc_lock_path(const char *name, char *buf, unsigned size)
{
    std::snprintf(buf, size, "%s/%s.lock", pl_proc_lock_dir().c_str(), name ? name : "");
    return buf;
}

PlLockResult pl_proc_lock(const char *name, int64_t wait_ms, int *fd)
{
    if (fd)
        *fd = -1;
    if (!name || !*name || !fd) {
        errno = EINVAL;
        return PL_LOCK_FAILED;
    }
    char path[4096];
    pl_proc_lock_path(name, path, sizeof path);
    int lock_fd = open_lock_file(path);
    if (lock_fd < 0)
        return PL_LOCK_FAILED;
    int64_t deadline = pl_clock_ms() + (wait_ms > 0 ? wait_ms : 0);
    for (;;) {
        if (flock(lock_fd, LOCK_EX | LOCK_NB) == 0) {
            *fd = lock_fd;
            return PL_LOCK_TAKEN;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            int saved = errno;
            close(lock_fd);
            errno = saved;
            return PL_LOCK_FAILED;
        }
        int64_t left = deadline - pl_clock_ms();
        if (left <= 0)
            break;
        pl_sleep_ms(left < 10 ? left : 10);
    }
    close(lock_fd);
    return PL_LOCK_TIMEOUT;
}

void pl_proc_unlock(int fd)
{
    if (fd < 0)
        return;
    flock(fd, LOCK_UN);
    close(fd);
}
