// Writing texts on channels with their columns, the log-file echo, closing channels, file names.
#include "basic/channel_io.h"

#include <cstdio>
#include <cstring>

#include "basic/bic.h"
#include "basic/break_count.h"
#include "basic/run_error.h"
#include "basic/symbol.h"
#include "core/serial_port.h"

namespace {

// The column after writing one character, and whether it is written at all.
bool advance(uint32_t *column, unsigned char c)
{
    if (c >= 128)
        return false;
    switch (c) {
    case 8:
        if (*column > 0)
            --*column;
        break;
    case 10:
    case 12:
    case 13:
        *column = 0;
        break;
    case 9:
        *column = (*column / 8 + 1) * 8;
        break;
    default:
        if (c >= 32 && c < 127)
            ++*column;
        break;
    }
    return true;
}

void put_text(Channel *ch, const char *text)
{
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != '\0'; ++p) {
        if (advance(&ch->column, *p))
            std::fputc(*p, ch->stream);
    }
}

// Ctrl-C is ignored while a channel is written, so that a break never cuts a write in half.
struct IgnoreBreaks {
    IgnoreBreaks() { CtrlCIgnore(); }
    ~IgnoreBreaks() { CtrlCInstall(); }
    IgnoreBreaks(const IgnoreBreaks &) = delete;
    IgnoreBreaks &operator=(const IgnoreBreaks &) = delete;
};

void send_serial(Channel *ch, const char *bytes, size_t count)
{
    int32_t written = 0;
    if (sio_send_data(ch->port, bytes, static_cast<int32_t>(count), &written) != 0)
        RunError(BE_SERIAL, "Serial output error.");
}

}  // namespace

void WriteText(Channel *ch, const char *text)
{
    bool failed = false;
    {
        IgnoreBreaks quiet;
        if (ch->port != CHANNEL_NO_PORT) {
            size_t length = std::strlen(text);
            int32_t written = 0;
            failed = length > 0 && (length > size_t(INT32_MAX) ||
                                    sio_send_data(ch->port, text, static_cast<int32_t>(length), &written) != 0);
        } else if (ch->stream != nullptr) {
            put_text(ch, text);
            if (ch == &bic->out) {
                std::fflush(ch->stream);
                if (bic->log.stream != nullptr) {
                    put_text(&bic->log, text);
                    std::fflush(bic->log.stream);
                }
            }
        }
    }
    if (failed)
        RunError(BE_SERIAL, "Serial output error.");
}

void WriteLineEnd(Channel *ch)
{
    if (ch->port != CHANNEL_NO_PORT) {
        send_serial(ch, "\n", 1);
        return;
    }
    if (ch->stream == nullptr)
        return;
    std::fputc('\n', ch->stream);
    ch->column = 0;
    if (ch == &bic->out) {
        std::fflush(ch->stream);
        if (bic->log.stream != nullptr) {
            std::fputc('\n', bic->log.stream);
            bic->log.column = 0;
            std::fflush(bic->log.stream);
        }
    }
}

Channel *FileIdChannel(const char *id, int32_t missing_error)
{
    Symbol *s = FindSymbol(id);
    if (s == nullptr)
        RunError(missing_error, "File ID '%s' not open", id);
    if (s->value.type != T_FILE)
        RunError(BE_FATAL, "File ID '%s' wrong type", id);
    if (!ChannelIsOpen(&s->channel))
        RunError(BE_OPEN, "File ID '%s' not open", id);
    return &s->channel;
}

int32_t CloseChannel(Channel *ch)
{
    int32_t status = 0;
    if (ch->stream != nullptr) {
        std::fclose(ch->stream);
    } else if (ch->port != CHANNEL_NO_PORT) {
        int64_t port = ch->port;
        status = sio_close_port(&port);
    }
    ch->stream = nullptr;
    ch->port = CHANNEL_NO_PORT;
    ch->column = 0;
    return status;
}

int CheckFileName(const char *name, char *message)
{
    if (name == nullptr || name[0] == '\0') {
        std::snprintf(message, 128, "File name is null.");
        return 1;
    }
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p != '\0'; ++p) {
        if (*p < 32 || *p > 126) {
            std::snprintf(message, 128, "File name contains invalid character 0x%2.2X.", *p);
            return 1;
        }
        if (std::strchr("\"*<>?|", *p) != nullptr) {
            std::snprintf(message, 128, "File name contains invalid character '%c'.", *p);
            return 1;
        }
    }
    return 0;
}
