// The ramp configuration file: one line per ramp the instrument offers, its reader with every check,
// its writer, and the comparison of a line with a ramp read from a file.
#pragma once

#include <cstdint>

#include "instrument/ramps/ramp_records.h"

constexpr int RR_CFG_LINE_MAX = 200;     // characters of a line, its line end included
constexpr int RR_CFG_MAX_ERRORS = 20;    // rejected lines tolerated
constexpr int RR_CFG_NAME_MAX = 80;      // characters of the FN column

// One accepted line of the file.
struct rr_ramp_spec_t {
    int32_t rampType;         // 0 SWLI, 1 PMI, 17 BTW
    int32_t wavelenIndex;     // n of an RT word BTWn (1 to 4), else 0
    char fileName[RR_CFG_NAME_MAX + 1];  // "+" for a derived ramp; a final '*' stands for the id
    float scanLen;            // um
    float cameraRate;         // Hz
    int32_t cameraInterlace;  // 0 or 1
    int32_t grabSkip;         // 0 to 99
    float fringesPerFrame;
    float rampSlope;          // nm per frame
    float objMag;
    float scanCal;
    int32_t hide;             // 1 = hidden from the user
};

// The file's first line, the description block the writer puts after it (and the reader prints for a
// file without an acceptable line; lines joined by "\n", no final line end) and the sample line.
extern const char RR_CFG_HEADING[];
extern const char RR_CFG_DESCRIPTION[];
extern const char RR_CFG_SAMPLE[];

// Reads the file into a new array (allocation hooks; the caller frees it with u_free_hook), reporting
// every rejected line through the print hook. *specs must be null on entry. 0; ERR_INVALID_PARAM;
// ERR_CANT_OPEN_FILE; ERR_CORRUPT_RAMP_CFG_FILE (a line too long, refused at its first character past
// RR_CFG_LINE_MAX; more than 20 rejected lines; no acceptable line); ERR_NO_MEM; ERR_WEXHAVEN_ABORTED
// when the user asks to stop while it reads. On failure *specs stays null and *count 0.
int32_t rr_read_ramp_config(const char *path, rr_ramp_spec_t **specs, int32_t *count);

// Writes the heading, the description block and one line per ramp (an empty line before each
// new group of one type, file name and camera rate). 0; ERR_INVALID_PARAM without ramps;
// ERR_CANT_OPEN_FILE; ERR_CANT_WRITE_FILE.
int32_t rr_write_ramp_config(const char *path, const rr_ramp_spec_t *specs, int32_t count);

// Whether a ramp read from a file agrees with its line: 0, or prints what differs and gives
// ERR_INVALID_PARAM.
int32_t rr_compare_ramp_spec(const rr_ramp_spec_t *spec, const rampInfo *entry);
