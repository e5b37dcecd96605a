// The Dunlin-board instrument functions: each checks for a Dunlin board, calls the Dunlin
// operation of its name with the arguments at their widths, and gives its out value as the result;
// the ramp start puts the gain of the slot's entry in place first, as every start of a slot does.
#include "console/functions/inst_funcs_dunlin.h"

#include <cstdio>

#include "config/sysinfo.h"
#include "console/startup/host_glue.h"
#include "console/system/inst_checks.h"
#include "console/functions/inst_func_args.h"
#include "console/functions/inst_func_ids.h"
#include "hw/dunlin/dunlin_api.h"
#include "instrument/ramps/rr_slots.h"

using instfn::int_arg;
using instfn::set_int;
using instfn::set_string;

namespace {

// An operation of (record, out 32-bit) whose value becomes the Integer result.
template <typename Out>
void record_out(int32_t (*operation)(sysInfo *, Out *), void *result)
{
    Out value = 0;
    CheckLibError(operation(sip, &value));
    set_int(result, static_cast<int32_t>(value));
}

// An operation of (out value) only.
template <typename Out>
void out_only(int32_t (*operation)(Out *), void *result)
{
    Out value = 0;
    CheckLibError(operation(&value));
    set_int(result, static_cast<int32_t>(value));
}

void read_eeprom(void *result)
{
    int32_t instrument = 0, fpga = 0, hardware = 0;
    CheckLibError(dunlin_read_eeprom(&instrument, &fpga, &hardware));
    char text[64];
    std::snprintf(text, sizeof text, "instr = %d  fpga = %d  hw = %d", instrument, fpga, hardware);
    set_string(result, text);
}

}  // namespace

bool ApplyDunlinFunc(int32_t id, void *result, void **args)
{
    if (id < FN_DUNLIN_FIRST || id > FN_DUNLIN_LAST)
        return false;
    CheckDunlinBoard();
    switch (id) {
    case FN_DUNLIN_PZT_FAULT_RESET:
        CheckLibError(dunlin_pzt_fault_reset());
        break;
    case FN_DUNLIN_ZOOM_FAULT_RESET:
        CheckLibError(dunlin_zoom_fault_reset(sip));
        break;

    case FN_DUNLIN_READ_COHERENCE_MODE:
        record_out(dunlin_read_coherence_mode, result);
        break;
    case FN_DUNLIN_READ_LLC:
        record_out(dunlin_read_llc, result);
        break;
    case FN_DUNLIN_READ_SURFACE_FILTER:
        record_out(dunlin_read_surface_filter, result);
        break;
    case FN_DUNLIN_READ_PZT:
        record_out(dunlin_read_pzt, result);
        break;
    case FN_DUNLIN_READ_SHUTTER:
        record_out(dunlin_read_shutter, result);
        break;
    case FN_DUNLIN_READ_ZOOM:
        record_out(dunlin_read_zoom, result);
        break;
    case FN_DUNLIN_ZOOM_CHECK:
        record_out(dunlin_zoom_check, result);
        break;

    case FN_DUNLIN_INSTR_POWER_CHECK:
        out_only(dunlin_instr_power_check, result);
        break;
    case FN_DUNLIN_PZT_FAULT_CHECK:
        out_only(dunlin_pzt_fault_check, result);
        break;
    case FN_DUNLIN_RAMP_IDLE:
        out_only(dunlin_ramp_idle, result);
        break;
    case FN_DUNLIN_READ_PZT_POWER:
        out_only(dunlin_read_pzt_power, result);
        break;

    case FN_DUNLIN_READ_EEPROM:
        read_eeprom(result);
        break;

    case FN_DUNLIN_CHANGE_SHUTTER:
        CheckLibError(dunlin_change_shutter(sip, int_arg(args[0])));
        break;
    case FN_DUNLIN_CHANGE_ZOOM:
        CheckLibError(dunlin_change_zoom(sip, int_arg(args[0])));
        break;
    case FN_DUNLIN_RAMP_START:
        // The board's own start, after the slot's gain is the one its entry holds (as every start).
        CheckLibError(rr_play_entry_gain(sip, rr_entry_in_slot(sip, int_arg(args[0]))));
        CheckLibError(dunlin_ramp_start(sip, int_arg(args[0])));
        break;
    case FN_DUNLIN_WRITE_LLC:
        CheckLibError(dunlin_write_llc(sip, int_arg(args[0])));
        break;
    case FN_DUNLIN_WRITE_LLC_RANGE:
        CheckLibError(dunlin_write_llc_range(sip, int_arg(args[0])));
        break;
    case FN_DUNLIN_WRITE_PZT:
        CheckLibError(dunlin_write_pzt(sip, int_arg(args[0])));
        break;
    case FN_DUNLIN_PZT_POWER:
        CheckLibError(dunlin_pzt_power(sip, static_cast<uint8_t>(instfn::int_arg_in(args[0], 0, UINT8_MAX))));
        break;
    default:
        return false;
    }
    return true;
}
