// Serial-line helpers of the light attenuators over the library's serial ports.
#include "hw/light/llc_serial.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/serial_port.h"
#include "hw/light/llc_fallowin.h"
#include "platform/clock.h"

// Carries text to and from a light attenuator and runs the steps both kinds share. The first
// helpers work on a bare handle or a string; the later ones take the system record, check its kind
// and build on the first. An exchange calls the kind's own send and read, which in turn use the
// byte, number and failure helpers here. SIO_CLOSED in the handle marks a port that is not open,
// and closing leaves that mark behind.
int32_t llc_serial_open(const char *device, int64_t *handle, bool *setup_failed)
{
    *setup_failed = false;
    int32_t status = sio_open_port(device, handle);
    if (status == NO_ERROR)
        status = sio_set_params(*handle, nullptr);
    if (status == NO_ERROR) {
        status = sio_set_baud_rate(*handle, 9600);
        if (status == NO_ERROR)
            status = sio_clear_xonxoff(*handle);
        *setup_failed = status != NO_ERROR;
    }
    if (status != NO_ERROR)
        llc_serial_close(handle);
    return status;
}

void llc_serial_close(int64_t *handle)
{
    if (*handle != SIO_CLOSED && *handle != 0)
        sio_close_port(handle);
    *handle = SIO_CLOSED;
}

bool llc_serial_send(int64_t handle, const std::string &bytes)
{
    int32_t written = 0;
    return sio_send_data(handle, bytes.data(), int32_t(bytes.size()), &written) == 0;
}

bool llc_serial_byte(int64_t handle, char *byte, LlcLineRead *line)
{
    const int64_t start = pl_clock_ms();
    int32_t got = 0;
    const int32_t end = sio_read_data_until(handle, byte, 1, &got, line->deadline_ms, start + LLC_SERIAL_LINE_MS);
    if (end != SIO_READ_DONE)
        return false;
    // Only the first byte sets the deadline: if it arrives at 5000 ms, the whole line must be in
    // by 6000 ms, however steadily bytes follow. One LlcLineRead must therefore serve exactly one
    // line.
    if (line->deadline_ms == INT64_MAX)
        line->deadline_ms = pl_clock_ms() + LLC_SERIAL_LINE_MS;
    return true;
}

int32_t llc_serial_failure(int32_t code)
{
    return u_abort_requested() != 0 ? ERR_WEXHAVEN_ABORTED : code;
}

bool llc_serial_number_after_colon(const std::string &line, int32_t *value)
{
    size_t colon = line.find(':');
    if (colon == std::string::npos)
        return false;
    const char *text = line.c_str() + colon + 1;
    while (*text == ' ' || *text == '\t')
        ++text;
    // A digit is required here because strtoll gives 0 for text without a number, so "S:" would
    // otherwise pass as level 0. Text after the digits is ignored: "Pos: -12 x" gives -12.
    const char *digits = (*text == '+' || *text == '-') ? text + 1 : text;
    if (!std::isdigit(static_cast<unsigned char>(*digits)))
        return false;
    // strtoll sets errno on overflow but does not clear it on success, so a stale ERANGE would
    // refuse a good number.
    errno = 0;
    long long n = std::strtoll(text, nullptr, 10);
    if (errno == ERANGE || n < INT32_MIN || n > INT32_MAX)
        return false;
    *value = static_cast<int32_t>(n);
    return true;
}

int32_t llc_serial_refuse(const sysInfo *si, int32_t kind, bool need_open)
{
    if (si->llcInstrType != kind || (need_open && si->llcInstrHandle == SIO_CLOSED))
        return ERR_INVALID_PARAM;
    return NO_ERROR;
}

int32_t llc_serial_close_kind(sysInfo *si, int32_t kind)
{
    if (si->llcInstrType != kind)
        return ERR_INVALID_PARAM;
    llc_serial_close(&si->llcInstrHandle);
    return NO_ERROR;
}

int32_t llc_serial_open_kind(sysInfo *si, int32_t kind, bool *setup_failed)
{
    *setup_failed = false;
    // Closing first keeps the old port from being lost when the handle is overwritten, and its
    // kind check returns before another kind's port is touched.
    if (int32_t status = llc_serial_close_kind(si, kind))
        return status;
    return llc_serial_open(si->llcInstrDevice, &si->llcInstrHandle, setup_failed);
}

int32_t llc_serial_exchange(sysInfo *si, int32_t kind, const char *command)
{
    const bool b = kind == 2;
    int32_t status = b ? fallowin_llc_b_send(si, command) : fallowin_llc_send(si, command);
    int32_t value = 0;
    if (status == NO_ERROR)
        status = b ? fallowin_llc_b_read_reply(si, command, &value) : fallowin_llc_read_reply(si, command, &value);
    return status;
}

int32_t llc_serial_home(sysInfo *si, int32_t kind)
{
    if (llc_serial_exchange(si, kind, "F") == NO_ERROR)
        return NO_ERROR;
    // The status of the failed "F" is dropped; the caller sees only how "H" ended.
    return llc_serial_exchange(si, kind, "H");
}
