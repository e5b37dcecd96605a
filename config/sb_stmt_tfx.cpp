// Calibration statements of the TFX instrument and of the HVT encoded zoom.
#include <cmath>

#include "config/sb_keywords.h"
#include "config/sb_read_ctx.h"
#include "config/si_subrec.h"
#include "core/err.h"
#include "config/enc_zoom.h"

namespace {

// Reads the values of one TFX or encoded zoom statement into its sub-record; the keyword has been
// taken already and comes in as kw. Each entry point gets its sub-record allocated, then chooses
// by kw what to read. Numbers go into locals first and reach the record while r->status is still
// zero, so a bad value does not overwrite a good one. Failures travel two ways: the return value
// carries an allocation failure, while a reading failure stays in r->status with NO_ERROR
// returned, so a caller has to look at both.
constexpr double TWO_PI = 6.283185307179586;

// A row of 2 to 10 coefficients into table[index].
void coef_row(sb_read_t *r, double (*table)[TFX_N_COEFS], double lo, double hi)
{
    if (!rd_need_mags(r, "A NomMag or SysMag specification must appear\nbefore an TFXDisper or TFXAvg_K0 specification."))
        return;
    // A failed index needs no test here: the loop and the count test are skipped on a non-zero
    // status, and the return below comes before table[index] is touched.
    int32_t index = rd_int(r, 0, SI_MAX_MAGS - 1);
    double row[TFX_N_COEFS];
    int n = 0;
    while (!r->status) {
        int32_t item = sb_peekItem(r->in, &r->status);
        if (r->status || item == SB_ITEM_END)
            break;
        if (item != SB_ITEM_NUMBER) {
            r->status = ERR_SB_CALFILE_SYNTAX;
            break;
        }
        // Tested before the read, so a full row followed by the line end passes and one number
        // more fails.
        if (n == TFX_N_COEFS) {
            rd_fail(r, ERR_SB_CALFILE_SYNTAX, "Too many TFXDisper or TFXAvg_K0 values.");
            break;
        }
        double v = rd_dbl(r, lo, hi);
        if (!r->status)
            row[n++] = v;
    }
    if (!r->status && n < 2)
        rd_fail(r, ERR_SB_CALFILE_SYNTAX, "Not enough TFXDisper or TFXAvg_K0 values.");
    if (r->status)
        return;
    // The whole row is replaced, and HUGE_VAL fills the unused tail as the end mark the writer
    // stops at. Values "1 2.5 0.3" give table[1] = 2.5, 0.3, HUGE_VAL and so on.
    for (int i = 0; i < TFX_N_COEFS; ++i)
        table[index][i] = i < n ? row[i] : HUGE_VAL;
}

void center(sb_read_t *r, float (*table)[2], const char *order_message)
{
    if (!rd_need_mags(r, order_message))
        return;
    // All three values are read before the status test, so the index is in range when it is used
    // and x and y are stored together.
    int32_t index = rd_int(r, 0, SI_MAX_MAGS - 1);
    double x = rd_dbl(r, -100.0, 100.0);
    double y = rd_dbl(r, -100.0, 100.0);
    if (r->status)
        return;
    table[index][0] = static_cast<float>(x);
    table[index][1] = static_cast<float>(y);
}

int64_t period(sb_read_t *r, bool trailing_number)
{
    // Seconds in a day, hour, minute and second. The total may reach 8640000, which is 100 days of
    // 86400 seconds; one second more fails, and the returned value must then not be used.
    static const int64_t units[4] = {86400, 3600, 60, 1};
    int64_t total = rd_time_span(r, 4, units, trailing_number);
    if (!r->status && total > 8640000)
        rd_fail(r, ERR_SB_CALFILE_VALUE_RANGE, "Value out-of-range.");
    return total;
}

}  // namespace

int32_t sb_stmt_tfx(sb_read_t *r, int32_t kw)
{
    int32_t status = tfx_info_alloc(r->si);
    if (status)
        return status;
    tfxInfo *t = r->si->tfxInfo;
    switch (kw) {
    case KW_TFXMATERIALS:
        rd_text(r, &t->materialsFile);
        break;
    case KW_TFXSYS: {
        double v[4];
        v[0] = rd_dbl(r, 0.0, 1.0);
        v[1] = rd_dbl(r, 0.0, 1.0);
        v[2] = rd_dbl(r, -1.0, 1.0);
        v[3] = rd_dbl(r, 0.0, 10.0);
        // All four are read first, so a bad fourth value leaves the old set whole.
        if (!r->status)
            for (int i = 0; i < 4; ++i)
                t->sys[i] = v[i];
        break;
    }
    case KW_TFXDMISCALE: {
        double v = rd_dbl(r, 1.5, 2.5);
        if (!r->status)
            t->dmiScale = v;
        break;
    }
    case KW_TFXIMAGEROT: {
        double v = rd_dbl(r, 0.0, 1.0);
        if (!r->status)
            t->imageRot = v;
        break;
    }
    case KW_TFXZEROPTPOS: {
        double v = rd_dbl(r, -10.0, 10.0);
        if (r->status)
            break;
        t->zeroPtPos[0] = v;
        // The second position is optional: without it zeroPtPos[1] keeps what it held.
        if (rd_opt_number(r)) {
            v = rd_dbl(r, -10.0, 10.0);
            if (!r->status)
                t->zeroPtPos[1] = v;
        }
        break;
    }
    case KW_TFXDISPER:
        coef_row(r, t->disper, -TWO_PI, TWO_PI);
        break;
    case KW_TFXAVGK0:
        coef_row(r, t->avgK0, 0.0, 100.0);
        break;
    case KW_TFXDMICENTER:
        center(r, t->dmiCenter, "A NomMag or SysMag specification must appear\nbefore an TFXDmiCenter specification.");
        break;
    case KW_TFXTILTCENTER:
        center(r, t->tiltCenter, "A NomMag or SysMag specification must appear\nbefore an TFXTiltCenter specification.");
        break;
    // Both keywords set the same field, so the later statement in a file wins.
    case KW_TFXZEROGAGEPER:
    case KW_TFXSYSINITPER: {
        int64_t v = period(r, false);
        if (!r->status)
            t->zeroGagePer = v;
        break;
    }
    case KW_TFXTEMPERATURE: {
        int64_t v = period(r, true);
        if (r->status)
            break;
        t->temperaturePer = v;
        if (rd_opt_number(r)) {
            double limit = rd_dbl(r, 0.0, 5.0);
            if (!r->status)
                t->temperatureLimit = limit;
        }
        break;
    }
    case KW_TFXLOG: {
        rd_text(r, &t->logFile);
        // The two numbers are positional: logKeep can be given only after logLimit, and a number
        // left out leaves its field unchanged.
        if (!r->status && rd_opt_number(r)) {
            int32_t limit = rd_int(r, 0, 2147483647);
            if (!r->status)
                t->logLimit = limit;
            if (!r->status && rd_opt_number(r)) {
                int32_t keep = rd_int(r, 0, 2147483647);
                if (!r->status)
                    t->logKeep = keep;
            }
        }
        break;
    }
    default:
        rd_unexpected(r);
        break;
    }
    return NO_ERROR;
}

int32_t sb_stmt_enc_zoom(sb_read_t *r, int32_t kw)
{
    int32_t status = hvt_enc_zoom_alloc(r->si);
    if (status)
        return status;
    hvtEncZoomInfo *z = r->si->hvtEncZoom;
    switch (kw) {
    case KW_HVTENCZOOMCONFIG: {
        int32_t v = rd_int(r, 0, 255);
        if (!r->status)
            z->config = v;
        break;
    }
    case KW_HVTENCZOOMBACKLASH: {
        int32_t v = rd_int(r, -1000, 1000);
        if (!r->status)
            z->backlash = v;
        break;
    }
    case KW_HVTENCZOOMPROGLIM:
    case KW_HVTENCZOOMWANDLIM: {
        int32_t lo = rd_int(r, 0, 60000);
        int32_t hi = rd_int(r, 0, 60000);
        if (r->status)
            break;
        int32_t *lim = kw == KW_HVTENCZOOMPROGLIM ? z->progLim : z->wandLim;
        lim[0] = lo;
        lim[1] = hi;
        break;
    }
    case KW_HVTENCZOOMSTDMAGS: {
        // A new statement replaces the old list. The count grows with each stored value, so after
        // a failure the values read before it remain in the list.
        z->nStdMags = 0;
        while (!r->status) {
            int32_t item = sb_peekItem(r->in, &r->status);
            if (r->status || item == SB_ITEM_END)
                break;
            if (item != SB_ITEM_NUMBER) {
                if (z->nStdMags == 0)
                    rd_fail(r, ERR_SB_CALFILE_SYNTAX, "Expected number.");
                else
                    r->status = ERR_SB_CALFILE_SYNTAX;
                break;
            }
            if (z->nStdMags == HVT_ENC_ZOOM_MAX_STD_MAGS) {
                rd_fail(r, ERR_SB_CALFILE_SYNTAX, "Too many HvtEncZoomStdMag values.");
                break;
            }
            double v = rd_dbl(r, 0.0, 100.0);
            if (!r->status)
                z->stdMags[z->nStdMags++] = v;
        }
        // An empty statement leaves the loop without an error, so it is caught here by the count.
        if (!r->status && z->nStdMags == 0)
            rd_fail(r, ERR_SB_CALFILE_SYNTAX, "Expected number.");
        break;
    }
    case KW_HVTENCZOOMCALFILE:
        rd_text(r, &z->calFile);
        break;
    default:
        rd_unexpected(r);
        break;
    }
    return NO_ERROR;
}
