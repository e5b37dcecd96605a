// Input and output channels of the interpreter: a stream, a serial port, or neither.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int64_t CHANNEL_NO_PORT = -1;  // port handle of a channel without a serial port

struct Channel {
    FILE *stream;     // file stream, or null
    int64_t port;     // serial port handle, CHANNEL_NO_PORT when none
    uint32_t column;  // characters written since the last line end
    // A serial channel's last line ended with a CR: a LF that comes straight after it, in this read or
    // a later one, is the rest of that CR LF and not an empty line of its own.
    bool lf_after_cr = false;
};

// A channel is open when it has a stream or a serial port.
inline bool ChannelIsOpen(const Channel *ch)
{
    return ch->stream != nullptr || ch->port != CHANNEL_NO_PORT;
}
