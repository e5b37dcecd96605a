// A process's main thread from /proc/<pid>/syscall (the call it is blocked in and its arguments), the
// files of its descriptors from /proc/<pid>/fd, the poll array from /proc/<pid>/mem; unread typed input
// from the terminal's slave side.
#include "support/proc_wait.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace proc_wait {

namespace {

// Turns what /proc shows of a process into answers a test can poll for. main_thread() reads the
// number and arguments of the blocked call, then follows its descriptors to file names through
// polled() and fd_file(); group_stopped() puts proc_stat() to the processes that every_process()
// lists. Nothing is kept between calls, so each answer is a snapshot. A process may end between
// two reads, and a file that cannot be read then gives an empty or default result.
std::string proc(pid_t pid, const std::string &name)
{
    return "/proc/" + std::to_string(pid) + "/" + name;
}

std::string fd_file(pid_t pid, unsigned long long fd)
{
    char target[PATH_MAX];
    // readlink() writes no terminating zero, so one byte of the buffer is held back for it.
    ssize_t n = readlink(proc(pid, "fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    if (n <= 0)
        return "";
    target[n] = '\0';
    return target;
}

// The descriptors of a poll array in the process's memory (at most a few).
std::vector<unsigned long long> polled(pid_t pid, unsigned long long address, unsigned long long count)
{
    std::vector<unsigned long long> fds;
    const int mem = open(proc(pid, "mem").c_str(), O_RDONLY | O_CLOEXEC);
    if (mem < 0)
        return fds;
    for (unsigned long long i = 0; i < count && i < 8; ++i) {
        pollfd entry{};
        // Offsets in the mem file are the process's own addresses: with entries of 8 bytes, the
        // third is read at address + 16. A short read ends the list with what was found so far.
        if (pread(mem, &entry, sizeof entry, off_t(address + i * sizeof entry)) != ssize_t(sizeof entry))
            break;
        // poll() ignores entries with a negative descriptor, so they are not waited on.
        if (entry.fd >= 0)
            fds.push_back((unsigned long long)entry.fd);
    }
    close(mem);
    return fds;
}

}  // namespace

std::string proc_text(const std::string &path)
{
    std::ifstream in(path);
    try {
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure &) {
        return {};
    }
}

MainThread main_thread(pid_t pid)
{
    MainThread t;
    std::ifstream in(proc(pid, "syscall"));
    std::string first;
    // Nothing to read leaves the defaults: Gone, with call -1.
    if (!(in >> first))
        return t;
    t.state = State::Running;
    // A thread on a processor reads "running"; one blocked outside a system call reads -1 in place
    // of the number. Neither has arguments to look at.
    if (first == "running" || first[0] == '-')
        return t;
    // The call number is decimal but its arguments are hexadecimal, so the stream changes base
    // only after this.
    const long number = std::stol(first);
    t.call = number;
    unsigned long long arg0 = 0, arg1 = 0;
    in >> std::hex >> arg0 >> arg1;
    std::vector<unsigned long long> fds;
    switch (number) {
    case SYS_read:
    case SYS_readv:
    case SYS_pread64:
        if (arg0 == 0) {
            t.state = State::Input;
            return t;
        }
        fds.push_back(arg0);
        break;
    case SYS_poll:
    case SYS_ppoll:
        // For a poll the first argument is the array's address and the second its length, not a
        // descriptor.
        fds = polled(pid, arg0, arg1);
        // The prompt waits for a line (or a Ctrl-C) in a poll of standard input.
        if (std::find(fds.begin(), fds.end(), 0ull) != fds.end()) {
            t.state = State::Input;
            return t;
        }
        break;
    case SYS_write:
    case SYS_writev:
    case SYS_pwrite64:
        t.state = State::Passing;
        if (std::string file = fd_file(pid, arg0); !file.empty())
            t.files.push_back(file);
        return t;
    case SYS_mmap:
    case SYS_munmap:
    case SYS_mremap:
    case SYS_mprotect:
    case SYS_madvise:
    case SYS_brk:
        t.state = State::Passing;
        return t;
    // Sleeps, locks and the other calls not listed end up Waiting with no files.
    default:
        break;
    }
    t.state = State::Waiting;
    for (unsigned long long fd : fds) {
        std::string file = fd_file(pid, fd);
        if (!file.empty())
            t.files.push_back(file);
    }
    return t;
}

int unread_input(int master)
{
    const char *name = ptsname(master);
    if (name == nullptr)
        return -1;
    // The slave side is asked because its input queue holds what was typed on the master. O_NOCTTY
    // keeps the terminal from becoming the test's controlling one.
    const int slave = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave < 0)
        return -1;
    int count = 0;
    const bool asked = ioctl(slave, FIONREAD, &count) == 0;
    close(slave);
    return asked ? count : -1;
}

ProcStat proc_stat(pid_t pid)
{
    ProcStat st;
    const std::string text = proc_text(proc(pid, "stat"));
    const size_t name_end = text.rfind(')');   // the name may hold blanks and parentheses
    if (name_end == std::string::npos)
        return st;
    // Two characters on, past the parenthesis and a blank, stands field 3, the state.
    std::istringstream fields(text.substr(name_end + 2));
    std::string skip;
    fields >> st.state >> st.parent >> st.group >> st.session;
    // Fields 3 to 6 are taken; this skips 7 to 21, so the next one read is field 22, the start
    // time.
    for (int field = 7; field < 22 && fields >> skip; ++field) {
    }
    fields >> st.start;
    // One failed extraction leaves the stream failed, so a cut-off line counts as not found.
    st.found = bool(fields);
    return st;
}

std::vector<pid_t> every_process()
{
    std::vector<pid_t> ids;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator("/proc", ec)) {
        // Names that are not numbers, such as "self", give 0 and are passed over.
        const pid_t pid = std::atoi(entry.path().filename().c_str());
        if (pid > 0)
            ids.push_back(pid);
    }
    return ids;
}

bool group_stopped(pid_t group)
{
    bool any = false;
    for (pid_t pid : every_process()) {
        const ProcStat st = proc_stat(pid);
        // Ended processes not yet reaped never stop, so counting them would keep the answer false
        // for ever.
        if (!st.found || st.group != group || st.state == 'Z' || st.state == 'X')
            continue;
        // 't' is a stop under a tracer.
        if (st.state != 'T' && st.state != 't')
            return false;
        any = true;
    }
    return any;
}

}  // namespace proc_wait
