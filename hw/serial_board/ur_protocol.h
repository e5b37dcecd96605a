// The serial instrument-board protocol: opening and closing the board's line, one request and its
// answer ([LEN][CMD][DATA][CKSUM] both ways), refusals, checksum errors and unsolicited reports, the
// retries, and the command tables of the four command sets with their names.
#pragma once

#include <cstdint>

#include "config/sysinfo.h"

// What ur_readQB expects.
enum : int32_t { UR_EXPECT_ACK = 1, UR_EXPECT_DATA = 2, UR_EXPECT_REPORT = 3 };
// Outcomes of a read that ur_writeQB answers by sending the request again.
constexpr int32_t UR_STATUS_CHECKSUM = 254;  // checksum error, or a frame length the board never sends
constexpr int32_t UR_STATUS_REFUSED = 255;   // the board refused the request
// CMD bytes of an acknowledgement and of a refusal.
constexpr uint8_t UR_ACK = 0xFF, UR_REFUSAL = 0xFE;
// Bytes a frame may hold after its LEN byte (LEN is at most 127), and so the size of a reply buffer.
constexpr int32_t UR_FRAME_BYTES = 128;

// One row of a command table: the command's name and the LEN of its request (0: never sent) and of
// its data reply (0: answered by an acknowledgement).
struct UrCommand {
    const char *name;
    uint8_t request_len;
    uint8_t reply_len;
};

// Opens the record's instrDevice at 38400 baud 8N1 without XON/XOFF and adds it to the device table
// as the instrument board; ERR_WRONG_INSTR_BOARD off the serial boards, ERR_NO_MEM when memory ran
// out, ERR_QB_COMM on any other failure.
int32_t ur_initQB(sysInfo *si);
// Removes the board from the device table and closes its port (the handle becomes -1).
int32_t ur_closeQB(si_handle_t *handle);
// Discards the port's pending input (sio_clear_buffer); ERR_QB_COMM when that fails or the board
// does not stop sending.
int32_t ur_clearQB(si_handle_t *handle);
// Reads one frame of the expected kind (at most three frames: unsolicited reports and out-of-place
// answers are passed over). reply receives CMD, DATA and CKSUM (UR_FRAME_BYTES must fit);
// *received the bytes stored. 0, UR_STATUS_CHECKSUM, UR_STATUS_REFUSED or an ERR_ code. A LEN no
// board sends is line noise: the line is drained (UR_STATUS_CHECKSUM; ERR_QB_RECV_FAILED when it
// does not fall quiet, ERR_WEXHAVEN_ABORTED when the user stops that drain). The first byte is
// given 10 s; the user's stop ends that wait once it has outlasted the port's read time-out
// (ERR_WEXHAVEN_ABORTED).
int32_t ur_readQB(si_handle_t *handle, uint8_t *reply, int32_t expected, int32_t *received);
// Sends the request frame (LEN at byte 0, the CMD, the data; the checksum is written at byte
// length unless no_checksum, when the caller has placed every checksum and length is the whole wire
// length) and reads its answer, sending it up to three times. With want_data the reply (CMD echoed,
// DATA, CKSUM) is copied over the frame from byte 0; the frame must hold the larger of request and
// reply. Before every sending, bytes waiting (and the rest of an answer spoilt by a checksum error)
// are read away until the line has been quiet for SIO_CLEAR_QUIET_MS, and so is a line the record
// says was last found never falling quiet (instrLineNoisy): a board that keeps sending gets no
// request (ERR_QB_RECV_FAILED). After a read that timed out, the line is drained until it has been
// quiet for the port's read time-out (sio_answer_ms), so that a late answer is never taken
// for the next request's; a board that never falls quiet ends the exchange with
// ERR_QB_RECV_FAILED, the user's stop during a drain with ERR_WEXHAVEN_ABORTED.
int32_t ur_writeQB(si_handle_t *handle, int32_t length, uint8_t *frame, int32_t want_data, int32_t no_checksum);
// The same exchange for a request whose data the board appends to what it holds (a ramp-data frame):
// sent again only after a refusal, when the board took nothing. An answer spoilt by a checksum error
// may follow a request the board took, which sent again would be stored twice: it ends the exchange
// with ERR_QB_RECV_FAILED.
int32_t ur_writeQB_appended(si_handle_t *handle, int32_t length, uint8_t *frame, int32_t want_data,
                            int32_t no_checksum);
// The calling thread takes the board's line for good (the session's forced end, switching the
// instrument off beside a main thread that may wait on the same line): the exchange of another thread
// that holds the line ends at once, a request of its own that went out leaving its answer owed (the
// next read passes it over), and no other thread sends on the line again (ERR_QB_SEND_FAILED, nothing
// sent). Returns once that exchange has let the line go.
void ur_take_line(si_handle_t handle);
// The name of a command code for the board family of the handle's record (a constant text).
const char *ur_cmd_str(si_handle_t handle, int32_t code);
// The 8-bit sum of count bytes.
uint8_t ur_checksum(const uint8_t *bytes, int32_t count);

// ---- the command tables and the records behind the handles ----

// The row of a code in the command set of a board family, or null (no such code or family).
const UrCommand *ur_command(int32_t board, int32_t code);
// The system record whose instrument port is the handle, or null.
sysInfo *ur_record_of(si_handle_t handle);
// The record's line is opened, closed or cleared: no answer is owed on it any more.
void ur_line_anew(const sysInfo *si);
