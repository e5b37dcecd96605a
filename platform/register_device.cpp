// Register devices of the host over open, flock, ioctl and close.
#include "platform/register_device.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

bool pl_regdev_path(int32_t device_number, char *buf, size_t size)
{
    int n = std::snprintf(buf, size, "/dev/wrtdev%d", int(device_number));
    return n >= 0 && size_t(n) < size;
}

int pl_regdev_open(int32_t device_number, int64_t *fd)
{
    *fd = -1;
    char path[64];
    if (!pl_regdev_path(device_number, path, sizeof path))
        return ENAMETOOLONG;
    // Control requests need no read or write access; O_RDONLY is the least Linux allows.
    int opened = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (opened < 0)
        return errno;
    // One holder per board: a second open must not interleave its register accesses.
    if (flock(opened, LOCK_EX | LOCK_NB) != 0) {
        int saved = errno;
        close(opened);
        return saved;
    }
    *fd = opened;
    return 0;
}

int pl_regdev_control(int64_t fd, uint32_t control_code, void *block)
{
    if (ioctl(int(fd), static_cast<unsigned long>(control_code), block) < 0)
        return errno;
    return 0;
}

int pl_regdev_close(int64_t fd)
{
    if (close(int(fd)) != 0)
        return errno;
    return 0;
}
