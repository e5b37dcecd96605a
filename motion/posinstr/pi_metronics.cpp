// The Metronics position display on a serial line: "KEY 1" answered by one line holding a signed
// value in inches or millimetres among other text.
#include <cmath>
#include <cstdlib>
#include <string>

#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/serial_port.h"
#include "hw/light/llc_serial.h"
#include "motion/posinstr/pi_drivers.h"
#include "platform/clock.h"

namespace {

// Works one serial display by request and answer and turns the text of each reply into
// millimetres. Opening sets up the line and stores the port's handle in the sysInfo record once
// all the settings have been accepted; reading and closing then work on that handle. A reading
// sends the request, collects bytes up to a line end, empties the port and picks unit, sign and
// number out of the text. Initialisation is such a reading with the value dropped, so it needs the
// port open and the display answering.
constexpr int32_t kMetronics = 9;
constexpr size_t kMaxChars = 80;
constexpr int64_t kSettleMs = 100;
constexpr double kMmPerInch = 25.4;
const char kFn[] = "metronics_read_pos";

int32_t failed(const char *what)
{
    u_print_hook("%s: %s\n", kFn, what);
    return ERR_POS_INSTR_COMM;
}

}  // namespace

int32_t pi_metronics_open(sysInfo *si)
{
    if (si == nullptr || si->posInstrType != kMetronics)
        return ERR_INVALID_PARAM;
    int64_t handle = SIO_CLOSED;
    int32_t status = sio_open_port(si->posInstrDevice, &handle);
    if (status != NO_ERROR)
        u_print_hook("sio_open() failed: %d\n", int(status));
    else if ((status = sio_set_params_flow(handle, nullptr, 0)) != NO_ERROR)
        u_print_hook("sio_init() failed: %d\n", int(status));
    if (status != NO_ERROR) {
        u_print_hook("pi_metronics_open() failed\n");
        llc_serial_close(&handle);
        return status == ERR_NO_MEM ? ERR_NO_MEM : ERR_POS_INSTR_COMM;   // memory named as memory
    }
    status = sio_set_baud_rate(handle, 115200);
    if (status == NO_ERROR)
        status = sio_set_parity(handle, 0);
    if (status == NO_ERROR)
        status = sio_set_data_bits(handle, 8);
    if (status != NO_ERROR) {
        // The handle is not in the record yet, so pi_metronics_close could not reach this port: it
        // has to be closed here.
        llc_serial_close(&handle);
        return status;
    }
    si->posInstrHandle = handle;
    return NO_ERROR;
}

int32_t pi_metronics_close(sysInfo *si)
{
    if (si != nullptr)
        llc_serial_close(&si->posInstrHandle);
    return NO_ERROR;
}

int32_t metronics_read_pos(sysInfo *si, double *position)
{
    // The result holds HUGE_VAL from the start, so after a failure the caller does not find an old
    // position in it.
    if (position != nullptr)
        *position = HUGE_VAL;
    const int64_t handle = si->posInstrHandle;
    if (!llc_serial_send(handle, "KEY 1\n"))
        return failed("sio_send_data failed");
    std::string reply;
    char c = 0;
    bool ended = false;
    LlcLineRead reading;
    while (reply.size() < kMaxChars) {
        if (!llc_serial_byte(handle, &c, &reading)) {
            const int32_t status = failed("sio_read_data failed");
            // The reply may still come: read away, it cannot pass for the next request's.
            sio_drain_late_answer(handle);
            return llc_serial_failure(status);
        }
        if (c == '\r' || c == '\n') {
            ended = true;
            break;
        }
        reply.push_back(c);
    }
    // The loop stops at the first '\r' or '\n'. The wait gives the rest of the answer, such as the
    // '\n' of a CR LF pair, time to arrive before the buffer is cleared; left behind, it would
    // make the next reply look empty.
    pl_sleep_ms(kSettleMs);
    sio_clear_buffer(handle);
    if (!ended) {
        u_print_hook("%s: received more than %d chars\n", kFn, int(kMaxChars - 1));
        return ERR_POS_INSTR_COMM;
    }
    if (reply.empty())
        return failed("received empty string");
    // Lower-case "in" anywhere in the reply selects inches; without it the number is taken as
    // millimetres.
    const bool inches = reply.find("in") != std::string::npos;
    double sign = 1.0;
    size_t i = 0;
    for (;; ++i) {
        if (i == reply.size()) {
            u_print_hook("%s: received unexpected string \"%s\"\n", kFn, reply.c_str());
            return ERR_POS_INSTR_COMM;
        }
        const unsigned char b = static_cast<unsigned char>(reply[i]);
        if (b >= 128) {
            u_print_hook("%s: received non-ASCII character 0x%d\n", kFn, int(b));
            return ERR_POS_INSTR_COMM;
        }
        // The minus may stand apart from the digits, so it is noted during the scan and strtod
        // gets an unsigned number. "X - 1.5 in" gives sign -1 and number 1.5, hence -1.5 * 25.4 =
        // -38.1 mm.
        if (b == '-')
            sign = -1.0;
        if ((b >= '0' && b <= '9') || b == '.')
            break;
    }
    const char *start = reply.c_str() + i;
    char *end = nullptr;
    const double number = std::strtod(start, &end);
    // A '.' without digits also ends the scan; strtod then consumes nothing.
    if (end == start) {
        u_print_hook("%s: received invalid number \"%s\"\n", kFn, reply.c_str());
        return ERR_POS_INSTR_COMM;
    }
    if (position != nullptr)
        *position = sign * number * (inches ? kMmPerInch : 1.0);
    return NO_ERROR;
}

int32_t pi_metronics_init(sysInfo *si)
{
    return metronics_read_pos(si, nullptr);
}

int32_t pi_metronics_pos(sysInfo *si, double *position)
{
    return metronics_read_pos(si, position);
}
