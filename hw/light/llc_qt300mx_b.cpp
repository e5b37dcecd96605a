// The QT300MX_B light attenuator (kind 2): its serial line, commands, echo and replies.
#include <string>

#include "config/sysinfo.h"
#include "core/err.h"
#include "core/serial_port.h"
#include "core/util_time.h"
#include "hw/light/llc_fallowin.h"
#include "hw/light/llc_serial.h"

namespace {

constexpr int32_t kKind = 2;
constexpr int32_t kReadTimeoutS = 40;
constexpr int64_t kSettleMs = 100;

// One received line, ended by a carriage return and a line feed.
bool read_line(int64_t handle, std::string *line)
{
    line->clear();
    char c = 0;
    LlcLineRead reading;
    for (;;) {
        if (!llc_serial_byte(handle, &c, &reading))
            return false;
        if (c == '\n' && !line->empty() && line->back() == '\r') {
            line->pop_back();
            return true;
        }
        if (line->size() > LLC_SERIAL_MAX_LINE)
            return false;
        line->push_back(c);
    }
}

// Echo, optional empty line and reply of one command.
int32_t read_answer(int64_t handle, const char *command, int32_t *value)
{
    std::string echo, reply;
    if (!read_line(handle, &echo))
        return llc_serial_failure(ERR_LLC_INSTR_COMM);
    // An echo that does not start like the command means the command was taken without a reply.
    if (echo.empty() || echo[0] != command[0])
        return NO_ERROR;
    if (!read_line(handle, &reply))
        return llc_serial_failure(ERR_LLC_INSTR_COMM);
    if (reply.empty() && !read_line(handle, &reply))
        return llc_serial_failure(ERR_LLC_INSTR_COMM);
    if (command[0] == 'H')
        return (reply == "Done" || reply.rfind("Pos:", 0) == 0) ? NO_ERROR : ERR_LLC_INSTR_COMM;
    int32_t number = 0;
    if (!llc_serial_number_after_colon(reply, &number))
        return ERR_LLC_INSTR_COMM;
    *value = number;
    return NO_ERROR;
}

}  // namespace

int32_t fallowin_llc_b_close(sysInfo *si)
{
    return llc_serial_close_kind(si, kKind);
}

int32_t fallowin_llc_b_open(sysInfo *si)
{
    bool setup_failed = false;
    int32_t status = llc_serial_open_kind(si, kKind, &setup_failed);
    if (status == NO_ERROR) {
        status = sio_set_timeout(si->llcInstrHandle, kReadTimeoutS);
        if (status != NO_ERROR)
            fallowin_llc_b_close(si);
    }
    return status;
}

int32_t fallowin_llc_b_send(sysInfo *si, const char *command)
{
    if (int32_t status = llc_serial_refuse(si, kKind, true))
        return status;
    std::string bytes = command;
    if (command[0] == 'S')
        bytes += '\r';
    bool sent = llc_serial_send(si->llcInstrHandle, bytes);
    u_sleep_ms(kSettleMs);
    return sent ? NO_ERROR : ERR_LLC_INSTR_COMM;
}

int32_t fallowin_llc_b_read_reply(sysInfo *si, const char *command, int32_t *value)
{
    if (int32_t status = llc_serial_refuse(si, kKind, true))
        return status;
    int32_t status = read_answer(si->llcInstrHandle, command, value);
    // Whatever the device still says belongs to no command; a failure to discard it leaves the
    // line in an unknown state, which is a communication failure.
    u_sleep_ms(kSettleMs);
    if (sio_clear_buffer(si->llcInstrHandle) != 0)
        status = ERR_LLC_INSTR_COMM;
    return status;
}

int32_t fallowin_llc_b_start(sysInfo *si)
{
    if (int32_t status = llc_serial_refuse(si, kKind, true))
        return status;
    int32_t status = llc_serial_send(si->llcInstrHandle, "\r") ? NO_ERROR : ERR_LLC_INSTR_COMM;
    if (status == NO_ERROR && sio_clear_buffer(si->llcInstrHandle) != 0)
        status = ERR_LLC_INSTR_COMM;
    if (status == NO_ERROR)
        status = llc_serial_home(si, kKind);
    if (status != NO_ERROR)
        fallowin_llc_b_close(si);
    return status;
}
