// The device event controller: the table of open devices and the poller thread that can wait for
// the first of them to have data ready; and the console key test.
#pragma once

#include <cstdint>

// Device types (one bit each).
enum : uint32_t {
    DEV_TYPE_MOTION = 1,        // motion controller (info: its motion record)
    DEV_TYPE_INSTR_BOARD = 2,   // serial instrument board
    DEV_TYPE_SERIAL_4 = 4,      // other serial devices
    DEV_TYPE_SERIAL_8 = 8,
    DEV_TYPE_SERIAL_16 = 16,
    DEV_TYPE_CONSOLE = 32,      // console keyboard (no ready check)
    DEV_TYPE_CAN = 64,          // CAN bridge (info: the system record)
    DEV_TYPE_ALL = 65535,       // poll mask: every type
    DEV_NOTHING_READY = 0x10000,
};

constexpr int DEV_TABLE_ROWS = 10;

using dev_ready_fn = int (*)(int64_t handle, void *info);
// Whether a record names a device the owning layer can poll: 0, or a status.
using dev_accept_fn = int32_t (*)(void *info);

// One row of the device table.
struct dev_info_t {
    int64_t handle;          // -1 in a free row
    int32_t state;           // 1 in use, -1 free
    uint32_t dev_type;       // one type bit; 0 in a free row
    uint32_t event_state;    // 1 polling enabled, 0 disabled
    dev_ready_fn ready;      // null for the console key type
    void *info;              // the driver's record; null in a free row
};

extern dev_info_t gl_DevInfo[DEV_TABLE_ROWS];

// Starts the controller (table cleared, events and poller thread created when missing); with
// reset 0 an initialised controller is left alone. 0 or ERR_DEV_CNTRL.
int32_t dev_init_cntrl(int reset);
int32_t dev_add_device(uint32_t type, int64_t handle, void *info);
int32_t dev_remove_device(int64_t handle);
bool dev_device_present(int64_t handle);
int32_t dev_set_event_state(int64_t handle, int state);
// True for the seven device types; otherwise prints "dev_type_valid: dev_type=%d is invalid\n".
bool dev_type_valid(uint32_t type);
// Asks the poller for the first ready device of the mask (one type or DEV_TYPE_ALL); with wait 0
// one pass only. The ready type (row copied to *device), DEV_NOTHING_READY, or 0 when the
// controller is not initialised or the mask is not valid.
uint32_t dev_data_read(uint32_t mask, dev_info_t *device, int wait);

// Non-zero when a key waits on the console (standard input is a terminal and has input); the key
// is not consumed. Installed by the console as the library's key hook.
int con_key_pressed();

// How the poller asks whether a device of one type has data ready, registered at start-up by the
// layer that owns the type (motion controllers, the CAN bridge). The motion type's accept check
// vets each record when it is added. Without a probe, serial types poll their descriptor, the
// console key type has no check, and the motion and CAN types are never ready (and a motion
// record is refused with ERR_MC_NOT_AVAIL).
void dev_register_probe(uint32_t type, dev_ready_fn ready, dev_accept_fn accept);
