// CAN instrument power-on: the bridge found, connected, set to its configuration and cleared of
// errors, the family's nodes brought up, then the ramp list, bad pixels or wave monitor, PZT kind,
// sync generator, turret and zoom, light, device entry, events, scanner triggering and sleep mode.
#include "config/cb_bad_info.h"
#include "config/sb_predicates.h"
#include "config/si_enums.h"
#include "config/si_found.h"
#include "config/si_subrec.h"
#include "config/sysinfo.h"
#include "core/dev_events.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "hw/can/can_bridge.h"
#include "hw/can/can_bridge_lib.h"
#include "hw/can/can_brmotor.h"
#include "hw/can/can_cmds.h"
#include "hw/can/can_events.h"
#include "hw/can/can_sdo.h"
#include "hw/can/sleep_mode.h"
#include "instrument/acquire/ac_llc.h"
#include "instrument/acquire/can_agc.h"
#include "instrument/power/inst_can.h"
#include "instrument/power/inst_families.h"
#include "instrument/power/inst_power.h"
#include "instrument/ramps/rr_transfer.h"
#include "instrument/wave_monitor/wm_cmds.h"
#include "instrument/wave_monitor/wm_comm.h"
#include "instrument/wave_monitor/wm_ramps.h"
#include "instrument/wave_monitor/wm_status.h"

namespace {

constexpr const char *kName = "can_inst_on";
constexpr uint8_t kConfigNode = 127;
constexpr uint32_t kConfigRate = 1000;
constexpr int64_t kBridgePauseMs = 2000;
constexpr int32_t kMaxResets = 10;
constexpr uint32_t kLaserOn = 0x8000;
constexpr uint8_t kTurretKnown = 0x80;
constexpr uint16_t kCfgPiScanner = 0x800, kCfgOn = 0x100, kCfgAlways = 0x2000;

// What the power-on has set going, for its failure path.
struct OnState {
    bool agc_suspended = false;
    bool connected = false;   // the bridge: from then on the power-on sets its nodes up
    bool registered = false;
    bool sleeping = false;
};

int32_t connect(const canInfo *ci)
{
    const uint32_t ip = uint32_t(ci->ip[0]) | uint32_t(ci->ip[1]) << 8 | uint32_t(ci->ip[2]) << 16 |
                        uint32_t(ci->ip[3]) << 24;
    const int32_t r = CAN_Connect(ip);
    if (r != CAN_OK) {
        u_log_stamped("%s: CAN_Connect canErr = %d\n", kName, r);
        return ERR_CAN_FINDING_BRIDGE;
    }
    return NO_ERROR;
}

int32_t bridge_error(const char *call, int32_t r)
{
    u_log_stamped("%s: %s canErr = %d\n", kName, call, r);
    return ERR_CAN_BRIDGE_ERROR;
}

// The bridge answers as node 127 at 1000 kbit/s; a change takes effect at the next connection.
int32_t force_configuration(const canInfo *ci)
{
    uint8_t node = 0;
    uint32_t rate = 0;
    if (int32_t r = CAN_GetBridgeConfiguration(&node, &rate); r != CAN_OK)
        return bridge_error("CAN_GetBridgeConfiguration", r);
    if (node == kConfigNode && rate == kConfigRate)
        return NO_ERROR;
    if (int32_t r = CAN_SetBridgeConfiguration(kConfigNode, kConfigRate); r != CAN_OK)
        return bridge_error("CAN_SetBridgeConfiguration", r);
    can_power_pause(kBridgePauseMs);
    return connect(ci);
}

int32_t clear_bridge_errors(sysInfo *si, const canInfo *ci)
{
    int32_t error = 0;
    for (int32_t resets = 0; resets < kMaxResets; ++resets) {
        // Each round resets the bridge and waits seconds for it: the user's stop is asked first.
        if (int32_t stopped = u_abort_after(NO_ERROR))
            return stopped;
        if (int32_t r = CAN_GetLastBridgeError(&error); r != CAN_OK)
            return bridge_error("CAN_GetLastBridgeError", r);
        if (error == 0)
            return NO_ERROR;
        if (int32_t status = can_reset_bridge(si))
            return status;
        can_power_pause(kBridgePauseMs);
        if (int32_t status = connect(ci))
            return status;
    }
    u_log_stamped("%s: Unable to reset bridge with no errors after %d tries: CAN_GetLastBridgeError = %d\n", kName,
                  kMaxResets, error);
    return ERR_CAN_BRIDGE_ERROR;
}

int32_t bring_up_family(sysInfo *si, canInfo *ci)
{
    switch (can_family_of(si->systemType)) {
    case CanFamily::Kq:
        return can_kq6000_kq7000_on(si, ci);
    case CanFamily::KqP:
        return can_kq600P_or_kq700p_on(si, ci);
    case CanFamily::HvtCan:
        if (si->systemType == SYSTEM_TRU_CAN || si->systemType == SYSTEM_WSHVT_CAN) {
            si_set_found(si, SI_FOUND_PZT_ENABLE, 0);
            si_set_found(si, SI_FOUND_LAPS_ENABLE, 0);
        }
        si->largeAvailable = 0;
        si_set_found(si, SI_FOUND_PZT_PWR, -1);
        return can_hvt_on(si, ci);
    default:
        return ERR_WRONG_SYSTEM_TYPE;
    }
}

// The wave monitor's port opened afresh and its laser switched on.
int32_t wave_monitor_up(sysInfo *si, bool by_status)
{
    if (si->wmHandle != SI_HANDLE_CLOSED)
        wm_comm_close(&si->wmHandle);
    if (int32_t status = u_abort_after(wm_comm_open(si)))
        return status;
    if (int32_t status = u_abort_after(wm_flush_inp(si->wmHandle)))
        return status;
    uint64_t word = 0;
    if (by_status) {
        wm_status_t st{};
        if (int32_t status = u_abort_after(wm_get_status(si->wmHandle, &st)))
            return status;
        word = st.word0;
    } else {
        uint32_t laser = 0;
        if (int32_t status = u_abort_after(wm_get_laser_on(si->wmHandle, &laser)))
            return status;
        word = laser;
    }
    return (word & kLaserOn) ? NO_ERROR : wm_set_laser_with_wait(si->wmHandle, 1);
}

int32_t bad_pixels_or_wave_monitor(sysInfo *si)
{
    switch (si->systemType) {
    case SYSTEM_WSHVT_CAN: case SYSTEM_TRU_CAN:
        if (int32_t status = u_abort_after(wave_monitor_up(si, false)))
            return status;
        return wm_set_scale(si->wmHandle, si->wmSysGain);
    case SYSTEM_TFXSI_CAN:
        if (int32_t status = u_abort_after(wave_monitor_up(si, true)))
            return status;
        if (int32_t status = u_abort_after(wm_set_cal_value(si->wmHandle, si->wmMonOPD)))
            return status;
        if (int32_t status = u_abort_after(wm_read_calibration(si)))
            return status;
        wm_print_calibration(si);
        if (int32_t status = wm_init_ramp_info(si))
            return status;
        return cb_mgr_load(si);
    default:
        return cb_mgr_load(si);
    }
}

int32_t pzt_kind(sysInfo *si)
{
    if (sb_inst_has_pifoc(si)) {
        si->pztType = QB1_PZT_PIFOC;
        const int32_t status = rr_set_can_pifoc_offset(si);
        return status == ERR_NO_RAMP_INFO ? NO_ERROR : status;
    }
    si->pztType = sb_inst_has_pzt_triple(si) ? QB1_PZT_TRIPLE : 0;
    return NO_ERROR;
}

int32_t check_pzt_nodes(sysInfo *si)
{
    if (si->canNodeFound[CAN_FOUND_TRIPLE_PZT]) {
        si->rampMux = 0;
        if (int32_t status = can_check_bridge_status(si, 0))
            return status;
    }
    if (si->canNodeFound[CAN_FOUND_LARGE_APERTURE]) {
        si->rampMux = 1;
        if (int32_t status = can_check_bridge_status(si, 0))
            return status;
    }
    return NO_ERROR;
}

// The dual brush motor's turret and zoom, and the light's start level.
int32_t turret_zoom_light(sysInfo *si, canInfo *ci)
{
    if (!sb_inst_has_dual_brush_motor(si))
        return NO_ERROR;
    if (int32_t status = u_abort_after(can_get_brmtr_config(si)))
        return status;
    if (si->turretConfig == 1 || si->turretConfig == 2) {
        u_print_hook(si->turretConfig == 2 ? "Encoded objective turret\n" : "Motorized objective turret\n");
        uint8_t status_byte = 0;
        if (int32_t status = u_abort_after(can_read_turret_status(si, &status_byte)))
            return status;
        int32_t position = 0;
        if (status_byte & kTurretKnown) {
            if (int32_t status = u_abort_after(can_read_turret(si, &position)))
                return status;
        }
        si->turretPos = uint8_t(position);
        u_print_hook("Num objective turret positions = %d\n", si->turretPositions);
        if (si->turretPos != 0)
            u_print_hook("Current objective turret position = %d\n", si->turretPos);
        else
            u_print_hook("Current objective turret position = UNKNOWN\n");
    } else {
        u_print_hook("Num objective turret positions = %d\n", si->turretPositions);
    }
    if (si->zoomType == 1 || si->zoomType == 2) {
        u_print_hook(si->zoomType == 1 ? "Encoded zoom changer\n" : "Motorized zoom changer\n");
        if (si->systemType == SYSTEM_CRESTA_6000 || si->systemType == SYSTEM_CRESTA_7000) {
            // A type-1 zoom on a 0x267215D7 node keeps no list of its positions: they are its fixed table.
            if (si->zoomType == 1 && uint32_t(ci->productId) == CAN_BRMOTOR_PRODUCT_7)
                can_zoom_table_positions(si, ci->zoomPositions);
            else if (int32_t status = can_read_all_zoom(si, ci->zoomPositions))
                return status;
        }
        u_print_hook("Num zoom changer positions = %d\n", si->nZoomPositions);
    }
    if (int32_t status = ac_llc_set_pcnt(si, 25.0f, 1))
        return status;
    llcInfo *llc = ac_llc_selected(si);
    llc->prevLightLevel = llc->curLightLevel;
    return NO_ERROR;
}

// The bridge's configuration word: the PI digital scanner's triggering mode, and the two bits every
// power-on sets.
int32_t scanner_triggering(sysInfo *si)
{
    if (!can_bridge_fw_ge_1_12(si))
        return NO_ERROR;
    uint16_t word = 0;
    if (int32_t status = can_bridge_read_config(si, &word))
        return status;
    if (sb_inst_has_pi_scanner(si)) {
        word |= kCfgPiScanner;
        u_print_hook("Enabling PI digital scanner triggering mode\n");
    } else if (word & kCfgPiScanner) {
        word &= uint16_t(~kCfgPiScanner);
        u_print_hook("Disabling PI digital scanner triggering mode\n");
    }
    word |= kCfgOn | kCfgAlways;
    return can_bridge_write_config(si, word);
}

int32_t on_steps(sysInfo *si, OnState *st)
{
    canInfo *ci = si->canInfo;
    if (dev_device_present(CAN_DEVICE_HANDLE))
        dev_remove_device(CAN_DEVICE_HANDLE);
    if (can_agc_applicable(si)) {
        if (int32_t status = can_agc_init())
            return status;
        if (int32_t status = can_agc_suspend(si, 1))
            return status;
        st->agc_suspended = true;
    }
    if (ci->mac[0] == 255)
        return ERR_CAN_MACADDRESS_ERROR;
    if (int32_t status = u_abort_after(find_bridge(ci)))
        return status;
    if (int32_t status = connect(ci))
        return status;
    st->connected = true;
    if (int32_t stopped = u_abort_after(NO_ERROR))
        return stopped;
    if (int32_t r = CAN_GetFirmwareVersion(&ci->fwMajor, &ci->fwMinor); r != CAN_OK)
        return bridge_error("CAN_GetFirmwareVersion", r);
    if (int32_t status = u_abort_after(NO_ERROR))
        return status;
    u_print_hook("Bridge firmware version: major = %hu, minor = %hu\n", static_cast<unsigned short>(ci->fwMajor),
                 static_cast<unsigned short>(ci->fwMinor));
    int32_t dll_major = 0, dll_minor = 0;
    can_get_dll_version(&dll_major, &dll_minor);
    u_print_hook("DLL version: major = %d, minor = %d\n", dll_major, dll_minor);
    if (int32_t status = u_abort_after(force_configuration(ci)))
        return status;
    if (int32_t status = u_abort_after(clear_bridge_errors(si, ci)))
        return status;
    if (int32_t status = u_abort_after(bring_up_family(si, ci)))
        return status;
    if (int32_t status = u_abort_after(sb_inst_read_ramps(si)))
        return status;
    if (int32_t status = u_abort_after(bad_pixels_or_wave_monitor(si)))
        return status;
    if (int32_t status = u_abort_after(pzt_kind(si)))
        return status;
    if (int32_t status = u_abort_after(can_write_syncgen(si, float(si->cameraRate))))
        return status;
    if (int32_t status = u_abort_after(check_pzt_nodes(si)))
        return status;
    if (int32_t status = u_abort_after(turret_zoom_light(si, ci)))
        return status;
    if (int32_t status = dev_add_device(DEV_TYPE_CAN, CAN_DEVICE_HANDLE, si))
        return status;
    if (int32_t status = can_register_events(si, 1)) {
        dev_remove_device(CAN_DEVICE_HANDLE);
        return status;
    }
    st->registered = true;
    if (int32_t status = u_abort_after(scanner_triggering(si)))
        return status;
    if (sleep_mode_is_enabled(si)) {
        // A sleep mode that cannot run is no sleep mode the user can rely on: the power-on fails
        // with its cause, as its other steps do.
        if (int32_t status = sleep_mode_start(si))
            return status;
        st->sleeping = true;
    }
    if (st->agc_suspended) {
        st->agc_suspended = false;
        if (int32_t status = can_agc_suspend(si, 0))
            return status;
    }
    return NO_ERROR;
}

}  // namespace

int32_t can_inst_on(sysInfo *si)
{
    int32_t status = NO_ERROR;
    OnState st;
    if (si->instrBdType != IB_CAN)
        status = ERR_WRONG_INSTR_BOARD;
    else if (si->canInfo == nullptr)
        status = ERR_HW_FAIL;
    else
        status = on_steps(si, &st);
    if (status == NO_ERROR) {
        u_log_stamped("Instrument ON\n");
        return NO_ERROR;
    }
    // A failed power-on leaves the instrument off: nothing it started keeps running or listening.
    // The stop forgets any mode, so its own suspend is then let go without starting anything.
    can_agc_stop(si);
    if (st.agc_suspended)
        can_agc_suspend(si, 0);
    u_log_stamped("%s: %s\n", kName, err_name(status));
    // What it set up on the bridge and its nodes (or what an earlier power-on left there, the
    // instrument being on until now) is undone as the power-off does it, in its order, whole: the
    // user's stop or the end's break that ended the power-on does not cut that short.
    if (si->instrBdType == IB_CAN && si->canInfo != nullptr && (st.connected || si->instrumentOn)) {
        const bool ignored = u_abort_ignore_on_this_thread(true);
        // An instrument that was on is switched off, and says so as a power-off does.
        if (si->instrumentOn)
            can_inst_off(si);
        else
            can_off_steps(si);
        u_abort_ignore_on_this_thread(ignored);
    } else {
        if (st.sleeping)
            sleep_mode_stop();
        if (st.registered) {
            can_register_events(si, 0);
            dev_remove_device(CAN_DEVICE_HANDLE);
        }
    }
    return status;
}
