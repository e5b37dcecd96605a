// The focus & ND wheel node (64): its light level, keypress byte and home search.
#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "hw/can/can_accessory.h"
#include "hw/can/can_dmd_roles.h"
#include "hw/can/can_events.h"
#include "hw/can/can_sdo.h"
#include "platform/event.h"

namespace {

// Runs the ND wheel's light level and home search and the focus keypress mode, by way of motor
// operations on the node each role names. The simple reads and writes go through can_on_role,
// which hands the node number to the lambda. Movement is followed through two shared things: the
// named stopped event, cleared before a level write, and can_ndw_memory, which the home search
// presets and then watches until polling or PDO processing changes it.
void stopped_event(bool set)
{
    if (PlEvent *ev = pl_event_find_named(CAN_NDWHEEL_STOPPED))
        set ? pl_event_set(ev) : pl_event_reset(ev);
}

}  // namespace

bool can_ndw_available(sysInfo *si, const char *name)
{
    return can_role_available(si, CAN_ROLE_NDW, name);
}

int32_t can_read_ndw_llcLevel(sysInfo *si, uint16_t *level, uint8_t inverted)
{
    return can_on_role(si, CAN_ROLE_NDW, "can_read_ndw_llcLevel",
                   [&](uint8_t n) { return can_read_dmd_motor2_llcLevel(si, n, level, inverted); });
}

int32_t can_write_ndw_llcLevel(sysInfo *si, uint16_t level, uint8_t inverted)
{
    return can_on_role(si, CAN_ROLE_NDW, "can_write_ndw_llcLevel", [&](uint8_t n) {
        // The order matters: older PDOs are processed first so that a stale stop report does not
        // set the event after it is cleared, and the event is cleared before the write so that a
        // quick stop is not wiped out.
        can_process_events(si);
        can_records_mark();
        stopped_event(false);
        int32_t status = can_write_dmd_motor2_llcLevel(si, n, level, inverted);
        // A failed write may bring no stop report, so the event is set again to release a waiter.
        if (status != NO_ERROR)
            stopped_event(true);
        return status;
    });
}

int32_t can_read_focus_keypress_mode(sysInfo *si, uint8_t *mode)
{
    return can_on_role(si, CAN_ROLE_FOCUS_KEYS, "can_read_focus_keypress_mode",
                   [&](uint8_t n) { return can_read_dmd_keypress_mode(si, n, mode); });
}

int32_t can_write_focus_keypress_mode(sysInfo *si, uint8_t mode)
{
    return can_on_role(si, CAN_ROLE_FOCUS_KEYS, "can_write_focus_keypress_mode",
                   [&](uint8_t n) { return can_write_dmd_keypress_mode(si, n, mode); });
}

int32_t can_home_ndw(sysInfo *si, uint8_t poll, int32_t timeout_ms)
{
    static const char kName[] = "can_home_ndw";
    if (!can_role_available(si, CAN_ROLE_NDW, kName))
        return ERR_CAN_NODE_NOT_AVAIL;
    can_ndw_memory_t &m = can_ndw_memory;
    // 8 is the value the loop below takes as still searching. It is set before the command so that
    // it cannot overwrite an early result.
    m.home_state = 8;
    int32_t status = can_role_error(CAN_ROLE_NDW, can_write_dmd_motor2_control(si, CAN_ROLE_NDW.node, 3));
    if (status != NO_ERROR)
        return status;
    // Refreshes the wheel's state: from its status byte, or from its PDOs.
    auto refresh = [&](uint8_t *into) {
        if (poll) {
            uint8_t byte = 0;
            // A failed read leaves the old value, so the search goes on until the timeout.
            if (can_read_dmd_motor2_status(si, CAN_ROLE_NDW.node, &byte) == NO_ERROR)
                *into = byte;
        } else {
            can_process_events(si);
        }
    };
    // A node that stops answering fails every read of the search: said once, with its count.
    can_sdo_repeats_t repeats;
    // Counts only the 100 ms waits, not the time spent in reads, and both phases share it: with a
    // timeout of 5000, a search that ends at 3000 leaves 2000 for the move.
    int32_t elapsed = 0;
    while (m.home_state == 8) {
        if (elapsed >= timeout_ms) {
            can_sdo_repeats_say(&repeats);
            u_print_hook("%s: timeout waiting for home search, time=%d ms\n", kName, elapsed);
            return ERR_CAN_NDW_HOME_ERROR;
        }
        // The user's stop ends the search between its reads (the power-on then goes through its
        // failure path).
        if (int32_t stopped = u_wait_ms(100))
            return stopped;
        elapsed += 100;
        refresh(&m.home_state);
    }
    // 16 is the failed search; other values that end the loop go on to the move.
    if (m.home_state == 16) {
        can_sdo_repeats_say(&repeats);
        u_print_hook("%s: llcHomeStatus=%d\n", kName, 16);
        return ERR_CAN_NDW_HOME_ERROR;
    }
    // Presets the moving bit so that the loop ends only once a refresh has cleared it.
    m.moving = 2;
    while (elapsed < timeout_ms) {
        if (int32_t stopped = u_wait_ms(100))
            return stopped;
        elapsed += 100;
        refresh(&m.moving);
        // Only bit 1 counts: a value of 5 ends the wait, 6 keeps it going.
        if (!(m.moving & 2))
            return NO_ERROR;
    }
    can_sdo_repeats_say(&repeats);
    u_print_hook("%s: timeout waiting for move to initial position, time=%d ms\n", kName, elapsed);
    return ERR_CAN_NDW_HOME_ERROR;
}
