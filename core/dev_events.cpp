// The device event controller: device table, poll requests and the poller thread.
#include "core/dev_events.h"

#include "core/err.h"
#include "core/hooks.h"
#include "platform/event.h"
#include "platform/input_ready.h"
#include "platform/terminal.h"
#include "platform/thread.h"

dev_info_t gl_DevInfo[DEV_TABLE_ROWS];

namespace {

constexpr int64_t kClosed = -1;
constexpr int64_t kPassPauseMs = 50;     // between two passes of one poll
constexpr int64_t kRequestWaitMs = 100;  // a request's wait for a ready device, per round

// The controller's state. The events and the thread live for the whole process: they are made once
// and never destroyed, so the poller never touches anything that static destruction tears down.
struct Controller {
    bool initialised = false;
    int rows_in_use = 0;
    PlEvent *start = nullptr;   // "StartEvent"
    PlEvent *stop = nullptr;    // "StopEvent"
    PlEvent *done1 = nullptr;   // "DoneEvent1": a device is ready (or a single pass ended)
    PlEvent *done2 = nullptr;   // "DoneEvent2": the poll has ended
    bool thread_started = false;
    uint32_t poll_mask = 0;
    bool one_pass = false;
    uint32_t result_type = 0;
    int result_index = -1;
};

Controller ctl;

void clear_row(dev_info_t &row)
{
    row.handle = kClosed;
    row.state = -1;
    row.dev_type = 0;
    row.event_state = 0;
    row.ready = nullptr;
    row.info = nullptr;
}

int serial_ready(int64_t handle, void *) { return pl_input_waiting(handle) ? 1 : 0; }

int never_ready(int64_t, void *) { return 0; }

// Probes registered by the layers that own the device types, indexed by the type's bit.
constexpr int kProbeSlots = 16;
dev_ready_fn probe_ready[kProbeSlots] = {};
dev_accept_fn probe_accept[kProbeSlots] = {};

int probe_slot(uint32_t type)
{
    for (int bit = 0; bit < kProbeSlots; ++bit)
        if (type == (1u << bit))
            return bit;
    return -1;
}

bool stop_requested(int64_t wait_ms) { return pl_event_wait(ctl.stop, wait_ms) == PL_WAIT_SIGNALLED; }

// One poll: passes over the table until a device is ready, a single pass ends, nothing can be
// checked, or a stop is asked for.
void run_poll()
{
    ctl.result_type = 0;
    ctl.result_index = -1;
    for (bool first_pass = true;; first_pass = false) {
        if (!first_pass && stop_requested(kPassPauseMs))
            return;
        int checked = 0;
        for (int i = 0; i < DEV_TABLE_ROWS; ++i) {
            const dev_info_t &row = gl_DevInfo[i];
            if (row.state == 1 && row.event_state == 1 && (row.dev_type & ctl.poll_mask) != 0 && row.ready) {
                ++checked;
                if (row.ready(row.handle, row.info)) {
                    ctl.result_type = row.dev_type;
                    ctl.result_index = i;
                    pl_event_set(ctl.done1);
                    return;
                }
            }
            if (stop_requested(0))
                return;
        }
        if (ctl.one_pass) {
            pl_event_set(ctl.done1);
            return;
        }
        if (checked == 0)
            return;
    }
}

void dev_poll_thread(void *)
{
    for (;;) {
        pl_event_wait(ctl.start, PL_WAIT_FOREVER);
        // A probe that fails (memory running out inside a device's processing) ends this pass with
        // nothing found; the poll still ends as its requester waits for it to, and the next one runs.
        try {
            run_poll();
        } catch (...) {
            ctl.result_type = 0;
            ctl.result_index = -1;
        }
        pl_event_wait(ctl.stop, PL_WAIT_FOREVER);
        pl_event_reset(ctl.start);
        pl_event_set(ctl.done2);
    }
}

PlEvent *make_event(const char *name)
{
    return pl_event_open_named(name, true, false, nullptr);
}

int32_t report(const char *who, int32_t status)
{
    u_print_hook("%s failed: err=%s\n", who, err_name(status));
    return status;
}

int find_row(int64_t handle)
{
    for (int i = 0; i < DEV_TABLE_ROWS; ++i)
        if (gl_DevInfo[i].state == 1 && gl_DevInfo[i].handle == handle)
            return i;
    return -1;
}

bool type_known(uint32_t type)
{
    return type == 1 || type == 2 || type == 4 || type == 8 || type == 16 || type == 32 || type == 64;
}

}  // namespace

int32_t dev_init_cntrl(int reset)
{
    if (ctl.initialised && reset == 0)
        return 0;
    for (dev_info_t &row : gl_DevInfo)
        clear_row(row);
    ctl.rows_in_use = 0;
    ctl.result_type = 0;
    ctl.result_index = -1;
    if (!ctl.start)
        ctl.start = make_event("StartEvent");
    if (!ctl.stop)
        ctl.stop = make_event("StopEvent");
    if (!ctl.done1)
        ctl.done1 = make_event("DoneEvent1");
    if (!ctl.done2)
        ctl.done2 = make_event("DoneEvent2");
    // An event is refused only for want of memory, a thread for that or the system's own limits.
    bool ok = ctl.start && ctl.stop && ctl.done1 && ctl.done2;
    bool no_memory = !ok;
    if (ok && !ctl.thread_started) {
        ok = ctl.thread_started = pl_thread_start_detached(dev_poll_thread, nullptr);
        no_memory = !ok && pl_thread_refused_for_memory();
    }
    if (!ok) {
        // The controller is tried again at the next start; memory that ran out is named as such.
        ctl.initialised = false;
        const int32_t status = no_memory ? ERR_NO_MEM : ERR_DEV_CNTRL;
        u_print_hook("%s failed: %s\n", "dev_init_cntrl", err_name(status));
        return status;
    }
    ctl.initialised = true;
    return 0;
}

bool dev_type_valid(uint32_t type)
{
    if (type_known(type))
        return true;
    u_print_hook("%s: dev_type=%d is invalid\n", "dev_type_valid", int(type));
    return false;
}

int32_t dev_add_device(uint32_t type, int64_t handle, void *info)
{
    const char *who = "dev_add_device";
    if (!ctl.initialised || !dev_type_valid(type))
        return report(who, ERR_DEV_CNTRL);
    int free_row = -1;
    for (int i = 0; i < DEV_TABLE_ROWS && free_row < 0; ++i)
        if (gl_DevInfo[i].state != 1)
            free_row = i;
    if (free_row < 0) {
        u_print_hook("gl_DevInfo table is full");
        return report(who, ERR_DEV_CNTRL);
    }
    dev_ready_fn ready = serial_ready;
    const int slot = probe_slot(type);
    if (type == DEV_TYPE_MOTION) {
        // A motion record must name a controller the motion layer can poll.
        if (!info)
            return report(who, ERR_INVALID_PARAM);
        if (probe_accept[slot] == nullptr || probe_accept[slot](info) != 0)
            return report(who, ERR_MC_NOT_AVAIL);
    }
    if (type == DEV_TYPE_CONSOLE)
        ready = nullptr;
    else if (slot >= 0 && probe_ready[slot] != nullptr)
        ready = probe_ready[slot];
    else if (type == DEV_TYPE_MOTION || type == DEV_TYPE_CAN)
        ready = never_ready;
    dev_info_t &row = gl_DevInfo[free_row];
    row.handle = handle;
    row.state = 1;
    row.dev_type = type;
    row.event_state = 1;
    row.ready = ready;
    row.info = info;
    ++ctl.rows_in_use;
    return 0;
}

int32_t dev_remove_device(int64_t handle)
{
    const char *who = "dev_remove_device";
    if (!ctl.initialised)
        return report(who, ERR_DEV_CNTRL);
    if (handle == kClosed)
        return report(who, ERR_INVALID_PARAM);
    int i = ctl.rows_in_use > 0 ? find_row(handle) : -1;
    if (i < 0)
        return report(who, ERR_PARAM_OUT_OF_RANGE);
    clear_row(gl_DevInfo[i]);
    --ctl.rows_in_use;
    if (ctl.result_index == i) {
        ctl.result_index = -1;
        ctl.result_type = 0;
    }
    return 0;
}

bool dev_device_present(int64_t handle)
{
    return ctl.initialised && handle != kClosed && ctl.rows_in_use > 0 && find_row(handle) >= 0;
}

int32_t dev_set_event_state(int64_t handle, int state)
{
    const char *who = "dev_set_event_state";
    if (!ctl.initialised)
        return report(who, ERR_DEV_CNTRL);
    if (handle == kClosed || (state != 0 && state != 1))
        return report(who, ERR_INVALID_PARAM);
    int i = find_row(handle);
    if (i < 0)
        return report(who, ERR_PARAM_OUT_OF_RANGE);
    gl_DevInfo[i].event_state = uint32_t(state);
    return 0;
}

uint32_t dev_data_read(uint32_t mask, dev_info_t *device, int wait)
{
    if (!ctl.initialised || !(type_known(mask) || mask == DEV_TYPE_ALL)) {
        u_print_hook("%s: %s\n", "dev_data_read", err_name(ERR_DEV_CNTRL));
        return 0;
    }
    for (;;) {
        ctl.result_type = 0;
        ctl.result_index = -1;
        ctl.poll_mask = mask;
        if (mask & DEV_TYPE_CONSOLE)
            (void)con_key_pressed();   // the keyboard is looked at, but never reported from here
        pl_event_reset(ctl.done1);
        pl_event_reset(ctl.done2);
        pl_event_reset(ctl.stop);
        ctl.one_pass = wait == 0;
        pl_event_set(ctl.start);
        PlWaitResult got = pl_event_wait(ctl.done1, kRequestWaitMs);
        pl_event_set(ctl.stop);
        pl_event_wait(ctl.done2, PL_WAIT_FOREVER);
        if (got == PL_WAIT_SIGNALLED && ctl.result_index >= 0) {
            if (device)
                *device = gl_DevInfo[ctl.result_index];
            return ctl.result_type;
        }
        if (got == PL_WAIT_FAILED || wait == 0)
            return DEV_NOTHING_READY;
    }
}

int con_key_pressed() { return pl_key_waiting() ? 1 : 0; }

void dev_register_probe(uint32_t type, dev_ready_fn ready, dev_accept_fn accept)
{
    const int slot = probe_slot(type);
    if (slot < 0)
        return;
    probe_ready[slot] = ready;
    probe_accept[slot] = accept;
}
