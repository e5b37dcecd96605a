// The one door of every write into the console's own output, the log file, the printer and the file
// channels: writes held against the break, and what a stop of one of them leaves said.
#include "basic/held_write.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "basic/bic.h"
#include "basic/break_count.h"
#include "basic/channel_io.h"
#include "basic/repl_io.h"
#include "basic/run_error.h"
#include "basic/symbol.h"
#include "platform/break_signal.h"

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

Channel *HeldWriteBy(Channel *first, Channel *second, OnStop on_stop, HeldProducer produce, void *arg)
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
    }
    return answer(stopped, on_stop);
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

void HeldFlushEvery(OnStop on_stop)
{
    for (Channel *ch : {&bic->out, &bic->log, &bic->printer})
        HeldFlush(ch, on_stop);
    for (Symbol *chain : bic->symbols)
        for (Symbol *s = chain; s != nullptr; s = s->next)
            if (s->value.type == T_FILE && s->channel.stream != nullptr)
                HeldFlush(&s->channel, on_stop);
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
