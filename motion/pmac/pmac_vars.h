// The board variables by table and index: seven fixed tables turn a logical variable (and, for the
// per-motor tables, the motor 1 to 8) into the board's letter, number and type with the firmware
// versions that have it, and fourteen accessors read and write them for a controller record.
#pragma once

#include <cstdint>

struct motionCtrlInfo;

// Variable types: 32-bit integer, double, text of four characters packed low byte first.
constexpr char PMAC_LONG = 'L', PMAC_DOUBLE = 'D', PMAC_TEXT = 'S';

// Each fills the descriptor through the optional outputs: ERR_PARAM_OUT_OF_RANGE (motor outside 1
// to 8), ERR_MC_VAR_NOT_DEFINED (index outside the table: letter 0, number 0xFFFF, type 0),
// ERR_MC_WRONG_VERSION (the firmware lacks the row; the descriptor is still given).
int32_t mc_pmac_lookup_general_var(uint32_t index, uint16_t major, uint16_t minor, char *letter, uint16_t *number,
                                   char *type);
int32_t mc_pmac_lookup_interrupt_var(uint32_t index, uint16_t major, uint16_t minor, char *letter, uint16_t *number,
                                     char *type);
int32_t mc_pmac_lookup_joy_var(uint32_t index, uint16_t major, uint16_t minor, char *letter, uint16_t *number,
                               char *type);
int32_t mc_pmac_lookup_config_var(uint32_t index, uint16_t major, uint16_t minor, char *letter, uint16_t *number,
                                  char *type);
int32_t mc_pmac_lookup_motor_var(uint32_t index, uint16_t motor, uint16_t major, uint16_t minor, char *letter,
                                 uint16_t *number, char *type);
int32_t mc_pmac_lookup_motor_config_var(uint32_t index, uint16_t motor, uint16_t major, uint16_t minor, char *letter,
                                        uint16_t *number, char *type);
// The action table (P30 ... P955), every version.
int32_t mc_pmac_lookup_action_var(uint32_t index, char *letter, uint16_t *number, char *type);

// Accessors: ERR_MC_NOT_AVAIL (no record, closed), ERR_MC_WRONG_MC, the lookup's error,
// ERR_PMAC_WRONG_VAR_TYPE; each failure prints "<name>() failed - <code>". Reads pass the caller's
// value as the default.
int32_t mc_pmac_get_action_var_long(motionCtrlInfo *mci, uint32_t index, int32_t *value);
int32_t mc_pmac_put_action_var_long(motionCtrlInfo *mci, uint32_t index, int32_t value);
int32_t mc_pmac_get_general_var_long(motionCtrlInfo *mci, uint32_t index, int32_t *value);
int32_t mc_pmac_put_general_var_long(motionCtrlInfo *mci, uint32_t index, int32_t value);
int32_t mc_pmac_get_interrupt_var_long(motionCtrlInfo *mci, uint32_t index, int32_t *value);
int32_t mc_pmac_put_interrupt_var_long(motionCtrlInfo *mci, uint32_t index, int32_t value);
int32_t mc_pmac_put_joy_var_long(motionCtrlInfo *mci, uint32_t index, int32_t value);
int32_t mc_pmac_get_config_var_long(motionCtrlInfo *mci, uint32_t index, int32_t *value);
// text: 5 bytes.
int32_t mc_pmac_get_config_var_string(motionCtrlInfo *mci, uint32_t index, char *text);
int32_t mc_pmac_get_motor_var_long(motionCtrlInfo *mci, uint32_t index, uint16_t motor, int32_t *value);
int32_t mc_pmac_put_motor_var_long(motionCtrlInfo *mci, uint32_t index, uint16_t motor, int32_t value);
int32_t mc_pmac_get_motor_var_double(motionCtrlInfo *mci, uint32_t index, uint16_t motor, double *value);
int32_t mc_pmac_put_motor_var_double(motionCtrlInfo *mci, uint32_t index, uint16_t motor, double value);
int32_t mc_pmac_get_motor_config_var_long(motionCtrlInfo *mci, uint32_t index, uint16_t motor, int32_t *value);

// The indexes the backend uses.
enum : uint32_t {
    PG_STATUS = 1, PG_STAND_ALONE = 2, PG_FIND_HOME = 19, PG_HOME_DONE = 20, PG_HOME_OK = 21, PG_DELAY = 25,
    PG_VECTOR = 26, PG_FW_MAJOR = 33, PG_FW_MINOR = 34, PG_I64 = 48, PG_CLAMP_REQUEST = 56, PG_CLAMP_SELECT = 57,
    PG_AUTO_FOCUS = 58, PG_AUTO_CLAMP = 59, PG_FOCUS_STATUS = 60, PG_FOCUS_ZERO = 63,
};
enum : uint32_t {
    PI_EVENT = 2, PI_FKEY_NUMBER = 3, PI_FKEY_SWITCH = 6, PI_POS_REPORT = 7, PI_INTR_FLAG = 8, PI_INTR_ENABLE = 9,
};
enum : uint32_t { PJ_ENABLE = 0, PJ_SELECT = 1 };
enum : uint32_t {
    PA_CURRENT = 0, PA_BUSY = 1, PA_ACTION = 3, PA_PARAMETER = 4, PA_REQUEST = 5, PA_TOGGLE = 6,
};
enum : uint32_t { PC_NAME = 0, PC_VERSION_MAJOR = 4, PC_VERSION_MINOR = 5, PC_POWER_ON = 15 };
enum : uint32_t {
    PM_HOME_COMPLETE = 14, PM_LIMIT_FLAGS = 25, PM_VELOCITY = 42, PM_ACCEL = 43, PM_TARGET = 50, PM_JOYSTICK = 51,
    PM_MODE = 52, PM_ERROR = 58, PM_STATUS = 59, PM_COORD = 62, PM_MOVE = 63, PM_POSITION = 67,
    PM_POS_REPORT = 68, PM_PARK_STATE = 118,
};
enum : uint32_t { PMC_AXIS_CONFIG = 1, PMC_PARK_CONFIG = 49 };
