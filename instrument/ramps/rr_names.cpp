// Ramp IDs, standard ramp file names, the list saved as a configuration file, and nominal camera rates.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/err.h"
#include "core/hooks.h"
#include "instrument/ramps/rr_config.h"
#include "instrument/ramps/rr_slots.h"
#include "instrument/ramps/rr_whole.h"

namespace {

// Everything here works on a ramp list or header that already exists; the instrument is not
// touched and no list entry is created. rr_assign_ramp_id changes one entry's ID, while
// rr_save_ramp_config only reads the list and turns it into the same spec records that the
// configuration reader yields. Rates are rounded half up with floor(x + 0.5), both for a file name
// and for the nominal rate.
constexpr int32_t MAX_RAMP_ID = 254;

}  // namespace

// Gives the entry the lowest ID that no other entry holds. Its own present ID counts as free: with
// the others at 0, 1 and 3 it gets 2, even if it held 7 before.
int32_t rr_assign_ramp_id(sysInfo *si, int32_t index)
{
    if (si == nullptr || si->rampInfo == nullptr)
        return ERR_NO_RAMP_INFO;
    if (index < 0 || index >= si->nRamps)
        return ERR_INVALID_RAMP_INDEX;
    bool held[MAX_RAMP_ID + 1] = {};
    for (int32_t i = 0; i < si->nRamps; ++i) {
        int32_t id = si->rampInfo[i].rh.rampID;
        // An ID outside 0 to 254 would index past the table, and it cannot clash with one handed
        // out here.
        if (i != index && id >= 0 && id <= MAX_RAMP_ID)
            held[id] = true;
    }
    for (int32_t id = 0; id <= MAX_RAMP_ID; ++id) {
        if (!held[id]) {
            si->rampInfo[index].rh.rampID = id;
            return 0;
        }
    }
    u_print_hook("rr_assign_ramp_id: no available ramp ID values\n");
    return ERR_PARAM_OUT_OF_RANGE;
}

// The name lies in one static buffer that the next successful call overwrites, so a caller that
// keeps it must copy it.
int32_t rr_get_std_ramp_filename(const rr_ramp_hdr_t *rh, char **name)
{
    static char buffer[128];
    if (name != nullptr)
        *name = nullptr;
    if (rh == nullptr || name == nullptr)
        return ERR_INVALID_PARAM;
    // The rate in the name is that of the frames kept: a cameraRate of 100 with a grabSkip of 1
    // gives 100 / 2, so "50".
    char rate[16];
    std::snprintf(rate, sizeof rate, "%d",
                  rr_whole(std::floor(rh->cameraRate / (static_cast<double>(rh->grabSkip) + 1.0) + 0.5)));
    const char polar = static_cast<char>(rh->polar & 0xFF);
    // A scan length of 100, slope 20, rate 50, polar 'n' and pztID 12 give "d100s20c50.n12".
    if (rh->rampType == RAMP_SWLI) {
        std::snprintf(buffer, sizeof buffer, "d%ds%dc%s.%c%d", rr_whole(rh->scanLen), rr_whole(rh->rampSlope), rate,
                      polar, rh->pztID);
    } else if (rh->rampType == RAMP_BTW) {
        std::snprintf(buffer, sizeof buffer, "d%ds%dc%sm%d.%c%d", rr_whole(rh->scanLen), rr_whole(rh->rampSlope), rate,
                      rr_whole(rh->objMag), polar, rh->pztID);
    } else if (rh->rampType >= RAMP_PMI_MIN && rh->rampType <= RAMP_PMI_MAX) {
        std::snprintf(buffer, sizeof buffer, "p%dc%s.%c%d", rh->nBuckets, rate, rh->rampMux == 1 ? 'q' : 'p',
                      rh->pztID);
    } else {
        // No name at all: a caller must never fall back on the name of an earlier call.
        u_print_hook("rr_get_std_ramp_filename: unsupported ramp type %d\n", rh->rampType);
        return ERR_INVALID_PARAM;
    }
    *name = buffer;
    return 0;
}

int32_t rr_save_ramp_config(sysInfo *si, const char *path)
{
    if (si == nullptr)
        return ERR_SYS_INFO_NOT_AVAIL;
    if (si->rampInfo == nullptr)
        return ERR_NO_RAMP_INFO;
    if (si->nRamps < 1 || si->nRamps > RR_MAX_RAMPS)
        return ERR_INVALID_RAMP_INDEX;
    if (path == nullptr || path[0] == '\0')
        return ERR_INVALID_PARAM;
    std::vector<rr_ramp_spec_t> specs(static_cast<size_t>(si->nRamps));
    for (int32_t i = 0; i < si->nRamps; ++i) {
        const rampInfo &e = si->rampInfo[i];
        rr_ramp_spec_t &s = specs[i];
        s.rampType = e.rh.rampType;
        s.wavelenIndex = e.rh.wavelenSelect;
        // A derived entry is named '+' followed by its base file, but its line holds only "+".
        // Reading it back derives from the last base before it, so the entries must be written in
        // list order.
        std::snprintf(s.fileName, sizeof s.fileName, "%.*s", RAMP_FILE_NAME_SIZE, e.fileName[0] == '+' ? "+" : e.fileName);
        s.scanLen = e.rh.scanLen;
        s.cameraRate = e.rh.cameraRate;
        s.cameraInterlace = e.rh.cameraInterlace;
        s.grabSkip = e.rh.grabSkip;
        s.fringesPerFrame = e.rh.fringesPerFrame;
        s.rampSlope = e.rh.rampSlope;
        s.objMag = e.rh.objMag;
        s.scanCal = e.rh.scanCal;
        s.hide = e.hide;
    }
    return rr_write_ramp_config(path, specs.data(), si->nRamps);
}

// 94.6 rounds to 95 and becomes 100; 59.94 simply becomes 60.
int32_t rr_nominal_camera_rate(double rate)
{
    int32_t r = rr_whole(std::floor(rate + 0.5));
    if (r == 95)
        return 100;
    if (r == 145)
        return 150;
    return r;
}
