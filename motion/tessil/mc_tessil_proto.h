// The Tessil controller's serial line protocol: command frames with their checksum character and
// line feed, the acknowledgement and its retries, reply lines (their checksum, the lines the
// controller sends on its own), the command-code table, and the port's open, close and flush.
#pragma once

#include <cstdint>

struct sysInfo;
struct motionCtrlInfo;

constexpr uint8_t MC_TESSIL_ACK = 0x06;
constexpr uint8_t MC_TESSIL_NAK = 0x15;
// The longest reply line taken (without its line end); a longer one is refused.
constexpr int32_t MC_TESSIL_LINE_MAX = 80;
constexpr int32_t MC_TESSIL_SEND_TRIES = 5;

// What a reply read waits for.
enum : uint32_t {
    MC_TESSIL_WAIT_ACK = 0,     // the acknowledgement of a command
    MC_TESSIL_WAIT_REPLY = 1,   // a reply line of the given code
    MC_TESSIL_WAIT_ASYNC = 2,   // a line the controller sends on its own (EP, EL, RP, RF)
};

// (sum of the bytes modulo 256) & 63, plus 64: a character from '@' to DEL.
uint8_t mc_tessil_checksum(const void *bytes, uint32_t count);
// Frames the command text (its checksum character and a line feed), sends it and waits for the
// acknowledgement, sending it again after each NAK: 0, ERR_MC_SEND_FAILED, ERR_MC_RECV_FAILED after
// the fifth NAK, or the read's code. Emergency-stop and reset lines on the way set *mc_state.
int32_t mc_tessil_send(int64_t *handle, const char *text, uint32_t *mc_state);
// Reads reply lines until one the mode takes. line: MC_TESSIL_LINE_MAX + 1 bytes; it keeps the
// line taken with its checksum character; *length its length (-1 when none was read). code: the
// expected code (mode 1) or the code of the line taken (mode 2), three bytes.
// ERR_MC_RECV_TIMEOUT when a byte does not come within the port's read time-out, ERR_MC_RECV_FAILED
// for an empty, over-long or spoilt line, one the mode does not take, or bytes that keep coming
// without the line the mode takes for a read time-out (at least a second) after the first of them,
// ERR_MC_NAK for a NAK while an acknowledgement is awaited. After every failure but a NAK the line
// is drained (mc_tessil_drain), so that nothing of it answers the next command; ERR_WEXHAVEN_ABORTED
// when the user stopped that drain, ERR_MC_COMM when the line never fell quiet.
int32_t mc_tessil_read_reply(int64_t *handle, char *line, int32_t *length, uint32_t mode, char *code,
                             uint32_t *mc_state);
// The same for a wait that polls for a line that comes when it comes (the answer to FH, the
// controller's own lines): a time-out leaves the line alone, for the line waited for may be on its
// way; a spoilt or unexpected line is drained as above.
int32_t mc_tessil_await_reply(int64_t *handle, char *line, int32_t *length, uint32_t mode, char *code,
                              uint32_t *mc_state);
// Reads the line away until it has been quiet for the port's read time-out (sio_drain_until_quiet):
// for an answer given up on or the rest of a spoilt line. Emergency-stop and reset lines among what
// it reads set *mc_state as the reply reader does. 0, ERR_WEXHAVEN_ABORTED when the user asked to
// stop while the controller kept sending, or ERR_MC_COMM when the line never fell quiet (the drain's
// byte or time limit).
int32_t mc_tessil_drain(int64_t *handle, uint32_t *mc_state);
// The name of the first command code that matches the first two characters, else MC_INVALID_CMD.
const char *mc_tessil_cmd_name(const char *code);

// The lifecycle slots; the open discards what the port holds from before; the flush reads away what
// is pending until the line has been quiet for 100 ms, keeping the emergency-stop and
// reset lines among it (nothing on a line given up, mc_tessil_line_usable).
int32_t mc_open_comm_tessil(sysInfo *si, const char *port, uint8_t initialise, uint8_t option);
int32_t mc_close_comm_tessil(sysInfo *si, motionCtrlInfo *mci);
int32_t mc_flush_tessil(motionCtrlInfo *mci);
