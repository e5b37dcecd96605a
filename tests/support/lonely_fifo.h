// A FIFO with nobody at its other end, for the files a user names: opening it to write waits for a
// reader and opening it to read waits for a writer, for ever, unless the open refuses to wait. A
// watchdog ends the test program when a call on it has not come back after ten seconds.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace lonely_fifo {

// Makes the FIFO at path; false when it cannot be made.
inline bool make(const std::string &path)
{
    return mkfifo(path.c_str(), 0600) == 0;
}

// While it lives, a call that waits for ever ends the program (SIGALRM) instead of the test run.
class Watchdog {
public:
    Watchdog() { alarm(10); }
    ~Watchdog() { alarm(0); }
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;
};

}  // namespace lonely_fifo
