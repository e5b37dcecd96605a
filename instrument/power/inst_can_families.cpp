// The CAN system types and the family each belongs to: one table for the power-on's node bring-up
// and the power-off's safe state, so that the two can never disagree on a system.
#include "config/si_enums.h"
#include "instrument/power/inst_can.h"

namespace {

struct FamilyRow {
    int32_t system;
    CanFamily family;
};

constexpr FamilyRow kFamilies[] = {
    {SYSTEM_CRESTA_6000, CanFamily::Kq},     {SYSTEM_CRESTA_600S, CanFamily::Kq},
    {SYSTEM_CRESTA_700S, CanFamily::Kq},     {SYSTEM_CRESTA_7000, CanFamily::Kq},
    {SYSTEM_BOREL_XR_ICO, CanFamily::Kq},    {SYSTEM_BOREL_VOVE_ICO, CanFamily::Kq},   // "BorelXRGPICO"
    {SYSTEM_CRESTA_600P, CanFamily::KqP},    {SYSTEM_CRESTA_700P, CanFamily::KqP},
    {SYSTEM_HVT_CAN, CanFamily::HvtCan},     {SYSTEM_ARDEN_PH, CanFamily::HvtCan},
    {SYSTEM_RDX_CAN, CanFamily::HvtCan},     {SYSTEM_TFXSI_CAN, CanFamily::HvtCan},
    {SYSTEM_WSHVT_CAN, CanFamily::HvtCan},   {SYSTEM_TRU_CAN, CanFamily::HvtCan},
};

}  // namespace

CanFamily can_family_of(int32_t system)
{
    for (const FamilyRow &row : kFamilies) {
        if (row.system == system)
            return row.family;
    }
    return CanFamily::None;
}
