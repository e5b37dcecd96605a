// Calibration statements of magnification, scan and scanner: NomMag, SysMag, ScanCal, SdcCal, PIFOC, Ramp, ADC.
#include <cfloat>

#include "config/sb_keywords.h"
#include "config/sb_read_ctx.h"
#include "config/si_subrec.h"
#include "core/err.h"

namespace {

// Stores the magnification, scan and scanner statements in sysInfo. NomMag and SysMag fill two
// tables that share the count nMags: whichever is read first sets it, and the other has to match.
// The PIFOC statements write to a separately allocated record, so each requests it before storing.
// Parse failures are left in r->status, while a failed allocation is returned.
constexpr double FLT_MAX_D = 3.4028234663852886e38;

void magnifications(sb_read_t *r, double *table)
{
    sysInfo *si = r->si;
    // Clearing the table first removes values left by an earlier statement. It happens before
    // parsing, so a line that fails leaves the table empty or partly filled.
    for (int i = 0; i < SI_MAX_MAGS; ++i)
        table[i] = 0.0;
    int n = 0;
    for (;;) {
        int32_t item = sb_peekItem(r->in, &r->status);
        if (r->status)
            return;
        if (item == SB_ITEM_END)
            break;
        if (item != SB_ITEM_NUMBER) {
            if (n == 0)
                rd_fail(r, ERR_SB_CALFILE_SYNTAX, "Expected number.");
            else
                r->status = ERR_SB_CALFILE_SYNTAX;
            return;
        }
        // Tested after the end of the line and before the read, so exactly SI_MAX_MAGS values are
        // accepted and one more is refused before it can be written past the table.
        if (n == SI_MAX_MAGS) {
            rd_fail(r, ERR_SB_CALFILE_SYNTAX, "Too many NomMag or SysMag values.");
            return;
        }
        double v = rd_dbl(r, 0.0, 100.0);
        if (r->status)
            return;
        table[n++] = v;
    }
    if (n == 0) {
        rd_fail(r, ERR_SB_CALFILE_SYNTAX, "Expected number.");
        return;
    }
    // If NomMag gave five values, a SysMag line with four fails here. Repeating the same statement
    // with another count fails too.
    if (si->nMags == 0)
        si->nMags = n;
    else if (si->nMags != n)
        rd_fail(r, ERR_SB_CALFILE_INCONSISTENT,
                "The number of NomMag values and\nthe number of SysMag values are mismatched.");
}

void sdc_cal(sb_read_t *r)
{
    int32_t index = rd_int(r, 0, SI_MAX_MAGS - 1);
    if (r->status)
        return;
    sdcCalInfo &e = r->si->sdcCal[index];
    // Maps the order on the line to the array: the first four values go to sdcF[2] to sdcF[5], the
    // fifth and sixth to sdcF[0] and sdcF[1]. The seventh and eighth go to sdcD[1] and sdcD[0].
    static const int float_order[6] = {2, 3, 4, 5, 0, 1};
    for (int k = 0; k < 8; ++k) {
        // The line may stop after any value. Values are stored one by one, so those already read
        // stay and the rest keep their old contents.
        if (!rd_opt_number(r))
            return;
        if (k < 6) {
            // The limits are the range of float, so the cast below cannot overflow.
            double v = rd_dbl(r, -FLT_MAX_D, FLT_MAX_D);
            if (!r->status)
                e.sdcF[float_order[k]] = static_cast<float>(v);
        } else {
            double v = rd_dbl(r, 0.0, FLT_MAX_D);
            if (!r->status)
                e.sdcD[k == 6 ? 1 : 0] = v;
        }
    }
}

int32_t pifoc(sb_read_t *r, int32_t kw)
{
    int32_t id = rd_int(r, 0, kw == KW_PIFOC ? 999999 : 99999);
    if (r->status)
        return NO_ERROR;
    double alpha = PIFOC_DEFAULT_ALPHA;
    double beta = PIFOC_DEFAULT_BETA;
    // Only KW_PIFOC accepts alpha and beta. A KW_PZTID statement stores the defaults, replacing
    // values from an earlier KW_PIFOC.
    if (kw == KW_PIFOC && rd_opt_number(r)) {
        alpha = rd_dbl(r, 0.5, 2.0);
        if (rd_opt_number(r)) {
            beta = rd_dbl(r, 0.0, 0.1);
            // Beta is either exactly 0 or between 0.005 and 0.1. A value such as 0.003 passes the
            // read above and is refused here.
            if (!r->status && beta != 0.0 && beta < 0.005)
                rd_fail(r, ERR_SB_CALFILE_VALUE_RANGE, "Beta = %g is non-zero and is not in range [%g,%g]",
                        beta, 0.005, 0.1);
        }
    }
    if (r->status)
        return NO_ERROR;
    // Requested only after the whole line has been accepted, so a bad line neither allocates nor
    // changes the record.
    int32_t status = si_alloc_pifoc_info(r->si);
    if (status)
        return status;
    r->si->pifocInfo->id = id;
    r->si->pifocInfo->alpha = alpha;
    r->si->pifocInfo->beta = beta;
    r->sawPifoc = true;
    return NO_ERROR;
}

}  // namespace

int32_t sb_stmt_scanner(sb_read_t *r, int32_t kw)
{
    sysInfo *si = r->si;
    switch (kw) {
    case KW_NOMMAG:
        magnifications(r, si->nomMag);
        break;
    case KW_SYSMAG:
        magnifications(r, si->sysMag);
        break;
    case KW_SCANCAL: {
        double v = rd_dbl(r, 0.85, 1.15);
        if (r->status)
            break;
        // Stored before the optional second factor is read, so it stays even if that one fails.
        // Without a second factor extScanCal is unchanged.
        si->scanCal = v;
        if (rd_opt_number(r)) {
            v = rd_dbl(r, 0.85, 1.15);
            if (!r->status)
                si->extScanCal = v;
        }
        break;
    }
    case KW_SDCCAL:
        sdc_cal(r);
        break;
    case KW_RADCRVFOCCAL:
    case KW_RADCRVPWRCAL: {
        double v = rd_dbl(r, -100.0, 100.0);
        if (!r->status)
            (kw == KW_RADCRVFOCCAL ? si->radCrvFocCal : si->radCrvPwrCal) = static_cast<float>(v);
        break;
    }
    case KW_PZTPWR: {
        int32_t v = rd_int(r, -1, 1000);
        if (!r->status)
            si->pztPwr = v;
        break;
    }
    case KW_PIFOC:
    case KW_PZTID:
        return pifoc(r, kw);
    case KW_PIFOCTYPE: {
        int32_t v = rd_int(r, 0, 2);
        if (r->status)
            break;
        // The type may come before the statement that gives the id, so the record is requested
        // here as well. sawPifoc is not raised by this statement.
        int32_t status = si_alloc_pifoc_info(si);
        if (status)
            return status;
        si->pifocInfo->pifocType = v;
        break;
    }
    case KW_PIFOCPOLARITY: {
        int32_t v = rd_int(r, -1, 1);
        if (!r->status)
            si->pifocPolarity = v;
        break;
    }
    case KW_RAMP: {
        int32_t sub = rd_keyword(r);
        if (sub < 0)
            break;
        if (sub != KW_CONFIG) {
            rd_unexpected(r);
            break;
        }
        char *text = sb_readString(r->in, &r->status);
        if (!text)
            break;
        // The field may point at the shared default, which must not be freed, so the pointers are
        // compared and not the text. This is why rd_text, which frees the old value
        // unconditionally, cannot be used here.
        if (si->rampConfig != si_default_ramp_config)
            si_free_text(&si->rampConfig);
        // The sysInfo takes over the string just read; it is not copied and must not be freed
        // here.
        si->rampConfig = text;
        break;
    }
    case KW_ADC: {
        int32_t sub = rd_keyword(r);
        if (sub < 0)
            break;
        if (sub != KW_CLOCK) {
            rd_unexpected(r);
            break;
        }
        int32_t v = rd_int(r, 0, 511);
        if (!r->status)
            si->adcClock = static_cast<int16_t>(v);
        break;
    }
    default:
        rd_unexpected(r);
        break;
    }
    return NO_ERROR;
}
