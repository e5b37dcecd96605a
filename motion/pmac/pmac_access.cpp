// The fourteen accessors: the controller checked, the variable looked up for its firmware, its type
// checked, then read or written through the library wrappers with the record's state word.
#include <cstdio>

#include "core/err.h"
#include "core/hooks.h"
#include "motion/mc_record.h"
#include "motion/pmac/pmac_lib.h"
#include "motion/pmac/pmac_vars.h"

namespace {

// Selects the lookup that find() calls. Only MOTOR and MOTOR_CONFIG use the motor number; for the
// other tables the accessors pass 0 and find() ignores it.
enum Table { GENERAL, INTERRUPT, JOYSTICK, ACTION, CONFIG, MOTOR, MOTOR_CONFIG };

// The board's own name for a variable, such as letter 'P' and number 30. The lookup may fill it
// even when it returns an error, so it counts only after find() gives 0.
struct Var {
    char letter = 0;
    uint16_t number = 0;
};

// Turns an index into a board variable without touching the board. The first failing check decides
// the code: record, controller kind, lookup, then type.
int32_t find(const motionCtrlInfo *mci, Table table, uint32_t index, uint16_t motor, char want, Var *var)
{
    // The null test must come first, since every later step reads the record.
    if (mci == nullptr || mci->handle == MC_CLOSED)
        return ERR_MC_NOT_AVAIL;
    if (mci->kind != MC_KIND_PMAC)
        return ERR_MC_WRONG_MC;
    const uint16_t ma = mci->fw_major, mi = mci->fw_minor;
    char type = 0;
    int32_t st = 0;
    switch (table) {
    case GENERAL: st = mc_pmac_lookup_general_var(index, ma, mi, &var->letter, &var->number, &type); break;
    case INTERRUPT: st = mc_pmac_lookup_interrupt_var(index, ma, mi, &var->letter, &var->number, &type); break;
    case JOYSTICK: st = mc_pmac_lookup_joy_var(index, ma, mi, &var->letter, &var->number, &type); break;
    // The action rows carry no version limits, so this lookup takes no firmware.
    case ACTION: st = mc_pmac_lookup_action_var(index, &var->letter, &var->number, &type); break;
    case CONFIG: st = mc_pmac_lookup_config_var(index, ma, mi, &var->letter, &var->number, &type); break;
    case MOTOR: st = mc_pmac_lookup_motor_var(index, motor, ma, mi, &var->letter, &var->number, &type); break;
    case MOTOR_CONFIG:
        st = mc_pmac_lookup_motor_config_var(index, motor, ma, mi, &var->letter, &var->number, &type);
        break;
    }
    if (st != 0)
        return st;
    // Stops a long access to a double variable and the reverse. Joystick index 12, for example, is
    // a double on firmware below 2.0, so a long put ends here and nothing is written.
    return type == want ? 0 : ERR_PMAC_WRONG_VAR_TYPE;
}

// XOR with the same tag undoes the tagging: handle 0x919F1676 gives device 1. The mask drops any
// upper bits of a wider handle first.
uint32_t device_of(const motionCtrlInfo *mci)
{
    return uint32_t(uint64_t(mci->handle) & 0xFFFFFFFFu) ^ PMAC_HANDLE_TAG;
}

// Hands the code back unchanged, so a caller can report and return in one statement.
int32_t failed(const char *name, int32_t st)
{
    u_print_hook("%s() failed - %s\n", name, err_name(st));
    return st;
}

// *value is also an input: it goes to the wrapper as the fallback, so a failed state check leaves
// the caller's number as it was. Set it before the call.
int32_t get_long(const char *name, motionCtrlInfo *mci, Table table, uint32_t index, uint16_t motor, int32_t *value)
{
    Var v;
    int32_t st = find(mci, table, index, motor, PMAC_LONG, &v);
    // A lookup error takes precedence over a null pointer.
    if (st == 0 && value == nullptr)
        st = ERR_INVALID_PARAM;
    if (st != 0)
        return failed(name, st);
    *value = pmac_get_variable_long(device_of(mci), v.letter, v.number, *value, &mci->mcState, &st);
    // By now st holds the wrapper's state check, no longer the result of find().
    return st != 0 ? failed(name, st) : 0;
}

// A result of 0 means the lookup and the state check passed; the value is not read back.
int32_t put_long(const char *name, motionCtrlInfo *mci, Table table, uint32_t index, uint16_t motor, int32_t value)
{
    Var v;
    if (int32_t st = find(mci, table, index, motor, PMAC_LONG, &v))
        return failed(name, st);
    if (int32_t st = pmac_set_variable_long(device_of(mci), v.letter, v.number, value, &mci->mcState))
        return failed(name, st);
    return 0;
}

}  // namespace

int32_t mc_pmac_get_action_var_long(motionCtrlInfo *mci, uint32_t index, int32_t *value)
{
    return get_long("mc_pmac_get_action_var_long", mci, ACTION, index, 0, value);
}

int32_t mc_pmac_put_action_var_long(motionCtrlInfo *mci, uint32_t index, int32_t value)
{
    return put_long("mc_pmac_put_action_var_long", mci, ACTION, index, 0, value);
}

int32_t mc_pmac_get_general_var_long(motionCtrlInfo *mci, uint32_t index, int32_t *value)
{
    return get_long("mc_pmac_get_general_var_long", mci, GENERAL, index, 0, value);
}

int32_t mc_pmac_put_general_var_long(motionCtrlInfo *mci, uint32_t index, int32_t value)
{
    return put_long("mc_pmac_put_general_var_long", mci, GENERAL, index, 0, value);
}

int32_t mc_pmac_get_interrupt_var_long(motionCtrlInfo *mci, uint32_t index, int32_t *value)
{
    return get_long("mc_pmac_get_interrupt_var_long", mci, INTERRUPT, index, 0, value);
}

int32_t mc_pmac_put_interrupt_var_long(motionCtrlInfo *mci, uint32_t index, int32_t value)
{
    return put_long("mc_pmac_put_interrupt_var_long", mci, INTERRUPT, index, 0, value);
}

int32_t mc_pmac_put_joy_var_long(motionCtrlInfo *mci, uint32_t index, int32_t value)
{
    // The double rows of the joystick table (12, 13 and 16 to 19) are refused by the type check.
    return put_long("mc_pmac_put_joy_var_long", mci, JOYSTICK, index, 0, value);
}

int32_t mc_pmac_get_config_var_long(motionCtrlInfo *mci, uint32_t index, int32_t *value)
{
    return get_long("mc_pmac_get_config_var_long", mci, CONFIG, index, 0, value);
}

// text needs room for five bytes: four characters and the terminator. Only config indexes 0 to 3
// have the text type.
int32_t mc_pmac_get_config_var_string(motionCtrlInfo *mci, uint32_t index, char *text)
{
    Var v;
    int32_t st = find(mci, CONFIG, index, 0, PMAC_TEXT, &v);
    if (st == 0 && text == nullptr)
        st = ERR_INVALID_PARAM;
    if (st != 0)
        return failed("mc_pmac_get_config_var_string", st);
    // The text is packed into one long. Unsigned keeps the shifts below free of sign bits.
    const uint32_t word = uint32_t(pmac_get_variable_long(device_of(mci), v.letter, v.number, 0, &mci->mcState, &st));
    if (st != 0)
        return failed("mc_pmac_get_config_var_string", st);
    // Lowest byte first: 0x44434241 becomes "ABCD". A zero byte ends the string early.
    for (int i = 0; i < 4; ++i)
        text[i] = char((word >> (8 * i)) & 0xFF);
    text[4] = 0;
    return 0;
}

// Motors run from 1 to 8, others give ERR_PARAM_OUT_OF_RANGE. Index 0 of motor 3 reads I307.
int32_t mc_pmac_get_motor_var_long(motionCtrlInfo *mci, uint32_t index, uint16_t motor, int32_t *value)
{
    return get_long("mc_pmac_get_motor_var_long", mci, MOTOR, index, motor, value);
}

int32_t mc_pmac_put_motor_var_long(motionCtrlInfo *mci, uint32_t index, uint16_t motor, int32_t value)
{
    return put_long("mc_pmac_put_motor_var_long", mci, MOTOR, index, motor, value);
}

// Same path as get_long() with the double type: *value again serves as the fallback and must be
// set beforehand.
int32_t mc_pmac_get_motor_var_double(motionCtrlInfo *mci, uint32_t index, uint16_t motor, double *value)
{
    Var v;
    int32_t st = find(mci, MOTOR, index, motor, PMAC_DOUBLE, &v);
    if (st == 0 && value == nullptr)
        st = ERR_INVALID_PARAM;
    if (st != 0)
        return failed("mc_pmac_get_motor_var_double", st);
    *value = pmac_get_variable_double(device_of(mci), v.letter, v.number, *value, &mci->mcState, &st);
    return st != 0 ? failed("mc_pmac_get_motor_var_double", st) : 0;
}

int32_t mc_pmac_put_motor_var_double(motionCtrlInfo *mci, uint32_t index, uint16_t motor, double value)
{
    Var v;
    if (int32_t st = find(mci, MOTOR, index, motor, PMAC_DOUBLE, &v))
        return failed("mc_pmac_put_motor_var_double", st);
    if (int32_t st = pmac_set_variable_double(device_of(mci), v.letter, v.number, value, &mci->mcState))
        return failed("mc_pmac_put_motor_var_double", st);
    return 0;
}

// Index 0 of motor 2 reads P200. Index 3 is a double row and is refused here.
int32_t mc_pmac_get_motor_config_var_long(motionCtrlInfo *mci, uint32_t index, uint16_t motor, int32_t *value)
{
    return get_long("mc_pmac_get_motor_config_var_long", mci, MOTOR_CONFIG, index, motor, value);
}
