// Pseudo-terminals: posix_openpt, raw mode, a kept slave descriptor and a stable link name.
#include "platform/pty.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/serial_line.h"

namespace {

// Settings that cannot be read leave the terminal as it was, and no failure is reported:
// pl_pty_open goes on either way.
void make_raw(int fd)
{
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return;
    cfmakeraw(&tio);
    // With both at 0 a read on the slave returns at once, empty when nothing has come, until the
    // program sets its own values.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &tio);
}

// Points the link at the target in one step (a new link renamed over the old one).
int relink(const std::string &link, const std::string &target)
{
    std::string tmp = link + ".new";
    // A temporary link left by an earlier run would make symlink fail with EEXIST.
    unlink(tmp.c_str());
    if (symlink(target.c_str(), tmp.c_str()) != 0)
        return errno;
    if (rename(tmp.c_str(), link.c_str()) != 0) {
        int e = errno;
        unlink(tmp.c_str());
        return e;
    }
    return 0;
}

// The link stays, so pl_pty_renew can drop the old line without losing the name. Descriptors go to
// -1, which makes a second call harmless.
void close_ends(PlPty *pty)
{
    if (pty->slave_keep >= 0)
        close(pty->slave_keep);
    if (pty->master >= 0)
        close(pty->master);
    pty->slave_keep = pty->master = -1;
    pty->slave.clear();
}

}  // namespace

int pl_pty_open(PlPty *pty, const std::string &link)
{
    // Ends still open from an earlier use are closed first, so pty must come in initialised: stray
    // descriptor values would be closed here.
    close_ends(pty);
    pty->link = link;
    int m = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m < 0)
        return errno;
    char name[128];
    if (grantpt(m) != 0 || unlockpt(m) != 0 || ptsname_r(m, name, sizeof name) != 0) {
        int e = errno;
        close(m);
        return e;
    }
    // pl_pty_read and pl_pty_write do their waiting in poll and count on EAGAIN from a master that
    // is not ready.
    fcntl(m, F_SETFL, fcntl(m, F_GETFL) | O_NONBLOCK);
    int keep = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (keep < 0) {
        int e = errno;
        close(m);
        return e;
    }
    // Terminal modes belong to the device, not the descriptor, so the program's own open finds the
    // line already raw.
    make_raw(keep);
    pty->master = m;
    pty->slave_keep = keep;
    pty->slave = name;
    if (!link.empty()) {
        int e = relink(link, name);
        if (e != 0) {
            close_ends(pty);
            return e;
        }
    }
    return 0;
}

void pl_pty_close(PlPty *pty)
{
    close_ends(pty);
    if (!pty->link.empty())
        unlink(pty->link.c_str());
    pty->link.clear();
}

// On failure the old line is gone too, but pty keeps its link name, so a later call can try again.
int pl_pty_renew(PlPty *pty)
{
    // The new line takes the name before the old one drops, so that a program which sees the
    // hang-up and opens the name again always reaches the new line.
    PlPty fresh;
    int e = pl_pty_open(&fresh, pty->link);
    close_ends(pty);
    if (e != 0)
        return e;
    *pty = fresh;
    return 0;
}

int pl_pty_read(PlPty *pty, void *buffer, size_t size, int wait_real_ms, size_t *got)
{
    *got = 0;
    if (pty->master < 0)
        return EBADF;
    pollfd pfd{pty->master, POLLIN, 0};
    // A negative wait would make poll block without limit; here it means no wait.
    int ready = poll(&pfd, 1, wait_real_ms < 0 ? 0 : wait_real_ms);
    // An interrupted wait counts as success with no bytes, so the call may return before its time
    // is up.
    if (ready < 0)
        return errno == EINTR ? 0 : errno;
    if (ready == 0)
        return 0;
    ssize_t n = read(pty->master, buffer, size);
    if (n > 0) {
        *got = size_t(n);
        return 0;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return 0;
    // No slave open at the moment (EIO): wait a little instead of spinning.
    poll(nullptr, 0, wait_real_ms < 5 ? wait_real_ms : 5);
    return 0;
}

int pl_pty_write(PlPty *pty, const void *bytes, size_t count)
{
    if (pty->master < 0)
        return EBADF;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    size_t done = 0;
    while (done < count) {
        ssize_t n = write(pty->master, static_cast<const char *>(bytes) + done, count - done);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return errno;
        // Tested only after a write that took nothing: bytes that keep flowing may run past 3 s.
        // On ETIMEDOUT a part may already have been delivered.
        if (std::chrono::steady_clock::now() >= deadline)
            return ETIMEDOUT;
        pollfd pfd{pty->master, POLLOUT, 0};
        poll(&pfd, 1, 10);
    }
    return 0;
}

int pl_pty_write_some(PlPty *pty, const void *bytes, size_t count, size_t *written)
{
    *written = 0;
    if (pty->master < 0)
        return EBADF;
    ssize_t n = write(pty->master, bytes, count);
    if (n < 0)
        return errno == EAGAIN || errno == EINTR ? 0 : errno;
    *written = size_t(n);
    return 0;
}

int pl_pty_line(const PlPty *pty, PlPtyLine *line)
{
    *line = PlPtyLine{};
    struct stat st{};
    if (pty->slave_keep < 0)
        return EBADF;
    if (fstat(pty->slave_keep, &st) != 0)
        return errno;
    PlSerialSettings s{};
    // The kept slave and the program's descriptor share one device number. The recorded block
    // comes first because a pseudo-terminal may refuse a size or parity: 7 bits even, as asked,
    // could read back from termios as 8 bits without parity.
    if (pl_serial_settings_of_device(uint64_t(st.st_rdev), &s)) {
        line->baudRate = s.baudRate;
        line->dataBits = s.dataBits;
        line->parity = s.parity;
        line->xonxoff = s.xonxoffIn || s.xonxoffOut;
        return 0;
    }
    // No line of this process is open on it: termios tells what it can.
    termios tio{};
    if (tcgetattr(pty->slave_keep, &tio) != 0)
        return errno;
    static const struct { speed_t speed; uint32_t baud; } kSpeeds[] = {
        {B150, 150}, {B300, 300}, {B600, 600}, {B1200, 1200}, {B2400, 2400}, {B4800, 4800},
        {B9600, 9600}, {B19200, 19200}, {B38400, 38400}, {B57600, 57600}, {B115200, 115200},
    };
    for (const auto &row : kSpeeds) {
        // A speed outside the table leaves baudRate at 0.
        if (row.speed == cfgetospeed(&tio))
            line->baudRate = row.baud;
    }
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    for (int i = 0; i < 4; ++i) {
        if ((tio.c_cflag & CSIZE) == sizes[i])
            line->dataBits = uint8_t(5 + i);
    }
    // PARODD counts only while PARENB is set.
    line->parity = (tio.c_cflag & PARENB) ? ((tio.c_cflag & PARODD) ? 1 : 2) : 0;
    line->xonxoff = (tio.c_iflag & (IXON | IXOFF)) != 0;
    return 0;
}
