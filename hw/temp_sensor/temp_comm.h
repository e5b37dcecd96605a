// The temperature controller of a TFX system (Euro2216e): its serial line, the framed ASCII
// protocol (addressed writes answered by ACK or NAK, polls answered by a checked data frame) and
// the configuration run at power-on.
#pragma once

#include <cstdint>

constexpr int TEMP_STR_MAX_LEN = 256;   // poll texts and received frames hold this many bytes

enum : int32_t { TEMP_MSG_WRITE = 1, TEMP_MSG_POLL = 2 };

// Opens the port at 9600 baud, 7 data bits, even parity (checked), XON/XOFF off; *handle receives
// the handle. ERR_TEMP_SENSOR_COMM on any failure (the port closed again), ERR_NO_MEM when memory ran
// out.
int32_t temp_comm_open(int64_t *handle, const char *port);
// Closes the port in the slot (null slot: nothing); the slot becomes closed.
int32_t temp_comm_close(int64_t *handle);
// Sends the first length characters of text as a write (type 1) or a poll (type 2) and reads the
// answer; a poll copies the polled value back into text (TEMP_STR_MAX_LEN bytes). A closed
// handle does nothing.
int32_t temp_comm_write(int64_t handle, char *text, int32_t length, int32_t type);
// Reads one answer of the type; text (TEMP_STR_MAX_LEN bytes) receives a poll's frame text. An answer,
// and after a NAK the error register's, must come whole within the 10 s its first byte is given
// and hold at most TEMP_STR_MAX_LEN - 1 bytes up to its ETX; a wait that outlasts the port's answer
// time ends on the user's stop with ERR_WEXHAVEN_ABORTED.
int32_t temp_comm_read(int64_t handle, char *text, int32_t type);
// The four parameter writes of the power-on, then 5 s for the controller to settle; the user's stop
// is asked between the writes and during the settle (ERR_WEXHAVEN_ABORTED).
int32_t temp_sensor_configure(int64_t handle);

// ---- internals shared with the tests ----

// The frame that carries text (write: EOT, address, STX, text, ETX, BCC; poll: EOT, address,
// mnemonic, ENQ) into frame (TEMP_STR_MAX_LEN + 16 bytes); its length, or -1 when a write's text
// has no room for its ETX.
int32_t temp_frame(const char *text, int32_t length, int32_t type, uint8_t *frame);
