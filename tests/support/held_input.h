// A console whose input is a pipe the test keeps open (no end of input comes until the test closes
// it) and whose output is a pipe the test reads, or stops reading; its standard error goes nowhere,
// into that same pipe (kErrorsToOutput), or into a file.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/console_harness.h"

namespace console_harness {

class HeldInputConsole {
public:
    static inline const std::string kErrorsToOutput = "(the output)";
    // errors: where standard error goes: "" nowhere, kErrorsToOutput, or the file of that path.
    HeldInputConsole(const std::vector<std::string> &args, const RunOptions &options, const std::string &errors = "")
    {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            if (errors == kErrorsToOutput)
                dup2(out[1], STDERR_FILENO);
            else
                dup2(open(errors.empty() ? "/dev/null" : errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                     STDERR_FILENO);
            exec_child(args, options);
        }
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    ~HeldInputConsole()
    {
        if (pid_ > 0 && status_ < 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : {input_, output_})
            if (fd >= 0)
                close(fd);
    }
    HeldInputConsole(const HeldInputConsole &) = delete;
    HeldInputConsole &operator=(const HeldInputConsole &) = delete;

    void send(const std::string &text)
    {
        for (size_t done = 0; input_ >= 0 && done < text.size();) {
            const ssize_t put = write(input_, text.data() + done, text.size() - done);
            if (put <= 0)
                break;
            done += size_t(put);
        }
    }
    // The end of input.
    void close_input()
    {
        close(input_);
        input_ = -1;
    }
    // Reads the output until it holds text; false at its end or the deadline.
    bool expect(const std::string &text, int timeout_ms)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (out_.find(text) == std::string::npos) {
            const long long left = left_ms(deadline);
            if (left <= 0 || !read_some(int(left)))
                return false;
        }
        return true;
    }
    int pid() const { return pid_; }
    // Sends the console a signal.
    void send_signal(int signo) { kill(pid_, signo); }
    // Sends the console the signal again and again, every_ms apart, reading its output meanwhile:
    // until the output holds text, or with text empty until the process has ended (its status kept
    // for wait_exit). False at the deadline, or when the process ended before the text came.
    bool signal_until(int signo, int every_ms, const std::string &text, int timeout_ms)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            int raw = 0;
            if (status_ < 0 && waitpid(pid_, &raw, WNOHANG) == pid_) {
                status_ = WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : WEXITSTATUS(raw);
                while (read_some(0)) {
                }
            }
            if (!text.empty() && out_.find(text) != std::string::npos)
                return true;
            if (status_ >= 0)
                return text.empty();
            if (left_ms(deadline) <= 0)
                return false;
            kill(pid_, signo);
            while (read_some(0)) {
            }
            poll(nullptr, 0, every_ms);
        }
    }
    // Whether the output's pipe is full: the console waits to write more.
    bool output_full() const
    {
        int held = 0;
        const int size = fcntl(output_, F_GETPIPE_SZ);
        return ioctl(output_, FIONREAD, &held) == 0 && size > 0 && held > size - 256;
    }
    // The bytes the output's pipe holds that the test has not read, and the room left in it.
    int output_held() const
    {
        int held = 0;
        return ioctl(output_, FIONREAD, &held) == 0 ? held : -1;
    }
    int output_room() const { return fcntl(output_, F_GETPIPE_SZ) - output_held(); }
    // The reader of the output leaves.
    void stop_reading()
    {
        close(output_);
        output_ = -1;
    }
    // The exit status (128 + signal), or -1 when it has not ended by the deadline. With read_output,
    // what it writes meanwhile is read (else the output is left as it stands).
    int wait_exit(int timeout_ms, bool read_output = false)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (status_ < 0 && left_ms(deadline) > 0) {
            int raw = 0;
            if (waitpid(pid_, &raw, WNOHANG) == pid_) {
                status_ = WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : WEXITSTATUS(raw);
                while (read_output && read_some(0)) {
                }
            } else if (!read_output || !read_some(20)) {
                poll(nullptr, 0, 20);
            }
        }
        return status_;
    }
    const std::string &output() const { return out_; }

private:
    static long long left_ms(std::chrono::steady_clock::time_point deadline)
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    }
    // Reads what the output has, waiting at most wait_ms; false when nothing came or it has ended.
    bool read_some(int wait_ms)
    {
        pollfd p{output_, POLLIN, 0};
        if (output_ < 0 || poll(&p, 1, wait_ms) <= 0)
            return false;
        char buf[4096];
        const ssize_t got = read(output_, buf, sizeof buf);
        if (got <= 0)
            return false;
        out_.append(buf, size_t(got));
        return true;
    }

    pid_t pid_ = -1;
    int input_ = -1, output_ = -1;
    int status_ = -1;
    std::string out_;
};

}  // namespace console_harness
