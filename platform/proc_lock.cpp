// The cross-process lock over flock, polled until the wait runs out.
#include "platform/proc_lock.h"

#include "platform/clock.h"
#include "platform/tempfile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

const char *pl_proc_lock_path(const char *name, char *buf, unsigned size)
{
    std::snprintf(buf, size, "%s/%s.lock", pl_temp_dir().c_str(), name ? name : "");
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
    int lock_fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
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
