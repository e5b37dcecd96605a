// The texts of axis states, the status display of every axis and the dump of every axis's
// configuration.
#include "core/err.h"
#include "core/hooks.h"
#include "motion/mc_dispatch.h"
#include "motion/mc_record.h"
#include "motion/mc_status.h"

// Presents axis states and settings as text without setting any field of the record itself. The
// status display asks the controller through mc_dispatch and writes to the caller's stream, while
// the configuration dump works from the record alone and prints through u_print_hook. The status
// display takes its fixed-width words from its own table, not from the sentences returned here, so
// a new status value needs an entry in both.
const char *mc_axis_status_str(uint16_t status, uint32_t error)
{
    switch (status) {
    case MC_ST_MOVING:
        return "Axis is moving";
    case MC_ST_STOPPED:
        return "Axis is not moving";
    case MC_ST_STOPPED_ERROR:
        return "Axis not moving error";
    case MC_ST_UNAVAILABLE:
        return "Axis unavailable";
    case MC_ST_INVALID_MOVE:
        // The error number matters for this status only; with the others it is ignored.
        switch (error) {
        case MC_ERR_AXIS_BUSY:
            return "Invalid axis move: axis busy";
        case MC_ERR_NO_HOME:
            return "Invalid axis move: no home";
        case MC_ERR_JOYSTICK:
            return "Invalid axis move: joystick enabled";
        case MC_ERR_MOVE_TOO_LARGE:
            return "Invalid axis move: move too large";
        default:
            return "Invalid axis move: no error ?";
        }
    case MC_ST_JOYSTICK:
        return "Axis under joystick control";
    case MC_ST_KILL_SWITCH:
        return "Kill switch";
    case MC_ST_UNKNOWN:
        return "unknown status value";
    default:
        return "bad status value";
    }
}

int32_t mc_show_status(motionCtrlInfo *mci, FILE *stream)
{
    // Indexed by the MC_ST_* value, so the order must follow that enum; entry 0 stands for
    // whatever has no word.
    static const char *const kWords[] = {"Unknown         ", "Moving          ", "Not Moving      ",
                                         "Not Moving Error", "Unavailable     ", "Invalid Move    ",
                                         "Joystick Cntrl  ", "Kill Switch     "};
    uint16_t status[MC_N_AXES] = {}, error[MC_N_AXES] = {};
    // A null record becomes an error code here, so the dispatch table is never called with one.
    int32_t st = mci ? mc_dispatch.get_status(mci, MC_ALL_AXES, status) : ERR_MC_NOT_AVAIL;
    // Both queries must succeed before the first line is written, so a failure leaves the stream
    // untouched.
    if (st == 0)
        st = mc_dispatch.get_error(mci, MC_ALL_AXES, error);
    if (st != 0) {
        u_print_hook("mc_show_status failed: %s\n", err_name(st));
        return st;
    }
    for (int32_t i = 0; i < MC_N_AXES; ++i) {
        if (!mci->axis[i].exists)
            continue;
        std::fprintf(stream, "Axis %c  %2d", mci->axis[i].label, status[i]);
        // The bound keeps 254 and 255 from indexing past the table. Status 5 with error 17 gives
        // "Invalid Move", its padding, then "err=17".
        std::fprintf(stream, " %s", kWords[status[i] < 8 ? status[i] : 0]);
        if (error[i] >= 1)
            std::fprintf(stream, "err=%d\n", error[i]);
        else
            std::fprintf(stream, "\n");
    }
    std::fflush(stream);
    return 0;
}

void mc_print_axis_config(const motionCtrlInfo *mci)
{
    if (mci == nullptr)
        return;
    auto yes_no = [](bool b) { return b ? "yes" : "no"; };
    // Unlike the status display, inactive slots are listed too, so the output covers every axis
    // number.
    for (int32_t i = 0; i < MC_N_AXES; ++i) {
        const mc_axis_t &a = mci->axis[i];
        u_print_hook("axis %d\n", i);
        if (!a.exists) {
            u_print_hook(" not active\n");
            continue;
        }
        u_print_hook("     label: %c\n", a.label);
        u_print_hook("     steps: %d\n", int32_t(a.steps));
        u_print_hook("microsteps: %d\n", a.microsteps);
        u_print_hook("     pitch: %f\n", a.pitch);
        u_print_hook("  limit sw: %s\n", yes_no(a.limit_sw));
        u_print_hook(" home type: %d\n", a.home_type);
        u_print_hook("       min: %f\n", a.min);
        u_print_hook("       max: %f\n", a.max);
        u_print_hook("      zero: %f\n", a.zero);
        u_print_hook(" user zero: %f\n", a.user_zero);
        // Anything but MC_MODE_ABSOLUTE prints as rel, MC_MODE_UNSET included.
        u_print_hook("      mode: %s\n", a.mode == MC_MODE_ABSOLUTE ? "abs" : "rel");
        u_print_hook("      home: %s\n", yes_no(a.home));
        u_print_hook("     moved: %s\n", yes_no(a.moved));
        u_print_hook("   pos rep: %f\n", a.pos_rep);
        u_print_hook("    joy on: %s\n", yes_no(a.joy_on));
    }
}
