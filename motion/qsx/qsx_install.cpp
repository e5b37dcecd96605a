// The QSX controller's slots of the motion function table: its own operations, and those it does
// not have, which do nothing and return 0.
#include "motion/mc_backends.h"
#include "motion/mc_dispatch.h"
#include "motion/qsx/mc_qsx.h"

// Points the slots of a motion function table at the QSX operations, with shared accepting
// functions where the controller has no such operation. It only stores pointers and calls nothing,
// so the library need not be bound yet; the operations look into mc_qsx when they run. A slot that
// is not assigned here keeps what the table held before.
void mc_install_qsx(mc_dispatch_t *t)
{
    t->get_axis_config = mc_get_axis_config_qsx;
    t->set_accel = mc_set_accel_qsx;
    t->set_velocity = mc_set_velocity_qsx;
    t->set_ss_vel = mc_accept;
    t->set_mode = mc_set_mode_qsx;
    t->enable_fkey = mc_accept;
    t->disable_fkey = mc_accept;
    t->enable_joystick = mc_enable_joystick_qsx;
    t->disable_joystick = mc_disable_joystick_qsx;
    t->enable_pos_report = mc_enable_pos_report_qsx;
    t->disable_pos_report = mc_disable_pos_report_qsx;
    t->move = mc_move_qsx;
    t->stop = mc_stop_qsx;
    t->get_status = mc_get_status_qsx;
    t->get_error = mc_get_error_qsx;
    t->get_ipos = mc_get_ipos_qsx;
    t->get_revision = mc_get_revision_qsx;
    t->fkey_label = mc_accept;
    // This slot and find_home both pass a one-axis list to mc_home_multiple_axes_qsx, so its
    // joystick restoring and its stop after a failed homing apply to them too.
    t->z_home = mc_z_home_qsx;
    t->find_home = mc_find_home_qsx;
    t->get_event = mc_get_event_qsx;
    // One state read, not a loop: the value is dropped and only its effect on mcState remains.
    t->drain_events = mc_poll_state_qsx;
    t->get_config = mc_get_config_qsx;
    t->home_state = mc_home_state_qsx;
    t->axis_pos_report = mc_axis_pos_report_qsx;
    t->get_type = mc_get_type_qsx;
    t->vect_motion = mc_accept;
    t->get_vect_motion = mc_accept_out0;
    t->queue_joystick = mc_queue_joystick_qsx;
    t->delay_motion = mc_accept;
    t->get_delay_motion = mc_accept_out0;
    t->home_multiple_axes = mc_home_multiple_axes_qsx;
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
    // This returns MC_QSX_AXES, so it cannot be swapped for mc_accept, whose 0 would mean no axes.
    t->get_num_axes = mc_qsx_stub;
    t->get_supports_external_closed_loop = mc_get_supports_external_closed_loop_qsx;
    t->get_external_closed_loop_enabled = mc_get_external_closed_loop_enabled_qsx;
    t->set_external_closed_loop_enabled = mc_set_external_closed_loop_enabled_qsx;
    t->get_external_closed_loop_amp_fault = mc_get_external_closed_loop_amp_fault_qsx;
    t->set_align_view_indicator = mc_set_align_view_indicator_qsx;
    t->close_comm = mc_close_comm_qsx;
    t->open_comm = mc_open_comm_thread_qsx;
    t->flush = mc_accept;
}
