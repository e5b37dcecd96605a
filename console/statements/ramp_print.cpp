// Ramp printouts: every field of one ramp entry, and the PMI and scan ramp tables of the list.
#include "console/statements/ramp_print.h"

#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "console/symbols/symbol_bindings_store.h"
#include "core/err.h"
#include "core/hooks.h"
#include "instrument/ramps/ramp_records.h"

namespace {

// Writes ramp entries as text, either one entry in full or the list as tables. PrintRampInfo
// checks the list and the index, classifies the entry as scan, PMI or neither, and lets that class
// decide which optional fields appear. PrintRampTable goes over the list once for the heading IDs
// and then once more for each table it prints. Both only read the system record, send their text
// through u_print_hook and report a missing list by return code, so the caller has to raise the
// error.
bool is_scan(int32_t type)
{
    return type == RAMP_SWLI || type == RAMP_BTW;
}

// The PMI types are one contiguous range with both ends included, so a type added inside it is
// treated as PMI by both printouts.
bool is_pmi(int32_t type)
{
    return type >= RAMP_PMI_MIN && type <= RAMP_PMI_MAX;
}

// The %g and %f conversions take a double, so float header fields are widened explicitly before
// they reach the print hook.
double d(float v)
{
    return static_cast<double>(v);
}

}  // namespace

// A type that is neither scan nor PMI is still printed, but only with the fields common to all
// ramps. The order of the lines is fixed, which is why the scan and pmi tests recur instead of
// being gathered into one block each.
int32_t PrintRampInfo(sysInfo *si, int32_t index)
{
    if (si == nullptr || si->rampInfo == nullptr)
        return ERR_NO_RAMP_INFO;
    // An empty list has nRamps 0, so this test refuses every index, 0 included.
    if (index < 0 || index >= si->nRamps)
        return ERR_PARAM_OUT_OF_RANGE;
    const rampInfo &ri = si->rampInfo[index];
    const rr_ramp_hdr_t &rh = ri.rh;
    const int32_t t = rh.rampType;
    const bool scan = is_scan(t);
    const bool pmi = is_pmi(t);
    // The type comes from the ramp header and indexes a table of words, so both ends are tested
    // first; a value outside the table prints as "Unknown" beside its number.
    const char *type_word = t >= 0 && t < RAMP_TYPE_WORDS ? rampTypeName[t] : "Unknown";
    const char *board_word = rh.instrBdType >= 0 && rh.instrBdType < SI_INSTR_BD_COUNT ? instrBdName[rh.instrBdType]
                                                                                       : "Unknown";

    u_print_hook("\n");
    u_print_hook("Index              = %d\n", index);
    // The precision limits the read to the size of the field, so a name that fills it with no
    // terminating zero does not run on into the next member.
    u_print_hook("Filename           = %.*s\n", RAMP_FILE_NAME_SIZE, ri.fileName);
    u_print_hook("\n");
    u_print_hook("rh.rampID          = %d\n", rh.rampID);
    u_print_hook("rh.rampType        = %d (%s)\n", t, type_word);
    u_print_hook("ri.slot            = %d\n", ri.slot);
    u_print_hook("\n");
    if (scan) {
        u_print_hook("rh.scanLen         = %g um\n", d(rh.scanLen));
        u_print_hook("ri.usrScanLen      = %g um\n", ri.usrScanLen);
        // The polarity is held as a number but shown as a character, taken from its low byte.
        u_print_hook("rh.polar           = %c\n", static_cast<char>(rh.polar & 0xFF));
        u_print_hook("rh.offset          = %d\n", rh.offset);
    }
    if (pmi) {
        u_print_hook("rh.rampMux         = %d\n", rh.rampMux);
        u_print_hook("ri.rampGain        = %d\n", ri.rampGain);
        u_print_hook("rh.rampGainDflt    = %d\n", rh.rampGainDflt);
        u_print_hook("rh.rampLin         = %g\n", d(rh.rampLin));
        u_print_hook("rh.rampTrim        = %g\n", d(rh.rampTrim));
        u_print_hook("rh.rampTriple(0)   = %g\n", d(rh.rampTriple[0]));
        u_print_hook("rh.rampTriple(1)   = %g\n", d(rh.rampTriple[1]));
        u_print_hook("rh.rampTriple(2)   = %g\n", d(rh.rampTriple[2]));
    }
    u_print_hook("\n");
    u_print_hook("rh.pztID           = %d\n", rh.pztID);
    u_print_hook("rh.instrBdType     = %d (%s)\n", rh.instrBdType, board_word);
    u_print_hook("\n");
    u_print_hook("rh.nBuckets        = %d\n", rh.nBuckets);
    u_print_hook("rh.grabSkip        = %d\n", rh.grabSkip);
    u_print_hook("rh.cameraRate      = %g Hz\n", d(rh.cameraRate));
    if (pmi) {
        u_print_hook("rh.cameraPClock    = %g MHz \n", d(rh.cameraPClock));
        u_print_hook("rh.cameraHPeriod   = %d\n", rh.cameraHPeriod);
        u_print_hook("rh.cameraVPeriod   = %d\n", rh.cameraVPeriod);
    }
    u_print_hook("rh.cameraInterlace = %d\n", rh.cameraInterlace);
    u_print_hook("\n");
    u_print_hook("rh.nPoints         = %d\n", rh.nPoints);
    u_print_hook("rh.sampleClkFreq   = %g KHz\n", d(rh.sampleClkFreq));
    u_print_hook("rh.updateRate      = %d\n", rh.updateRate);
    u_print_hook("rh.rampUp          = %d\n", rh.rampUp);
    if (pmi)
        u_print_hook("rh.rampStart       = %d\n", rh.rampStart);
    u_print_hook("rh.rampLinear      = %d\n", rh.rampLinear);
    if (pmi)
        u_print_hook("rh.rampEnd         = %d\n", rh.rampEnd);
    u_print_hook("rh.trigStartAddr   = %d\n", rh.trigStartAddr);
    u_print_hook("rh.trigEndAddr     = %d\n", rh.trigEndAddr);
    if (scan)
        u_print_hook("rh.rampSlope       = %g nm/frame\n", d(rh.rampSlope));
    u_print_hook("ri.rampDuration    = %d ms\n", ri.rampDuration);
    // Only the low 32 bits are kept, to match %d. A value with bit 31 set therefore prints as
    // negative: 4294967295 shows as -1.
    u_print_hook("ri.lastUsed        = %d\n", static_cast<int32_t>(static_cast<uint32_t>(ri.lastUsed & 0xFFFFFFFF)));
    u_print_hook("\n");
    if (scan) {
        u_print_hook("rh.compGain        = %d\n", rh.compGain);
        u_print_hook("rh.compFilter      = %d\n", rh.compFilter);
        u_print_hook("rh.leakage         = %d\n", rh.leakage);
        u_print_hook("rh.adcMin          = %d\n", rh.adcMin);
        u_print_hook("rh.adcMax          = %d\n", rh.adcMax);
        u_print_hook("rh.adcFirst        = %d\n", rh.adcFirst);
        u_print_hook("rh.adcMid          = %d\n", rh.adcMid);
        u_print_hook("rh.adcLast         = %d\n", rh.adcLast);
        u_print_hook("rh.scanCal         = %g\n", d(rh.scanCal));
        u_print_hook("\n");
    }
    u_print_hook("rh.fringesPerFrame = %g\n", d(rh.fringesPerFrame));
    if (scan)
        u_print_hook("rh.objMag          = %g\n", d(rh.objMag));
    return 0;
}

// A table is left out, heading included, when the list has no ramp of its kind. A value of which
// other than 0, 1 or -1 selects neither table, prints just the closing blank line and still
// returns 0.
int32_t PrintRampTable(sysInfo *si, int32_t which)
{
    if (si == nullptr || si->rampInfo == nullptr)
        return ERR_NO_RAMP_INFO;
    int32_t pifoc_id = 0;
    int32_t pzt_id = 0;
    bool have_scan = false;
    bool have_pmi = false;
    // The first usable ramp of each kind supplies the ID for its table's heading, and the search
    // stops once both are found. Later ramps of that kind are not compared with it, so the heading
    // speaks for the first one only.
    for (int32_t i = 0; i < si->nRamps && !(have_scan && have_pmi); ++i) {
        const rr_ramp_hdr_t &rh = si->rampInfo[i].rh;
        // An entry with a negative rampID is passed over here and in both tables, so it neither
        // supplies a heading ID nor gets a row.
        if (rh.rampID < 0)
            continue;
        if (!have_scan && is_scan(rh.rampType)) {
            pifoc_id = rh.pztID;
            have_scan = true;
        } else if (!have_pmi && is_pmi(rh.rampType)) {
            pzt_id = rh.pztID;
            have_pmi = true;
        }
    }
    if ((which == 0 || which == -1) && have_pmi) {
        u_print_hook("\nPMI Ramps (Pzt ID %5d)\n------------------------\n"
                     "Indx Slot Buck  Cam   Grab Mux Gain  Dflt   Lin  Trim   T0     T1     T2\n"
                     "                Rate  Skip           Gain\n"
                     "---- ---- ---- ------ ---- --- ----  ----  ----  ----  -----  -----  -----\n",
                     pzt_id);
        for (int32_t i = 0; i < si->nRamps; ++i) {
            const rampInfo &ri = si->rampInfo[i];
            const rr_ramp_hdr_t &rh = ri.rh;
            if (rh.rampID < 0 || !is_pmi(rh.rampType))
                continue;
            // The row shows the position in the list, not the rampID, since that is the number the
            // ramp statements accept. Skipped entries leave gaps: with a scan ramp at 1, the PMI
            // rows may read 0, 2, 3. The star marks the selected entry.
            u_print_hook("%c%3d  %3d %4d %6.2f  %2d   %1d  %4d  %4d  %4.1f  %4.1f  %5.3f  %5.3f  %5.3f\n",
                         i == si->rampIndex ? '*' : ' ', i, ri.slot, rh.nBuckets, d(rh.cameraRate), rh.grabSkip,
                         rh.rampMux, ri.rampGain, rh.rampGainDflt, d(rh.rampLin), d(rh.rampTrim),
                         d(rh.rampTriple[0]), d(rh.rampTriple[1]), d(rh.rampTriple[2]));
        }
    }
    if ((which == 1 || which == -1) && have_scan) {
        u_print_hook("\nScan Ramps (Pifoc ID %5d)\n---------------------------\n"
                     "Indx Slot Buck  Cam   Grab  Len  Offset\n"
                     "                Rate  Skip\n"
                     "---- ---- ---- ------ ---- ----- ------\n",
                     pifoc_id);
        for (int32_t i = 0; i < si->nRamps; ++i) {
            const rampInfo &ri = si->rampInfo[i];
            const rr_ramp_hdr_t &rh = ri.rh;
            if (rh.rampID < 0 || !is_scan(rh.rampType))
                continue;
            // The columns line up with the heading text above, so a changed width here needs the
            // same change in the heading strings.
            u_print_hook("%c%3d  %3d %4d %6.2f  %2d  %5.1f  %5d\n", i == si->rampIndex ? '*' : ' ', i, ri.slot,
                         rh.nBuckets, d(rh.cameraRate), rh.grabSkip, d(rh.scanLen), rh.offset);
        }
    }
    u_print_hook("\n");
    return 0;
}
