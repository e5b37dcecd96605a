// Writing out the file channels, the printer and the log file, each under its own hold.
#include "basic/channel_flush.h"

#include <initializer_list>

#include "basic/bic.h"
#include "basic/channel_io.h"
#include "basic/run_error.h"
#include "basic/symbol.h"

namespace {

// Calls visit on every open stream channel: the file ids' first, then the printer and the log file.
template <typename Visit>
void each_stream_channel(Visit visit)
{
    for (Symbol *chain : bic->symbols)
        for (Symbol *s = chain; s != nullptr; s = s->next)
            if (s->value.type == T_FILE && !s->bound && s->channel.stream != nullptr)
                visit(&s->channel);
    for (Channel *ch : {&bic->printer, &bic->log})
        if (ch->stream != nullptr)
            visit(ch);
}

void flush_channel(Channel *ch)
{
    Channel *stopped = nullptr;
    {
        BreakHold hold(ch);
        std::fflush(ch->stream);
        stopped = hold.end();
    }
    if (stopped != nullptr) {
        char message[256];
        WriteErrorMessage(stopped, WRITE_STOPPED, message, sizeof message);
        ReportError(BE_OPEN, "%s", message);
    }
}

}  // namespace

void FlushChannels()
{
    each_stream_channel(flush_channel);
}

size_t ChannelStreams(FILE **streams, size_t max)
{
    size_t count = 0;
    each_stream_channel([&](Channel *ch) {
        if (count < max)
            streams[count++] = ch->stream;
    });
    return count;
}
