// The temperature controller's line: opening and closing it, framing writes and polls, and
// reading the ACK/NAK or data-frame answers with their checks.
#include "hw/temp_sensor/temp_comm.h"

#include <cstring>
#include <string_view>

#include "core/err.h"
#include "core/hooks.h"
#include "core/serial_port.h"
#include "platform/clock.h"

namespace {

constexpr uint8_t EOT = 0x04, STX = 0x02, ETX = 0x03, ENQ = 0x05, NAK = 0x15;
constexpr char kAddress[] = "0011";          // group 0, unit 1
constexpr int32_t kFirstByteSeconds = 10;

// The time an answer has: the whole of it, not only its first byte, within the first-byte wait of
// its request, so that a controller trickling bytes cannot stretch it without end; and from the
// port's answer time on, the user's stop ends the wait (a healthy answer is never cut short).
struct AnswerTime {
    int64_t deadline_ms;
    int64_t stop_from_ms;
};

AnswerTime answer_time(int64_t handle)
{
    const int64_t now = pl_clock_ms();
    return {now + int64_t(kFirstByteSeconds) * 1000, now + sio_answer_ms(handle)};
}

// One byte of an answer: SIO_READ_DONE, SIO_READ_SHORT when none came in time, SIO_READ_STOPPED.
int32_t read_byte(int64_t handle, uint8_t *byte, const AnswerTime &time)
{
    int32_t got = 0;
    return sio_read_data_until(handle, byte, 1, &got, time.deadline_ms, time.stop_from_ms);
}

// The first byte of an answer under a 10 s time-out, the port's own time-out restored after.
int32_t read_first(int64_t handle, uint8_t *byte, int32_t type, const AnswerTime &time)
{
    int32_t saved = 0;
    if (sio_get_timeout(handle, &saved) != NO_ERROR || sio_set_timeout(handle, kFirstByteSeconds) != NO_ERROR)
        return ERR_TEMP_SENSOR_COMM;
    const int32_t end = read_byte(handle, byte, time);
    if (sio_set_timeout(handle, saved) != NO_ERROR)
        return ERR_TEMP_SENSOR_COMM;
    if (end == SIO_READ_STOPPED)
        return ERR_WEXHAVEN_ABORTED;
    if (end != SIO_READ_DONE) {
        u_print_hook("temp_comm_read: timeout on first byte, respType=%d\n", type);
        return ERR_TEMP_SENSOR_TIMEOUT;
    }
    return NO_ERROR;
}

// A refused write: the controller's error register is asked for and shown byte by byte, up to its
// ETX. Its answer has the bounds of every answer: a frame's bytes and the answer time, so that a
// controller flooding or trickling its line ends the read with the sensor's error.
// ERR_TEMP_SENSOR_COMM, or ERR_WEXHAVEN_ABORTED when the user stopped the read.
int32_t show_error_register(int64_t handle)
{
    const uint8_t poll[] = {EOT, '0', '0', '1', '1', 'E', 'E', ENQ};
    int32_t written = 0;
    if (sio_send_data(handle, poll, int32_t(sizeof poll), &written) != NO_ERROR || written != int32_t(sizeof poll)) {
        u_print_hook("temp_comm_read: EE err2 error\n");
        return ERR_TEMP_SENSOR_COMM;
    }
    const AnswerTime time = answer_time(handle);
    for (int32_t n = 0; n < TEMP_STR_MAX_LEN - 1; ++n) {
        uint8_t c = 0;
        const int32_t end = read_byte(handle, &c, time);
        if (end == SIO_READ_STOPPED)
            return ERR_WEXHAVEN_ABORTED;
        if (end != SIO_READ_DONE) {
            if (n > 0 && pl_clock_ms() >= time.deadline_ms)
                u_print_hook("temp_comm_read: error register answer not complete after %d s\n", kFirstByteSeconds);
            else
                u_print_hook("temp_comm_read: EE err3 error\n");
            return ERR_TEMP_SENSOR_COMM;
        }
        u_print_hook("char: 0x%x\n", unsigned(c));
        if (c == ETX)
            return ERR_TEMP_SENSOR_COMM;
    }
    u_print_hook("temp_comm_read: error register answer longer than %d bytes\n", TEMP_STR_MAX_LEN - 1);
    return ERR_TEMP_SENSOR_COMM;
}

int32_t read_poll_frame(int64_t handle, char *text, const AnswerTime &time)
{
    uint8_t bcc = 0;
    int32_t n = 0;
    for (;;) {
        uint8_t c = 0;
        const int32_t end = read_byte(handle, &c, time);
        if (end == SIO_READ_STOPPED)
            return ERR_WEXHAVEN_ABORTED;
        if (end != SIO_READ_DONE) {
            u_print_hook("temp_comm_read: sio_read_data failed: time-out\n");
            return ERR_TEMP_SENSOR_READ;
        }
        if (n >= TEMP_STR_MAX_LEN - 1) {
            u_print_hook("temp_comm_read: i=TEMP_STR_MAX_LEN\n");
            return ERR_TEMP_SENSOR_READ;
        }
        bcc ^= c;
        if (c == ETX)
            break;
        text[n++] = char(c);
    }
    text[n] = 0;
    uint8_t sent = 0;
    const int32_t end = read_byte(handle, &sent, time);
    if (end == SIO_READ_STOPPED)
        return ERR_WEXHAVEN_ABORTED;
    if (end != SIO_READ_DONE) {
        u_print_hook("temp_comm_read: sio_read_data failed: time-out\n");
        return ERR_TEMP_SENSOR_READ;
    }
    if (sent != bcc) {
        u_print_hook("temp_comm_read: checksums mismatched: sent=%d calc=%d\n", int(int8_t(sent)), int(int8_t(bcc)));
        return ERR_TEMP_SENSOR_CHECKSUM;
    }
    return NO_ERROR;
}

}  // namespace

int32_t temp_comm_open(int64_t *handle, const char *port)
{
    *handle = SIO_CLOSED;
    int32_t status = sio_open_port(port, handle);
    if (status == NO_ERROR) {
        status = sio_set_params(*handle, nullptr);
        if (status == NO_ERROR)
            status = sio_set_baud_rate(*handle, 9600);
        if (status == NO_ERROR)
            status = sio_set_parity(*handle, 2);
        if (status == NO_ERROR)
            status = sio_set_data_bits(*handle, 7);
        if (status == NO_ERROR)
            status = sio_clear_xonxoff(*handle);
        if (status != NO_ERROR)
            sio_close_port(handle);
    }
    if (status != NO_ERROR) {
        u_print_hook("temp_comm_open: error initializing device %s: %s\n", port ? port : "", err_name(status));
        *handle = SIO_CLOSED;
        return status == ERR_NO_MEM ? ERR_NO_MEM : ERR_TEMP_SENSOR_COMM;   // memory named as memory
    }
    return NO_ERROR;
}

int32_t temp_comm_close(int64_t *handle)
{
    if (handle == nullptr)
        return NO_ERROR;
    int32_t status = sio_close_port(handle);
    *handle = SIO_CLOSED;
    if (status != NO_ERROR) {
        u_print_hook("temp_comm_close: sio_close failed: %s\n", err_name(status));
        return ERR_TEMP_SENSOR_COMM;
    }
    return NO_ERROR;
}

int32_t temp_frame(const char *text, int32_t length, int32_t type, uint8_t *frame)
{
    int32_t n = 0;
    frame[n++] = EOT;
    for (char c : std::string_view(kAddress))
        frame[n++] = uint8_t(c);
    if (type == TEMP_MSG_POLL) {
        for (int32_t i = 0; i < 2 && i < length; ++i)
            frame[n++] = uint8_t(text[i]);
        frame[n++] = ENQ;
        return n;
    }
    frame[n++] = STX;
    int32_t body = length < 0 ? 0 : length > TEMP_STR_MAX_LEN - 1 ? TEMP_STR_MAX_LEN - 1 : length;
    uint8_t bcc = 0;
    for (int32_t i = 0; i < body; ++i) {
        frame[n++] = uint8_t(text[i]);
        bcc ^= uint8_t(text[i]);
    }
    frame[n++] = ETX;
    bcc ^= ETX;
    frame[n++] = bcc;
    return n;
}

int32_t temp_comm_write(int64_t handle, char *text, int32_t length, int32_t type)
{
    if (handle == SIO_CLOSED)
        return NO_ERROR;
    if (type != TEMP_MSG_WRITE && type != TEMP_MSG_POLL)
        return ERR_TEMP_SENSOR_COMM;
    // A write's text with its ETX must fit the 256 bytes that follow STX.
    if (type == TEMP_MSG_WRITE && (length < 0 || length >= TEMP_STR_MAX_LEN))
        return ERR_TEMP_SENSOR_CHECKSUM;
    if (type == TEMP_MSG_POLL && length < 2)
        return ERR_TEMP_SENSOR_COMM;
    uint8_t frame[TEMP_STR_MAX_LEN + 16];
    int32_t n = temp_frame(text, length, type, frame);
    int32_t written = 0;
    if (sio_send_data(handle, frame, n, &written) != NO_ERROR || written != n) {
        u_print_hook("temp_comm_write: sio_send_data failed: nbytes=%d\n", n);
        return ERR_TEMP_SENSOR_COMM;
    }
    char answer[TEMP_STR_MAX_LEN];
    int32_t status = temp_comm_read(handle, answer, type);
    if (status != NO_ERROR || type == TEMP_MSG_WRITE)
        return status;
    if (std::strncmp(answer, text, 2) != 0)
        return ERR_TEMP_SENSOR_READ;
    std::memmove(text, answer + 2, std::strlen(answer + 2) + 1);
    return NO_ERROR;
}

int32_t temp_comm_read(int64_t handle, char *text, int32_t type)
{
    text[0] = 0;
    if (type != TEMP_MSG_WRITE && type != TEMP_MSG_POLL) {
        u_print_hook("temp_comm_read: unknown response type %d\n", type);
        return ERR_TEMP_SENSOR_COMM;
    }
    const AnswerTime time = answer_time(handle);
    uint8_t first = 0;
    int32_t status = read_first(handle, &first, type, time);
    if (status != NO_ERROR)
        return status;
    if (type == TEMP_MSG_WRITE) {
        // The controller acknowledges with ACK; any byte but NAK is taken as acceptance.
        if (first != NAK)
            return NO_ERROR;
        u_print_hook("temp_comm_read: received NAK\n");
        return show_error_register(handle);
    }
    if (first == EOT) {
        u_print_hook("temp_comm_read: received EOT, respType=%d\n", type);
        return ERR_TEMP_SENSOR_COMM;
    }
    if (first != STX) {
        u_print_hook("temp_comm_read: received unknown response character 0x%x\n", unsigned(first));
        return ERR_TEMP_SENSOR_COMM;
    }
    return read_poll_frame(handle, text, time);
}
