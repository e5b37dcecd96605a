// Writing out what the channels hold at the session's end: what goes to the disk before anything
// that waits on the outside, what waits on a reader only once the instrument is off.
#pragma once

// Which of the channels' streams a write-out takes.
enum class ChannelKind {
    OnDisk,       // regular files: they wait on nobody
    OnAReader,    // FIFOs, pipes, terminals, devices: a reader that does not read holds them
};

// Writes out those of the printer, the log file and the file channels (not the console's own output)
// whose stream is of that kind. Each write is held against the break as any channel write is: one
// whose reader does not read ends at the user's stop or the end's. A channel whose write failed (a
// full disk, a stop) is closed without what it held and its failure reported now, as its closing
// would have reported it: the printer's and the log file's each, the first of the file channels'.
// Takes no memory. Given `later`, the failures are kept there instead, to be said by
// SayFlushFailures: the end says them once the instrument is off, since saying them waits on the
// console's own output and its reader.
struct FlushFailures {
    static constexpr int kMax = 3;   // the printer's, the log file's, the first file channel's
    char messages[kMax][256];
    int count = 0;
};
void FlushChannels(ChannelKind kind, FlushFailures *later = nullptr);
// Says the failures a write-out kept, as it would have said them, and forgets them.
void SayFlushFailures(FlushFailures &failures);
// Writes out what the output, the printer, the log file and every file channel hold as far as each
// takes it at once (a regular file wholly; a pipe, FIFO or terminal without waiting on its reader):
// for a process that ends at once, with no orderly end to write them out. Takes no memory.
void WriteOutChannelsNow();
