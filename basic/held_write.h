// The one door of every write into the console's own output, the log file, the printer and the file
// channels: each write held against the break, so that Ctrl-C and the session's end can stop it.
#pragma once

// A Ctrl-C never cuts such a write in half; a write that cannot go on (a reader that stopped reading)
// ends at the user's second Ctrl-C, and every one of them ends once the session is ending. The
// console's own output is never closed by a Ctrl-C (it is the session); at the end, when it does not
// take what is written, it is dropped. tools/check_held_writes refuses a write on those streams
// anywhere else.

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <type_traits>

#include "basic/channel.h"

// What is done when the user (or the session's end) stopped a write that cannot go on. The channel
// has been closed by then, without what it still held.
enum class OnStop {
    Raise,    // in a statement: the fatal break's error, naming the channel
    Say,      // outside one (a prompt, a listing, a report): the output says it, the session goes on
    Return,   // the caller says it: HeldWrite returns the channel
    Leave,    // another thread's write (the library's messages): a channel that failed is left as it
              // is, marked when it was stopped, for the session's thread to report and close
};

// Writes on the streams of one or two channels (null and closed ones are skipped; the second is
// usually the log file that echoes the first) by calling produce(channel, stream) for each, in that
// order, held against the break as above. A producer writes only on the stream it is given and
// flushes it where it must. The channel a stop closed when on_stop is Return, else null.
template <typename Produce>
Channel *HeldWrite(Channel *first, Channel *second, OnStop on_stop, Produce &&produce);

// Writes the text as it is (no column is kept) and flushes it.
void HeldText(Channel *ch, const char *text, size_t length, OnStop on_stop);
inline void HeldText(Channel *ch, const char *text, OnStop on_stop)
{
    HeldText(ch, text, std::strlen(text), on_stop);
}
// Writes out what the channel's stream still holds.
void HeldFlush(Channel *ch, OnStop on_stop);
// Writes out what the output, the log file, the printer and every file channel still hold (before a
// program the console starts writes on the same terminal or files). False when a stop ended any of
// those writes (the user's second Ctrl-C, the session's end): what was to follow them must not start.
bool HeldFlushEvery(OnStop on_stop);
// Writes out what the console's streams that lead to the same file as the descriptor fd hold (the
// output, the printer, the log file, file channels), each held as its writes are: before another
// stream is opened on that descriptor (/dev/stdout, /dev/fd/N), so that what each wrote keeps its
// place. Nothing else is written: a printer or channel whose reader stalls elsewhere is not waited
// on. A stop is said, its channel closed, and its two Ctrl-Cs stop the running statement as the
// fatal break; nothing is raised (the open goes on below the interpreter). Installed as the
// platform's writer of its own descriptors (pl_fopen_set_own_writer).
void HeldWriteOutTo(int fd);
// A trace line of the interpreter's debug options on standard error (printf's format), held as
// every write of the console is: a standard error whose reader does not read holds it only until
// the second Ctrl-C (which then stops the statement as the fatal break) or the session's end; the
// line is dropped then, and so is every trace while the fatal break stands or the session ends.
void HeldTrace(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Says on the output that the channel was closed at the user's stop (its message names it).
void SayWriteStopped(const Channel *ch);

// ---- streams written by other threads ----
// The library writes its messages from its own threads too. The console's channels are closed only
// under this lock, and those writes are made under it: a stream is never closed under another
// thread's write.
std::recursive_mutex &ChannelsLock();
// Whether another thread's write on the stream was stopped (the mark is taken away): its failure is
// the stop's, not the system's.
bool TakeStoppedMark(FILE *stream);

// ---- the hold itself ----
// A write on one or two channels held against the break: for a writer that is not a stream's (a
// serial channel's), and for HeldWrite. The console's own output is held as the output (stopped only
// at the end), the input never.
class BreakHold {
public:
    explicit BreakHold(Channel *first, Channel *second = nullptr, bool leave_failed = false);
    ~BreakHold();
    BreakHold(const BreakHold &) = delete;
    BreakHold &operator=(const BreakHold &) = delete;
    // Ends the hold. When it was stopped, every stream channel of the hold whose write failed is
    // closed without writing what it still held, the output dropped (at the end nothing more needs to
    // reach it), and the first closed channel returned (null: none; the write went on, and the two
    // Ctrl-Cs count as the fatal break). A Ctrl-C during a write that went on counts now. Whether
    // it was stopped at all: stopped(). A serial channel's writer says itself whether it failed:
    // when it did not, count_unreported() counts the Ctrl-Cs.
    Channel *end();
    bool stopped() const { return stopped_; }
    void count_unreported();

private:
    bool serial_ = false;
    bool leave_failed_ = false;
    Channel *channels_[2];
    bool ended_ = false;
    bool stopped_ = false;
};

// ---- below ----
// The untyped form HeldWrite calls.
using HeldProducer = void (*)(Channel *ch, FILE *stream, void *arg);
Channel *HeldWriteBy(Channel *first, Channel *second, OnStop on_stop, HeldProducer produce, void *arg);

template <typename Produce>
Channel *HeldWrite(Channel *first, Channel *second, OnStop on_stop, Produce &&produce)
{
    using Callable = std::remove_reference_t<Produce>;
    return HeldWriteBy(
        first, second, on_stop,
        [](Channel *ch, FILE *stream, void *arg) { (*static_cast<Callable *>(arg))(ch, stream); },
        const_cast<void *>(static_cast<const void *>(&produce)));
}
