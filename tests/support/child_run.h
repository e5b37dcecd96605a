// Running a call in a forked child process that a set-up changed first (a file-size limit): what
// the call returned comes back through a pipe, and the test process itself keeps its limits.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>

namespace child_run {

// Runs setup, then call, in a forked child; the value call returned, or INT32_MIN when setup
// failed or the child did not report one.
inline int32_t run(const std::function<bool()> &setup, const std::function<int32_t()> &call)
{
    int fds[2];
    if (pipe(fds) != 0)
        return INT32_MIN;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        int32_t result = INT32_MIN;
        if (setup())
            result = call();
        const ssize_t written = write(fds[1], &result, sizeof result);
        _exit(written == sizeof result ? 0 : 1);
    }
    close(fds[1]);
    int32_t result = INT32_MIN;
    if (pid < 0 || read(fds[0], &result, sizeof result) != sizeof result)
        result = INT32_MIN;
    close(fds[0]);
    if (pid > 0)
        waitpid(pid, nullptr, 0);
    return result;
}

// Set-up: files may not grow past bytes, as under a quota or `ulimit -f`; a write past it fails
// (EFBIG) instead of ending the process.
inline bool limit_file_size(rlim_t bytes)
{
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{bytes, bytes};
    return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

}  // namespace child_run
