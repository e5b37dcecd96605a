// Fields the run time sets from what it finds, over the calibration's value: setting them, and the calibration's values for the writer.
#pragma once

#include <cstdint>

#include "config/sysinfo.h"

// The fields. A power-on, the bring-up without a frame grabber, the motion set-up and the wave
// monitor's calibration set them from what they find; the record then holds the instrument's
// state, while a written calibration file keeps saying what the file said.
enum si_found_field_t : int32_t {
    SI_FOUND_BOARD_TYPE = 0,     // boardType: none, on the bring-up without a frame grabber
    SI_FOUND_PZT_PWR,            // pztPwr: not given, on the HVT-CAN family's power-on
    SI_FOUND_PZT_ENABLE,         // pztEnable: off on TRU-CAN and WsHvt-CAN
    SI_FOUND_LAPS_ENABLE,        // lapsEnable: the same
    SI_FOUND_RING_SPOT,          // ringSpot: the board's software or the CAN node found
    SI_FOUND_TURRET_POSITIONS,   // turretPositions: read from the CAN brush-motor node
    SI_FOUND_NO_INTENS_AVG,      // noIntensAvg: on for the Dunlin board and the averaging cameras
    SI_FOUND_Z_CLOSED_LOOP,      // zExternalClosedLoop: what the motion controller supports
    SI_FOUND_WM_SYS_GAIN,        // wmSysGain: the wave monitor's own calibration
    SI_FOUND_COUNT
};
static_assert(SI_FOUND_COUNT == SI_FOUND_FIELDS);

// Sets the field to what the run time found (converted as the field holds it) and remembers that
// it did.
void si_set_found(sysInfo *si, si_found_field_t field, double value);

// After a read that reset the record (a file, "+DEFAULTS"): its values are the calibration's.
void si_found_calibration_read(sysInfo *si);

// Around statements given as text: a field the statements set takes their value as the
// calibration's; one they leave keeps what the run time found.
struct si_found_hold_t {
    double found[SI_FOUND_FIELDS];
};
void si_found_statements_begin(sysInfo *si, si_found_hold_t *hold);
void si_found_statements_end(sysInfo *si, const si_found_hold_t *hold);

// A copy of the record whose fields hold the calibration's values where they still hold what the
// run time found (a field assigned since, from BASIC, keeps the new value). The copy shares the
// record's texts and sub-records: it is for reading only.
void si_found_calibration_view(const sysInfo *si, sysInfo *view);
