// The QT300MX light attenuator (kind 1): its serial line, commands, echo and replies.
#include <cstdio>
#include <string>

#include "config/sysinfo.h"
#include "core/err.h"
#include "core/serial_port.h"
#include "hw/light/llc_fallowin.h"
#include "hw/light/llc_serial.h"
#include "platform/write_now.h"

namespace {

// Runs the attenuator over the serial port whose handle sits in the system record. Opening puts a
// new handle there, the start sets the read time-out and homes the device, and from then on a
// command is one send followed by one read of its answer. Homing goes out through the shared
// serial helpers, which come back to the send and read here. Start, send and read first check the
// record's kind and that its port is open.
constexpr int32_t kKind = 1;
constexpr int32_t kStartTimeoutS = 20;

// One received line: its text ends at a carriage return or line feed; after a carriage return
// everything up to the line feed is skipped.
bool read_line(int64_t handle, std::string *line)
{
    line->clear();
    char c = 0;
    LlcLineRead reading;
    for (;;) {
        if (!llc_serial_byte(handle, &c, &reading))
            return false;
        if (c == '\n')
            return true;
        if (c == '\r')
            break;
        // The check comes before the append, so 256 characters followed by a line end pass, while
        // a 257th character fails the line.
        if (line->size() >= LLC_SERIAL_MAX_LINE)
            return false;
        line->push_back(c);
    }
    for (size_t skipped = 0; skipped <= LLC_SERIAL_MAX_LINE; ++skipped) {
        if (!llc_serial_byte(handle, &c, &reading))
            return false;
        if (c == '\n')
            return true;
    }
    return false;
}

}  // namespace

int32_t fallowin_llc_close(sysInfo *si)
{
    return llc_serial_close_kind(si, kKind);
}

int32_t fallowin_llc_open(sysInfo *si)
{
    bool setup_failed = false;
    int32_t status = llc_serial_open_kind(si, kKind, &setup_failed);
    if (setup_failed)
        pl_say_error_now("serial setup failed");
    return status;
}

int32_t fallowin_llc_send(sysInfo *si, const char *command)
{
    if (int32_t status = llc_serial_refuse(si, kKind, true))
        return status;
    std::string bytes = command;
    if (command[0] == 'S')
        bytes += '\n';
    return llc_serial_send(si->llcInstrHandle, bytes) ? NO_ERROR : ERR_LLC_INSTR_COMM;
}

int32_t fallowin_llc_read_reply(sysInfo *si, const char *command, int32_t *value)
{
    if (int32_t status = llc_serial_refuse(si, kKind, true))
        return status;
    int64_t handle = si->llcInstrHandle;
    std::string echo, reply, closing;
    if (!read_line(handle, &echo))
        return llc_serial_failure(ERR_LLC_INSTR_COMM);
    if (echo != command) {
        // The mismatch alone decides the status; one more line is taken off the input and its
        // outcome ignored.
        read_line(handle, &closing);
        return ERR_LLC_INSTR_COMM;
    }
    int32_t number = 0;
    if (!read_line(handle, &reply))
        return llc_serial_failure(ERR_LLC_INSTR_COMM);
    if (!llc_serial_number_after_colon(reply, &number))
        return ERR_LLC_INSTR_COMM;
    // The number is handed out only once the closing line is in, so *value keeps its old content
    // on every failure.
    if (!read_line(handle, &closing))
        return llc_serial_failure(ERR_LLC_INSTR_COMM);
    *value = number;
    return NO_ERROR;
}

int32_t fallowin_llc_start(sysInfo *si)
{
    if (int32_t status = llc_serial_refuse(si, kKind, true))
        return status;
    if (int32_t status = sio_set_timeout(si->llcInstrHandle, kStartTimeoutS))
        return status;
    return llc_serial_home(si, kKind);
}
