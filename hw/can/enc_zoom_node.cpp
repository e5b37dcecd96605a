// The HVT encoded zoom's node (64): firmware check, motion mode, soft limits, backlash, bring-up,
// and its position PDO.
#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "hw/can/can_accessory.h"
#include "hw/can/can_bridge_lib.h"
#include "hw/can/can_bytes.h"
#include "hw/can/can_event_codes.h"
#include "hw/can/can_sdo.h"
#include "hw/can/enc_zoom_can.h"

namespace {

// Brings up the encoded zoom's node and turns its position PDO into an event. hvt_enc_zoom_init
// checks the firmware, then writes motion mode, soft limits and backlash, and loads the
// calibration last; a failed step skips the later ones. Every setting goes out as an SDO write
// that also restarts the sleep timer. Registration and the filter must agree on the PDO's
// identifier.
constexpr uint8_t kNode = CAN_NODE_FOCUS_NDW;
constexpr uint16_t kMinMajor = 4, kMinMinor = 3;

int32_t write32(uint16_t index, uint8_t sub, int32_t value, const char *caller)
{
    uint8_t b[4];
    can_put32(b, uint32_t(value));
    return can_sdo_write2(kNode, index, sub, b, 4, 1, ERR_CAN_SDO_ENC_ZOOM_ERROR, caller);
}

}  // namespace

int32_t hvt_enc_zoom_check_firmware(sysInfo *si)
{
    uint16_t major = 0, minor = 0;
    int32_t status = can_read_version(si, kNode, &major, &minor);
    if (status != NO_ERROR)
        return status;
    // 4.3 and 5.0 pass, 4.2 is refused.
    if (major < kMinMajor || (major == kMinMajor && minor < kMinMinor)) {
        u_print_hook("HVT encoded zoom firmware version %d.%d is old; version %d.%d or later is required\n", major, minor,
                     kMinMajor, kMinMinor);
        return ERR_HVT_ENC_ZOOM_FIRMWARE_VERSION_OLD;
    }
    return NO_ERROR;
}

int32_t hvt_enc_zoom_set_soft_limits(int32_t low, int32_t high)
{
    int32_t status = write32(0x607D, 1, low, "hvt_enc_zoom_set_soft_limits");
    // The two limits are separate transfers: when the second fails, the node already has the new
    // low limit.
    return status != NO_ERROR ? status : write32(0x607D, 2, high, "hvt_enc_zoom_set_soft_limits");
}

int32_t hvt_enc_zoom_set_motion_mode(sysInfo *si)
{
    const uint8_t mode = 3;
    int32_t status = can_sdo_write2(kNode, 0x2002, 0, &mode, 1, 1, ERR_CAN_SDO_ENC_ZOOM_ERROR, "hvt_enc_zoom_set_motion_mode");
    if (status != NO_ERROR)
        return status;
    // Reads si->hvtEncZoom unchecked, so the record must exist before the call; hvt_enc_zoom_init
    // asks hvt_enc_zoom_present first.
    return hvt_enc_zoom_set_soft_limits(si->hvtEncZoom->wandLim[0], si->hvtEncZoom->wandLim[1]);
}

int32_t hvt_enc_zoom_init(sysInfo *si)
{
    if (!hvt_enc_zoom_present(si))
        return NO_ERROR;
    int32_t status = hvt_enc_zoom_check_firmware(si);
    if (status == NO_ERROR)
        status = hvt_enc_zoom_set_motion_mode(si);
    if (status == NO_ERROR)
        status = write32(0x2019, 0, si->hvtEncZoom->backlash, "hvt_enc_zoom_set_backlash");
    if (status != NO_ERROR)
        return status;
    // A missing calibration file leaves the zoom without magnifications, not the instrument off. A
    // faulty one stops the power-on, and the user is told which file and which line.
    std::string why;
    status = hvt_enc_zoom_load_cal(si->hvtEncZoom, &why);
    if (status == ERR_HVT_ENC_ZOOM_CANT_OPEN_CAL_FILE)
        return NO_ERROR;
    // The text can be empty on a failure, as when the user stops the reading; then only the status
    // tells.
    if (status != NO_ERROR && !why.empty())
        u_print_hook("%s", why.c_str());
    return status;
}

int32_t hvt_enc_zoom_register_pdo(sysInfo *)
{
    can_pdo_rec_t pdo{};
    // 0x180 plus node 64 gives 0x1C0.
    pdo.cobId = 0x180 + kNode;
    return can_err_to_wx_err(CAN_RegisterPDO(&pdo));
}

void hvt_enc_zoom_pdo_filter(sysInfo *, const can_pdo_rec_t *pdo, int32_t *events, int32_t *count)
{
    *count = 0;
    // The low 7 bits hold the node and the bits above them the kind of message: 0x1C0 splits into
    // 0x40 and 0x180 and matches, while 0x2C0, from the same node, does not.
    if ((pdo->cobId & 0x7F) == kNode && (pdo->cobId & 0x780) == 0x180)
        events[(*count)++] = CAN_EVENT_ENC_ZOOM_MOVED;
}
