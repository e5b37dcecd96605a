// The Tessil controller's slots of the motion function table: its own operations, and the
// operations it does not have, which take their arguments and do nothing.
#include "motion/mc_backends.h"
#include "motion/mc_dispatch.h"
#include "motion/tessil/mc_tessil.h"
#include "motion/tessil/mc_tessil_proto.h"

// Only stores function pointers: nothing is sent to the controller and no axis record is touched,
// so the table can be filled before open_comm has been called through it. A slot without a line
// here keeps whatever the table held before, so a slot added to mc_dispatch_t needs a line here
// too, even if only for a stub. t is dereferenced unchecked and must point to a table.
void mc_install_tessil(mc_dispatch_t *t)
{
    t->get_axis_config = mc_get_axis_config_tessil;
    t->set_accel = mc_set_accel_tessil;
    t->set_velocity = mc_set_velocity_tessil;
    t->set_ss_vel = mc_set_ss_vel_tessil;
    t->set_mode = mc_set_mode_tessil;
    t->enable_fkey = mc_enable_fkey_tessil;
    t->disable_fkey = mc_disable_fkey_tessil;
    t->enable_joystick = mc_enable_joystick_tessil;
    t->disable_joystick = mc_disable_joystick_tessil;
    t->enable_pos_report = mc_enable_pos_report_tessil;
    t->disable_pos_report = mc_disable_pos_report_tessil;
    t->move = mc_move_tessil;
    t->stop = mc_stop_tessil;
    t->get_status = mc_get_status_tessil;
    t->get_error = mc_get_error_tessil;
    t->get_ipos = mc_get_ipos_tessil;
    t->get_revision = mc_get_revision_tessil;
    t->fkey_label = mc_fkey_label_tessil;
    t->z_home = mc_z_home_tessil;
    t->find_home = mc_find_home_tessil;
    t->get_event = mc_get_event_tessil;
    t->drain_events = mc_drain_events_tessil;
    t->get_config = mc_get_config_tessil;
    t->home_state = mc_home_state_tessil;
    t->axis_pos_report = mc_axis_pos_report_tessil;
    t->get_type = mc_get_type_tessil;
    t->vect_motion = mc_accept;
    t->get_vect_motion = mc_accept_out0;
    // A real function among stubs: operation 0 switches the joystick on, 1 switches it off, and
    // any other value returns 0 with nothing sent.
    t->queue_joystick = mc_queue_joystick_tessil;
    t->delay_motion = mc_accept;
    t->get_delay_motion = mc_accept_out0;
    t->home_multiple_axes = mc_home_multiple_axes_tessil;
    // Nothing can be pending to cancel, since delay_motion above is a stub as well.
    t->cancel_delayed_motion = mc_accept;
    t->clamp_stage = mc_accept;
    t->unclamp_stage = mc_accept;
    t->enable_auto_clamp = mc_accept;
    t->disable_auto_clamp = mc_accept;
    t->enable_auto_focus = mc_accept;
    t->disable_auto_focus = mc_accept;
    t->auto_focus_zero_set = mc_accept;
    t->auto_focus_zero_clear = mc_accept;
    t->is_auto_focus_enabled = mc_accept_out0;
    t->is_auto_focus_zero_set = mc_accept_out0;
    t->is_stage_clamped = mc_accept_out0_value;
    t->get_num_axes = mc_get_num_axes_tessil;
    // The four closed-loop slots are real: for an axis with can_closed_loop set, the last three go
    // on to the mc_ccl functions.
    t->get_supports_external_closed_loop = mc_get_supports_external_closed_loop_tessil;
    t->get_external_closed_loop_enabled = mc_get_external_closed_loop_enabled_tessil;
    t->set_external_closed_loop_enabled = mc_set_external_closed_loop_enabled_tessil;
    t->get_external_closed_loop_amp_fault = mc_get_external_closed_loop_amp_fault_tessil;
    t->set_align_view_indicator = mc_accept;
    t->close_comm = mc_close_comm_tessil;
    t->open_comm = mc_open_comm_tessil;
    t->flush = mc_flush_tessil;
}
