// The controller record's axes from the configuration file, the axis lookup by letter, and the
// release of what a record owns.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/err.h"
#include "core/hooks.h"
#include "motion/mc_config.h"
#include "motion/mc_position.h"
#include "motion/mc_record.h"
#include "motion/mc_setup.h"

namespace {

// What every loaded axis starts with.
void load_values(mc_axis_t *a)
{
    // The record's mode is what mc_ensure_mode compares, so while it says relative, an absolute
    // move first goes through the function table's set_mode.
    a->mode = MC_MODE_RELATIVE;
    // Until home is set, mc_points refuses an absolute move of the axis and mc_get_pos refuses to
    // read it alone, both with ERR_MC_NO_HOME.
    a->home = 0;
    a->joy_on = 1;
    a->pos_rep_on = 1;
    a->backlash = 0.0f;
    a->user_zero = 0.0f;
    a->user_zero_set = 0;
    // The table pointers are overwritten, not freed, so a record that already owns tables has to
    // go through mc_release_record before it is loaded again.
    a->move_table = nullptr;
    a->read_table = nullptr;
    a->position = MC_EMPTY_STEPS;   // nothing read yet
    a->pos_rep = MC_NO_POS;
}

// Every position and move of an axis divides or multiplies by its steps per unit: an existing axis
// without them (a missing STEPS_PER_REV, MICROSTEP or PITCH_GEARRATIO) could neither move nor say
// where it is, so the set-up refuses it and names the section.
int32_t check_steps_per_unit(const mc_config_t &cfg, const char *path)
{
    for (int32_t i = 0; i < MC_N_AXES; ++i) {
        const mc_axis_cfg_t &c = cfg.axis[i];
        // One zero factor makes the whole product zero, and the finite test also catches a pitch
        // that is infinite or not a number. For example 2000 steps, pitch 5 and microstep 10 give
        // 100000 steps per unit, which passes.
        const float factor = float(cfg.steps_per_rev[i]) * cfg.pitch[i] * float(cfg.servo[i].microstep);
        if (!c.got_axis || (factor != 0.0f && std::isfinite(factor)))
            continue;
        u_print_hook("Axis %d (%c) has no steps per unit: STEPS_PER_REV %u, MICROSTEP %u, PITCH_GEARRATIO %g "
                     "in the section of line %d of %s\n",
                     int(i), c.name ? c.name : '?', unsigned(cfg.steps_per_rev[i]), unsigned(cfg.servo[i].microstep),
                     double(cfg.pitch[i]), int(cfg.axis_line[i]), path);
        return ERR_MC_CONFIG;
    }
    return 0;
}

}  // namespace

// Everything is read and checked in a temporary configuration first. A file that fails leaves the
// record's axes, name and board settings as they were; only the firmware numbers are cleared by
// then.
int32_t mc_load_config(motionCtrlInfo *mci, const char *config_path)
{
    auto *cfg = static_cast<mc_config_t *>(std::calloc(1, sizeof(mc_config_t)));
    if (cfg == nullptr)
        return ERR_NO_MEM;
    mci->fw_major = 0;
    mci->fw_minor = 0;
    mc_config_set_defaults(cfg);
    int32_t st = mc_read_config_file(config_path, cfg);
    if (st == 0)
        st = check_steps_per_unit(*cfg, config_path);
    if (st == 0) {
        std::memcpy(mci->name, cfg->name, sizeof mci->name);
        mci->version[0] = cfg->version[0];
        mci->version[1] = cfg->version[1];
        // The place in this list is the index in mci->board, so reordering it changes what every
        // reader of that array gets.
        const uint8_t board[6] = {cfg->zt8_disable, cfg->sclk_type, cfg->z_enc_type,
                                  cfg->pernix_x, cfg->pernix_y, cfg->eib_disable};
        std::memcpy(mci->board, board, sizeof board);
        for (int32_t i = 0; i < MC_N_AXES; ++i) {
            mc_axis_t &a = mci->axis[i];
            const mc_axis_cfg_t &c = cfg->axis[i];
            const mc_axis_servo_t &s = cfg->servo[i];
            a.label = c.name;
            a.exists = c.got_axis;
            a.steps = cfg->steps_per_rev[i];
            a.pitch = cfg->pitch[i];
            a.mult = c.mult;
            a.version = uint16_t(c.version);
            a.limit_sw = c.got_limits;
            a.home_type = c.home_type;
            a.home_limit_pos = cfg->home_limit_pos[i];
            a.accel = c.prog_accel;
            a.velocity = c.prog_rate;
            // A travel row holds the zero offset first, then the lower and the upper limit.
            a.zero = cfg->travel[i][0];
            a.min = cfg->travel[i][1];
            a.max = cfg->travel[i][2];
            a.motor_num = s.motor_num;
            a.pmac_board = s.pmac_board;
            a.microsteps = s.microstep;
            a.can_closed_loop = cfg->can_closed_loop[i];
            a.home_ok = 1;
            load_values(&a);
        }
    }
    // Success and failure both come through here. The contents go first, while the structure that
    // points to them still exists.
    mc_config_free(cfg);
    std::free(cfg);
    // Any read or check failure is reported as ERR_MC_CONFIG; only a failed allocation has its own
    // code.
    return st == 0 ? 0 : ERR_MC_CONFIG;
}

// The first existing axis with exactly this letter wins, upper and lower case being different. A
// slot whose axis does not exist is passed over even when its label matches.
uint16_t mc_find_axis(const motionCtrlInfo *mci, char label)
{
    for (uint16_t i = 0; i < MC_N_AXES; ++i) {
        if (mci->axis[i].exists && mci->axis[i].label == label)
            return i;
    }
    return MC_AXIS_NOT_FOUND;
}

// Frees what the record points to, not the record itself. The stack pointers are nulled, so
// releasing twice hands free a null pointer, which does nothing.
void mc_release_record(motionCtrlInfo *mci)
{
    for (uint16_t i = 0; i < MC_N_AXES; ++i)
        mc_free_axis_tables(mci, i);
    std::free(mci->joystick_stack);
    std::free(mci->pos_report_stack);
    mci->joystick_stack = nullptr;
    mci->pos_report_stack = nullptr;
    mci->joy_stack_size = mci->pos_stack_size = 0;
    mci->joy_stack_index = mci->pos_stack_index = -1;
}
