// Ramp transfer to a serial instrument board in blocks of 512 points, the board's ramp selection,
// and two operations of CAN PIFOC systems: the PIFOC offset chosen from the ramp list and the wait
// until the ramp node is idle.
#pragma once

#include <cstdint>

#include "config/sysinfo.h"
#include "instrument/ramps/ramp_records.h"

constexpr int32_t RR_BLOCK_POINTS = 512;

// Sends the ramp into a slot of a serial board: the load command, the points in blocks of at most 512
// and the completion. A block whose transfer fails (a refused frame is already sent again by the
// exchange) is not sent again on its own, since the board may have stored it: the load is completed,
// the slot deleted and the whole ramp loaded once more, after
// "rr_download_ramp: block %d of %d failed, loading the ramp again". On failure the slot is deleted and
// the first failure returned. ERR_WRONG_INSTR_BOARD off the serial boards.
int32_t rr_download_ramp(sysInfo *si, int32_t slot, const rr_ramp_hdr_t *header, const uint16_t *points);
// Starts the slot when the board is idle; ERR_RAMP_BUSY when a ramp runs.
int32_t rr_select_board_ramp(sysInfo *si, int32_t slot);
// Chooses the PIFOC scan and offset from the first bipolar ('b') or unipolar ('u') ramp of the list and
// writes the offset to the ramp node.
int32_t rr_set_can_pifoc_offset(sysInfo *si);
// Polls the ramp node up to 20 times, 100 ms apart, until it is idle; ERR_RAMP_WAIT_TIMEOUT.
int32_t rr_wait_ramp_ready(sysInfo *si);
