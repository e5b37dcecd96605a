// The processes below a process, by parent link: each thread's list of children the kernel keeps in
// /proc (where it has none, the parent each process names), read with plain system calls into
// records of fixed room.
#include "platform/descendants.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Reads what a small /proc file holds into the buffer (NUL-ended); its length, or -1 when the file
// cannot be read (a process that ended meanwhile).
ssize_t read_text(const char *path, char *text, size_t room)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    size_t got = 0;
    while (got + 1 < room) {
        const ssize_t n = read(fd, text + got, room - 1 - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    close(fd);
    text[got] = '\0';
    return ssize_t(got);
}

// Adds every number the file holds (ids apart by blanks) to the list; false when it cannot be opened.
bool add_listed(const char *path, PlPids *into)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char chunk[1024];
    long value = -1;
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i) {
            if (chunk[i] >= '0' && chunk[i] <= '9') {
                value = (value < 0 ? 0 : value * 10) + (chunk[i] - '0');
            } else if (value >= 0) {
                pl_pids_add(into, int(value));
                value = -1;
            }
        }
    }
    if (value >= 0)
        pl_pids_add(into, int(value));
    close(fd);
    return true;
}

// Calls each(id) for every entry of the folder whose name is a number.
template <typename Each>
void each_numbered_entry(const char *folder, Each each)
{
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    alignas(dirent64) char entries[4096];
    for (;;) {
        const ssize_t n = getdents64(fd, entries, sizeof entries);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(entries + at);
            at += entry->d_reclen;
            char *end = nullptr;
            const long id = std::strtol(entry->d_name, &end, 10);
            if (id > 0 && *end == '\0')
                each(int(id));
        }
    }
    close(fd);
}

// The state letter and parent of a process from its stat line; false when it is gone.
bool stat_of(int pid, char *state, long *parent)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    char text[512];
    if (read_text(path, text, sizeof text) <= 0)
        return false;
    const char *after_name = std::strrchr(text, ')');   // the name may hold blanks and parentheses
    return after_name != nullptr && std::sscanf(after_name + 1, " %c %ld", state, parent) == 2;
}

// Whether the kernel keeps each thread's list of children (1), not (0), or not yet known (-1).
std::atomic<int> g_children_lists{-1};

bool children_lists()
{
    int known = g_children_lists.load();
    if (known < 0) {
        known = access("/proc/thread-self/children", R_OK) == 0 ? 1 : 0;
        g_children_lists.store(known);
    }
    return known == 1;
}

}  // namespace

bool pl_pids_has(const PlPids *list, int pid)
{
    for (size_t i = 0; i < list->count; ++i) {
        if (list->ids[i] == pid)
            return true;
    }
    return false;
}

void pl_pids_add(PlPids *list, int pid)
{
    if (pid > 0 && list->count < kPlPidsRoom && !pl_pids_has(list, pid))
        list->ids[list->count++] = pid;
}

void pl_children_of(int pid, PlPids *into)
{
    if (children_lists()) {
        char folder[64];
        std::snprintf(folder, sizeof folder, "/proc/%d/task", pid);
        each_numbered_entry(folder, [&](int thread) {
            char path[96];
            std::snprintf(path, sizeof path, "/proc/%d/task/%d/children", pid, thread);
            add_listed(path, into);
        });
        return;
    }
    // Without the lists: every process that names it as its parent.
    each_numbered_entry("/proc", [&](int id) {
        char state = 0;
        long parent = 0;
        if (stat_of(id, &state, &parent) && parent == pid)
            pl_pids_add(into, id);
    });
}

void pl_own_children(PlPids *into)
{
    // A process with no child at all (the common case: nothing left running by an earlier program)
    // has nothing to read.
    siginfo_t probe{};
    if (waitid(P_ALL, 0, &probe, WEXITED | WNOHANG | WNOWAIT | __WALL) != 0)
        return;
    if (!children_lists()) {
        pl_children_of(int(getpid()), into);
        return;
    }
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/children", int(getpid()));
    add_listed(path, into);
}

void pl_add_descendants(PlPids *family)
{
    for (size_t at = 0; at < family->count; ++at)
        pl_children_of(family->ids[at], family);
}

bool pl_process_runs(int pid)
{
    char state = 0;
    long parent = 0;
    return pid > 0 && stat_of(pid, &state, &parent) && state != 'Z' && state != 'X';
}
