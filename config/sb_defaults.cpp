// Reset of a system record to the calibration defaults (sb_setCalDefaults).
#include <cmath>
#include <cstdlib>

#include "core/ipow.h"
#include "config/cb_bad_info.h"
#include "config/si_subrec.h"
#include "config/sysinfo.h"
#include "core/hooks.h"
#include "config/enc_zoom.h"

namespace {

// Puts a system record back to the state a calibration starts from, or empties it for good. A
// reset first frees the texts and sub-records the old calibration owned, then assigns the plain
// fields. Some data outlives a reset: the calibration file's name, the PIFOC record, the wave
// generator and the few values that sb_clear_kept_calibration drops. Full release therefore chains
// the reset, the name, the kept data and si_clear.
void release_owned(sysInfo *si)
{
    si_free_text(&si->instrName);
    si_free_text(&si->instrDevice);
    for (char *&f : si->cameraFiles)
        si_free_text(&f);
    si_free_text(&si->cameraBpixFile);
    si_free_text(&si->motionCtrlConfig);
    si_free_text(&si->motionCtrlDevice);
    si_free_text(&si->posInstrDevice);
    si_free_text(&si->posInstrConfig);
    si_free_text(&si->tempSensorDevice);
    si_free_text(&si->llcInstrDevice);
    si_free_text(&si->pendentMenu);
    for (char *&f : si->axisComp)
        si_free_text(&f);
    si_free_text(&si->awmDll);
    // The default configuration is shared and must not reach free; only a replacement is heap
    // memory. Pointing back at the default afterwards lets a second reset skip the free.
    if (si->rampConfig != si_default_ramp_config)
        std::free(si->rampConfig);
    si->rampConfig = si_default_ramp_config;

    cb_free_bad_info(si);
    si_free_can_info(si);
    si_free_pid_vals(si);
    si_free_entry_list(&si->entryList);
    tfx_info_free(si);
    hvt_enc_zoom_free(si);
}

// Leaves avgCurLimit alone, so the current limits outlive a reset until sb_clear_kept_calibration
// zeroes them.
void reset_llc(llcInfo *l, uint16_t target, uint8_t config)
{
    l->llcMin = 0;
    l->llcMax = 0;
    l->llcTarget = target;
    l->llcConfig = config;
    l->freq = 35000;
    l->alignModePct = 100.0f;
}

}  // namespace

// Frees before it assigns, so each owned pointer in the record must be null or valid on entry; a
// record of uninitialised memory must not come here.
void sb_setCalDefaults(sysInfo *si)
{
    release_owned(si);

    si->boardType = 0;
    si->cfBoardVers = 0;
    si->unitNo = 0;
    si->systemDate = 0;
    si->systemSerial = 0;
    si->retrofit = 0;
    si->instrBdType = 0;
    si->systemType = 0;
    si->cameraType = 0;
    si->lightType = LIGHT_HENE;

    // The 632.8 nm helium-neon line in metres, in step with the LIGHT_HENE default; the other
    // three wavelengths stay empty.
    si->wavelen[0] = {0.6328e-6, 0.0};
    for (int i = 1; i < 4; ++i)
        si->wavelen[i] = {0.0, 0.0};
    si->waveSel = 0;
    for (int i = 0; i < SI_MAX_MAGS; ++i) {
        si->magCodes[i] = -2;
        si->nomMag[i] = 0.0;
        si->sysMag[i] = 0.0;
    }
    si->nMags = 0;
    si->focusLock = 0;
    si->scanCal = 1.0;
    si->extScanCal = 1.0;

    // Configuration 1 has bit 2 clear (1 & 4 = 0), so sb_inst_led_fixed_shutter answers no until a
    // calibration sets that bit.
    reset_llc(&si->llc[0], 150, 1);
    reset_llc(&si->llc[1], 0, 0);
    si->llcOptions = 0;

    si->pztPwr = -1;
    si->pifocPolarity = 0;

    si->cameraDark = 0;
    si->adcClock = 0;
    si->cameraSplit = 0;
    si->cameraSplitValue1 = 0;
    for (wn_point_t &t : si->cameraTrans)
        t = {0, 0};
    si->cameraAlign = 0;
    si->cameraPLL = 1;
    // A negative x ends the list, so -1 in entry 0 means no list at all. With cameraBpix also 0,
    // cb_mgr_load then makes no records.
    for (wn_point_t &b : si->cameraBad)
        b = {-1, -1};
    si->cameraBpix = 0;
    si->cameraOptions = 0;
    for (uint8_t &c : si->cameraConfig)
        c = 0;

    si->zAxisCal = 1.0f;
    si->zAxisBacklash = 5.0;
    si->zEncoder = 0;
    si->zExternalClosedLoop = 0;
    si->xAxisBacklash = 0.0;
    si->yAxisBacklash = 0.0;
    si->posInstrType = 0;
    si->posInstrDir = 24;
    si->posInstrIndex = 1.0002714;
    si->posInstrCheck = 1;
    si->posInstrOk = 1;
    si->posInstrInit = 0;
    si->posInstrFlag = 0;
    si->posInstrRaw = 0;
    si->posInstrPos = 0.0;
    si->posInstrZero = 0.0;

    si->tempSensorType = 0;
    si->llcInstrType = 0;
    si->haftAvail = 0;
    si->turretConfig = 0;
    si->turretPositions = 5;
    si->zoomType = 0;
    si->invertData = 0;
    si->touchScreen = 0;

    for (sdcCalInfo &e : si->sdcCal) {
        for (float &f : e.sdcF)
            f = SI_SDC_UNCAL;
        e.sdcD[0] = 0.0;
        e.sdcD[1] = 0.0;
    }
    si->radCrvFocCal = 1.0f;
    si->radCrvPwrCal = 1.0f;
    si->noIntensAvg = 0;
    si->pztEnable = 1;
    si->lapsEnable = 1;
    si->wandEnable = 1;
    si->zoomEnable = 1;
    si->ringSpot = 0;
    si->dualBrushMotor = 1;
    si->focusNdwEnable = 1;

    si->wmState = 0;
    si->wmMonOPD = 0.0;
    si->wmTuneRangeLow = 0.0;
    // HUGE_VAL leaves the range without an upper limit.
    si->wmTuneRangeHigh = HUGE_VAL;
    si->wmTuneRateLow = 0.0;
    si->wmTuneRateHigh = HUGE_VAL;
    si->wmMaxBuckets = 1900;
    // 2^31 - 1 = 2147483647, the largest int32_t. The subtraction is done in floating point, so
    // the power itself never has to fit the integer.
    si->wmMaxMemory = static_cast<int32_t>(ipow(2.0, 31) - 1.0);
    si->tfxsiInvertData = 0;
    si->awmType = 0;

    si->sleepTimeout = 14400;
    si->diffDiskRate = -1.0f;
    si->diffDiskFraction = 0.85f;
    si->encRadiusScale = {};
    si->intfRadiusScale = {};
}

void sb_clear_kept_calibration(sysInfo *si)
{
    if (si->pifocInfo)
        u_free_hook(si->pifocInfo);
    // Cleared so that the scanner predicates answer no and a second call frees nothing.
    si->pifocInfo = nullptr;
    si_free_dyn_wave_gen(si);
    si_free_text(&si->wmDevice);
    si->wmSysGain = 0.0f;
    for (llcInfo &l : si->llc)
        for (llcCurLimit &c : l.avgCurLimit)
            c = {0, 0};
    si->cameraSplitValue2 = 0;
}

// The releases come before si_clear, while the record's pointers can still be read.
void si_free_record(sysInfo *si)
{
    sb_setCalDefaults(si);
    si_free_text(&si->calFile);
    sb_clear_kept_calibration(si);
    si_clear(si);
}
