// Running a call in a child process whose files may not grow past a size, as under a quota or
// `ulimit -f`: a write past it fails (EFBIG) instead of ending the process.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>

namespace size_limit {

// Runs call in a forked child with its file-size limit at bytes; the value call returned, or
// INT32_MIN when the child did not report one.
inline int32_t run(rlim_t bytes, const std::function<int32_t()> &call)
{
    int fds[2];
    if (pipe(fds) != 0)
        return INT32_MIN;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{bytes, bytes};
        int32_t result = INT32_MIN;
        if (setrlimit(RLIMIT_FSIZE, &limit) == 0)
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

}  // namespace size_limit
