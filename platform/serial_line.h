// Serial lines on termios: exclusive open, a line-settings block and time-outs kept per line,
// reads and writes bounded by those time-outs (built with poll), queue counts and purges.
#pragma once

#include <cstddef>
#include <cstdint>

// The settings block of a line: what the port is set to, including the fields termios cannot
// hold (they are kept with the line and read back as written).
struct PlSerialSettings {
    uint32_t baudRate;     // 150 ... 115200
    uint8_t dataBits;      // 5 to 8
    uint8_t parity;        // 0 none, 1 odd, 2 even
    uint8_t stopBits;      // 0 one, 1 one and a half, 2 two
    uint8_t binary;        // always 1 on this host
    uint8_t parityCheck;   // received bytes are checked
    uint8_t ctsFlow;       // output waits for CTS
    uint8_t dtrControl;    // 0 disabled, 1 enabled, 2 handshake
    uint8_t rtsControl;    // 0 disabled, 1 enabled, 2 handshake, 3 toggle
    uint8_t xonxoffOut;    // output stops on XOFF
    uint8_t xonxoffIn;     // XOFF is sent when the input queue fills
    uint8_t abortOnError;  // transfers stop on a line error
    uint8_t xonChar;
    uint8_t xoffChar;
    uint16_t xonLimit;     // bytes
    uint16_t xoffLimit;    // bytes
};

// Time-outs of a line in library milliseconds (platform/clock.h). Reads end when the count is
// complete, when the total (multiplier x count + constant, both 0: none) has passed, or when
// interval ms pass after a received byte without another (0: no interval limit).
struct PlSerialTimeouts {
    uint32_t readInterval;
    uint32_t readTotalMultiplier;
    uint32_t readTotalConstant;
    uint32_t writeTotalMultiplier;
    uint32_t writeTotalConstant;
};

// Opens the device for reading and writing, exclusively, in raw mode; the descriptor goes to *fd
// (-1 on failure). 0 or an errno value (ENOTTY for a file that is not a terminal, EBUSY when
// another open holds it, ENOMEM when memory ran out).
int pl_serial_open(const char *device, int64_t *fd);
// Releases the line and closes the descriptor; 0 or an errno value.
int pl_serial_close(int64_t fd);
// Whole settings block; 0 or an errno value (EBADF for a descriptor that is not an open line).
int pl_serial_get_settings(int64_t fd, PlSerialSettings *settings);
// Applies a settings block; EINVAL for a value the line cannot take (nothing is changed then).
int pl_serial_set_settings(int64_t fd, const PlSerialSettings *settings);
int pl_serial_get_timeouts(int64_t fd, PlSerialTimeouts *timeouts);
int pl_serial_set_timeouts(int64_t fd, const PlSerialTimeouts *timeouts);
// Raises or lowers DTR; lines without modem control (pseudo-terminals) report ENOTTY or EINVAL.
int pl_serial_set_dtr(int64_t fd, bool raised);
// Reads up to count bytes under the read time-outs; *got receives the bytes read. 0, or an errno
// value when the line failed (what was read before still counts).
int pl_serial_read(int64_t fd, void *buffer, size_t count, size_t *got);
// Writes the bytes under the write time-outs; *written receives the bytes written. 0, ETIMEDOUT
// when the time-out ended the write, or the errno value of a failure.
int pl_serial_write(int64_t fd, const void *bytes, size_t count, size_t *written);
// Waits until the output queue is empty; ETIMEDOUT when it stops shrinking for the write
// total time-out constant (at least 1000 ms), so that a line held by XOFF cannot hang the caller.
int pl_serial_wait_sent(int64_t fd);
// Bytes waiting in the input queue.
int pl_serial_in_queue(int64_t fd, size_t *count);
// Discards both queues.
int pl_serial_purge(int64_t fd);
// The settings block of the open line on the character device rdev (a pseudo-terminal keeps only
// 8 bits without parity in termios, so its peer learns what the program asked for here); false
// when no line of this process is open on it.
bool pl_serial_settings_of_device(uint64_t rdev, PlSerialSettings *settings);
