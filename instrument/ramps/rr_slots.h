// Ramp selection and the instrument's ramp slots: finding the entry that fits an acquisition, loading
// it into a free or least recently used slot by the path of the board family, gains, start, wait and
// delete, ramp IDs and standard file names.
#pragma once

#include <cstdint>

#include "config/sysinfo.h"
#include "instrument/ramps/ramp_records.h"

constexpr int RR_REASON_SIZE = 160;  // the reason buffer of rr_ramp_matches
constexpr int32_t RR_MAX_GAIN = 4095;
constexpr int32_t RR_DEFAULT_GAIN = 2048;

// The type word of a ramp type ("SWLI", "PMI", "BTW", "FR"; "?" for the others and outside 0..19).
const char *rr_ramp_type_word(int32_t type);

// The first entry that matches (see rr_ramp_matches), or -1 (also without record or list).
int32_t rr_get_ramp_index(sysInfo *si, int32_t rampType, int32_t nBuckets, double scanLen, int32_t rampMux,
                          double cameraRate, int32_t grabSkip);
// 1 when entry index fits: a PMI entry matches type 1; an expectation of 0 or below (-1 for mux and
// grab skip) accepts every value; scan lengths within 1.0, camera rates within 0.1; the board must suit.
// 0 otherwise, with the reason in reason (RR_REASON_SIZE bytes) when one is given.
int32_t rr_ramp_matches(sysInfo *si, int32_t index, int32_t rampType, int32_t nBuckets, double scanLen,
                        int32_t rampMux, double cameraRate, int32_t grabSkip, char *reason);

// The entry whose gain and triple gains a new PMI ramp of nBuckets for the multiplexer takes: the PMI
// entry of that multiplexer (any with rampMux below 0) and board with a gain of 1 to 4095 and a
// triple gain above 0, of the nearest bucket count (the first in list order among equals); -1 when
// there is none.
int32_t rr_nearest_gain_index(sysInfo *si, int32_t nBuckets, int32_t rampMux);

// Slots of the board (0 after a message for an unknown board).
int32_t rr_get_max_num_instr_ramps(sysInfo *si);
// Loads entry index into a free slot, else the slot of the loaded entry started longest ago; nothing is
// sent for an entry already in a slot. Prints "rr_load_ramp failed: %s" on failure. ERR_INVALID_PARAM
// for a board without slots or an entry without the points its board needs.
int32_t rr_load_ramp(sysInfo *si, int32_t index);
// Compares a PI scanner's built-in ramp with what the entry expects (amplitude, velocity).
int32_t rr_check_pi_ramp(sysInfo *si, rampInfo *entry);
// Sets the gain of the selected entry on the board (PZT gains, a reload on Dunlin, CAN channel gains,
// or the wave-monitor sweep), and keeps it in the entry.
int32_t rr_setRampGain(sysInfo *si, int32_t gain);
// Makes the slot of entry index play the entry's own gain (ri.rampGain, which may have been written
// since the slot was filled), through the gain setting rr_setRampGain uses: on a Dunlin the slot is
// loaded again when it was loaded with another gain; on a CAN PZT node the table's channel gains are
// written when they were written for another (or are not known). Nothing is sent when the slot
// plays the entry's gain, for an entry in no slot, and on boards whose gain is no slot's (the
// serial boards' PZT gains, the wave monitor's sweep). Every start of a slot runs it first.
int32_t rr_play_entry_gain(sysInfo *si, int32_t index);
// Scales the slope and clock of a scanning entry and recomputes its update rate and bucket count.
int32_t rr_adjust_ramp_slope(sysInfo *si, int32_t index, double factor);
// The first list entry whose slot is slot, or -1.
int32_t rr_entry_in_slot(const sysInfo *si, int32_t slot);
// Starts the ramp in a slot, or in the slot of a list entry, the entry's gain first in place
// (rr_play_entry_gain).
int32_t rr_ramp_start_slot(sysInfo *si, int32_t slot);
int32_t rr_ramp_start_index(sysInfo *si, int32_t index);
// Deletes the ramp in a slot from a serial board (0 on every other board).
int32_t rr_ramp_delete(sysInfo *si, int32_t slot);
// Polls 20 times a second, up to seconds, until the ramp has ended; ERR_RAMP_WAIT_TIMEOUT;
// ERR_WEXHAVEN_ABORTED when the host asks to stop.
int32_t rr_wait_ramp_done(sysInfo *si, int32_t seconds);
// Gives entry index the lowest ramp ID 0..254 no other entry holds.
int32_t rr_assign_ramp_id(sysInfo *si, int32_t index);
// The standard file name of a header, in a buffer kept until the next call; ERR_INVALID_PARAM (and a
// null name) for a type without one.
int32_t rr_get_std_ramp_filename(const rr_ramp_hdr_t *rh, char **name);
// Writes the list as a ramp configuration file.
int32_t rr_save_ramp_config(sysInfo *si, const char *path);
// A camera rate as a whole number (95 is taken as 100, 145 as 150).
int32_t rr_nominal_camera_rate(double rate);
