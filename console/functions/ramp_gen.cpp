// The console's ramp generation: the library's generator run on a copy of the entry's header, and only
// then the ramp list entry made ready, updated, counted and selected.
#include "console/functions/ramp_gen.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>

#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "console/startup/host_glue.h"
#include "console/system/select_system.h"
#include "console/symbols/symbol_bindings.h"
#include "core/err.h"
#include "core/hooks.h"
#include "instrument/ramps/ramp_records.h"
#include "instrument/ramps/rr_gen.h"
#include "instrument/ramps/rr_slots.h"

namespace {

struct PointsOwner {
    void operator()(uint16_t *p) const { u_free_hook(p); }
};

// Milliseconds the board takes to play the ramp, rounded.
int32_t duration_ms(const rr_ramp_hdr_t &rh)
{
    double ms = static_cast<double>(rh.nPoints) / rh.sampleClkFreq;
    if (rh.instrBdType == IB_HVT || rh.instrBdType == IB_TRU)
        ms *= static_cast<double>(rh.updateRate) + 1.0;
    ms += 0.5;
    if (!(ms >= 0.0))
        return 0;
    return ms >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(ms);
}

}  // namespace

void GenPmiRamp(int32_t buckets, double linearity, double trim)
{
    sysInfo *si = sip;
    int32_t i = rr_get_ramp_index(si, RAMP_PMI, buckets, 0.0, si->rampMux, si->cameraRate, si->grabSkip);
    // A new entry starts zero-filled: it takes the gains of the nearest PMI ramp of the list, or the
    // ramp it would make could not move the PZT.
    const bool fresh = i < 0;
    int32_t gain = 0;
    rr_ramp_hdr_t rh{};
    if (fresh) {
        const int32_t from = rr_nearest_gain_index(si, buckets, si->rampMux);
        if (from < 0) {
            u_print_hook("rr_gen_pmi_ramp: no PMI ramp in the list to take the gains of a %d-bucket ramp from\n",
                         buckets);
            CheckLibError(ERR_NO_RAMP_INFO);
        }
        gain = si->rampInfo[from].rampGain;
        std::copy(std::begin(si->rampInfo[from].rh.rampTriple), std::end(si->rampInfo[from].rh.rampTriple),
                  rh.rampTriple);
    } else {
        gain = si->rampInfo[i].rampGain;
        rh = si->rampInfo[i].rh;
    }
    rh.rampID = -1;
    rh.nBuckets = buckets;
    rh.rampLin = static_cast<float>(linearity);
    rh.rampTrim = static_cast<float>(trim);
    rh.rampGainDflt = gain;

    // The ramp is made before the list changes: a refused generation leaves every entry, the count of
    // the list, its slots on the board and the selection as they were.
    uint16_t *raw = nullptr;
    const int32_t status = rr_gen_pmi_ramp(si, &rh, &raw);
    std::unique_ptr<uint16_t, PointsOwner> points(raw);
    CheckLibError(status);

    i = AllocRampSlot(i);  // binds ri./rh. again: the list may have moved
    rampInfo &e = si->rampInfo[i];
    e.rh = rh;
    e.rampGain = gain;
    u_free_hook(e.data);
    e.data = points.release();
    e.rampDuration = duration_ms(e.rh);
    const int32_t assigned = rr_assign_ramp_id(si, i);
    // The entry now holds a PMI ramp: counted and selected whether or not it got its id.
    si->nPmiRamps += 1;
    si->rampIndex = i;
    BindRampSymbols(si);
    CheckLibError(assigned);
}
