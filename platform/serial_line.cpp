// Serial lines on termios, with the settings block and time-outs of each open line kept here.
#include "platform/serial_line.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>
#include <unordered_map>

#include "platform/break_signal.h"
#include "platform/clock.h"

namespace {

// What the host keeps of one open line beside its descriptor.
struct LineState {
    // Holds what was asked for, which can differ from the termios state on a pseudo-terminal (see
    // apply).
    PlSerialSettings settings;
    PlSerialTimeouts timeouts;
};

// Keyed by descriptor. An entry lives from a successful pl_serial_open until pl_serial_close, and
// the map is touched only with the lock held.
struct LineTable {
    std::mutex lock;
    std::unordered_map<int, LineState> lines;
};

LineTable &table()
{
    // Made in place, never destroyed (lines may be closed during exit), and never on the heap: looking
    // a line up takes no memory.
    alignas(LineTable) static unsigned char room[sizeof(LineTable)];
    static LineTable *t = new (room) LineTable;
    return *t;
}

// Guards the casts to int, which would drop the high bits: 4294967299 would otherwise pass for
// descriptor 3.
bool valid_fd(int64_t fd)
{
    return fd >= 0 && fd <= INT32_MAX;
}

// Copies the state of an open line; false when the descriptor is not one.
bool find_line(int64_t fd, LineState *state)
{
    if (!valid_fd(fd))
        return false;
    LineTable &t = table();
    // Callers get a copy, so a read or write can wait for long without the lock; time-outs changed
    // meanwhile count from the next call.
    std::lock_guard<std::mutex> hold(t.lock);
    auto it = t.lines.find(int(fd));
    if (it == t.lines.end())
        return false;
    *state = it->second;
    return true;
}

struct BaudRow {
    uint32_t baud;
    speed_t speed;
};

constexpr BaudRow kBauds[] = {
    {150, B150},     {300, B300},     {600, B600},     {1200, B1200},   {2400, B2400},   {4800, B4800},
    {9600, B9600},   {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
};

// Exact matches only: 14400 is refused, and to_termios fails with it.
bool speed_of(uint32_t baud, speed_t *speed)
{
    for (const BaudRow &row : kBauds) {
        if (row.baud == baud) {
            *speed = row.speed;
            return true;
        }
    }
    return false;
}

// The fallback to 9600 gives pl_serial_open a rate that to_termios accepts, whatever speed the
// line had.
uint32_t baud_of(speed_t speed)
{
    for (const BaudRow &row : kBauds) {
        if (row.speed == speed)
            return row.baud;
    }
    return 9600;
}

// The termios form of a settings block; false for a value the line cannot take.
bool to_termios(const PlSerialSettings &s, termios *tio)
{
    speed_t speed;
    // All checks come before the first change, so a refused block leaves *tio untouched. The range
    // of dataBits also guards the index into sizes below: 7 picks sizes[2], CS7.
    if (!speed_of(s.baudRate, &speed) || s.dataBits < 5 || s.dataBits > 8 || s.parity > 2 || s.stopBits > 2)
        return false;
    // Everything the block decides is cleared first and then set again; the input, output and
    // local flags cleared here would alter, echo or interpret bytes on their way.
    tio->c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
    tio->c_oflag &= ~tcflag_t(OPOST);
    tio->c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio->c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    // CLOCAL makes the line ignore the modem's carrier; CREAD turns the receiver on.
    tio->c_cflag |= CREAD | CLOCAL;
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    tio->c_cflag |= sizes[s.dataBits - 5];
    if (s.parity != 0) {
        tio->c_cflag |= PARENB;
        if (s.parity == 1)
            tio->c_cflag |= PARODD;
    }
    if (s.parityCheck)
        tio->c_iflag |= INPCK;
    // One and a half stop bits exist only with 5 data bits, where the hardware makes them of CSTOPB.
    if (s.stopBits != 0)
        tio->c_cflag |= CSTOPB;
    if (s.ctsFlow)
        tio->c_cflag |= CRTSCTS;
    // IXON lets the far end's stop character hold our output; IXOFF sends stop and start
    // characters to the far end as our input fills and drains.
    if (s.xonxoffOut)
        tio->c_iflag |= IXON;
    if (s.xonxoffIn)
        tio->c_iflag |= IXOFF;
    tio->c_cc[VSTART] = cc_t(s.xonChar);
    tio->c_cc[VSTOP] = cc_t(s.xoffChar);
    // The driver adds no wait of its own; pl_serial_read waits in poll, under the line's
    // time-outs.
    tio->c_cc[VMIN] = 0;
    tio->c_cc[VTIME] = 0;
    cfsetispeed(tio, speed);
    cfsetospeed(tio, speed);
    return true;
}

// Real milliseconds left until a library-time deadline, for poll (at least 1 while time is left).
int poll_wait(int64_t deadline)
{
    int64_t left = deadline - pl_clock_ms();
    // Callers take 0 as the deadline having passed.
    if (left <= 0)
        return 0;
    int64_t real = pl_real_ms(left);
    // Longer waits are cut to a minute: with 90000 real ms left poll gets 60000, and the caller's
    // loop then works out the rest.
    return real > 60000 ? 60000 : int(real);
}

constexpr int64_t kNoDeadline = INT64_MAX;

// A pseudo-terminal (the simulated devices' lines) always carries 8 bits without parity.
bool is_pseudo_terminal(int fd)
{
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    unsigned m = major(st.st_rdev);
    // Linux gives the slaves of Unix 98 pseudo-terminals the major numbers 136 to 143.
    return m >= 136 && m <= 143;
}

// Applies the termios form; a pseudo-terminal keeps its own character size and parity, and the
// settings block still records what was asked.
int apply(int fd, termios *tio)
{
    if (tcsetattr(fd, TCSANOW, tio) == 0)
        return 0;
    int e = errno;
    termios now{};
    if (e != EINVAL || !is_pseudo_terminal(fd) || tcgetattr(fd, &now) != 0)
        return e;
    const tcflag_t fixed = CSIZE | PARENB | PARODD;
    // Asked for 7 bits even on a terminal now at 8 bits without parity, the second try keeps CS8
    // and no parity but still carries the speed and flow control.
    tio->c_cflag = (tio->c_cflag & ~fixed) | (now.c_cflag & fixed);
    return tcsetattr(fd, TCSANOW, tio) == 0 ? 0 : errno;
}

}  // namespace

int pl_serial_open(const char *device, int64_t *fd)
{
    *fd = -1;
    if (device == nullptr || device[0] == '\0')
        return ENOENT;
    // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the line from
    // becoming the controlling terminal.
    int d = open(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (d < 0)
        return errno;
    termios tio{};
    if (!isatty(d) || tcgetattr(d, &tio) != 0) {
        close(d);
        return ENOTTY;
    }
    // Locked before any setting changes, so a second opener gets EBUSY without disturbing the
    // holder's line.
    if (flock(d, LOCK_EX | LOCK_NB) != 0) {
        int e = errno == EWOULDBLOCK ? EBUSY : errno;
        close(d);
        return e;
    }
    ioctl(d, TIOCEXCL);  // keeps other opens out where the host supports it

    LineState state{};
    PlSerialSettings &s = state.settings;
    // Speed, character size, parity and stop bits start from what the line already has; applying
    // the block below still switches it to raw bytes.
    s.baudRate = baud_of(cfgetospeed(&tio));
    switch (tio.c_cflag & CSIZE) {
    case CS5: s.dataBits = 5; break;
    case CS6: s.dataBits = 6; break;
    case CS7: s.dataBits = 7; break;
    default: s.dataBits = 8; break;
    }
    s.parity = (tio.c_cflag & PARENB) == 0 ? 0 : (tio.c_cflag & PARODD) != 0 ? 1 : 2;
    s.stopBits = (tio.c_cflag & CSTOPB) != 0 ? 2 : 0;
    s.binary = 1;
    s.dtrControl = 1;
    s.rtsControl = 1;
    s.xonChar = 17;
    s.xoffChar = 19;
    s.xonLimit = 2048;
    s.xoffLimit = 512;
    int e = to_termios(s, &tio) ? apply(d, &tio) : EINVAL;
    if (e != 0) {
        // Exclusive mode sits on the terminal, not on this descriptor, and would outlast the close
        // while another descriptor, such as a kept slave, holds the terminal open.
        ioctl(d, TIOCNXCL);
        close(d);
        return e;
    }
    try {
        LineTable &t = table();
        std::lock_guard<std::mutex> hold(t.lock);
        t.lines[d] = state;
    } catch (const std::bad_alloc &) {
        // No room to remember the line: it is closed again, not left open and locked to nobody.
        ioctl(d, TIOCNXCL);
        close(d);
        return ENOMEM;
    }
    *fd = d;
    return 0;
}

int pl_serial_close(int64_t fd)
{
    if (!valid_fd(fd))
        return EBADF;
    {
        LineTable &t = table();
        std::lock_guard<std::mutex> hold(t.lock);
        // The entry goes before the descriptor is closed: once closed, its number may be given to
        // another thread's open, whose new entry would be erased instead. A descriptor not in the
        // table is never closed here.
        if (t.lines.erase(int(fd)) == 0)
            return EBADF;
    }
    ioctl(int(fd), TIOCNXCL);
    // On Linux the descriptor is released even when close reports EINTR, so that counts as closed.
    if (close(int(fd)) != 0 && errno != EINTR)
        return errno;
    return 0;
}

int pl_serial_get_settings(int64_t fd, PlSerialSettings *settings)
{
    LineState state;
    termios tio{};
    // tcgetattr only proves that the terminal still answers; the values returned are the recorded
    // ones.
    if (!find_line(fd, &state) || tcgetattr(int(fd), &tio) != 0)
        return EBADF;
    *settings = state.settings;
    return 0;
}

int pl_serial_set_settings(int64_t fd, const PlSerialSettings *settings)
{
    LineState state;
    termios tio{};
    if (!find_line(fd, &state) || tcgetattr(int(fd), &tio) != 0)
        return EBADF;
    if (!to_termios(*settings, &tio))
        return EINVAL;
    // Applied first and recorded after, so a refused change leaves the old block in place.
    int e = apply(int(fd), &tio);
    if (e != 0)
        return e;
    LineTable &t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    auto it = t.lines.find(int(fd));
    // Another thread may have closed the line since find_line, as the lock was not held in
    // between.
    if (it == t.lines.end())
        return EBADF;
    it->second.settings = *settings;
    it->second.settings.binary = 1;
    return 0;
}

int pl_serial_get_timeouts(int64_t fd, PlSerialTimeouts *timeouts)
{
    LineState state;
    if (!find_line(fd, &state))
        return EBADF;
    *timeouts = state.timeouts;
    return 0;
}

int pl_serial_set_timeouts(int64_t fd, const PlSerialTimeouts *timeouts)
{
    if (!valid_fd(fd))
        return EBADF;
    LineTable &t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    auto it = t.lines.find(int(fd));
    if (it == t.lines.end())
        return EBADF;
    it->second.timeouts = *timeouts;
    return 0;
}

int pl_serial_set_dtr(int64_t fd, bool raised)
{
    if (!valid_fd(fd))
        return EBADF;
    int bits = TIOCM_DTR;
    // TIOCMBIS and TIOCMBIC change only the bits given, so RTS keeps its state.
    if (ioctl(int(fd), raised ? TIOCMBIS : TIOCMBIC, &bits) != 0)
        return errno;
    return 0;
}

// Running out of time is no error: the result is 0 with *got below count, so the caller must
// compare the two.
int pl_serial_read(int64_t fd, void *buffer, size_t count, size_t *got)
{
    *got = 0;
    LineState state;
    if (!find_line(fd, &state))
        return EBADF;
    const PlSerialTimeouts &to = state.timeouts;
    int64_t start = pl_clock_ms();
    // With multiplier 2, count 100 and constant 50 the whole read has 250 ms; a total of 0 means
    // no limit.
    int64_t total = int64_t(to.readTotalMultiplier) * int64_t(count) + int64_t(to.readTotalConstant);
    int64_t total_deadline = total > 0 ? start + total : kNoDeadline;
    int64_t last_byte = 0;
    auto *out = static_cast<unsigned char *>(buffer);
    while (*got < count) {
        int64_t deadline = total_deadline;
        // The gap limit starts with the first byte. With the total ending at 250, the last bytes
        // at 100 and an interval of 20, the deadline is 120.
        if (*got > 0 && to.readInterval > 0 && last_byte + to.readInterval < deadline)
            deadline = last_byte + to.readInterval;
        int wait = deadline == kNoDeadline ? 60000 : poll_wait(deadline);
        if (deadline != kNoDeadline && wait == 0)
            return 0;
        pollfd pfd{int(fd), POLLIN, 0};
        int ready = poll(&pfd, 1, wait);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // Only the deadline test above decides that time is up, since poll may have been given a
        // shortened wait.
        if (ready == 0)
            continue;
        ssize_t n = ::read(int(fd), out + *got, count - *got);
        if (n > 0) {
            *got += size_t(n);
            last_byte = pl_clock_ms();
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        // A line that hung up (the far end of a pseudo-terminal closed) or failed.
        return n == 0 ? EIO : errno;
    }
    return 0;
}

int pl_serial_write(int64_t fd, const void *bytes, size_t count, size_t *written)
{
    *written = 0;
    LineState state;
    if (!find_line(fd, &state))
        return EBADF;
    const PlSerialTimeouts &to = state.timeouts;
    int64_t total = int64_t(to.writeTotalMultiplier) * int64_t(count) + int64_t(to.writeTotalConstant);
    int64_t deadline = total > 0 ? pl_clock_ms() + total : kNoDeadline;
    const auto *in = static_cast<const unsigned char *>(bytes);
    while (*written < count) {
        // A line that does not take the bytes (flow control held, a peer that does not read) holds a
        // write only until the user stops it.
        if (pl_break_hold_stopped())
            return ECANCELED;
        int wait = deadline == kNoDeadline ? 60000 : poll_wait(deadline);
        // Unlike a read, a write that runs out of time fails; *written still tells how much the
        // line took.
        if (deadline != kNoDeadline && wait == 0)
            return ETIMEDOUT;
        pollfd pfd{int(fd), POLLOUT, 0};
        int ready = poll(&pfd, 1, wait);
        if (ready < 0) {
            // Going round again after a signal reaches the test for the user's stop at once.
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (ready == 0)
            continue;
        // When POLLOUT is set as well, the write is tried and reports its own error.
        if ((pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 && (pfd.revents & POLLOUT) == 0)
            return EIO;
        ssize_t n = ::write(int(fd), in + *written, count - *written);
        if (n > 0) {
            *written += size_t(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        return n == 0 ? EIO : errno;
    }
    return 0;
}

int pl_serial_wait_sent(int64_t fd)
{
    LineState state;
    if (!find_line(fd, &state))
        return EBADF;
    // The limit is on standing still, not on the whole wait: a constant of 500 gives 1000 ms, one
    // of 3000 gives 3000.
    int64_t stall = state.timeouts.writeTotalConstant < 1000 ? 1000 : state.timeouts.writeTotalConstant;
    int pending = -1;
    int64_t since = pl_clock_ms();
    for (;;) {
        int now_pending = 0;
        if (ioctl(int(fd), TIOCOUTQ, &now_pending) != 0)
            return errno;
        if (now_pending <= 0)
            return 0;
        if (pl_break_hold_stopped())
            return ECANCELED;
        // Only a shrinking queue restarts the clock: 300 to 200 bytes does, while bytes added by
        // another writer do not.
        if (pending < 0 || now_pending < pending) {
            pending = now_pending;
            since = pl_clock_ms();
        } else if (pl_clock_ms() - since >= stall) {
            return ETIMEDOUT;
        }
        poll(nullptr, 0, 1);
    }
}

int pl_serial_in_queue(int64_t fd, size_t *count)
{
    *count = 0;
    if (!valid_fd(fd))
        return EBADF;
    int n = 0;
    if (ioctl(int(fd), FIONREAD, &n) != 0)
        return errno;
    *count = n > 0 ? size_t(n) : 0;
    return 0;
}

int pl_serial_purge(int64_t fd)
{
    if (!valid_fd(fd))
        return EBADF;
    // Drops both what was received but not read and what was written but not sent.
    if (tcflush(int(fd), TCIOFLUSH) != 0)
        return errno;
    return 0;
}

bool pl_serial_settings_of_device(uint64_t rdev, PlSerialSettings *settings)
{
    LineTable &t = table();
    // pl_serial_close erases an entry under this lock before closing its descriptor, so holding it
    // through the loop keeps that call from closing a descriptor between its lookup and fstat.
    std::lock_guard<std::mutex> hold(t.lock);
    for (const auto &[fd, state] : t.lines) {
        struct stat st{};
        if (fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && uint64_t(st.st_rdev) == rdev) {
            *settings = state.settings;
            return true;
        }
    }
    return false;
}
