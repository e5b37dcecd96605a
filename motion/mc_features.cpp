// The controller state check, the firmware features of each controller kind, and the stage
// families by system serial number.
#include "core/err.h"
#include "motion/mc_record.h"
#include "motion/mc_status.h"

namespace {

// The upper bound is excluded: with 50000 and 53000, serial 52999 is in and 53000 is out.
bool in(uint32_t serial, uint32_t lo, uint32_t hi)
{
    return serial >= lo && serial < hi;
}

// Firmware a.b or later.
bool firmware_at_least(const motionCtrlInfo *mci, uint16_t major, uint16_t minor)
{
    // The minor number counts only when the majors are equal: 2.0 satisfies 1.8, but 1.7 does not.
    return mci->fw_major > major || (mci->fw_major == major && mci->fw_minor >= minor);
}

bool stage_homes_z(uint32_t serial)
{
    return mc_serial_series_65(serial) || mc_serial_series_68(serial) || mc_serial_z_family(serial);
}

}  // namespace

// A series can have a five-digit and a six-digit range. The latter starts at 501000, so 500999
// belongs to neither.
bool mc_serial_series_50(uint32_t s)
{
    return in(s, 50000, 53000) || in(s, 501000, 530000);
}

bool mc_serial_series_59(uint32_t s)
{
    return in(s, 59000, 60000) || in(s, 591000, 600000);
}

bool mc_serial_series_73(uint32_t s)
{
    return in(s, 73000, 74000) || in(s, 731000, 740000);
}

bool mc_serial_series_71(uint32_t s)
{
    return in(s, 71000, 72000);
}

bool mc_serial_series_65(uint32_t s)
{
    return in(s, 65000, 66000) || in(s, 651000, 660000);
}

bool mc_serial_series_68(uint32_t s)
{
    return in(s, 680000, 690000);
}

// Series 65 and 68 are left out here and added by stage_homes_z; mc_get_z_home_type returns the
// configured type unchanged for serials outside this family.
bool mc_serial_z_family(uint32_t s)
{
    return mc_serial_series_50(s) || mc_serial_series_59(s) || mc_serial_series_73(s) || mc_serial_series_71(s);
}

bool mc_feature_supported(uint32_t feature, const motionCtrlInfo *mci, uint32_t serial)
{
    // The bound keeps the index inside the seven-row tables below.
    if (mci == nullptr || feature > 6)
        return false;
    // For these two kinds the serial alone decides feature 2, so its {0, 0} rows are never
    // consulted.
    if (feature == 2 && (mci->kind == MC_KIND_TESSIL || mci->kind == MC_KIND_PMAC))
        return stage_homes_z(serial);
    if (feature == 4 && mci->kind == MC_KIND_TESSIL)
        return false;   // no Tessil firmware has it
    // The first firmware of each kind with the feature: {major, minor}.
    static const uint16_t kTessil[7][2] = {{0, 4}, {0, 4}, {0, 0}, {2, 1}, {0, 0}, {2, 3}, {2, 3}};
    static const uint16_t kPmac[7][2] = {{0, 5}, {0, 5}, {0, 0}, {0, 5}, {0, 6}, {1, 8}, {1, 8}};
    switch (mci->kind) {
    case MC_KIND_TESSIL:
        return firmware_at_least(mci, kTessil[feature][0], kTessil[feature][1]);
    case MC_KIND_PMAC:
        return firmware_at_least(mci, kPmac[feature][0], kPmac[feature][1]);
    // Every feature from 0 to 6 is reported, whatever the firmware or serial.
    case MC_KIND_QSX:
        return true;
    default:
        return false;
    }
}

int32_t mc_check_status(const motionCtrlInfo *mci)
{
    if (mci == nullptr)
        return ERR_MC_NOT_AVAIL;
    // Without feature 5 the state is not consulted and the check passes. On PMAC that means
    // firmware below 1.8. The serial matters only to feature 2, so 0 will do.
    if (!mc_feature_supported(5, mci, 0))
        return 0;
    switch (mci->mcState) {
    case MC_STATE_NORMAL:
        return 0;
    case MC_STATE_RESET:
        return ERR_MC_NEEDS_RESET;
    case MC_STATE_ESTOP:
        return ERR_MC_KILL_SWITCH;
    // Any state not listed above is still an error, so an unexpected value stops the caller.
    default:
        return ERR_MC_MISC;
    }
}
