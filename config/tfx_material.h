// TFX material record, the allowed magnifications and the head that holds them with the material table.
#pragma once

#include <cstdint>

constexpr int TFX_MATERIAL_NAME_MAX = 20;
constexpr int TFX_MATERIAL_COMMENT_MAX = 100;
constexpr int TFX_N_ALLOWED_MAGS = 4;

// One record of the material table. Index 65535 marked a comment record; comment lines are no
// longer kept, so the reader gives materials only.
struct tfx_material_t {
    uint16_t index;
    char Name[TFX_MATERIAL_NAME_MAX + 1];
    double N;
    double K;
    double PCOR;
    double Disper[TFX_N_ALLOWED_MAGS];
    char Comment[TFX_MATERIAL_COMMENT_MAX + 1];
};

// The TFX record's magnification block: the allowed magnifications, then the material table
// (owned, allocation hooks; ends with an all-zero record; null before a file is read) and the
// number of records in it (the materials), so that a material with an empty name is
// never taken for the table's end.
struct tfx_mag_head_t {
    double mags[TFX_N_ALLOWED_MAGS];
    tfx_material_t *table;
    int32_t count;
};

struct sysInfo;
struct tfxInfo;

constexpr uint16_t TFX_COMMENT_INDEX = 65535;
constexpr int TFX_MATLS_MAX_LINE = 200;     // characters of a file line
constexpr int TFX_MATLS_MAX_ERRORS = 10;    // errors after which the reading stops
constexpr int64_t TFX_MATLS_FILE_MAX = int64_t(16) << 20;   // bytes of the file: the calibration file's bound

// Fills the four allowed magnifications 0.8, 1.0, 1.7, 4.0; always 0.
int32_t tfx_get_magnifications(double mags[TFX_N_ALLOWED_MAGS]);

// Reads the materials file at path into a new table; on success it replaces the table of head
// (0), else head keeps its table. ERR_INVALID_PARAM, ERR_CANT_OPEN_FILE, ERR_NO_MEM,
// ERR_TFX_CORRUPT_MATLS_FILE (a line longer than TFX_MATLS_MAX_LINE is refused at its first character
// past it) or ERR_WEXHAVEN_ABORTED (the user asked to stop while it read). Only a regular file of at
// most TFX_MATLS_FILE_MAX bytes is read (a FIFO, a device or a larger file: ERR_CANT_OPEN_FILE, the
// reason said); comment lines are read past, not kept.
int32_t tfx_read_materials_file(const char *path, tfx_mag_head_t *head);
// The description of a material line that the reader's help shows (built once, taking no memory;
// never null).
const char *tfx_materials_format_text();
// Maps each calibrated magnification of the system to its place in the allowed list
// (tfx->magIndex); ERR_TFX_INVALID_MAGNIFICATION for one that is not allowed.
int32_t tfx_check_magnifications(sysInfo *si, tfxInfo *tfx);
