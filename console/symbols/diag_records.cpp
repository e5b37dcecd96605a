// The console's diagnostic parameter and result records and their default operations.
#include "console/symbols/diag_records.h"

#include <cstdint>
#include <cstring>

#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "instrument/ramps/ramp_records.h"

diagInfo di{};
resultInfo re{};

void dg_di_defaults()
{
    di = diagInfo{};
    di.average = 0;
    di.nFrames = 1;
    di.phaseRes = 1;
    di.minModPct = 1.0;
    di.cn.phase_res = static_cast<int8_t>(di.phaseRes & 0xFF);
    di.cn.min_area_pixels = 7;
    di.cn.max_area_pixels = 2147483647;
    di.cn.pre_filter = 0.0f;
    di.cn.discon_action = CN_DELETE_DISCONTINUITIES;
    di.cn.discon_filter = 60.0f;
    di.cn.order_by_size = 1;
    di.cn.ref_mask = nullptr;
    di.fit_type = PLANE_POLY_SURF;
    di.ic_dir = 0;
    di.ic_max = 100.0f;
}

int32_t dg_ac_defaults(sysInfo *, ac_params_t *ac)
{
    ac->mask = nullptr;
    ac->ramp_cal = 1;
    ac->sfac_limit = 3;
    ac->target_intens = 0.9;
    ac->target_range = 0.2;
    ac->sw_llc = 1;
    ac->llc_delay = 0;
    ac->min_mod = 30;
    ac->min_mod_count = 50;
    ac->n_sat_skip = 10;
    ac->n_bright_skip = 0;
    ac->do_avg = 1;
    return 0;
}

int32_t dg_ac_parms(sysInfo *si, ac_params_t *ac)
{
    if (si->rampIndex < 0) {
        ac->n_buckets = 1;
        ac->ramp_gain = 0;
        ac->ramp_gain_dflt = 0;
    } else {
        if (si->rampInfo == nullptr || si->rampIndex >= si->nRamps) {
            u_print_hook("No ramp available for acquire\n");
            return si->rampInfo != nullptr ? ERR_INVALID_RAMP_INDEX : ERR_NO_RAMP_INFO;
        }
        const rampInfo *entry = &si->rampInfo[si->rampIndex];
        if (entry->rh.rampType < RAMP_PMI_MIN || entry->rh.rampType > RAMP_PMI_MAX) {
            u_print_hook("Current ramp is not a PMI ramp\n");
            return ERR_INVALID_RAMP_INDEX;
        }
        ac->n_buckets = entry->rh.nBuckets;
        ac->ramp_gain = static_cast<int16_t>(entry->rampGain & 0xFFFF);
        ac->ramp_gain_dflt = static_cast<int16_t>(entry->rh.rampGainDflt & 0xFFFF);
    }
    ac->ramp_mux = static_cast<int16_t>(si->rampMux & 0xFFFF);
    const llcInfo *llc = &si->llc[si->llcSel < 2 ? si->llcSel : 0];
    ac->light_level = static_cast<uint16_t>(llc->curLightLevel);
    // The count of grabs averaged is a 16-bit field: a larger one (or a more negative one) would wrap
    // into another count, so it is refused.
    if (di.average < INT16_MIN || di.average > INT16_MAX) {
        u_print_hook("di.average = %d is beyond the grabs an acquisition averages (at most %d)\n", di.average,
                     int(INT16_MAX));
        return ERR_PARAM_OUT_OF_RANGE;
    }
    ac->avg_count = static_cast<int16_t>(di.average);
    return 0;
}
