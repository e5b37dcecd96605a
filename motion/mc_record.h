// The motion controller record: one controller and its up to eight axes, as every motion operation
// and every backend keeps it, and the constants of axis numbers, step counts, positions and states.
#pragma once

#include <cstdint>

#include "core/matrix.h"

struct PlEvent;

constexpr int32_t MC_N_AXES = 8;
constexpr uint16_t MC_ALL_AXES = 8;             // an axis argument meaning every axis
constexpr uint16_t MC_CONTROLLER = 9;           // the error query's argument meaning the controller
constexpr uint16_t MC_AXIS_NOT_FOUND = 0xFFFF;  // no existing axis has the letter
constexpr int32_t MC_EMPTY_STEPS = 0x0FFFFFFF;  // an empty step cache: read the controller next time
constexpr float MC_NO_POS = 3.4028235e38f;      // no position (the largest float)
constexpr int64_t MC_CLOSED = -1;               // the handle of a closed connection
constexpr uint8_t MC_JOY_ALL = '?';             // the joystick mask meaning every axis on
constexpr double MC_INCH_PER_UM = 3.937007874015748e-5;

// Controller kinds, one per backend.
enum : uint32_t { MC_KIND_NONE = 0, MC_KIND_TESSIL = 1, MC_KIND_PMAC = 2, MC_KIND_QSX = 3 };
// What the controller has told of itself on its own (mcState).
enum : uint32_t { MC_STATE_NORMAL = 0, MC_STATE_RESET = 1, MC_STATE_ESTOP = 2 };
// What the Tessil line's drains found (line_state): nothing amiss; a line that never falls quiet
// (nothing is sent to it until the next set-up); a drain the user's stop ended while bytes kept
// coming (nothing is sent while that stop is pending).
enum : uint8_t { MC_LINE_USABLE = 0, MC_LINE_GIVEN_UP = 1, MC_LINE_STOPPED = 2 };
// Move modes of an axis.
enum : uint16_t { MC_MODE_RELATIVE = 0, MC_MODE_ABSOLUTE = 1, MC_MODE_UNSET = 65535 };
// Axis status values that the controllers report.
enum : uint16_t {
    MC_ST_MOVING = 1, MC_ST_STOPPED = 2, MC_ST_STOPPED_ERROR = 3, MC_ST_UNAVAILABLE = 4,
    MC_ST_INVALID_MOVE = 5, MC_ST_JOYSTICK = 6, MC_ST_KILL_SWITCH = 7, MC_ST_NO_AXIS = 254,
    MC_ST_UNKNOWN = 255,
};
// Error numbers the controllers report.
enum : uint16_t {
    MC_ERR_NONE = 0, MC_ERR_AXIS_BUSY = 12, MC_ERR_NO_HOME = 17, MC_ERR_LIMIT = 18, MC_ERR_Z_STOP = 19,
    MC_ERR_KILL_SWITCH = 21, MC_ERR_JOYSTICK = 22, MC_ERR_MOVE_TOO_LARGE = 23,
};
// The home type of an axis homed through a position instrument.
constexpr uint16_t MC_HOME_BY_POS_INSTR = 5;

// One axis of the controller.
struct mc_axis_t {
    char label;                // axis letter
    uint16_t exists;           // 1 when configured; every operation treats 0 as inactive
    uint32_t steps;            // motor steps per revolution
    float pitch;               // revolutions per inch (per 360 degrees on the rotary axes R, P, T)
    uint16_t mult;             // rate divisor of the acceleration and velocity registers
    uint16_t version;
    uint16_t limit_sw;         // the axis has limit switches
    uint16_t home_type;        // 0 no home; 5 homed by a position instrument
    float home_limit_pos;
    uint16_t accel;            // acceleration register
    uint16_t velocity;         // velocity register
    float zero;                // travel zero, user units
    float min;                 // travel limits; min = max means none
    float max;
    uint16_t mode;             // MC_MODE_*
    uint8_t home;              // home found
    uint8_t joy_on;            // joystick on for this axis
    uint8_t moved;             // a move was issued and has not been seen to stop
    uint8_t pos_rep_on;        // this axis's position reports on
    int32_t position;          // cached step count; MC_EMPTY_STEPS = empty
    float pos_rep;             // last reported position
    mt_vector_t *move_table;   // correction of move targets (mt_pair_t x, y ascending); null none
    mt_vector_t *read_table;   // correction of read positions; null none
    float backlash;            // micrometres
    float user_zero;           // user units
    uint16_t motor_num;
    uint16_t pmac_board;
    uint16_t microsteps;
    uint8_t user_zero_set;
    uint8_t can_closed_loop;   // closed through a CAN amplifier
    uint32_t amp_status;       // last amplifier status word
    uint32_t amp_status_reg;   // last amplifier status register
    int64_t amp_status_time;   // when they were read (seconds)
    uint8_t home_ok;           // the closed-loop home is valid
    uint32_t move_id;          // the move that last set the axis going (the record's move_count then)
    uint8_t halted;            // a stop cut that move short while it ran: the next wait for the axis says so
};

// One motion controller: reached through the system record's motionCtrlInfo, null until a set-up
// succeeds.
struct motionCtrlInfo {
    int64_t handle;            // the backend's connection; MC_CLOSED = closed
    char name[16];             // configuration name
    uint16_t version[2];       // configuration version
    uint16_t fw_major;         // controller firmware
    uint16_t fw_minor;
    mc_axis_t axis[MC_N_AXES];
    uint16_t x_axis, y_axis, z_axis, r_axis, p_axis, t_axis, A_axis, a_axis, B_axis, b_axis;
    uint16_t settle_ms;        // pause between issuing a move and polling it
    uint8_t joy_mask;          // bit i = joystick on for axis i; MC_JOY_ALL = all
    uint8_t *joystick_stack;   // saved masks, grown 10 entries at a time (standard allocator)
    int32_t joy_stack_index;   // top; -1 empty
    int32_t joy_stack_size;
    uint8_t pos_report;        // position reports on
    uint8_t *pos_report_stack;
    int32_t pos_stack_index;
    int32_t pos_stack_size;
    PlEvent *interrupt_event;  // the PMAC board's interrupt event; null none
    uint8_t board[6];          // the configuration file's board bytes
    uint32_t kind;             // MC_KIND_*
    uint32_t mcState;          // MC_STATE_*
    uint32_t move_count;       // moves begun (mc_begin_move): an axis error stops the axes of its own move
    uint8_t line_state;        // Tessil: MC_LINE_* (what its last drain found)
};
