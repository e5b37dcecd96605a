// The HDX501 interferometer node, read over CAN or through the motion wrapper: the device text, the
// status check with its printout, and the capture buffer and close functions beside the driver
// entry points of pi_drivers.h.
#pragma once

#include <cstdint>

struct sysInfo;

// chan_id ('1' or '2': the channel read) and chan_select ('1' to '3': the channels checked and
// preset) from posInstrDevice; only the characters asked for (non-null outputs) are checked.
int32_t hdx501_parse_device(const sysInfo *si, uint8_t *chan_id, uint8_t *chan_select);
// The same for the board named in the lines ("HDX501", "QSXHDX501").
int32_t hdx501_parse_channels(const sysInfo *si, const char *board, uint8_t *chan_id, uint8_t *chan_select);
// The same with the QSX lines, and the motion controller's handle (when handle is not null).
int32_t qsx_hdx501_parse_device(const sysInfo *si, uint8_t *chan_id, uint8_t *chan_select, int64_t *handle);
// Whether the node's status word shows no error; with print, the conditions of the channels chosen.
int32_t hdx501_check_status(uint8_t chan_select, uint8_t print, uint8_t *ok);
int32_t qsx_hdx501_check_status(sysInfo *si, uint8_t chan_select, uint8_t print, uint8_t *ok);

int32_t pi_hdx501_read_capture_buffer(sysInfo *si, double air_index, double *mm, int32_t capacity);
int32_t pi_qsx_hdx501_read_capture_buffer(sysInfo *si, double air_index, double *mm, int32_t capacity);
int32_t pi_hdx501_close(sysInfo *si);
int32_t pi_qsx_hdx501_close(sysInfo *si);

// Why a record cannot be read as an interferometer of the kind (no record, another kind, not
// opened), or NO_ERROR.
int32_t hdx501_refuse(const sysInfo *si, int32_t kind);
// Closes an interferometer of the given kind (its buffer freed, the handle closed); the failure line
// names the board ("HDX 501", "QSX HDX 501").
int32_t hdx501_close_kind(sysInfo *si, int32_t kind, const char *board);
// The interferometer's count in millimetres at the air index.
double hdx501_mm(double count, double air_index);
// The printout of a status word with its error bit set, for the channels chosen; board is
// "HDX501" or "QSX HDX501".
void hdx501_print_status(const char *board, uint32_t word, uint8_t chan_select);
