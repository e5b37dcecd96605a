// Writing the ramp configuration file, and comparing a line of it with the ramp read from its file.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/err.h"
#include "core/file_replace.h"
#include "core/hooks.h"
#include "instrument/ramps/rr_config.h"

namespace {

// Both ends of the range count as PMI, so every type number between them is written as the same
// word and compared by the same rule.
bool is_pmi(int32_t type)
{
    return type >= RAMP_PMI_MIN && type <= RAMP_PMI_MAX;
}

// The order of the tests matters: a BTW ramp with wavelenIndex 1 to 4 gets the digit appended, so
// index 3 gives "BTW3", and a BTW ramp with another index falls through to plain "BTW". A type
// that matches nothing becomes "XXX". No word is longer than four characters, which keeps the
// first column aligned.
void type_word(const rr_ramp_spec_t &s, char *word, size_t size)
{
    if (s.rampType == RAMP_SWLI)
        std::snprintf(word, size, "SWLI");
    else if (is_pmi(s.rampType))
        std::snprintf(word, size, "PMI");
    else if (s.rampType == RAMP_BTW && s.wavelenIndex >= 1 && s.wavelenIndex <= 4)
        std::snprintf(word, size, "%s%d", "BTW", s.wavelenIndex);
    else if (s.rampType == RAMP_BTW)
        std::snprintf(word, size, "BTW");
    else
        std::snprintf(word, size, "XXX");
}

}  // namespace

int32_t rr_write_ramp_config(const char *path, const rr_ramp_spec_t *specs, int32_t count)
{
    if (specs == nullptr || count <= 0)
        return ERR_INVALID_PARAM;
    // Written beside and renamed over the old file: a write that fails half-way leaves the old
    // configuration whole.
    if (path == nullptr)
        return ERR_CANT_OPEN_FILE;
    u_replace_t out;
    if (!u_replace_begin(&out, path)) {
        if (!out.folder_refused)
            u_replace_say_why(path, false, errno);
        return ERR_CANT_OPEN_FILE;
    }
    FILE *f = out.f;
    std::fprintf(f, "%s\n%s\n", RR_CFG_HEADING, RR_CFG_DESCRIPTION);
    // Points at the first line of the current group, not at the previous line. Null at the start,
    // so a blank line also separates the description from the first ramp.
    const rr_ramp_spec_t *group = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        const rr_ramp_spec_t &s = specs[i];
        // The rate is measured from the group's first line, so small steps cannot add up: with
        // rates 30.0, 30.8 and 31.6 the third starts a new group, being 1.6 from the first
        // although only 0.8 from the second.
        bool same_group = group != nullptr && group->rampType == s.rampType &&
                          std::strcmp(group->fileName, s.fileName) == 0 &&
                          std::fabs(group->cameraRate - s.cameraRate) <= 1.0f;
        if (!same_group) {
            std::fprintf(f, "\n");
            group = &s;
        }
        char word[16];
        type_word(s, word, sizeof word);
        // The widths are minimums: a longer file name shifts the columns after it but is not cut.
        // Values are rounded to the printed decimals, so a cameraRate of 29.974 is stored as
        // 29.97.
        std::fprintf(f, " %-4s %-22s %6.2f %6.2f %2d %2d %5.3f %8.4f %6.2f %7.5f %1d\n", word, s.fileName,
                     static_cast<double>(s.scanLen), static_cast<double>(s.cameraRate), s.cameraInterlace, s.grabSkip,
                     static_cast<double>(s.fringesPerFrame), static_cast<double>(s.rampSlope),
                     static_cast<double>(s.objMag), static_cast<double>(s.scanCal), s.hide);
    }
    if (!u_replace_commit(&out)) {
        u_replace_say_why(path, true, errno);
        return ERR_CANT_WRITE_FILE;   // the old list stays as it was
    }
    return 0;
}

// Only the first difference in the chain below is reported; later fields are not looked at once
// one fails.
int32_t rr_compare_ramp_spec(const rr_ramp_spec_t *spec, const rampInfo *entry)
{
    if (spec == nullptr || entry == nullptr)
        return ERR_INVALID_PARAM;
    const rr_ramp_hdr_t &rh = entry->rh;
    const char *mismatch = nullptr;
    // Scan length and slope are compared for SWLI and BTW only; a PMI ramp passes whatever its
    // line says for them.
    const bool scanning = rh.rampType == RAMP_SWLI || rh.rampType == RAMP_BTW;
    // A line of the general type RAMP_PMI accepts any PMI type in the file, while a line with a
    // specific type must match it exactly.
    bool type_ok = is_pmi(rh.rampType) ? (spec->rampType == RAMP_PMI || spec->rampType == rh.rampType)
                                       : spec->rampType == rh.rampType;
    if (!type_ok)
        mismatch = "Error: mismatched rampType\n";
    else if (std::fabs(spec->cameraRate - rh.cameraRate) > 0.1f)
        mismatch = "Error: mismatched cameraRate\n";
    else if (spec->cameraInterlace != rh.cameraInterlace)
        mismatch = "Error: mismatched cameraInterlace\n";
    else if (spec->grabSkip != rh.grabSkip)
        mismatch = "Error: mismatched grabSkip\n";
    else if (spec->fringesPerFrame != rh.fringesPerFrame)
        mismatch = "Error: mismatched fringesPerFrame\n";
    else if (scanning && spec->scanLen != rh.scanLen)
        mismatch = "Error: mismatched scanLen\n";
    else if (scanning && spec->rampSlope != rh.rampSlope)
        mismatch = "Error: mismatched rampSlope\n";
    if (mismatch == nullptr)
        return 0;
    u_print_hook("%s", mismatch);
    return ERR_INVALID_PARAM;
}
