// A FIFO whose reader opened it and then never reads: a writer fills its pipe (one page) and waits
// for ever.
#pragma once

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

class StalledReader {
public:
    explicit StalledReader(const std::string &fifo)
    {
        if (mkfifo(fifo.c_str(), 0600) != 0)
            return;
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
    int fd_ = -1;
};
