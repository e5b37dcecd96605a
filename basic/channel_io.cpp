// Writing texts on channels with their columns, the log-file echo, closing channels, file names.
#include "basic/channel_io.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "basic/bic.h"
#include "basic/break_count.h"
#include "basic/run_error.h"
#include "basic/symbol.h"
#include "core/serial_port.h"
#include "core/util_string.h"
#include "platform/end_signal.h"
#include "platform/pipe_signal.h"

namespace {

// The column after writing one byte below 128.
void advance(uint32_t *column, unsigned char c)
{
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
}

// Every byte is written as it is; a character of 128 and above (a UTF-8 sequence, or one byte of
// another code page) takes one column.
void put_text(Channel *ch, const char *text)
{
    const size_t length = std::strlen(text);
    for (size_t at = 0; at < length;) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c < 128) {
            advance(&ch->column, c);
            std::fputc(c, ch->stream);
            ++at;
            continue;
        }
        const size_t bytes = u_char_bytes(text + at, length - at);
        std::fwrite(text + at, 1, bytes, ch->stream);
        if (ch->column < UINT32_MAX)
            ++ch->column;
        at += bytes;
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

// The error number of the write that just failed.
int last_error()
{
    return errno != 0 ? errno : EIO;
}

// The name of the File symbol that owns a channel, or null.
const char *file_id_of(const Channel *ch)
{
    for (Symbol *chain : bic->symbols)
        for (Symbol *s = chain; s != nullptr; s = s->next)
            if (s->value.type == T_FILE && &s->channel == ch)
                return s->name;
    return nullptr;
}

// Closes a stream channel whose writes failed.
void drop_stream(Channel *ch)
{
    std::fclose(ch->stream);
    ch->stream = nullptr;
    ch->column = 0;
}

}  // namespace

void WriteErrorMessage(const Channel *ch, int err, char *message, size_t size)
{
    const char *id = ch == &bic->printer || ch == &bic->log ? nullptr : file_id_of(ch);
    if (ch == &bic->printer)
        std::snprintf(message, size, "Cannot write to the printer: %s", std::strerror(err));
    else if (ch == &bic->log)
        std::snprintf(message, size, "Cannot write to the logfile: %s", std::strerror(err));
    else if (id != nullptr)
        std::snprintf(message, size, "Cannot write to File ID '%s': %s", id, std::strerror(err));
    else
        std::snprintf(message, size, "Cannot write to a file channel: %s", std::strerror(err));
}

void CheckChannelWrite(Channel *ch)
{
    // The console's own output whose reader has gone (the end of a pipeline closed it): nobody
    // reads what the session says any more, and it ends as such a program always has, by SIGPIPE,
    // after the orderly end a kill gets (the running statement stopped, the files closed, the
    // instrument switched off). Without that end set up it ends at once.
    if (ch == &bic->out && ch->stream != nullptr && std::ferror(ch->stream) && errno == EPIPE) {
        if (pl_end_signal_pending() == 0 && !pl_end_session(SIGPIPE))
            pl_broken_pipe_end();
        return;
    }
    if (ch == &bic->out || ch == &bic->in || ch->stream == nullptr || !std::ferror(ch->stream))
        return;
    const int err = last_error();
    char message[256];
    WriteErrorMessage(ch, err, message, sizeof message);
    drop_stream(ch);
    RunError(BE_OPEN, "%s", message);
}

void ReportFailedWrites()
{
    for (Channel *ch : {&bic->printer, &bic->log}) {
        if (ch->stream == nullptr || !std::ferror(ch->stream))
            continue;
        const int err = last_error();
        char message[256];
        WriteErrorMessage(ch, err, message, sizeof message);
        drop_stream(ch);
        ReportError(BE_OPEN, "%s", message);
    }
}

int CloseStream(FILE *stream)
{
    errno = 0;
    // What is still buffered is written now: a full disk shows here at the latest.
    const bool failed = std::fflush(stream) != 0 || std::ferror(stream);
    int err = failed ? last_error() : 0;
    errno = 0;
    if (std::fclose(stream) != 0 && err == 0)
        err = last_error();
    return err;
}

void WriteText(Channel *ch, const char *text)
{
    errno = 0;  // a failed write below leaves its own error number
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
    CheckChannelWrite(ch);
    if (ch == &bic->out)
        CheckChannelWrite(&bic->log);
}

void WriteLineEnd(Channel *ch)
{
    errno = 0;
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
        CheckChannelWrite(&bic->log);
    }
    CheckChannelWrite(ch);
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

int32_t CloseChannel(Channel *ch, int *writeError)
{
    int32_t status = 0;
    if (writeError != nullptr)
        *writeError = 0;
    if (ch->stream != nullptr) {
        int err = CloseStream(ch->stream);
        if (writeError != nullptr)
            *writeError = err;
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
