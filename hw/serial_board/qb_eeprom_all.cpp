// The whole EEPROM identity of a serial board in one call, read and written in the board's order.
#include "hw/serial_board/qb_eeprom.h"

#include "core/err.h"
#include "core/hooks.h"

int32_t qb_read_eeprom(sysInfo *si, int32_t *systemType, int32_t *cameraType, int32_t *lightType,
                       int32_t *boardType, int32_t *serial, uint16_t *date)
{
    // Six exchanges: once the user has asked the command to stop (a power-on on a slow line), the
    // rest are not waited for.
    if (int32_t status = u_abort_after(qb_read_sysType(si, systemType)))
        return status;
    if (int32_t status = u_abort_after(qb_read_cameraType(si, cameraType)))
        return status;
    if (int32_t status = u_abort_after(qb_read_lightSource(si, lightType)))
        return status;
    if (int32_t status = u_abort_after(qb_read_instrBd(si, boardType)))
        return status;
    if (int32_t status = u_abort_after(qb_read_serialNo(si, serial)))
        return status;
    return qb_read_sysDate(si, date);
}

int32_t qb_write_eeprom(sysInfo *si)
{
    if (si == nullptr)
        return ERR_WRONG_INSTR_BOARD;
    if (int32_t status = qb_write_sysType(si, si->systemType))
        return status;
    if (int32_t status = qb_write_cameraType(si, si->cameraType))
        return status;
    if (int32_t status = qb_write_lightSource(si, si->lightType))
        return status;
    if (int32_t status = qb_write_instrBd(si, si->instrBdType))
        return status;
    if (int32_t status = qb_write_serialNo(si, si->systemSerial))
        return status;
    return qb_write_sysDate(si, uint16_t(si->systemDate));
}
