// Running a call in a forked child process that a set-up changed first (a file-size limit, the
// rights of an ordinary user): what the call returned comes back through a pipe, and the test
// process itself keeps its limits and rights.
#pragma once

#include <grp.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>

namespace child_run {

// Runs setup, then call, in a forked child; the value call returned, or INT32_MIN when setup
// failed or the child did not report one. in_parent (when given) runs in the parent once the child
// is forked, before it is waited for: it closes what only the child must hold open.
inline int32_t run(const std::function<bool()> &setup, const std::function<int32_t()> &call,
                   const std::function<void()> &in_parent = {})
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
    if (pid > 0 && in_parent)
        in_parent();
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

// Set-up: the permission bits hold for the child even when it runs as root, which may otherwise
// write into any folder (the capabilities that override them are dropped).
inline bool obey_permissions()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
        data[cap / 32].effective &= ~(1u << (cap % 32));
        data[cap / 32].permitted &= ~(1u << (cap % 32));
    }
    return syscall(SYS_capset, &header, data) == 0;
}

// Set-up: the child goes on as another user (and group), with no other groups: the rights of an
// ordinary user who is not the files' owner. Only root can do this.
inline bool become(uid_t uid, gid_t gid)
{
    return setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0;
}

// Set-up: a write to a pipe or FIFO whose reader has gone fails (EPIPE) instead of ending the child,
// as in the console.
inline bool survive_broken_pipes()
{
    return signal(SIGPIPE, SIG_IGN) != SIG_ERR;
}

}  // namespace child_run
