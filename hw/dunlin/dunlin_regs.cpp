// Dunlin register layer: its state, start-up and shut-down, and the single register operations.
#include "hw/dunlin/dunlin_regs.h"

#include <cstdio>

#include "core/hooks.h"
#include "core/rtio.h"
#include "hw/dunlin/dunlin_regs_state.h"

// Holds the one shared state of the Dunlin board and performs its register reads and writes.
// Operations refuse to work until dunlinHwInit has set the initialised flag, and dunlinHwDone
// clears it again. Registers that cannot be read back are served from values kept in this state:
// control bits are merged into a kept copy, and the light level and PZT output are remembered
// after a successful write. Status bits are read from the board each time.
dunlinLayerState dunlinLayer = {false, RTIO_CLOSED, 0, 0, {}, DUNLIN_ZOOM_UNKNOWN, DUNLIN_PAGE_UNKNOWN, 0, 0, false};

namespace {

// Start-up and shut-down report on standard output, apart from the library's print hook.
void say(const char *line)
{
    u_stdout_hook("%s", line);
}

// Used at both start-up and shut-down, so that slots loaded or a zoom state known in one session
// are not believed in the next.
void forget_slots_and_zoom()
{
    for (dunlinSlot &slot : dunlinLayer.slots)
        slot = dunlinSlot{0, 0, 0, false};
    dunlinLayer.zoomState = DUNLIN_ZOOM_UNKNOWN;
}

void close_board()
{
    // With no open handle this does nothing, so it can run before the first start-up and after a
    // failed open.
    if (dunlinLayer.handle != RTIO_CLOSED)
        rtio_close(&dunlinLayer.handle);
}

// One bit of a status register as 1 or 0 (inverted: 1 when the bit is clear).
int32_t read_bit(uint32_t reg, uint8_t bit, bool inverted, uint8_t *out)
{
    if (!dunlinLayer.initialised)
        return DUNLIN_ST_NOT_INIT;
    // Read into a local so that *out keeps its old value when the register access fails.
    uint8_t value = 0;
    int32_t status = dunlinRegRead(reg, &value);
    if (status != DUNLIN_ST_OK)
        return status;
    // The test is reduced to true or false first, so a high bit such as 0x80 still comes out as 1
    // and the inversion is a plain comparison.
    bool set = (value & bit) != 0;
    *out = (set != inverted) ? 1 : 0;
    return DUNLIN_ST_OK;
}

// Writes a control register that cannot be read back: the bits of mask replaced by bits in the value
// the layer keeps for it; the one-shot bits act once and are not kept.
int32_t write_control(uint32_t reg, uint8_t *kept, uint8_t mask, uint8_t bits, uint8_t oneShots)
{
    if (!dunlinLayer.initialised)
        return DUNLIN_ST_NOT_INIT;
    // With 0x05 kept, mask 0x06 and bits 0x02, the value is (0x05 & ~0x06) | 0x02 = 0x03: only
    // masked bits change. Bits outside the mask would be ORed in as well, so callers keep bits
    // within it. One-shot bits go out in this write but are removed from the kept copy, or every
    // later write would trigger them again.
    uint8_t value = static_cast<uint8_t>((*kept & ~mask) | bits);
    *kept = static_cast<uint8_t>(value & ~oneShots);
    return dunlinRegWrite(reg, value);
}

// One bit of the motor or ramp control register set (on) or cleared.
int32_t motor_bit(uint8_t bit, bool on)
{
    // The bit is its own mask, so the other motor bits keep their state.
    return dunlinMotorCtrl(bit, on ? bit : 0);
}

int32_t ramp_bit(uint8_t bit, bool on)
{
    return dunlinRampCtrl(bit, on ? bit : 0);
}

}  // namespace

// Does not look at the initialised flag; the operations that call it do so first.
int32_t dunlinRegRead(uint32_t reg, uint8_t *value)
{
    return rtio_read8(dunlinLayer.handle, reg, value) == 0 ? DUNLIN_ST_OK : DUNLIN_ST_REG_FAIL;
}

// Writes the low byte to reg and the high byte to reg + 1, so 0x1234 goes out as 0x34, then 0x12.
// The high byte is not sent when the low one fails.
int32_t dunlinRegWrite16(uint32_t reg, uint16_t value)
{
    int32_t status = dunlinRegWrite(reg, static_cast<uint8_t>(value & 0xFF));
    if (status == DUNLIN_ST_OK)
        status = dunlinRegWrite(reg + 1, static_cast<uint8_t>(value >> 8));
    return status;
}

// Board memory is seen through a window of eight 16-bit words. Address 19 is word 3 of page 2, so
// page 2 is selected and *lowReg becomes DUNLIN_REG_MEMORY + 6, two registers per word.
int32_t dunlinSelectWord(uint32_t address, uint32_t *lowReg)
{
    uint32_t page = address / 8;
    // The page register is written only when the page changes, which saves two register writes for
    // neighbouring words. This holds only while every page change goes through here.
    if (page != dunlinLayer.lastPage) {
        int32_t status = dunlinRegWrite16(DUNLIN_REG_PAGE, static_cast<uint16_t>(page));
        if (status != DUNLIN_ST_OK) {
            // A failed write may have changed just one of the two page bytes, so the page is
            // forgotten and the next call selects it again.
            dunlinLayer.lastPage = DUNLIN_PAGE_UNKNOWN;
            return status;
        }
        dunlinLayer.lastPage = page;
    }
    *lowReg = DUNLIN_REG_MEMORY + 2 * (address % 8);
    return DUNLIN_ST_OK;
}

// ---- start-up and shut-down ----

int32_t dunlinHwInit()
{
    // A start-up over a running one must not leave the first handle open.
    close_board();
    forget_slots_and_zoom();
    // The page selected on the board is not known after a new open, so the first memory access has
    // to write it.
    dunlinLayer.lastPage = DUNLIN_PAGE_UNKNOWN;
    // Set before the board is even opened, because the register operations used below refuse to
    // run without it. The failure path takes it back.
    dunlinLayer.initialised = true;

    // Once the ramp control is cleared the high voltage and the outputs are off: from there on the
    // user's stop is asked between the steps, and the board is left as it stands.
    const char *failed = nullptr;
    bool stopped = false;
    // Assigns and returns the answer at once: the chain ends at a stop, and the flag later tells
    // that end from a failed step.
    auto stop = [&stopped] { return stopped = dunlinStopAsked(); };
    // The first true condition ends the chain, so no step runs after a failure or a stop. The mask
    // 0xFF with bits 0 replaces the whole kept control value, so nothing from an earlier session
    // survives in it.
    if (rtio_open(DUNLIN_RTIO_DEVICE, &dunlinLayer.handle) != 0)
        failed = "dunlinHwInit: rtio_open failed\n";
    else if (dunlinMotorCtrl(0xFF, 0) != DUNLIN_ST_OK)
        failed = "dunlinHwInit: motorControl init failed\n";
    else if (dunlinRampCtrl(0xFF, 0) != DUNLIN_ST_OK)
        failed = "dunlinHwInit: rampControl init failed\n";
    else if (stop())
        ;
    else if (dunlinClearStackFault() != DUNLIN_ST_OK)
        failed = "dunlinHwInit: dunlinClearStackFault failed\n";
    else if (stop())
        ;
    else if (dunlinClearGroundFault() != DUNLIN_ST_OK)
        failed = "dunlinHwInit: dunlinClearGroundFault failed\n";
    else if (stop())
        ;
    else if (dunlinZoomClearOC() != DUNLIN_ST_OK)
        failed = "dunlinHwInit: dunlinZoomClearOC failed\n";
    else if (stop())
        ;
    else if (dunlinWritePztDac(DUNLIN_PZT_MIN) != DUNLIN_ST_OK)
        failed = "dunlinHwInit: dunlinWritePztDac failed\n";
    else if (stop())
        ;
    else if (dunlinWriteLLC(0) != DUNLIN_ST_OK)
        failed = "dunlinHwInit: dunlinWriteLLC failed\n";
    // Both must be checked: a stop takes an empty branch and leaves failed null, just as a
    // complete start-up does.
    if (failed == nullptr && !stopped)
        return DUNLIN_ST_OK;

    if (failed != nullptr)
        say(failed);
    // From here the operations answer DUNLIN_ST_NOT_INIT again instead of using a closed handle.
    dunlinLayer.initialised = false;
    close_board();
    // Any failing step gives DUNLIN_ST_NOT_INIT, whatever its own status was; the printed line
    // names the step.
    return stopped ? DUNLIN_ST_STOPPED : DUNLIN_ST_NOT_INIT;
}

// Can be called without a running layer: it then only resets the state and returns DUNLIN_ST_OK.
// The initialised flag is cleared last because the output steps need it.
int32_t dunlinHwDone()
{
    int32_t result = DUNLIN_ST_OK;
    if (dunlinLayer.initialised) {
        // The first failing output step skips the others; the board is closed in any case.
        if (dunlinPztPower(0) != DUNLIN_ST_OK) {
            say("dunlinHwDone: dunlinPztPower(0) failed\n");
            result = DUNLIN_ST_NOT_INIT;
        } else if (dunlinWriteLLC(0) != DUNLIN_ST_OK) {
            say("dunlinHwDone: dunlinWriteLLC(0) failed\n");
            result = DUNLIN_ST_NOT_INIT;
        }
        // Closing is tried even after a failed output step, and a failure here also makes the
        // result DUNLIN_ST_NOT_INIT.
        if (rtio_close(&dunlinLayer.handle) != 0) {
            say("dunlinHwDone: rtio_close failed\n");
            result = DUNLIN_ST_NOT_INIT;
            // The handle is unusable either way; forgetting it lets the next start-up begin clean.
            dunlinLayer.handle = RTIO_CLOSED;
        }
    }
    forget_slots_and_zoom();
    dunlinLayer.initialised = false;
    return result;
}

bool dunlinIsInit()
{
    return dunlinLayer.initialised;
}

// Looks at the handle, not at the flag: during start-up the layer already counts as initialised
// before the board is open.
bool dunlinBoardOpen()
{
    return dunlinLayer.handle != RTIO_CLOSED;
}

// ---- register operations ----

int32_t dunlinMotorCtrl(uint8_t mask, uint8_t bits)
{
    // No motor bit is treated as one-shot, so a bit set here stays in the kept value until a call
    // clears it.
    return write_control(DUNLIN_REG_MOTOR, &dunlinLayer.motorShadow, mask, bits, 0);
}

int32_t dunlinRampCtrl(uint8_t mask, uint8_t bits)
{
    // The bits in DUNLIN_RC_ONE_SHOT are written once and left out of the kept value.
    return write_control(DUNLIN_REG_RAMP, &dunlinLayer.rampShadow, mask, bits, DUNLIN_RC_ONE_SHOT);
}

int32_t dunlinReadBoardType(uint8_t *type)
{
    if (!dunlinLayer.initialised)
        return DUNLIN_ST_NOT_INIT;
    return dunlinRegRead(DUNLIN_REG_BOARD_TYPE, type);
}

// Splits one byte into two 4-bit numbers: 0x21 gives first 1 and second 2.
int32_t dunlinReadVersions(uint8_t *first, uint8_t *second)
{
    if (!dunlinLayer.initialised)
        return DUNLIN_ST_NOT_INIT;
    uint8_t value = 0;
    int32_t status = dunlinRegRead(DUNLIN_REG_VERSIONS, &value);
    if (status != DUNLIN_ST_OK)
        return status;
    *first = value & 0x0F;
    *second = static_cast<uint8_t>(value >> 4);
    return DUNLIN_ST_OK;
}

int32_t dunlinReadZoomAt0(uint8_t *at)
{
    return read_bit(DUNLIN_REG_MOTOR, DUNLIN_MS_AT_0, false, at);
}

int32_t dunlinReadZoomAt1(uint8_t *at)
{
    return read_bit(DUNLIN_REG_MOTOR, DUNLIN_MS_AT_1, false, at);
}

int32_t dunlinReadZoomOC(uint8_t *overCurrent)
{
    return read_bit(DUNLIN_REG_MOTOR, DUNLIN_MS_OVERCURRENT, false, overCurrent);
}

int32_t dunlinZoomStop()
{
    if (!dunlinLayer.initialised)
        return DUNLIN_ST_NOT_INIT;
    // Clears only the drive bits, so the shutter bit in the same register keeps its state.
    int32_t status = dunlinMotorCtrl(DUNLIN_MC_DRIVE_MASK, 0);
    dunlinLayer.zoomState = DUNLIN_ZOOM_STOPPED;
    return status;
}

int32_t dunlinZoomClearOC()
{
    return motor_bit(DUNLIN_MC_CLEAR_OC, true);
}

int32_t dunlinWriteShutter(uint8_t on)
{
    // Only exactly 1 sets the bit; any other value clears it.
    return motor_bit(DUNLIN_MC_SHUTTER, on == 1);
}

int32_t dunlinWriteLLCRange(uint8_t range)
{
    return ramp_bit(DUNLIN_RC_LLC_RANGE, range == 1);
}

int32_t dunlinWriteLLC(uint16_t value)
{
    if (!dunlinLayer.initialised)
        return DUNLIN_ST_NOT_INIT;
    int32_t status = dunlinRegWrite16(DUNLIN_REG_LLC, value);
    // Remembered only after a complete write, so a failed one leaves the earlier level for
    // dunlinReadLLC.
    if (status == DUNLIN_ST_OK)
        dunlinLayer.lastLLC = value;
    return status;
}

// Answers from memory without touching the board, so it reflects the last level written or passed
// to dunlinRememberLLC.
int32_t dunlinReadLLC(uint16_t *value)
{
    if (!dunlinLayer.initialised)
        return DUNLIN_ST_NOT_INIT;
    *value = dunlinLayer.lastLLC;
    return DUNLIN_ST_OK;
}

// Records a level without writing the light register, so that dunlinReadLLC can also answer for a
// level that was sent another way.
int32_t dunlinRememberLLC(uint16_t value)
{
    if (!dunlinLayer.initialised)
        return DUNLIN_ST_NOT_INIT;
    dunlinLayer.lastLLC = value;
    return DUNLIN_ST_OK;
}

int32_t dunlinReadCtrlrFault(uint8_t *fault)
{
    // The board signals a good supply with a set bit; the inversion makes 1 mean a fault.
    return read_bit(DUNLIN_REG_MOTOR, DUNLIN_MS_CTRLR_SUPPLY_OK, true, fault);
}

int32_t dunlinReadInstFault(uint8_t *fault)
{
    return read_bit(DUNLIN_REG_MOTOR, DUNLIN_MS_INST_SUPPLY_OK, true, fault);
}

int32_t dunlinReadCoherence(uint8_t *coherence)
{
    return read_bit(DUNLIN_REG_MOTOR, DUNLIN_MS_COHERENCE, true, coherence);
}

int32_t dunlinReadSurfaceFilter(uint8_t *filter)
{
    return read_bit(DUNLIN_REG_OPTICS, DUNLIN_OS_FILTER, false, filter);
}

int32_t dunlinReadShutter(uint8_t *shutter)
{
    return read_bit(DUNLIN_REG_OPTICS, DUNLIN_OS_SHUTTER, false, shutter);
}

int32_t dunlinReadRampBusy(uint8_t *busy)
{
    return read_bit(DUNLIN_REG_RAMP, DUNLIN_RS_BUSY, false, busy);
}

int32_t dunlinReadStackFault(uint8_t *fault)
{
    return read_bit(DUNLIN_REG_RAMP, DUNLIN_RS_STACK_FAULT, false, fault);
}

int32_t dunlinReadGroundFault(uint8_t *fault)
{
    return read_bit(DUNLIN_REG_RAMP, DUNLIN_RS_GROUND_FAULT, false, fault);
}

int32_t dunlinReadHvOn(uint8_t *on)
{
    // The status bit says high voltage off, so it is inverted to give 1 when the voltage is on.
    return read_bit(DUNLIN_REG_RAMP, DUNLIN_RS_HV_OFF, true, on);
}

int32_t dunlinClearStackFault()
{
    return ramp_bit(DUNLIN_RC_CLEAR_STACK, true);
}

int32_t dunlinClearGroundFault()
{
    return ramp_bit(DUNLIN_RC_CLEAR_GROUND, true);
}

int32_t dunlinRampCtrlBit2(uint8_t on)
{
    // Any non-zero value switches the bit on, unlike the shutter and the light range, where only 1
    // does.
    return ramp_bit(DUNLIN_RC_PZT_ENABLE_A, on != 0);
}

int32_t dunlinRampCtrlBit4(uint8_t on)
{
    return ramp_bit(DUNLIN_RC_PZT_ENABLE_B, on != 0);
}

int32_t dunlinWritePztDac(int16_t value)
{
    if (!dunlinLayer.initialised)
        return DUNLIN_ST_NOT_INIT;
    // The cast keeps the two's complement bits: -8192 becomes 0xE000 and goes out as 0x00, then
    // 0xE0. The range is not checked here; dunlin_write_pzt does that for its callers.
    int32_t status = dunlinRegWrite16(DUNLIN_REG_PZT, static_cast<uint16_t>(value));
    if (status == DUNLIN_ST_OK) {
        dunlinLayer.lastPzt = value;
        dunlinLayer.pztDirect = true;
    }
    return status;
}

// Gives the last value written successfully through dunlinWritePztDac or otherwise stored in
// lastPzt; the output itself is not read.
int32_t dunlinReadPztDac(int16_t *value)
{
    if (!dunlinLayer.initialised)
        return DUNLIN_ST_NOT_INIT;
    *value = dunlinLayer.lastPzt;
    return DUNLIN_ST_OK;
}

// Returns the remembered state without reading the board and without needing a started layer; it
// is DUNLIN_ZOOM_UNKNOWN after start-up and shut-down.
int32_t dunlinZoomState()
{
    return dunlinLayer.zoomState;
}
