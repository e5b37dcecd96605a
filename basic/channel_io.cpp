// Writing texts on channels with their columns, the log-file echo, closing channels, file names.
#include "basic/channel_io.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "basic/bic.h"
#include "basic/break_count.h"
#include "basic/channel_flush.h"
#include "basic/held_write.h"
#include "basic/run_error.h"
#include "basic/symbol.h"
#include "core/serial_port.h"
#include "core/util_string.h"
#include "platform/end_signal.h"
#include "platform/break_signal.h"
#include "platform/file_open.h"
#include "platform/files.h"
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

// Every byte is written as it is, on the stream the hold gives; a character of 128 and above (a UTF-8
// sequence, or one byte of another code page) takes one column.
void put_text(Channel *ch, FILE *stream, const char *text)
{
    const size_t length = std::strlen(text);
    for (size_t at = 0; at < length;) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c < 128) {
            advance(&ch->column, c);
            std::fputc(c, stream);
            ++at;
            continue;
        }
        const size_t bytes = u_char_bytes(text + at, length - at);
        std::fwrite(text + at, 1, bytes, stream);
        if (ch->column < UINT32_MAX)
            ++ch->column;
        at += bytes;
    }
}

// The write the user stopped ends the statement with the fatal break's error, naming the channel.
[[noreturn]] void write_stopped(Channel *ch)
{
    char message[256];
    WriteErrorMessage(ch, WRITE_STOPPED, message, sizeof message);
    if (ch->port != CHANNEL_NO_PORT)
        CloseChannel(ch, nullptr);
    RunError(BE_FATAL, "%s", message);
}

void send_serial(Channel *ch, const char *bytes, size_t count)
{
    if (count == 0)
        return;
    if (count > size_t(INT32_MAX))
        RunError(BE_SERIAL, "Serial output error.");
    int32_t written = 0;
    bool failed;
    bool stopped;
    {
        BreakHold hold(ch);
        failed = sio_send_data(ch->port, bytes, static_cast<int32_t>(count), &written) != 0;
        hold.end();
        stopped = hold.stopped();
        if (stopped && !failed)
            hold.count_unreported();
    }
    if (failed && stopped)
        write_stopped(ch);
    if (failed)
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
    DiscardChannel(ch);
}

}  // namespace

void DiscardChannel(Channel *ch)
{
    // What the stream still holds was not written: written now, it could wait again on a reader
    // that does not read, and a failed channel's buffer is lost either way.
    std::lock_guard<std::recursive_mutex> hold(ChannelsLock());
    TakeStoppedMark(ch->stream);
    pl_end_signal_forget_stream(ch->stream);
    pl_stream_discard(ch->stream);
    ch->stream = nullptr;
    ch->column = 0;
}

void WriteErrorMessage(const Channel *ch, int err, char *message, size_t size)
{
    const char *id = ch == &bic->printer || ch == &bic->log ? nullptr : file_id_of(ch);
    const char *reason = err == WRITE_STOPPED ? pl_break_stop_reason() : std::strerror(err);
    if (ch == &bic->printer)
        std::snprintf(message, size, "Cannot write to the printer: %s", reason);
    else if (ch == &bic->log)
        std::snprintf(message, size, "Cannot write to the logfile: %s", reason);
    else if (id != nullptr)
        std::snprintf(message, size, "Cannot write to File ID '%s': %s", id, reason);
    else
        std::snprintf(message, size, "Cannot write to a file channel: %s", reason);
}

void CheckChannelWrite(Channel *ch)
{
    if (ch == &bic->out) {
        EndIfOutputBroken();
        return;
    }
    if (ch == &bic->in || ch->stream == nullptr || !std::ferror(ch->stream))
        return;
    const int err = TakeStoppedMark(ch->stream) ? WRITE_STOPPED : last_error();
    char message[256];
    WriteErrorMessage(ch, err, message, sizeof message);
    drop_stream(ch);
    RunError(BE_OPEN, "%s", message);
}

bool EndIfOutputBroken()
{
    // The console's own output whose reader has gone (the end of a pipeline closed it): nobody
    // reads what the session says any more, and it ends as such a program always has, by SIGPIPE,
    // after the orderly end a kill gets (the running statement stopped, the files closed, the
    // instrument switched off). Without that end set up it ends at once.
    FILE *out = bic->out.stream;
    if (out == nullptr || !std::ferror(out) || (errno != EPIPE && !pl_stream_reader_gone(out)))
        return false;
    if (pl_end_signal_pending() == 0 && !pl_end_session(SIGPIPE)) {
        WriteOutChannelsNow();
        pl_broken_pipe_end();
    }
    return true;
}

void ReportFailedWrites()
{
    for (Channel *ch : {&bic->printer, &bic->log}) {
        if (ch->stream == nullptr || !std::ferror(ch->stream))
            continue;
        const int err = TakeStoppedMark(ch->stream) ? WRITE_STOPPED : last_error();
        char message[256];
        WriteErrorMessage(ch, err, message, sizeof message);
        drop_stream(ch);
        ReportError(BE_OPEN, "%s", message);
    }
}

int CloseStream(FILE *stream)
{
    errno = 0;
    // What is still buffered is written now: a full disk shows here at the latest. A reader that does
    // not read holds the flush until the user stops it.
    Channel held{stream, CHANNEL_NO_PORT, 0};
    bool failed = false;
    if (HeldWrite(&held, nullptr, OnStop::Return, [&](Channel *, FILE *s) {
            failed = std::fflush(s) != 0 || std::ferror(s);
        }) != nullptr)
        return WRITE_STOPPED;   // closed without what it held
    int err = failed ? last_error() : 0;
    pl_end_signal_forget_stream(stream);
    errno = 0;
    if (std::fclose(stream) != 0 && err == 0)
        err = last_error();
    return err;
}

FILE *OpenChannelStream(const char *name, const char *mode)
{
    FILE *stream = pl_fopen(name, mode);
    if (stream != nullptr && !pl_end_signal_keep_stream(stream)) {
        pl_stream_discard(stream);   // nothing written to it yet
        errno = ENOMEM;
        return nullptr;
    }
    return stream;
}

void WriteText(Channel *ch, const char *text)
{
    errno = 0;  // a failed write below leaves its own error number
    if (ch->port != CHANNEL_NO_PORT) {
        send_serial(ch, text, std::strlen(text));
        return;
    }
    // The output's text is echoed into the log file, and both are flushed; a file channel keeps its
    // buffer.
    const bool echoed = ch == &bic->out;
    HeldWrite(ch, echoed ? &bic->log : nullptr, OnStop::Raise, [&](Channel *c, FILE *stream) {
        put_text(c, stream, text);
        if (echoed)
            std::fflush(stream);
    });
    CheckChannelWrite(ch);
    if (echoed)
        CheckChannelWrite(&bic->log);
}

void WriteLineEnd(Channel *ch)
{
    errno = 0;
    if (ch->port != CHANNEL_NO_PORT) {
        send_serial(ch, "\n", 1);
        return;
    }
    const bool echoed = ch == &bic->out;
    HeldWrite(ch, echoed ? &bic->log : nullptr, OnStop::Raise, [&](Channel *c, FILE *stream) {
        std::fputc('\n', stream);
        c->column = 0;
        if (echoed)
            std::fflush(stream);
    });
    if (echoed)
        CheckChannelWrite(&bic->log);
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
    // Not under another thread's write (the library's messages go to the printer and the log).
    std::lock_guard<std::recursive_mutex> hold(ChannelsLock());
    if (ch->stream != nullptr) {
        const bool stopped = TakeStoppedMark(ch->stream);
        int err = CloseStream(ch->stream);
        if (stopped && err != 0)
            err = WRITE_STOPPED;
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
