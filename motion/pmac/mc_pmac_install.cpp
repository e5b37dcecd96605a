// The PMAC board's slots of the motion function table.
#include "motion/mc_backends.h"
#include "motion/mc_dispatch.h"
#include "motion/pmac/mc_pmac.h"

// Connects the PMAC functions to the table through which motion calls are made, by plain pointer
// assignments that cause no board traffic. The backend also calls itself through such a table:
// homing one axis goes through home_multiple_axes, that one through queue_joystick, and switching
// joysticks through fkey_label. Those slots must be filled before the functions run. The table
// pointer must not be null. Slots not assigned here keep their former content, and a repeated call
// just stores the same pointers again.
void mc_install_pmac(mc_dispatch_t *t)
{
    t->get_axis_config = mc_get_axis_config_pmac;
    t->set_accel = mc_set_accel_pmac;
    t->set_velocity = mc_set_velocity_pmac;
    t->set_ss_vel = mc_set_ss_vel_pmac;
    t->set_mode = mc_set_mode_pmac;
    t->enable_fkey = mc_enable_fkey_pmac;
    t->disable_fkey = mc_disable_fkey_pmac;
    t->enable_joystick = mc_enable_joy_pmac;
    t->disable_joystick = mc_disable_joy_pmac;
    t->enable_pos_report = mc_enable_pos_report_pmac;
    t->disable_pos_report = mc_disable_pos_report_pmac;
    t->move = mc_move_pmac;
    t->stop = mc_stop_pmac;
    t->get_status = mc_get_status_pmac;
    t->get_error = mc_get_error_pmac;
    t->get_ipos = mc_get_ipos_pmac;
    t->get_revision = mc_get_revision_pmac;
    t->fkey_label = mc_fkey_label_pmac;
    // This function and the one in the find_home slot both end in home_multiple_axes, so replacing
    // that slot changes all three ways of homing.
    t->z_home = mc_z_home_pmac;
    t->find_home = mc_find_home_pmac;
    t->get_event = mc_get_event_pmac;
    t->drain_events = mc_drain_events_pmac;
    t->get_config = mc_get_config_pmac;
    t->home_state = mc_home_state_pmac;
    t->axis_pos_report = mc_axis_pos_report_pmac;
    t->get_type = mc_get_type_pmac;
    t->vect_motion = mc_vect_motion_pmac;
    t->get_vect_motion = mc_get_vect_motion_pmac;
    // Homing uses this slot with operation 1 to queue switch-offs, 0 to queue switch-ons, 2 to
    // execute and 3 to empty the queue.
    t->queue_joystick = mc_queue_joystick_pmac;
    t->delay_motion = mc_delay_motion_pmac;
    t->get_delay_motion = mc_get_delay_motion_pmac;
    t->home_multiple_axes = mc_home_multiple_axes_pmac;
    t->cancel_delayed_motion = mc_cancel_delayed_motion_pmac;
    t->clamp_stage = mc_clamp_stage_pmac;
    t->unclamp_stage = mc_unclamp_stage_pmac;
    t->enable_auto_clamp = mc_enable_auto_clamp_pmac;
    t->disable_auto_clamp = mc_disable_auto_clamp_pmac;
    t->enable_auto_focus = mc_enable_auto_focus_pmac;
    t->disable_auto_focus = mc_disable_auto_focus_pmac;
    t->auto_focus_zero_set = mc_auto_focus_zero_set_pmac;
    t->auto_focus_zero_clear = mc_auto_focus_zero_clear_pmac;
    t->is_auto_focus_enabled = mc_is_auto_focus_enabled_pmac;
    t->is_auto_focus_zero_set = mc_is_auto_focus_zero_set_pmac;
    t->is_stage_clamped = mc_is_stage_clamped_pmac;
    t->get_num_axes = mc_get_num_axes_pmac;
    t->get_supports_external_closed_loop = mc_get_supports_external_closed_loop_pmac;
    t->get_external_closed_loop_enabled = mc_get_external_closed_loop_enabled_pmac;
    t->set_external_closed_loop_enabled = mc_set_external_closed_loop_enabled_pmac;
    t->get_external_closed_loop_amp_fault = mc_get_external_closed_loop_amp_fault_pmac;
    t->set_align_view_indicator = mc_set_align_view_indicator_pmac;
    t->close_comm = mc_close_comm_pmac;
    t->open_comm = mc_open_comm_pmac;
    t->flush = mc_flush_pmac;
}
