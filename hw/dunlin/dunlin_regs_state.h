// State of the Dunlin register layer and its register helpers, shared by the layer's files only.
#pragma once

#include <cstdint>

#include "core/hooks.h"
#include "core/rtio.h"
#include "hw/dunlin/dunlin_regs.h"

// Register numbers (8-bit registers; reads and writes at one number may reach different registers).
enum : uint32_t {
    DUNLIN_REG_MOTOR = 0,        // write: motor control; read: motor and power status
    DUNLIN_REG_RAMP = 1,         // write: ramp control; read: ramp status
    DUNLIN_REG_RAMP_START = 2,   // 2, 3: ramp start address (write)
    DUNLIN_REG_RAMP_ADDR = 4,    // 4, 5: current ramp address (read)
    DUNLIN_REG_RAMP_END = 6,     // 6, 7: ramp end address (write)
    DUNLIN_REG_RAMP_RATE = 8,    // 8, 9: ramp rate (write)
    DUNLIN_REG_PAGE = 10,        // 10, 11: ramp memory page = word address / 8 (write)
    DUNLIN_REG_LLC = 12,         // 12, 13 write: light level; read 12: versions, 13: board type
    DUNLIN_REG_VERSIONS = 12,
    DUNLIN_REG_BOARD_TYPE = 13,
    DUNLIN_REG_PZT = 14,         // 14, 15 write: PZT output; read 14: optics status
    DUNLIN_REG_OPTICS = 14,
    DUNLIN_REG_MEMORY = 16,      // 16 + 2k, 17 + 2k: word k of the current page
};

// Motor control (register 0, write).
enum : uint8_t {
    DUNLIN_MC_DRIVE_MASK = 0x03,
    DUNLIN_MC_DRIVE_TO_0 = 0x01,
    DUNLIN_MC_DRIVE_TO_1 = 0x02,
    DUNLIN_MC_CLEAR_OC = 0x08,
    DUNLIN_MC_SHUTTER = 0x10,
};
// Motor and power status (register 0, read).
enum : uint8_t {
    DUNLIN_MS_AT_0 = 0x04,
    DUNLIN_MS_AT_1 = 0x08,
    DUNLIN_MS_OVERCURRENT = 0x10,
    DUNLIN_MS_COHERENCE = 0x20,
    DUNLIN_MS_CTRLR_SUPPLY_OK = 0x40,
    DUNLIN_MS_INST_SUPPLY_OK = 0x80,
};
// Ramp control (register 1, write); START, CLEAR_STACK and CLEAR_GROUND act once.
enum : uint8_t {
    DUNLIN_RC_START = 0x01,
    DUNLIN_RC_PZT_ENABLE_A = 0x04,
    DUNLIN_RC_CLEAR_STACK = 0x08,
    DUNLIN_RC_PZT_ENABLE_B = 0x10,
    DUNLIN_RC_CLEAR_GROUND = 0x20,
    DUNLIN_RC_HV_ENABLE = 0x40,
    DUNLIN_RC_LLC_RANGE = 0x80,
    DUNLIN_RC_ONE_SHOT = DUNLIN_RC_START | DUNLIN_RC_CLEAR_STACK | DUNLIN_RC_CLEAR_GROUND,
};
// Ramp status (register 1, read).
enum : uint8_t {
    DUNLIN_RS_BUSY = 0x02,
    DUNLIN_RS_STACK_FAULT = 0x04,
    DUNLIN_RS_GROUND_FAULT = 0x10,
    DUNLIN_RS_HV_OFF = 0x40,
};
// Optics status (register 14, read).
enum : uint8_t {
    DUNLIN_OS_FILTER = 0x02,
    DUNLIN_OS_SHUTTER = 0x04,
};

constexpr uint32_t DUNLIN_PAGE_UNKNOWN = 0xFFFFFFFFu;  // the page registers must be written first

struct dunlinSlot {
    uint32_t start;  // word address
    uint32_t end;
    uint16_t rate;
    bool loaded;
};

struct dunlinLayerState {
    bool initialised;
    int64_t handle;          // register device handle, RTIO_CLOSED when closed
    uint8_t motorShadow;     // last value written to register 0
    uint8_t rampShadow;      // last value written to register 1, without the one-shot bits
    dunlinSlot slots[DUNLIN_RAMP_SLOTS];
    int32_t zoomState;       // DUNLIN_ZOOM_*
    uint32_t lastPage;       // page last written to registers 10 and 11
    uint16_t lastLLC;        // last light level
    int16_t lastPzt;         // last PZT value written directly
    bool pztDirect;          // the output was last set directly (not by a ramp)
};

extern dunlinLayerState dunlinLayer;

// One 8-bit register access on the open board: DUNLIN_ST_OK or DUNLIN_ST_REG_FAIL. (The write is inline:
// a ramp load makes two a point.)
inline int32_t dunlinRegWrite(uint32_t reg, uint8_t value)
{
    return rtio_write8(dunlinLayer.handle, reg, value) == 0 ? DUNLIN_ST_OK : DUNLIN_ST_REG_FAIL;
}
int32_t dunlinRegRead(uint32_t reg, uint8_t *value);
// A 16-bit value into two registers, low byte first.
int32_t dunlinRegWrite16(uint32_t reg, uint16_t value);
// Selects the ramp memory page of a word address (written only when it changes) and gives the
// register of the word's low byte.
int32_t dunlinSelectWord(uint32_t address, uint32_t *lowReg);
// Whether the user asked to stop: asked between the accesses of a long register sequence, so that a
// board whose every access is slow does not hold the user for the whole of it.
inline bool dunlinStopAsked()
{
    return u_abort_requested() != 0;
}
