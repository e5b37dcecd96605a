// Drives the tinkra console as a process: with piped standard streams, or on a pseudo-terminal.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace console_harness {

struct RunOptions {
    std::string cwd;                                         // working directory; empty: inherit
    std::vector<std::pair<std::string, std::string>> env;    // variables to set (empty value: unset)
    int timeout_ms = 240000;   // the child is killed after this long: only a hang reaches it, however busy the machine
    std::string exe;                                         // the program; empty: the built tinkra
    long long file_size_limit = 0;  // bytes a file may grow to (a write past it fails); 0: no limit
    int uid = -1;   // the user (and group) the console runs as, with no other groups (needs root);
    int gid = -1;   // -1: the test's own
};

// The options of a console run in the folder, all else as by default.
inline RunOptions in_folder(const std::string &cwd)
{
    RunOptions options;
    options.cwd = cwd;
    return options;
}

struct RunResult {
    std::string out;   // standard output
    std::string err;   // standard error
    int status = -1;   // exit status; 128 + signal when killed by a signal
    bool timed_out = false;
};

// In a forked child whose standard streams are set: goes to the options' folder, environment and
// limits and runs the program (tinkra when options.exe is empty) with the arguments. Never returns.
[[noreturn]] void exec_child(const std::vector<std::string> &args, const RunOptions &options);

// Runs tinkra with the arguments, writes the input on its standard input, closes it, and collects
// everything it writes until it ends.
RunResult run_piped(const std::vector<std::string> &args, const std::string &input,
                    const RunOptions &options = {});

// One console case: arguments and typed input, and what must come out. Texts are compared whole;
// stderr and status are checked only when given (status -2, err "<any>": not checked).
struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string out;
    std::string err = "<any>";
    int status = 1;
};

// Runs the case with run_piped; the failure message shows every difference.
::testing::AssertionResult check_case(const Case &c, const RunOptions &options = {});

// A tinkra process on a pseudo-terminal (its controlling terminal: standard input, output and
// error). Output is collected with carriage returns removed.
class PtySession {
public:
    explicit PtySession(const std::vector<std::string> &args, const RunOptions &options = {});
    ~PtySession();
    PtySession(const PtySession &) = delete;
    PtySession &operator=(const PtySession &) = delete;

    bool started() const { return pid_ > 0; }
    // Types text on the terminal.
    void send(const std::string &text);
    // Types the interrupt character (Ctrl-C): the terminal raises SIGINT in the console.
    void send_ctrl_c();
    // Waits until the console carries out the statement that `shown` belongs to (the echo of its
    // line, or a line it prints as it starts; "": from where the last expect stopped): from where
    // `shown` appears (as expect finds it) until nothing typed is left unread and the console's main
    // thread waits inside the statement, blocked in a system call other than reading its input,
    // writing or asking for memory; when `on` names a file (a serial model's line), blocked on that
    // file. False at the deadline (a statement that never waits is never seen to run). With `on` the
    // terminal (kOnTerminal), a statement that reads the terminal, as `input` does, is the one seen:
    // once `shown` has come the prompt cannot be what reads it.
    static inline const std::string kOnTerminal = "(the terminal)";
    bool wait_running(const std::string &shown, const std::string &on = "", int timeout_ms = 60000);
    // Waits until the console carries out a statement that computes without waiting on anything (a
    // matrix product): from where `shown` appears until nothing typed is left unread and the console's
    // main thread is on a processor, seen so twice a millisecond apart. False at the deadline.
    bool wait_computing(const std::string &shown, int timeout_ms = 60000);
    // Types Ctrl-C once wait_running finds the statement running (false, and nothing typed, when it
    // does not). Typed earlier, a Ctrl-C is discarded by the terminal with the line the console has
    // not read yet, or cleared as the console reads the line.
    bool ctrl_c_once_running(const std::string &shown, const std::string &on = "", int timeout_ms = 60000);
    // Waits, reading the output meanwhile, until the console's main thread waits for its next line on
    // the terminal with nothing typed left unread (seen so twice a few milliseconds apart): what was
    // typed before has run. False at the deadline.
    bool wait_reading_input(int timeout_ms = 60000);
    // Waits, reading the output meanwhile, until the console's main thread is blocked writing into
    // the file at path (a FIFO whose reader does not read); false at the deadline.
    bool wait_blocked_writing(const std::string &path, int timeout_ms = 60000);
    // The console's process id.
    int pid() const { return pid_; }
    // The terminal's foreground process group (-1 once it is closed), and whether it echoes what is typed.
    int foreground_group() const;
    bool echoes() const;
    // Waits until text appears in the output after the point the previous expect stopped at;
    // false at the deadline. The search point moves past the match.
    bool expect(const std::string &text, int timeout_ms = 60000);
    // Closes the terminal (a hang-up); the console then sees its input fail.
    void hang_up();
    // Sends the console a signal (SIGTERM: the system asks it to end).
    void send_signal(int signo);
    // Reads until the process ends (or the deadline) and returns its exit status (-1 on time-out).
    int wait_exit(int timeout_ms = 60000);
    // Everything written so far (carriage returns removed).
    const std::string &output() const { return out_; }
    // The output after the point the last expect stopped at.
    std::string unread() const { return out_.substr(cursor_); }

private:
    // Reads what is available, waiting at most wait_ms; false at end of output.
    bool pump(int wait_ms);

    int master_ = -1;
    int pid_ = -1;
    int status_ = -1;
    std::string out_;
    size_t cursor_ = 0;
};

// A tinkra process with piped standard streams whose output the test reads only when it asks: a
// reader that pauses (a pager the user does not scroll, a stalled tee) is a test that does not ask.
// The output's pipe holds one page.
class PipedSession {
public:
    explicit PipedSession(const std::vector<std::string> &args, const RunOptions &options = {});
    ~PipedSession();
    PipedSession(const PipedSession &) = delete;
    PipedSession &operator=(const PipedSession &) = delete;

    bool started() const { return pid_ > 0; }
    int pid() const { return pid_; }
    // Writes text on the console's standard input (all of it, whatever the console reads meanwhile).
    void send(const std::string &text);
    // Reads the output until text appears after the point the previous expect stopped at; false at
    // the deadline. The search point moves past the match.
    bool expect(const std::string &text, int timeout_ms = 60000);
    // Waits, reading nothing, until the console's main thread is blocked writing its output (seen so
    // twice a few milliseconds apart); false at the deadline.
    bool wait_blocked_on_output(int timeout_ms = 60000);
    // Waits, reading the output meanwhile, until the console's main thread is blocked writing into
    // the file at path (a FIFO whose reader does not read); false at the deadline.
    bool wait_blocked_writing(const std::string &path, int timeout_ms = 60000);
    // Waits, reading the output meanwhile, until the console's main thread waits for its next line
    // on its standard input (seen so twice a few milliseconds apart): what was sent before has run.
    // False at the deadline.
    bool wait_reading_input(int timeout_ms = 60000);
    void send_signal(int signo);
    // Waits for the process to end reading nothing of its output (a reader that does not read is
    // still there), then reads what is left; its exit status (-1 on time-out).
    int wait_exit(int timeout_ms = 60000);
    const std::string &output() const { return out_; }
    const std::string &errors() const { return err_; }

private:
    // Reads what comes within wait_ms (the output only when read_output); false when nothing came.
    bool pump(int wait_ms, bool read_output);
    bool blocked(bool read_output, const std::string &file, int timeout_ms);

    int pid_ = -1;
    int in_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    int status_ = -1;
    std::string out_;
    std::string err_;
    size_t cursor_ = 0;
};

}  // namespace console_harness
