// Processes: children through posix_spawn, waited for with waitpid, and whether an id runs (signal 0).
#include "platform/process.h"

#include <cerrno>
#include <fcntl.h>
#include <csignal>
#include <dirent.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/break_signal.h"

extern char **environ;

namespace {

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

// Whether the last child waited for was ended at the fatal break.
bool g_ended_at_break = false;

// The fatal break: the second Ctrl-C counted while a child runs ends it. The first one reaches the
// child too (it shares the console's terminal group) and ends any child that heeds it.
constexpr uint32_t kFatalBreaks = 2;
// How long a child ended at the fatal break has to end after SIGTERM before SIGKILL.
constexpr auto kTermGrace = std::chrono::seconds(3);

// The parent of each process, from /proc.
std::map<pid_t, pid_t> parents()
{
    std::map<pid_t, pid_t> parent_of;
    DIR *proc = opendir("/proc");
    if (proc == nullptr)
        return parent_of;
    while (const dirent *entry = readdir(proc)) {
        char *end = nullptr;
        const long id = std::strtol(entry->d_name, &end, 10);
        if (id <= 0 || *end != '\0')
            continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", id);
        FILE *stat = std::fopen(path, "re");
        if (stat == nullptr)
            continue;
        char text[512];
        const size_t got = std::fread(text, 1, sizeof text - 1, stat);
        std::fclose(stat);
        text[got] = '\0';
        const char *after_name = std::strrchr(text, ')');   // the name may hold blanks and parentheses
        char state = 0;
        long parent = 0;
        if (after_name != nullptr && std::sscanf(after_name + 1, " %c %ld", &state, &parent) == 2)
            parent_of[pid_t(id)] = pid_t(parent);
    }
    closedir(proc);
    return parent_of;
}

// The child and every process below it, the child first. The child shares the console's process
// group (so that the terminal's Ctrl-C reaches it as it reaches the console), so its own programs are
// found by their parents rather than by a group of their own.
std::vector<pid_t> family(pid_t child)
{
    const std::map<pid_t, pid_t> parent_of = parents();
    std::vector<pid_t> found{child};
    for (size_t at = 0; at < found.size(); ++at)
        for (const auto &[id, parent] : parent_of)
            if (parent == found[at] && id != found[at])
                found.push_back(id);
    return found;
}

void signal_all(const std::vector<pid_t> &ids, int signo)
{
    for (pid_t id : ids)
        kill(id, signo);
}

// Whether the child has ended; its status in *status then.
bool reaped(pid_t pid, int *status)
{
    for (;;) {
        const pid_t done = waitpid(pid, status, WNOHANG);
        if (done == pid)
            return true;
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0) {   // not ours to wait for (any more): nothing left to wait on
            *status = 0;
            return true;
        }
        return false;
    }
}

// Sleeps until the child may have ended or a break came, at most `ms` (-1: no bound).
void doze(int pidfd, int ms)
{
    pollfd watched[2] = {{pidfd, POLLIN, 0}, {pl_break_wake_fd(), POLLIN, 0}};
    const int slice = pidfd < 0 && (ms < 0 || ms > 50) ? 50 : ms;   // without a pidfd: look again
    if (poll(watched, 2, slice) > 0 && (watched[1].revents & POLLIN) != 0)
        pl_break_drain_wake();
}

// Ends a child that outlived the fatal break: SIGTERM to it and its programs, SIGKILL to what is
// left after a short grace; reaps it.
void end_child(pid_t pid, int pidfd, int *status)
{
    const std::vector<pid_t> ids = family(pid);
    signal_all(ids, SIGTERM);
    const auto until = std::chrono::steady_clock::now() + kTermGrace;
    while (!reaped(pid, status)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            std::vector<pid_t> left_ids = family(pid);
            left_ids.insert(left_ids.end(), ids.begin(), ids.end());
            signal_all(left_ids, SIGKILL);
            while (waitpid(pid, status, 0) < 0 && errno == EINTR) {
            }
            return;
        }
        doze(pidfd, int(left.count()));
    }
    // The child has gone; what it started and left behind gets the same end.
    signal_all(ids, SIGKILL);
}

int wait_child(pid_t pid, int *exit_code)
{
    g_ended_at_break = false;
    // A descriptor that becomes readable when the child ends, so that the wait can also wake at a
    // break; without one (an old kernel) the wait looks again now and then.
    const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    int status = 0;
    while (!reaped(pid, &status)) {
        if (pl_break_count() >= kFatalBreaks) {
            g_ended_at_break = true;
            end_child(pid, pidfd, &status);
            break;
        }
        doze(pidfd, -1);
    }
    if (pidfd >= 0)
        close(pidfd);
    int code = 0;
    if (WIFEXITED(status))
        code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        code = 128 + WTERMSIG(status);
    if (exit_code)
        *exit_code = code;
    return 0;
}

int spawn_and_wait(const std::vector<std::string> &args, bool use_path, int *exit_code)
{
    if (args.empty() || args[0].empty())
        return ENOENT;
    std::vector<char *> argv;
    argv.reserve(args.size() + 1);
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    SpawnAttributes spawn;
    int rc = use_path ? posix_spawnp(&pid, argv[0], nullptr, &spawn.attributes, argv.data(), environ)
                      : posix_spawn(&pid, argv[0], nullptr, &spawn.attributes, argv.data(), environ);
    if (rc != 0)
        return rc;
    return wait_child(pid, exit_code);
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
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    const char *argv[] = {"/bin/sh", "-c", command ? command : "", nullptr};
    pid_t child = 0;
    SpawnAttributes spawn;
    int rc = posix_spawn(&child, argv[0], &actions, &spawn.attributes, const_cast<char **>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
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
    *pid = int(child);
    return 0;
}

int pl_end_child(int pid)
{
    g_ended_at_break = true;
    if (pid <= 0)
        return 0;
    const int pidfd = int(syscall(SYS_pidfd_open, pid_t(pid), 0));
    int status = 0;
    end_child(pid_t(pid), pidfd, &status);
    if (pidfd >= 0)
        close(pidfd);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WIFEXITED(status) ? WEXITSTATUS(status) : 0;
}

bool pl_child_ended_at_break()
{
    return g_ended_at_break;
}

int pl_wait_process(int pid)
{
    int code = 0;
    if (pid > 0)
        wait_child(pid_t(pid), &code);
    return code;
}

int pl_run_program(const std::vector<std::string> &argv, bool wait, int *exit_code)
{
    if (wait)
        return spawn_and_wait(argv, true, exit_code);
    // Not waited for: start it from a short-lived intermediate shell so that the process that is
    // left runs on its own and is reaped by init, never left as a zombie of ours.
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
