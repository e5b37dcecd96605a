// The scripted pseudo-terminal peer of the serial tests.
#include "support/pty_peer.h"

#include <chrono>
#include <cstdio>
#include <poll.h>
#include <sys/ioctl.h>

namespace {

// Plays the device at the master end of a pseudo-terminal, from a queued script, a line handler or
// direct calls. Input comes in through pump(), which appends to received_; consumed_ marks how
// much has been taken, so bytes that arrive early wait for a later step. lock_ guards these two
// and failures_, but not steps_: a script is queued before start() and left alone until finish().
// Deadlines use the steady clock, so a change of the system time does not move them.
int64_t now_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

PtyPeer::PtyPeer()
{
    pl_pty_open(&pty_, "");
}

PtyPeer::~PtyPeer()
{
    // The thread uses pty_, so it must end before the terminal is closed, and destroying a thread
    // not yet joined would end the program. The join can last as long as the wait in progress.
    stop();
    if (thread_.joinable())
        thread_.join();
    pl_pty_close(&pty_);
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
    char buf[4096];
    size_t got = 0;
    // The read waits without lock_, so received() and failures() on another thread are not held
    // up. A time-out is no error: it returns true with got at 0.
    if (pl_pty_read(&pty_, buf, sizeof buf, wait_ms, &got) != 0)
        return false;
    if (got > 0) {
        std::lock_guard<std::mutex> hold(lock_);
        received_.append(buf, got);
    }
    return true;
}

void PtyPeer::fail(const std::string &what)
{
    std::lock_guard<std::mutex> hold(lock_);
    failures_.push_back(what);
}

void PtyPeer::write_all(const std::string &bytes)
{
    // A failed send is recorded but does not end the script; the later steps still run and the
    // result is false.
    if (pl_pty_write(&pty_, bytes.data(), bytes.size()) != 0)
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
            // One deadline for the whole step: bytes that trickle in do not extend it.
            int64_t deadline = now_ms() + step.ms;
            std::string got;
            bool complete = false;
            for (;;) {
                {
                    std::lock_guard<std::mutex> hold(lock_);
                    std::string pending = received_.substr(consumed_);
                    // Takes as many bytes as expected, whatever they are, and compares them later.
                    // With "GO\r" expected and "GX\rA" pending, "GX\r" is taken and fails, and "A"
                    // stays.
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
                    // On a time-out the partial input is kept for the message only; it is not
                    // consumed.
                    if (!complete && now_ms() >= deadline)
                        got = pending;
                }
                if (complete || now_ms() >= deadline || stopping_)
                    break;
                // lock_ has been released by here; pump() takes it itself, and the mutex is not
                // recursive.
                pump(int(deadline - now_ms()));
            }
            // A stop() during the wait also leaves the step incomplete, and so counts as a
            // failure.
            if (step.kind == Step::Expect && (!complete || got != step.bytes)) {
                fail("expected " + show(step.bytes) + ", received " + show(got) + (complete ? "" : " (time-out)"));
                return false;
            }
            // The predicate sees complete lines only, and runs without lock_, so it may call
            // received().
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
                // A poll of no descriptors is a plain sleep in milliseconds.
                poll(nullptr, 0, step.ms);
            }
            break;
        case Step::Silent: {
            int64_t deadline = now_ms() + step.ms;
            while (now_ms() < deadline && !stopping_)
                pump(int(deadline - now_ms()));
            std::lock_guard<std::mutex> hold(lock_);
            // What came during the silence stays in received_ but is hidden from later steps.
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
                // Each arrival starts a new quiet period. A failed read adds nothing either, so it
                // ends the loop as silence does.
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
    // failures_ is never cleared, so a failure in an earlier script also fails the later ones on
    // this peer.
    return failures_.empty();
}

bool PtyPeer::run()
{
    if (!ok()) {
        fail("no pseudo-terminal");
        return false;
    }
    bool passed = run_steps();
    // Emptied so that the next script does not repeat these steps.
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
    // Assigning over a thread not yet joined ends the program, so finish() must come between two
    // starts.
    thread_ = std::thread([this] { run_steps(); });
}

bool PtyPeer::finish()
{
    // A serve thread ends only after stop(); without it this join waits for ever.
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
            // The short wait bounds how long a stop() goes unnoticed while the line is idle.
            pump(20);
            // One read may bring several lines, and all whole ones are answered before the next
            // read. An unfinished line stays unconsumed until its terminator comes.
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
                // Called on the serve thread with lock_ released, so the handler may use
                // received(), but data it shares with the test needs its own guard.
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
                // At the deadline the result may be short: with 5 bytes asked for and 3 there, it
                // returns the 3.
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
        // No growth over one wait means quiet, and everything not yet taken is handed over.
        if (received_.size() == before) {
            std::string got = received_.substr(consumed_);
            consumed_ = received_.size();
            return got;
        }
    }
}

bool PtyPeer::terminal_settings(termios *settings) const
{
    // Settings belong to the terminal, not to a descriptor, so the peer's own slave end shows what
    // the port set, even after the port has closed.
    return pty_.slave_keep >= 0 && tcgetattr(pty_.slave_keep, settings) == 0;
}

size_t PtyPeer::queued_for_port() const
{
    int n = 0;
    return pty_.slave_keep >= 0 && ioctl(pty_.slave_keep, FIONREAD, &n) == 0 && n > 0 ? size_t(n) : 0;
}

std::string PtyPeer::received() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return received_;
}

std::string PtyPeer::show(const std::string &bytes)
{
    std::string out = "\"";
    // Unsigned, so that byte 0xE9 prints as \xE9; a negative char would be widened to FFFFFFE9.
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
