// The one door of every write into the console's own output, the log file, the printer and the file
// channels: writes held against the break, and what a stop of one of them leaves said.
#include "basic/held_write.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>

#include "basic/bic.h"
#include "basic/break_count.h"
#include "basic/channel_io.h"
#include "basic/repl_io.h"
#include "basic/run_error.h"
#include "basic/symbol.h"
#include "platform/break_signal.h"
#include "platform/file_open.h"

namespace {

// A channel the hold may stop: a stream or serial channel other than the console's own.
bool stoppable(const Channel *ch)
{
    return ch != nullptr && ch != &bic->out && ch != &bic->in && ChannelIsOpen(ch);
}

// A stop that ended the write of a channel, answered as the caller asked.
Channel *answer(Channel *stopped, OnStop on_stop)
{
    if (stopped == nullptr)
        return nullptr;
    switch (on_stop) {
    case OnStop::Raise: {
        char message[256];
        WriteErrorMessage(stopped, WRITE_STOPPED, message, sizeof message);
        RunError(BE_FATAL, "%s", message);
    }
    case OnStop::Say:
        SayWriteStopped(stopped);
        return nullptr;
    case OnStop::Return:
    case OnStop::Leave:
        break;
    }
    return stopped;
}

// The streams whose write another thread's hold saw stopped, until the session's thread reports them.
constexpr size_t kStoppedMarks = 4;
FILE *g_stopped_marks[kStoppedMarks];   // under ChannelsLock()

void mark_stopped(FILE *stream)
{
    std::lock_guard<std::recursive_mutex> hold(ChannelsLock());
    for (FILE *&mark : g_stopped_marks)
        if (mark == stream)
            return;
    for (FILE *&mark : g_stopped_marks) {
        if (mark == nullptr) {
            mark = stream;
            return;
        }
    }
}

// The two Ctrl-Cs of a stop after which every write went through are the fatal break; a stop of the
// session's end counts nothing (its own fatal break has been counted, and taken back for the steps
// that must not see it).
void count_stop()
{
    if (pl_break_holds_stopping())
        return;
    CountBreak();
    CountBreak();
}

// Writes a trace line on standard error under a hold of its own: standard error is no channel (it
// is never closed), so a stop drops the line, clears the stream's error and counts the two Ctrl-Cs
// as the fatal break (the session's end counts none).
void trace_line(FILE *error_stream, const char *text)
{
    pl_break_hold_begin(&error_stream, 1);
    std::fputs(text, error_stream);
    std::fflush(error_stream);
    if (pl_break_hold_end()) {
        std::clearerr(error_stream);
        count_stop();
    }
}

}  // namespace

BreakHold::BreakHold(Channel *first, Channel *second, bool leave_failed) : leave_failed_(leave_failed)
{
    serial_ = (first != nullptr && first->port != CHANNEL_NO_PORT) ||
              (second != nullptr && second->port != CHANNEL_NO_PORT);
    channels_[0] = stoppable(first) ? first : nullptr;
    channels_[1] = stoppable(second) && second != first ? second : nullptr;
    FILE *streams[2] = {channels_[0] != nullptr ? channels_[0]->stream : nullptr,
                        channels_[1] != nullptr ? channels_[1]->stream : nullptr};
    FILE *output = first == &bic->out || second == &bic->out ? bic->out.stream : nullptr;
    pl_break_hold_begin(streams, 2, output);
}

BreakHold::~BreakHold()
{
    end();
}

Channel *BreakHold::end()
{
    if (ended_)
        return nullptr;
    ended_ = true;
    stopped_ = pl_break_hold_end();
    if (!stopped_)
        return nullptr;
    // The session is ending and its output did not take what was written: nothing more needs to
    // reach it, and nothing more written there may wait.
    // (Another thread's write leaves that to the session's thread.)
    if (!leave_failed_ && bic->out.stream != nullptr && std::ferror(bic->out.stream) && pl_break_holds_stopping())
        pl_break_drop_output(bic->out.stream);
    Channel *first = nullptr;
    for (Channel *ch : channels_) {
        if (ch == nullptr || ch->stream == nullptr || !std::ferror(ch->stream))
            continue;
        // A regular file never waits on a reader, and no stop cuts its write: one that failed did so
        // for a reason of its own (a full disk, a size limit), which its writer says.
        if (pl_regular_within(ch->stream) == 0)
            continue;
        if (leave_failed_) {
            mark_stopped(ch->stream);
            continue;
        }
        DiscardChannel(ch);
        if (first == nullptr)
            first = ch;
    }
    if (first == nullptr && !serial_ && !leave_failed_)
        count_stop();   // stopped, but every write went through after all
    return first;
}

void BreakHold::count_unreported()
{
    count_stop();
}

namespace {

// HeldWriteBy, telling in *was_stopped (when given) whether a stop ended the hold, whatever it closed.
Channel *held_write(Channel *first, Channel *second, OnStop on_stop, HeldProducer produce, void *arg,
                    bool *was_stopped)
{
    Channel *stopped = nullptr;
    {
        BreakHold hold(first, second, on_stop == OnStop::Leave);
        for (Channel *ch : {first, second}) {
            if (ch == nullptr || ch->stream == nullptr || (ch == second && second == first))
                continue;
            produce(ch, ch->stream, arg);
        }
        stopped = hold.end();
        if (was_stopped != nullptr)
            *was_stopped = hold.stopped();
    }
    return answer(stopped, on_stop);
}

void flush_stream(Channel *, FILE *stream, void *)
{
    std::fflush(stream);
}

// Calls visit on the output, the log file, the printer and every open file channel.
template <typename Visit>
void each_stream_channel(Visit visit)
{
    for (Channel *ch : {&bic->out, &bic->log, &bic->printer})
        if (ch->stream != nullptr)
            visit(ch);
    for (Symbol *chain : bic->symbols)
        for (Symbol *s = chain; s != nullptr; s = s->next)
            if (s->value.type == T_FILE && s->channel.stream != nullptr)
                visit(&s->channel);
}

}  // namespace

Channel *HeldWriteBy(Channel *first, Channel *second, OnStop on_stop, HeldProducer produce, void *arg)
{
    return held_write(first, second, on_stop, produce, arg, nullptr);
}

void HeldText(Channel *ch, const char *text, size_t length, OnStop on_stop)
{
    if (length == 0)
        return;
    HeldWrite(ch, nullptr, on_stop, [&](Channel *, FILE *stream) {
        std::fwrite(text, 1, length, stream);
        std::fflush(stream);
    });
}

void HeldFlush(Channel *ch, OnStop on_stop)
{
    HeldWrite(ch, nullptr, on_stop, [](Channel *, FILE *stream) { std::fflush(stream); });
}

bool HeldFlushEvery(OnStop on_stop)
{
    bool whole = true;
    each_stream_channel([&](Channel *ch) {
        bool stopped = false;
        held_write(ch, nullptr, on_stop, flush_stream, nullptr, &stopped);
        whole = whole && !stopped;
    });
    return whole;
}

void HeldWriteOutTo(int fd)
{
    if (bic == nullptr)
        return;
    // The library opens files from its own threads too: no channel is closed under this.
    std::lock_guard<std::recursive_mutex> lock(ChannelsLock());
    const bool session = pl_break_on_session_thread();
    each_stream_channel([&](Channel *ch) {
        if (!pl_stream_same_file(ch->stream, fd))
            return;
        Channel *stopped = HeldWriteBy(ch, nullptr, session ? OnStop::Return : OnStop::Leave, flush_stream, nullptr);
        if (stopped != nullptr) {
            SayWriteStopped(stopped);
            // The user stopped the statement that opens: it stops at the fatal break once back.
            if (!pl_break_holds_stopping()) {
                CountBreak();
                CountBreak();
            }
        }
    });
}

void HeldTrace(const char *format, ...)
{
    // What runs is being stopped (the fatal break stands, or the session is ending): its traces go,
    // so that a standard error whose reader does not read cannot hold the stop line by line.
    if (GetBreakCount() >= 2 || pl_break_holds_stopping())
        return;
    char small[512];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length <= 0)
        return;
    std::string large;
    const char *text = small;
    if (size_t(length) >= sizeof small) {
        try {
            large.resize(size_t(length));
        } catch (const std::bad_alloc &) {
            return;   // a trace line is never worth the memory the program needs
        }
        va_start(args, format);
        std::vsnprintf(large.data(), large.size() + 1, format, args);
        va_end(args);
        text = large.c_str();
    }
    trace_line(stderr, text);
}

void SayWriteStopped(const Channel *ch)
{
    // Said from the library's print hook too, where no memory may be needed.
    char line[257];
    WriteErrorMessage(ch, WRITE_STOPPED, line, sizeof line - 1);
    ReplEndLine(&bic->out);
    const size_t length = std::strlen(line);
    line[length] = '\n';
    HeldText(&bic->out, line, length + 1, OnStop::Say);
    bic->out.column = 0;
}

std::recursive_mutex &ChannelsLock()
{
    static std::recursive_mutex lock;
    return lock;
}

bool TakeStoppedMark(FILE *stream)
{
    std::lock_guard<std::recursive_mutex> hold(ChannelsLock());
    for (FILE *&mark : g_stopped_marks) {
        if (mark != nullptr && mark == stream) {
            mark = nullptr;
            return true;
        }
    }
    return false;
}
