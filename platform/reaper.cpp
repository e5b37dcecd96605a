// The console as the reaper of its descendants: PR_SET_CHILD_SUBREAPER, and a thread that reaps each
// child no one else waits for as it ends. It looks at an ended child with WNOWAIT first, which takes
// nothing, and reaps it only when no starter keeps it and no start is under way.
#include "platform/reaper.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <mutex>

#include "platform/thread.h"

namespace {

// The children whose starters take their exit status (0: a free entry), the starts under way, and
// how many starts have ended so far; all under the lock.
constexpr int kKeptRoom = 16;
std::mutex g_lock;
int g_kept[kKeptRoom];
int g_starting = 0;
unsigned long g_starts = 0;
// Whether the reaper sleeps until a starter's word (the end of a start, a child reaped), which wakes
// it through the descriptor.
bool g_sleeping = false;
int g_wake = -1;
bool g_installed = false;

bool kept(int pid)
{
    for (int id : g_kept) {
        if (id == pid)
            return true;
    }
    return false;
}

// g_lock held.
void wake_reaper()
{
    if (!g_sleeping)
        return;
    g_sleeping = false;
    const uint64_t one = 1;
    (void)!write(g_wake, &one, sizeof one);
}

void sleep_until_woken()
{
    pollfd wake{g_wake, POLLIN, 0};
    while (poll(&wake, 1, -1) < 0 && errno == EINTR) {
    }
    uint64_t count = 0;
    (void)!read(g_wake, &count, sizeof count);
}

void reap(void *)
{
    // The console's signals are taken by its other threads, which handle them.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    for (;;) {
        unsigned long starts = 0;
        {
            std::lock_guard<std::mutex> hold(g_lock);
            starts = g_starts;
        }
        siginfo_t ended{};
        const int rc = waitid(P_ALL, 0, &ended, WEXITED | WNOWAIT);
        if (rc != 0 && errno == EINTR)
            continue;
        {
            std::lock_guard<std::mutex> hold(g_lock);
            if (rc == 0 && g_starting == 0 && !kept(ended.si_pid)) {
                siginfo_t gone{};
                while (waitid(P_PID, id_t(ended.si_pid), &gone, WEXITED | WNOHANG) != 0 && errno == EINTR) {
                }
                continue;
            }
            // No child at all is looked at again once one has started; a child its starter reaps,
            // or a start under way, once the starter says so.
            if (rc != 0 && g_starts != starts)
                continue;
            g_sleeping = true;
        }
        sleep_until_woken();
    }
}

}  // namespace

bool pl_reaper_install()
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_installed)
        return true;
    g_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (g_wake < 0)
        return false;
    if (!pl_thread_start_detached(reap, nullptr)) {
        close(g_wake);
        g_wake = -1;
        return false;
    }
    (void)prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    g_installed = true;
    return true;
}

bool pl_reaper_start_begin()
{
    std::lock_guard<std::mutex> hold(g_lock);
    int kept_now = g_starting;
    for (int id : g_kept)
        kept_now += id != 0 ? 1 : 0;
    if (kept_now >= kKeptRoom)
        return false;
    ++g_starting;
    return true;
}

void pl_reaper_start_end(int pid)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (pid > 0) {
        for (int &id : g_kept) {
            if (id == 0) {
                id = pid;
                break;
            }
        }
    }
    --g_starting;
    ++g_starts;
    wake_reaper();
}

void pl_reaper_reaped(int pid)
{
    std::lock_guard<std::mutex> hold(g_lock);
    for (int &id : g_kept) {
        if (id == pid)
            id = 0;
    }
    wake_reaper();
}
