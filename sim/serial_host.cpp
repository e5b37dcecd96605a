// Serial hosts: one thread per model that reads commands from its pseudo-terminal, asks the
// model for the answers and carries out the line faults.
#include "sim/serial_host.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "platform/clock.h"

namespace {

constexpr int kTickRealMs = 10;            // how often the thread looks at the stop flag
constexpr int kJunkTickRealMs = 1;         // and while it sends junk
constexpr size_t kMaxPending = 65536;      // input that never forms a command is dropped
constexpr int64_t kFloodEveryMs = 5;       // a flood's bursts come this often
constexpr int64_t kMaxJunk = 65536;        // the most junk written at one tick
constexpr char kJunk = '#';                // what a device gone mad sends

// Spoils an answer: every byte but the line ends becomes '#'.
void garble(std::string *bytes)
{
    for (char &c : *bytes) {
        if (c != '\r' && c != '\n')
            c = '#';
    }
}

// Writes an answer a byte at a time with ms of world time between the bytes.
void write_spaced(SerialHost *h, const std::string &bytes, int64_t ms)
{
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0 && pl_event_wait(h->stop_event, ms) == PL_WAIT_SIGNALLED)
            return;
        pl_pty_write(&h->pty, bytes.data() + i, 1);
    }
}

// A device that never falls quiet: from the command the fault hits on (or from its answer, for the
// "after" kinds), it answers nothing and sends nothing but junk, without end: a flood of value bytes
// every 5 ms or a trickle of one byte every value ms (world time).
void start_junk(SerialHost *h, const SimFault &fault)
{
    if (h->junk_every_ms > 0)
        return;
    const bool flood = fault.kind == FAULT_FLOOD || fault.kind == FAULT_FLOOD_AFTER;
    h->junk_bytes = flood ? std::max<int64_t>(fault.value, 1) : 1;
    h->junk_every_ms = flood ? kFloodEveryMs : std::max<int64_t>(fault.value, 1);
    h->junk_next_ms = pl_clock_ms();
    h->junk_last_ms = h->junk_next_ms;
}

// The junk due by now, as much of it as the line takes (a reader that falls behind loses the rest).
void send_junk(SerialHost *h)
{
    const int64_t now = pl_clock_ms();
    if (h->junk_every_ms <= 0 || now < h->junk_next_ms)
        return;
    const int64_t due = (now - h->junk_next_ms) / h->junk_every_ms + 1;
    h->junk_next_ms += due * h->junk_every_ms;
    const std::string junk(size_t(std::min<int64_t>(due * h->junk_bytes, kMaxJunk)), kJunk);
    size_t written = 0;
    pl_pty_write_some(&h->pty, junk.data(), junk.size(), &written);
    h->junk_last_ms = now;   // a short write found the line full: the reader had bytes still
}

// A device gone mad that the machine kept off the processor for more than two of its paces left its
// line quiet all that while, and a reader was right to take the line as ended. A command that comes
// after such a silence follows a note of it in the log, "(quiet for N ms)" (world time since the junk
// last went out), so that a test tells a request sent into a quiet line from one sent into the junk.
void note_silence(SerialHost *h)
{
    if (h->junk_every_ms <= 0)
        return;
    const int64_t quiet = pl_clock_ms() - h->junk_last_ms;
    if (quiet > 2 * h->junk_every_ms)
        ml_add(&h->log, "(quiet for " + std::to_string(quiet) + " ms)");
}

void serve_command(SerialHost *h, const std::string &command)
{
    note_silence(h);
    ml_add(&h->log, command);
    if (h->junk_every_ms > 0)
        return;   // a device gone mad answers nothing
    if (h->model.line_ok) {
        PlPtyLine line;
        if (pl_pty_line(&h->pty, &line) != 0 || !h->model.line_ok(h->model.state, line))
            return;
    }
    SimFault fault;
    bool hit = fp_next(&h->faults, -1, &fault);
    std::string out = h->model.answer(h->model.state, command, hit ? &fault : nullptr);
    if (hit) {
        switch (fault.kind) {
        case FAULT_DROP:
            out.clear();
            break;
        case FAULT_LATE:
            ml_flush(&h->log);
            if (pl_event_wait(h->stop_event, fault.value) == PL_WAIT_SIGNALLED)
                return;
            break;
        case FAULT_GARBLE:
            garble(&out);
            break;
        case FAULT_HANGUP:
            pl_pty_renew(&h->pty);
            h->pending.clear();
            return;
        case FAULT_GAP:
            write_spaced(h, out, fault.value);
            return;
        case FAULT_FLOOD:
        case FAULT_TRICKLE:
            start_junk(h, fault);
            return;
        case FAULT_FLOOD_AFTER:
        case FAULT_TRICKLE_AFTER:
            // The command is answered; the device goes mad after it (its unasked lines, an awaited
            // answer among them, never come).
            if (!out.empty())
                pl_pty_write(&h->pty, out.data(), out.size());
            start_junk(h, fault);
            return;
        default:
            break;
        }
    }
    if (!out.empty())
        pl_pty_write(&h->pty, out.data(), out.size());
}

// What came in: its commands served, then what the model sends unasked and the junk that is due.
void serve_input(SerialHost *h, const char *bytes, size_t got)
{
    h->pending.append(bytes, got);
    while (!h->stopping) {
        size_t n = h->model.command_length(h->model.state, h->pending);
        if (n == 0)
            break;
        std::string command = h->pending.substr(0, n);
        h->pending.erase(0, n);
        serve_command(h, command);
    }
    if (h->pending.size() > kMaxPending)
        h->pending.clear();
    if (h->model.unasked && !h->stopping && h->junk_every_ms <= 0) {
        std::string out = h->model.unasked(h->model.state);
        if (!out.empty())
            pl_pty_write(&h->pty, out.data(), out.size());
    }
    send_junk(h);
}

void host_thread(void *arg)
{
    auto *h = static_cast<SerialHost *>(arg);
    char buf[1024];
    while (!h->stopping) {
        size_t got = 0;
        // A device gone mad sends its junk at a finer grain than the usual tick, so that a reader
        // waiting for quiet on a real line would wait in vain here too.
        pl_pty_read(&h->pty, buf, sizeof buf, h->junk_every_ms > 0 ? kJunkTickRealMs : kTickRealMs, &got);
        // A device that runs out of memory (or whose model fails on a command) loses what it was
        // given and answers nothing to it (the program's read of the answer times out), and serves
        // what comes after: its thread goes on.
        try {
            serve_input(h, buf, got);
        } catch (const std::exception &) {
            h->pending.clear();
            ++h->lost_commands;
        }
    }
}

}  // namespace

SerialHost *sh_start(int32_t com, const std::string &link, const SerialModel &model, std::string *error)
{
    // The host owns the model from here: whatever keeps the line from being made, memory running out
    // on the way too, takes down what was made of it (the model, its line and the line's link).
    SerialHost *h = nullptr;
    auto give_up = [&] {
        if (h != nullptr) {
            if (h->stop_event)
                pl_event_destroy(h->stop_event);
            pl_pty_close(&h->pty);
            delete h;
        }
        if (model.destroy)
            model.destroy(model.state);
    };
    try {
        h = new SerialHost;
        h->com = com;
        h->model = model;
        int e = pl_pty_open(&h->pty, link);
        h->stop_event = e == 0 ? pl_event_create(true, false) : nullptr;
        h->thread = h->stop_event ? pl_thread_start(host_thread, h) : nullptr;
        if (h->thread == nullptr) {
            *error = "COM" + std::to_string(com) + ": cannot make its line: " + std::strerror(e ? e : ENOMEM);
            give_up();
            return nullptr;
        }
    } catch (...) {
        give_up();
        throw;
    }
    return h;
}

void sh_halt(SerialHost *h)
{
    if (h == nullptr || h->thread == nullptr)
        return;
    h->stopping = true;
    pl_event_set(h->stop_event);
    pl_thread_join(h->thread);
    h->thread = nullptr;
    bool noted = false;
    try {
        char buf[1024];
        for (size_t got = 0; h->pending.size() < kMaxPending;) {
            if (pl_pty_read(&h->pty, buf, sizeof buf, 0, &got) != 0 || got == 0)
                break;
            h->pending.append(buf, got);
        }
        for (size_t n; (n = h->model.command_length(h->model.state, h->pending)) != 0;) {
            if (!noted)
                ml_add(&h->log, "(unread when the world stopped)");
            noted = true;
            ml_add(&h->log, std::string_view(h->pending).substr(0, n));
            h->pending.erase(0, n);
        }
    } catch (const std::exception &) {
        // What memory cannot hold is left out of the log; the world stops all the same.
    }
}

void sh_stop(SerialHost *h)
{
    if (h == nullptr)
        return;
    sh_halt(h);
    pl_event_destroy(h->stop_event);
    pl_pty_close(&h->pty);
    if (h->model.destroy)
        h->model.destroy(h->model.state);
    delete h;
}
