// The end of a calibration file: presence checks, light-level range defaults, zoom and turret corrections.
#include "config/sb_calfile.h"
#include "config/sb_predicates.h"
#include "config/sb_read_ctx.h"
#include "core/err.h"
#include "core/hooks.h"

#include <initializer_list>

namespace {

// The presence checks, in their order; 0 when every required item was given.
int32_t presence_checks(const sb_read_t *r)
{
    const sysInfo *si = r->si;
    // Type 0 counts as no system statement read. The checks run in order and all but the two
    // non-fatal notices below end at the first gap, so a file lacking several items reports the
    // earliest one.
    if (si->systemType == 0) {
        sb_calReadError(r->in->report, "Missing system type info.");
        return ERR_SB_CALFILE_INCOMPLETE;
    }
    if (!r->sawVersion) {
        sb_calReadError(r->in->report, "Missing frame grabber and instrument board Version info.");
        return ERR_SB_CALFILE_INCOMPLETE;
    }
    // The four listed board codes need no serial line. MacAddress sets sawInstrComm too, so a CAN
    // board given only InstrComm gets past here and is stopped by the canInfo check below.
    if (!sb_code_in(si->instrBdType, {0, 5, 8, 9}) && !r->sawInstrComm) {
        sb_calReadError(r->in->report, "Missing InstrComm info.");
        return ERR_SB_CALFILE_INCOMPLETE;
    }
    if (sb_code_in(si->systemType, {14, 16, 17}) && !r->sawInvertData) {
        sb_calReadError(r->in->report, "Missing InvertData info.");
        return ERR_SB_CALFILE_INCOMPLETE;
    }
    if (si->instrBdType == IB_CAN && !si->canInfo) {
        sb_calReadError(r->in->report, "Missing MAC Address for CAN bus.");
        return ERR_SB_CALFILE_INCOMPLETE;
    }
    // A notice only: the read goes on without motion control settings.
    if (si->systemType == 16 && !si->motionCtrlConfig)
        u_print_hook("Missing MotionCtrl info.\n");
    // Both notices are printed before the return, so a file lacking both items names both at once.
    if (si->systemType == 19 || si->systemType == 30) {
        if (!r->sawWmComm)
            u_print_hook("Calibration file missing wave monitor comm info\n");
        if (!r->sawWmMonOpd)
            u_print_hook("Calibration file missing wave monitor OPD info\n");
        if (!r->sawWmComm || !r->sawWmMonOpd)
            return ERR_SB_CALFILE_INCOMPLETE;
    }
    if (sb_code_in(si->systemType, {27, 32, 33}) && !r->sawWmSysGain)
        u_print_hook("Calibration file missing system gain.\n");
    // A file read starts badIndex at 0 and camera_bad raises it for each stored pair, so above 0
    // means this file listed pixels itself as well as naming a pixel file. That is a conflict, not
    // a gap, hence INVALID instead of INCOMPLETE.
    if (r->sawBpixFile && r->badIndex > 0) {
        sb_calReadError(r->in->report, "Bad Camera pixels specified twice using: camera bad or bpixels and camera bpix");
        return ERR_SB_CALFILE_INVALID;
    }
    if (!r->sawLlcTarget && (si->instrBdType == IB_HVT || sb_code_in(si->systemType, {23, 25, 26, 30, 33}))) {
        sb_calReadError(r->in->report, "Missing LLCTarget info.");
        return ERR_SB_CALFILE_INCOMPLETE;
    }
    if (si->boardType != 0 && si->cameraType == 0) {
        sb_calReadError(r->in->report, "Missing Camera Type info.");
        return ERR_SB_CALFILE_INCOMPLETE;
    }
    if ((si->instrBdType == IB_VOVE || si->instrBdType == IB_DUNLIN) && r->nWavelengths == 0) {
        sb_calReadError(r->in->report, "Missing Light info.");
        return ERR_SB_CALFILE_INCOMPLETE;
    }
    if (sb_code_in(si->systemType, {5, 7, 11, 13, 16, 20, 22, 28, 31, 34}) && !r->sawPifoc) {
        sb_calReadError(r->in->report, "Missing PIFOC info.");
        return ERR_SB_CALFILE_INCOMPLETE;
    }
    return NO_ERROR;
}

// Overrides settings the board cannot support. It reports messages but returns no status, so the
// read still succeeds with the setting removed.
void corrections(sysInfo *si, sb_read_report_t *report)
{
    if (si->instrBdType != IB_CAN && si->zoomType == 2) {
        sb_calReadError(report, "This instrument cannot have a motorized zoom.");
        si->zoomType = 0;
    }
    // Depends on the finished record: board, system type and the dual brush motor predicate must
    // all be settled before this runs.
    if (si->instrBdType == IB_CAN && (si->systemType == 22 || si->systemType == 31) &&
        !sb_inst_has_dual_brush_motor(si)) {
        if (si->turretConfig != 0) {
            sb_calReadError(report, "This instrument cannot have a motorized turret, no dual brush motor board.");
            si->turretConfig = 0;
            si->turretPositions = 1;
        }
        if (si->zoomType != 0) {
            sb_calReadError(report, "This instrument cannot have a motorized zoom, no dual brush motor board.");
            si->zoomType = 0;
        }
    }
}

}  // namespace

// Gives the default light-level range for record rec when the file stated `pairs` ranges. False
// means keep what the record has, and then *min and *max are not written, so the caller must not
// use them.
bool sb_llc_default_range(const sysInfo *si, int rec, int pairs, uint16_t *min, uint16_t *max)
{
    // Returns true so that it can end an && chain: when a condition before it fails, nothing is
    // written.
    auto set = [&](uint16_t lo, uint16_t hi) {
        *min = lo;
        *max = hi;
        return true;
    };
    bool obu_range = si->systemType == SYSTEM_OBU;
    uint16_t obu_max = si->cameraType == CAMERA_DGFLY1024 ? 800 : 532;
    switch (si->instrBdType) {
    case IB_HVT:
    case IB_TRU:
        return rec == 0 && pairs == 0 && set(10, 159);
    case IB_DUNLIN:
        if (rec != 0)
            return false;
        if (obu_range)
            return set(2, obu_max);
        return pairs == 0 && set(0, 4095);
    case IB_NOTNEEDED:
        if (rec != 0)
            return false;
        return obu_range ? set(2, obu_max) : set(10, 159);
    case IB_TFX:
        return rec == 0 && pairs == 0 && set(0, 3685);
    case IB_VOVE:
        // One stated pair covers record 0 and two cover both. With pairs 1, record 0 is left alone
        // while record 1 still gets 0 to 100; with pairs 2 neither is touched.
        if (rec == 0)
            return pairs == 0 && set(0, 4095);
        return pairs < 2 && set(0, 100);
    case IB_CAN:
        if (rec == 0)
            return pairs == 0 && set(0, 65535);
        return pairs < 2 && set(0, 65535);
    default:
        return false;
    }
}

// The end-of-file processing of a file read.
int32_t sb_read_finish(sb_read_t *r, int32_t status)
{
    // A failure in the last statement arrives here and is passed on unchanged.
    if (status)
        return status;
    // The statement loop overwrites its status with each new line, so an error in an earlier line
    // survives only as a counted message.
    if (r->in->report->count > 0)
        return ERR_SB_CALFILE_INVALID;
    status = presence_checks(r);
    if (status)
        return status;
    for (int rec = 0; rec < 2; ++rec) {
        uint16_t lo, hi;
        if (sb_llc_default_range(r->si, rec, r->llcRangePairs, &lo, &hi)) {
            r->si->llc[rec].llcMin = lo;
            r->si->llc[rec].llcMax = hi;
        }
    }
    // Must follow the message count test above: its own messages would otherwise turn a corrected
    // file into an invalid one.
    corrections(r->si, r->in->report);
    return NO_ERROR;
}
