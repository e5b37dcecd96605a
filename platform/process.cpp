// Processes: children through posix_spawn in the console's own process group, as system() runs them,
// waited for with waitpid and ended with everything they started, found by parent link
// (platform/descendants.h); and whether an id runs (signal 0).
#include "platform/process.h"

#include <cerrno>
#include <fcntl.h>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/break_signal.h"
#include "platform/descendants.h"
#include "platform/end_signal.h"
#include "platform/reaper.h"

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// Children start with SIGPIPE and SIGXFSZ at their defaults, whatever this process does with them
// (the console ignores both): a program that writes to a pipe whose reader has gone, or past a
// file-size limit, ends as it expects to.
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
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
    SpawnAttributes(const SpawnAttributes &) = delete;
    SpawnAttributes &operator=(const SpawnAttributes &) = delete;
};

// The fatal break: the second Ctrl-C counted while a child runs ends it. The first one reaches the
// child too (it shares the console's process group) and ends any child that heeds it.
constexpr uint32_t kFatalBreaks = 2;
// How long a child ended at the fatal break has to end after SIGTERM before SIGKILL.
constexpr auto kTermGrace = std::chrono::seconds(3);
// How long what was sent SIGKILL is given to be gone: one the kernel holds in a call that cannot be
// cut short is not waited for longer.
constexpr auto kKillSettle = std::chrono::seconds(2);
// How long a child runs before the reaper watches for what it leaves behind meanwhile: most children
// end sooner and cost it nothing.
constexpr int kWatchAfterMs = 1000;

enum class Use { Free, Waited, Fed, Ending };

// A child the console started, from its start until it is reaped and nothing of it is left.
struct Child {
    Use use = Use::Free;
    pid_t pid = -1;
    int pidfd = -1;        // readable once the child has ended (-1: an old kernel)
    bool reaped = false;
    int status = 0;        // its wait status, once reaped
    // The console's own children as it started: what earlier children left running (`cmd &`), which
    // runs on and is none of this one's.
    PlPids before;
    int terminal = -1;     // a standard stream on a terminal, whose modes were kept (-1: none)
    termios modes{};
    Clock::time_point terminated{};   // when what is left of it had its SIGTERM
};

// Every child the console keeps: those waited for, those fed through a pipe (the pager) until their
// wait, and those the session's end signalled, which it finishes once the instrument is off. Their use
// and ids change under the lock (the forced end reads them from its own thread); the rest is the
// starting thread's.
constexpr int kChildRoom = 8;
std::mutex g_lock;
Child g_children[kChildRoom];

// Whether the last child waited for was ended at the fatal break.
bool g_ended_at_break = false;

Child *take_entry(Use use)
{
    std::lock_guard<std::mutex> hold(g_lock);
    for (Child &child : g_children) {
        if (child.use == Use::Free) {
            child.use = use;
            child.pid = -1;
            child.pidfd = -1;
            child.reaped = false;
            child.status = 0;
            child.before.count = 0;
            child.terminal = -1;
            return &child;
        }
    }
    return nullptr;
}

void release(Child *child)
{
    if (child->pidfd >= 0)
        close(child->pidfd);
    std::lock_guard<std::mutex> hold(g_lock);
    child->pidfd = -1;
    child->pid = -1;
    child->use = Use::Free;
}

// The kept child of that id started to be fed through a pipe; null when there is none.
Child *fed_child(int pid)
{
    std::lock_guard<std::mutex> hold(g_lock);
    for (Child &child : g_children) {
        if (child.use == Use::Fed && child.pid == pid)
            return &child;
    }
    return nullptr;
}

// The ids of the other children kept. g_lock held (or, at the forced end, as good as).
void others_of(const Child *child, PlPids *others)
{
    others->count = 0;
    for (const Child &other : g_children) {
        if (&other != child && other.use != Use::Free)
            pl_pids_add(others, other.pid);
    }
}

// Every process of the child: the child itself until it is reaped, each process the console took over
// since it started (a program whose parent died: a shell that Ctrl-C ended under a program that
// ignores it), and everything below them, wherever it has gone (a group or session of its own).
// A process whose parent ends while the lists are read moves from that parent's list to this
// process's own: the own list is read again after each walk, until it adds nothing, so that a
// program on its way to the console is never missed.
void family_of(const Child *child, const PlPids *others, PlPids *found)
{
    found->count = 0;
    if (!child->reaped)
        pl_pids_add(found, child->pid);
    for (bool first = true;; first = false) {
        const size_t had = found->count;
        PlPids ours;
        pl_own_children(&ours);
        for (size_t i = 0; i < ours.count; ++i) {
            const int id = ours.ids[i];
            if (!pl_pids_has(&child->before, id) && !pl_pids_has(others, id))
                pl_pids_add(found, id);
        }
        if (!first && found->count == had)
            return;
        pl_add_descendants(found);
    }
}

void family(const Child *child, PlPids *found)
{
    PlPids others;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        others_of(child, &others);
    }
    family_of(child, &others, found);
}

bool any_runs(const PlPids *ids)
{
    for (size_t i = 0; i < ids->count; ++i) {
        if (pl_process_runs(ids->ids[i]))
            return true;
    }
    return false;
}

// Whether a process of the list runs in the console's own session: a program that the terminal's
// signal reached and that ignored it, or a job of a shell the signal ended (a shell with job control
// gives each job a group of its own, and a hang-up reaches it through that shell). One that left the
// session (a daemon) never got that signal, and runs on as from a shell.
bool any_runs_in_our_session(const PlPids *ids)
{
    const pid_t ours = getsid(0);
    for (size_t i = 0; i < ids->count; ++i) {
        if (getsid(ids->ids[i]) == ours && pl_process_runs(ids->ids[i]))
            return true;
    }
    return false;
}

void signal_all(const PlPids *ids, int signo)
{
    for (size_t i = 0; i < ids->count; ++i)
        kill(ids->ids[i], signo);
}

// The child has been reaped with that status (or was not the console's to wait for any more).
void reaped(Child *child, int status)
{
    child->reaped = true;
    child->status = status;
    pl_reaper_reaped(int(child->pid));
}

// Reaps the child when it has ended.
void look(Child *child)
{
    if (child->reaped)
        return;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(child->pid, &status, WNOHANG);
        if (done == child->pid)
            reaped(child, status);
        else if (done < 0 && errno == EINTR)
            continue;
        else if (done < 0)   // not ours to wait for (any more): nothing left to wait on
            reaped(child, 0);
        return;
    }
}

void reap_now(Child *child)
{
    if (child->reaped)
        return;
    int status = 0;
    pid_t done = -1;
    do
        done = waitpid(child->pid, &status, 0);
    while (done < 0 && errno == EINTR);
    reaped(child, done == child->pid ? status : 0);
}

// Sleeps until the child may have ended or a break came, at most `ms` (-1: no bound). Without the
// child's descriptor (an old kernel, or a child reaped whose processes run on) it looks again now
// and then.
void doze(const Child *child, int ms)
{
    const int pidfd = child->reaped ? -1 : child->pidfd;
    pollfd watched[2] = {{pidfd, POLLIN, 0}, {pl_break_wake_fd(), POLLIN, 0}};
    const int look_again = 50;
    const int slice = pidfd < 0 && (ms < 0 || ms > look_again) ? look_again : ms;
    if (poll(watched, 2, slice) > 0 && (watched[1].revents & POLLIN) != 0)
        pl_break_drain_wake();
}

// Waits, at most kKillSettle, until none of the processes sent SIGKILL runs.
void settle(const PlPids *killed)
{
    const auto until = Clock::now() + kKillSettle;
    while (any_runs(killed) && Clock::now() < until)
        poll(nullptr, 0, 5);
}

// The terminal's modes as the console has them, from the first standard stream on a terminal.
void keep_modes(Child *child)
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (tcgetattr(fd, &child->modes) == 0) {
            child->terminal = fd;
            return;
        }
    }
}

// A child that was ended, or that a signal ended (its own, or its program's: a shell's 128 + n), may
// have left the terminal as its program set it (no echo, no line editing): the console's modes go
// back, when the console holds the terminal (in the background it leaves the terminal alone).
void put_back_modes(const Child *child)
{
    if (child->terminal >= 0 && tcgetpgrp(child->terminal) == getpgrp())
        (void)tcsetattr(child->terminal, TCSANOW, &child->modes);
}

// Whether the terminal the console held when the child started has hung up: a child that ended then
// (a shell reads the end of its input before the hang-up's signal reaches it) was cut short by it, and
// what it left in the console's session ends with the session, not runs on as a `cmd &` does.
bool terminal_hung_up(const Child *child)
{
    if (child->terminal < 0)
        return false;
    pollfd watched{child->terminal, 0, 0};
    return poll(&watched, 1, 0) == 1 && (watched.revents & POLLHUP) != 0;
}

bool cut_short(int status)
{
    if (WIFSIGNALED(status))
        return true;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    return code > 128 && code <= 128 + SIGRTMAX;
}

int exit_code_of(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 0;
}

// Starts argv[0] (looked up in PATH with use_path) reading `input` when it is not -1; the child is
// kept for `use`. 0, or the errno value of the start.
int start(const char *const argv[], bool use_path, int input, Use use, Child **started)
{
    Child *child = take_entry(use);
    if (child == nullptr)
        return EAGAIN;
    pl_own_children(&child->before);
    keep_modes(child);
    if (!pl_reaper_start_begin()) {
        release(child);
        return EAGAIN;
    }
    SpawnAttributes spawn;
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    int rc = posix_spawn_file_actions_init(&actions);
    if (rc == 0) {
        // Each step of the child's set-up takes memory: one refused starts no child (a pager started
        // without its input would read the terminal, and the console would wait on it for good).
        if (input >= 0)
            rc = posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
        char *const *args = const_cast<char *const *>(argv);
        if (rc == 0)
            rc = use_path ? posix_spawnp(&pid, argv[0], &actions, &spawn.attributes, args, environ)
                          : posix_spawn(&pid, argv[0], &actions, &spawn.attributes, args, environ);
        posix_spawn_file_actions_destroy(&actions);
    }
    pl_reaper_start_end(rc == 0 ? int(pid) : -1);
    if (rc != 0) {
        release(child);
        return rc;
    }
    {
        std::lock_guard<std::mutex> hold(g_lock);
        child->pid = pid;
    }
    child->pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    *started = child;
    return 0;
}

// The child is done: reaped, the terminal's modes put back after one cut short, its entry let go.
void finish(Child *child, bool ended)
{
    reap_now(child);
    if (ended || cut_short(child->status))
        put_back_modes(child);
    release(child);
}

// What follows a SIGTERM to what is left of the child: it is given until `until` to end, then what
// is left gets SIGKILL (with what had the SIGTERM). Should the session's end begin meanwhile, the
// rest is left to it (true): the instrument is switched off first (pl_finish_ended_children).
bool left_for_the_end(Child *child, const PlPids *terminated, Clock::time_point until, bool at_the_end)
{
    for (;;) {
        look(child);
        PlPids now;
        family(child, &now);
        if (!any_runs(&now))
            return false;
        if (!at_the_end && pl_end_signal_pending() != 0) {
            std::lock_guard<std::mutex> hold(g_lock);
            child->use = Use::Ending;
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0) {
            for (size_t i = 0; i < terminated->count; ++i)
                pl_pids_add(&now, terminated->ids[i]);
            signal_all(&now, SIGKILL);
            reap_now(child);
            settle(&now);
            return false;
        }
        doze(child, int(left.count() < 100 ? left.count() : 100));
    }
}

// Ends the child and everything of it: SIGTERM, and SIGCONT to what is stopped (a stopped process
// takes its SIGTERM only once it goes on), then SIGKILL to what is left after a short grace; at the
// session's end without the grace, which comes once the instrument is off. Whether anything was left
// to end (a child that had ended by itself, with nothing of it left, was not ended); *deferred when
// the rest is left to the end.
bool end_family(Child *child, bool *deferred)
{
    *deferred = false;
    look(child);
    PlPids ids;
    family(child, &ids);
    if (!any_runs(&ids))
        return false;
    signal_all(&ids, SIGTERM);
    signal_all(&ids, SIGCONT);
    child->terminated = Clock::now();
    if (pl_end_signal_pending() != 0) {
        std::lock_guard<std::mutex> hold(g_lock);
        child->use = Use::Ending;
        *deferred = true;
        return true;
    }
    *deferred = left_for_the_end(child, &ids, child->terminated + kTermGrace, false);
    return true;
}

// Waits for the child to end, and for what it left running when a signal cut it short (a program
// that ignores the terminal's Ctrl-C, under the shell that died of it); ends them all at the fatal
// break (the second Ctrl-C, or the session's end).
int wait_child(Child *child, int *exit_code)
{
    g_ended_at_break = false;
    bool deferred = false;
    bool watched = false;
    const auto watch_from = Clock::now() + std::chrono::milliseconds(kWatchAfterMs);
    for (;;) {
        look(child);
        // What a child that ended by itself left running (as `cmd &` started from a shell) runs on.
        if (child->reaped) {
            if (!WIFSIGNALED(child->status) && !terminal_hung_up(child))
                break;
            PlPids left;
            family(child, &left);
            if (!any_runs_in_our_session(&left))
                break;
        }
        if (pl_break_count() >= kFatalBreaks) {
            g_ended_at_break = end_family(child, &deferred);
            break;
        }
        if (!child->reaped && !watched) {
            // A child that runs a while has the reaper watch for what it leaves meanwhile.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(watch_from - Clock::now());
            if (left.count() > 0) {
                doze(child, int(left.count()));
                continue;
            }
            pl_reaper_watch();
            watched = true;
        }
        doze(child, child->reaped ? 100 : -1);
    }
    int code = child->reaped ? exit_code_of(child->status) : 128 + SIGTERM;
    if (!deferred) {
        finish(child, g_ended_at_break);
        code = exit_code_of(child->status);
    }
    if (exit_code)
        *exit_code = code;
    return 0;
}

int spawn_and_wait(const std::vector<std::string> &args, bool use_path, int *exit_code)
{
    if (args.empty() || args[0].empty())
        return ENOENT;
    std::vector<const char *> argv;
    argv.reserve(args.size() + 1);
    for (const std::string &a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    Child *child = nullptr;
    const int rc = start(argv.data(), use_path, -1, Use::Waited, &child);
    if (rc != 0)
        return rc;
    return wait_child(child, exit_code);
}

}  // namespace

int pl_run_shell(const char *command, int *exit_code)
{
    return spawn_and_wait({"/bin/sh", "-c", command ? command : ""}, false, exit_code);
}

int pl_run_shell_fed(const char *command, FILE **stream, int *pid)
{
    *stream = nullptr;
    *pid = -1;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return errno;
    const char *argv[] = {"/bin/sh", "-c", command ? command : "", nullptr};
    Child *child = nullptr;
    int rc = start(argv, false, fds[0], Use::Fed, &child);
    close(fds[0]);
    if (rc != 0) {
        close(fds[1]);
        return rc;
    }
    *stream = fdopen(fds[1], "w");
    if (*stream == nullptr) {
        rc = errno;
        close(fds[1]);
        wait_child(child, nullptr);
        return rc;
    }
    *pid = int(child->pid);
    return 0;
}

int pl_end_child(int pid)
{
    g_ended_at_break = false;
    Child *child = pid > 0 ? fed_child(pid) : nullptr;
    if (child == nullptr)
        return 0;
    bool deferred = false;
    g_ended_at_break = end_family(child, &deferred);
    if (deferred)
        return child->reaped ? exit_code_of(child->status) : 128 + SIGTERM;
    finish(child, g_ended_at_break);
    return exit_code_of(child->status);
}

bool pl_child_ended_at_break()
{
    return g_ended_at_break;
}

int pl_wait_process(int pid)
{
    int code = 0;
    if (Child *child = pid > 0 ? fed_child(pid) : nullptr)
        wait_child(child, &code);
    return code;
}

int pl_run_program(const std::vector<std::string> &argv, bool wait, int *exit_code)
{
    if (wait)
        return spawn_and_wait(argv, true, exit_code);
    // Not waited for: started from a short-lived shell, the program left runs on beside the console,
    // which takes it over (platform/reaper.h) and reaps it when it ends, never leaving a zombie.
    std::vector<std::string> args = {"/bin/sh", "-c", "\"$@\" &", "sh"};
    if (argv.empty() || argv[0].empty())
        return ENOENT;
    args.insert(args.end(), argv.begin(), argv.end());
    int code = 0;
    int rc = spawn_and_wait(args, false, &code);
    if (exit_code)
        *exit_code = 0;
    return rc;
}

void pl_finish_ended_children()
{
    for (Child &child : g_children) {
        if (child.use != Use::Ending)
            continue;
        PlPids terminated;
        family(&child, &terminated);
        left_for_the_end(&child, &terminated, child.terminated + kTermGrace, true);
        finish(&child, true);
    }
}

void pl_end_children_now()
{
    // The main thread holds the lock only for a moment, unless it is stuck there: then the entries
    // are read as they stand.
    bool locked = false;
    for (int tries = 0; tries < 100 && !(locked = g_lock.try_lock()); ++tries)
        poll(nullptr, 0, 5);
    for (const Child &child : g_children) {
        if (child.use == Use::Free || child.pid <= 0)
            continue;
        PlPids others;
        others_of(&child, &others);
        PlPids ids;
        family_of(&child, &others, &ids);
        signal_all(&ids, SIGKILL);
    }
    if (locked)
        g_lock.unlock();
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
