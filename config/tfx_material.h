// TFX material record, the allowed magnifications and the head that holds them with the material table.
#pragma once

#include <cstdint>

constexpr int TFX_MATERIAL_NAME_MAX = 20;
constexpr int TFX_MATERIAL_COMMENT_MAX = 100;
constexpr int TFX_N_ALLOWED_MAGS = 4;

// One record of the material table; index 65535 marks a comment record.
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
// (owned, allocation hooks; ends with an all-zero record; null before a file is read).
struct tfx_mag_head_t {
    double mags[TFX_N_ALLOWED_MAGS];
    tfx_material_t *table;
};

// Fills the four allowed magnifications 0.8, 1.0, 1.7, 4.0; always 0.
int32_t tfx_get_magnifications(double mags[TFX_N_ALLOWED_MAGS]);
