// The checks a ramp must pass to belong to the instrument (board, type, PZT or PIFOC identity,
// fringes per frame) and the entries made for external profiles of a PI digital scanner.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "config/si_enums.h"
#include "core/err.h"
#include "core/hooks.h"
#include "instrument/ramps/rr_registry.h"
#include "instrument/ramps/rr_slots.h"
#include "instrument/ramps/rr_whole.h"

namespace {

// Decides whether a ramp header suits the instrument and fills list entries for external profiles
// from a configuration line. The compatibility check goes through board, ramp type and PZT or
// PIFOC identity, then hands over to the fringes check, and both may correct the header they are
// given. The external profile maker works apart from them: it takes the slot, polarity and
// direction from the file name and the rest from the line and the instrument.
bool is_pmi_type(int32_t type)
{
    return type >= RAMP_PMI_MIN && type <= RAMP_PMI_MAX;
}

}  // namespace

int32_t rr_check_ramp_compat(rr_ramp_hdr_t *rh, const char *name, int32_t board, int32_t pifoc_id, int32_t pzt_id)
{
    // A header with board 0 fits any board. An IB_CAN instrument also takes ramps made for
    // IB_VOVE, but not the other way round.
    const int32_t made_for = rh->instrBdType;
    bool board_ok = board == IB_CAN ? (made_for == 0 || made_for == IB_VOVE || made_for == IB_CAN)
                                    : (made_for == 0 || made_for == board);
    if (!board_ok) {
        u_print_hook("Error: ramp data file %s is not compatible with this instrument\n", name);
        return ERR_WRONG_INSTR_BOARD;
    }
    if (!rr_is_scan_type(rh->rampType)) {
        if (!is_pmi_type(rh->rampType)) {
            u_print_hook("Error: ramp data file \"%s\" is of unknown type %d\n", name, rh->rampType);
            return ERR_CORRUPT_RAMP_FILE;
        }
        // An id of -1 means the instrument has no such device, which refuses the ramp. A merely
        // different id is a warning, and the header takes on the instrument's id.
        if (pzt_id == -1) {
            u_print_hook("Error: ramp data file \"%s\" can only be used with a PZT\n", name);
            return ERR_INVALID_PARAM;
        }
        if (rh->pztID != pzt_id) {
            u_print_hook("Warning: ramp data file \"%s\" was generated for a different PZT\n", name);
            u_print_hook("Changing ramp S/N from %d to %d\n", rh->pztID, pzt_id);
            rh->pztID = pzt_id;
        }
    } else {
        if (pifoc_id == -1) {
            u_print_hook("Error: ramp data file \"%s\" can only be used with a PIFOC\n", name);
            return ERR_INVALID_PARAM;
        }
        if (rh->pztID != pifoc_id) {
            u_print_hook("Warning: ramp data file \"%s\" was generated for a different PIFOC\n", name);
            u_print_hook("Changing ramp S/N from %d to %d\n", rh->pztID, pifoc_id);
            rh->pztID = pifoc_id;
        }
    }
    return rr_check_fringes_per_frame(rh, name);
}

int32_t rr_check_fringes_per_frame(rr_ramp_hdr_t *rh, const char *name)
{
    const float f = rh->fringesPerFrame;
    float chosen = f;
    bool valid = false;
    if (!rr_is_scan_type(rh->rampType)) {
        const int32_t nb = rh->nBuckets;
        // PMI ramps of more than 13 buckets pass unchecked, whatever their fringes value.
        if (nb > 13)
            return 0;
        const bool quarter = nb == 5 || nb == 7;
        const bool eighth = nb == 11 || nb == 13;
        // A value of 0 means not given and is filled in from the bucket count: 5 or 7 buckets give
        // 0.25, 11 or 13 give 0.125. Other counts up to 13 are refused even with a value.
        if (f == 0.0f && (quarter || eighth)) {
            chosen = quarter ? 0.25f : 0.125f;
            valid = true;
        } else {
            valid = (quarter && f == 0.25f) || (eighth && f == 0.125f);
        }
    } else if (f == 0.0f) {
        // For a scan ramp without a value, four slopes are known, each 324 times its fringes: 81 /
        // 324 = 0.25 and 405 / 324 = 1.25. The comparison is exact, so a slope of 81.5 is refused.
        const float slope = rh->rampSlope;
        valid = true;
        if (slope == 81.0f)
            chosen = 0.25f;
        else if (slope == 243.0f)
            chosen = 0.75f;
        else if (slope == 405.0f)
            chosen = 1.25f;
        else if (slope == 567.0f)
            chosen = 1.75f;
        else
            valid = false;
    } else {
        // A given value must be an odd multiple of 0.25: 0.75 makes 3 quarters and passes, 0.5
        // makes 2 and fails. The 1e9 bound keeps the cast to a 64-bit integer in range.
        const double quarters = static_cast<double>(f) / 0.25;
        valid = std::isfinite(quarters) && std::fabs(quarters) < 1e9 && quarters == std::floor(quarters) &&
                static_cast<int64_t>(quarters) % 2 != 0;
    }
    if (!valid) {
        u_print_hook("Error: invalid fringesPerFrame %g in ramp data file \"%s\"\n", static_cast<double>(f), name);
        return ERR_INVALID_PARAM;
    }
    if (chosen != f)
        rh->fringesPerFrame = chosen;
    return 0;
}

bool rr_make_extprofile_ramp(sysInfo *si, const rr_ramp_spec_t *spec, rampInfo *entry, char *message)
{
    const char *name = spec->fileName;
    const char *tag = std::strstr(name, "extprofile");
    const char *dot = std::strchr(name, '.');
    const char *digits = tag != nullptr ? tag + std::strlen("extprofile") : nullptr;
    // At least one digit must stand between the tag and the name's first dot, and two characters
    // after it, since dot[1] and dot[2] are read below. A dot ahead of the tag fails here too.
    bool named = digits != nullptr && dot != nullptr && dot > digits && std::strlen(dot + 1) >= 2;
    for (const char *p = digits; named && p < dot; ++p)
        named = *p >= '0' && *p <= '9';
    if (named)
        named = dot - digits <= 9;  // an index that fits a 32-bit value
    if (!named) {
        std::snprintf(message, RR_MESSAGE_SIZE, "Invalid external profile ramp name %s", name);
        return false;
    }
    int32_t index = 0;
    for (const char *p = digits; p < dot; ++p)
        index = index * 10 + (*p - '0');
    const int32_t most = rr_get_max_num_instr_ramps(si);
    // The maximum itself is accepted. The entry is still untouched at this point, so a refusal
    // changes nothing but the message.
    if (index > most) {
        std::snprintf(message, RR_MESSAGE_SIZE, "External profile ramp index %d is greater than maximum %d", index,
                      most);
        return false;
    }

    rr_ramp_hdr_t &rh = entry->rh;
    rh.rampType = spec->rampType;
    rh.sampleClkFreq = 5.0f;
    rh.cameraRate = spec->cameraRate;
    rh.grabSkip = spec->grabSkip;
    rh.rampSlope = spec->rampSlope;
    rh.scanLen = spec->scanLen;
    rh.scanCal = spec->scanCal;
    rh.fringesPerFrame = spec->fringesPerFrame;
    rh.objMag = spec->objMag;
    rh.offset = 32768;
    // For "extprofile12.pn" the polarity is 'p', the direction 0 and the index 12. Any second
    // letter other than 'n' gives direction 1.
    rh.polar = static_cast<unsigned char>(dot[1]);
    rh.rampDir = dot[2] == 'n' ? 0 : 1;
    rh.instrBdType = si->instrBdType;
    // The scan length goes from um to nm and is divided by the nm per frame: 10 um at 81 nm gives
    // 123.46, rounded up to 124 buckets. At 25 Hz that makes 124 / 25 * 5000 = 24800 points, the
    // 5000 matching the sample clock of 5.0 set above.
    rh.nBuckets = rr_whole(std::ceil(static_cast<double>(spec->scanLen) * 1000.0 / spec->rampSlope));
    rh.nPoints = rr_whole(static_cast<float>(rh.nBuckets) / spec->cameraRate * 5000.0f);
    rh.rampID = index;
    entry->hide = spec->hide;
    entry->slot = static_cast<uint8_t>(index);
    std::snprintf(entry->fileName, sizeof entry->fileName, "%.*s", RAMP_FILE_NAME_SIZE - 1, name);
    return true;
}
