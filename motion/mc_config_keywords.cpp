// The keyword table of the motion configuration file, its lookup by bisection, and the small text
// helpers of the reader (upper case, axis letters).
#include <cctype>
#include <cstring>

#include "motion/mc_config.h"
#include "motion/mc_config_tokens.h"

namespace {

// Sorted in strcmp order: the lookup bisects it.
const char *const kKeywords[MC_CFG_KEYWORDS] = {
    "#",
    "1/T",
    "ADC_REGISTER",
    "ADDR",
    "AF_ALLOWABLE_ERROR",
    "AF_AVERAGES",
    "AF_ENABLED",
    "AF_MAXDELTA",
    "AF_SCALAR",
    "ANGLE_STAGE",
    "AVG_CURR",
    "AVOID_HI",
    "AVOID_LO",
    "AXIS",
    "AXIS_COMP",
    "AXIS_GROUP",
    "BACKLASH",
    "BIAS",
    "CAN_CLOSED_LOOP",
    "COMMAND_OUTPUT_ADDRESS",
    "COMMUTATION_ENABLE",
    "COMMUTATION_PHASE_ANGLE",
    "COMMUTATION_POS_ADDR",
    "CONFIG",
    "COPY",
    "DAC_STROBE_WORD_1_4",
    "DAC_STROBE_WORD_5_8",
    "DEADBAND_GAIN_FACTOR",
    "DEADBAND_SIZE",
    "DIVISORS",
    "DRIVE_LOW",
    "DRIVE_OFF",
    "DRIVE_ON",
    "DRIVE_REV",
    "DRIVE_VCC",
    "EIB_DISABLE",
    "ENC_AXIS_NUM",
    "ENC_CTS_PER_COMMUTATION_CYCLES",
    "ENC_DECODE",
    "ENC_GATED_INDEX_SELECT",
    "ENC_INDEX_GATE_STATE",
    "ENC_REV",
    "ENC_STEPS",
    "ENC_TABLE",
    "EXPONENTIAL",
    "FILTER",
    "FILTERED_PARALLEL_POS",
    "FINE_RATE",
    "FIRST_PHASE_OFFSET",
    "FOLLOW_ERROR",
    "FOLLOW_WARN",
    "GOT_AXIS",
    "GOT_DRIVER",
    "GOT_ENCODER",
    "GOT_LIMITS",
    "HJOYSTICK",
    "HOME_ACCEL",
    "HOME_DIR",
    "HOME_LIMIT_POS",
    "HOME_LOC",
    "HOME_RATE",
    "HOME_TYPE",
    "HOME_ZERO",
    "HW_CLOCK_CTRL_1_4",
    "HW_CLOCK_CTRL_5_8",
    "INCREMENTAL",
    "INTEGRATED_ANALOG",
    "IN_POS_COUNT",
    "JOYSTICK",
    "LEFT_H",
    "LEFT_V",
    "LIMIT_DELAY",
    "LIMIT_LOC",
    "LIMIT_POL",
    "LJOYSTICK",
    "MAN_ACCEL",
    "MAN_RATE",
    "MAN_REV",
    "MAN_SS_RATE",
    "MAX_CHANGE",
    "MAX_PHASE_FREQ",
    "MICROSTEP",
    "MOTOR_MODE",
    "MOTOR_NUM",
    "MOTOR_TYPE",
    "MS_AUTOSTART",
    "MS_ENABLED",
    "MULT",
    "NAME",
    "NUM_COMMUTATION_CYCLES",
    "OUTPUT_INVERT_CTRL",
    "OUTPUT_MODE_SELECT",
    "PARALLEL_BIT",
    "PARALLEL_POS",
    "PARK_AIR_STAGE",
    "PARK_DELAY",
    "PARK_STAGE_ENABLED",
    "PD_PERCENT",
    "PD_TIME",
    "PEAK_CURR",
    "PERNIX",
    "PHASE_CLOCK_FREQ",
    "PID_ACCEL_FF_GAIN",
    "PID_D1",
    "PID_D2",
    "PID_DER_GAIN",
    "PID_INT_GAIN",
    "PID_INT_MODE",
    "PID_N1",
    "PID_N2",
    "PID_PROP_GAIN",
    "PID_VEL_FF_GAIN",
    "PITCH_GEARRATIO",
    "PMAC_BOARD",
    "POWER_ON_PHASE_POS_ADDR",
    "POWER_UP_MODE",
    "PROG_ACCEL",
    "PROG_RATE",
    "PROG_REV",
    "PROG_SS_RATE",
    "RIGHT_H",
    "RIGHT_R",
    "RIGHT_V",
    "RJOYSTICK",
    "ROTARY_STAGE",
    "SCALE",
    "SCLK_TYPE",
    "SECOND_PHASE_OFFSET",
    "SERVO_CLOCK_FREQ",
    "SHIFT",
    "SIGNED",
    "SIZE",
    "STEPS_PER_REV",
    "STICK_CROSS",
    "STICK_DEAD",
    "STICK_K",
    "STOP_ACCEL",
    "SUM",
    "TIME_BASED",
    "TRAVEL",
    "VERSION",
    "VJOYSTICK",
    "ZSTOP_DIR",
    "ZT8_DISABLE",
    "Z_ENC_TYPE",
    "Z_RANGE",
};

}  // namespace

// Changes the text in place, so it must be writable; null and empty text are left alone.
void mc_config_upcase(char *text)
{
    // toupper is defined only for EOF and unsigned char values, so the cast keeps a negative char
    // from reaching it.
    for (; text && *text; ++text)
        *text = static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
}

// Returns the keyword's index in kKeywords, which is also its token, so "addr" gives 3. The
// table's order and the token numbers must therefore change together. The word is upper-cased in
// place and stays so even when it isn't found.
int32_t mc_config_lookup_keyword(char *word)
{
    if (word == nullptr || word[0] == '\0' || word[0] == '\n')
        return MC_CFG_END;
    // Tests only the first character, so "#note" is a comment as well, and it returns before the
    // text is upper-cased.
    if (word[0] == '#')
        return MC_CFG_COMMENT;
    // The table holds upper-case words and strcmp is case-sensitive. Case also affects order: '_'
    // sorts after the capitals, which is why IN_POS_COUNT follows INTEGRATED_ANALOG.
    mc_config_upcase(word);
    int32_t lo = 0, hi = MC_CFG_KEYWORDS - 1;
    // Both bounds are inclusive and mid is dropped from the range on each miss, so the range
    // shrinks every time and the loop ends with lo above hi when the word is absent.
    while (lo <= hi) {
        int32_t mid = (lo + hi) / 2;
        int c = std::strcmp(word, kKeywords[mid]);
        if (c == 0)
            return mid;
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return MC_CFG_UNKNOWN;
}

// The reverse of the lookup: token 3 gives "ADDR", and a number outside the table gives null,
// which callers must check for before printing. The text is static and must not be freed.
const char *mc_config_keyword_name(int32_t token)
{
    return token >= 0 && token < MC_CFG_KEYWORDS ? kKeywords[token] : nullptr;
}

// May rewrite the caller's letter: 'x' is accepted and becomes 'X', while 'q' is refused but still
// becomes 'Q'.
bool mc_config_is_axis_letter(char *letter)
{
    if (letter == nullptr)
        return false;
    // These three are accepted in lower case and must return before the upper-casing below, so a
    // caller can still tell 'a' from 'A'.
    if (*letter == 'a' || *letter == 'b' || *letter == 'r')
        return true;
    *letter = static_cast<char>(std::toupper(static_cast<unsigned char>(*letter)));
    // strchr also matches the string's terminator, so without the first test an empty letter would
    // count as an axis.
    return *letter != '\0' && std::strchr("ABPRTXYZ", *letter) != nullptr;
}
