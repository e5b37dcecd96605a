// Processes: children through posix_spawn, each in a process group of its own (platform/child_group.h),
// waited for with waitpid, and whether an id runs (signal 0).
#include "platform/process.h"

#include <cerrno>
#include <fcntl.h>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

#include "platform/break_signal.h"
#include "platform/child_group.h"

extern char **environ;

namespace {

// Children start with SIGPIPE and SIGXFSZ at their defaults, whatever this process does with them
// (the console ignores both): a program that writes to a pipe whose reader has gone, or past a
// file-size limit, ends as it expects to. Each starts a process group of its own, so that ending it
// reaches everything it started, wherever that has gone since.
struct SpawnAttributes {
    posix_spawnattr_t attributes;
    SpawnAttributes()
    {
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigaddset(&defaults, SIGXFSZ);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
    SpawnAttributes(const SpawnAttributes &) = delete;
    SpawnAttributes &operator=(const SpawnAttributes &) = delete;
};

// A child the console waits for: its id, a descriptor that becomes readable when it ends (-1: none,
// an old kernel), and its group.
struct Child {
    pid_t pid = -1;
    int pidfd = -1;
    PlChildGroup group;
};

// Whether the last child waited for was ended at the fatal break.
bool g_ended_at_break = false;

// The fatal break: the second Ctrl-C counted while a child runs ends it. The first one reaches the
// child too: the terminal's own goes to the child's group, which holds the terminal meanwhile.
constexpr uint32_t kFatalBreaks = 2;
// How long a child ended at the fatal break has to end after SIGTERM before SIGKILL.
constexpr auto kTermGrace = std::chrono::seconds(3);

// The groups of the children being waited for, for the forced end, which cannot wait for the main
// thread: their ids, 0 in a free slot.
constexpr int kGroupSlots = 8;
std::atomic<int> g_groups[kGroupSlots];

void keep_group(int pgid)
{
    for (std::atomic<int> &slot : g_groups) {
        int free = 0;
        if (slot.compare_exchange_strong(free, pgid))
            return;
    }
}

void forget_group(int pgid)
{
    for (std::atomic<int> &slot : g_groups) {
        int kept = pgid;
        if (slot.compare_exchange_strong(kept, 0))
            return;
    }
}

// The children started by pl_run_shell_fed, from their start to their wait or end.
std::mutex g_fed_lock;
std::map<pid_t, Child> g_fed;

void signal_all(const std::vector<int> &ids, int signo)
{
    for (int id : ids)
        kill(id, signo);
}

enum class Leader { Runs, Stopped, Ended };

// How the child stands now; its status in *status once it has stopped or ended.
Leader look(const Child *child, int *status)
{
    for (;;) {
        const pid_t done = waitpid(child->pid, status, WNOHANG | WUNTRACED);
        if (done == child->pid)
            return WIFSTOPPED(*status) ? Leader::Stopped : Leader::Ended;
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0) {   // not ours to wait for (any more): nothing left to wait on
            *status = 0;
            return Leader::Ended;
        }
        return Leader::Runs;
    }
}

// Sleeps until the child may have ended or a break came, at most `ms` (-1: no bound). The child's
// descriptor wakes it at the child's end, not at its stop (Ctrl-Z), so it looks again now and then,
// as it does without one (an old kernel, or a child already reaped whose group runs on).
void doze(int pidfd, int ms)
{
    pollfd watched[2] = {{pidfd, POLLIN, 0}, {pl_break_wake_fd(), POLLIN, 0}};
    const int look_again = 100;
    const int slice = ms < 0 || ms > look_again ? look_again : ms;
    if (poll(watched, 2, slice) > 0 && (watched[1].revents & POLLIN) != 0)
        pl_break_drain_wake();
}

// Starts argv[0] (looked up in PATH with use_path) in a group of its own, reading `input` when it is
// not -1; with the console's terminal when the child is to have it (`with_terminal`) and the console
// holds one. 0, or the errno value of the start.
int start(const char *const argv[], bool use_path, int input, bool with_terminal, Child *child)
{
    const int terminal = with_terminal ? pl_child_group_terminal(&child->group) : -1;
    SpawnAttributes spawn;
    pid_t pid = 0;
    auto attempt = [&](bool hand_over) {
        posix_spawn_file_actions_t actions;
        int rc = posix_spawn_file_actions_init(&actions);
        if (rc != 0)
            return rc;
        // Each step of the child's set-up takes memory: one refused starts no child (a pager started
        // without its input would read the terminal, and the console would wait on it for good).
        if (input >= 0)
            rc = posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
        // In the child, before its command: a shell's child takes the terminal so, and nothing it
        // does first can find the terminal another's.
        if (rc == 0 && hand_over)
            rc = posix_spawn_file_actions_addtcsetpgrp_np(&actions, terminal);
        char *const *args = const_cast<char *const *>(argv);
        if (rc == 0)
            rc = use_path ? posix_spawnp(&pid, argv[0], &actions, &spawn.attributes, args, environ)
                          : posix_spawn(&pid, argv[0], &actions, &spawn.attributes, args, environ);
        posix_spawn_file_actions_destroy(&actions);
        return rc;
    };
    int rc = attempt(terminal >= 0);
    if (rc != 0 && rc != ENOMEM && terminal >= 0) {
        // The hand-over may be what failed (the terminal hung up meanwhile): once more without it.
        // (Memory that ran out is no reason to start the child without the terminal.)
        pl_child_group_keep_terminal(&child->group);
        rc = attempt(false);
    }
    if (rc != 0)
        return rc;
    child->pid = pid;
    pl_child_group_started(&child->group, int(pid));
    child->pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    keep_group(int(pid));
    return 0;
}

// The child has ended and been reaped: its group is let go, the terminal taken back.
void finish(Child *child, bool cut_short)
{
    forget_group(child->group.pgid);
    pl_child_group_finish(&child->group, cut_short);
    if (child->pidfd >= 0)
        close(child->pidfd);
    child->pidfd = -1;
}

// Ends the child's group at the fatal break: SIGTERM to every process of it and what they started
// elsewhere, SIGKILL to what is left after a short grace; reaps the child. Whether anything was left
// to end (a child that had ended by itself, with nothing of its group left, was not ended).
bool end_group(Child *child, bool *leader_done, int *status)
{
    const std::vector<int> ids = pl_child_group_processes(&child->group);
    if (ids.empty() && *leader_done)
        return false;
    const int pgid = child->group.pgid;
    pl_child_group_release_listener(&child->group);
    kill(-pgid, SIGTERM);
    signal_all(ids, SIGTERM);
    kill(-pgid, SIGCONT);   // a stopped process takes its SIGTERM only once it goes on
    const auto until = std::chrono::steady_clock::now() + kTermGrace;
    for (;;) {
        if (!*leader_done && look(child, status) == Leader::Ended)
            *leader_done = true;
        if (*leader_done && !pl_child_group_runs(&child->group)) {
            // What the group started elsewhere and left behind gets the same end.
            signal_all(ids, SIGKILL);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            std::vector<int> left_ids = pl_child_group_processes(&child->group);
            left_ids.insert(left_ids.end(), ids.begin(), ids.end());
            kill(-pgid, SIGKILL);
            signal_all(left_ids, SIGKILL);
            if (!*leader_done) {
                while (waitpid(child->pid, status, 0) < 0 && errno == EINTR) {
                }
                *leader_done = true;
            }
            return true;
        }
        doze(*leader_done ? -1 : child->pidfd, int(left.count()));
    }
}

// Waits for the child to end, and for what it left running in its group when a signal cut it short;
// ends them all at the fatal break.
int wait_child(Child *child, int *exit_code)
{
    g_ended_at_break = false;
    int status = 0;
    bool leader_done = false;
    for (;;) {
        if (!leader_done) {
            const Leader state = look(child, &status);
            if (state == Leader::Stopped) {
                pl_child_group_stopped(&child->group, WSTOPSIG(status));
                status = 0;
                continue;
            }
            leader_done = state == Leader::Ended;
        }
        // A child cut short by a signal (the terminal's Ctrl-C or Ctrl-\, which its whole group got)
        // may leave part of itself running in its group: a program that ignores the signal, under the
        // shell that ran it and died of it. That part is waited for as the child is, and the fatal
        // break ends it. What a child that ended by itself left in its group runs on (as `cmd &`
        // started from a shell does).
        if (leader_done && (!WIFSIGNALED(status) || !pl_child_group_runs(&child->group)))
            break;
        if (pl_break_count() >= kFatalBreaks) {
            g_ended_at_break = end_group(child, &leader_done, &status);
            break;
        }
        doze(leader_done ? -1 : child->pidfd, -1);
    }
    finish(child, WIFSIGNALED(status) || g_ended_at_break);
    int code = 0;
    if (WIFEXITED(status))
        code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        code = 128 + WTERMSIG(status);
    if (exit_code)
        *exit_code = code;
    return 0;
}

int spawn_and_wait(const std::vector<std::string> &args, bool use_path, bool with_terminal, int *exit_code)
{
    if (args.empty() || args[0].empty())
        return ENOENT;
    std::vector<const char *> argv;
    argv.reserve(args.size() + 1);
    for (const std::string &a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    Child child;
    const int rc = start(argv.data(), use_path, -1, with_terminal, &child);
    if (rc != 0)
        return rc;
    return wait_child(&child, exit_code);
}

// Takes a child started by pl_run_shell_fed out of the kept ones; false when it is not one.
bool take_fed(int pid, Child *child)
{
    std::lock_guard<std::mutex> hold(g_fed_lock);
    auto found = g_fed.find(pid_t(pid));
    if (found == g_fed.end())
        return false;
    *child = found->second;
    g_fed.erase(found);
    return true;
}

}  // namespace

int pl_run_shell(const char *command, int *exit_code)
{
    return spawn_and_wait({"/bin/sh", "-c", command ? command : ""}, false, true, exit_code);
}

int pl_run_shell_fed(const char *command, FILE **stream, int *pid)
{
    *stream = nullptr;
    *pid = -1;
    // The child's entry among the kept ones is made before the child starts: one that memory could
    // not hold after it would leave the child running on the terminal, its pipe open.
    std::map<pid_t, Child> room;
    try {
        room.emplace(pid_t(-1), Child{});
    } catch (const std::bad_alloc &) {
        return ENOMEM;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return errno;
    const char *argv[] = {"/bin/sh", "-c", command ? command : "", nullptr};
    Child child;
    int rc = start(argv, false, fds[0], true, &child);
    close(fds[0]);
    if (rc != 0) {
        close(fds[1]);
        return rc;
    }
    *stream = fdopen(fds[1], "w");
    if (*stream == nullptr) {
        rc = errno;
        close(fds[1]);
        wait_child(&child, nullptr);
        return rc;
    }
    *pid = int(child.pid);
    auto entry = room.extract(room.begin());
    entry.key() = child.pid;
    entry.mapped() = child;
    std::lock_guard<std::mutex> hold(g_fed_lock);
    g_fed.insert(std::move(entry));   // the entry's node moves over: no memory taken
    return 0;
}

int pl_end_child(int pid)
{
    g_ended_at_break = false;
    Child child;
    if (pid <= 0 || !take_fed(pid, &child))
        return 0;
    int status = 0;
    bool leader_done = false;
    g_ended_at_break = end_group(&child, &leader_done, &status);
    finish(&child, true);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WIFEXITED(status) ? WEXITSTATUS(status) : 0;
}

bool pl_child_ended_at_break()
{
    return g_ended_at_break;
}

int pl_wait_process(int pid)
{
    int code = 0;
    Child child;
    if (pid > 0 && take_fed(pid, &child))
        wait_child(&child, &code);
    return code;
}

int pl_run_program(const std::vector<std::string> &argv, bool wait, int *exit_code)
{
    if (wait)
        return spawn_and_wait(argv, true, true, exit_code);
    // Not waited for: start it from a short-lived intermediate shell so that the process that is
    // left runs on its own and is reaped by init, never left as a zombie of ours. It has no terminal
    // to read: it runs on beside the console.
    std::vector<std::string> args = {"/bin/sh", "-c", "\"$@\" &", "sh"};
    if (argv.empty() || argv[0].empty())
        return ENOENT;
    args.insert(args.end(), argv.begin(), argv.end());
    int code = 0;
    int rc = spawn_and_wait(args, false, false, &code);
    if (exit_code)
        *exit_code = 0;
    return rc;
}

void pl_end_children_now()
{
    for (std::atomic<int> &slot : g_groups) {
        const int pgid = slot.load();
        if (pgid > 0)
            kill(-pgid, SIGKILL);
    }
}

std::vector<std::string> pl_split_command_line(const char *line)
{
    std::vector<std::string> words;
    if (!line)
        return words;
    std::string word;
    bool in_word = false, quoted = false;
    for (const char *p = line; *p; ++p) {
        char c = *p;
        if (c == '"') {
            quoted = !quoted;
            in_word = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
            if (in_word)
                words.push_back(word);
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word)
        words.push_back(word);
    return words;
}

bool pl_process_exists(int pid)
{
    if (pid <= 0)
        return false;
    return kill(pid, 0) == 0 || errno == EPERM;
}

int pl_process_id()
{
    return int(getpid());
}
