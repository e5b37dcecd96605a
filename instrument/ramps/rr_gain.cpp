// Gains and speed of the selected ramp: the PZT gains of each board family, the wave-monitor sweep,
// the gain a slot plays put back to its entry's before a start, and the slope change of a scanning ramp.
#include <cmath>

#include "config/sb_predicates.h"
#include "config/si_enums.h"
#include "core/err.h"
#include "core/hooks.h"
#include "hw/can/can_ramps.h"
#include "hw/dunlin/dunlin_api.h"
#include "hw/serial_board/qb_cmds.h"
#include "instrument/ramps/rr_slots.h"
#include "instrument/ramps/rr_whole.h"
#include "instrument/wave_monitor/wm_ramps.h"

namespace {

constexpr int32_t CAN_MAX_GAIN = 16383;
constexpr double CAN_GAIN_SCALE = 16384.0 / 4096.0;
constexpr int DUNLIN_WAIT_SECONDS = 4;
constexpr int32_t QB_SLOPE_RATE_VERSION = 12;  // board software that changes a loaded ramp's rate

// The three channel gains of a PMI ramp: gain x rampTriple[k] x scale, rounded; false after the
// message for the first out of range.
bool triple_gains(const rampInfo &e, int32_t gain, double scale, int32_t top, int32_t g[3])
{
    for (int k = 0; k < 3; ++k) {
        const double t = e.rh.rampTriple[k];
        const double v = gain * t * scale + 0.5;
        g[k] = rr_whole(v);
        if (!std::isfinite(v) || g[k] < 0 || g[k] > top) {
            u_print_hook("rr_setRampGain: g[%d]=%d is out of range [%d,%d]  gain=%d  t[%d]=%5.3f\n", k, g[k], 0, top, gain,
                         k, t);
            return false;
        }
    }
    return true;
}

int32_t wave_monitor_gain(sysInfo *si, int32_t gain)
{
    wm_ramp_t record{};
    int32_t status = wm_fill_ramp_record(si, &record, static_cast<uint32_t>(gain));
    if (status == 0)
        status = wm_verify_ramp_in_limits(si, &record);
    if (status == 0) {
        int32_t first = 0;
        int32_t second = 0;
        status = wm_set_ramp_range(si->wmHandle, rr_whole(record.range / 1e6), record.n_buckets, &first, &second);
    }
    return status;
}

int32_t serial_board_gain(sysInfo *si, const rampInfo &e, int32_t gain)
{
    if (si->systemType == SYSTEM_TFXSI || si->systemType == SYSTEM_WSHVT)
        return wave_monitor_gain(si, gain);
    int32_t g[3] = {gain, 0, 0};
    if (!rr_is_scan_type(e.rh.rampType) && !triple_gains(e, gain, 1.0, RR_MAX_GAIN, g))
        return ERR_PARAM_OUT_OF_RANGE;
    const auto g0 = static_cast<uint16_t>(g[0]);
    const auto g1 = static_cast<uint16_t>(g[1]);
    const auto g2 = static_cast<uint16_t>(g[2]);
    int32_t status = 0;
    if (si->rampMux == 0) {
        status = qb_write_pzts(si, g0, g1, g2);
        if (status == 0 && si->largeAvailable)
            status = qb_triple_ramp(si, 0, 0, 0);
    } else if (si->rampMux == 1) {
        if (!si->largeAvailable) {
            u_print_hook("rr_setRampGain: large aperture not available\n");
            return ERR_INVALID_PARAM;
        }
        status = qb_triple_ramp(si, g0, g1, g2);
        if (status == 0)
            status = qb_write_pzts(si, 0, 0, 0);
    } else {
        return ERR_INVALID_PARAM;
    }
    return status;
}

int32_t dunlin_gain(sysInfo *si, rampInfo &e, int32_t gain)
{
    if (e.slot == RAMP_SLOT_NONE) {
        u_print_hook("rr_setRampGain: ramp not loaded\n");
        return ERR_INVALID_PARAM;
    }
    // What the slot plays is the gain it was loaded with, which a write to the entry's rampGain
    // does not change.
    if (gain == e.slotGain)
        return 0;
    if (e.data == nullptr)
        return ERR_INVALID_PARAM;
    int32_t status = rr_wait_ramp_done(si, DUNLIN_WAIT_SECONDS);
    if (status == 0)
        status = dunlin_ramp_load(si, e.slot, gain, e.rh.updateRate, e.rh.nPoints, e.data);
    if (status == 0)
        e.slotGain = gain;
    return status;
}

// Whether the entry's gain is the channel gains of its table on a CAN PZT node (a PMI ramp of a
// system that plays its ramps there); the wave-monitor systems tune their laser instead.
bool can_table_gain(const sysInfo *si, const rampInfo &e)
{
    return e.rh.rampType == RAMP_PMI && sb_inst_has_can_pzt_node(si) && !sb_inst_needs_no_ramp_load(si);
}

int32_t can_gain(sysInfo *si, rampInfo &e, int32_t gain)
{
    if (si->systemType == SYSTEM_TFXSI_CAN || si->systemType == SYSTEM_WSHVT_CAN || si->systemType == SYSTEM_TRU_CAN)
        return wave_monitor_gain(si, gain);
    if (e.rh.rampType != RAMP_PMI)
        return 0;
    int32_t g[3];
    if (!triple_gains(e, gain, CAN_GAIN_SCALE, CAN_MAX_GAIN, g))
        return ERR_PARAM_OUT_OF_RANGE;
    // Between the writes the table plays a mixture: known again only once all three are written.
    e.slotGain = RAMP_SLOT_GAIN_UNKNOWN;
    for (int k = 0; k < 3; ++k) {
        int32_t status = can_write_pztramp_gain(si, e.slot, k + 1, static_cast<uint16_t>(g[k]));
        if (status != 0)
            return status;
    }
    e.slotGain = gain;
    return 0;
}

}  // namespace

int32_t rr_setRampGain(sysInfo *si, int32_t gain)
{
    if (si == nullptr || si->rampInfo == nullptr || si->rampIndex < 0 || si->rampIndex >= si->nRamps)
        return ERR_NO_RAMP_INFO;
    rampInfo &e = si->rampInfo[si->rampIndex];
    int32_t status;
    switch (si->instrBdType) {
    case IB_VOVE:
    case IB_HVT:
    case IB_TRU:
    case IB_TFX:
        status = serial_board_gain(si, e, gain);
        break;
    case IB_DUNLIN:
        status = dunlin_gain(si, e, gain);
        break;
    case IB_CAN:
        status = can_gain(si, e, gain);
        break;
    default:
        u_print_hook("rr_setRampGain: invalid instrBdType %d\n", si->instrBdType);
        return ERR_WRONG_INSTR_BOARD;
    }
    if (status == 0)
        e.rampGain = gain;
    return status;
}

int32_t rr_play_entry_gain(sysInfo *si, int32_t index)
{
    if (si == nullptr || si->rampInfo == nullptr || index < 0 || index >= si->nRamps)
        return 0;
    rampInfo &e = si->rampInfo[index];
    if (e.slot == RAMP_SLOT_NONE || e.slotGain == e.rampGain)
        return 0;
    if (si->instrBdType == IB_DUNLIN)
        return dunlin_gain(si, e, e.rampGain);
    if (si->instrBdType == IB_CAN && can_table_gain(si, e))
        return can_gain(si, e, e.rampGain);
    return 0;
}

int32_t rr_adjust_ramp_slope(sysInfo *si, int32_t index, double factor)
{
    if (si == nullptr || si->rampInfo == nullptr || index < 0 || index >= si->nRamps)
        return ERR_NO_RAMP_INFO;
    rampInfo &e = si->rampInfo[index];
    rr_ramp_hdr_t &rh = e.rh;
    if (!rr_is_scan_type(rh.rampType)) {
        u_print_hook("rr_adjust_ramp_slope: ramp must be type SWLI or BTW\n");
        return ERR_INVALID_PARAM;
    }
    const auto f = static_cast<float>(factor);
    const float clock = rh.sampleClkFreq * f;
    if (!(f > 0.0f) || !std::isfinite(f) || !(clock > 0.0f) || !std::isfinite(clock))
        return ERR_INVALID_PARAM;
    rh.rampSlope *= f;
    rh.sampleClkFreq = clock;
    rh.updateRate = rr_whole(std::round(65536.0 - 4000.0 / rh.sampleClkFreq));
    const double c = 4000.0 / (65536.0 - rh.updateRate);
    const double frame_rate = rh.cameraRate / (static_cast<double>(rh.grabSkip) + 1.0);
    rh.nBuckets = rr_whole(frame_rate * (static_cast<double>(rh.trigEndAddr) - rh.trigStartAddr) / (1000.0 * c));

    if (si->instrBdType == IB_CAN) {
        if (e.slot != RAMP_SLOT_NONE) {
            si->loadedRamps[e.slot] = RAMP_SLOT_NONE;
            e.slot = RAMP_SLOT_NONE;
        }
        return 0;
    }
    if ((si->instrBdType != IB_VOVE && si->instrBdType != IB_TFX) || e.slot == RAMP_SLOT_NONE)
        return 0;
    if (si->instrBdSwVers < QB_SLOPE_RATE_VERSION) {
        const uint8_t slot = e.slot;
        si->loadedRamps[slot] = RAMP_SLOT_NONE;
        e.slot = RAMP_SLOT_NONE;
        return qb_ramp_delete(si, slot);
    }
    return qb_ramp_update_rate(si, e.slot, rh.updateRate);
}
