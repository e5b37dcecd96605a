// Switching the scanner between PIFOC and triple PZT, and the PIFOC between its offsets. Kept
// apart so that test programs may put a double in its place.
#include "config/si_enums.h"
#include "config/si_subrec.h"
#include "core/err.h"
#include "hw/serial_board/qb_cmds.h"
#include "hw/serial_board/qb_family.h"
#include "instrument/pifoc/xr_pifoc.h"

int32_t xr_set_pifoc_scan_type(sysInfo *si, int32_t pztType, int32_t scanType)
{
    if (si == nullptr || si->instrBdType == IB_CAN)
        return ERR_WRONG_INSTR_BOARD;
    if (si->pifocInfo == nullptr)
        return ERR_INVALID_PARAM;
    // The board takes the type as a byte and the record keeps the scan type as one: another value
    // would be recorded as one thing and reach the board as another.
    if ((pztType != QB1_PZT_PIFOC && pztType != QB1_PZT_TRIPLE) ||
        (scanType != SCAN_NONE && scanType != SCAN_BIPOLAR && scanType != SCAN_UNIPOLAR))
        return ERR_PARAM_OUT_OF_RANGE;
    pifocInfo *pi = si->pifocInfo;
    if (pztType != si->pztType && si->instrBdSwVers >= 4) {
        if (si->pztType == QB1_PZT_PIFOC) {
            if (int32_t status = xr_set_pifoc_offset(si, 0, 0))
                return status;
            pi->currentOffset = 0;
            pi->scanType = SCAN_NONE;
            pi->mode = -1;
        }
        if (int32_t status = qb_pzt_power(si, 0))
            return status;
        if (int32_t status = qb_pzt_type(si, uint8_t(pztType)))
            return status;
        si->pztType = pztType;
        if (int32_t status = qb_pzt_power(si, 1))
            return status;
    }
    if (si->pztType == QB1_PZT_PIFOC) {
        int32_t offset = scanType == SCAN_BIPOLAR ? pi->bipolarOffset : scanType == SCAN_UNIPOLAR ? pi->unipolarOffset : 0;
        if (int32_t status = xr_set_pifoc_offset(si, offset, 0))
            return status;
        pi->currentOffset = offset;
        pi->scanType = uint8_t(scanType);
        if (pi->currentOffset >= pi->bipolarOffset)
            pi->mode = 1;
    }
    if (pi->noTimeModel)
        return 0;
    xr_update_pifoc_time_on(si, 0);
    return xr_save_pifoc_info(si);
}
