// The wave monitor's serial line: opening and closing its port, sending a command ended by a carriage
// return, and reading the four kinds of reply (acknowledgement, fixed bytes, bytes and an
// acknowledgement, a counted block and an acknowledgement).
#pragma once

#include <cstdint>

#include "config/sysinfo.h"

constexpr uint8_t WM_ACK = 0x06;
constexpr uint8_t WM_NAK = 0x15;

// Reply kinds of wm_comm_read.
enum : int32_t {
    WM_RESP_ACK = 1,            // one byte: ACK or NAK
    WM_RESP_READ = 2,           // exactly length bytes
    WM_RESP_READ_ACK = 3,       // length bytes, then ACK or NAK
    WM_RESP_SIZE_READ_ACK = 4,  // a 4-byte little-endian count N, N x elem_size + length bytes, ACK or NAK
};

constexpr double WM_DEFAULT_TIMEOUT_S = 10.0;  // first byte of a reply when the caller gives none

// Opens the record's wmDevice into wmHandle (115200 baud, no parity, no XON/XOFF).
int32_t wm_comm_open(sysInfo *si);
// Opens a named port into *handle; any failure prints its line, leaves the port closed and gives
// ERR_WM_COMM (ERR_NO_MEM when memory ran out).
int32_t wm_comm_open_fd(si_handle_t *handle, const char *name);
// Closes an open port (nothing for a closed one).
int32_t wm_comm_close(si_handle_t *handle);
// Discards pending input (sio_clear_buffer); ERR_WM_COMM when the line does not fall quiet.
int32_t wm_flush_inp(si_handle_t handle);
// Sends the text, then the carriage return as a second write; a closed handle does nothing.
int32_t wm_comm_write(si_handle_t handle, const char *text);
// Reads one reply of a kind into reply (capacity reply_size bytes). A kind-4 reply stores its 4-byte
// count first, then the data; a reply that would not fit gives ERR_WM_READ. The first byte waits
// timeout_s (WM_DEFAULT_TIMEOUT_S when 0 or less; the user's stop ends that wait once it has
// outlasted the monitor's answer time, ERR_WEXHAVEN_ABORTED), the rest the port's own time-out, all
// of them within the monitor's answer time after the first (a monitor trickling bytes is given up
// on). On failure the
// reply is emptied and a time-stamped line with the detail is printed; after every failure but a NAK
// the line is read until it has been quiet for the monitor's answer time (sio_drain_late_answer), so
// that the rest of the reply, or a reply that came late, does not answer the next command
// (ERR_WEXHAVEN_ABORTED when the user stopped that while the monitor kept sending).
int32_t wm_comm_read(si_handle_t handle, void *reply, int32_t reply_size, int32_t length, int32_t elem_size,
                     int32_t kind, double timeout_s);
// wm_comm_write, then wm_comm_read; a failed read prints the command it answered.
int32_t wm_comm_write_rd(si_handle_t handle, const char *text, void *reply, int32_t reply_size, int32_t length,
                         int32_t elem_size, int32_t kind, double timeout_s);
// True when input waits on the port (a reply has begun to arrive).
bool wm_input_waiting(si_handle_t handle);
