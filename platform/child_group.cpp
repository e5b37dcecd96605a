// A child's process group of its own: the terminal handed over and taken back, stops passed on, and
// the listener that passes the terminal's Ctrl-C and Ctrl-\ on to the console.
#include "platform/child_group.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/thread.h"

namespace {

// ---- the terminal ----

// Takes the terminal back from the child's group: what was handed over comes back, a terminal that
// another job holds now (the console was put in the background meanwhile) is left to it. The console
// is not in the terminal's foreground then: SIGTTOU, which would stop it, is held for the call.
void take_back(const PlChildGroup *group)
{
    const pid_t holder = tcgetpgrp(group->terminal);
    if (holder == getpgrp())
        return;
    if (holder > 0 && holder != group->pgid && (kill(-holder, 0) == 0 || errno == EPERM))
        return;
    sigset_t ttou, before;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &ttou, &before);
    (void)tcsetpgrp(group->terminal, getpgrp());
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

// ---- the listener ----

// One listener serves the session: forked once, at the first child that gets the terminal, and moved
// into the group of each child that holds the terminal (the console may move a child of its own that
// has not run another program between groups of its session), and out again when the child is done.
// Out of a child's group it sits in a group of its own, which the terminal never signals.
std::mutex g_listener_lock;
pid_t g_listener = -1;

// In the listener: the socket to the console.
int g_listener_socket = -1;

// The listener's handler: one byte, the signal's number, per signal. A signal that comes while the
// handler runs waits for it (it is held meanwhile), so none of a row of Ctrl-Cs is lost.
extern "C" void on_terminal_signal(int signo)
{
    const int saved = errno;
    const char byte = char(signo);
    (void)!write(g_listener_socket, &byte, 1);
    errno = saved;
}

// The listener, in a process forked from the console: in whichever child's group the console puts
// it, the terminal's Ctrl-C and Ctrl-\ reach it as they reach the child, and it writes each on the
// socket. It holds nothing of the console (every other descriptor closed), never stops, and ends when
// the console closes its end (or ends itself). Only calls that are safe in a process forked from one
// with threads.
[[noreturn]] void listen(int socket)
{
    g_listener_socket = socket;
    struct sigaction action{};
    sigemptyset(&action.sa_mask);
    action.sa_handler = SIG_DFL;
    for (int signo = 1; signo < 32; ++signo) {
        if (signo != SIGKILL && signo != SIGSTOP)
            sigaction(signo, &action, nullptr);
    }
    // Ignored, so that what the console's group got before the listener left it is dropped; a group
    // kill that still finds it in a child's group (the forced end's) ends it with SIGKILL.
    action.sa_handler = SIG_IGN;
    for (int signo : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE})
        sigaction(signo, &action, nullptr);
    if (setpgid(0, 0) != 0)
        _exit(1);
    action.sa_handler = on_terminal_signal;
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGQUIT, &action, nullptr);
    if (socket > 0)
        close_range(0, unsigned(socket) - 1, 0);
    close_range(unsigned(socket) + 1, ~0u, 0);
    prctl(PR_SET_NAME, "tinkra-ctrl-c", 0, 0, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const char ready = 0;
    if (write(socket, &ready, 1) != 1)
        _exit(1);
    for (;;) {
        char byte = 0;
        const ssize_t got = read(socket, &byte, 1);
        if (got == 0 || (got < 0 && errno != EINTR))
            _exit(0);
    }
}

// The console's relay: each signal the listener heard is raised in the console, as the terminal
// raised it when the two shared a group, whatever the console does with it now (counts a Ctrl-C,
// begins its end at Ctrl-\). Two of a kind raised before the first is taken would make one: the next
// waits until the one before has been taken. It ends with its listener, and closes its socket.
void relay(void *arg)
{
    const int socket = int(reinterpret_cast<intptr_t>(arg));
    for (;;) {
        char byte = 0;
        const ssize_t got = read(socket, &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got != 1)
            break;
        const int signo = byte;
        if (signo != SIGINT && signo != SIGQUIT)
            continue;
        kill(getpid(), signo);
        for (int tries = 0; tries < 2000; ++tries) {   // a signal held everywhere is not waited for long
            sigset_t pending;
            if (sigpending(&pending) != 0 || sigismember(&pending, signo) != 1)
                break;
            poll(nullptr, 0, 1);
        }
    }
    close(socket);
}

// The session's listener, forked with its relay when there is none (or the one there was has ended);
// -1 when it cannot start.
pid_t listener()
{
    if (g_listener > 0) {
        if (waitpid(g_listener, nullptr, WNOHANG) == 0)
            return g_listener;
        g_listener = -1;   // it has ended (and been reaped): its relay has seen its socket close
    }
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return -1;
    // No signal reaches the listener before it has its own handling (the console's handlers would
    // run in it).
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    const pid_t forked = fork();
    if (forked == 0)
        listen(pair[1]);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    close(pair[1]);
    char ready = 1;
    ssize_t got = -1;
    if (forked > 0) {
        do
            got = read(pair[0], &ready, 1);
        while (got < 0 && errno == EINTR);
    }
    if (got != 1 || !pl_thread_start_detached(relay, reinterpret_cast<void *>(intptr_t(pair[0])))) {
        if (forked > 0) {
            kill(forked, SIGKILL);
            while (waitpid(forked, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        close(pair[0]);
        return -1;
    }
    g_listener = forked;
    return g_listener;
}

// Puts the listener into the child's group, where the terminal's signals reach it.
void join_listener(PlChildGroup *group)
{
    std::lock_guard<std::mutex> hold(g_listener_lock);
    const pid_t id = listener();
    if (id > 0 && setpgid(id, group->pgid) == 0)
        group->listener = id;
}

// Takes the listener out of the child's group, into a group of its own.
void release_listener(PlChildGroup *group)
{
    if (group->listener <= 0)
        return;
    std::lock_guard<std::mutex> hold(g_listener_lock);
    (void)setpgid(group->listener, group->listener);
    group->listener = -1;
}

// ---- the processes ----

struct Process {
    pid_t pid;
    pid_t parent;
    pid_t group;
};

// Every process that has not ended, from /proc.
std::vector<Process> processes()
{
    std::vector<Process> found;
    DIR *proc = opendir("/proc");
    if (proc == nullptr)
        return found;
    while (const dirent *entry = readdir(proc)) {
        char *end = nullptr;
        const long id = std::strtol(entry->d_name, &end, 10);
        if (id <= 0 || *end != '\0')
            continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", id);
        const int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        char text[512];
        const ssize_t got = read(fd, text, sizeof text - 1);
        close(fd);
        if (got <= 0)
            continue;
        text[got] = '\0';
        const char *after_name = std::strrchr(text, ')');   // the name may hold blanks and parentheses
        char state = 0;
        long parent = 0, group = 0;
        if (after_name != nullptr && std::sscanf(after_name + 1, " %c %ld %ld", &state, &parent, &group) == 3 &&
            state != 'Z' && state != 'X')
            found.push_back({pid_t(id), pid_t(parent), pid_t(group)});
    }
    closedir(proc);
    return found;
}

}  // namespace

int pl_child_group_terminal(PlChildGroup *group)
{
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (tcgetpgrp(fd) != getpgrp()) {
        close(fd);
        return -1;
    }
    group->modes_kept = tcgetattr(fd, &group->modes) == 0;
    group->terminal = fd;
    return fd;
}

void pl_child_group_keep_terminal(PlChildGroup *group)
{
    if (group->terminal < 0)
        return;
    // A child that got it and failed to start left it to a group that has gone.
    take_back(group);
    close(group->terminal);
    group->terminal = -1;
    group->modes_kept = false;
}

void pl_child_group_started(PlChildGroup *group, int pid)
{
    group->pgid = pid;
    if (group->terminal >= 0)
        join_listener(group);
}

void pl_child_group_stopped(PlChildGroup *group, int stop_signal)
{
    if (stop_signal != SIGTSTP && stop_signal != SIGTTIN && stop_signal != SIGTTOU)
        return;
    if (group->terminal >= 0)
        take_back(group);
    raise(SIGTSTP);
    // A console brought back to the foreground (`fg`) hands the terminal on, also to a child that
    // started without it (the console was in the background then, and the child stopped reading it).
    if (group->terminal < 0 && pl_child_group_terminal(group) >= 0 && group->listener < 0)
        join_listener(group);
    bool handed = false;
    if (group->terminal >= 0 && tcgetpgrp(group->terminal) == getpgrp())
        handed = tcsetpgrp(group->terminal, group->pgid) == 0;
    // A console that cannot stop (no shell to go back to) and no longer holds its terminal: the child
    // would stop again at once, so it is given a moment first.
    if (!handed)
        poll(nullptr, 0, 100);
    kill(-group->pgid, SIGCONT);
}

std::vector<int> pl_child_group_processes(const PlChildGroup *group)
{
    const std::vector<Process> all = processes();
    std::vector<int> found;
    for (const Process &p : all) {
        if (p.group == group->pgid && p.pid != group->listener)
            found.push_back(p.pid);
    }
    // What they started and moved to a group of its own, and what that started in turn.
    for (size_t at = 0; at < found.size(); ++at) {
        for (const Process &p : all) {
            if (p.parent == found[at] && p.group != group->pgid && p.pid != group->listener)
                found.push_back(p.pid);
        }
    }
    return found;
}

bool pl_child_group_runs(const PlChildGroup *group)
{
    for (const Process &p : processes()) {
        if (p.group == group->pgid && p.pid != group->listener)
            return true;
    }
    return false;
}

void pl_child_group_release_listener(PlChildGroup *group)
{
    release_listener(group);
}

void pl_child_group_finish(PlChildGroup *group, bool cut_short)
{
    release_listener(group);
    if (group->terminal >= 0) {
        take_back(group);
        if (cut_short && group->modes_kept && tcgetpgrp(group->terminal) == getpgrp())
            (void)tcsetattr(group->terminal, TCSANOW, &group->modes);
        close(group->terminal);
    }
    *group = PlChildGroup{};
}
