// The defaults of the motion configuration record and of its encoder table, and the release of
// what the record owns.
#include <cfloat>
#include <cstdlib>
#include <cstring>

#include "motion/mc_config.h"

namespace {

// Fills a motion configuration record with its starting values and releases the text it owns.
// mc_config_set_defaults goes through the axes, setting each one's two records, home limit and
// pair of PID sets, then the joystick maps, clock values and encoder table. It assigns only the
// fields named here, so the rest keep what the record already held. The axis_comp pointers are
// among those, so they must be null or heap-allocated before mc_config_free sees them.
constexpr const char *kDefaultLetters = "XYZPRT";   // axes 0..5; axes 6 and 7 have none
constexpr int32_t kZAxis = 2;

void axis_defaults(mc_axis_cfg_t *a, int32_t index)
{
    a->limit_delay = 4;
    a->limit_pol = 1;
    a->home_dir = 1;
    a->drive_on = 3;
    a->drive_low = 1;
    a->drive_off = 0;
    a->stick_dead = 10;
    a->stick_cross = 30;
    a->stick_k = 3;
    a->man_ss_rate = 64;
    a->man_accel = 10;
    a->avoid_lo = 1;
    a->avoid_hi = 1;
    a->prog_ss_rate = 64;
    a->prog_rate = 8000;
    a->prog_accel = index == kZAxis ? 10 : 50;
    a->fine_rate = 64;
    a->stop_accel = 4;
    a->mult = 16;
    a->home_loc = 4000;
    a->backlash = 1000;
    a->pd_time = 5;
    // Index 2 gives 'Z'. The test is needed because index 6 would read the string's terminator and
    // index 7 would read past it.
    a->name = index < 6 ? kDefaultLetters[index] : '\0';
    a->joystick = 255;
}

void servo_defaults(mc_axis_servo_t *s, int32_t index)
{
    s->microstep = 1;
    s->axis_group = 65535;
    s->follow_warn = 1000;
    s->follow_error = 2000;
    s->enc_decode = 8;
    s->enc_axis_num = 255;
    s->got_driver = 1;
    s->pd_percent = 100;
    s->output_mode_select = 2;
    s->output_invert_ctrl = 2;
    s->deadband_gain_factor = -16;
    s->deadband_size = 32;
    s->command_output_address = MC_CFG_NO_OUTPUT_ADDRESS;
    s->enc_cts_per_commutation_cycles = 1000;
    s->commutation_phase_angle = 120;
    s->commutation_pos_addr = MC_CFG_NO_COMMUTATION_ADDRESS;
    s->park_delay = 150.0f;
    s->man_accel32 = 10;
    // Same split as prog_accel, so both fields start equal: 10 on axis 2, 50 elsewhere.
    s->prog_accel32 = index == kZAxis ? 10 : 50;
    s->prog_rate32 = 8000;
    s->stop_accel32 = 4;
}

}  // namespace

// The caller's array must hold MC_CFG_ENC_ENTRIES entries, since all of them are cleared before
// the first 16 are numbered.
int32_t mc_default_encoder_table(mc_enc_entry_t *table)
{
    std::memset(table, 0, sizeof(mc_enc_entry_t) * MC_CFG_ENC_ENTRIES);
    for (uint32_t n = 1; n <= 16; ++n) {
        mc_enc_entry_t &e = table[n - 1];
        e.number = n;
        e.type = n <= 8 ? 3 : 0;   // INCREMENTAL, then the end of the table
        e.words = 1;
        // Entry 1 gets 0xC0C000 and entry 8 gets 0xC0C038, matching first_word for INCREMENTAL.
        e.word[0] = n <= 8 ? 0xC0C000 + 8 * (n - 1) : 0;
    }
    return 0;
}

void mc_config_set_defaults(mc_config_t *cfg)
{
    for (int32_t i = 0; i < MC_CFG_AXES; ++i) {
        axis_defaults(&cfg->axis[i], i);
        servo_defaults(&cfg->servo[i], i);
        cfg->home_limit_pos[i] = FLT_MAX;
        cfg->pid[i][0] = PID_DEFAULT_SET;
        cfg->pid[i][1] = PID_DEFAULT_SET;
    }
    for (int32_t i = 0; i < 3; ++i) {
        cfg->hjoystick[i] = -1;
        cfg->vjoystick[i] = -1;
        cfg->rjoystick[i] = -1;
    }
    cfg->ljoystick[0] = -1;
    cfg->ljoystick[1] = -1;
    std::strcpy(cfg->name, "default");
    cfg->divisors[0] = 167;
    cfg->divisors[1] = 12;
    cfg->divisors[2] = 1;
    cfg->divisors[3] = 0;
    cfg->z_range = 4;
    cfg->max_phase_freq = 6527;
    cfg->phase_clock_freq = 0;
    cfg->servo_clock_freq = 3;
    cfg->hw_clock_ctrl[0] = cfg->hw_clock_ctrl[1] = 2258;
    cfg->dac_strobe_word[0] = cfg->dac_strobe_word[1] = 0x7FFFC0;
    cfg->zstop_dir = 1;
    mc_default_encoder_table(cfg->enc_table);
    cfg->in_pos_count = 1;
    cfg->af_scalar = 1;
    cfg->af_averages = 1;
    cfg->af_maxdelta = 820;
}

void mc_config_free(mc_config_t *cfg)
{
    // Taken by reference so that the null lands in the record and a second call frees nothing.
    for (char *&text : cfg->axis_comp) {
        std::free(text);
        text = nullptr;
    }
}
