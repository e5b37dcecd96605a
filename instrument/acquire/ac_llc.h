// Light-level control of the selected light: set, read, wait until stable, percent, and the
// manual or automatic mode, by board family (serial board, Dunlin board, CAN LED or ND wheel,
// camera shutter on the QPR250).
#pragma once

#include <cstdint>

struct sysInfo;

// Clamps the level to the light's range and writes it; then manual mode, prevLightLevel :=
// curLightLevel, curLightLevel := level. A failed write changes nothing.
int32_t ac_llc_set(sysInfo *si, uint16_t level);
// curLightLevel, without asking the hardware.
void ac_llc_get(sysInfo *si, uint16_t *level);
// Reads the level from the hardware into curLightLevel; *level 0 on failure.
int32_t ac_llc_read(sysInfo *si, uint16_t *level);
// LLC_MANUAL (the level is read and kept), LLC_AUTO or LLC_AUTO_HI (llcTarget is kept); a
// non-zero mode does nothing on a system without automatic control; other modes ERR_INVALID_PARAM.
int32_t ac_llc_mode(sysInfo *si, int32_t mode);
// ac_llc_read, then the mode (the board's, the CAN gain control's, else 0).
int32_t ac_llc_read_mode(sysInfo *si, uint16_t *level, uint32_t *mode);
// Percent = 100 (llcMax - level) / (llcMax - llcMin): 0 % is llcMax, 100 % llcMin. Relative when
// absolute is 0; clamped to 0..100; computed in single precision.
int32_t ac_llc_set_pcnt(sysInfo *si, float percent, uint8_t absolute);
void ac_llc_get_pcnt(sysInfo *si, float *percent);
// One level step in percent.
void ac_llc_step_pcnt(sysInfo *si, float *percent);
// Sets prevLightLevel again.
int32_t ac_llc_restore(sysInfo *si);
// Waits until the level is stable, by board.
int32_t ac_llc_wait(sysInfo *si);
// Clamps the level; when it is the current one on a board that needs no refresh (not HVT, CAN or
// TRU) nothing is written; otherwise ac_llc_set and ac_llc_wait.
int32_t ac_llc_set_wait(sysInfo *si, uint16_t level);
// value in [low, high] mapped linearly onto the light's range (halves away from zero), and back.
int32_t ac_llc_from_range(sysInfo *si, double value, double low, double high);
double ac_llc_to_range(sysInfo *si, int32_t level, double low, double high);
// The light-change scale of a system: 1.0 with the flag, 0.2 without (0.5 and 0.01 on the KQ
// families); si may be null.
float ac_llc_scale_by_system(const sysInfo *si, uint32_t flag);

// The selected light as a command found it (record, mode, levels), and putting it back after the
// command was aborted: a Ctrl-C leaves the light as it was before, not at a level a gain control was
// trying. Nothing is written when the light is unchanged.
struct ac_llc_state_t {
    int32_t sel;
    int32_t mode;
    int16_t cur;
    int16_t prev;
};
void ac_llc_save(sysInfo *si, ac_llc_state_t *state);
int32_t ac_llc_put_back(sysInfo *si, const ac_llc_state_t *state);

// ---- private to the light-level files ----
// The selected light-level record.
struct llcInfo;
llcInfo *ac_llc_selected(sysInfo *si);
// The level written to (read from) the hardware of the record's board family; no record changes.
// *skip (write) is set when the board leaves this light alone (VOVE, light 1).
int32_t ac_llc_write_board(sysInfo *si, uint16_t level, bool *skip);
int32_t ac_llc_read_board(sysInfo *si, uint16_t *level);
