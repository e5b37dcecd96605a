// The serial-board instrument functions: each checks its precondition, narrows its arguments to the
// widths of the board operation of its name (low 8 or 16 bits, no range check), calls it on the
// current record and gives its out value as the result.
#include "console/functions/inst_funcs_qb.h"

#include <cstring>

#include "config/sysinfo.h"
#include "console/symbols/diag_records.h"
#include "console/startup/host_glue.h"
#include "console/system/inst_checks.h"
#include "console/functions/inst_func_args.h"
#include "console/functions/inst_func_ids.h"
#include "console/symbols/symbol_bindings.h"
#include "hw/serial_board/qb_cmds.h"
#include "hw/serial_board/qb_eeprom.h"
#include "hw/serial_board/qb_family.h"
#include "hw/serial_board/qb_pifoc.h"
#include "instrument/ramps/ramp_records.h"

using instfn::int_arg;
using instfn::set_int;
using instfn::set_string;

namespace {

// Both limits go to int_arg_in, so the bounds are applied to the full integer before the cast
// narrows it; 0 to 255 is just what a uint8_t can hold, so a value within them passes through the
// cast unchanged.
uint8_t byte_arg(void *arg)
{
    return uint8_t(instfn::int_arg_in(arg, 0, UINT8_MAX));
}

// The 16-bit counterpart of byte_arg, with bounds 0 to 65535. Some cases of apply_other cast
// int_arg directly instead, which keeps the low bits; swapping one form for the other changes
// which arguments a function accepts.
uint16_t u16_arg(void *arg)
{
    return uint16_t(instfn::int_arg_in(arg, 0, UINT16_MAX));
}

// Runs before the id is matched to an operation, because the code that follows works through sip.
// The compensation load and leakage also index the ramp list with sip->rampIndex, hence their
// check of the selection. An id without a case of its own gets the plain record check.
void preconditions(int32_t id)
{
    switch (id) {
    case FN_QB_PIFOC_COMPLOAD:
    case FN_QB_PIFOC_LEAKAGE:
        CheckRampSel();
        break;
    case FN_QB_SHUTTER_OUTPUT:
    case FN_QB_SHUTTER_STATE:
        CheckTruBoard();
        break;
    default:
        CheckSysInfo();
        break;
    }
}

// An operation of (record, out byte or out 16-bit) whose value becomes the Integer result.
template <typename Out>
void out_value(int32_t (*operation)(sysInfo *, Out *), void *result)
{
    // Out must be the exact type the operation writes, since the operation is given the address of
    // this variable. The unsigned types widen without a sign: a 16-bit 0xFFFF becomes 65535, not
    // -1.
    Out value = 0;
    CheckLibError(operation(sip, &value));
    set_int(result, int32_t(value));
}

// The operations without arguments that give one byte.
using ByteQuery = int32_t (*)(sysInfo *, uint8_t *);
// Gives the operation as a pointer, or null when the id belongs elsewhere, which lets ApplyQbFunc
// try the next table. An operation may be listed here if its out value is a single byte; a wider
// one goes through out_value in apply_other.
ByteQuery byte_query(int32_t id)
{
    switch (id) {
    case FN_QB_AV_MODE: return qb_av_mode;
    case FN_QB_DIFFUSER_VOLT: return qb_diffuserVolt;
    case FN_QB_EXPANSION_BD: return qb_expansion_bd;
    case FN_QB_LLC_STABLE: return qb_llc_stable;
    case FN_QB_MOTION: return qb_motion;
    case FN_QB_POWER_CHK: return qb_powerChk;
    case FN_QB_PZT_CHK: return qb_pztChk;
    case FN_QB_RADIUS_SLIDE: return qb_radiusSlide;
    case FN_QB_RAMP_IDLE: return qb_ramp_idle;
    case FN_QB_READ_SW_VERSION: return qb_read_sw_version;
    case FN_QB_SYS_ERR: return qb_sysErr;
    case FN_QB_TRIPLE_POWER_CHK: return qb_triple_powerChk;
    case FN_QB_TRIPLE_PZT: return qb_triple_pzt;
    case FN_QB_TRIPLE_STATUS: return qb_triple_status;
    default: return nullptr;
    }
}

// The operations without arguments and without a result.
using Command = int32_t (*)(sysInfo *);
// These operations yield no value, so ApplyQbFunc leaves the result as the caller passed it.
Command command(int32_t id)
{
    switch (id) {
    case FN_QB_OSTREL_INIT: return qb_ostrel_init;
    case FN_QB_PC_RAMP_DONE: return qb_pc_ramp_done;
    case FN_QB_RAMP_ABORT: return qb_ramp_abort;
    case FN_QB_RESET_UART: return qb_reset_uart;
    case FN_QB_TRIPLE_RESET: return qb_triple_reset;
    case FN_QB_VIDEO_PRINT: return qb_video_print;
    default: return nullptr;
    }
}

// The operations of one byte argument and no result.
using ByteCommand = int32_t (*)(sysInfo *, uint8_t);
// The argument is converted by ApplyQbFunc through byte_arg, so an operation added here takes the
// 0 to 255 bounds with it. The two shutter entries have already been through CheckTruBoard in
// preconditions.
ByteCommand byte_command(int32_t id)
{
    switch (id) {
    case FN_QB_LCZDRIVE_ENABLE: return qb_lczdrive_enable;
    case FN_QB_MOTION_ENABLE: return qb_motion_enable;
    case FN_QB_PZT_DISCONNECT: return qb_pzt_disconnect;
    case FN_QB_PZT_POWER: return qb_pzt_power;
    case FN_QB_PZT_TYPE: return qb_pzt_type;
    case FN_QB_WAND_ENABLE: return qb_wand_enable;
    case FN_QB_SHUTTER_OUTPUT: return qb_shutterOutput;
    case FN_QB_SHUTTER_STATE: return qb_shutterState;
    default: return nullptr;
    }
}

// ur_initQB(): a port the record holds (or a closed one) is closed first, whatever that gives.
void init_board_port()
{
    // A zero handle means there is no port to close. The close status is dropped on purpose, so a
    // failed close does not stop the init, whose own status is the one checked.
    if (sip->instrHandle != 0)
        ur_closeQB(&sip->instrHandle);
    CheckLibError(ur_initQB(sip));
}

// qb_ramp_request$: 13 characters of zero bytes with the twelve slot IDs written into them, so the
// text holds the IDs up to the first zero.
void ramp_request(void *result)
{
    uint8_t ids[QB_RAMP_SLOTS];
    CheckLibError(qb_ramp_request(sip, ids));
    // The extra zeroed character ends the text even when all the slots hold nonzero IDs. With IDs
    // 3, 5, 0, 7 the text is the two characters of codes 3 and 5, and the 7 behind the zero is not
    // seen.
    char text[QB_RAMP_SLOTS + 1] = {};
    std::memcpy(text, ids, QB_RAMP_SLOTS);
    set_string(result, text);
}

// One call gives three values: the position becomes the result, while gl_ax_stable and gl_ax_err
// are written in place by the operation, before its status is checked.
void ostrel_read(void *result)
{
    int32_t position = 0;
    CheckLibError(qb_ostrel_read(sip, &position, &gl_ax_stable, &gl_ax_err));
    set_int(result, position);
}

// The seven outputs go straight into the fields of re, where they remain until something
// overwrites them; the middle value alone is also the function's result.
void pifoc_comp(void *result)
{
    CheckLibError(qb_pifoc_comp(sip, &re.pc_min, &re.pc_max, &re.pc_first, &re.pc_mid, &re.pc_last,
                                &re.pc_min_vsync, &re.pc_max_vsync));
    set_int(result, re.pc_mid);
}

// Returns a reference into the list, not a copy, so the header address taken from it points at the
// entry itself. Call it after CheckRampSel, and do not keep the reference across anything that can
// reallocate the list.
const rampInfo &selected_ramp()
{
    return sip->rampInfo[sip->rampIndex];
}

// The functions with arguments, or whose results are not one byte; false for another id.
bool apply_other(int32_t id, void *result, void **args)
{
    // Each case returns true after its CheckLibError, so true means the operation was called and
    // its status passed. The number of arguments is not known here: the caller must supply as many
    // as the case reads, up to four.
    switch (id) {
    case FN_UR_INITQB:
        init_board_port();
        return true;
    case FN_QB_READ_LLC:
        out_value<uint16_t>(qb_read_llc, result);
        return true;
    case FN_QB_READ_LLC_MODE:
        out_value<int32_t>(qb_read_llcMode, result);
        return true;
    case FN_QB_OSTREL_READ:
        ostrel_read(result);
        return true;
    case FN_QB_RAMP_REQUEST:
        ramp_request(result);
        return true;
    case FN_QB_PIFOC_COMP:
        pifoc_comp(result);
        return true;
    case FN_QB_PIFOC_COMPLOAD:
        CheckLibError(qb_pifoc_compLoad(sip, selected_ramp().slot, &selected_ramp().rh));
        return true;
    case FN_QB_PIFOC_LEAKAGE: {
        int32_t leakage = 0;
        CheckLibError(qb_pifoc_leakage(sip, &selected_ramp().rh, &leakage));
        set_int(result, leakage);
        return true;
    }
    // one 32-bit argument
    case FN_QB_PIFOC_LEVEL:
        // The cast keeps the low 16 bits: 65537 reaches the board operation as 1, and -1 as 65535.
        CheckLibError(qb_pifoc_level(sip, uint16_t(int_arg(args[0]))));
        return true;
    case FN_QB_RAMP_DELETE:
        // The low 8 bits are kept, so 258 is passed as 2; the ramp start below narrows its
        // argument the same way.
        CheckLibError(qb_ramp_delete(sip, uint8_t(int_arg(args[0]))));
        return true;
    case FN_QB_RAMP_START:
        CheckLibError(qb_ramp_start(sip, uint8_t(int_arg(args[0]))));
        return true;
    case FN_QB_WRITE_SERIAL_NO:
        CheckLibError(qb_write_serialNo(sip, int_arg(args[0])));
        return true;
    case FN_QB_WRITE_SYS_TYPE:
        CheckLibError(qb_write_sysType(sip, int_arg(args[0])));
        return true;
    case FN_QB_WRITE_INSTR_BD:
        CheckLibError(qb_write_instrBd(sip, int_arg(args[0])));
        return true;
    case FN_QB_WRITE_LIGHT_SOURCE:
        CheckLibError(qb_write_lightSource(sip, int_arg(args[0])));
        return true;
    case FN_QB_WRITE_CAMERA_TYPE:
        CheckLibError(qb_write_cameraType(sip, int_arg(args[0])));
        return true;
    // one 16-bit argument
    case FN_QB_WRITE_CAMERA_RES:
        CheckLibError(qb_write_cameraRes(sip, u16_arg(args[0])));
        return true;
    case FN_QB_WRITE_LLC:
        CheckLibError(qb_write_llc(sip, u16_arg(args[0])));
        return true;
    case FN_QB_WRITE_RAMP_DAC:
        CheckLibError(qb_write_rampDAC(sip, u16_arg(args[0])));
        return true;
    case FN_QB_WRITE_SYS_DATE:
        CheckLibError(qb_write_sysDate(sip, u16_arg(args[0])));
        return true;
    // arguments and a result
    case FN_QB_PIFOC_ADC_READ: {
        int32_t reading = 0;
        CheckLibError(qb_pifoc_adcRead(sip, byte_arg(args[0]), &reading));
        set_int(result, reading);
        return true;
    }
    case FN_QB_READ_IO: {
        uint8_t value = 0;
        CheckLibError(qb_read_io(sip, u16_arg(args[0]), &value));
        set_int(result, value);
        return true;
    }
    case FN_QB_READ_MOTOR: {
        uint16_t position = 0;
        CheckLibError(qb_read_motor(sip, byte_arg(args[0]), &position));
        set_int(result, position);
        return true;
    }
    // several arguments
    case FN_QB_PIFOC_RESET:
        // The two arguments are narrowed differently: the first keeps its low 16 bits, the second
        // goes through the byte bounds.
        CheckLibError(qb_pifoc_reset(sip, uint16_t(int_arg(args[0])), byte_arg(args[1])));
        return true;
    case FN_QB_RAMP_UPDATE_RATE:
        CheckLibError(qb_ramp_update_rate(sip, uint8_t(int_arg(args[0])), int_arg(args[1])));
        return true;
    case FN_QB_WRITE_IO:
        CheckLibError(qb_write_io(sip, u16_arg(args[0]), byte_arg(args[1])));
        return true;
    case FN_QB_WRITE_LLC_MODE:
        CheckLibError(qb_write_llcMode(sip, int_arg(args[0]), u16_arg(args[1])));
        return true;
    case FN_QB_MOTOR:
        // Every argument is converted before the operation is called, but C++ does not fix the
        // order of the conversions among themselves.
        CheckLibError(qb_motor(sip, byte_arg(args[0]), byte_arg(args[1]), u16_arg(args[2])));
        return true;
    case FN_QB_TRIPLE_RAMP:
        CheckLibError(qb_triple_ramp(sip, u16_arg(args[0]), u16_arg(args[1]), u16_arg(args[2])));
        return true;
    case FN_QB_WRITE_PZTS:
        CheckLibError(qb_write_pzts(sip, u16_arg(args[0]), u16_arg(args[1]), u16_arg(args[2])));
        return true;
    case FN_QB_PIFOC_ADCSET:
        CheckLibError(qb_pifoc_adcSet(sip, int_arg(args[0]), int_arg(args[1]), byte_arg(args[2]), int_arg(args[3])));
        return true;
    default:
        return false;
    }
}

}  // namespace

// Tries three tables of operations sharing a signature, then the switch for the rest. The order
// matters little as long as an id stands in one place; an id listed twice would be taken by the
// first match.
bool ApplyQbFunc(int32_t id, void *result, void **args)
{
    // Comes before the preconditions, so an id of another family returns false without any check
    // of the record or board.
    if (id < FN_QB_FIRST || id > FN_QB_LAST)
        return false;
    preconditions(id);
    if (ByteQuery query = byte_query(id)) {
        out_value<uint8_t>(query, result);
        return true;
    }
    if (Command run = command(id)) {
        CheckLibError(run(sip));
        return true;
    }
    if (ByteCommand run = byte_command(id)) {
        CheckLibError(run(sip, byte_arg(args[0])));
        return true;
    }
    // An id inside the range but without a case still gives false here, after its precondition has
    // run.
    return apply_other(id, result, args);
}
