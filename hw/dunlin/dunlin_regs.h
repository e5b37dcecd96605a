// The Dunlin controller board's register layer: start-up and shut-down, single register
// operations, the PZT output and its ramps, the zoom motor, the ramp memory slots and their start.
// Every operation answers with one of the layer's own status numbers (DUNLIN_ST_*), never a
// library error code; the Dunlin API turns them into library codes.
#pragma once

#include <cstdint>

// ---- status numbers ----
enum : int32_t {
    DUNLIN_ST_OK = 0,
    DUNLIN_ST_ZOOM_TIMEOUT = 4,
    DUNLIN_ST_ZOOM_OVERCURRENT = 5,
    DUNLIN_ST_BAD_SLOT = 16,          // slot outside 0 to 3
    DUNLIN_ST_SLOT_NOT_LOADED = 32,
    DUNLIN_ST_NOT_INIT = 256,         // not initialised, or start-up / shut-down failed
    DUNLIN_ST_REG_FAIL = 512,         // a register access failed
    DUNLIN_ST_RAMP_RANGE = 1024,      // ramp point count, or a scaled ramp value, out of range
    DUNLIN_ST_RAMP_FAULT = 2048,      // a fault was present at ramp start
    DUNLIN_ST_STOPPED = 4096,         // the user asked to stop a long register sequence
};

// ---- zoom states ----
enum : int32_t {
    DUNLIN_ZOOM_UNKNOWN = -1,     // after start-up, shut-down, a failed drive or a failed status read
    DUNLIN_ZOOM_AT_0 = 0,         // arrived at position 0
    DUNLIN_ZOOM_AT_1 = 1,         // arrived at position 1
    DUNLIN_ZOOM_MOVING = 2,
    DUNLIN_ZOOM_STOPPED = 3,
    DUNLIN_ZOOM_TIMED_OUT = 4,
    DUNLIN_ZOOM_OVERCURRENT = 5,
};

constexpr int32_t DUNLIN_RTIO_DEVICE = 0;       // the board's register device number
constexpr int DUNLIN_RAMP_SLOTS = 4;
constexpr int32_t DUNLIN_SLOT_WORDS = 16384;    // ramp memory words per slot, and most points
constexpr int16_t DUNLIN_PZT_MIN = -8192;       // PZT output range (14-bit two's complement)
constexpr int16_t DUNLIN_PZT_MAX = 8191;
constexpr int16_t DUNLIN_PZT_RAMP_BASE = -7692; // the output of a scaled ramp value of 0
constexpr int32_t DUNLIN_SCALED_MAX = 15883;    // largest scaled ramp value (output 8191)
constexpr int DUNLIN_ZOOM_POLLS = 20;
constexpr int DUNLIN_ZOOM_POLL_MS = 250;

// Bits of the fault mask of dunlinReadRampFaults.
enum : uint8_t {
    DUNLIN_FAULT_RAMP_BUSY = 0x01,
    DUNLIN_FAULT_PZT_STACK = 0x02,
    DUNLIN_FAULT_PZT_GROUND = 0x04,
    DUNLIN_FAULT_HV_OFF = 0x08,
    DUNLIN_FAULT_INST_SUPPLY = 0x40,
    DUNLIN_FAULT_CTRLR_SUPPLY = 0x80,
};

// ---- start-up and shut-down (messages on standard output) ----
// Opens the board and sets every output to its resting value; DUNLIN_ST_NOT_INIT with
// "dunlinHwInit: <step> failed" when a step fails (the board is then closed again). Once the ramp
// control is cleared (high voltage and outputs off) the user's stop is asked between the steps:
// DUNLIN_ST_STOPPED, the board closed again.
int32_t dunlinHwInit();
// PZT power off, light level 0, close; a failing step prints "dunlinHwDone: <step> failed" and
// gives DUNLIN_ST_NOT_INIT, and the board is closed whatever failed. 0 when not initialised.
int32_t dunlinHwDone();
// Whether the layer is initialised.
bool dunlinIsInit();
// Whether the board's register device is open (for diagnostics: it is open exactly while the
// layer is initialised).
bool dunlinBoardOpen();

// ---- register operations (every one: DUNLIN_ST_NOT_INIT when not initialised) ----
int32_t dunlinMotorCtrl(uint8_t mask, uint8_t bits);
int32_t dunlinRampCtrl(uint8_t mask, uint8_t bits);
int32_t dunlinReadBoardType(uint8_t *type);
int32_t dunlinReadVersions(uint8_t *first, uint8_t *second);
int32_t dunlinReadZoomAt0(uint8_t *at);
int32_t dunlinReadZoomAt1(uint8_t *at);
int32_t dunlinReadZoomOC(uint8_t *overCurrent);
int32_t dunlinZoomStop();
int32_t dunlinZoomClearOC();
int32_t dunlinWriteShutter(uint8_t on);
int32_t dunlinWriteLLCRange(uint8_t range);
// Writes the light-level register; the value becomes the last light level once written.
int32_t dunlinWriteLLC(uint16_t value);
// The last light level (no register access).
int32_t dunlinReadLLC(uint16_t *value);
// Remembers the level a serial light-level instrument accepted as the last light level.
int32_t dunlinRememberLLC(uint16_t value);
int32_t dunlinReadCtrlrFault(uint8_t *fault);
int32_t dunlinReadInstFault(uint8_t *fault);
int32_t dunlinReadCoherence(uint8_t *coherence);
int32_t dunlinReadSurfaceFilter(uint8_t *filter);
int32_t dunlinReadShutter(uint8_t *shutter);
int32_t dunlinReadRampBusy(uint8_t *busy);
int32_t dunlinReadStackFault(uint8_t *fault);
int32_t dunlinReadGroundFault(uint8_t *fault);
int32_t dunlinReadHvOn(uint8_t *on);
int32_t dunlinClearStackFault();
int32_t dunlinClearGroundFault();
int32_t dunlinRampCtrlBit2(uint8_t on);
int32_t dunlinRampCtrlBit4(uint8_t on);
// Writes the PZT output directly; once written it is the last PZT value and the output counts
// as set directly.
int32_t dunlinWritePztDac(int16_t value);
// The last PZT value written (no register access).
int32_t dunlinReadPztDac(int16_t *value);

// ---- PZT output ----
// The present output: the last value written directly, or, while a ramp drives it, the ramp
// memory word at the board's current ramp address.
int32_t dunlinReadPzt(int16_t *value);
// Steps the output one count at a time from the present value to the target, both included;
// every step is written even after a failed one, which makes the result DUNLIN_ST_REG_FAIL. The
// user's stop is asked between the steps: DUNLIN_ST_STOPPED, the output left at the last step.
int32_t dunlinPztDacRamp(int16_t target);
// On: clears the faults, enables the high voltage, ramps to DUNLIN_PZT_RAMP_BASE and enables the
// outputs (stopping at the first failure, and at the user's stop between the accesses:
// DUNLIN_ST_STOPPED). Off: ramps to DUNLIN_PZT_MIN, disables the outputs and the high voltage,
// carrying on after a failure and giving the first one; it never stops on the user's request, since
// the high voltage must not stay on.
int32_t dunlinPztPower(uint8_t on);

// ---- zoom ----
// Drives the zoom to position 0 or 1 (any non-zero position is 1) and waits for it to arrive; the
// user's stop ends the wait with the motor stopped (DUNLIN_ST_STOPPED).
int32_t dunlinZoomCtrl(int32_t position);
// The zoom state (DUNLIN_ZOOM_*), for diagnostics.
int32_t dunlinZoomState();

// ---- ramps ----
int32_t dunlinReadRampFaults(uint8_t *mask);
// Scales the points into ramp slot 0 to 3; the slot counts as loaded only once every point is in
// memory (a failed load leaves it unloaded). Out-of-range scaled values print
// "dunlinRampLoad: scaledValue = %d out of range [0,15883]" through the print hook. The user's stop
// is asked between the points (DUNLIN_ST_STOPPED, the slot unloaded).
int32_t dunlinRampLoad(int32_t slot, double scale, int32_t nPoints, uint16_t rate, const uint16_t *points);
// Plays a loaded slot unless a fault is present.
int32_t dunlinRampStart(int32_t slot);
