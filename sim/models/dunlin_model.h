// The Dunlin board as a register device: both sides of its registers, its ramp memory played on
// the world clock, the PZT output and its displacement, the light register, the zoom motor and
// the board's standing faults. It is installed in the register-device registry as device 0.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/rtio.h"
#include "sim/fault_plan.h"
#include "sim/model_log.h"
#include "sim/scenario.h"

struct DunlinModel {
    std::mutex lock;
    ScDunlin cfg;
    ScPzt pzt;
    int64_t origin_us = 0;              // program clock at world time 0
    FaultPlan faults;
    ModelLog log;

    // what was written
    uint8_t motor = 0;                  // register 0
    uint8_t ramp_ctrl = 0;              // register 1, one-shot bits left out
    uint16_t start = 0, end = 0, rate = 0, page = 0, light = 0, dac = 0;
    int64_t light_written_us = -1;      // when the light register was last written (program clock)
    std::vector<uint16_t> memory = std::vector<uint16_t>(65536, 0);

    // ramp playback (world time)
    bool played = false;                // a ramp has been started
    bool output_from_ramp = false;      // the PZT output follows the ramp (false after a DAC write)
    int64_t ramp_t0_us = 0;
    uint16_t ramp_first = 0;
    uint32_t ramp_points = 0;
    double ramp_period_us = 0;
    int64_t trigger_us = -1;            // when the first bit-15 point plays, -1 none
    int64_t ramp_starts = 0;            // ramps started since the world began
    bool ramp_never_ends = false;       // fault: a started ramp stays busy

    // latched faults
    bool stack_latched = false, ground_latched = false, over_current = false;

    // zoom motor
    int32_t zoom_at = 0;                // 0, 1, or -1 between the positions
    int32_t zoom_target = 0;
    bool zoom_moving = false;
    int64_t zoom_started_us = 0;
};

// A model with the scenario's settings, its clock starting at the program's time origin_us. Its
// light register starts at light_level (0..1) of full light, so that before anything writes it
// the register reads back the light the world has.
DunlinModel *dm_create(const ScDunlin &cfg, const ScPzt &pzt, double light_level, int64_t origin_us);
void dm_destroy(DunlinModel *model);
// The register-device handler (context: the model).
int dm_request(void *context, uint32_t control_code, rtioRequest *request);
// Settings and state by name (see dunlin_model.cpp for the lists); 0 or SIM_BAD_ARGUMENT.
int32_t dm_set(DunlinModel *model, const std::string &setting, double value);
int32_t dm_state(DunlinModel *model, const std::string &name, double *value);
// The PZT displacement in nm now.
double dm_pzt_nm(DunlinModel *model);
// The PZT displacement in nm at world time world_us as the board's present settings make it: the
// output of the ramp playing then (the directly written output before the ramp started).
double dm_pzt_nm_at(DunlinModel *model, int64_t world_us);
// World time of the trigger point (the first bit-15 point) of the last ramp started, -1 none.
int64_t dm_trigger_us(DunlinModel *model);
// The light factor (0 dark .. 1 full) the board's light register lets through and when the register
// was last written (program clock), as a light answer of the world: false while nothing has
// written it.
bool dm_light_set(DunlinModel *model, double *factor, int64_t *set_us);
