// Calibration statements of the wave monitor, the wavelength meter and the wave generator.
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "config/sb_keywords.h"
#include "config/sb_read_ctx.h"
#include "config/si_subrec.h"
#include "core/err.h"

namespace {

// A word read as a decimal integer; a word that does not begin with a number fails.
bool word_number(sb_read_t *r, int32_t *out)
{
    // A null word means r->status is set already, by this call or an earlier one.
    char *word = sb_readString(r->in, &r->status);
    if (!word)
        return false;
    char *end = nullptr;
    errno = 0;
    long long v = std::strtoll(word, &end, 10);
    // No digit taken means end == word; this is compared before the free, while both pointers are
    // valid. Text after the number is ignored, so "12ab" gives 12.
    bool ok = end != word;
    std::free(word);
    if (!ok) {
        rd_fail(r, ERR_SB_CALFILE_SYNTAX, "Expected number.");
        return false;
    }
    *out = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
    return true;
}

int32_t dyn_wave_gen(sb_read_t *r)
{
    // The sub-record is allocated before its values are read, so a failure below has to free it
    // again; otherwise the record would keep one without its three values.
    int32_t status = si_alloc_dyn_wave_gen(r->si);
    if (status)
        return status;
    int32_t n = 0, k = 0;
    // The result is not tested: a failure leaves r->status set, which skips the reading of k and
    // ends in the free below.
    word_number(r, &n);
    int32_t m = rd_int(r, 0, 30);
    // k is 0 or 96 to 126: 95 and 127 fail, 0 passes.
    if (!r->status && word_number(r, &k) && k != 0 && (k < 96 || k > 126))
        rd_fail(r, ERR_SB_CALFILE_VALUE_RANGE, "%d out of range [%d,%d] and 0", k, 96, 126);
    if (r->status) {
        si_free_dyn_wave_gen(r->si);
        return NO_ERROR;
    }
    r->si->dynWaveGen->n = n;
    r->si->dynWaveGen->m = m;
    r->si->dynWaveGen->k = k;
    return NO_ERROR;
}

// A required pair "high low", each scaled by 1e9.
void tune_pair(sb_read_t *r, double *high, double *low)
{
    double h = rd_dbl(r, 0.0, 2147483647.0);
    if (r->status)
        return;
    // False can mean no number or a failed look; the inner status test keeps a failure from being
    // reported twice.
    if (!rd_opt_number(r, "Expected number.")) {
        if (!r->status)
            rd_fail(r, ERR_SB_CALFILE_SYNTAX, "Expected number.");
        return;
    }
    // Neither output is written until both numbers are good, so a failed pair leaves the old one.
    double l = rd_dbl(r, 0.0, 2147483647.0);
    if (r->status)
        return;
    *high = h * 1e9;
    *low = l * 1e9;
}

}  // namespace

int32_t sb_stmt_wave(sb_read_t *r, int32_t kw)
{
    sysInfo *si = r->si;
    switch (kw) {
    case KW_DYNWAVEGEN:
        // Only this branch can return something other than NO_ERROR, for a failed allocation;
        // reading failures stay in r->status.
        return dyn_wave_gen(r);
    case KW_WMCOMM:
        rd_text(r, &si->wmDevice);
        if (!r->status)
            r->sawWmComm = true;
        break;
    case KW_WMMAXBUCKETS: {
        int32_t buckets = rd_int(r, 0, INT32_MAX);
        if (r->status)
            break;
        if (!rd_opt_number(r, "Expected number.")) {
            if (!r->status)
                rd_fail(r, ERR_SB_CALFILE_SYNTAX, "Expected number.");
            break;
        }
        int32_t megabytes = rd_int(r, 0, INT32_MAX);
        if (r->status)
            break;
        // Stored after both numbers are read, so a statement with one number changes neither
        // limit.
        si->wmMaxBuckets = buckets;
        // Bytes in 64 bits; a limit beyond the 32-bit field is the field's largest limit.
        int64_t bytes = static_cast<int64_t>(megabytes) << 20;
        // 2047 megabytes are 2146435072 bytes and fit; 2048 are 2147483648, one too many, and
        // become INT32_MAX.
        si->wmMaxMemory = bytes > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bytes);
        break;
    }
    case KW_WMMONOPD: {
        double v = rd_dbl(r, 0.0, 2147483647.0);
        if (!r->status) {
            si->wmMonOPD = v;
            r->sawWmMonOpd = true;
        }
        break;
    }
    case KW_WMSYSGAIN: {
        double v = rd_dbl(r, 0.0, 2147483647.0);
        if (!r->status) {
            si->wmSysGain = static_cast<float>(v);
            r->sawWmSysGain = true;
        }
        break;
    }
    case KW_WMTUNERANGE:
        tune_pair(r, &si->wmTuneRangeHigh, &si->wmTuneRangeLow);
        break;
    case KW_WMTUNERATE:
        tune_pair(r, &si->wmTuneRateHigh, &si->wmTuneRateLow);
        break;
    case KW_ABSWAVEMETER: {
        int32_t v = rd_int(r, 0, 1);
        if (r->status)
            break;
        si->awmType = v;
        rd_text(r, &si->awmDll);
        break;
    }
    case KW_TFXSIINVERTDATA: {
        int32_t v = rd_int(r, 0, 255);
        if (!r->status)
            si->tfxsiInvertData = static_cast<uint8_t>(v);
        break;
    }
    default:
        rd_unexpected(r);
        break;
    }
    return NO_ERROR;
}
