// Processes: children through posix_spawn, waited for with waitpid, and whether an id runs (signal 0).
#include "platform/process.h"

#include <cerrno>
#include <fcntl.h>
#include <csignal>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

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

int wait_child(pid_t pid, int *exit_code)
{
    int status = 0;
    for (;;) {
        pid_t done = waitpid(pid, &status, 0);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR) {
            if (exit_code)
                *exit_code = 0;   // the exit code cannot be read
            return 0;
        }
    }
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
