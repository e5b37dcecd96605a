// The turret of a VOVE board: motor 0 moved to a position and watched until it gets there.
#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/util_time.h"
#include "hw/serial_board/qb_family.h"
#include "instrument/power/inst_families.h"

namespace {

// Sends the turret motor to an absolute position from 1 to 5, then polls the motor until it
// reports that position or the polls run out. A failed exchange ends the move at once with its own
// status.
constexpr int64_t kTurretPollMs = 250;
constexpr int32_t kTurretPolls = 8;
constexpr uint8_t kMotorTurret = 0;
constexpr uint8_t kMotorAbsolute = 2;

}  // namespace

int32_t vove_move_turret(sysInfo *si, int32_t position)
{
    if (si->instrBdType != IB_VOVE)
        return ERR_WRONG_INSTR_BOARD;
    if (si->turretConfig != 1 && si->turretConfig != 2)
        return ERR_INVALID_PARAM;
    if (position < 1 || position > 5)
        return ERR_PARAM_OUT_OF_RANGE;
    if (int32_t status = qb_motor(si, kMotorTurret, kMotorAbsolute, uint16_t(position)))
        return status;
    // Each poll sleeps first, so the turret gets about 8 x 250 ms = 2 s, plus the exchanges,
    // before ERR_MOVE_TURRET. turretPos changes only on arrival.
    for (int32_t poll = 0; poll < kTurretPolls; ++poll) {
        u_sleep_ms(kTurretPollMs);
        uint16_t at = 0;
        if (int32_t status = qb_read_motor(si, kMotorTurret, &at))
            return status;
        if (at == position) {
            si->turretPos = uint8_t(position);
            return NO_ERROR;
        }
    }
    return ERR_MOVE_TURRET;
}
