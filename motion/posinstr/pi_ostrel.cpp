// The Ostrel encoder on the HVT instrument board: its initialisation and its position count with
// the two flag bytes turned into a status.
#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "hw/serial_board/qb_family.h"
#include "motion/posinstr/pi_drivers.h"

int32_t pi_ostrel_init(sysInfo *si, uint32_t *status)
{
    *status = 0;
    return qb_ostrel_init(si);
}

int32_t pi_ostrel_pos(sysInfo *si, int32_t *position, uint32_t *status)
{
    *status = 0;
    // Only the HVT board carries the encoder: another board would give no count at all, which the
    // controller must not take for a reading.
    if (si == nullptr || si->instrBdType != IB_HVT)
        return ERR_WRONG_INSTR_BOARD;
    int32_t count = 0;
    uint8_t stable = 0, error = 0;
    if (int32_t result = qb_ostrel_read(si, &count, &stable, &error))
        return result;
    *position = count;
    if (stable == 0)
        *status = 1;
    else if (error == 1)
        *status = 2;
    return NO_ERROR;
}
