// The cross-process lock: an exclusive flock on "<temporary folder>/<name>.lock".
#pragma once

#include <cstdint>

enum PlLockResult : int {
    PL_LOCK_TAKEN = 0,
    PL_LOCK_TIMEOUT = 1,   // another process holds it
    PL_LOCK_FAILED = -1,   // the lock file cannot be opened (errno set)
};

// Takes the lock named name, waiting at most wait_ms (library time) for another holder to let it
// go; on success *fd receives the lock file's descriptor, to be handed to pl_proc_unlock.
PlLockResult pl_proc_lock(const char *name, int64_t wait_ms, int *fd);
// Gives the lock back and closes the descriptor; a negative descriptor does nothing.
void pl_proc_unlock(int fd);
// The lock file's path for a name.
const char *pl_proc_lock_path(const char *name, char *buf, unsigned size);
