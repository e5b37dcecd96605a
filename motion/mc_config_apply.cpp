// One body line of the motion configuration file: its values read and range-checked before they
// are narrowed into their fields, per-axis keywords acting on the open section and board-wide ones
// on the record.
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "core/err.h"
#include "core/hooks.h"
#include "motion/mc_config_reader.h"
#include "motion/mc_config_tokens.h"

namespace {

using Values = std::vector<std::string>;

// ---- value forms ----

// A decimal integer at the start of a word (as a scanf conversion reads it): false when the word
// has no digits; *out_of_range when it does not fit 64 bits.
bool read_integer(const std::string &word, int64_t *value, bool *out_of_range)
{
    *out_of_range = false;
    // strtoll would skip leading blanks and return 0 for a word without digits, so the first
    // character after an optional sign is tested here. Text after the digits is ignored: "12abc"
    // reads as 12 and "3.7" as 3.
    const char *p = word.c_str();
    if (*p == '+' || *p == '-')
        ++p;
    if (*p < '0' || *p > '9')
        return false;
    // strtoll sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would look like a range error.
    errno = 0;
    char *end = nullptr;
    long long v = std::strtoll(word.c_str(), &end, 10);
    *out_of_range = errno == ERANGE;
    *value = v;
    return true;
}

// Value i of the line as an integer within [lo, hi].
int32_t int_value(const Values &values, size_t i, int64_t lo, int64_t hi, int64_t *out)
{
    // A missing or non-numeric value makes the file corrupt, while a number outside the limits is
    // a range error. *out may already hold the refused number, so callers store it only after a
    // return of 0.
    if (i >= values.size())
        return ERR_CORRUPT_DATA_FILE;
    bool overflow = false;
    if (!read_integer(values[i], out, &overflow))
        return ERR_CORRUPT_DATA_FILE;
    if (overflow || *out < lo || *out > hi)
        return ERR_PARAM_OUT_OF_RANGE;
    return 0;
}

// Value i as a number that a float holds, within [lo, hi].
int32_t float_value(const Values &values, size_t i, double lo, double hi, float *out)
{
    if (i >= values.size())
        return ERR_CORRUPT_DATA_FILE;
    const char *text = values[i].c_str();
    char *end = nullptr;
    double v = std::strtod(text, &end);
    // strtod leaves end at the start of the text when it finds no number.
    if (end == text)
        return ERR_CORRUPT_DATA_FILE;
    // strtod also accepts "inf" and "nan", and a NaN would pass both range comparisons, so
    // finiteness is tested first. The FLT_MAX test comes before the cast because converting a
    // double beyond a float's range is undefined.
    if (!std::isfinite(v) || std::fabs(v) > FLT_MAX || v < lo || v > hi)
        return ERR_PARAM_OUT_OF_RANGE;
    *out = static_cast<float>(v);
    return 0;
}

// Value i as a word, upper-cased.
bool upper_word(const Values &values, size_t i, std::string *out)
{
    // When the word is missing, *out is left as it was.
    if (i >= values.size())
        return false;
    *out = values[i];
    mc_config_upcase(out->data());
    return true;
}

constexpr int64_t kU16 = 65535;
constexpr int64_t kU32 = 4294967295LL;
constexpr int64_t kI32Lo = -2147483648LL, kI32Hi = 2147483647LL;

// ---- the keywords of one integer each ----

using IntStore = void (*)(McCfgReader &r, int64_t v);

// One row for a keyword with a single integer. mc_cfg_apply checks the value against lo and hi,
// both inclusive, before it calls store, so the row's range has to fit the field that store
// narrows into.
struct IntKey {
    int32_t token;
    int64_t lo, hi;
    IntStore store;
};

// Stores the checked value in a field of the open axis, of its servo settings or of the board.
#define NARROW(lvalue) lvalue = static_cast<std::remove_reference_t<decltype(lvalue)>>(v)
// The lambda's parameter must be called v, because NARROW casts that name. The remove_reference in
// NARROW is needed for array elements: decltype of hw_clock_ctrl[0] is a reference, while decltype
// of a plain member is its declared type.
#define AX(field) [](McCfgReader &r, int64_t v) { NARROW(r.cfg->axis[r.axis].field); }
// The axis comes from r.axis at the time of the call, so the same row serves whichever section is
// open.
#define SV(field) [](McCfgReader &r, int64_t v) { NARROW(r.cfg->servo[r.axis].field); }
#define BD(field) [](McCfgReader &r, int64_t v) { NARROW(r.cfg->field); }
// Comparing with 0 instead of casting matters for large values: 256 cast to a byte would become 0,
// but here it stores 1.
#define AX_SWITCH(field) [](McCfgReader &r, int64_t v) { r.cfg->axis[r.axis].field = v != 0; }
#define SV_SWITCH(field) [](McCfgReader &r, int64_t v) { r.cfg->servo[r.axis].field = v != 0; }
#define BD_SWITCH(field) [](McCfgReader &r, int64_t v) { r.cfg->field = v != 0; }

// The table is searched from the top and the first row with the token wins, so a second row for
// the same token would have no effect. A new keyword of one integer needs only a row here.
const IntKey kIntKeys[] = {
    // flags 0/1
    {MCK_DRIVE_REV, 0, 1, AX(drive_rev)},
    {MCK_DRIVE_VCC, 0, 1, AX(drive_vcc)},
    {MCK_ENC_REV, 0, 1, AX(enc_rev)},
    {MCK_GOT_AXIS, 0, 1, AX(got_axis)},
    {MCK_GOT_ENCODER, 0, 1, AX(got_encoder)},
    {MCK_HOME_DIR, 0, 1, AX(home_dir)},
    {MCK_GOT_LIMITS, 0, 1, AX(got_limits)},
    {MCK_LIMIT_POL, 0, 1, AX(limit_pol)},
    {MCK_MAN_REV, 0, 1, AX(man_rev)},
    {MCK_PROG_REV, 0, 1, AX(prog_rev)},
    {MCK_GOT_DRIVER, 0, 1, SV(got_driver)},
    {MCK_ENC_GATED_INDEX_SELECT, 0, 1, SV(enc_gated_index_select)},
    {MCK_ENC_INDEX_GATE_STATE, 0, 1, SV(enc_index_gate_state)},
    {MCK_COMMUTATION_ENABLE, 0, 1, SV(commutation_enable)},
    // switches: any non-zero value stores 1
    {MCK_MOTOR_MODE, 0, kU16, SV_SWITCH(motor_mode)},
    {MCK_MOTOR_TYPE, 0, kU16, SV_SWITCH(motor_type)},
    {MCK_ROTARY_STAGE, 0, kU16, SV_SWITCH(rotary_stage)},
    {MCK_ANGLE_STAGE, 0, kU16, SV_SWITCH(angle_stage)},
    {MCK_PARK_AIR_STAGE, 0, kU16, SV_SWITCH(park_air_stage)},
    {MCK_ZT8_DISABLE, 0, kU16, BD_SWITCH(zt8_disable)},
    {MCK_EIB_DISABLE, 0, kU16, BD_SWITCH(eib_disable)},
    {MCK_MS_ENABLED, 0, kU16, BD_SWITCH(ms_enabled)},
    {MCK_MS_AUTOSTART, 0, kU16, BD_SWITCH(ms_autostart)},
    {MCK_AF_ENABLED, 0, kU16, BD_SWITCH(af_enabled)},
    {MCK_PARK_STAGE_ENABLED, 0, kU16, BD_SWITCH(park_stage_enabled)},
    // ranged 16-bit settings
    {MCK_AVOID_HI, 1, 16383, AX(avoid_hi)},
    {MCK_AVOID_LO, 1, 16383, AX(avoid_lo)},
    {MCK_DRIVE_LOW, 0, 3, AX(drive_low)},
    {MCK_DRIVE_OFF, 0, 3, AX(drive_off)},
    {MCK_DRIVE_ON, 0, 3, AX(drive_on)},
    {MCK_HOME_TYPE, 0, 6, AX(home_type)},
    {MCK_LIMIT_DELAY, 0, 7, AX(limit_delay)},
    {MCK_MAN_SS_RATE, 1, 5000, AX(man_ss_rate)},
    {MCK_MULT, 2, 16383, AX(mult)},
    {MCK_PD_TIME, 0, 255, AX(pd_time)},
    {MCK_PROG_SS_RATE, 1, 5000, AX(prog_ss_rate)},
    {MCK_STEPS_PER_REV, 0, kU16, [](McCfgReader &r, int64_t v) { r.cfg->steps_per_rev[r.axis] = uint16_t(v); }},
    {MCK_STICK_CROSS, 0, 127, AX(stick_cross)},
    {MCK_STICK_DEAD, 0, 31, AX(stick_dead)},
    {MCK_STICK_K, 1, 3, AX(stick_k)},
    {MCK_Z_RANGE, 0, 4, BD(z_range)},
    {MCK_FINE_RATE, 1, 1600, AX(fine_rate)},
    {MCK_SCLK_TYPE, 0, 7, BD(sclk_type)},
    {MCK_Z_ENC_TYPE, 0, 3, BD(z_enc_type)},
    {MCK_AXIS_GROUP, 1, 8, SV(axis_group)},
    {MCK_PD_PERCENT, 0, 100, SV(pd_percent)},
    {MCK_IN_POS_COUNT, 1, 1000, BD(in_pos_count)},
    {MCK_PHASE_CLOCK_FREQ, 0, 15, BD(phase_clock_freq)},
    {MCK_SERVO_CLOCK_FREQ, 0, 15, BD(servo_clock_freq)},
    {MCK_HW_CLOCK_CTRL_1_4, 0, kU16, BD(hw_clock_ctrl[0])},
    {MCK_HW_CLOCK_CTRL_5_8, 0, kU16, BD(hw_clock_ctrl[1])},
    {MCK_OUTPUT_MODE_SELECT, 0, 3, SV(output_mode_select)},
    {MCK_OUTPUT_INVERT_CTRL, 0, 3, SV(output_invert_ctrl)},
    {MCK_NUM_COMMUTATION_CYCLES, 0, 255, SV(num_commutation_cycles)},
    {MCK_COMMUTATION_PHASE_ANGLE, 0, 359, SV(commutation_phase_angle)},
    {MCK_POWER_UP_MODE, 0, 3, SV(power_up_mode)},
    {MCK_AF_AVERAGES, 1, 1000, BD(af_averages)},
    {MCK_AF_MAXDELTA, 0, 4095, BD(af_maxdelta)},
    // unchecked 16-bit settings: anything a 16-bit field holds
    {MCK_MICROSTEP, 0, kU16, SV(microstep)},
    {MCK_PMAC_BOARD, 0, kU16, SV(pmac_board)},
    {MCK_AF_ALLOWABLE_ERROR, 0, kU16, BD(af_allowable_error)},
    {MCK_VERSION, -32768, 32767, AX(version)},
    // a signed value of which the low 16 bits are kept: anything that 16 bits hold either way
    {MCK_ZSTOP_DIR, -32768, kU16, [](McCfgReader &r, int64_t v) { r.cfg->zstop_dir = uint16_t(v & 0xFFFF); }},
    // 32-bit settings
    {MCK_LIMIT_LOC, 100, 50000, AX(limit_loc)},
    {MCK_HOME_LOC, 0, 16777215, AX(home_loc)},
    {MCK_BACKLASH, 0, 1677721, AX(backlash)},
    {MCK_ENC_DECODE, 0, 8, SV(enc_decode)},
    {MCK_DAC_STROBE_WORD_1_4, 0, 16777215, BD(dac_strobe_word[0])},
    {MCK_DAC_STROBE_WORD_5_8, 0, 16777215, BD(dac_strobe_word[1])},
    {MCK_ENC_CTS_PER_COMMUTATION_CYCLES, 0, 8388607, SV(enc_cts_per_commutation_cycles)},
    {MCK_FOLLOW_WARN, 0, kU32, SV(follow_warn)},
    {MCK_FOLLOW_ERROR, 0, kU32, SV(follow_error)},
    // the flag byte of an axis closed through a CAN amplifier
    {MCK_CAN_CLOSED_LOOP, 0, 255, [](McCfgReader &r, int64_t v) { r.cfg->can_closed_loop[r.axis] = uint8_t(v); }},
    // signed settings
    {MCK_HOME_ZERO, kI32Lo, kI32Hi, SV(home_zero)},
    {MCK_MAX_PHASE_FREQ, 0, kU16, BD(max_phase_freq)},
    {MCK_DEADBAND_GAIN_FACTOR, -32768, 32767, SV(deadband_gain_factor)},
    {MCK_FIRST_PHASE_OFFSET, -32768, 32767, SV(first_phase_offset)},
    {MCK_SECOND_PHASE_OFFSET, -32768, 32767, SV(second_phase_offset)},
    {MCK_COMMAND_OUTPUT_ADDRESS, 0, 16777215, SV(command_output_address)},
    {MCK_POWER_ON_PHASE_POS_ADDR, 0, 16777215, SV(power_on_phase_pos_addr)},
    {MCK_COMMUTATION_POS_ADDR, 0, kU16, SV(commutation_pos_addr)},
    {MCK_MOTOR_NUM, 1, 8, [](McCfgReader &r, int64_t v) {
         // The two addresses are derived from the motor number only while they hold their "not
         // given" marks. Motor 1 gives 0xC004 and 0xC001, motor 3 gives 0xC014 and 0xC011. An
         // address given on an earlier line is kept, and one on a later line replaces the derived
         // value.
         mc_axis_servo_t &s = r.cfg->servo[r.axis];
         s.motor_num = uint16_t(v);
         // The mark is one above the largest address the COMMAND_OUTPUT_ADDRESS keyword accepts,
         // so no value from the file can be mistaken for it. The commutation mark relates to its
         // keyword in the same way.
         if (s.command_output_address == MC_CFG_NO_OUTPUT_ADDRESS)
             s.command_output_address = uint32_t(0xBFFC + 8 * v);
         if (s.commutation_pos_addr == MC_CFG_NO_COMMUTATION_ADDRESS)
             s.commutation_pos_addr = uint32_t(0xBFF9 + 8 * v);
     }},
};

// ---- rates and accelerations: the 32-bit field, and the 16-bit field when it fits ----

struct RateKey {
    int32_t token;
    // The largest value the 16-bit field takes; above it that field gets 0 and only the 32-bit
    // field carries the number. PROG_RATE 20000 stores 20000 in prog_rate32 and 0 in prog_rate.
    int64_t limit16;
    void (*store)(McCfgReader &r, uint32_t v32, uint16_t v16);
};

// The 16-bit forms are split between the two per-axis records: some live in axis and some in
// servo, while the 32-bit forms are all in servo.
const RateKey kRateKeys[] = {
    {MCK_MAN_ACCEL, 32767, [](McCfgReader &r, uint32_t v, uint16_t w) { r.cfg->servo[r.axis].man_accel32 = v, r.cfg->axis[r.axis].man_accel = w; }},
    {MCK_STOP_ACCEL, 32767, [](McCfgReader &r, uint32_t v, uint16_t w) { r.cfg->servo[r.axis].stop_accel32 = v, r.cfg->axis[r.axis].stop_accel = w; }},
    {MCK_PROG_ACCEL, 32767, [](McCfgReader &r, uint32_t v, uint16_t w) { r.cfg->servo[r.axis].prog_accel32 = v, r.cfg->axis[r.axis].prog_accel = w; }},
    {MCK_HOME_ACCEL, 32767, [](McCfgReader &r, uint32_t v, uint16_t w) { r.cfg->servo[r.axis].home_accel32 = v, r.cfg->servo[r.axis].home_accel = w; }},
    {MCK_PROG_RATE, 16383, [](McCfgReader &r, uint32_t v, uint16_t w) { r.cfg->servo[r.axis].prog_rate32 = v, r.cfg->axis[r.axis].prog_rate = w; }},
    {MCK_MAN_RATE, 16383, [](McCfgReader &r, uint32_t v, uint16_t w) { r.cfg->servo[r.axis].man_rate32 = v, r.cfg->servo[r.axis].man_rate = w; }},
    {MCK_HOME_RATE, 16383, [](McCfgReader &r, uint32_t v, uint16_t w) { r.cfg->servo[r.axis].home_rate32 = v, r.cfg->servo[r.axis].home_rate = w; }},
};

// ---- floats ----

struct FloatKey {
    int32_t token;
    // Both limits are inclusive. A range of plus or minus FLT_MAX means that any finite float is
    // accepted.
    double lo, hi;
    void (*store)(McCfgReader &r, float v);
};

// DEADBAND_SIZE is stored in sixteenths with the fraction cut off: 1.5 becomes 24 and 0.1 becomes
// 1. Its upper limit of 2047.9375 becomes 32767.
const FloatKey kFloatKeys[] = {
    {MCK_HOME_LIMIT_POS, -FLT_MAX, FLT_MAX, [](McCfgReader &r, float v) { r.cfg->home_limit_pos[r.axis] = v; }},
    {MCK_AVG_CURR, -FLT_MAX, FLT_MAX, [](McCfgReader &r, float v) { r.cfg->servo[r.axis].avg_curr = v; }},
    {MCK_PEAK_CURR, -FLT_MAX, FLT_MAX, [](McCfgReader &r, float v) { r.cfg->servo[r.axis].peak_curr = v; }},
    {MCK_PARK_DELAY, 0.0, 5000.0, [](McCfgReader &r, float v) { r.cfg->servo[r.axis].park_delay = v; }},
    {MCK_DEADBAND_SIZE, 0.0, 2047.9375, [](McCfgReader &r, float v) { r.cfg->servo[r.axis].deadband_size = uint16_t(v * 16.0f); }},
};

// ---- the keywords of their own form ----

// HJOYSTICK, VJOYSTICK, RJOYSTICK (three values -1..7), LJOYSTICK (two, -2..7).
int32_t joysticks(const Values &v, int8_t *out, int32_t count, int64_t lo)
{
    // The values are collected first and stored only when the whole line has passed, so a bad
    // third value leaves the old setting complete. The buffer limits count to 3.
    int64_t read[3];
    for (int32_t i = 0; i < count; ++i) {
        if (int32_t st = int_value(v, size_t(i), lo, 7, &read[i]))
            return st;
    }
    for (int32_t i = 0; i < count; ++i)
        out[i] = int8_t(read[i]);
    return 0;
}

int32_t divisors(McCfgReader &r, const Values &v)
{
    // As with the joysticks, four good values are needed before the first divisor changes.
    int64_t read[4];
    for (int32_t i = 0; i < 4; ++i) {
        if (int32_t st = int_value(v, size_t(i), 1, 4000, &read[i]))
            return st;
    }
    for (int32_t i = 0; i < 4; ++i)
        r.cfg->divisors[i] = uint16_t(read[i]);
    return 0;
}

int32_t config_name(McCfgReader &r, const Values &v)
{
    // The line holds the name, the major version and the minor version. The numbers and the name's
    // length are checked before anything is written, so a refused line changes nothing.
    if (v.size() < 3)
        return ERR_CORRUPT_DATA_FILE;
    int64_t major = 0, minor = 0;
    if (int32_t st = int_value(v, 1, 0, kU16, &major))
        return st;
    if (int32_t st = int_value(v, 2, 0, kU16, &minor))
        return st;
    if (v[0].size() > sizeof r.cfg->name - 1)
        return ERR_INVALID_PARAM;   // the record holds 15 characters: a longer name is refused, never cut
    // The length test above leaves room for the terminating zero: at most 15 characters go into
    // the 16-byte field.
    std::strcpy(r.cfg->name, v[0].c_str());
    r.cfg->version[0] = uint16_t(major);
    r.cfg->version[1] = uint16_t(minor);
    return 0;
}

int32_t axis_name(McCfgReader &r, const Values &v)
{
    if (v.empty())
        return ERR_CORRUPT_DATA_FILE;
    // Only the first character of the word counts. It is copied because the check may upper-case
    // it in place: "x" is stored as 'X', while 'a', 'b' and 'r' stay lower case.
    char letter = v[0][0];
    if (!mc_config_is_axis_letter(&letter))
        return ERR_INVALID_PARAM;
    r.cfg->axis[r.axis].name = letter;
    return 0;
}

int32_t joystick_word(McCfgReader &r, const Values &v)
{
    // The position in this list is the number stored in the axis's joystick field, LEFT_H as 0 up
    // to RIGHT_R as 4, so the order must not change.
    static const char *const kWords[] = {"LEFT_H", "LEFT_V", "RIGHT_H", "RIGHT_V", "RIGHT_R"};
    std::string word;
    if (!upper_word(v, 0, &word))
        return ERR_CORRUPT_DATA_FILE;
    for (uint8_t i = 0; i < 5; ++i) {
        if (word == kWords[i]) {
            r.cfg->axis[r.axis].joystick = i;
            return 0;
        }
    }
    return ERR_INVALID_PARAM;
}

int32_t pernix(McCfgReader &r, const Values &v)
{
    int64_t on = 0;
    if (v.empty())
        return ERR_CORRUPT_DATA_FILE;
    // The line is a letter followed by a number, and the number is read first: with both wrong,
    // the number's error is the one returned. The flags belong to the board, so the open section
    // plays no part.
    if (int32_t st = int_value(v, 1, 0, kU32, &on))
        return st;
    char letter = v[0][0];
    if (letter == 'X' || letter == 'x')
        r.cfg->pernix_x = on != 0;
    else if (letter == 'Y' || letter == 'y')
        r.cfg->pernix_y = on != 0;
    else
        return ERR_CORRUPT_DATA_FILE;
    return 0;
}

// A number and its unit word (upper-cased), as ENC_STEPS and PITCH_GEARRATIO give them.
int32_t number_and_unit(const Values &v, float *value, std::string *unit)
{
    // The value is checked before the unit, and a line without a unit word counts as corrupt.
    if (int32_t st = float_value(v, 0, -FLT_MAX, FLT_MAX, value))
        return st;
    return upper_word(v, 1, unit) ? 0 : ERR_CORRUPT_DATA_FILE;
}

int32_t enc_steps(McCfgReader &r, const Values &v)
{
    float value = 0;
    std::string unit;
    if (int32_t st = number_and_unit(v, &value, &unit))
        return st;
    // The smallest step depends on the unit. The first two limits are the same length, since 0.05
    // microns is about 1.9685 micro-inches; a ratio only has to be non-negative.
    double least;
    if (unit == "MICRONS")
        least = 0.05;
    else if (unit == "MICROINCHES")
        least = 1.9685;
    else if (unit == "RATIO")
        least = 0.0;
    else
        return ERR_INVALID_PARAM;
    if (value < least)
        return ERR_PARAM_OUT_OF_RANGE;
    r.cfg->enc_steps[r.axis] = value;
    return 0;
}

int32_t pitch(McCfgReader &r, const Values &v)
{
    float value = 0;
    std::string unit;
    if (int32_t st = number_and_unit(v, &value, &unit))
        return st;
    // The unit is noted in the reader beside the number, which is stored exactly as written. No
    // conversion to revolutions per inch happens at this point.
    if (unit == "REVS_PER_IN")
        r.pitch_unit[r.axis] = MC_PITCH_PER_INCH;
    else if (unit == "REVS_PER_MM")
        r.pitch_unit[r.axis] = MC_PITCH_PER_MM;
    else if (unit == "RATIO")
        r.pitch_unit[r.axis] = MC_PITCH_RATIO;
    else
        return ERR_INVALID_PARAM;
    r.cfg->pitch[r.axis] = value;
    return 0;
}

int32_t travel(McCfgReader &r, const Values &v)
{
    // The three numbers are zero, minimum and maximum. A minimum above the maximum is refused,
    // equal ones pass, and the zero position is not compared with either. Nothing is stored until
    // the three have been read and compared.
    float t[3];
    for (int32_t i = 0; i < 3; ++i) {
        if (int32_t st = float_value(v, size_t(i), -FLT_MAX, FLT_MAX, &t[i]))
            return st;
    }
    if (t[1] > t[2])
        return ERR_INVALID_PARAM;
    for (int32_t i = 0; i < 3; ++i)
        r.cfg->travel[r.axis][i] = t[i];
    return 0;
}

// The PID keywords: FAST or SLOW, then the value (checked before the word).
int32_t pid(McCfgReader &r, int32_t token, const Values &v)
{
    int64_t i = 0;
    float f = 0;
    int32_t st = 0;
    // The token picks the form and range of the value: signed 24-bit for two gains, non-negative
    // for three, a flag for the mode, and a float from -2 to 2 for the four filter terms.
    switch (token) {
    case MCK_PID_PROP_GAIN:
    case MCK_PID_DER_GAIN:
        st = int_value(v, 1, -8388608, 8388607, &i);
        break;
    case MCK_PID_VEL_FF_GAIN:
    case MCK_PID_INT_GAIN:
    case MCK_PID_ACCEL_FF_GAIN:
        st = int_value(v, 1, 0, 8388607, &i);
        break;
    case MCK_PID_INT_MODE:
        st = int_value(v, 1, 0, kU32, &i);
        break;
    default:   // N1, N2, D1, D2
        st = float_value(v, 1, -2.0, 2.0, &f);
        break;
    }
    if (st)
        return st;
    std::string speed;
    // The result can be ignored: the value was found at index 1, so a word at index 0 exists.
    upper_word(v, 0, &speed);
    // FAST selects set 0 and SLOW set 1, in any letter case; another word makes the line corrupt.
    int32_t set = speed == "FAST" ? 0 : speed == "SLOW" ? 1 : -1;
    if (set < 0)
        return ERR_CORRUPT_DATA_FILE;
    pidSetInfo &p = r.cfg->pid[r.axis][set];
    switch (token) {
    case MCK_PID_PROP_GAIN: p.propGain = int32_t(i); break;
    case MCK_PID_DER_GAIN: p.derGain = int32_t(i); break;
    case MCK_PID_VEL_FF_GAIN: p.velFfGain = int32_t(i); break;
    case MCK_PID_INT_GAIN: p.intGain = int32_t(i); break;
    case MCK_PID_ACCEL_FF_GAIN: p.accelFfGain = int32_t(i); break;
    // Any non-zero mode is stored as 1.
    case MCK_PID_INT_MODE: p.intMode = i != 0; break;
    case MCK_PID_N1: p.n1 = f; break;
    case MCK_PID_N2: p.n2 = f; break;
    case MCK_PID_D1: p.d1 = f; break;
    default: p.d2 = f; break;
    }
    // A single PID line is enough to mark the axis as having its own PID settings, whichever set
    // or term it gave.
    r.pid_given[r.axis] = true;
    return 0;
}

int32_t axis_comp(McCfgReader &r, const Values &v)
{
    if (v.empty())
        return ERR_CORRUPT_DATA_FILE;
    // The new text is allocated before the old one is released, so running out of memory keeps the
    // earlier text. The record owns the copy, which comes from the standard allocator and has to
    // be released with free.
    char *copy = strdup(v[0].c_str());
    if (copy == nullptr)
        return ERR_NO_MEM;
    std::free(r.cfg->axis_comp[r.axis]);
    r.cfg->axis_comp[r.axis] = copy;
    return 0;
}

// COPY n: the open section takes what axis n has (not its compensation text, nor the two servo
// addresses of its own motor).
int32_t copy_axis(McCfgReader &r, const Values &v)
{
    int32_t from = 0;
    if (int32_t st = mc_cfg_axis_number(v, &from))
        return st;
    // The source axis must already have been seen in the file; copying from an axis whose section
    // has not come yet is refused.
    if (!r.seen[from])
        return ERR_CORRUPT_DATA_FILE;
    mc_config_t &c = *r.cfg;
    const int32_t to = r.axis;
    // Lines of the open section that stand before COPY are overwritten for the settings copied
    // here, while lines after it adjust the copy. A new per-axis array in the record must be added
    // to this list, or COPY will leave it out.
    c.axis[to] = c.axis[from];
    // The section's own two addresses are set aside because the next assignment replaces the whole
    // servo record. If they still hold the "not given" marks, a later MOTOR_NUM 4 derives 0xC01C
    // for this axis instead of finding the source motor's address.
    const uint32_t output = c.servo[to].command_output_address, commutation = c.servo[to].commutation_pos_addr;
    c.servo[to] = c.servo[from];
    c.servo[to].command_output_address = output;
    c.servo[to].commutation_pos_addr = commutation;
    c.steps_per_rev[to] = c.steps_per_rev[from];
    c.pitch[to] = c.pitch[from];
    // The pitch number means nothing without its unit, so the reader's note of the unit travels
    // with it.
    r.pitch_unit[to] = r.pitch_unit[from];
    c.enc_steps[to] = c.enc_steps[from];
    // travel is a plain array and cannot be assigned, hence the byte copy with the size of one
    // axis's row.
    std::memcpy(c.travel[to], c.travel[from], sizeof c.travel[to]);
    c.can_closed_loop[to] = c.can_closed_loop[from];
    c.home_limit_pos[to] = c.home_limit_pos[from];
    c.pid[to][0] = c.pid[from][0];
    c.pid[to][1] = c.pid[from][1];
    r.pid_given[to] = r.pid_given[from];
    return 0;
}

int32_t enc_table_line(McCfgReader &r, const std::string &rest)
{
    // The table has 17 places, of which 16 may be filled, so that the end mark still fits behind
    // the last entry.
    if (r.enc_lines >= 16) {
        u_print_hook("Too many encoder table entries.\n");
        return ERR_CORRUPT_DATA_FILE;
    }
    mc_enc_entry_t &entry = r.cfg->enc_table[r.enc_lines];
    if (int32_t st = mc_config_parse_enc_table(&entry, rest.c_str()))
        return st;
    // The count advances only after the line has parsed, so it equals the number of accepted
    // lines. After the sixteenth, the end mark goes to index 16, the last place; after fewer, it
    // cuts off the default entries that follow.
    ++r.enc_lines;
    r.cfg->enc_table[r.enc_lines].type = 0;   // the end of the table follows the last line
    return 0;
}

bool is_skipped_word(int32_t token)
{
    // These keywords are words used as values or as parts of an encoder table line. A line that
    // begins with one is accepted and changes nothing, instead of being refused as unknown.
    switch (token) {
    case MCK_LEFT_H: case MCK_LEFT_V: case MCK_RIGHT_H: case MCK_RIGHT_V: case MCK_RIGHT_R:
    case MCK_1_T: case MCK_ADC_REGISTER: case MCK_EXPONENTIAL: case MCK_FILTERED_PARALLEL_POS:
    case MCK_INCREMENTAL: case MCK_INTEGRATED_ANALOG: case MCK_PARALLEL_BIT: case MCK_PARALLEL_POS:
    case MCK_TIME_BASED: case MCK_ADDR: case MCK_BIAS: case MCK_FILTER: case MCK_MAX_CHANGE:
    case MCK_SCALE: case MCK_SHIFT: case MCK_SIGNED: case MCK_SUM: case MCK_SIZE:
        return true;
    default:
        return false;
    }
}

}  // namespace

int32_t mc_cfg_axis_number(const Values &values, int32_t *axis)
{
    int64_t n = 0;
    bool overflow = false;
    // A word that does not begin with a number gives the corrupt-file code, while a number such as
    // 8 or -1 gives the range code. On either error *axis is left unchanged.
    if (values.empty() || !read_integer(values[0], &n, &overflow))
        return ERR_CORRUPT_DATA_FILE;
    if (overflow || n < 0 || n > 7)
        return ERR_PARAM_OUT_OF_RANGE;
    *axis = int32_t(n);
    return 0;
}

// A token is tried against the skipped words, then the three tables, and last the switch for
// keywords with a form of their own. The result is 0 or the code of the first fault. Per-axis
// stores index with r->axis, so a section must be open before such a keyword arrives.
int32_t mc_cfg_apply(McCfgReader *r, int32_t token, const Values &v, const std::string &rest)
{
    if (is_skipped_word(token))
        return 0;
    for (const IntKey &k : kIntKeys) {
        if (k.token != token)
            continue;
        int64_t value = 0;
        // Only the first word of the line is used by the table keywords; further words are
        // ignored.
        if (int32_t st = int_value(v, 0, k.lo, k.hi, &value))
            return st;
        k.store(*r, value);
        return 0;
    }
    for (const RateKey &k : kRateKeys) {
        if (k.token != token)
            continue;
        int64_t value = 0;
        // The upper limit is the largest 24-bit number, and 0 is refused. That makes a 0 in the
        // 16-bit field unambiguous: it means the rate did not fit there.
        if (int32_t st = int_value(v, 0, 1, 16777215, &value))
            return st;
        k.store(*r, uint32_t(value), value <= k.limit16 ? uint16_t(value) : uint16_t(0));
        return 0;
    }
    for (const FloatKey &k : kFloatKeys) {
        if (k.token != token)
            continue;
        float value = 0;
        if (int32_t st = float_value(v, 0, k.lo, k.hi, &value))
            return st;
        k.store(*r, value);
        return 0;
    }
    mc_config_t &c = *r->cfg;
    int64_t value = 0;
    switch (token) {
    case MCK_ENC_AXIS_NUM:
        if (int32_t st = int_value(v, 0, 0, 255, &value))
            return st;
        // The range check alone would let 8 to 254 through, but only 0 to 7 and the mark 255 for
        // "none" are meaningful.
        if (value > 7 && value != 255)
            return ERR_PARAM_OUT_OF_RANGE;
        c.servo[r->axis].enc_axis_num = uint8_t(value);
        return 0;
    case MCK_AF_SCALAR:
        if (int32_t st = int_value(v, 0, kI32Lo, kI32Hi, &value))
            return st;
        // The limits admit negative and positive scalars, so 0 has to be excluded by a test of its
        // own.
        if (value == 0)
            return ERR_PARAM_OUT_OF_RANGE;
        c.af_scalar = int32_t(value);
        return 0;
    case MCK_HJOYSTICK:
        return joysticks(v, c.hjoystick, 3, -1);
    case MCK_VJOYSTICK:
        return joysticks(v, c.vjoystick, 3, -1);
    case MCK_RJOYSTICK:
        return joysticks(v, c.rjoystick, 3, -1);
    case MCK_LJOYSTICK:
        // The left joystick takes two values and reaches down to -2, unlike the other three.
        return joysticks(v, c.ljoystick, 2, -2);
    case MCK_DIVISORS:
        return divisors(*r, v);
    case MCK_CONFIG:
        return config_name(*r, v);
    case MCK_NAME:
        return axis_name(*r, v);
    case MCK_JOYSTICK:
        return joystick_word(*r, v);
    case MCK_PERNIX:
        return pernix(*r, v);
    case MCK_ENC_STEPS:
        return enc_steps(*r, v);
    case MCK_PITCH_GEARRATIO:
        return pitch(*r, v);
    case MCK_TRAVEL:
        return travel(*r, v);
    case MCK_PID_PROP_GAIN: case MCK_PID_DER_GAIN: case MCK_PID_VEL_FF_GAIN: case MCK_PID_INT_GAIN:
    case MCK_PID_ACCEL_FF_GAIN: case MCK_PID_INT_MODE: case MCK_PID_N1: case MCK_PID_N2: case MCK_PID_D1:
    case MCK_PID_D2:
        return pid(*r, token, v);
    case MCK_AXIS_COMP:
        return axis_comp(*r, v);
    case MCK_COPY:
        return copy_axis(*r, v);
    case MCK_ENC_TABLE:
        // This keyword gets the unsplit rest of the line, since mc_config_parse_enc_table does its
        // own parsing of the text.
        return enc_table_line(*r, rest);
    default:
        return ERR_CORRUPT_DATA_FILE;   // no keyword of a body line
    }
}
