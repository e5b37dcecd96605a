// Serial ports: open by name (COMn), line settings from a settings text, block transfers under the
// port's time-outs, waiting input, discarding input and closing.
#pragma once

#include <cstdint>

#include "platform/serial_line.h"

// The settings block of a port (baud, data bits, parity, stop bits, flow control, characters).
using sio_state_t = PlSerialSettings;

constexpr int64_t SIO_CLOSED = -1;  // the handle of a closed port

// ---- set-up (library status codes) ----

// Opens the named port ("COM1"...) exclusively; *handle receives the handle, SIO_CLOSED on failure.
// The device of COMn is $WX_PORT_COMn when set, else /dev/ttyS<n-1>; a name starting with '/' is
// taken as the device itself.
int32_t sio_open_port(const char *name, int64_t *handle);
// sio_set_params_flow with XON/XOFF on.
int32_t sio_set_params(int64_t handle, const char *settings);
// Applies "baud,data bits,parity,stop bits" (null: 9600,8,0,1) with the fixed flow-control lines
// and time-outs; flow nonzero: XON/XOFF, else CTS output flow control.
int32_t sio_set_params_flow(int64_t handle, const char *settings, int flow);
int32_t sio_set_baud_rate(int64_t handle, uint32_t baud);
int32_t sio_set_data_bits(int64_t handle, int32_t bits);
int32_t sio_set_parity(int64_t handle, int32_t parity);
int32_t sio_set_xonxoff(int64_t handle);
int32_t sio_clear_xonxoff(int64_t handle);
int32_t sio_get_state(int64_t handle, sio_state_t *state);
int32_t sio_set_state(int64_t handle, const sio_state_t *state);
// Read total time-out in whole seconds.
int32_t sio_get_timeout(int64_t handle, int32_t *seconds);
int32_t sio_set_timeout(int64_t handle, int32_t seconds);
// Stops event reporting, lowers DTR, purges and closes; on success *handle becomes SIO_CLOSED.
int32_t sio_close_port(int64_t *handle);

// ---- transfers: 0 complete, 1 incomplete ----

// Writes count bytes and waits until they have left; *written receives the bytes written.
int32_t sio_send_data(int64_t handle, const void *bytes, int32_t count, int32_t *written);
// Reads up to count bytes under the time-outs; *read receives the bytes read (a short count means
// the time-outs ran out).
int32_t sio_read_data(int64_t handle, void *buffer, int32_t count, int32_t *read);
// Bytes waiting in the input queue; 1 with a count of 0 when the port cannot tell.
int32_t sio_bytes_waiting(int64_t handle, int32_t *count);
// Discards all pending input, also input that keeps arriving until the line has been quiet for
// SIO_CLEAR_QUIET_MS (sio_drain_until_quiet); 1 when a purge failed or the line did not fall quiet.
int32_t sio_clear_buffer(int64_t handle);

// ---- reading a line until it is quiet ----

// The quiet time of a clear.
constexpr int32_t SIO_CLEAR_QUIET_MS = 100;

// How a drain ended.
enum SioDrainEnd : int32_t {
    SIO_DRAIN_QUIET = 0,      // nothing came for the quiet time
    SIO_DRAIN_NOT_QUIET = 1,  // bytes kept coming up to the byte or time limit
    SIO_DRAIN_ABORTED = 2,    // bytes kept coming and the user asked to stop
};

// What a drain read, handed over in the order it came (a line whose device sends lines of its own
// picks out those it must not lose); null: the bytes are dropped.
struct SioDrainSink {
    void (*take)(void *context, const uint8_t *bytes, int32_t count);
    void *context;
};

// Reads input away until nothing has come for quiet_ms (0: until nothing is waiting). For a late
// answer or the rest of a spoilt one, which would otherwise answer the next request. A device that
// keeps sending is given up after 65536 bytes or three quiet times (at least a second): time for a
// late answer and the quiet after it, never the hours a slow stream would take to fill the byte
// limit; and while bytes keep coming the calling thread's abort answer (u_abort_requested) ends it.
// The port's time-outs are put back.
int32_t sio_drain_until_quiet(int64_t handle, int32_t quiet_ms, const SioDrainSink *sink = nullptr);
// A device's answer time: the port's read total time-out in library milliseconds, at least a
// second (also when it cannot be read).
int32_t sio_answer_ms(int64_t handle);
// sio_drain_until_quiet with the device's answer time as the quiet time: for the answer a read gave
// up on, which may still be on its way.
int32_t sio_drain_late_answer(int64_t handle, const SioDrainSink *sink = nullptr);

// ---- reads that keep to a deadline and hear the user's stop ----

// How sio_read_data_until ended.
enum SioReadEnd : int32_t {
    SIO_READ_DONE = 0,     // every byte came
    SIO_READ_SHORT = 1,    // the port's time-outs or the deadline ran out first
    SIO_READ_STOPPED = 2,  // the user asked to stop first
};
constexpr int64_t SIO_NO_DEADLINE = INT64_MAX;

// sio_read_data for an answer that may come slowly: its bytes come under the port's time-outs and
// no later than deadline_ms (library time, pl_clock_ms; SIO_NO_DEADLINE: none), so that a device
// that trickles bytes cannot stretch a read without end. From the library time stop_from_ms on
// (SIO_NO_DEADLINE: never) the calling thread's abort answer (u_abort_requested) is asked while it
// waits, at least every 100 ms of library time and 50 ms of real time: stop_from_ms at the device's
// answer time after the request lets a healthy answer come even while a stop is pending (a clean-up
// after a stop still hears its device), while a slow or trickling one is cut short. *read receives
// the bytes read; the port's time-outs are put back.
int32_t sio_read_data_until(int64_t handle, void *buffer, int32_t count, int32_t *read, int64_t deadline_ms,
                            int64_t stop_from_ms);

// ---- a port taken from every other thread ----

// The calling thread takes the port for good: the session's forced end, switching the instrument off
// beside a main thread that may still wait on the same line. From then on every other thread's wait on
// it ends at once as a stop ends it (a read SIO_READ_STOPPED, a drain SIO_DRAIN_ABORTED), and its
// sends, reads and clears move no byte and its close leaves the port open, so that no two exchanges
// share the line. One port is taken at most, for the rest of the process.
void sio_take_port(int64_t handle);
// Whether the port has been taken by another thread than the calling one.
bool sio_port_taken_from_me(int64_t handle);

// ---- internals shared with the tests ----

// The device path of a port name; false for a name that is no port.
bool sio_device_of(const char *name, char *device, int32_t size);
