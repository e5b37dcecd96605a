// The ramp registry: building a system's ramp list from the ramp configuration file or the ramps
// directory, the checks a ramp must pass to belong to the instrument, and the values derived for
// each entry (duration, usable scan length, offset-crossing time, scan direction).
#pragma once

#include <cstdint>

#include "config/sysinfo.h"
#include "instrument/ramps/ramp_records.h"
#include "instrument/ramps/rr_config.h"

constexpr int32_t RR_RECONCILED_SLOTS = 12;    // board slots brought into line with a new list
constexpr int RR_MESSAGE_SIZE = 256;           // the reason buffer of rr_make_extprofile_ramp
extern const char RR_KEEP_LOADED_VAR[];        // "KEEP_RAMPS_LOADED_IN_INSTR"

// Rebuilds the record's ramp list: frees the old one (the selection, si.rampIndex, stays), reads the configuration file of the ramps
// directory when the record names one that exists (its order kept), else every file of the directory
// named for the PZT or PIFOC id (sorted by usable scan length), derives each entry's values, publishes
// the list and brings the board's slots into line. Bad files and lines are reported and left out.
// 0; ERR_SYS_INFO_NOT_AVAIL; ERR_WRONG_SYSTEM_TYPE; ERR_NO_RAMP_INFO; ERR_NO_MEM; the configuration
// reader's failure; the failures of the offset-crossing time and the slot operations.
int32_t rr_get_ramp_info(sysInfo *si);

// Frees every entry's points and the list; nRamps and nPmiRamps := 0, rampIndex := -1.
void rr_free_ramp_list(sysInfo *si);

// Whether a ramp read from a file suits the instrument: its board, its type and the PZT or PIFOC it was
// made for (a different one is taken over with a warning), then its fringes per frame. 0,
// ERR_WRONG_INSTR_BOARD, ERR_CORRUPT_RAMP_FILE or ERR_INVALID_PARAM, each after its message.
int32_t rr_check_ramp_compat(rr_ramp_hdr_t *rh, const char *name, int32_t board, int32_t pifoc_id, int32_t pzt_id);
// Whether the fringes per frame suit the ramp's type and buckets or slope; a 0 is replaced by the
// value they imply. 0, or ERR_INVALID_PARAM after its message.
int32_t rr_check_fringes_per_frame(rr_ramp_hdr_t *rh, const char *name);

// Makes an entry for an external profile of a PI digital scanner ("extprofile<index>.<c1><c2>"):
// true, or false with the reason in message (RR_MESSAGE_SIZE bytes).
bool rr_make_extprofile_ramp(sysInfo *si, const rr_ramp_spec_t *spec, rampInfo *entry, char *message);

// offsetCrossTime: seconds from the first frame at or after the trigger to where the points cross the
// ramp's offset (clock in kHz). ERR_NO_RAMP_INFO without points; ERR_INVALID_PARAM for a PMI entry or a
// clock that is not positive; ERR_CORRUPT_RAMP_FILE when the points do not cross before trigEndAddr.
int32_t rr_calc_time_til_offset_crossing(rampInfo *entry, double khz);
// offsetCrossTime: seconds to the middle of the scan (PI digital scanners; the clock is not used).
int32_t rr_calc_time_til_mid_scan(rampInfo *entry, double khz);
// offsetCrossTime x rampSlope x cameraRate / 1000 into *distance.
int32_t rr_calc_dist_til_offset_crossing(const rampInfo *entry, double *distance);
// Scan direction 1 or 2 of a ramp of this direction flag on this system.
int32_t rr_get_scan_dir(const sysInfo *si, int32_t rampDir);
// Fringes per frame to the scanner's scan code and back; ERR_INTERNAL_WX for a value without one.
int32_t rr_fpf_to_scan_code(double fringes_per_frame, int32_t *code);
int32_t rr_scan_code_to_fpf(int32_t code, double *fringes_per_frame);
