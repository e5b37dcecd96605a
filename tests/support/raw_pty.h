// A pseudo-terminal of the test's own in raw mode, named as a device file a writer may be given: what
// is written to its name is read back unchanged from the master side.
#pragma once

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>

struct RawPty {
    int master = -1;
    int slave = -1;
    std::string name;   // the slave's device name; empty when the terminal could not be made

    RawPty()
    {
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
            return;
        termios raw{};
        char buf[256];
        if (tcgetattr(slave, &raw) != 0)
            return;
        cfmakeraw(&raw);
        if (tcsetattr(slave, TCSANOW, &raw) == 0 && ttyname_r(slave, buf, sizeof buf) == 0)
            name = buf;
    }
    ~RawPty()
    {
        if (slave >= 0)
            close(slave);
        if (master >= 0)
            close(master);
    }
    RawPty(const RawPty &) = delete;
    RawPty &operator=(const RawPty &) = delete;
};
