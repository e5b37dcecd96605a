// Node bring-up of the HVT-CAN family (HvtCan, ArdenPH, RdxCan, LMW_CAN, WsHvtCan, TRU_CAN): the
// accessory nodes listed, the missing ones refused, and the diffuser disks, ring/spot, focus & ND
// wheel, auxiliary motor and encoded zoom put in their start state.
#include "config/enc_zoom.h"
#include "config/si_enums.h"
#include "config/si_found.h"
#include "config/si_subrec.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "hw/can/can_accessory.h"
#include "hw/can/can_bridge_lib.h"
#include "hw/can/can_cmds.h"
#include "hw/can/can_sdo.h"
#include "hw/can/enc_zoom_can.h"
#include "instrument/acquire/ac_llc.h"
#include "instrument/power/inst_can.h"
#include "platform/event.h"

namespace {

constexpr uint8_t kPresent = 2;
constexpr int32_t kNdwHomeMs = 10000;
constexpr int64_t kOutputsSettleMs = 100;

// The eight accessory nodes in the order they are listed.
struct HvtNode {
    uint8_t node;
    int32_t found;          // entry of canNodeFound
    const char *listing;    // its line in the listing
};
constexpr HvtNode kNodes[] = {
    {CAN_NODE_TRIPLE_PZT, CAN_FOUND_TRIPLE_PZT, "  Triple PZT          : %s\n"},
    {CAN_NODE_LARGE_APERTURE, CAN_FOUND_LARGE_APERTURE, "  Large Aperture      : %s\n"},
    {CAN_NODE_WAND, CAN_FOUND_PRIMARY_WAND, "  Primary Wand        : %s\n"},
    {CAN_NODE_WAND2, CAN_FOUND_SECONDARY_WAND, "  Secondary Wand      : %s\n"},
    {CAN_NODE_ZOOM_DD, CAN_FOUND_ZOOM_DIFF_DISK, "  Zoom & Diffuser Disk: %s\n"},
    {CAN_NODE_RS_DD, CAN_FOUND_RING_SPOT_DIFF_DISK, "  RoF & Diffuser Disk : %s\n"},
    {CAN_NODE_FOCUS_NDW, CAN_FOUND_FOCUS_NDW, "  Focus & ND Wheel    : %s\n"},
    {CAN_NODE_AUX_MOTOR, CAN_FOUND_AUX_MOTOR, "  Auxiliary Motor     : %s\n"},
};

int32_t missing(const char *text)
{
    u_log_stamped("%s", text);
    return ERR_CAN_NODE_MISSING;
}

// The first expected node that is not on the bus.
int32_t check_missing(const sysInfo *si)
{
    const uint8_t *found = si->canNodeFound;
    if (si->pztEnable && !found[CAN_FOUND_TRIPLE_PZT])
        return missing("Missing the CAN Triple PZT node\n");
    if (si->lapsEnable && !found[CAN_FOUND_LARGE_APERTURE])
        return missing("Missing the CAN Large Aperture node\n");
    if (si->zoomEnable && !found[CAN_FOUND_ZOOM_DIFF_DISK])
        return missing("Missing the CAN Zoom & Diffuser Disk node\n");
    if (si->ringSpot && !found[CAN_FOUND_RING_SPOT_DIFF_DISK])
        return missing("Missing the CAN Ring/Spot & Diffuser Disk node\n");
    if (si->focusNdwEnable && !found[CAN_FOUND_FOCUS_NDW])
        return missing("Missing the CAN Focus & ND Wheel node\n");
    if (si->systemType == SYSTEM_RDX_CAN && !found[CAN_FOUND_AUX_MOTOR])
        return missing("Missing the CAN Auxiliary Motor node\n");
    return NO_ERROR;
}

// A found node brought up: 0, or the error given with its found flag cleared (a node given no error
// is only left out); then the user's stop.
int32_t node_up(sysInfo *si, uint8_t node, int32_t found, const char *name, int32_t error)
{
    uint32_t product = 0;
    if (get_operational_node(si, node, name, &product))
        return u_abort_after(NO_ERROR);
    si->canNodeFound[found] = 0;
    return u_abort_after(error);
}

// Bit value 1 of a diffuser-disk node's control byte set when it is clear.
template <typename Read, typename Write>
int32_t enable_disk(Read read, Write write)
{
    uint8_t control = 0;
    if (int32_t status = u_abort_after(read(&control)))
        return status;
    return u_abort_after((control & 1) ? NO_ERROR : write(uint8_t(control | 1)));
}

// A keypress-mode byte read into canInfo, one bit set and written back.
template <typename Read, typename Write>
int32_t keypress_bit(uint8_t *kept, void (*set_bit)(uint8_t *, uint8_t), Read read, Write write)
{
    if (int32_t status = u_abort_after(read(kept)))
        return status;
    set_bit(kept, 1);
    return u_abort_after(write(*kept));
}

int32_t zoom_disk_on(sysInfo *si, canInfo *ci)
{
    if (int32_t status = node_up(si, CAN_NODE_ZOOM_DD, CAN_FOUND_ZOOM_DIFF_DISK, "CAN_NODE_ID_DD_ZOOM",
                                 ERR_CAN_DD_ZOOM_ERROR))
        return status;
    if (int32_t status = enable_disk([&](uint8_t *c) { return can_read_zoom_dd_control(si, c); },
                                     [&](uint8_t c) { return can_write_zoom_dd_control(si, c); }))
        return status;
    return keypress_bit(&ci->keypressMode[CAN_KEYPRESS_ZOOM_DD], can_set_keypress_mode_bit1,
                        [&](uint8_t *m) { return can_read_zoom_keypress_mode(si, m); },
                        [&](uint8_t m) { return can_write_zoom_keypress_mode(si, m); });
}

int32_t ring_spot_disk_on(sysInfo *si, canInfo *ci)
{
    if (int32_t status = node_up(si, CAN_NODE_RS_DD, CAN_FOUND_RING_SPOT_DIFF_DISK, "CAN_NODE_ID_DD_RS",
                                 ERR_CAN_DD_RS_ERROR))
        return status;
    si_set_found(si, SI_FOUND_RING_SPOT, 1);
    if (int32_t status = enable_disk([&](uint8_t *c) { return can_read_rs_dd_control(si, c); },
                                     [&](uint8_t c) { return can_write_rs_dd_control(si, c); }))
        return status;
    if (int32_t status = u_abort_after(can_set_ring_spot(si, 0, 1)))
        return status;
    return keypress_bit(&ci->keypressMode[CAN_KEYPRESS_RS_DD], can_set_keypress_mode_bit1,
                        [&](uint8_t *m) { return can_read_rs_keypress_mode(si, m); },
                        [&](uint8_t m) { return can_write_rs_keypress_mode(si, m); });
}

int32_t focus_ndw_on(sysInfo *si, canInfo *ci)
{
    uint32_t product = 0;
    if (!get_operational_node(si, CAN_NODE_FOCUS_NDW, "CAN_NODE_ID_FOCUS_NDW", &product))
        return ERR_CAN_FOCUS_NDW_ERROR;
    if (int32_t status = u_abort_after(NO_ERROR))
        return status;
    // The event lives for the process (named events are never closed); it is left signalled whether
    // this power-on created it or found it from an earlier one: the wheel is not moving yet.
    bool created = false;
    PlEvent *stopped = pl_event_open_named(CAN_NDWHEEL_STOPPED, true, true, &created);
    if (stopped == nullptr) {
        // An event can be refused only for want of memory here: the failure says so.
        u_log_stamped("%s: Error creating event to signal ND wheel is stopped\n", "can_hvt_on");
        return ERR_NO_MEM;
    }
    pl_event_set(stopped);
    // The events are not registered yet, so the home search reads the wheel's status.
    if (int32_t status = can_home_ndw(si, 1, kNdwHomeMs)) {
        u_log_stamped("%s: Error homing the ND wheel\n", "can_hvt_on");
        return status;
    }
    if (int32_t status = u_abort_after(NO_ERROR))
        return status;
    if (int32_t status = u_abort_after(ac_llc_mode(si, LLC_AUTO)))
        return status;
    return keypress_bit(&ci->keypressMode[CAN_KEYPRESS_FOCUS_NDW], can_set_keypress_mode_bit0,
                        [&](uint8_t *m) { return can_read_focus_keypress_mode(si, m); },
                        [&](uint8_t m) { return can_write_focus_keypress_mode(si, m); });
}

int32_t hvt_steps(sysInfo *si, canInfo *ci)
{
    uint8_t *found = si->canNodeFound;
    for (int32_t i = 0; i < int32_t(sizeof si->canNodeFound); ++i)
        found[i] = 0;
    uint8_t states[128] = {};
    const int32_t r = CAN_EnumerateNodes(states);
    if (r != CAN_OK) {
        u_log_stamped("%s: CAN_EnumerateNodes canErr = %d\n", "can_hvt_on", r);
        return can_err_to_wx_err(r);
    }
    u_print_hook("Instrument CAN node status:\n");
    for (const HvtNode &n : kNodes) {
        found[n.found] = states[n.node] == kPresent ? 1 : 0;
        u_print_hook(n.listing, found[n.found] ? "Yes" : "No");
    }
    if (int32_t status = u_abort_after(check_missing(si)))
        return status;
    if (found[CAN_FOUND_TRIPLE_PZT]) {
        if (int32_t status = node_up(si, CAN_NODE_TRIPLE_PZT, CAN_FOUND_TRIPLE_PZT, "CAN_NODE_ID_TRIPLEPZT",
                                     ERR_CAN_TRIPLEPZT_ERROR))
            return status;
        si_set_found(si, SI_FOUND_PZT_PWR, -1);
    }
    if (found[CAN_FOUND_LARGE_APERTURE]) {
        if (int32_t status = node_up(si, CAN_NODE_LARGE_APERTURE, CAN_FOUND_LARGE_APERTURE, "CAN_NODE_ID_LARGEAP",
                                     ERR_CAN_LARGEAP_ERROR))
            return status;
        si->largeAvailable = 1;
    }
    // A wand that does not come up is only left out.
    if (found[CAN_FOUND_PRIMARY_WAND]) {
        if (int32_t status = node_up(si, CAN_NODE_WAND, CAN_FOUND_PRIMARY_WAND, "CAN_NODE_ID_WAND", NO_ERROR))
            return status;
    }
    if (found[CAN_FOUND_SECONDARY_WAND]) {
        if (int32_t status = node_up(si, CAN_NODE_WAND2, CAN_FOUND_SECONDARY_WAND, "CAN_NODE_ID_WAND2", NO_ERROR))
            return status;
    }
    if (found[CAN_FOUND_ZOOM_DIFF_DISK]) {
        if (int32_t status = zoom_disk_on(si, ci))
            return status;
    }
    if (found[CAN_FOUND_RING_SPOT_DIFF_DISK]) {
        if (int32_t status = ring_spot_disk_on(si, ci))
            return status;
    }
    if (si->focusNdwEnable) {
        if (int32_t status = focus_ndw_on(si, ci))
            return status;
    }
    if (found[CAN_FOUND_ZOOM_DIFF_DISK]) {
        if (int32_t status = u_abort_after(can_write_zoom_dd_mode(si, 0)))
            return status;
        if (int32_t status = u_abort_after(can_write_zoom_dd_targetVel(si, can_get_diff_disk_rate(si))))
            return status;
    }
    if (si->ringSpot && found[CAN_FOUND_RING_SPOT_DIFF_DISK]) {
        if (int32_t status = u_abort_after(can_write_rs_dd_mode(si, 1)))
            return status;
    }
    if (found[CAN_FOUND_AUX_MOTOR]) {
        if (int32_t status = node_up(si, CAN_NODE_AUX_MOTOR, CAN_FOUND_AUX_MOTOR, "CAN_NODE_ID_AUX_MOTOR",
                                     ERR_CAN_AUX_MOTOR_ERROR))
            return status;
        if (si->systemType == SYSTEM_RDX_CAN) {
            if (int32_t status = u_abort_after(can_set_av_mode(si, 0)))
                return status;
        }
    }
    if (si->systemType == SYSTEM_RDX_CAN || si->cameraType == CAMERA_E2V7899) {
        if (int32_t status = can_bridge_write_digitalout(si, si->systemType == SYSTEM_RDX_CAN ? 4 : 1))
            return status;
        can_power_pause(kOutputsSettleMs);
    }
    return u_abort_after(hvt_enc_zoom_present(si) ? hvt_enc_zoom_init(si) : NO_ERROR);
}

}  // namespace

int32_t can_hvt_on(sysInfo *si, canInfo *ci)
{
    const int32_t status = hvt_steps(si, ci);
    if (status != NO_ERROR &&
        (si->canNodeFound[CAN_FOUND_ZOOM_DIFF_DISK] || si->canNodeFound[CAN_FOUND_RING_SPOT_DIFF_DISK]))
        can_set_diff_disks(si, 0);
    return status;
}
