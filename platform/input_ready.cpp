// Whether input waits on an open descriptor, through poll and FIONREAD.
#include "platform/input_ready.h"

#include <poll.h>
#include <sys/ioctl.h>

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
