// The cross-process lock: an exclusive flock on "<lock folder>/<name>.lock", where the lock folder
// is one place for the whole machine, so that every process meets at the same lock whatever its
// temporary folder.
#pragma once

#include <cstdint>
#include <string>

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
// The lock folder: $WX_LOCK_DIR when set and not empty (a simulated instrument names its own
// there, as it is nobody else's), else the system's lock folder (/run/lock, else /var/lock) when
// this process may make files in it, else the temporary folder.
std::string pl_proc_lock_dir();
// The lock file's path for a name.
const char *pl_proc_lock_path(const char *name, char *buf, unsigned size);
