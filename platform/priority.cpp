// The process's scheduling priority through getpriority and setpriority.
#include "platform/priority.h"

#include <cerrno>
#include <sys/resource.h>

int pl_process_priority()
{
    errno = 0;
    return getpriority(PRIO_PROCESS, 0);
}

bool pl_set_process_priority(int priority)
{
    return setpriority(PRIO_PROCESS, 0, priority) == 0;
}
