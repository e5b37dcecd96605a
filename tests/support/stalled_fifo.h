// A FIFO whose reader opened it and then never reads: a writer fills its pipe (one page) and waits
// for ever.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

class StalledReader {
public:
    explicit StalledReader(const std::string &fifo)
    {
        if (mkfifo(fifo.c_str(), 0600) != 0)
            return;
        char real[PATH_MAX];
        path_ = realpath(fifo.c_str(), real) != nullptr ? real : fifo;
        fd_ = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ >= 0)
            fcntl(fd_, F_SETPIPE_SZ, 4096);
    }
    ~StalledReader()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    StalledReader(const StalledReader &) = delete;
    StalledReader &operator=(const StalledReader &) = delete;
    bool opened() const { return fd_ >= 0; }
    // Reads what comes until the writer closes the pipe or stop() (a reader that paused reads again).
    void drain() const
    {
        char buf[4096];
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 100) < 0 && errno != EINTR)
                return;
            const ssize_t got = read(fd_, buf, sizeof buf);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR) || closing_)
                return;
        }
    }
    void stop() { closing_ = true; }
    // Bytes written into the pipe and not read.
    int held() const
    {
        int held = 0;
        return ioctl(fd_, FIONREAD, &held) == 0 ? held : -1;
    }
    // Its real path, as a writer's descriptor shows it.
    const std::string &path() const { return path_; }
    // The bytes its pipe takes before a writer waits.
    int capacity() const { return fd_ >= 0 ? fcntl(fd_, F_GETPIPE_SZ) : -1; }
    // The pipe holds all it can, or so much that a line does not fit any more: its writer waits.
    bool full() const
    {
        int held = 0;
        const int size = capacity();
        return ioctl(fd_, FIONREAD, &held) == 0 && size > 0 && held > size - 256;
    }

private:
    std::string path_;
    int fd_ = -1;
    std::atomic<bool> closing_{false};
};
