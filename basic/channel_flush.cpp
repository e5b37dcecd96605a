// Writing out the printer, the log file and the file channels of one kind, each under its own hold; a
// write that fails is reported there, as its close would have reported it.
#include "basic/channel_flush.h"

#include <cerrno>
#include <initializer_list>

#include "basic/bic.h"
#include "basic/channel_io.h"
#include "basic/held_write.h"
#include "basic/run_error.h"
#include "basic/symbol.h"
#include "platform/files.h"
#include "platform/write_now.h"

namespace {

// Calls visit on every open stream channel of a file id, in the order the symbol table closes them.
template <typename Visit>
void each_file_channel(Visit visit)
{
    for (Symbol *chain : bic->symbols)
        for (Symbol *s = chain; s != nullptr; s = s->next)
            if (s->value.type == T_FILE && !s->bound && s->channel.stream != nullptr)
                visit(&s->channel);
}

// Writes out what the channel holds: 0, or the error number of the write that failed (WRITE_STOPPED
// when the user or the end stopped it). A channel that failed is closed without what it held: its
// failure is said once, here, not again at its close (which could no longer name it).
int flush_channel(Channel *ch)
{
    int err = 0;
    errno = 0;
    if (HeldWrite(ch, nullptr, OnStop::Return, [&err](Channel *, FILE *stream) {
            if (std::fflush(stream) != 0 || std::ferror(stream))
                err = errno != 0 ? errno : EIO;
        }) != nullptr)
        return WRITE_STOPPED;   // closed by the hold
    if (err != 0)
        DiscardChannel(ch);
    return err;
}

// A stream that does not wait on a reader: a regular file (one that cannot be examined is taken for
// one: nothing is known that could hold it).
bool on_disk(FILE *stream)
{
    PlFileInfo info{};
    return !pl_stream_info(stream, info) || info.is_regular;
}

bool of_kind(const Channel *ch, ChannelKind kind)
{
    return ch->stream != nullptr && on_disk(ch->stream) == (kind == ChannelKind::OnDisk);
}

// Says the failure now, or keeps its message for later (its channel may be closed by then).
void report(const Channel *ch, int err, FlushFailures *later)
{
    if (later != nullptr) {
        if (later->count < FlushFailures::kMax) {
            char *message = later->messages[later->count++];
            WriteErrorMessage(ch, err, message, sizeof later->messages[0]);
        }
        return;
    }
    char message[256];
    WriteErrorMessage(ch, err, message, sizeof message);
    ReportError(BE_OPEN, "%s", message);
}

}  // namespace

void FlushChannels(ChannelKind kind, FlushFailures *later)
{
    // The printer and the log file each say their failure, and of the file channels the first that
    // failed, as their closing does (the workspace's, then the symbol table's).
    for (Channel *ch : {&bic->printer, &bic->log})
        if (of_kind(ch, kind))
            if (const int err = flush_channel(ch))
                report(ch, err, later);
    bool said = false;
    each_file_channel([&said, kind, later](Channel *ch) {
        if (!of_kind(ch, kind))
            return;
        if (const int err = flush_channel(ch); err != 0 && !said) {
            said = true;
            report(ch, err, later);   // its symbol still names it, closed
        }
    });
}

void SayFlushFailures(FlushFailures &failures)
{
    for (int i = 0; i < failures.count; ++i)
        ReportError(BE_OPEN, "%s", failures.messages[i]);
    failures.count = 0;
}

void WriteOutChannelsNow()
{
    each_file_channel([](Channel *ch) { pl_stream_write_out_now(ch->stream); });
    for (Channel *ch : {&bic->printer, &bic->log, &bic->out})
        pl_stream_write_out_now(ch->stream);
}
