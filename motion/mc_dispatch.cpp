// The motion function table: its defaults, the choice of a backend by the controller word, and the
// reset that closes the installed backend's connection.
#include "motion/mc_dispatch.h"

#include <cctype>
#include <string>

#include "core/err.h"
#include "motion/mc_backends.h"
#include "motion/mc_record.h"

namespace {

// The default drain succeeds, unlike the refusing slots, so emptying the event queue with no
// backend installed is not an error.
int32_t drain_nothing(motionCtrlInfo *)
{
    return 0;
}

// This slot returns a kind and not a status, so a refusal code here would be read as a controller
// kind.
uint32_t no_kind()
{
    return MC_KIND_NONE;
}

// The local table starts with indeterminate pointers, so a slot added to mc_dispatch_t must be
// assigned here too. One name, mc_refuse, serves many signatures because its argument types are
// deduced from the slot it is assigned to.
mc_dispatch_t default_table()
{
    mc_dispatch_t t;
    t.get_axis_config = mc_refuse;
    t.set_accel = mc_refuse;
    t.set_velocity = mc_refuse;
    t.set_ss_vel = mc_refuse;
    t.set_mode = mc_refuse;
    t.enable_fkey = mc_refuse;
    t.disable_fkey = mc_refuse;
    t.enable_joystick = mc_refuse;
    t.disable_joystick = mc_refuse;
    t.enable_pos_report = mc_refuse;
    t.disable_pos_report = mc_refuse;
    t.move = mc_refuse;
    t.unnamed_12 = mc_stub_not_avail;
    t.stop = mc_refuse;
    t.get_status = mc_refuse;
    t.get_error = mc_refuse;
    t.get_ipos = mc_refuse;
    t.get_revision = mc_refuse;
    t.fkey_label = mc_refuse;
    t.z_home = mc_refuse;
    t.find_home = mc_refuse;
    t.get_event = mc_refuse;
    t.drain_events = drain_nothing;
    t.get_config = mc_refuse;
    t.home_state = mc_refuse;
    t.axis_pos_report = mc_refuse;
    t.get_type = no_kind;
    t.vect_motion = mc_refuse;
    t.get_vect_motion = mc_refuse;
    t.queue_joystick = mc_refuse;
    t.delay_motion = mc_refuse;
    t.get_delay_motion = mc_refuse;
    t.home_multiple_axes = mc_refuse;
    t.cancel_delayed_motion = mc_refuse;
    t.clamp_stage = mc_refuse;
    t.unclamp_stage = mc_refuse;
    t.enable_auto_clamp = mc_refuse;
    t.disable_auto_clamp = mc_refuse;
    t.enable_auto_focus = mc_refuse;
    t.disable_auto_focus = mc_refuse;
    t.auto_focus_zero_set = mc_refuse;
    t.auto_focus_zero_clear = mc_refuse;
    t.is_auto_focus_enabled = mc_refuse;
    t.is_auto_focus_zero_set = mc_refuse;
    t.is_stage_clamped = mc_refuse;
    t.get_num_axes = mc_stub_axis_count;
    t.get_supports_external_closed_loop = mc_refuse;
    t.get_external_closed_loop_enabled = mc_refuse;
    t.set_external_closed_loop_enabled = mc_refuse;
    t.get_external_closed_loop_amp_fault = mc_refuse;
    t.set_align_view_indicator = mc_refuse;
    t.close_comm = mc_refuse;
    t.open_comm = mc_refuse;
    t.flush = mc_refuse;
    return t;
}

}  // namespace

// Filled by a function call at start-up, so a global constructor in another source file must not
// count on its slots being set.
mc_dispatch_t mc_dispatch = default_table();

int32_t mc_stub_not_avail()
{
    return ERR_MC_NOT_AVAIL;
}

int32_t mc_stub_zero()
{
    return 0;
}

int32_t mc_stub_axis_count()
{
    return MC_N_AXES;
}

// A null output is accepted and still gives 0.
int32_t mc_accept_out0(motionCtrlInfo *, uint8_t *out)
{
    if (out)
        *out = 0;
    return 0;
}

int32_t mc_accept_out0_value(motionCtrlInfo *, uint16_t, uint8_t *out)
{
    if (out)
        *out = 0;
    return 0;
}

// A null word is treated as empty and selects Tessil. Nothing is closed here, so an open
// connection has to be closed first, while its own backend is still in the table.
int32_t mc_select_backend(sysInfo *, motionCtrlInfo *mci, const char *word)
{
    std::string upper = word ? word : "";
    // toupper is undefined for negative values, hence the cast to unsigned char.
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Starting from the defaults keeps functions of a previously installed backend out of the new
    // table.
    mc_dispatch = default_table();
    uint32_t kind = MC_KIND_TESSIL;
    // This name must match whole, while PMAC needs only its first four letters: "pmac1" selects
    // PMAC, but "quanstelx1" falls through to Tessil.
    if (upper == "QUANSTELX") {
        mc_install_qsx(&mc_dispatch);
        kind = MC_KIND_QSX;
    } else if (upper.compare(0, 4, "PMAC") == 0) {
        mc_install_pmac(&mc_dispatch);
        kind = MC_KIND_PMAC;
    } else {
        mc_install_tessil(&mc_dispatch);   // any serial port name
    }
    if (mci)
        mci->kind = kind;
    return 0;
}

void mc_reset_backend(sysInfo *si, motionCtrlInfo *mci)
{
    // The close has to come before the table is restored, since the default close_comm only
    // refuses. After mc_disconnect the handle is already closed, so it is not closed a second
    // time.
    if (mci && mci->kind != MC_KIND_NONE && mci->handle != MC_CLOSED)
        mc_dispatch.close_comm(si, mci);
    mc_dispatch = default_table();
    if (mci)
        mci->kind = MC_KIND_NONE;
}
