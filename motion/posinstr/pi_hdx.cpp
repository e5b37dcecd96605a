// The HDX interferometer board on a serial line: reset, count and status queries as ASCII lines,
// the status word mapped to the board's conditions, the overflow cleared when it is reported.
#include <cctype>
#include <cstdio>
#include <string>

#include "config/sysinfo.h"
#include "core/err.h"
#include "core/serial_port.h"
#include "hw/light/llc_serial.h"
#include "motion/posinstr/pi_drivers.h"
#include "platform/write_now.h"

namespace {

constexpr int32_t kHdx = 2;
constexpr uint32_t kBaud = 19200;

const char *const kStatNames[] = {
    "HDX_STAT_OK", "HDX_STAT_NOT_STABLE", "HDX_STAT_NO_REF_SIG", "HDX_STAT_REF_SIG_ERR", "HDX_STAT_NO_MEAS_SIG",
    "HDX_STAT_MEAS_SIG_ERR", "HDX_STAT_OVERFLOW", "HDX_STAT_VELOCITY", "HDX_STAT_LOW_PWR", "HDX_STAT_UNKNOWN",
};

bool send(const sysInfo *si, const char *line)
{
    return llc_serial_send(si->posInstrHandle, line);
}

// A decimal integer as the board writes it: blanks, a sign, digits up to the first other byte; 0
// when nothing converts. False for a number that does not fit 32 bits.
bool reply_number(const std::string &text, int32_t *value)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t n = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        n = n * 10 + (text[i] - '0');
        if (n > int64_t(INT32_MAX) + 1)
            return false;
    }
    n = negative ? -n : n;
    if (n > INT32_MAX)
        return false;
    *value = int32_t(n);
    return true;
}

}  // namespace

const char *hdx_stat_name(uint32_t code)
{
    return kStatNames[code <= HDX_STAT_UNKNOWN ? code : HDX_STAT_UNKNOWN];
}

int32_t pi_hdx_open(sysInfo *si)
{
    if (si == nullptr || si->posInstrType != kHdx)
        return ERR_INVALID_PARAM;
    int64_t handle = SIO_CLOSED;
    int32_t status = sio_open_port(si->posInstrDevice, &handle);
    if (status == NO_ERROR)
        status = sio_set_params(handle, nullptr);
    if (status == NO_ERROR)
        status = sio_set_baud_rate(handle, kBaud);
    if (status == NO_ERROR)
        status = sio_clear_xonxoff(handle);
    if (status != NO_ERROR) {
        pl_say_error_now("serial setup failed");
        llc_serial_close(&handle);
        si->posInstrHandle = SI_HANDLE_CLOSED;
        return status == ERR_NO_MEM ? ERR_NO_MEM : ERR_POS_INSTR_COMM;   // memory named as memory
    }
    si->posInstrHandle = handle;
    return NO_ERROR;
}

int32_t pi_hdx_close(sysInfo *si)
{
    if (si != nullptr)
        llc_serial_close(&si->posInstrHandle);
    return NO_ERROR;
}

int32_t hdx_reset_board(sysInfo *si)
{
    if (!send(si, "*CLS\n") || !send(si, "*RST\n"))
        return ERR_POS_INSTR_COMM;
    return NO_ERROR;
}

int32_t hdx_read_reply(sysInfo *si, int32_t *value)
{
    std::string line;
    char c = 0;
    LlcLineRead reading;
    for (;;) {
        if (!llc_serial_byte(si->posInstrHandle, &c, &reading)) {
            // The reply may still come: read away, it cannot pass for the next request's.
            sio_drain_late_answer(si->posInstrHandle);
            return llc_serial_failure(ERR_POS_INSTR_COMM);
        }
        if (c == '\n')
            break;
        // A line longer than any reply is not one: the rest of it is dropped with the line.
        if (line.size() >= size_t(HDX_REPLY_MAX)) {
            sio_clear_buffer(si->posInstrHandle);
            return ERR_POS_INSTR_COMM;
        }
        line.push_back(c);
    }
    return reply_number(line, value) ? NO_ERROR : ERR_POS_INSTR_COMM;
}

int32_t hdx_read_status(sysInfo *si, uint32_t *status)
{
    *status = HDX_STAT_OK;
    int32_t word = 0;
    if (!send(si, "R? 1,G\n"))
        return ERR_POS_INSTR_COMM;
    if (int32_t result = hdx_read_reply(si, &word))
        return result;
    const uint32_t s = uint32_t(word);
    if ((s & 0x300) == 0x300)
        *status = HDX_STAT_OK;
    else if (s & 0x100)
        *status = (s & 0x10) ? HDX_STAT_NO_REF_SIG : HDX_STAT_NOT_STABLE;
    else if (s & 0x10)
        *status = HDX_STAT_REF_SIG_ERR;
    else if (s & 0x20)
        *status = (s & 0x200) ? HDX_STAT_MEAS_SIG_ERR : HDX_STAT_NO_MEAS_SIG;
    else if (s & 0x40) {
        if (!send(si, "WR 1,A,#H8\n"))
            return ERR_POS_INSTR_COMM;
        *status = HDX_STAT_OVERFLOW;
    } else if (s & 0x80)
        *status = HDX_STAT_VELOCITY;
    return NO_ERROR;
}

int32_t pi_hdx_init(sysInfo *si, uint32_t *status)
{
    *status = HDX_STAT_OK;
    if (int32_t result = hdx_reset_board(si))
        return result;
    return hdx_read_status(si, status);
}

int32_t pi_hdx_pos(sysInfo *si, int32_t *count, uint32_t *status)
{
    *status = HDX_STAT_OK;
    if (!send(si, "R? 1,M\n"))
        return ERR_POS_INSTR_COMM;
    if (int32_t result = hdx_read_reply(si, count))
        return result;
    return hdx_read_status(si, status);
}
