// The motion function table: the one table through which every motion operation reaches the
// installed backend, its slots in their fixed order with their defaults, the choice of the backend
// by the controller word, and the reset.
#pragma once

#include <cstddef>
#include <cstdint>

struct sysInfo;
struct motionCtrlInfo;

// The longest configuration name a controller may answer (the slot's output holds it and a zero).
constexpr size_t MC_CTRL_NAME_SIZE = 81;

// The slots in table order (0 to 50), then the lifecycle slots. An axis is 0 to 7, 8 every axis and
// 9 (error query) the controller; positions are user units the generic layer has converted; every
// slot returns 0 or an ERR_ code unless its comment says otherwise.
struct mc_dispatch_t {
    int32_t (*get_axis_config)(motionCtrlInfo *mci, uint16_t axis, uint16_t *out);             // 0
    int32_t (*set_accel)(motionCtrlInfo *mci, uint16_t axis, uint16_t value);                  // 1
    int32_t (*set_velocity)(motionCtrlInfo *mci, uint16_t axis, uint16_t value);               // 2
    int32_t (*set_ss_vel)(motionCtrlInfo *mci, uint16_t axis, uint16_t value);                 // 3
    int32_t (*set_mode)(motionCtrlInfo *mci, uint16_t axis, uint16_t mode);                    // 4
    int32_t (*enable_fkey)(motionCtrlInfo *mci);                                               // 5
    int32_t (*disable_fkey)(motionCtrlInfo *mci);                                              // 6
    int32_t (*enable_joystick)(motionCtrlInfo *mci, uint16_t axis);                            // 7
    int32_t (*disable_joystick)(motionCtrlInfo *mci, uint16_t axis);                           // 8
    int32_t (*enable_pos_report)(motionCtrlInfo *mci);                                         // 9
    int32_t (*disable_pos_report)(motionCtrlInfo *mci);                                        // 10
    // Starts a move and returns: an absolute target or a relative distance by the axis's mode.
    int32_t (*move)(motionCtrlInfo *mci, uint16_t axis, float value);                          // 11
    int32_t (*unnamed_12)();                                                                   // 12
    int32_t (*stop)(motionCtrlInfo *mci, uint16_t axis);                                       // 13
    // One status, or eight for axis 8.
    int32_t (*get_status)(motionCtrlInfo *mci, uint16_t axis, uint16_t *out);                  // 14
    int32_t (*get_error)(motionCtrlInfo *mci, uint16_t axis, uint16_t *out);                   // 15
    int32_t (*get_ipos)(motionCtrlInfo *mci, uint16_t axis, int32_t *out);                     // 16
    int32_t (*get_revision)(motionCtrlInfo *mci, uint16_t *major, uint16_t *minor);            // 17
    int32_t (*fkey_label)(motionCtrlInfo *mci, const char *label);                             // 18
    int32_t (*z_home)(motionCtrlInfo *mci, uint32_t serial);                                   // 19
    int32_t (*find_home)(motionCtrlInfo *mci, uint16_t axis);                                  // 20
    int32_t (*get_event)(motionCtrlInfo *mci, uint32_t *event, uint32_t *value);               // 21
    int32_t (*drain_events)(motionCtrlInfo *mci);                                              // 22
    // name: MC_CTRL_NAME_SIZE bytes.
    int32_t (*get_config)(motionCtrlInfo *mci, char *name, uint16_t *major, uint16_t *minor);  // 23
    int32_t (*home_state)(motionCtrlInfo *mci, uint16_t axis, uint16_t *out);                  // 24
    int32_t (*axis_pos_report)(motionCtrlInfo *mci, uint16_t axis, uint8_t on);                // 25
    uint32_t (*get_type)();   // the controller kind, not a status                            // 26
    int32_t (*vect_motion)(motionCtrlInfo *mci, uint8_t on);                                   // 27
    int32_t (*get_vect_motion)(motionCtrlInfo *mci, uint8_t *out);                             // 28
    // operation 0 joystick on, 1 off, 2 execute the queue, 3 clear it.
    int32_t (*queue_joystick)(motionCtrlInfo *mci, uint16_t axis, int32_t operation);          // 29
    int32_t (*delay_motion)(motionCtrlInfo *mci, uint8_t hold);                                // 30
    int32_t (*get_delay_motion)(motionCtrlInfo *mci, uint8_t *out);                            // 31
    int32_t (*home_multiple_axes)(motionCtrlInfo *mci, const uint16_t *axes, uint16_t count,
                                  uint32_t option);                                            // 32
    int32_t (*cancel_delayed_motion)(motionCtrlInfo *mci);                                     // 33
    int32_t (*clamp_stage)(motionCtrlInfo *mci, uint16_t value);                               // 34
    int32_t (*unclamp_stage)(motionCtrlInfo *mci, uint16_t value);                             // 35
    int32_t (*enable_auto_clamp)(motionCtrlInfo *mci);                                         // 36
    int32_t (*disable_auto_clamp)(motionCtrlInfo *mci);                                        // 37
    int32_t (*enable_auto_focus)(motionCtrlInfo *mci);                                         // 38
    int32_t (*disable_auto_focus)(motionCtrlInfo *mci);                                        // 39
    int32_t (*auto_focus_zero_set)(motionCtrlInfo *mci);                                       // 40
    int32_t (*auto_focus_zero_clear)(motionCtrlInfo *mci);                                     // 41
    int32_t (*is_auto_focus_enabled)(motionCtrlInfo *mci, uint8_t *out);                       // 42
    int32_t (*is_auto_focus_zero_set)(motionCtrlInfo *mci, uint8_t *out);                      // 43
    int32_t (*is_stage_clamped)(motionCtrlInfo *mci, uint16_t value, uint8_t *out);            // 44
    int32_t (*get_num_axes)();   // the number of axes the controller drives, not a status    // 45
    int32_t (*get_supports_external_closed_loop)(motionCtrlInfo *mci, uint16_t axis, uint8_t *out);  // 46
    int32_t (*get_external_closed_loop_enabled)(motionCtrlInfo *mci, uint16_t axis, uint8_t *out);   // 47
    int32_t (*set_external_closed_loop_enabled)(motionCtrlInfo *mci, uint16_t axis, uint8_t on);     // 48
    int32_t (*get_external_closed_loop_amp_fault)(motionCtrlInfo *mci, uint16_t axis, uint8_t *out); // 49
    int32_t (*set_align_view_indicator)(motionCtrlInfo *mci, uint8_t on);                     // 50

    // Lifecycle: closes the connection (the handle becomes closed), opens the one the text names
    // into the record of the system, and discards pending input.
    int32_t (*close_comm)(sysInfo *si, motionCtrlInfo *mci);
    int32_t (*open_comm)(sysInfo *si, const char *name, uint8_t initialise, uint8_t option);
    int32_t (*flush)(motionCtrlInfo *mci);
};

// The process-wide table; it starts in the reset state.
extern mc_dispatch_t mc_dispatch;

// Fills every slot for the backend the word names and sets the record's kind: "QUANSTELX" (any
// case) the motion wrapper library, a word beginning with "PMAC" (any case) the PMAC board, any
// other word (a serial port name) the Tessil controller. Returns 0.
int32_t mc_select_backend(sysInfo *si, motionCtrlInfo *mci, const char *word);
// Closes an open connection of the record's backend (result ignored), puts every slot back to its
// default and sets the record's kind to 0; a null record only restores the defaults.
void mc_reset_backend(sysInfo *si, motionCtrlInfo *mci);

// The defaults: ERR_MC_NOT_AVAIL, 0 and 8.
int32_t mc_stub_not_avail();
int32_t mc_stub_zero();
int32_t mc_stub_axis_count();

// Refuses whatever it is given with ERR_MC_NOT_AVAIL: the default of every slot that has no other.
template <typename... Args>
int32_t mc_refuse(Args...)
{
    return mc_stub_not_avail();
}
// Takes its arguments, does nothing and returns 0: the operations a backend does not have.
template <typename... Args>
int32_t mc_accept(motionCtrlInfo *, Args...)
{
    return 0;
}
// Stores 0 in its output byte and returns 0.
int32_t mc_accept_out0(motionCtrlInfo *mci, uint8_t *out);
int32_t mc_accept_out0_value(motionCtrlInfo *mci, uint16_t value, uint8_t *out);
