// Input and output channels of the interpreter: a stream, a serial port, or neither.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int64_t CHANNEL_NO_PORT = -1;  // port handle of a channel without a serial port

// What the bytes straight after a serial channel's last line may still owe that line, in the next read
// or a later one: they end it, and are no empty line of their own.
enum : uint8_t {
    SERIAL_OWES_NOTHING = 0,
    SERIAL_OWES_LF = 1,        // the line ended with a CR: a LF is the rest of its CR LF
    SERIAL_OWES_LINE_END = 2,  // the line filled the buffer: a CR, a LF or a CR LF is its end
};

struct Channel {
    FILE *stream;     // file stream, or null
    int64_t port;     // serial port handle, CHANNEL_NO_PORT when none
    uint32_t column;  // characters written since the last line end
    uint8_t serial_owes = SERIAL_OWES_NOTHING;  // SERIAL_OWES_*: of the port's last line only
};

// A channel is open when it has a stream or a serial port.
inline bool ChannelIsOpen(const Channel *ch)
{
    return ch->stream != nullptr || ch->port != CHANNEL_NO_PORT;
}
