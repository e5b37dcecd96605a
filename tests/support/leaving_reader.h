// A FIFO's reader that takes the first bytes a writer sends and goes away, as a pager the user
// quits or a consumer that has seen enough: the writer's next write finds no reader (EPIPE).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

namespace leaving_reader {

class Reader {
public:
    // Opens the FIFO's reading end (so a writer may open it) and makes its pipe one page long: a
    // writer of more than a page then waits for this reader, which leaves after `take` bytes.
    explicit Reader(const std::string &fifo, size_t take = 100) : fifo_(fifo), take_(take)
    {
        fd_ = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ >= 0)
            fcntl(fd_, F_SETPIPE_SZ, 4096);
    }
    bool opened() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // Starts reading on a thread of its own: takes the writer's first `take` bytes and closes its
    // end (earlier when the writer leaves before sending them).
    void start()
    {
        thread_ = std::thread([this] {
            std::string got(take_, '\0');
            while (taken_ < take_) {
                pollfd p{fd_, POLLIN, 0};
                if (poll(&p, 1, -1) < 0)
                    continue;
                const ssize_t n = read(fd_, got.data() + taken_, got.size() - taken_);
                if (n > 0)
                    taken_ += size_t(n);
                else if (n == 0 || errno != EAGAIN)
                    break;   // the writer has gone
            }
            close(fd_);
        });
    }
    // Bytes the reader took (once it has gone).
    size_t taken()
    {
        finish();
        return taken_;
    }
    // A reader still waiting for a writer that never came is let go, then joined.
    ~Reader() { finish(); }
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

private:
    void finish()
    {
        if (thread_.joinable()) {
            const int nudge = open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (nudge >= 0)
                close(nudge);
            thread_.join();   // the thread has closed the reading end
        } else if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = -1;
    }

    std::string fifo_;
    size_t take_;
    int fd_ = -1;
    size_t taken_ = 0;
    std::thread thread_;
};

}  // namespace leaving_reader
