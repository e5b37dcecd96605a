// Serial hosts: one thread per model that reads commands from its pseudo-terminal, asks the
// model for the answers and carries out the line faults.
#include "sim/serial_host.h"

#include <cstring>

namespace {

constexpr int kTickRealMs = 10;            // how often the thread looks at the stop flag
constexpr size_t kMaxPending = 65536;      // input that never forms a command is dropped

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

void serve_command(SerialHost *h, const std::string &command)
{
    ml_add(&h->log, command);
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
        default:
            break;
        }
    }
    if (!out.empty())
        pl_pty_write(&h->pty, out.data(), out.size());
}

void host_thread(void *arg)
{
    auto *h = static_cast<SerialHost *>(arg);
    char buf[1024];
    while (!h->stopping) {
        size_t got = 0;
        pl_pty_read(&h->pty, buf, sizeof buf, kTickRealMs, &got);
        h->pending.append(buf, got);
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
        if (h->model.unasked && !h->stopping) {
            std::string out = h->model.unasked(h->model.state);
            if (!out.empty())
                pl_pty_write(&h->pty, out.data(), out.size());
        }
    }
}

}  // namespace

SerialHost *sh_start(int32_t com, const std::string &link, const SerialModel &model, std::string *error)
{
    auto *h = new SerialHost;
    h->com = com;
    h->model = model;
    int e = pl_pty_open(&h->pty, link);
    h->stop_event = e == 0 ? pl_event_create(true, false) : nullptr;
    h->thread = h->stop_event ? pl_thread_start(host_thread, h) : nullptr;
    if (h->thread == nullptr) {
        *error = "COM" + std::to_string(com) + ": cannot make its line: " + std::strerror(e ? e : ENOMEM);
        if (h->stop_event)
            pl_event_destroy(h->stop_event);
        pl_pty_close(&h->pty);
        if (model.destroy)
            model.destroy(model.state);
        delete h;
        return nullptr;
    }
    return h;
}

void sh_stop(SerialHost *h)
{
    if (h == nullptr)
        return;
    h->stopping = true;
    pl_event_set(h->stop_event);
    pl_thread_join(h->thread);
    pl_event_destroy(h->stop_event);
    pl_pty_close(&h->pty);
    if (h->model.destroy)
        h->model.destroy(h->model.state);
    delete h;
}
