// Calibration statements of the light: Light with its wavelengths, and the LLC light-level statements.
#include "config/sb_keywords.h"
#include "config/sb_read_ctx.h"
#include "core/err.h"

namespace {

// Reads the Light statement and the LLC statements into sysInfo. Light sets the light type, fills
// in default wavelengths chosen from the system and board codes, and then overwrites them from the
// front with the values on the line. Those codes must therefore be known before Light is read. The
// LLC statements pick a setting by a second keyword and write it to one or both of the two llc
// records. Failures are left in r->status, and both entry points return NO_ERROR.
void light_defaults(sysInfo *si)
{
    if (si->systemType == SYSTEM_OBU || si->instrBdType == IB_DUNLIN || si->instrBdType == IB_TFX) {
        // The system type is tested first, so SYSTEM_OBU gets 0.655e-6 even with a DUNLIN or TFX
        // board. The last value is left for IB_TFX.
        si->wavelen[0].mean = si->systemType == SYSTEM_OBU ? 0.655e-6
                              : si->instrBdType == IB_DUNLIN ? 12.75e-6
                                                             : 9e-6;
        for (int i = 1; i < 4; ++i)
            si->wavelen[i].mean = 0.0;
    } else if (si->instrBdType != IB_CAN) {
        // Every entry gets the same default here. An IB_CAN board whose system is not SYSTEM_OBU
        // takes neither branch and keeps the wavelengths it had.
        for (wavelenInfo &w : si->wavelen)
            w = {0.6328e-6, 0.0};
    }
}

// Two light-level values per record: record 0, then optionally record 1.
void llc_pairs(sb_read_t *r, uint16_t llcInfo::*a, uint16_t llcInfo::*b, int32_t hi0, int32_t hi1,
               int *pairs)
{
    llcInfo *llc = r->si->llc;
    // Both values are read before either is stored, so a bad second value leaves the record
    // unchanged. The limits passed in must fit in 16 bits because of the casts below.
    int32_t v0 = rd_int(r, 0, hi0);
    int32_t v1 = rd_int(r, 0, hi0);
    if (r->status)
        return;
    llc[0].*a = static_cast<uint16_t>(v0);
    llc[0].*b = static_cast<uint16_t>(v1);
    // Set before the optional pair is tried, so the count stays 1 if that pair is absent or fails.
    if (pairs)
        *pairs = 1;
    if (!rd_opt_number(r))
        return;
    v0 = rd_int(r, 0, hi1);
    v1 = rd_int(r, 0, hi1);
    if (r->status)
        return;
    llc[1].*a = static_cast<uint16_t>(v0);
    llc[1].*b = static_cast<uint16_t>(v1);
    if (pairs)
        *pairs = 2;
}

// The current-limit channels live in a small array inside each record.
void llc_channels(sb_read_t *r, uint16_t llcCurLimit::*field, int32_t hi)
{
    llcInfo *llc = r->si->llc;
    for (int rec = 0; rec < 2; ++rec) {
        // Record 0 is required and record 1 optional: "100 200" fills the two channels of record
        // 0, and "100 200 300 400" fills both records.
        if (rec == 1 && !rd_opt_number(r))
            return;
        int32_t v0 = rd_int(r, 0, hi);
        int32_t v1 = rd_int(r, 0, hi);
        if (r->status)
            return;
        llc[rec].avgCurLimit[0].*field = static_cast<uint16_t>(v0);
        llc[rec].avgCurLimit[1].*field = static_cast<uint16_t>(v1);
    }
}

}  // namespace

int32_t sb_stmt_light(sb_read_t *r)
{
    sysInfo *si = r->si;
    int32_t kw = rd_keyword(r);
    if (kw < 0)
        return NO_ERROR;
    int32_t type = kw == KW_HENE ? LIGHT_HENE : kw == KW_DIODE ? LIGHT_DIODE : kw == KW_WHITE ? LIGHT_WHITE
                 : kw == KW_SPECIAL ? LIGHT_SPECIAL : kw == KW_LED ? LIGHT_LED : -1;
    if (type < 0) {
        rd_unexpected(r);
        return NO_ERROR;
    }
    si->lightType = type;
    // The defaults must go in before the values are read, since entries the line does not give
    // keep them.
    light_defaults(si);
    int n = 0;
    for (; n < 4 && !r->status; ++n) {
        int32_t item = sb_peekItem(r->in, &r->status);
        double mean = 0.0;
        double band = 0.0;
        if (item == SB_ITEM_END || r->status)
            break;
        if (item == SB_ITEM_NUMBER) {
            mean = rd_dbl(r, 0.1, 15.0);
        } else if (item == SB_ITEM_LBRACKET) {
            // The bracketed form is mean, comma, bandwidth. One status test after the whole group
            // is enough, because the first failure sticks.
            rd_punct(r, '[');
            mean = rd_dbl(r, 0.1, 15.0);
            rd_punct(r, ',');
            band = rd_dbl(r, 0.0, 1.0);
            rd_punct(r, ']');
        } else {
            rd_fail(r, ERR_SB_CALFILE_SYNTAX, "Syntax error.");
        }
        if (r->status)
            break;
        // Values on the line are scaled by 1e-6: "[0.6,0.01]" is stored as mean 0.6e-6 and
        // bandwidth 0.01e-6.
        si->wavelen[n] = {mean * 1e-6, band * 1e-6};
        ++r->nWavelengths;
    }
    // Only LIGHT_HENE may leave out the wavelengths; it then runs on the defaults set above.
    if (!r->status && n == 0 && type != LIGHT_HENE)
        rd_fail(r, ERR_SB_CALFILE_SYNTAX, "At least one wavelength value required.");
    return NO_ERROR;
}

int32_t sb_stmt_llc(sb_read_t *r)
{
    sysInfo *si = r->si;
    int32_t kw = rd_keyword(r);
    if (kw < 0)
        return NO_ERROR;
    switch (kw) {
    case KW_ALIGNMODEPCT: {
        double v = rd_dbl(r, 0.0, 100.0);
        // One value serves both records, so they cannot differ in this setting.
        if (!r->status)
            si->llc[0].alignModePct = si->llc[1].alignModePct = static_cast<float>(v);
        break;
    }
    case KW_AVGCURLIMIT:
        llc_channels(r, &llcCurLimit::limit, 1000);
        break;
    case KW_FWDVOLTAGE:
        llc_channels(r, &llcCurLimit::fwdVoltage, 10000);
        break;
    case KW_CONFIG: {
        int32_t v = rd_int(r, 0, 255);
        if (r->status)
            break;
        // Bit 0 is forced on whatever the file says: 4 is stored as 5, and 5 stays 5.
        si->llc[0].llcConfig = static_cast<uint8_t>(v | 1);
        if (rd_opt_number(r)) {
            v = rd_int(r, 0, 255);
            if (!r->status)
                si->llc[1].llcConfig = static_cast<uint8_t>(v | 1);
        }
        break;
    }
    case KW_FREQ: {
        int32_t v = rd_int(r, 0, 1000000);
        if (!r->status)
            si->llc[0].freq = si->llc[1].freq = static_cast<uint32_t>(v);
        break;
    }
    case KW_INSTR: {
        int32_t w = rd_keyword(r);
        if (w < 0)
            break;
        int32_t type = w == KW_QT300MX ? 1 : w == KW_QT300MX_B ? 2 : w == KW_DUNLIN ? 3 : -1;
        if (type < 0) {
            r->status = ERR_SB_CALFILE_SYNTAX;
            break;
        }
        // Type 3 takes no device text. For the others the type is stored only once the device has
        // been read.
        if (type != 3)
            rd_text(r, &si->llcInstrDevice);
        if (!r->status)
            si->llcInstrType = type;
        break;
    }
    case KW_OPTIONS: {
        int32_t v = rd_int(r, 0, 268435455);
        if (!r->status)
            si->llcOptions = v;
        break;
    }
    case KW_RANGE:
        // The second pair takes the whole 16-bit range, as the first: the writer gives back
        // the CAN defaults (0, 65535) for the second record.
        llc_pairs(r, &llcInfo::llcMin, &llcInfo::llcMax, 65535, 65535, &r->llcRangePairs);
        break;
    case KW_TARGET: {
        int32_t v = rd_int(r, 64, 255);
        if (!r->status) {
            // Only record 0 receives the target, unlike the alignment percentage and frequency,
            // which go to both.
            si->llc[0].llcTarget = static_cast<uint16_t>(v);
            r->sawLlcTarget = true;
        }
        break;
    }
    default:
        rd_unexpected(r);
        break;
    }
    return NO_ERROR;
}
