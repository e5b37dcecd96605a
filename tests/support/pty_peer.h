// A scripted serial device for tests: the far end of a pseudo-terminal whose near end the code
// under test opens as its serial port.
//
//   PtyPeer peer;
//   scratch::Env port("WX_PORT_COM3", peer.device_path());
//   peer.expect("ID?\r").reply("TK-1\r").expect("GO\r").silent(300);
//   peer.start();                     // the script runs on its own thread
//   ... open COM3 and talk to it ...
//   EXPECT_TRUE(peer.finish()) << peer.failures();
//
// Without start(), the same steps can be run on the test's thread with run(), and send() /
// read_some() / read_exactly() talk to the port directly. serve_lines() turns the peer into a
// small device model that answers each received line from a handler until stop().
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <termios.h>
#include <vector>

#include "platform/pty.h"

class PtyPeer {
public:
    PtyPeer();
    ~PtyPeer();
    PtyPeer(const PtyPeer &) = delete;
    PtyPeer &operator=(const PtyPeer &) = delete;

    // False when no pseudo-terminal could be made (the tests then fail with that reason).
    bool ok() const { return pty_.master >= 0; }
    // The device the code under test opens (e.g. /dev/pts/7).
    const char *device_path() const { return pty_.slave.c_str(); }

    // ---- script steps, run in order by run() or start() ----
    // Waits for exactly these bytes (within timeout_ms of real time); a difference or a time-out
    // is a failure and ends the script.
    PtyPeer &expect(const std::string &bytes, int timeout_ms = 3000);
    // Reads one line ended by the terminator (terminator included) and checks it with the predicate.
    PtyPeer &expect_line(char terminator, std::function<bool(const std::string &)> check,
                         int timeout_ms = 3000);
    // Sends these bytes (answers and garbage alike).
    PtyPeer &reply(const std::string &bytes);
    // Sends the bytes one by one with a pause of gap_ms between them.
    PtyPeer &reply_slowly(const std::string &bytes, int gap_ms);
    // Answers nothing for ms; whatever arrives meanwhile is recorded (see received()).
    PtyPeer &silent(int ms);
    // Waits ms before the next step without reading.
    PtyPeer &pause(int ms);
    // Waits until nothing arrives for quiet_ms, recording what came.
    PtyPeer &drain(int quiet_ms = 50);

    // Runs the queued steps on the calling thread; true when all passed.
    bool run();
    // Runs the queued steps on a thread of their own.
    void start();
    // Waits for the script thread (or the serve thread after stop()) to end; true when every
    // step passed.
    bool finish();
    // What went wrong, one line per failure.
    std::string failures() const;

    // ---- a small device model ----
    // Reads lines ended by the terminator and sends what the handler returns (nothing for an empty
    // answer, which stays silent), on a thread, until stop().
    void serve_lines(char terminator, std::function<std::string(const std::string &line)> handler);
    void stop();

    // ---- direct use (not while a script or model runs) ----
    void send(const std::string &bytes);
    // What arrives within timeout_ms, returning as soon as count bytes are there.
    std::string read_exactly(size_t count, int timeout_ms = 3000);
    // What arrives until nothing more comes for quiet_ms.
    std::string read_some(int quiet_ms = 50);

    // The terminal's current settings as the port set them (speed, size, parity, flow control).
    bool terminal_settings(termios *settings) const;
    // Bytes sent that wait in the terminal's input queue for the port to read (the terminal moves
    // what is sent there on a thread of the system's own, a little later).
    size_t queued_for_port() const;

    // Every byte received from the port so far, in order.
    std::string received() const;

    // Bytes in a readable form for messages: printable as is, the rest as \r, \n, \xNN.
    static std::string show(const std::string &bytes);

private:
    struct Step {
        enum Kind { Expect, ExpectLine, Reply, ReplySlowly, Silent, Pause, Drain } kind;
        std::string bytes;
        int ms = 0;
        char terminator = 0;
        std::function<bool(const std::string &)> check;
    };

    bool run_steps();
    // Reads what is there within wait_ms (real time); false at end of file or on error.
    bool pump(int wait_ms);
    void fail(const std::string &what);
    void write_all(const std::string &bytes);

    PlPty pty_;   // its slave end kept open keeps the terminal alive while the port is closed and reopened
    std::vector<Step> steps_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    mutable std::mutex lock_;
    std::string received_;   // every byte received
    size_t consumed_ = 0;    // received_ bytes already taken by expect steps
    std::vector<std::string> failures_;
};
