// Finding the ramp-list entry that fits an acquisition, with the reason an entry does not, and the
// entry whose gains a new PMI ramp takes.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "config/si_enums.h"
#include "instrument/ramps/rr_slots.h"

namespace {

// Compares ramp-list entries with what an acquisition asks for and returns list indices, or -1
// when none fits. One function tests a single entry and can explain a refusal; both searches call
// it without a reason buffer, one taking the first match and the other the usable PMI entry
// nearest in bucket count. All of them first need a system record that exists and has a list,
// which this helper tests.
bool has_list(const sysInfo *si)
{
    return si != nullptr && si->exists != 0 && si->rampInfo != nullptr;
}

}  // namespace

const char *rr_ramp_type_word(int32_t type)
{
    if (type == RAMP_SWLI)
        return "SWLI";
    if ((type >= 1 && type <= 5) || (type >= 11 && type <= 15))
        return "PMI";
    if (type == RAMP_BTW)
        return "BTW";
    if (type == RAMP_FR)
        return "FR";
    return "?";
}

// Returns 1 for a match, or 0 at the first failed check, whose text goes to reason. That buffer
// may be null, else it must hold RR_REASON_SIZE characters; it is empty after a match. Zero or
// less for nBuckets, scanLen or cameraRate, and a negative rampMux or grabSkip, skip that check,
// since 0 is a real value for the last two.
int32_t rr_ramp_matches(sysInfo *si, int32_t index, int32_t rampType, int32_t nBuckets, double scanLen,
                        int32_t rampMux, double cameraRate, int32_t grabSkip, char *reason)
{
    if (reason != nullptr)
        reason[0] = '\0';
    auto refuse = [&](auto... args) {
        if (reason != nullptr)
            std::snprintf(reason, RR_REASON_SIZE, args...);
        return 0;
    };
    if (!has_list(si))
        return refuse("%s", "invalid sysInfo");
    if (index < 0 || index >= si->nRamps)
        return refuse("%s", "invalid rampIndex");
    const rr_ramp_hdr_t &rh = si->rampInfo[index].rh;
    if (rampType < 0 || rampType > 20)
        return refuse("expected rampType = %d is invalid", rampType);
    if (rh.rampType < 0 || rh.rampType > 20)
        return refuse("ramp rampType = %d is invalid", rh.rampType);
    // An entry whose type lies in the PMI range fits only a request for RAMP_PMI itself, whichever
    // number of the range it stores. Other types must be equal.
    bool type_ok = rh.rampType >= RAMP_PMI_MIN && rh.rampType <= RAMP_PMI_MAX ? rampType == RAMP_PMI
                                                                               : rh.rampType == rampType;
    if (!type_ok)
        return refuse("ramp rampType = %d (%s)  expected %d (%s)", rh.rampType, rr_ramp_type_word(rh.rampType), rampType,
                      rr_ramp_type_word(rampType));
    if (nBuckets > 0 && rh.nBuckets != nBuckets)
        return refuse("ramp nBuckets = %d  expected nBuckets = %d", rh.nBuckets, nBuckets);
    // Written to fail for a value that is not a number, which no rate or length matches.
    if (scanLen > 0.0 && !(std::fabs(rh.scanLen - scanLen) <= 1.0))
        return refuse("ramp scanLen = %g  expected scanLen = %g", static_cast<double>(rh.scanLen), scanLen);
    if (rampMux >= 0 && rh.rampMux != rampMux)
        return refuse("ramp rampMux = %d  expected rampMux = %d", rh.rampMux, rampMux);
    if (cameraRate > 0.0 && !(std::fabs(rh.cameraRate - cameraRate) <= 0.1))
        return refuse("ramp cameraRate = %g  expected cameraRate = %g", static_cast<double>(rh.cameraRate), cameraRate);
    if (grabSkip >= 0 && rh.grabSkip != grabSkip)
        return refuse("ramp grabSkip = %d  expected grabSkip = %d", rh.grabSkip, grabSkip);
    // An entry with board 0 passes on every system, and a CAN system also takes IB_VOVE entries.
    bool board_ok = si->instrBdType == IB_CAN
                        ? (rh.instrBdType == 0 || rh.instrBdType == IB_VOVE || rh.instrBdType == IB_CAN)
                        : (rh.instrBdType == 0 || rh.instrBdType == si->instrBdType);
    if (!board_ok)
        return refuse("ramp instrBdType = %d  expected instrBdType = %d", rh.instrBdType, si->instrBdType);
    return 1;
}

int32_t rr_get_ramp_index(sysInfo *si, int32_t rampType, int32_t nBuckets, double scanLen, int32_t rampMux,
                          double cameraRate, int32_t grabSkip)
{
    if (!has_list(si))
        return -1;
    // When several entries fit, the lowest index wins, so list order matters.
    for (int32_t i = 0; i < si->nRamps; ++i)
        if (rr_ramp_matches(si, i, rampType, nBuckets, scanLen, rampMux, cameraRate, grabSkip, nullptr) == 1)
            return i;
    return -1;
}

int32_t rr_nearest_gain_index(sysInfo *si, int32_t nBuckets, int32_t rampMux)
{
    int32_t best = -1;
    for (int32_t i = 0; has_list(si) && i < si->nRamps; ++i) {
        const rampInfo &e = si->rampInfo[i];
        const float *t = e.rh.rampTriple;
        // One positive value in the triple is enough, but rampGain must also lie in 1 to
        // RR_MAX_GAIN.
        const bool has_gains = e.rampGain >= 1 && e.rampGain <= RR_MAX_GAIN && (t[0] > 0 || t[1] > 0 || t[2] > 0);
        // The skip values leave only the type, the board and a non-negative rampMux to be matched.
        if (!has_gains || rr_ramp_matches(si, i, RAMP_PMI, 0, 0.0, rampMux, 0.0, -1, nullptr) != 1)
            continue;
        // The strict comparison keeps the earlier entry on a tie: for 6 buckets, entries of 5 and
        // then 7 give the 5. Testing best < 0 first avoids indexing the list with -1.
        if (best < 0 ||
            std::abs(e.rh.nBuckets - nBuckets) < std::abs(si->rampInfo[best].rh.nBuckets - nBuckets))
            best = i;
    }
    return best;
}
