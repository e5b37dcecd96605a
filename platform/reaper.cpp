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
// how many children their starters have reaped so far; all under the lock.
constexpr int kKeptRoom = 16;
std::mutex g_lock;
int g_kept[kKeptRoom];
int g_starting = 0;
unsigned long g_reaps = 0;

// What the reaper does: watch the console's children (blocked in waitid, which wakes at any child's
// end), wait for a starter's word (a start to end, a child to be reaped), or rest while the console
// has no child at all. A program that ends leaving nothing behind, the common case, wakes it never.
enum class Reaper { Watching, Waiting, Resting };
Reaper g_state = Reaper::Watching;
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

// Whether the console has any child at all, ended or not. Takes nothing.
bool any_child()
{
    siginfo_t probe{};
    return waitid(P_ALL, 0, &probe, WEXITED | WNOHANG | WNOWAIT | __WALL) == 0;
}

// Sets the reaper watching again. g_lock held.
void wake_reaper()
{
    g_state = Reaper::Watching;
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
        unsigned long reaps = 0;
        {
            std::lock_guard<std::mutex> hold(g_lock);
            reaps = g_reaps;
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
            // No child at all: rest until a child its starter reaps leaves something (looked at again
            // at once when one was reaped since the look). A child its starter reaps, or a start under
            // way: wait for the starter's word.
            if (rc != 0 && g_reaps != reaps)
                continue;
            g_state = rc == 0 ? Reaper::Waiting : Reaper::Resting;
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
    if (g_state == Reaper::Waiting)
        wake_reaper();
}

void pl_reaper_reaped(int pid)
{
    std::lock_guard<std::mutex> hold(g_lock);
    for (int &id : g_kept) {
        if (id == pid)
            id = 0;
    }
    ++g_reaps;
    // Resting, the reaper is woken only when the child left something of its own behind (a program
    // still running, or one that ended meanwhile): the console has a child still.
    if (g_state == Reaper::Waiting || (g_installed && g_state == Reaper::Resting && any_child()))
        wake_reaper();
}

void pl_reaper_watch()
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_installed && g_state == Reaper::Resting)
        wake_reaper();
}
