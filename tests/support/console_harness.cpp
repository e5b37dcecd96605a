// Drives the tinkra console as a process: piped standard streams or a pseudo-terminal.
#include "support/console_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "support/child_run.h"
#include "support/paths.h"
#include "support/proc_wait.h"

namespace console_harness {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative time as no limit. Less than a whole millisecond
// counts as 0, which the callers treat as time up.
int remaining_ms(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Follows the shell's convention: exit code 3 gives 3, and death by SIGKILL (9) gives 137. Results
// of a finished process are not negative, which is why a session can use status_ < 0 for "not
// collected yet".
int decode_status(int raw)
{
    if (WIFEXITED(raw))
        return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw))
        return 128 + WTERMSIG(raw);
    return -1;
}

// Whether the console's main thread is seen blocked writing `file` twice in a row before the time is
// up; `pump` reads what the console wrote meanwhile.
template <typename Pump>
bool seen_writing(pid_t pid, const std::string &file, int timeout_ms, Pump pump)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    int seen = 0;
    while (seen < 2) {
        // Reading first matters: a console stuck on a full output would not get as far as writing
        // the file.
        pump();
        const proc_wait::MainThread main = proc_wait::main_thread(pid);
        const bool writing = main.state == proc_wait::State::Passing &&
                             std::find(main.files.begin(), main.files.end(), file) != main.files.end();
        // One look that finds anything else starts the count again.
        seen = writing ? seen + 1 : 0;
        if (remaining_ms(deadline) == 0)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace

namespace {

// What a child needs to start, all of it made before the fork: a test that runs consoles from several
// threads at once forks while another thread may hold the allocator's lock, and a child that asked for
// memory before its exec would wait for ever (holding the other consoles' pipes open with it). After
// the fork the child only makes calls that take no such lock.
struct ChildPlan {
    // Empty means the child stays in the test's folder.
    std::string cwd;
    std::string exe;
    std::vector<std::string> texts;   // the arguments, the program first; then the environment's entries
    size_t env_from = 0;              // where the environment's entries begin among the texts
    // These point into the strings of texts and end with a null pointer, as execve wants. Once
    // they are taken, texts must not change, and a copy of the plan would still point into the
    // first one.
    std::vector<char *> argv;
    std::vector<char *> envp;
    // 0 sets no limit.
    long long file_size_limit = 0;
    // Negative keeps the test's own user.
    int uid = -1;
    // Negative uses the uid's number as the group, when a uid is set.
    int gid = -1;
};

// Does all the allocating for exec_planned, and expects an empty plan. The strings are gathered
// first and the pointers taken at the end.
void plan_child(ChildPlan &plan, const std::vector<std::string> &args, const RunOptions &options)
{
    plan.cwd = options.cwd;
    plan.exe = options.exe.empty() ? testpaths::tinkra_exe() : options.exe;
    plan.texts.push_back(plan.exe);
    plan.texts.insert(plan.texts.end(), args.begin(), args.end());
    plan.env_from = plan.texts.size();
    // The test's environment, less the names the options set (an empty value unsets one), then theirs.
    for (char **entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        // "PATH=/bin" gives PATH; an entry without an equals sign is taken whole as the name.
        const std::string name = text.substr(0, text.find('='));
        if (std::none_of(options.env.begin(), options.env.end(), [&](const auto &set) { return set.first == name; }))
            plan.texts.push_back(text);
    }
    for (const auto &[name, value] : options.env) {
        // So {"LANG", ""} removes LANG, while {"LANG", "C"} replaces it.
        if (!value.empty())
            plan.texts.push_back(name + "=" + value);
    }
    // A separate pass, because growing texts moves its strings and a short string keeps its
    // characters inside itself, which would leave earlier pointers dangling. With two arguments
    // env_from is 3: texts 0 to 2 go to argv, the rest to envp.
    for (size_t i = 0; i < plan.texts.size(); ++i)
        (i < plan.env_from ? plan.argv : plan.envp).push_back(plan.texts[i].data());
    plan.argv.push_back(nullptr);
    plan.envp.push_back(nullptr);
    plan.file_size_limit = options.file_size_limit;
    plan.uid = options.uid;
    plan.gid = options.gid;
}

// Runs in the child and ends it in one way or another: status 126 when the set-up fails, 127 when
// the program cannot be executed. Both reach the test through decode_status like an exit code of
// the console.
[[noreturn]] void exec_planned(const ChildPlan &plan)
{
    if (!plan.cwd.empty() && chdir(plan.cwd.c_str()) != 0)
        _exit(126);
    // An ignored signal stays ignored across execve, and this harness ignores SIGPIPE in the test
    // process, so the defaults are put back for the console.
    signal(SIGINT, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    // limit_file_size also ignores SIGXFSZ, and that lasts across execve, so the console sees a
    // failed write and is not killed.
    if (plan.file_size_limit > 0 && !child_run::limit_file_size(rlim_t(plan.file_size_limit)))
        _exit(126);
    // Done last, because after it the child has only the other user's rights. A uid of 1000
    // without a gid gives group 1000.
    if (plan.uid >= 0 && !child_run::become(uid_t(plan.uid), gid_t(plan.gid >= 0 ? plan.gid : plan.uid)))
        _exit(126);
    // PATH is not searched, and a relative exe is resolved from the folder entered above.
    execve(plan.exe.c_str(), plan.argv.data(), plan.envp.data());
    _exit(127);
}

}  // namespace

// Replaces the calling process and does not return, so call it only in a child that has already
// been forked.
void exec_child(const std::vector<std::string> &args, const RunOptions &options)
{
    ChildPlan plan;
    plan_child(plan, args, options);
    exec_planned(plan);
}

namespace {

// The console started with its standard streams on three pipes; the test's ends: input to write,
// output and errors to read (all -1 and no process when it cannot start). output_pipe_size (when
// not 0) is how much the output's pipe holds.
struct PipedChild {
    pid_t pid = -1;
    int in = -1;
    int out = -1;
    int err = -1;
};

PipedChild start_piped(const std::vector<std::string> &args, const RunOptions &options, int output_pipe_size = 0)
{
    PipedChild child;
    ChildPlan plan;
    plan_child(plan, args, options);
    int in_pipe[2], out_pipe[2], err_pipe[2];
    // Close-on-exec keeps these ends out of consoles that other threads start meanwhile; a stray
    // copy of a write end would hold back the end of file. The copies dup2 makes below do not
    // carry the flag, so the console keeps its three streams.
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0)
        return child;
    if (output_pipe_size > 0)
        fcntl(out_pipe[1], F_SETPIPE_SZ, output_pipe_size);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in_pipe[0], STDIN_FILENO);
        dup2(out_pipe[1], STDOUT_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        exec_planned(plan);
    }
    // The parent gives up the child's ends. If it kept the write ends of output and errors,
    // reading them would never reach the end of file.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (pid < 0) {
        close(in_pipe[1]);
        close(out_pipe[0]);
        close(err_pipe[0]);
        return child;
    }
    return PipedChild{pid, in_pipe[1], out_pipe[0], err_pipe[0]};
}

}  // namespace

// Serves all three pipes from one poll loop, so neither side can lock the other: writing the whole
// input first would hang once the console had filled its output pipe and stopped reading. When the
// console cannot start, the result keeps its default values.
RunResult run_piped(const std::vector<std::string> &args, const std::string &input, const RunOptions &options)
{
    RunResult result;
    const PipedChild child = start_piped(args, options);
    if (child.pid < 0)
        return result;
    const pid_t pid = child.pid;

    // The parent must not die of a closed pipe when the console stops reading early.
    struct sigaction ignore{}, old{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old);

    int in_fd = child.in;
    // Non-blocking, so a large input goes out in the portions the pipe can take and the outputs
    // are read in between.
    fcntl(in_fd, F_SETFL, fcntl(in_fd, F_GETFL) | O_NONBLOCK);
    size_t written = 0;
    // With no input the pipe is closed at once, and the console reads end of file.
    if (input.empty()) {
        close(in_fd);
        in_fd = -1;
    }
    int out_fd = child.out, err_fd = child.err;
    const auto deadline = Clock::now() + std::chrono::milliseconds(options.timeout_ms);
    char buf[65536];
    // The end of both outputs finishes the loop, whether or not all input was taken. A process the
    // console started that still holds one of them open keeps it going until the deadline.
    while (out_fd >= 0 || err_fd >= 0) {
        pollfd fds[3];
        int n = 0;
        int out_i = -1, err_i = -1, in_i = -1;
        // The set is built anew each round because streams close along the way; an index of -1
        // means the stream is not being polled.
        if (out_fd >= 0) { fds[n] = {out_fd, POLLIN, 0}; out_i = n++; }
        if (err_fd >= 0) { fds[n] = {err_fd, POLLIN, 0}; err_i = n++; }
        if (in_fd >= 0) { fds[n] = {in_fd, POLLOUT, 0}; in_i = n++; }
        int left = remaining_ms(deadline);
        // The killed console is still collected below; if it dies of this signal its status is 128
        // + 9 = 137.
        if (left == 0) {
            result.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        int r = poll(fds, static_cast<nfds_t>(n), left);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            continue;
        // Any event leads to a read, including a hang-up, because data may still be waiting then.
        // Only a read of 0 bytes or a real error closes the stream and takes it out of the loop.
        auto drain = [&](int &fd, int index, std::string &to) {
            if (index < 0 || fds[index].revents == 0)
                return;
            ssize_t got = read(fd, buf, sizeof buf);
            if (got > 0) {
                to.append(buf, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(fd);
                fd = -1;
            }
        };
        drain(out_fd, out_i, result.out);
        drain(err_fd, err_i, result.err);
        // An error event counts too: when the console has closed its input, the write fails with
        // EPIPE and the pipe is closed here. Otherwise poll would return at once in every round.
        if (in_i >= 0 && fds[in_i].revents != 0) {
            ssize_t put = write(in_fd, input.data() + written, input.size() - written);
            if (put > 0)
                written += static_cast<size_t>(put);
            // Closing after the last byte is what gives the console its end of file. EAGAIN and
            // EINTR only mean trying again next round.
            if ((put < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) {
                close(in_fd);
                in_fd = -1;
            }
        }
    }
    // Still open after a timeout, or when the console ended its outputs before taking all its
    // input.
    if (in_fd >= 0)
        close(in_fd);
    if (out_fd >= 0)
        close(out_fd);
    if (err_fd >= 0)
        close(err_fd);
    int raw = 0;
    while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    result.status = decode_status(raw);
    sigaction(SIGPIPE, &old, nullptr);
    return result;
}

::testing::AssertionResult check_case(const Case &c, const RunOptions &options)
{
    RunResult r = run_piped(c.args, c.input, options);
    // An err of "<any>" and a status of -2 accept whatever came. Standard output is compared in
    // every case, and a timeout fails the case even if all else matches.
    bool ok = !r.timed_out && r.out == c.out && (c.err == "<any>" || r.err == c.err) &&
              (c.status == -2 || r.status == c.status);
    if (ok)
        return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    if (r.timed_out)
        failure << "timed out; ";
    // The brackets make a missing last newline or stray spaces visible.
    if (r.out != c.out)
        failure << "stdout:\n[" << r.out << "]\nexpected:\n[" << c.out << "]\n";
    if (c.err != "<any>" && r.err != c.err)
        failure << "stderr:\n[" << r.err << "]\nexpected:\n[" << c.err << "]\n";
    if (c.status != -2 && r.status != c.status)
        failure << "status " << r.status << ", expected " << c.status << "\n";
    return failure;
}

// forkpty makes the new terminal the child's standard streams and its controlling terminal, which
// Ctrl-C and the foreground group depend on. The size is fixed at 40 by 120 so that it does not
// vary with where the tests run.
PtySession::PtySession(const std::vector<std::string> &args, const RunOptions &options)
{
    winsize size{};
    size.ws_row = 40;
    size.ws_col = 120;
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0)
        exec_child(args, options);
    if (pid < 0)
        return;
    master_ = master;
    pid_ = pid;
}

PtySession::~PtySession()
{
    // A process that was already collected must not be signalled, since its number may have been
    // given to another one.
    if (pid_ > 0 && status_ < 0) {
        kill(pid_, SIGKILL);
        int raw = 0;
        while (waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
        }
    }
    if (master_ >= 0)
        close(master_);
}

// Writes may be partial, so it goes on from what was taken. After hang_up it does nothing.
void PtySession::send(const std::string &text)
{
    size_t done = 0;
    while (master_ >= 0 && done < text.size()) {
        ssize_t put = write(master_, text.data() + done, text.size() - done);
        if (put > 0)
            done += static_cast<size_t>(put);
        else if (put < 0 && errno != EINTR && errno != EAGAIN)
            break;
    }
}

// Keeps the output that is already there for a later expect, then closes the master side, upon
// which the kernel sends the console SIGHUP.
void PtySession::hang_up()
{
    if (master_ >= 0) {
        // pump also returns true when nothing is waiting, so the extra poll is what ends this
        // loop.
        while (pump(0)) {
            pollfd pfd{master_, POLLIN, 0};
            if (poll(&pfd, 1, 0) <= 0)
                break;
        }
        close(master_);
        master_ = -1;
    }
}

// Goes to the console's process alone, whereas a typed Ctrl-C goes through the terminal to the
// whole foreground group.
void PtySession::send_signal(int signo)
{
    if (pid_ > 0 && status_ < 0)
        kill(pid_, signo);
}

int PtySession::foreground_group() const
{
    return master_ >= 0 ? int(tcgetpgrp(master_)) : -1;
}

// Asks the terminal for its present mode, so it shows whether the console has turned echo off;
// false after hang_up.
bool PtySession::echoes() const
{
    termios modes{};
    return master_ >= 0 && tcgetattr(master_, &modes) == 0 && (modes.c_lflag & ECHO) != 0;
}

void PtySession::send_ctrl_c()
{
    // Byte 3 is the terminal's default interrupt character. It becomes SIGINT only while the
    // terminal has signal characters enabled; otherwise the console reads it as a plain byte.
    send("\x03");
}

// First waits for shown, then watches the main thread; both share one deadline. An empty on
// accepts any wait, kOnTerminal wants a read of the terminal, and anything else is a path that
// must be among the files the thread is waiting on.
bool PtySession::wait_running(const std::string &shown, const std::string &on, int timeout_ms)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    if (!expect(shown, timeout_ms))
        return false;
    std::string file;
    const bool on_terminal = on == kOnTerminal;
    if (!on.empty() && !on_terminal) {
        char real[PATH_MAX];
        // Links are resolved before the name is compared; a path that cannot be resolved is used
        // as given.
        file = realpath(on.c_str(), real) != nullptr ? real : on;
    }
    // Running once two looks a millisecond apart find it so: a line the terminal has echoed but not
    // yet counted as typed is not taken for one read.
    bool seen = false;
    for (;;) {
        pump(0);   // the console never waits on a full terminal
        const proc_wait::MainThread main = proc_wait::main_thread(pid_);
        if (main.state == proc_wait::State::Gone)
            return false;
        const bool waits = on_terminal ? main.state == proc_wait::State::Input
                                       : main.state == proc_wait::State::Waiting &&
                                             (file.empty() || std::find(main.files.begin(), main.files.end(),
                                                                        file) != main.files.end());
        // Input the terminal still holds means the console has not yet taken the typed line, so
        // its present wait belongs to something earlier.
        const bool runs = waits && proc_wait::unread_input(master_) == 0;
        if (runs && seen)
            return true;
        seen = runs;
        if (remaining_ms(deadline) == 0)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The same two looks as in wait_running, but for the Running state, so it suits a line that
// computes and does not wait.
bool PtySession::wait_computing(const std::string &shown, int timeout_ms)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    if (!expect(shown, timeout_ms))
        return false;
    bool seen = false;
    for (;;) {
        pump(0);
        const proc_wait::State state = proc_wait::main_thread(pid_).state;
        if (state == proc_wait::State::Gone)
            return false;
        const bool runs = state == proc_wait::State::Running && proc_wait::unread_input(master_) == 0;
        if (runs && seen)
            return true;
        seen = runs;
        if (remaining_ms(deadline) == 0)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// When the line is not seen running in time, no Ctrl-C is sent.
bool PtySession::ctrl_c_once_running(const std::string &shown, const std::string &on, int timeout_ms)
{
    if (!wait_running(shown, on, timeout_ms))
        return false;
    send_ctrl_c();
    return true;
}

// Wants two looks in a row, 5 ms apart, with all typed input taken. It reads output but leaves
// cursor_ alone, so a later expect still finds that text.
bool PtySession::wait_reading_input(int timeout_ms)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    int seen = 0;
    while (seen < 2) {
        pump(0);
        const bool reading = proc_wait::main_thread(pid_).state == proc_wait::State::Input &&
                             proc_wait::unread_input(master_) == 0;
        seen = reading ? seen + 1 : 0;
        if (remaining_ms(deadline) == 0)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool PtySession::wait_blocked_writing(const std::string &path, int timeout_ms)
{
    char real[PATH_MAX];
    const std::string file = realpath(path.c_str(), real) != nullptr ? real : path;
    // Emptying the terminal meanwhile makes sure the console is held by the file and not by its
    // own output.
    return seen_writing(pid_, file, timeout_ms, [this] { pump(0); });
}

// False means no more output can come; true covers both new output and a quiet wait, so callers
// need their own deadline.
bool PtySession::pump(int wait_ms)
{
    if (master_ < 0)
        return false;
    pollfd pfd{master_, POLLIN, 0};
    int r = poll(&pfd, 1, wait_ms);
    if (r <= 0)
        return r == 0 || errno == EINTR;
    char buf[4096];
    ssize_t got = read(master_, buf, sizeof buf);
    if (got <= 0)  // EIO: every slave side is closed, the process has gone
        return got < 0 && errno == EINTR;
    for (ssize_t i = 0; i < got; ++i) {
        // The terminal sends a newline as "\r\n"; dropping the "\r" lets tests compare with plain
        // "\n". Carriage returns the console prints itself are lost too.
        if (buf[i] != '\r')
            out_.push_back(buf[i]);
    }
    return true;
}

// Searches from cursor_ and moves it past the match, so repeated calls find successive
// occurrences: in "1\n> 2\n> " the first expect("> ") leaves cursor_ at 4, the second at 8. A
// failed call does not move it.
bool PtySession::expect(const std::string &text, int timeout_ms)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    bool more = true;
    for (;;) {
        size_t at = out_.find(text, cursor_);
        if (at != std::string::npos) {
            cursor_ = at + text.size();
            return true;
        }
        int left = remaining_ms(deadline);
        // more is tested after the search, so text in the last output before the end is still
        // found.
        if (left == 0 || !more)
            return false;
        more = pump(left);
    }
}

// Keeps reading the terminal while it waits, so a console with much left to print can finish. The
// status is kept, and later calls return it at once; -1 means no process or time up.
int PtySession::wait_exit(int timeout_ms)
{
    if (pid_ <= 0)
        return -1;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (status_ < 0) {
        int raw = 0;
        pid_t done = waitpid(pid_, &raw, WNOHANG);
        if (done == pid_) {
            while (pump(0)) {  // what is still buffered in the terminal
                pollfd pfd{master_, POLLIN, 0};
                if (poll(&pfd, 1, 0) <= 0)
                    break;
            }
            status_ = decode_status(raw);
            break;
        }
        int left = remaining_ms(deadline);
        if (left == 0)
            return -1;
        // Without this branch pump would return false at once, and the blocking waitpid below
        // would ignore the deadline.
        if (master_ < 0) {
            // Hung up: nothing more to read; the process is waited for until the deadline.
            poll(nullptr, 0, left < 50 ? left : 50);
            continue;
        }
        // Short slices, so that an exit without further output is noticed within about 50 ms.
        if (!pump(left < 50 ? left : 50)) {
            // End of output: the process is ending; collect it.
            while (waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
            }
            status_ = decode_status(raw);
        }
    }
    return status_;
}

PipedSession::PipedSession(const std::vector<std::string> &args, const RunOptions &options)
{
    // The small output pipe lets a console block on its output after printing little, which
    // wait_blocked_on_output looks for.
    const PipedChild child = start_piped(args, options, 4096);
    pid_ = child.pid;
    in_ = child.in;
    out_fd_ = child.out;
    err_fd_ = child.err;
    // The test must not die of a closed pipe when the console has gone.
    signal(SIGPIPE, SIG_IGN);
}

PipedSession::~PipedSession()
{
    if (pid_ > 0 && status_ < 0) {
        kill(pid_, SIGKILL);
        int raw = 0;
        while (waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
        }
    }
    for (int fd : {in_, out_fd_, err_fd_})
        if (fd >= 0)
            close(fd);
}

// The pipe is blocking, so text beyond its room waits here until the console reads.
void PipedSession::send(const std::string &text)
{
    size_t done = 0;
    while (in_ >= 0 && done < text.size()) {
        const ssize_t put = write(in_, text.data() + done, text.size() - done);
        if (put > 0)
            done += size_t(put);
        else if (put < 0 && errno != EINTR)
            break;
    }
}

void PipedSession::send_signal(int signo)
{
    if (pid_ > 0 && status_ < 0)
        kill(pid_, signo);
}

// Unlike in PtySession, true means that something was ready, and false covers both a quiet wait
// and no open stream. With read_output false standard output stays in its pipe, which can then
// fill up; errors are read either way.
bool PipedSession::pump(int wait_ms, bool read_output)
{
    pollfd fds[2];
    nfds_t n = 0;
    if (read_output && out_fd_ >= 0)
        fds[n++] = {out_fd_, POLLIN, 0};
    if (err_fd_ >= 0)
        fds[n++] = {err_fd_, POLLIN, 0};
    if (n == 0 || poll(fds, n, wait_ms) <= 0)
        return false;
    char buf[4096];
    for (nfds_t i = 0; i < n; ++i) {
        if (fds[i].revents == 0)
            continue;
        // A reference to the member, so that closing the stream also marks it as closed for later
        // calls.
        int &fd = fds[i].fd == out_fd_ ? out_fd_ : err_fd_;
        std::string &to = fds[i].fd == out_fd_ ? out_ : err_;
        const ssize_t got = read(fd, buf, sizeof buf);
        if (got > 0) {
            to.append(buf, size_t(got));
        } else if (got == 0 || errno != EINTR) {
            close(fd);
            fd = -1;
        }
    }
    return true;
}

bool PipedSession::expect(const std::string &text, int timeout_ms)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        const size_t at = out_.find(text, cursor_);
        if (at != std::string::npos) {
            cursor_ = at + text.size();
            return true;
        }
        const int left = remaining_ms(deadline);
        // Checked after the search, so output that came just before the end of file still counts.
        if (left == 0 || out_fd_ < 0)
            return false;
        pump(left, true);
    }
}

// read_output false lets the output pipe fill; true keeps it empty, so that only the file can hold
// the console up.
bool PipedSession::blocked(bool read_output, const std::string &file, int timeout_ms)
{
    return seen_writing(pid_, file, timeout_ms, [this, read_output] { pump(0, read_output); });
}

bool PipedSession::wait_reading_input(int timeout_ms)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    int seen = 0;
    while (seen < 2) {
        // Reading output here lets a console held by a full pipe go on to its next read.
        pump(0, true);
        seen = proc_wait::main_thread(pid_).state == proc_wait::State::Input ? seen + 1 : 0;
        if (remaining_ms(deadline) == 0)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool PipedSession::wait_blocked_on_output(int timeout_ms)
{
    // The console's end of the pipe is the same pipe as the test's.
    char target[64] = {};
    // The link reads like "pipe:[12345]", with the same number for both ends. readlink adds no
    // terminating zero; the zeroed buffer and the byte held back supply it.
    const std::string link = "/proc/self/fd/" + std::to_string(out_fd_);
    if (out_fd_ < 0 || readlink(link.c_str(), target, sizeof target - 1) <= 0)
        return false;
    return blocked(false, target, timeout_ms);
}

bool PipedSession::wait_blocked_writing(const std::string &path, int timeout_ms)
{
    char real[PATH_MAX];
    return blocked(true, realpath(path.c_str(), real) != nullptr ? real : path, timeout_ms);
}

// Reads only errors while the console runs and collects standard output once it has ended, so a
// console held by a full output pipe does not exit and the call returns -1 at the deadline.
int PipedSession::wait_exit(int timeout_ms)
{
    if (pid_ <= 0)
        return -1;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (status_ < 0) {
        int raw = 0;
        if (waitpid(pid_, &raw, WNOHANG) == pid_) {
            status_ = decode_status(raw);
            break;
        }
        const int left = remaining_ms(deadline);
        if (left == 0)
            return -1;
        // Once the error stream is closed pump returns at once, and the short sleep keeps this
        // from spinning.
        if (!pump(left < 10 ? left : 10, false))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Reads to the end of both streams, but gives up after a second of silence, as when a process
    // the console started still holds one open.
    while ((out_fd_ >= 0 || err_fd_ >= 0) && pump(1000, true)) {
    }
    return status_;
}

}  // namespace console_harness
