// The position-instrument controller: the kinds' table, initialisation with the zero of the kinds
// that read absolute values, the raw reading with the zero subtracted and the unit conversion.
#include "motion/posinstr/pi_ctrl.h"

#include <cmath>

#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/units.h"

namespace {

// Counts the table rows including row 0, so valid kinds run from 1 to 12. A new kind needs both a
// new row and a higher count.
constexpr int32_t kKinds = 13;
constexpr int32_t kMicroLynx = 5;
constexpr int32_t kOstrel = 1, kHdx = 2;
constexpr uint32_t kMm = 19;

// Both steps work on the shared record, and read leaves its result in posInstrPos, where the
// callers pick it up.
struct KindSteps {
    int32_t (*init)(sysInfo *si, uint8_t reset);
    int32_t (*read)(sysInfo *si);
    bool zero_at_init;     // absolute readings: the first one becomes the zero
};

// Indexed directly by posInstrType, so the order of rows must not change. Rows 0 and 5 are empty
// and steps_of never returns them.
const KindSteps kSteps[kKinds] = {
    {nullptr, nullptr, false},
    {pi_dmiCtrl_initOstrel, pi_dmiCtrl_readPosOstrel, false},
    {pi_dmiCtrl_initHdx, pi_dmiCtrl_readPosHdx, false},
    {pi_dmiCtrl_initHeid, pi_dmiCtrl_readPosHeid, true},
    {pi_dmiCtrl_initPernix, pi_dmiCtrl_readPosPernix, false},
    {nullptr, nullptr, false},
    {pi_dmiCtrl_initZEncoder, pi_dmiCtrl_readPosZEncoder, true},
    {pi_dmiCtrl_initUsded2, pi_dmiCtrl_readPosUsded2, true},
    {pi_dmiCtrl_initHdx501, pi_dmiCtrl_readPosHdx501, false},
    {pi_dmiCtrl_initMetronics, pi_dmiCtrl_readPosMetronics, true},
    {pi_dmiCtrl_initQsxHdx501, pi_dmiCtrl_readPosQsxHdx501, false},
    {pi_dmiCtrl_initRenishawStepnet, pi_dmiCtrl_readPosRenishawStepnet, false},
    {pi_dmiCtrl_initStepnet, pi_dmiCtrl_readPosStepnet, false},
};

// The steps of the record's kind, null for none, MicroLYNX or an unknown kind.
const KindSteps *steps_of(const sysInfo *si)
{
    // These tests guard the table index and keep out the empty rows, so callers may call init and
    // read of a non-null result directly.
    if (si == nullptr || si->posInstrType <= 0 || si->posInstrType >= kKinds || si->posInstrType == kMicroLynx)
        return nullptr;
    return &kSteps[si->posInstrType];
}

}  // namespace

// The first call on a record not yet initialised runs the initialisation instead of a reading.
// That leaves posInstrPos at 0, so this call reports the zero position; later calls read the
// instrument.
int32_t pi_dmiCtrl_readPos(sysInfo *si, uint32_t unit, double *position)
{
    // Set before any check, so a caller that ignores the status gets HUGE_VAL and not a stale
    // position.
    if (position != nullptr)
        *position = HUGE_VAL;
    int32_t status;
    if (si == nullptr || si->posInstrType == 0)
        status = ERR_NO_ACTIVE_DMI_FOR_INSTR;
    else if (position == nullptr)
        status = ERR_BAD_PARAM;
    else
        status = si->posInstrInit ? pi_dmiCtrl_readPosDispatch(si) : pi_dmiCtrl_initDmi(si, 0);
    if (status == NO_ERROR)
        *position = pi_dmiCtrl_convert(si, unit);
    else
        u_print_hook("pi_dmiCtrl_readPos: %s\n", err_name(status));
    return status;
}

int32_t pi_dmiCtrl_initDmi(sysInfo *si, uint8_t reset)
{
    const KindSteps *kind = steps_of(si);
    int32_t status = kind == nullptr ? ERR_NO_ACTIVE_DMI_FOR_INSTR : kind->init(si, reset);
    if (status != NO_ERROR) {
        u_print_hook("pi_dmiCtrl_initDmi: %s\n", err_name(status));
        return status;
    }
    si->posInstrRaw = 0;
    si->posInstrPos = 0;
    // The old zero must be cleared before the reading below, because pi_dmiCtrl_readPosDispatch
    // subtracts it. If the first reading is 1200, the zero becomes 1200 and a later reading of
    // 1250 gives 50.
    si->posInstrZero = 0;
    si->posInstrCheck = 1;
    if (kind->zero_at_init) {
        if ((status = pi_dmiCtrl_readPosDispatch(si)) != NO_ERROR)
            return status;
        si->posInstrZero = si->posInstrPos;
        si->posInstrPos = 0;
    }
    // Set last, so a failed first reading does not mark the record as initialised, and
    // pi_dmiCtrl_readPos will try again if it was not so before.
    si->posInstrInit = 1;
    return NO_ERROR;
}

int32_t pi_dmiCtrl_readPosDispatch(sysInfo *si)
{
    const KindSteps *kind = steps_of(si);
    int32_t status = kind == nullptr ? ERR_NO_ACTIVE_DMI_FOR_INSTR : kind->read(si);
    if (status != NO_ERROR) {
        u_print_hook("pi_dmiCtrl_readPos: %s\n", err_name(status));
        return status;
    }
    // The subtraction is done in place, so it relies on the kind's read storing a fresh absolute
    // value each time; otherwise the zero would be taken off twice.
    si->posInstrPos -= si->posInstrZero;
    return NO_ERROR;
}

// Works only from the position already in the record and reads nothing from the instrument. The
// first two kinds also depend on posInstrIndex and posInstrDir for their conversion.
double pi_dmiCtrl_convert(const sysInfo *si, uint32_t unit)
{
    if (si == nullptr || si->posInstrType == 0)
        return HUGE_VAL;
    switch (si->posInstrType) {
    case kOstrel:
        return u_counts_to_length_254(si->posInstrPos, si->posInstrIndex, si->posInstrDir, unit);
    case kHdx:
        return u_counts_to_length_256(si->posInstrPos, si->posInstrIndex, si->posInstrDir, unit);
    // The stored value is returned as it is, and the requested unit has no effect.
    case kMicroLynx:
        return si->posInstrPos;
    default:
        if (si->posInstrType < kKinds)
            return u_convert_units(si->posInstrPos, kMm, unit);
        return si->posInstrPos;
    }
}
