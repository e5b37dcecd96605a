// The motion configuration file: the record it is read into (every axis's drive, switches,
// joysticks, rates, homing, gearing, travel and servo settings, and the board-wide settings), its
// defaults, its keyword table and its reader.
#pragma once

#include <cstddef>
#include <cstdint>

#include "config/si_subrec.h"

constexpr int32_t MC_CFG_AXES = 8;
constexpr int32_t MC_CFG_ENC_ENTRIES = 17;   // 16 entries and the end of the table
constexpr int32_t MC_CFG_KEYWORDS = 146;

// Per-axis motion settings (flags hold 0 or 1; the narrow fields their keyword's range).
struct mc_axis_cfg_t {
    uint8_t got_axis;
    uint8_t got_encoder;
    uint8_t got_limits;
    uint8_t limit_delay;     // 0..7
    uint8_t limit_pol;
    uint8_t home_dir;
    uint8_t drive_vcc, drive_rev, prog_rev, man_rev, enc_rev;
    uint8_t home_type;       // 0..6
    uint8_t drive_on, drive_low, drive_off;
    uint8_t stick_dead, stick_cross, stick_k;
    uint16_t man_ss_rate;
    uint16_t man_accel;      // 16-bit form of MAN_ACCEL (0 when it does not fit)
    uint16_t avoid_lo, avoid_hi;
    uint16_t prog_ss_rate;
    uint16_t prog_rate;      // 16-bit forms of PROG_RATE, PROG_ACCEL, STOP_ACCEL
    uint16_t prog_accel;
    uint16_t fine_rate;
    uint16_t stop_accel;
    uint16_t mult;
    uint32_t home_loc;
    uint32_t backlash;
    uint8_t pd_time;
    char name;               // axis letter; 0 none
    int16_t version;
    uint8_t joystick;        // 0 LEFT_H ... 4 RIGHT_R; 255 none
    uint32_t limit_loc;
};

// Per-axis servo settings.
struct mc_axis_servo_t {
    float avg_curr, peak_curr;
    uint16_t microstep;
    uint16_t man_rate;       // 16-bit form of MAN_RATE
    uint8_t motor_mode, motor_type;
    uint16_t axis_group;     // 1..8 after reading
    int32_t home_zero;
    uint16_t motor_num;
    uint16_t pmac_board;
    uint8_t rotary_stage, angle_stage;
    uint32_t follow_warn, follow_error;
    uint8_t enc_decode;      // 0..8
    uint8_t enc_axis_num;    // 0..7, 255 none
    uint8_t got_driver;
    uint16_t home_rate, home_accel;   // 16-bit forms
    uint8_t pd_percent;
    uint8_t enc_gated_index_select, enc_index_gate_state;
    uint8_t output_mode_select, output_invert_ctrl;
    uint8_t commutation_enable, power_up_mode;
    int16_t deadband_gain_factor;
    uint16_t deadband_size;  // sixteenths
    uint32_t command_output_address;  // 0x1000000: not given
    int16_t first_phase_offset, second_phase_offset;
    uint8_t num_commutation_cycles;
    uint32_t enc_cts_per_commutation_cycles;
    uint16_t commutation_phase_angle;
    uint32_t power_on_phase_pos_addr;
    uint32_t commutation_pos_addr;    // 0x10000: not given
    uint8_t park_air_stage;
    float park_delay;
    uint32_t home_accel32, home_rate32;
    uint32_t man_accel32, man_rate32;
    uint32_t prog_accel32, prog_rate32;
    uint32_t stop_accel32;
};

constexpr uint32_t MC_CFG_NO_OUTPUT_ADDRESS = 0x1000000;
constexpr uint32_t MC_CFG_NO_COMMUTATION_ADDRESS = 0x10000;

// One entry of the encoder conversion table; type 0 ends the table.
struct mc_enc_entry_t {
    uint32_t number;         // 1..16, fixed by the defaults
    uint32_t type;           // 1 1/T ... 9 EXPONENTIAL
    uint32_t words;          // 1..3
    uint32_t word[3];        // 24-bit conversion words
};

struct mc_config_t {
    mc_axis_cfg_t axis[MC_CFG_AXES];
    uint16_t steps_per_rev[MC_CFG_AXES];
    float pitch[MC_CFG_AXES];          // revolutions per inch once read
    float enc_steps[MC_CFG_AXES];
    float travel[MC_CFG_AXES][3];      // zero, minimum, maximum
    uint8_t can_closed_loop[MC_CFG_AXES];
    float home_limit_pos[MC_CFG_AXES];
    int8_t hjoystick[3], vjoystick[3];
    int8_t ljoystick[2];
    char name[16];
    uint16_t version[2];
    uint16_t divisors[4];
    uint16_t z_range;
    mc_axis_servo_t servo[MC_CFG_AXES];
    uint16_t max_phase_freq;
    uint8_t phase_clock_freq;          // 4 bits
    uint8_t servo_clock_freq;          // 4 bits
    uint16_t hw_clock_ctrl[2];
    uint32_t dac_strobe_word[2];
    pidSetInfo pid[MC_CFG_AXES][2];    // [0] FAST, [1] SLOW
    int8_t rjoystick[3];
    uint8_t zt8_disable;
    uint8_t sclk_type;
    uint8_t z_enc_type;
    uint8_t pernix_x, pernix_y;
    uint8_t eib_disable;
    uint16_t zstop_dir;
    char *axis_comp[MC_CFG_AXES];      // owned (standard allocator)
    mc_enc_entry_t enc_table[MC_CFG_ENC_ENTRIES];
    uint16_t in_pos_count;
    uint8_t ms_enabled, ms_autostart;
    int32_t af_scalar;
    uint16_t af_allowable_error;
    uint8_t park_stage_enabled;
    uint8_t af_enabled;
    uint16_t af_averages;
    uint16_t af_maxdelta;
    int32_t axis_line[MC_CFG_AXES];    // the line of each section's AXIS keyword; 0 none
};

// Fills every field with its default; the record must be cleared first.
void mc_config_set_defaults(mc_config_t *cfg);
// The default encoder table: entries 1..8 incremental, 9..16 the end of the table, 17 zero.
int32_t mc_default_encoder_table(mc_enc_entry_t *table);
// Releases the compensation texts the record owns.
void mc_config_free(mc_config_t *cfg);

// The longest line of the file, its line feed counted: a keyword and its values take a few dozen
// characters, and the room beyond them is for comments; a longer line is refused at its first
// character past this (ERR_CORRUPT_DATA_FILE), so a huge file without a line end is never read whole.
constexpr size_t MC_CFG_LINE_MAX = 4096;

// Reads the file into a record that holds the defaults: 0, or the code of the first fault after
// printing "-***- <code> in Line <n> of configuration file -***-" (or the open failure's line; an
// over-long line is named with the file first). ERR_WEXHAVEN_ABORTED when the user asks to stop while
// it reads. Values stored before the failing line stay in the record.
int32_t mc_read_config_file(const char *path, mc_config_t *cfg);

// ---- the keyword table ----

// What the first word of a line is: the token of a keyword (its index in the table), or one of these.
enum : int32_t { MC_CFG_END = -1, MC_CFG_COMMENT = -2, MC_CFG_UNKNOWN = -3 };
// Classifies a line's first word, upper-casing it in place: MC_CFG_END for an empty word or one
// that begins with a line feed, MC_CFG_COMMENT for one that begins with '#', else its token or
// MC_CFG_UNKNOWN.
int32_t mc_config_lookup_keyword(char *word);
// The keyword of a token, or null.
const char *mc_config_keyword_name(int32_t token);
// Accepts 'a', 'b' and 'r' as they are; upper-cases any other letter in place and accepts A, B,
// P, R, T, X, Y, Z.
bool mc_config_is_axis_letter(char *letter);
void mc_config_upcase(char *text);
// Fills one encoder entry (its number already set) from the rest of an ENC_TABLE line.
int32_t mc_config_parse_enc_table(mc_enc_entry_t *entry, const char *text);
