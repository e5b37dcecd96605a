// System calibration file: reading one into a system record and writing a record back as a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "config/sysinfo.h"

struct sb_read_report_t;

// Fills system record index (0..3) from its calibration file. path null or empty: the
// record's default file; "+DEFAULTS": reset the record only; "+<statement>": apply that one
// statement to the record as it stands; anything else: that file. Messages go through
// u_print_hook. 0; ERR_PARAM_OUT_OF_RANGE; the open failure; ERR_NO_MEM; ERR_EOF;
// ERR_SB_CALFILE_INVALID; ERR_SB_CALFILE_INCOMPLETE; a statement's own status.
int32_t sb_readCal(int index, const char *path);

// As sb_readCal with a file, the file's contents given in memory (name names it in messages).
int32_t sb_readCalBuffer(int index, const char *name, const char *data, size_t len);

// A calibration file found and read whole, not yet given to any record.
struct sb_cal_file_t {
    std::string path;   // as found
    std::string text;   // Windows line ends read as line feeds
};

// The first half of sb_readCal with a file: finds the file (path null or empty: the default file of
// system digit `digit`) and reads it whole into `file`, saying what it reads and reporting a failure
// as sb_readCal does. No record is touched, so that a caller can let go of what the record's old
// calibration set up only once the new one is at hand. 0 or the open failure of sb_readCal.
int32_t sb_loadCal(const char *path, int digit, sb_cal_file_t *file);
// The second half: fills system record index (0..3) from the file sb_loadCal read, as sb_readCal does.
int32_t sb_readLoadedCal(int index, const sb_cal_file_t *file);

// Whether sb_readCal(index, path) would change what the record's power-off reaches and switches
// off, so that an instrument that is on must be switched off first: a file read and "+DEFAULTS"
// replace the whole record; a one-statement change does when it names the system type, the frame
// grabber and board (Version), the board's line or the CAN bridge, the PZT supply, the PIFOC, the
// temperature controller, the wave monitor's line, the turret or zoom, a node the CAN power-on
// leaves out (Ignore...), the camera type or the light-level instrument.
bool sb_cal_read_changes_instrument(const char *path);

// The longest line of a calibration file, its line feed counted: a statement's words take at most 81
// characters each and a dozen make a long statement; the room beyond is for comments.
constexpr size_t SB_CAL_LINE_MAX = 4096;
// The largest calibration file: the reader keeps the whole text, and a real one holds a few hundred
// statements in some tens of kilobytes.
constexpr size_t SB_CAL_FILE_MAX = size_t(16) << 20;

// Finds and loads the calibration file (the default name for the system digit when path is
// null or empty): the resolved path and the text, with Windows line ends read as line feeds. Its
// failures are reported in report, which names the file from then on. A line longer than
// SB_CAL_LINE_MAX is refused at its first character past it, and a file larger than SB_CAL_FILE_MAX
// once it has grown past it (ERR_SB_CALFILE_SYNTAX); the user's stop ends the reading
// (ERR_WEXHAVEN_ABORTED).
int32_t sb_openCalFile(sb_read_report_t *report, const char *path, int digit, std::string &resolved,
                       std::string &text);

// Writes system record index (0..3) as a calibration file at path (null or empty: the
// default file in the configuration directory). The file is replaced only when the whole
// record could be written. 0; ERR_PARAM_OUT_OF_RANGE; ERR_CANT_CREATE_FILE;
// ERR_CANT_WRITE_FILE; ERR_SB_CAL_INFO_INCOMPLETE or ERR_INVALID_PARAM for a refused record.
int32_t sb_writeCal(int index, const char *path);


// The light-level range (min, max) the reader gives light-level record rec (0 or 1) of this
// record when the file states `pairs` LLC Range pairs; false when it leaves the record as read.
bool sb_llc_default_range(const sysInfo *si, int rec, int pairs, uint16_t *min, uint16_t *max);
