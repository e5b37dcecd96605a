// The console's diagnostic parameter and result records and their default operations.
#include "console/symbols/diag_records.h"

#include <cstdint>
#include <cstring>

#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "instrument/ramps/ramp_records.h"

// Holds the diagnostic parameters and results and prepares the parameters of an acquisition.
// dg_ac_defaults fills in the fixed settings, while dg_ac_parms derives the rest from the system
// record, the selected ramp and di. The two write different fields of ac_params_t, so a complete
// set needs both.
diagInfo di{};
resultInfo re{};

void dg_di_defaults()
{
    // Clears the whole record first, so a field not named below does not keep an earlier value.
    di = diagInfo{};
    di.average = 0;
    di.nFrames = 1;
    di.phaseRes = 1;
    di.minModPct = 1.0;
    // Copied from di.phaseRes, so it must stay below the line that sets it.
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

namespace {

// The acquisition's gains, multiplexer and count of grabs averaged are 16-bit fields: a value beyond
// them would wrap into another gain, node or count (ri.rampGain = 65543 would play gain 7), so it is
// refused, named, and the parameters already there stay.
bool fits_sixteen_bits(const char *name, int32_t value, const char *what)
{
    if (value >= INT16_MIN && value <= INT16_MAX)
        return true;
    u_print_hook("%s = %d is beyond the %s (at most %d)\n", name, value, what, int(INT16_MAX));
    return false;
}

} // namespace

// All checks come before the first write to ac, so a refused call leaves it untouched; keep new
// checks above the assignments.
int32_t dg_ac_parms(sysInfo *si, ac_params_t *ac)
{
    const rampInfo *entry = nullptr;
    // A negative index means no ramp is selected, which is allowed: the acquisition then gets one
    // bucket and zero gains.
    if (si->rampIndex >= 0) {
        if (si->rampInfo == nullptr || si->rampIndex >= si->nRamps) {
            u_print_hook("No ramp available for acquire\n");
            return si->rampInfo != nullptr ? ERR_INVALID_RAMP_INDEX : ERR_NO_RAMP_INFO;
        }
        entry = &si->rampInfo[si->rampIndex];
        if (entry->rh.rampType < RAMP_PMI_MIN || entry->rh.rampType > RAMP_PMI_MAX) {
            u_print_hook("Current ramp is not a PMI ramp\n");
            return ERR_INVALID_RAMP_INDEX;
        }
        if (!fits_sixteen_bits("ri.rampGain", entry->rampGain, "gains an acquisition plays") ||
            !fits_sixteen_bits("rh.rampGainDflt", entry->rh.rampGainDflt, "gains an acquisition plays"))
            return ERR_PARAM_OUT_OF_RANGE;
    }
    if (!fits_sixteen_bits("si.rampMux", si->rampMux, "ramp nodes an acquisition selects") ||
        !fits_sixteen_bits("di.average", di.average, "grabs an acquisition averages"))
        return ERR_PARAM_OUT_OF_RANGE;

    if (entry == nullptr) {
        ac->n_buckets = 1;
        ac->ramp_gain = 0;
        ac->ramp_gain_dflt = 0;
    } else {
        ac->n_buckets = entry->rh.nBuckets;
        ac->ramp_gain = static_cast<int16_t>(entry->rampGain);
        ac->ramp_gain_dflt = static_cast<int16_t>(entry->rh.rampGainDflt);
    }
    ac->ramp_mux = static_cast<int16_t>(si->rampMux);
    // Only entries 0 and 1 can be chosen; a selection of 2 or more falls back to entry 0.
    const llcInfo *llc = &si->llc[si->llcSel < 2 ? si->llcSel : 0];
    ac->light_level = static_cast<uint16_t>(llc->curLightLevel);
    ac->avg_count = static_cast<int16_t>(di.average);
    return 0;
}
