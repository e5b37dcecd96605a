// Serial ports over the host's serial lines: names, settings texts, time-outs and block transfers.
#include "core/serial_port.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/err.h"
#include "core/hooks.h"
#include "platform/clock.h"

namespace {

// Fixed flow-control limits and characters of every port.
constexpr uint8_t kXonChar = 17;
// XON (17) and XOFF (19) are the ASCII control characters DC1 and DC3, so data that contains these
// byte values clashes with software flow control.
constexpr uint8_t kXoffChar = 19;
constexpr uint16_t kXonLimit = 100;
constexpr uint16_t kXoffLimit = 3996;

// Time-outs every port is set up with, in milliseconds.
constexpr PlSerialTimeouts kDefaultTimeouts = {100, 0, 2000, 0, 1000};

// A drain reads in slices of at most this many ms; it gives a line that keeps sending up after
// kDrainLimit bytes or kDrainQuietTimes quiet times, at least kDrainLeastMs.
constexpr int64_t kDrainSliceMs = 100;
constexpr int32_t kDrainLimit = 65536;
constexpr int64_t kDrainQuietTimes = 3;
constexpr int64_t kDrainLeastMs = 1000;
// A read that hears the user's stop waits no more than this much real time at once.
constexpr int64_t kStopSliceRealMs = 50;
// The answer time of a port whose read time-out is shorter (or none).
constexpr int64_t kLeastAnswerMs = 1000;

// Only a settings text is held to this list; sio_set_baud_rate passes its number on unchecked.
constexpr uint32_t kBaudRates[] = {150, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// Tests for the closed mark alone: a stale handle passes and is left to the platform call it is
// given to.
bool closed(int64_t handle)
{
    return handle == SIO_CLOSED;
}

// The port taken for good by one thread (sio_take_port), and whether the calling thread took it.
std::atomic<int64_t> g_taken_port{SIO_CLOSED};
// g_taken_port says which port is taken but not by whom, so the taking thread marks itself here.
// The mark is not tied to a handle and is not cleared again.
thread_local bool t_took_port = false;

// The defaults (9600 baud, 8 data bits, no parity, one stop bit) are what a port gets when the
// settings text is null or a file mode.
struct LineSettings {
    uint32_t baud = 9600;
    uint8_t dataBits = 8;
    uint8_t parity = 0;
    uint8_t stopBits = 0;  // 0 one, 1 one and a half, 2 two
};

// The field after the next comma, or null when there is none.
const char *next_field(const char *p)
{
    const char *comma = std::strchr(p, ',');
    return comma != nullptr ? comma + 1 : nullptr;
}

// Whole-text, case-sensitive match. Such a text is not an error: the caller reports it as ignored
// and sets the line to the defaults.
bool is_file_mode(const char *text)
{
    static const char *const modes[] = {"r", "r+", "w", "w+", "a", "a+"};
    for (const char *mode : modes) {
        if (std::strcmp(text, mode) == 0)
            return true;
    }
    return false;
}

// Reads "baud,data bits,parity,stop bits"; 0, or the status with *message set when the
// "is Invalid." message belongs to it.
int32_t parse_settings(const char *text, LineSettings *out, bool *message)
{
    *message = true;
    const char *p = text;
    // strtol stops at the first character that is no digit and next_field looks for the comma from
    // the field's start, so trailing characters in a field are skipped. An empty or wordy baud
    // field gives 0, which is not in the list.
    long baud = std::strtol(p, nullptr, 10);
    bool listed = false;
    for (uint32_t b : kBaudRates)
        listed = listed || baud == long(b);
    // The step to the next field sits inside the condition, so a text that ends too early is
    // refused together with a bad value.
    if (!listed || (p = next_field(p)) == nullptr)
        return ERR_INVALID_PARAM;
    long bits = std::strtol(p, nullptr, 10);
    if (bits < 5 || bits > 8 || (p = next_field(p)) == nullptr)
        return ERR_INVALID_PARAM;
    // Parity must start with a digit. "9600,8,N,1" fails here, and this is the one refusal that
    // clears *message, so the caller returns the status without printing.
    if (!std::isdigit(static_cast<unsigned char>(*p))) {
        *message = false;
        return ERR_PARAM_OUT_OF_RANGE;
    }
    long parity = std::strtol(p, nullptr, 10);
    if (parity < 0 || parity > 2 || (p = next_field(p)) == nullptr)
        return ERR_INVALID_PARAM;
    // Read as a double to take "1.5". The exact comparisons hold because 1, 1.5 and 2 have exact
    // binary forms.
    double stop = std::strtod(p, nullptr);
    uint8_t stop_bits;
    if (stop == 1.0)
        stop_bits = 0;
    else if (stop == 1.5)
        stop_bits = 1;
    else if (stop == 2.0)
        stop_bits = 2;
    else
        return ERR_PARAM_OUT_OF_RANGE;
    // Written only after all four fields have passed, so a refused text leaves *out as it was.
    out->baud = uint32_t(baud);
    out->dataBits = uint8_t(bits);
    out->parity = uint8_t(parity);
    out->stopBits = stop_bits;
    return NO_ERROR;
}

// Switches both directions together. The characters and limits are filled in even when flow
// control is off, so the block does not keep older values.
void set_flow(sio_state_t *s, bool xonxoff)
{
    s->xonxoffOut = xonxoff;
    s->xonxoffIn = xonxoff;
    s->xonChar = kXonChar;
    s->xoffChar = kXoffChar;
    s->xonLimit = kXonLimit;
    s->xoffLimit = kXoffLimit;
}

// Reads the settings block, lets change() alter it and writes it back.
template <typename Change>
int32_t change_state(int64_t handle, Change change)
{
    if (closed(handle))
        return ERR_SERIAL_NOT_OPEN;
    // The current block is read first so that the fields change() does not touch keep the port's
    // values.
    sio_state_t s{};
    if (pl_serial_get_settings(handle, &s) != 0)
        return ERR_CANT_GET_SERIAL;
    change(&s);
    if (pl_serial_set_settings(handle, &s) != 0)
        return ERR_CANT_SET_SERIAL;
    return NO_ERROR;
}

}  // namespace

// Returns true only when the whole path fitted: snprintf returns the length it needed, so a result
// of size or more means the text was cut.
bool sio_device_of(const char *name, char *device, int32_t size)
{
    if (name == nullptr || size <= 0)
        return false;
    if (name[0] == '/')
        return std::snprintf(device, size_t(size), "%s", name) < size;
    const char *p = name;
    if (std::strncmp(p, "\\\\.\\", 4) == 0)
        p += 4;
    // The tests run left to right and stop at the first mismatch, so a name shorter than three
    // characters is not read past its terminator.
    if (std::toupper(static_cast<unsigned char>(p[0])) != 'C' || std::toupper(static_cast<unsigned char>(p[1])) != 'O' ||
        std::toupper(static_cast<unsigned char>(p[2])) != 'M')
        return false;
    p += 3;
    long n = 0;
    if (*p == '\0')
        return false;
    for (; *p != '\0'; ++p) {
        // The size test comes before the new digit is added, so n ends at 99999 at most and cannot
        // overflow: "COM99999" passes, while one more digit finds n above 9999. Leading zeros are
        // harmless, "COM007" gives 7.
        if (!std::isdigit(static_cast<unsigned char>(*p)) || n > 9999)
            return false;
        n = n * 10 + (*p - '0');
    }
    // Numbering starts at 1 because the default device is n - 1: COM1 is /dev/ttyS0, and COM0
    // would give a negative number.
    if (n < 1)
        return false;
    char variable[32];
    std::snprintf(variable, sizeof variable, "WX_PORT_COM%ld", n);
    const char *from_env = std::getenv(variable);
    // An empty variable counts as unset. Without one, COM3 becomes /dev/ttyS2.
    int written = (from_env != nullptr && from_env[0] != '\0') ? std::snprintf(device, size_t(size), "%s", from_env)
                                                               : std::snprintf(device, size_t(size), "/dev/ttyS%ld", n - 1);
    return written >= 0 && written < size;
}

int32_t sio_open_port(const char *name, int64_t *handle)
{
    *handle = SIO_CLOSED;
    char device[4096];
    if (!sio_device_of(name, device, int32_t(sizeof device)))
        return ERR_CANT_OPEN_SERIAL;
    if (int e = pl_serial_open(device, handle); e != 0) {
        *handle = SIO_CLOSED;
        // Lack of memory keeps its own status; every other open failure, a missing device or a
        // busy one alike, is reported as "cannot open".
        return e == ENOMEM ? ERR_NO_MEM : ERR_CANT_OPEN_SERIAL;
    }
    // Received characters are always reported and the host's queues are large enough, so the
    // event mask and queue sizes need no setting here; the port starts with the usual time-outs.
    if (pl_serial_set_timeouts(*handle, &kDefaultTimeouts) != 0)
        return ERR_CANT_SET_SERIAL;
    return NO_ERROR;
}

int32_t sio_set_params(int64_t handle, const char *settings)
{
    return sio_set_params_flow(handle, settings, 1);
}

int32_t sio_set_params_flow(int64_t handle, const char *settings, int flow)
{
    if (closed(handle))
        return ERR_SERIAL_NOT_OPEN;
    // Passing a null pointer to %s is undefined, so a printable text stands in for it.
    const char *shown = settings != nullptr ? settings : "(null)";
    // Fields not assigned below keep what the port reported.
    sio_state_t s{};
    if (pl_serial_get_settings(handle, &s) != 0) {
        u_print_hook("Com Settings Parameter: %s is Invalid.\n", shown);
        return ERR_CANT_GET_SERIAL;
    }
    LineSettings line;
    if (settings != nullptr) {
        if (is_file_mode(settings)) {
            u_print_hook("Com Settings Parameter: %s is ignored.\n", settings);
        } else {
            bool message = true;
            int32_t status = parse_settings(settings, &line, &message);
            if (status != NO_ERROR) {
                if (message)
                    u_print_hook("Com Settings Parameter: %s is Invalid.\n", settings);
                return status;
            }
        }
    }
    s.baudRate = line.baud;
    s.dataBits = line.dataBits;
    s.parity = line.parity;
    // The check flag follows the parity value; sio_set_parity keeps the two in step in the same
    // way.
    s.parityCheck = line.parity != 0;
    s.stopBits = line.stopBits;
    s.binary = 1;
    s.dtrControl = 1;
    s.rtsControl = 2;
    set_flow(&s, flow != 0);
    // Exactly one kind of flow control is on: CTS when XON/XOFF is off, and the reverse.
    s.ctsFlow = flow == 0;
    s.abortOnError = flow == 0;
    // Puts the default time-outs back, so a value from sio_set_timeout is lost here; set the
    // time-out after the line settings.
    pl_serial_set_timeouts(handle, &kDefaultTimeouts);
    if (pl_serial_set_settings(handle, &s) != 0)
        return ERR_CANT_SET_SERIAL;
    pl_serial_set_dtr(handle, true);  // lines without modem control have no DTR to raise
    return NO_ERROR;
}

int32_t sio_set_baud_rate(int64_t handle, uint32_t baud)
{
    return change_state(handle, [baud](sio_state_t *s) { s->baudRate = baud; });
}

int32_t sio_set_data_bits(int64_t handle, int32_t bits)
{
    // A value that does not fit a byte becomes 0 instead of being cut down: 264 would otherwise
    // turn into a valid-looking 8.
    return change_state(handle, [bits](sio_state_t *s) { s->dataBits = uint8_t(bits < 0 || bits > 255 ? 0 : bits); });
}

int32_t sio_set_parity(int64_t handle, int32_t parity)
{
    return change_state(handle, [parity](sio_state_t *s) {
        // Out-of-range values become 255, since a plain cast would turn 256 into 0, which means no
        // parity.
        s->parity = uint8_t(parity < 0 || parity > 255 ? 255 : parity);
        s->parityCheck = parity != 0;
    });
}

int32_t sio_set_xonxoff(int64_t handle)
{
    return change_state(handle, [](sio_state_t *s) { set_flow(s, true); });
}

int32_t sio_clear_xonxoff(int64_t handle)
{
    // Turns XON/XOFF off without turning CTS flow control on, unlike sio_set_params_flow with flow
    // 0.
    return change_state(handle, [](sio_state_t *s) { set_flow(s, false); });
}

int32_t sio_get_state(int64_t handle, sio_state_t *state)
{
    if (closed(handle))
        return ERR_SERIAL_NOT_OPEN;
    if (pl_serial_get_settings(handle, state) != 0)
        return ERR_CANT_GET_SERIAL;
    return NO_ERROR;
}

int32_t sio_set_state(int64_t handle, const sio_state_t *state)
{
    if (closed(handle))
        return ERR_SERIAL_NOT_OPEN;
    if (pl_serial_set_settings(handle, state) != 0)
        return ERR_CANT_SET_SERIAL;
    return NO_ERROR;
}

int32_t sio_get_timeout(int64_t handle, int32_t *seconds)
{
    *seconds = 0;
    if (closed(handle))
        return ERR_SERIAL_NOT_OPEN;
    // The result is cut to whole seconds: a time-out of 2500 ms reads back as 2.
    PlSerialTimeouts t{};
    if (pl_serial_get_timeouts(handle, &t) != 0)
        return ERR_CANT_GET_SERIAL;
    *seconds = int32_t(t.readTotalConstant / 1000);
    return NO_ERROR;
}

int32_t sio_set_timeout(int64_t handle, int32_t seconds)
{
    if (closed(handle))
        return ERR_SERIAL_NOT_OPEN;
    // The time-out field holds milliseconds in 32 bits: a negative or larger value cannot be held.
    if (seconds < 0 || int64_t(seconds) * 1000 > int64_t(UINT32_MAX))
        return ERR_PARAM_OUT_OF_RANGE;
    PlSerialTimeouts t{};
    if (pl_serial_get_timeouts(handle, &t) != 0)
        return ERR_CANT_SET_SERIAL;
    // Cannot overflow after the range test: the largest value let through is 4294967 seconds, or
    // 4294967000 ms. The other time-outs are written back as read.
    t.readTotalConstant = uint32_t(seconds) * 1000u;
    if (pl_serial_set_timeouts(handle, &t) != 0)
        return ERR_CANT_SET_SERIAL;
    return NO_ERROR;
}

int32_t sio_send_data(int64_t handle, const void *bytes, int32_t count, int32_t *written)
{
    *written = 0;
    // A negative count must stop here, as the conversion to size_t would make it a huge length.
    if (count < 0 || sio_port_taken_from_me(handle))
        return 1;
    size_t done = 0;
    int failed = pl_serial_write(handle, bytes, size_t(count), &done);
    *written = int32_t(done);
    if (failed != 0 || done != size_t(count))
        return 1;
    // The write may return while bytes are still queued; success is reported only after the wait
    // for them to leave has succeeded.
    return pl_serial_wait_sent(handle) == 0 ? 0 : 1;
}

int32_t sio_read_data(int64_t handle, void *buffer, int32_t count, int32_t *read)
{
    *read = 0;
    if (count < 0 || sio_port_taken_from_me(handle))
        return 1;
    size_t got = 0;
    // The call's own result is not looked at: a failed read shows up as a short count, which is
    // what decides the return value.
    pl_serial_read(handle, buffer, size_t(count), &got);
    *read = int32_t(got);
    return got == size_t(count) ? 0 : 1;
}

int32_t sio_bytes_waiting(int64_t handle, int32_t *count)
{
    size_t n = 0;
    if (pl_serial_in_queue(handle, &n) != 0) {
        *count = 0;
        return 1;
    }
    *count = n > size_t(INT32_MAX) ? INT32_MAX : int32_t(n);
    return 0;
}

int32_t sio_drain_until_quiet(int64_t handle, int32_t quiet_ms, const SioDrainSink *sink)
{
    if (closed(handle))
        return SIO_DRAIN_QUIET;
    PlSerialTimeouts saved{};
    // Without the saved time-outs the port could not be put back afterwards, so nothing is read.
    if (pl_serial_get_timeouts(handle, &saved) != 0)
        return SIO_DRAIN_NOT_QUIET;
    const int64_t quiet = quiet_ms > 0 ? quiet_ms : 0;
    const int64_t start = pl_clock_ms();
    // A quiet time of 100 ms gives the 1000 ms minimum; one of 2000 ms gives 6000 ms.
    const int64_t deadline = start + std::max(kDrainQuietTimes * quiet, kDrainLeastMs);
    int64_t last = start;   // when bytes last came
    int32_t drained = 0;
    int32_t end = SIO_DRAIN_QUIET;
    for (;;) {
        if (sio_port_taken_from_me(handle)) {
            end = SIO_DRAIN_ABORTED;
            break;
        }
        const int64_t now = pl_clock_ms();
        const int64_t quiet_left = last + quiet - now;
        int32_t waiting = 0;
        // The quiet time being over is not enough while bytes are still queued; a port that cannot
        // tell its queue counts as empty. With quiet_ms 0 this ends the drain as soon as nothing
        // waits. It stands before the limit test so that a line just fallen quiet at the deadline
        // still ends as quiet.
        if (quiet_left <= 0 && (sio_bytes_waiting(handle, &waiting) != 0 || waiting == 0))
            break;
        if (now >= deadline || drained >= kDrainLimit) {
            end = SIO_DRAIN_NOT_QUIET;
            break;
        }
        // Short reads, so that the quiet time, the deadline and the user's request are looked at
        // often; a read that brings nothing for the rest of the quiet time ends the drain above.
        PlSerialTimeouts slice = saved;
        slice.readInterval = 0;
        slice.readTotalMultiplier = 0;
        // With 30 ms of quiet left the read waits 30 ms, with 2000 ms it waits 100. The lower
        // bound matters when bytes wait after the quiet time: a negative rest would become a huge
        // unsigned time-out.
        slice.readTotalConstant = uint32_t(std::clamp<int64_t>(std::min(quiet_left, deadline - now), 1, kDrainSliceMs));
        pl_serial_set_timeouts(handle, &slice);
        unsigned char bytes[256];
        size_t got = 0;
        pl_serial_read(handle, bytes, sizeof bytes, &got);
        // A silent round skips the abort question below, so a pending stop does not cut the quiet
        // time short.
        if (got == 0)
            continue;
        // The clock is read again because the read itself may have used up a whole slice.
        last = pl_clock_ms();
        drained += int32_t(got);
        // The sink gets the bytes before the stop is asked about, so nothing already read is lost
        // to an abort.
        if (sink != nullptr && sink->take != nullptr)
            sink->take(sink->context, bytes, int32_t(got));
        if (u_abort_requested() != 0) {
            end = SIO_DRAIN_ABORTED;
            break;
        }
    }
    // Each way out of the loop is a break, so the caller's time-outs come back whatever ended it.
    pl_serial_set_timeouts(handle, &saved);
    return end;
}

int32_t sio_read_data_until(int64_t handle, void *buffer, int32_t count, int32_t *read, int64_t deadline_ms,
                            int64_t stop_from_ms)
{
    *read = 0;
    if (count < 0)
        return SIO_READ_SHORT;
    if (count == 0)
        return SIO_READ_DONE;
    PlSerialTimeouts saved{};
    if (closed(handle) || pl_serial_get_timeouts(handle, &saved) != 0)
        return SIO_READ_SHORT;
    const int64_t start = pl_clock_ms();
    // Computed in 64 bits for the whole request: multiplier 2, count 500 and constant 1000 give
    // 2000 ms. A total of 0 means the port sets no limit, leaving only deadline_ms.
    const int64_t total = int64_t(saved.readTotalMultiplier) * count + int64_t(saved.readTotalConstant);
    const int64_t end = std::min(total > 0 ? start + total : SIO_NO_DEADLINE, deadline_ms);
    // The slice of one wait: the drain's slice of library time, and no more than kStopSliceRealMs of
    // real time, so that a slowed clock hears the stop as soon.
    const int64_t slice_ms =
        std::clamp<int64_t>(int64_t(double(kStopSliceRealMs) * pl_time_scale()), 1, kDrainSliceMs);
    auto *out = static_cast<unsigned char *>(buffer);
    int32_t got_total = 0;
    int64_t last = start;   // when the last byte came
    int32_t end_kind = SIO_READ_SHORT;
    for (;;) {
        if (sio_port_taken_from_me(handle)) {
            end_kind = SIO_READ_STOPPED;
            break;
        }
        const int64_t now = pl_clock_ms();
        int64_t left = end == SIO_NO_DEADLINE ? kDrainSliceMs : end - now;
        // The slices switch the port's own gap timer off, so the gap between bytes is watched
        // here, across slices, and only once a first byte has come.
        if (saved.readInterval > 0 && got_total > 0)
            left = std::min<int64_t>(left, last + int64_t(saved.readInterval) - now);
        if (left <= 0)
            break;
        PlSerialTimeouts slice = saved;
        slice.readInterval = 0;
        slice.readTotalMultiplier = 0;
        // At time scale 1 a slice is 50 ms; at 0.1 it is 5 ms of library time, and at 10 the upper
        // bound holds it to 100.
        slice.readTotalConstant = uint32_t(std::min(left, slice_ms));
        pl_serial_set_timeouts(handle, &slice);
        size_t got = 0;
        pl_serial_read(handle, out + got_total, size_t(count - got_total), &got);
        if (got > 0) {
            got_total += int32_t(got);
            last = pl_clock_ms();
        }
        // Tested before the stop, so an answer that is complete is delivered even while a stop is
        // pending.
        if (got_total == count) {
            end_kind = SIO_READ_DONE;
            break;
        }
        // The clock is tested first, so the abort question is not put before stop_from_ms.
        if (pl_clock_ms() >= stop_from_ms && u_abort_requested() != 0) {
            end_kind = SIO_READ_STOPPED;
            break;
        }
    }
    pl_serial_set_timeouts(handle, &saved);
    *read = got_total;
    return end_kind;
}

int32_t sio_answer_ms(int64_t handle)
{
    PlSerialTimeouts t{};
    if (closed(handle) || pl_serial_get_timeouts(handle, &t) != 0)
        return int32_t(kLeastAnswerMs);
    // Only the constant part counts, not the per-byte part. 300 ms is raised to 1000, 5000 stays,
    // and a constant above INT32_MAX is held to that limit.
    return int32_t(std::clamp<int64_t>(t.readTotalConstant, kLeastAnswerMs, INT32_MAX));
}

int32_t sio_drain_late_answer(int64_t handle, const SioDrainSink *sink)
{
    // The answer time also sets the drain's deadline: 5000 ms of quiet allows up to 15000 ms in
    // all.
    return sio_drain_until_quiet(handle, sio_answer_ms(handle), sink);
}

int32_t sio_clear_buffer(int64_t handle)
{
    if (closed(handle))
        return ERR_SERIAL_NOT_OPEN;
    // The purge drops what is already queued; the drain after it catches what is still arriving.
    if (sio_port_taken_from_me(handle) || pl_serial_purge(handle) != 0)
        return 1;
    return sio_drain_until_quiet(handle, SIO_CLEAR_QUIET_MS) == SIO_DRAIN_QUIET ? 0 : 1;
}

int32_t sio_close_port(int64_t *handle)
{
    if (closed(*handle))
        return ERR_SERIAL_NOT_OPEN;
    if (sio_port_taken_from_me(*handle))
        return ERR_CANT_CLOSE_SERIAL;
    // DTR and the purge come first because they need the open handle. Their failures do not stop
    // the close, and if the close fails *handle keeps its value.
    pl_serial_set_dtr(*handle, false);
    pl_serial_purge(*handle);
    if (pl_serial_close(*handle) != 0)
        return ERR_CANT_CLOSE_SERIAL;
    *handle = SIO_CLOSED;
    return NO_ERROR;
}

// Takes no lock and interrupts nothing: another thread's sliced read or drain notices the change
// at its next round, after the slice it is waiting in.
void sio_take_port(int64_t handle)
{
    t_took_port = true;
    g_taken_port.store(handle);
}

bool sio_port_taken_from_me(int64_t handle)
{
    // The closed test is needed because g_taken_port starts as SIO_CLOSED: without it a closed
    // handle would look taken.
    return !closed(handle) && !t_took_port && g_taken_port.load() == handle;
}
