// Serial-line helpers shared by the light attenuator kinds: opening with their line settings,
// sending a text, reading single bytes and finding the number of a reply, and the steps of a
// record's attenuator that both kinds take alike (refusal, close, open, one exchange, homing).
#pragma once

#include <cstdint>
#include <string>

struct sysInfo;

// Longest line accepted from an attenuator; a longer one is garbage, not a reply.
constexpr size_t LLC_SERIAL_MAX_LINE = 256;

// Opens the named port with 9600 baud 8N1 and XON/XOFF off into *handle. On failure the port is
// closed again and the status given; *setup_failed tells whether the baud rate or XON/XOFF
// setting was the failing step.
int32_t llc_serial_open(const char *device, int64_t *handle, bool *setup_failed);
// Closes an open port and marks the handle closed; a handle of 0 (a record never set up) is left
// alone, as it is not a port this code opened.
void llc_serial_close(int64_t *handle);
// Sends the bytes; false when not all left.
bool llc_serial_send(int64_t handle, const std::string &bytes);
// The reading of one reply line of a serial attenuator or position display: its first byte under
// the port's time-outs, the rest within LLC_SERIAL_LINE_MS of it (a line of these devices takes
// milliseconds at their 9600 baud; a device trickling junk would stretch it without end).
constexpr int64_t LLC_SERIAL_LINE_MS = 1000;
struct LlcLineRead {
    int64_t deadline_ms = INT64_MAX;   // set by the line's first byte
};
// Reads one byte of the line under the port's time-outs and the line's deadline; false when none
// came in time, or when the user's stop ended a wait that had lasted a second (a device answering
// at once is heard even while a stop is pending): llc_serial_failure tells which.
bool llc_serial_byte(int64_t handle, char *byte, LlcLineRead *line);
// The status of a failed read: ERR_WEXHAVEN_ABORTED when the user has asked to stop, else code.
int32_t llc_serial_failure(int32_t code);
// The whole number after the first ':' of a line (blanks allowed before it); false when there is
// no ':' or no number that fits 32 bits.
bool llc_serial_number_after_colon(const std::string &line, int32_t *value);

// ---- the record's attenuator of one kind (1 QT300MX, 2 QT300MX_B) ----
// ERR_INVALID_PARAM when the record's llcInstrType is not the kind, or (need_open) its port is closed.
int32_t llc_serial_refuse(const sysInfo *si, int32_t kind, bool need_open);
// Closes the record's port (ERR_INVALID_PARAM for another kind).
int32_t llc_serial_close_kind(sysInfo *si, int32_t kind);
// Closes the record's port and opens it anew with llc_serial_open (ERR_INVALID_PARAM for another
// kind, *setup_failed false then).
int32_t llc_serial_open_kind(sysInfo *si, int32_t kind, bool *setup_failed);
// One command sent and its answer read through the kind's own send and read (the value dropped).
int32_t llc_serial_exchange(sysInfo *si, int32_t kind, const char *command);
// The start-up's homing: "F", and "H" when "F" fails.
int32_t llc_serial_home(sysInfo *si, int32_t kind);
