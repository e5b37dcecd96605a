// The Heidenhain position display on a serial line: polled with STX, answering one line with a
// signed value whose blanks after the sign stand for zeros.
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

// Polls a display over a serial line and turns its one-line answer into a number. Opening stores
// the handle in the record only once the port has accepted each setting, and init and the reading
// both go through heid_read_val. Those two return NO_ERROR even when the poll fails and report the
// failure as 1 in *status, so callers must test that as well.
constexpr int32_t kHeid = 3;
constexpr size_t kMaxChars = 80;
constexpr int64_t kSettleMs = 100;

}  // namespace

int32_t pi_heid_open(sysInfo *si)
{
    if (si == nullptr || si->posInstrType != kHeid)
        return ERR_INVALID_PARAM;
    int64_t handle = SIO_CLOSED;
    int32_t status = sio_open_port(si->posInstrDevice, &handle);
    if (status == NO_ERROR)
        status = sio_set_params(handle, nullptr);
    if (status != NO_ERROR) {
        u_print_hook("pi_heid_open() failed\n");
        llc_serial_close(&handle);
        return status == ERR_NO_MEM ? ERR_NO_MEM : ERR_POS_INSTR_COMM;   // memory named as memory
    }
    status = sio_set_baud_rate(handle, 2400);
    if (status == NO_ERROR)
        status = sio_set_parity(handle, 2);
    if (status == NO_ERROR)
        status = sio_set_data_bits(handle, 7);
    if (status != NO_ERROR) {
        llc_serial_close(&handle);
        return status;
    }
    si->posInstrHandle = handle;
    return NO_ERROR;
}

int32_t pi_heid_close(sysInfo *si)
{
    if (si != nullptr)
        llc_serial_close(&si->posInstrHandle);
    return NO_ERROR;
}

int32_t heid_read_val(sysInfo *si, double *value)
{
    if (value != nullptr)
        *value = HUGE_VAL;
    const int64_t handle = si->posInstrHandle;
    if (!llc_serial_send(handle, std::string(1, '\x02'))) {
        u_print_hook("heid_read_val() sio_send_data() failed\n");
        return ERR_POS_INSTR_COMM;
    }
    std::string reply;
    char c = 0;
    bool ended = false;
    LlcLineRead reading;
    // The line ending must be found within 80 characters, so the longest answer accepted has 79.
    while (reply.size() < kMaxChars) {
        if (!llc_serial_byte(handle, &c, &reading)) {
            u_print_hook("heid_read_val() sio_read_data() failed\n");
            // The reply may still come: read away, it cannot pass for the next poll's.
            sio_drain_late_answer(handle);
            return llc_serial_failure(ERR_POS_INSTR_COMM);
        }
        if (c == '\n' || c == '\r') {
            ended = true;
            break;
        }
        reply.push_back(c);
    }
    // Reading stops at the first CR or LF. The wait lets whatever follows arrive, so that the
    // clearing removes it and the next poll does not take it for its own answer. An answer without
    // an ending is cleared the same way before it is refused.
    pl_sleep_ms(kSettleMs);
    const int32_t cleared = sio_clear_buffer(handle);
    if (!ended)
        return ERR_POS_INSTR_COMM;
    // strtod finds no number when a blank follows the sign and would give 0. Here "-  12.5"
    // becomes "-0012.5" and converts to -12.5.
    if (reply.size() >= 2 && (reply[0] == '-' || reply[0] == '+') && reply[1] == ' ') {
        for (size_t i = 1; i < reply.size() && reply[i] == ' '; ++i)
            reply[i] = '0';
    }
    if (value != nullptr)
        *value = std::strtod(reply.c_str(), nullptr);
    return cleared == 0 ? NO_ERROR : ERR_POS_INSTR_COMM;
}

int32_t pi_heid_init(sysInfo *si, uint32_t *status)
{
    *status = 0;
    double scratch = 0;
    // A trial poll shows whether the display answers; its value is dropped.
    if (heid_read_val(si, &scratch) != NO_ERROR)
        *status = 1;
    return NO_ERROR;
}

int32_t pi_heid_pos(sysInfo *si, double *value, uint32_t *status)
{
    *status = 0;
    if (heid_read_val(si, value) != NO_ERROR)
        *status = 1;
    return NO_ERROR;
}
