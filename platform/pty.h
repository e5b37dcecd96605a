// Pseudo-terminals for the simulated serial devices: the device keeps the master end, the
// program under test opens the slave end as its serial line (through a symbolic link whose name
// stays the same when the line is dropped and made anew).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct PlPty {
    int master = -1;
    int slave_keep = -1;   // keeps the line alive while the program has its port closed
    std::string slave;     // the slave's device path (/dev/pts/N)
    std::string link;      // the stable name of the line, empty when none
};

// Opens a new pseudo-terminal in raw mode; when link is not empty, (re)points that symbolic link
// at the slave. 0 or an errno value (nothing left open then).
int pl_pty_open(PlPty *pty, const std::string &link);
// Closes both ends (the program's open slave sees the line hang up) and removes the link.
void pl_pty_close(PlPty *pty);
// Drops the line (as pl_pty_close) and opens a new one under the same link. 0 or an errno value.
int pl_pty_renew(PlPty *pty);
// Waits at most wait_real_ms (real milliseconds) for bytes from the program and reads up to size
// of them; *got receives the count (0 when none came). 0 or an errno value.
int pl_pty_read(PlPty *pty, void *buffer, size_t size, int wait_real_ms, size_t *got);
// Writes all bytes to the program (waiting while the line's buffer is full, at most 3 s of real
// time). 0 or an errno value.
int pl_pty_write(PlPty *pty, const void *bytes, size_t count);
// Writes what the line's buffer takes now, without waiting (a device that outruns its reader loses
// the rest); *written receives the count. 0 or an errno value.
int pl_pty_write_some(PlPty *pty, const void *bytes, size_t count, size_t *written);

// The line settings the program has put on its end of a pseudo-terminal.
struct PlPtyLine {
    uint32_t baudRate = 0;
    uint8_t dataBits = 8;     // 5 to 8
    uint8_t parity = 0;       // 0 none, 1 odd, 2 even
    bool xonxoff = false;     // XON/XOFF in either direction
};
// Reads them; 0 or an errno value.
int pl_pty_line(const PlPty *pty, PlPtyLine *line);
