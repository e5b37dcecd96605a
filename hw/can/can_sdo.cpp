// The bridge library's codes, identity reads and the bridge firmware checks (the transfers
// themselves are in can_sdo_transfer.cpp).
#include "hw/can/can_sdo.h"

#include "config/si_enums.h"
#include "config/si_subrec.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "hw/can/can_bridge_lib.h"
#include "hw/can/can_bytes.h"

// Turns bridge library codes into the program's status codes, reads a node's identity object and
// compares the bridge's firmware version. The identity reads go through can_sdo_read2, which calls
// the hook held here, when one is set, and maps a library failure with can_err_to_wx_err. The
// firmware questions make no transfer: they use the numbers already in canInfo.
std::atomic<void (*)()> can_sleep_reset_hook{nullptr};

int32_t can_err_to_wx_err(int32_t code)
{
    switch (code) {
    case CAN_OK: return NO_ERROR;
    case CAN_ERR_ERROR: return ERR_CAN_ERROR;
    case CAN_ERR_NOT_CONNECTED: return ERR_CAN_NOT_CONNECTED;
    case CAN_ERR_TIMEOUT: return ERR_CAN_TIMEOUT;
    case CAN_ERR_TCP: return ERR_CAN_TCP_TRANSMISSION_ERROR;
    case CAN_ERR_BUFFER_TOO_SMALL: return ERR_CAN_BUFFER_TOO_SMALL;
    case CAN_ERR_NO_PDO: return ERR_CAN_NO_PDO;
    default: return ERR_UNKNOWN;
    }
}

void can_get_dll_version(int32_t *, int32_t *)
{
    // A Linux shared library carries no version resource: the outputs stay unchanged.
}

int32_t can_read_productID(sysInfo *si, uint8_t node, uint32_t *product)
{
    if (si == nullptr || si->instrBdType != IB_CAN)
        return ERR_WRONG_INSTR_BOARD;
    uint8_t bytes[4] = {};
    int32_t status = can_sdo_read2(node, 0x1018, 2, bytes, 4, 1, ERR_CAN_ERROR, "can_read_productID");
    // Written only on success, so after a failure the caller's variable keeps its old value.
    if (status == NO_ERROR)
        *product = can_get32(bytes);
    return status;
}

int32_t can_read_version(sysInfo *si, uint8_t node, uint16_t *major, uint16_t *minor)
{
    if (si == nullptr || si->instrBdType != IB_CAN)
        return ERR_WRONG_INSTR_BOARD;
    uint8_t bytes[4] = {};
    int32_t status = can_sdo_read2(node, 0x1018, 3, bytes, 4, 1, ERR_CAN_ERROR, "can_read_version");
    // A failed read gives version 0.0, so only the status tells it from a real answer. On success
    // 0x00040003 splits into major 4 and minor 3.
    const uint32_t value = status == NO_ERROR ? can_get32(bytes) : 0;
    *major = uint16_t(value >> 16);
    *minor = uint16_t(value & 0xFFFF);
    return status;
}

bool can_bridge_fw_at_least(const sysInfo *si, int32_t major, int32_t minor)
{
    if (si == nullptr || si->canInfo == nullptr)
        return false;
    const int32_t fw_major = si->canInfo->fwMajor, fw_minor = si->canInfo->fwMinor;
    // The minor number decides only between equal majors: asked for 6.6, firmware 7.0 passes and
    // 6.5 does not.
    return fw_major != major ? fw_major > major : fw_minor >= minor;
}

bool can_bridge_fw_ge_1_12(const sysInfo *si)
{
    return can_bridge_fw_at_least(si, 1, 12);
}

bool can_bridge_fw_ge_6_6(const sysInfo *si)
{
    return can_bridge_fw_at_least(si, 6, 6);
}

bool can_bridge_fw_ge_7_3(const sysInfo *si)
{
    return can_bridge_fw_at_least(si, 7, 3);
}
