// The wave monitor's serial line: port, command writes and the four kinds of reply.
#include "instrument/wave_monitor/wm_comm.h"

#include <cmath>
#include <cstdio>
#include <climits>
#include <cstring>

#include "core/err.h"
#include "core/hooks.h"
#include "core/serial_port.h"
#include "core/util_time.h"
#include "platform/clock.h"

namespace {

constexpr uint32_t kMonitorBaud = 115200;
constexpr int32_t kParityNone = 0;
constexpr int32_t kDetailSize = 128;

struct ReadFailure {
    int32_t status;
    char detail[kDetailSize];
};

int32_t fail(ReadFailure *f, int32_t status, const char *format, int32_t a = 0, int32_t b = 0)
{
    f->status = status;
    std::snprintf(f->detail, sizeof f->detail, format, a, b);
    return status;
}

// Reads exactly count bytes under the port's time-out, all of them by the reply's deadline (library
// time: the monitor's answer time after the reply's first byte, so that a monitor trickling bytes
// cannot stretch a reply without end); the number read.
int32_t read_bytes(si_handle_t handle, uint8_t *into, int32_t count, int64_t deadline)
{
    int32_t got = 0;
    sio_read_data_until(handle, into, count, &got, deadline, SIO_NO_DEADLINE);
    return got;
}

// ACK, NAK or anything else as the end of a reply of a kind.
int32_t judge_ack(uint8_t byte, const char *kind_name, ReadFailure *f)
{
    if (byte == WM_ACK)
        return NO_ERROR;
    if (byte == WM_NAK) {
        std::snprintf(f->detail, sizeof f->detail, "%s: received NAK", kind_name);
        f->status = ERR_WM_NAK;
        return ERR_WM_NAK;
    }
    std::snprintf(f->detail, sizeof f->detail, "%s: invalid response 0x%2.2X, expected ACK or NAK", kind_name, byte);
    f->status = ERR_WM_READ;
    return ERR_WM_READ;
}

// The acknowledgement after the data of kinds 3 and 4.
int32_t read_ack(si_handle_t handle, const char *kind_name, int32_t position, ReadFailure *f, int64_t deadline)
{
    uint8_t byte = 0;
    if (read_bytes(handle, &byte, 1, deadline) != 1) {
        char format[kDetailSize];
        std::snprintf(format, sizeof format, "%s: sio_read_data failed reading response byte %%d of %%d", kind_name);
        return fail(f, ERR_WM_READ, format, position, position);
    }
    return judge_ack(byte, kind_name, f);
}

// The rest of a reply whose first byte (out[0]) has come.
int32_t read_rest(si_handle_t handle, uint8_t *out, int32_t size, int32_t length, int32_t elem_size, int32_t kind,
                  ReadFailure *f, int64_t deadline)
{
    if (kind == WM_RESP_READ || kind == WM_RESP_READ_ACK) {
        for (int32_t i = 1; i < length; ++i) {
            if (read_bytes(handle, out + i, 1, deadline) != 1)
                return fail(f, ERR_WM_READ,
                            kind == WM_RESP_READ ? "WM_RESP_READ: sio_read_data failed reading response byte %d of %d"
                                                 : "WM_RESP_READ_ACK: sio_read_data failed reading response char %d of %d",
                            i + 1, length);
        }
        return kind == WM_RESP_READ ? NO_ERROR : read_ack(handle, "WM_RESP_READ_ACK", length + 1, f, deadline);
    }
    // WM_RESP_SIZE_READ_ACK: the count, then the data it announces.
    if (length < 0 || elem_size < 0 || size < 4)
        return fail(f, ERR_WM_READ, "WM_RESP_SIZE_READ_ACK: invalid respLen = %d", length);
    for (int32_t i = 1; i < 4; ++i) {
        if (read_bytes(handle, out + i, 1, deadline) != 1)
            return fail(f, ERR_WM_READ, "WM_RESP_SIZE_READ_ACK: sio_read_data failed reading byte %d of %d", i + 1, 4);
    }
    uint32_t count = uint32_t(out[0]) | uint32_t(out[1]) << 8 | uint32_t(out[2]) << 16 | uint32_t(out[3]) << 24;
    // The count comes from the monitor: the whole reply is computed in 64 bits and must fit the
    // caller's buffer, else it is refused (and drained) rather than written past the end.
    int64_t total = 4 + int64_t(count) * elem_size + length;
    if (total > size)
        return fail(f, ERR_WM_READ, "WM_RESP_SIZE_READ_ACK: reply of %d bytes does not fit a buffer of %d",
                    total > INT32_MAX ? INT32_MAX : int32_t(total), size);
    for (int32_t i = 4; i < int32_t(total); ++i) {
        if (read_bytes(handle, out + i, 1, deadline) != 1)
            return fail(f, ERR_WM_READ, "WM_RESP_SIZE_READ_ACK: sio_read_data failed reading byte %d of %d", i + 1,
                        int32_t(total));
    }
    return read_ack(handle, "WM_RESP_SIZE_READ_ACK", int32_t(total) + 1, f, deadline);
}

}  // namespace

int32_t wm_comm_open_fd(si_handle_t *handle, const char *name)
{
    if (handle == nullptr)
        return ERR_INVALID_PARAM;
    *handle = SIO_CLOSED;
    int64_t h = SIO_CLOSED;
    int32_t status = sio_open_port(name, &h);
    if (status == NO_ERROR)
        status = sio_set_params(h, nullptr);
    if (status == NO_ERROR)
        status = sio_set_baud_rate(h, kMonitorBaud);
    if (status == NO_ERROR)
        status = sio_set_parity(h, kParityNone);
    if (status == NO_ERROR)
        status = sio_clear_xonxoff(h);
    if (status == NO_ERROR) {
        *handle = h;
        return NO_ERROR;
    }
    u_print_hook("%s: error initializing device %s: %s\n", "wm_comm_open_fd", name ? name : "", err_name(status));
    if (status != ERR_CANT_OPEN_SERIAL && h != SIO_CLOSED)
        sio_close_port(&h);
    // Memory that ran out is named as memory; any other failure is the monitor's line.
    return status == ERR_NO_MEM ? ERR_NO_MEM : ERR_WM_COMM;
}

int32_t wm_comm_open(sysInfo *si)
{
    if (si == nullptr)
        return ERR_INVALID_PARAM;
    return wm_comm_open_fd(&si->wmHandle, si->wmDevice);
}

int32_t wm_comm_close(si_handle_t *handle)
{
    if (handle == nullptr || *handle == SIO_CLOSED)
        return NO_ERROR;
    int32_t status = sio_close_port(handle);
    *handle = SIO_CLOSED;
    return status;
}

int32_t wm_flush_inp(si_handle_t handle)
{
    if (handle == SIO_CLOSED)
        return ERR_INVALID_PARAM;
    if (sio_clear_buffer(handle) != 0) {
        u_print_hook("%s: sio_clear_buffer failed\n", "wm_flush_inp");
        return ERR_WM_COMM;
    }
    return NO_ERROR;
}

int32_t wm_comm_write(si_handle_t handle, const char *text)
{
    if (handle == SIO_CLOSED || text == nullptr)
        return NO_ERROR;
    int32_t count = int32_t(std::strlen(text));
    int32_t written = 0;
    if (sio_send_data(handle, text, count, &written) != 0 || written != count) {
        u_print_hook("%s: sio_send_data failed, sendPacket = \"%s\", nbytes = %d\n", "wm_comm_write", text, count);
        return ERR_WM_COMM;
    }
    const char cr = '\r';
    if (sio_send_data(handle, &cr, 1, &written) != 0 || written != 1) {
        u_print_hook("%s: sio_send_data failed, nbytes = 1\n", "wm_comm_write");
        return ERR_WM_COMM;
    }
    return NO_ERROR;
}

int32_t wm_comm_read(si_handle_t handle, void *reply, int32_t reply_size, int32_t length, int32_t elem_size,
                     int32_t kind, double timeout_s)
{
    if (handle == SIO_CLOSED || reply == nullptr || reply_size < 1)
        return ERR_INVALID_PARAM;
    auto *out = static_cast<uint8_t *>(reply);
    // The first byte may take long (a sweep, a laser switching); the rest follow at the line's pace.
    int32_t saved = 0;
    if (int32_t status = sio_get_timeout(handle, &saved))
        return status;
    double first = timeout_s > 0 ? timeout_s : WM_DEFAULT_TIMEOUT_S;
    int32_t first_s = int32_t(std::ceil(first > 2e9 ? 2e9 : first));
    // The user's stop ends a first-byte wait that has outlasted the monitor's answer time: an answer
    // that comes at once is heard even while a stop is pending.
    const int64_t stop_from = pl_clock_ms() + sio_answer_ms(handle);
    if (int32_t status = sio_set_timeout(handle, first_s < 1 ? 1 : first_s))
        return status;
    uint8_t head = 0;
    int32_t got = 0;
    const int32_t first_end = sio_read_data_until(handle, &head, 1, &got, SIO_NO_DEADLINE, stop_from);
    int32_t restored = sio_set_timeout(handle, saved);
    const int64_t deadline = pl_clock_ms() + sio_answer_ms(handle);

    ReadFailure f{NO_ERROR, ""};
    int32_t status = NO_ERROR;
    if (first_end == SIO_READ_STOPPED) {
        std::snprintf(f.detail, sizeof f.detail, "%s", "stopped by the user while waiting for the reply");
        status = f.status = ERR_WEXHAVEN_ABORTED;
    } else if (got != 1) {
        static const char *const names[] = {"", "WM_RESP_ACK", "WM_RESP_READ", "WM_RESP_READ_ACK", "WM_RESP_SIZE_READ_ACK"};
        const char *name = kind >= 1 && kind <= 4 ? names[kind] : "wm_comm_read";
        std::snprintf(f.detail, sizeof f.detail, "%s: no response", name);
        status = f.status = ERR_WM_TIMEOUT;
    } else {
        // Hand the first byte back to the reader of its kind through a one-byte look-ahead.
        status = NO_ERROR;
        if (kind == WM_RESP_ACK) {
            status = judge_ack(head, "WM_RESP_ACK", &f);
        } else if (kind == WM_RESP_READ || kind == WM_RESP_READ_ACK || kind == WM_RESP_SIZE_READ_ACK) {
            if (kind != WM_RESP_SIZE_READ_ACK && (length < 1 || length > reply_size)) {
                status = fail(&f, ERR_WM_READ,
                              kind == WM_RESP_READ ? "WM_RESP_READ: invalid respLen = %d"
                                                   : "WM_RESP_READ_ACK: invalid respLen = %d",
                              length);
            } else {
                out[0] = head;
                status = read_rest(handle, out, reply_size, length, elem_size, kind, &f, deadline);
            }
        } else {
            status = fail(&f, ERR_INVALID_PARAM, "invalid response kind %d", kind);
        }
    }
    if (status == NO_ERROR && restored != NO_ERROR)
        status = restored;
    // What the monitor still sends of a reply refused or cut short, or the whole of one that comes
    // after its time-out, is no reply to the next command: the line is read until it has been quiet
    // for the monitor's answer time. A NAK is a whole reply.
    if (status != NO_ERROR && status != ERR_WM_NAK && sio_drain_late_answer(handle) == SIO_DRAIN_ABORTED)
        status = ERR_WEXHAVEN_ABORTED;
    if (status != NO_ERROR) {
        std::memset(reply, 0, size_t(reply_size));
        u_log_stamped("%s: %s: %s\n", "wm_comm_read", err_name(status), f.detail);
    }
    return status;
}

int32_t wm_comm_write_rd(si_handle_t handle, const char *text, void *reply, int32_t reply_size, int32_t length,
                         int32_t elem_size, int32_t kind, double timeout_s)
{
    if (int32_t status = wm_comm_write(handle, text))
        return status;
    int32_t status = wm_comm_read(handle, reply, reply_size, length, elem_size, kind, timeout_s);
    if (status != NO_ERROR)
        u_log_stamped("%s: error reading response to command \"%s\": %s\n", "wm_comm_write_rd", text, err_name(status));
    return status;
}

bool wm_input_waiting(si_handle_t handle)
{
    int32_t count = 0;
    return handle != SIO_CLOSED && sio_bytes_waiting(handle, &count) == 0 && count > 0;
}
