// The instrument's ramp slots: how many a board has, loading an entry by the path of its board family
// with least-recently-used eviction, the PI scanner check, starting, deleting and waiting.
#include <cmath>
#include <vector>

#include "config/sb_predicates.h"
#include "config/si_enums.h"
#include "config/si_subrec.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "hw/can/can_ramps.h"
#include "hw/dunlin/dunlin_api.h"
#include "hw/serial_board/qb_cmds.h"
#include "instrument/ramps/rr_file.h"
#include "instrument/ramps/rr_slots.h"
#include "instrument/ramps/rr_transfer.h"

namespace {

// Puts list entries into the instrument's slots and plays them from there. rr_load_ramp picks an
// empty slot or evicts an entry, sends the ramp by the board's own route, and only then records it
// twice: as the entry's slot and as the ID in si->loadedRamps, which have to agree. Starting works
// by slot or by list index, with the entry's gain put in place first on Dunlin and CAN boards.
// Eviction depends on lastUsed, which is read here but not updated.
constexpr int POLLS_PER_SECOND = 20;
// Must stay 1000 / POLLS_PER_SECOND, or the timeout in rr_wait_ramp_done no longer corresponds to
// seconds.
constexpr int POLL_MS = 50;
constexpr int32_t CAN_TABLE_POINTS = 16384;  // a CAN ramp table is always sent whole
constexpr uint16_t QB_RAMP_STOP_ADDRESS = 0x1090;

// The boards that are started and cleared through the qb_ calls; elsewhere a slot is started by
// other calls.
bool is_serial(int32_t board)
{
    return board == IB_VOVE || board == IB_HVT || board == IB_TRU || board == IB_TFX;
}

bool has_pi_scanner(const sysInfo *si)
{
    return sb_inst_has_pi_scanner(si) != 0;
}

// Whether loading the entry on this board sends its points.
bool load_sends_points(const sysInfo *si)
{
    if (si->instrBdType != IB_CAN)
        return true;
    // The ramp node is asked before the PZT node, in the same order as in send_to_board. The two
    // must stay in step, or load would check points that are not sent, or send points it has not
    // checked.
    if (sb_inst_has_can_ramp_node(si))
        return !has_pi_scanner(si);
    return sb_inst_has_can_pzt_node(si) != 0;
}

// The points as a whole CAN table: the entry's points, zeros after them.
std::vector<uint16_t> can_table(const rampInfo &e)
{
    std::vector<uint16_t> table(CAN_TABLE_POINTS, 0);
    // Points beyond the table's 16384 are left out; a shorter ramp is padded with zeros, which
    // overwrite what the slot held before.
    int32_t n = e.rh.nPoints < CAN_TABLE_POINTS ? e.rh.nPoints : CAN_TABLE_POINTS;
    for (int32_t i = 0; i < n; ++i)
        table[i] = e.data[i];
    return table;
}

// Does not record the slot; load does that once this has returned 0.
int32_t send_to_board(sysInfo *si, rampInfo &e, int32_t s)
{
    int32_t status = 0;
    if (si->instrBdType == IB_DUNLIN) {
        // The Dunlin scales the points by the gain as it stores them: the slot plays that gain
        // until it is loaded again.
        status = dunlin_ramp_load(si, s, e.rampGain, e.rh.updateRate, e.rh.nPoints, e.data);
        // Set only after a successful load, as a failed one gives no assurance of the gain in the
        // slot.
        if (status == 0)
            e.slotGain = e.rampGain;
        return status;
    }
    if (si->instrBdType != IB_CAN)
        return rr_download_ramp(si, s, &e.rh, e.data);
    // A CAN table keeps the channel gains last written to it, for whichever entry held it before.
    e.slotGain = RAMP_SLOT_GAIN_UNKNOWN;
    if (sb_inst_has_can_ramp_node(si)) {
        // Nothing is sent to a PI scanner, so taking a slot for its entry is pure bookkeeping.
        if (has_pi_scanner(si))
            return 0;
        std::vector<uint16_t> table = can_table(e);
        if ((status = can_write_ramp_data(si, s, table.data())) != 0)
            return status;
        if ((status = can_write_ramp_trigger(si, s, &e)) != 0)
            return status;
        return can_write_ramp_rate(si, s, e.rh.sampleClkFreq);
    }
    if (sb_inst_has_can_pzt_node(si)) {
        if (e.rh.rampMux != 0 && e.rh.rampMux != 1)
            return ERR_INVALID_PARAM;
        // Switched before the writes, and it stays switched even if one of them fails.
        si->rampMux = e.rh.rampMux;
        if ((status = can_write_pztramp_data(si, s, e.data, e.rh.nPoints)) != 0)
            return status;
        if ((status = can_write_pztramp_trigger(si, s, &e)) != 0)
            return status;
        return can_write_pztramp_rate(si, s, e.rh.sampleClkFreq);
    }
    // With neither node present, success is reported only for systems that need no loading at all.
    return sb_inst_needs_no_ramp_load(si) ? 0 : ERR_INTERNAL_WX;
}

int32_t load(sysInfo *si, int32_t index)
{
    const int32_t n = rr_get_max_num_instr_ramps(si);
    if (n <= 0)
        return ERR_INVALID_PARAM;
    if (si->rampInfo == nullptr)
        return ERR_NO_RAMP_INFO;
    if (index < 0 || index >= si->nRamps)
        return ERR_INVALID_RAMP_INDEX;
    rampInfo &e = si->rampInfo[index];
    if (e.slot != RAMP_SLOT_NONE) {
        // An entry that is already in a slot is not sent again. On a PI scanner it is checked
        // against the controller as long as it has not been started.
        if (e.lastUsed == 0 && has_pi_scanner(si) && can_bridge_fw_ge_7_3(si))
            return rr_check_pi_ramp(si, &e);
        return 0;
    }
    // Refused before a slot is chosen, so an unusable entry does not push out a loaded one.
    if (load_sends_points(si) && (e.data == nullptr || e.rh.nPoints <= 0 || e.rh.nPoints > RR_MAX_POINTS))
        return ERR_INVALID_PARAM;

    // The board may report more slots than loadedRamps has room for; those beyond it are not used.
    const int32_t slots = n < SI_LOADED_RAMPS ? n : SI_LOADED_RAMPS;
    int32_t s = -1;
    for (int32_t i = 0; i < slots && s < 0; ++i)
        if (si->loadedRamps[i] == RAMP_SLOT_NONE)
            s = i;
    if (s < 0) {
        // Evict the loaded entry started longest ago (never started counts as earliest).
        rampInfo *oldest = nullptr;
        for (int32_t i = 0; i < si->nRamps; ++i) {
            rampInfo &c = si->rampInfo[i];
            // The bound on slot also leaves out entries that are not loaded. With lastUsed at 500,
            // 0 and 300 the second entry goes; on a tie the lower index does.
            if (c.slot < slots && (oldest == nullptr || c.lastUsed < oldest->lastUsed))
                oldest = &c;
        }
        // When all slots are taken by IDs that no entry claims, slot 0 is reused.
        s = oldest != nullptr ? oldest->slot : 0;
        if (oldest != nullptr)
            oldest->slot = RAMP_SLOT_NONE;
        // Cleared before sending: if the transfer fails, the slot counts as empty and not as still
        // holding the evicted ramp.
        si->loadedRamps[s] = RAMP_SLOT_NONE;
    }
    int32_t status = send_to_board(si, e, s);
    if (status != 0)
        return status;
    e.slot = static_cast<uint8_t>(s);
    // Stored as one byte, so an ID has to fit in it to be recognised later.
    si->loadedRamps[s] = static_cast<uint8_t>(e.rh.rampID);
    return 0;
}

}  // namespace

// Returns the first match, or -1 also without a record or list. RAMP_SLOT_NONE is no slot to ask
// for: it would match the first entry that is not loaded.
int32_t rr_entry_in_slot(const sysInfo *si, int32_t slot)
{
    for (int32_t i = 0; si != nullptr && si->rampInfo != nullptr && i < si->nRamps; ++i)
        if (si->rampInfo[i].slot == slot)
            return i;
    return -1;
}

int32_t rr_get_max_num_instr_ramps(sysInfo *si)
{
    switch (si->instrBdType) {
    case IB_VOVE:
    case IB_TFX:
        return 12;
    case IB_HVT:
    case IB_DUNLIN:
    case IB_TRU:
        return 4;
    case IB_CAN:
        // For these two PIFOC types the number comes from the controller and not from the board
        // family.
        if (si->pifocInfo != nullptr && (si->pifocInfo->pifocType == 1 || si->pifocInfo->pifocType == 2))
            return can_pi_ramp_max_select(si);
        return 4;
    default:
        u_print_hook("%s: unknown instrBdType %d\n", "rr_get_max_num_instr_ramps", si->instrBdType);
        // load takes 0 as a reason to refuse, so nothing is sent to an unknown board.
        return 0;
    }
}

int32_t rr_load_ramp(sysInfo *si, int32_t index)
{
    int32_t status = si != nullptr ? load(si, index) : ERR_SYS_INFO_NOT_AVAIL;
    if (status != 0)
        u_print_hook("rr_load_ramp failed: %s\n", err_name(status));
    return status;
}

// Compares the ramp stored in the controller with the entry. Slope 72 at rate 100 gives a velocity
// of 7.2, or -7.2 when rampDir is 0. Each value may be off by 1.0, so 7.9 passes and 8.3 does not.
int32_t rr_check_pi_ramp(sysInfo *si, rampInfo *entry)
{
    const rr_ramp_hdr_t &rh = entry->rh;
    const double amplitude = rh.scanLen;
    double velocity = static_cast<double>(rh.rampSlope) * rh.cameraRate / 1000.0;
    if (rh.rampDir == 0)
        velocity = -velocity;
    // The select must come first, because the two reads name no ramp themselves.
    int32_t status = can_write_pi_ramp_select(si, rh.rampID & 0xFF);
    float read_amplitude = 0.0f;
    float read_velocity = 0.0f;
    if (status == 0)
        status = can_read_pi_ramp_amplitude(si, &read_amplitude);
    if (status == 0)
        status = can_read_pi_ramp_velocity(si, &read_velocity);
    if (status != 0)
        return status;
    if (std::fabs(amplitude - read_amplitude) > 1.0) {
        u_print_hook("PI ramp %s amplitude = %g, expected %g um\n", entry->fileName, static_cast<double>(read_amplitude),
                     amplitude);
        return ERR_MISMATCHED_PI_DIG_RAMP_PARAMS;
    }
    if (std::fabs(velocity - read_velocity) > 1.0) {
        u_print_hook("PI ramp %s velocity = %g, expected %g nm/s\n", entry->fileName, static_cast<double>(read_velocity),
                     velocity);
        return ERR_MISMATCHED_PI_DIG_RAMP_PARAMS;
    }
    return 0;
}

int32_t rr_ramp_start_slot(sysInfo *si, int32_t slot)
{
    if (is_serial(si->instrBdType))
        return qb_ramp_start(si, static_cast<uint8_t>(slot));
    const int32_t index = rr_entry_in_slot(si, slot);
    if (si->instrBdType == IB_DUNLIN) {
        // The gain is put in place before the start, so that the ramp does not run with the gain
        // of an earlier one. index is -1 here when no entry holds the slot.
        if (int32_t status = rr_play_entry_gain(si, index))
            return status;
        return dunlin_ramp_start(si, slot);
    }
    if (si->instrBdType == IB_CAN) {
        // The CAN nodes start a list entry: the one held in the slot.
        if (index < 0)
            return ERR_INVALID_PARAM;
        if (int32_t status = rr_play_entry_gain(si, index))
            return status;
        return can_start_ramp(si, index);
    }
    u_print_hook("%s: invalid instrBdType %d\n", "rr_ramp_start_slot", si->instrBdType);
    return ERR_WRONG_INSTR_BOARD;
}

int32_t rr_ramp_start_index(sysInfo *si, int32_t index)
{
    if (si->rampInfo == nullptr)
        return ERR_NO_RAMP_INFO;
    if (index < 0 || index >= si->nRamps)
        return ERR_INVALID_RAMP_INDEX;
    const int32_t slot = si->rampInfo[index].slot;
    // These boards start a slot, so the entry must be loaded. The CAN branch below passes the list
    // index on and makes no slot check of its own.
    if (is_serial(si->instrBdType) || si->instrBdType == IB_DUNLIN) {
        if (slot == RAMP_SLOT_NONE)
            return ERR_INVALID_PARAM;
        if (is_serial(si->instrBdType))
            return qb_ramp_start(si, static_cast<uint8_t>(slot));
        if (int32_t status = rr_play_entry_gain(si, index))
            return status;
        return dunlin_ramp_start(si, slot);
    }
    if (si->instrBdType == IB_CAN) {
        if (int32_t status = rr_play_entry_gain(si, index))
            return status;
        return can_start_ramp(si, index);
    }
    u_print_hook("%s: invalid instrBdType %d\n", "rr_ramp_start_index", si->instrBdType);
    return ERR_WRONG_INSTR_BOARD;
}

// Only serial boards are told; for the others, and for a null record, this does nothing and
// returns 0. Neither loadedRamps nor an entry's slot is changed, which is left to the caller.
int32_t rr_ramp_delete(sysInfo *si, int32_t slot)
{
    if (si != nullptr && is_serial(si->instrBdType))
        return qb_ramp_delete(si, static_cast<uint8_t>(slot));
    return 0;
}

int32_t rr_wait_ramp_done(sysInfo *si, int32_t seconds)
{
    // 3 seconds make 60 polls. Zero or less makes none and goes straight to the timeout. The
    // product is 64-bit, so a large number of seconds cannot overflow it.
    const int64_t polls = seconds > 0 ? static_cast<int64_t>(seconds) * POLLS_PER_SECOND : 0;
    for (int64_t i = 0; i < polls; ++i) {
        uint8_t ended = 0;
        int32_t status = 0;
        if (si->instrBdType == IB_CAN) {
            // Starts as busy, so a read that leaves it unset does not pass for a finished ramp.
            uint8_t busy = 1;
            if (sb_inst_has_can_ramp_node(si))
                status = can_read_ramp_status(si, &busy);
            else if (sb_inst_has_can_pzt_node(si))
                status = can_read_pztramp_status(si, &busy);
            else
                status = ERR_INTERNAL_WX;
            ended = busy == 0;
        } else if (si->instrBdType == IB_DUNLIN) {
            status = dunlin_ramp_idle(&ended);
        } else {
            status = qb_ramp_idle(si, &ended);
        }
        if (status != 0)
            return status;
        if (ended)
            return 0;
        // A nonzero result ends the wait at once and is passed on, without the stop command that
        // follows a timeout.
        if (int32_t stopped = u_wait_ms(POLL_MS))
            return stopped;
    }
    // After a timeout the remaining boards are told to stop. The outcome of that write is not
    // looked at; the caller gets the timeout either way.
    if (si->instrBdType != IB_DUNLIN && si->instrBdType != IB_CAN)
        qb_write_io(si, QB_RAMP_STOP_ADDRESS, 0xFF);
    return ERR_RAMP_WAIT_TIMEOUT;
}
