// The scripted pseudo-terminal peer of the serial tests.
#include "support/pty_peer.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

int64_t now_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void make_raw(int fd)
{
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return;
    cfmakeraw(&tio);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &tio);
}

}  // namespace

PtyPeer::PtyPeer()
{
    int m = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m < 0)
        return;
    char name[128];
    if (grantpt(m) != 0 || unlockpt(m) != 0 || ptsname_r(m, name, sizeof name) != 0) {
        close(m);
        return;
    }
    int flags = fcntl(m, F_GETFL);
    fcntl(m, F_SETFL, flags | O_NONBLOCK);
    slave_keep_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (slave_keep_ >= 0)
        make_raw(slave_keep_);
    master_ = m;
    path_ = name;
}

PtyPeer::~PtyPeer()
{
    stop();
    if (thread_.joinable())
        thread_.join();
    if (slave_keep_ >= 0)
        close(slave_keep_);
    if (master_ >= 0)
        close(master_);
}

PtyPeer &PtyPeer::expect(const std::string &bytes, int timeout_ms)
{
    steps_.push_back(Step{Step::Expect, bytes, timeout_ms, 0, nullptr});
    return *this;
}

PtyPeer &PtyPeer::expect_line(char terminator, std::function<bool(const std::string &)> check, int timeout_ms)
{
    steps_.push_back(Step{Step::ExpectLine, {}, timeout_ms, terminator, std::move(check)});
    return *this;
}

PtyPeer &PtyPeer::reply(const std::string &bytes)
{
    steps_.push_back(Step{Step::Reply, bytes, 0, 0, nullptr});
    return *this;
}

PtyPeer &PtyPeer::reply_slowly(const std::string &bytes, int gap_ms)
{
    steps_.push_back(Step{Step::ReplySlowly, bytes, gap_ms, 0, nullptr});
    return *this;
}

PtyPeer &PtyPeer::silent(int ms)
{
    steps_.push_back(Step{Step::Silent, {}, ms, 0, nullptr});
    return *this;
}

PtyPeer &PtyPeer::pause(int ms)
{
    steps_.push_back(Step{Step::Pause, {}, ms, 0, nullptr});
    return *this;
}

PtyPeer &PtyPeer::drain(int quiet_ms)
{
    steps_.push_back(Step{Step::Drain, {}, quiet_ms, 0, nullptr});
    return *this;
}

bool PtyPeer::pump(int wait_ms)
{
    pollfd pfd{master_, POLLIN, 0};
    int ready = poll(&pfd, 1, wait_ms < 0 ? 0 : wait_ms);
    if (ready <= 0)
        return ready == 0 || errno == EINTR;
    char buf[4096];
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) {
        std::lock_guard<std::mutex> hold(lock_);
        received_.append(buf, size_t(n));
        return true;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return true;
    // EIO: no process holds the terminal open at the moment; wait a little instead of spinning.
    poll(nullptr, 0, wait_ms < 5 ? wait_ms : 5);
    return true;
}

void PtyPeer::fail(const std::string &what)
{
    std::lock_guard<std::mutex> hold(lock_);
    failures_.push_back(what);
}

void PtyPeer::write_all(const std::string &bytes)
{
    size_t done = 0;
    int64_t deadline = now_ms() + 3000;
    while (done < bytes.size() && now_ms() < deadline) {
        ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        pollfd pfd{master_, POLLOUT, 0};
        poll(&pfd, 1, 10);
    }
    if (done < bytes.size())
        fail("could not send " + show(bytes));
}

bool PtyPeer::run_steps()
{
    for (const Step &step : steps_) {
        if (stopping_)
            break;
        switch (step.kind) {
        case Step::Expect:
        case Step::ExpectLine: {
            int64_t deadline = now_ms() + step.ms;
            std::string got;
            bool complete = false;
            for (;;) {
                {
                    std::lock_guard<std::mutex> hold(lock_);
                    std::string pending = received_.substr(consumed_);
                    if (step.kind == Step::Expect && pending.size() >= step.bytes.size()) {
                        got = pending.substr(0, step.bytes.size());
                        consumed_ += got.size();
                        complete = true;
                    } else if (step.kind == Step::ExpectLine) {
                        size_t end = pending.find(step.terminator);
                        if (end != std::string::npos) {
                            got = pending.substr(0, end + 1);
                            consumed_ += got.size();
                            complete = true;
                        }
                    }
                    if (!complete && now_ms() >= deadline)
                        got = pending;
                }
                if (complete || now_ms() >= deadline || stopping_)
                    break;
                pump(int(deadline - now_ms()));
            }
            if (step.kind == Step::Expect && (!complete || got != step.bytes)) {
                fail("expected " + show(step.bytes) + ", received " + show(got) + (complete ? "" : " (time-out)"));
                return false;
            }
            if (step.kind == Step::ExpectLine && (!complete || !step.check(got))) {
                fail("line " + show(got) + (complete ? " refused" : " not ended in time"));
                return false;
            }
            break;
        }
        case Step::Reply:
            write_all(step.bytes);
            break;
        case Step::ReplySlowly:
            for (char c : step.bytes) {
                write_all(std::string(1, c));
                poll(nullptr, 0, step.ms);
            }
            break;
        case Step::Silent: {
            int64_t deadline = now_ms() + step.ms;
            while (now_ms() < deadline && !stopping_)
                pump(int(deadline - now_ms()));
            std::lock_guard<std::mutex> hold(lock_);
            consumed_ = received_.size();
            break;
        }
        case Step::Pause:
            poll(nullptr, 0, step.ms);
            break;
        case Step::Drain: {
            size_t before;
            do {
                {
                    std::lock_guard<std::mutex> hold(lock_);
                    before = received_.size();
                }
                pump(step.ms);
                std::lock_guard<std::mutex> hold(lock_);
                if (received_.size() == before)
                    break;
            } while (!stopping_);
            std::lock_guard<std::mutex> hold(lock_);
            consumed_ = received_.size();
            break;
        }
        }
    }
    std::lock_guard<std::mutex> hold(lock_);
    return failures_.empty();
}

bool PtyPeer::run()
{
    if (!ok()) {
        fail("no pseudo-terminal");
        return false;
    }
    bool passed = run_steps();
    steps_.clear();
    return passed;
}

void PtyPeer::start()
{
    if (!ok()) {
        fail("no pseudo-terminal");
        return;
    }
    stopping_ = false;
    thread_ = std::thread([this] { run_steps(); });
}

bool PtyPeer::finish()
{
    if (thread_.joinable())
        thread_.join();
    steps_.clear();
    std::lock_guard<std::mutex> hold(lock_);
    return failures_.empty();
}

std::string PtyPeer::failures() const
{
    std::lock_guard<std::mutex> hold(lock_);
    std::string all;
    for (const std::string &f : failures_)
        all += f + "\n";
    return all;
}

void PtyPeer::serve_lines(char terminator, std::function<std::string(const std::string &)> handler)
{
    if (!ok()) {
        fail("no pseudo-terminal");
        return;
    }
    stopping_ = false;
    thread_ = std::thread([this, terminator, handler = std::move(handler)] {
        while (!stopping_) {
            pump(20);
            for (;;) {
                std::string line;
                {
                    std::lock_guard<std::mutex> hold(lock_);
                    size_t end = received_.find(terminator, consumed_);
                    if (end == std::string::npos)
                        break;
                    line = received_.substr(consumed_, end + 1 - consumed_);
                    consumed_ = end + 1;
                }
                std::string answer = handler(line);
                if (!answer.empty())
                    write_all(answer);
            }
        }
    });
}

void PtyPeer::stop()
{
    stopping_ = true;
}

void PtyPeer::send(const std::string &bytes)
{
    write_all(bytes);
}

std::string PtyPeer::read_exactly(size_t count, int timeout_ms)
{
    int64_t deadline = now_ms() + timeout_ms;
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (received_.size() - consumed_ >= count || now_ms() >= deadline) {
                size_t take = std::min(count, received_.size() - consumed_);
                std::string got = received_.substr(consumed_, take);
                consumed_ += take;
                return got;
            }
        }
        pump(int(deadline - now_ms()));
    }
}

std::string PtyPeer::read_some(int quiet_ms)
{
    for (;;) {
        size_t before;
        {
            std::lock_guard<std::mutex> hold(lock_);
            before = received_.size();
        }
        pump(quiet_ms);
        std::lock_guard<std::mutex> hold(lock_);
        if (received_.size() == before) {
            std::string got = received_.substr(consumed_);
            consumed_ = received_.size();
            return got;
        }
    }
}

bool PtyPeer::terminal_settings(termios *settings) const
{
    return slave_keep_ >= 0 && tcgetattr(slave_keep_, settings) == 0;
}

std::string PtyPeer::received() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return received_;
}

std::string PtyPeer::show(const std::string &bytes)
{
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '"' || c == '\\')
            out += std::string("\\") + char(c);
        else if (c >= 32 && c < 127)
            out += char(c);
        else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out + "\"";
}
