// The Dunlin register model: register reads and writes, ramp playback from the clock, the zoom
// motor, the PZT output and the board's faults.
#include "sim/models/dunlin_model.h"

#include <memory>
#include <cerrno>
#include <cstdio>

#include "platform/clock.h"
#include "sim/setting_stamp.h"
#include "sim/sim_api.h"

namespace {

enum : uint32_t { OP_READ8 = 1, OP_WRITE8 = 4 };
// Addresses 16 to 31 are a window of eight ramp-memory words, two bytes each, chosen by the page
// register; the addresses below 16 are control and status registers.
constexpr uint32_t kRegisterCount = 32;

// Motor control (register 0, write) and status (register 0, read) bits.
constexpr uint8_t kZoomDrive = 0x03, kClearOverCurrent = 0x08, kShutter = 0x10;
constexpr uint8_t kAtZoom0 = 0x04, kAtZoom1 = 0x08, kOverCurrent = 0x10, kCoherence1 = 0x20,
                  kControllerSupplyGood = 0x40, kInstrumentSupplyGood = 0x80;
// Ramp control (register 1, write) and status (register 1, read) bits.
constexpr uint8_t kStart = 0x01, kEnableA = 0x04, kClearStack = 0x08, kEnableB = 0x10, kClearGround = 0x20,
                  kHighVoltage = 0x40, kOneShots = kStart | kClearStack | kClearGround;
// Bit 0x40 has opposite senses in the two directions: written, it asks for high voltage; read
// back, it is set while the high voltage is off.
constexpr uint8_t kBusy = 0x02, kStackFault = 0x04, kGroundFault = 0x10, kHighVoltageOff = 0x40;

// World time, the base for the ramp and zoom times. light_written_us is not in this base: it holds
// a program-clock stamp.
int64_t now_us(const DunlinModel *m)
{
    return pl_clock_us() - m->origin_us;
}

// A 14-bit two's-complement value in the low bits of a word.
int32_t signed14(uint16_t word)
{
    // Bits 14 and 15 are dropped, so a point's trigger flag does not change its level. 0x1FFF
    // gives 8191, 0x2000 gives -8192 and 0x3FFF gives -1.
    int32_t v = word & 0x3FFF;
    return v >= 0x2000 ? v - 0x4000 : v;
}

// The 16-bit registers are written a byte at a time, so between the two writes a register holds
// one new byte and one old one.
void set_low(uint16_t *reg, uint8_t byte) { *reg = uint16_t((*reg & 0xFF00) | byte); }
void set_high(uint16_t *reg, uint8_t byte) { *reg = uint16_t((*reg & 0x00FF) | (byte << 8)); }

bool ramp_busy(const DunlinModel *m, int64_t now)
{
    if (m->played && m->ramp_never_ends)
        return true;
    // The last point also lasts a full period: 100 points of 10 us stay busy until 1000 us after
    // the start.
    return m->played && double(now - m->ramp_t0_us) < double(m->ramp_points) * m->ramp_period_us;
}

// The ramp address now: the point playing, or the last one once the ramp has ended.
uint16_t ramp_address(const DunlinModel *m, int64_t now)
{
    if (!m->played)
        return 0;
    double elapsed = double(now - m->ramp_t0_us);
    uint32_t n = elapsed <= 0 ? 0 : uint32_t(elapsed / m->ramp_period_us);
    // start_ramp makes at least one point, so the subtraction cannot go below zero.
    if (n >= m->ramp_points)
        n = m->ramp_points - 1;
    // The sum wraps at 16 bits, which lets a ramp run past address 65535 and continue at 0.
    return uint16_t(m->ramp_first + n);
}

// Takes a snapshot of the start, end and rate registers, so later writes to them wait for the next
// start. The memory is not copied: points rewritten during play are the ones output. A start while
// a ramp is busy begins again from its first point.
void start_ramp(DunlinModel *m, int64_t now)
{
    m->played = true;
    ++m->ramp_starts;
    m->output_from_ramp = true;
    m->ramp_t0_us = now;
    m->ramp_first = m->start;
    // Both ends are included and the difference wraps: start 10 and end 19 give 10 points, as do
    // start 65530 and end 3. Equal addresses give one point, and an end just below the start gives
    // all 65536.
    m->ramp_points = uint32_t(uint16_t(m->end - m->start)) + 1;
    // The rate counts tenths of a microsecond, so 100 means 10 us a point. Zero is taken as 1
    // because ramp_address divides by the period.
    m->ramp_period_us = double(m->rate == 0 ? 1 : m->rate) * 0.1;
    m->trigger_us = -1;
    // The trigger time is settled here from the memory as it stands at the start. With 10 us a
    // point, a first flag at point 25 triggers 250 us after the start; changing flags later does
    // not move it.
    for (uint32_t i = 0; i < m->ramp_points; ++i) {
        if (m->memory[uint16_t(m->ramp_first + i)] & 0x8000) {
            m->trigger_us = now + int64_t(double(i) * m->ramp_period_us);
            break;
        }
    }
}

// Lets the zoom motor arrive once its travel time has passed.
void update_zoom(DunlinModel *m, int64_t now)
{
    // No timer runs the motor: arrival is noticed when a motor write, a read of register 0 or a
    // state query calls this.
    if (m->zoom_moving && !m->cfg.zoom_never_arrives && now - m->zoom_started_us >= m->cfg.zoom_time_ms * 1000) {
        m->zoom_at = m->zoom_target;
        m->zoom_moving = false;
    }
}

void write_motor(DunlinModel *m, uint8_t value, int64_t now)
{
    // An arrival that is already due must be settled before the drive bits change. Otherwise a
    // stop written after the travel time, with no read in between, would leave the motor between
    // its positions.
    update_zoom(m, now);
    uint8_t old_drive = m->motor & kZoomDrive;
    m->motor = value;
    // Clearing comes before the drive is handled, so a write that clears the latch and also
    // changes to a single direction trips it again while zoom_over_current is set.
    if (value & kClearOverCurrent)
        m->over_current = false;
    uint8_t drive = value & kZoomDrive;
    // Rewriting the same drive bits leaves a move and its start time alone, so the shutter bit can
    // be changed while the motor travels.
    if (drive == old_drive)
        return;
    if (drive == 0 || drive == kZoomDrive) {   // stopped (both directions at once drive nothing)
        // A stop during travel loses the position; a motor at rest keeps the one it had.
        if (m->zoom_moving)
            m->zoom_at = -1;
        m->zoom_moving = false;
        return;
    }
    int32_t target = drive == 1 ? 0 : 1;
    // The over-current trips before any travel starts. A motor at rest keeps its position, while
    // one reversed in mid-travel stops in between.
    if (m->cfg.zoom_over_current) {
        m->over_current = true;
        if (m->zoom_moving)
            m->zoom_at = -1;
        m->zoom_moving = false;
        return;
    }
    if (m->zoom_at == target && !m->zoom_moving)
        return;
    // Each new move takes the full travel time from now, also when it reverses one that was under
    // way.
    m->zoom_target = target;
    m->zoom_moving = true;
    m->zoom_started_us = now;
    m->zoom_at = -1;
}

void write_ramp_ctrl(DunlinModel *m, uint8_t value, int64_t now)
{
    // Clearing also resets the configured fault, not just the latch. A persistent fault ignores
    // the clear bit and stays latched until dm_set changes it.
    if ((value & kClearStack) && m->cfg.stack_fault != DL_FAULT_PERSISTENT) {
        m->stack_latched = false;
        m->cfg.stack_fault = DL_FAULT_NONE;
    }
    if ((value & kClearGround) && m->cfg.ground_fault != DL_FAULT_PERSISTENT) {
        m->ground_latched = false;
        m->cfg.ground_fault = DL_FAULT_NONE;
    }
    // Only the lasting bits are kept: a write of 0x55 starts a ramp and stores 0x54. The start
    // does not depend on the high voltage, the enables or the faults, so a ramp can play and read
    // as busy while the stack is not driven.
    m->ramp_ctrl = uint8_t(value & ~kOneShots);
    if (value & kStart)
        start_ramp(m, now);
}

bool high_voltage_on(const DunlinModel *m)
{
    return (m->ramp_ctrl & kHighVoltage) && !m->cfg.hv_stays_off;
}

int32_t pzt_output(const DunlinModel *m, int64_t now)
{
    // The time may lie in the past when dm_pzt_nm_at asks; before the ramp's start the DAC value
    // applies. Once a DAC write has cleared output_from_ramp, the DAC value applies for all times.
    if (m->output_from_ramp && now >= m->ramp_t0_us)
        return signed14(m->memory[ramp_address(m, now)]);
    return signed14(m->dac);
}

// The output the stack sees: nothing (the bottom of the range) unless the high voltage is on,
// an output is enabled and no fault has tripped.
double displacement_nm(const DunlinModel *m, int64_t now)
{
    bool driven = high_voltage_on(m) && (m->ramp_ctrl & (kEnableA | kEnableB)) && !m->stack_latched &&
                  !m->ground_latched;
    // Adding 8192 moves the signed range -8192..8191 to 0..16383, so the word 0x2000 gives 0 and
    // the word 0 gives 8192.
    double c = driven ? double(pzt_output(m, now) + 8192) : 0.0;
    // The nonlinearity is the relative excess at full range: with a gain of 0.1 nm and 0.02, c =
    // 16383 gives 1638.3 * 1.02, about 1671.07 nm.
    return m->pzt.gain_nm * c * (1.0 + m->pzt.nonlinearity * c / 16383.0);
}

// The caller holds the model's lock. Status is computed at the moment of the read, and reading
// register 0 can also complete a zoom move.
uint8_t read_register(DunlinModel *m, uint32_t address, int64_t now)
{
    switch (address) {
    case 0: {
        update_zoom(m, now);
        uint8_t v = 0;
        // While the motor is between positions zoom_at is -1, so neither position bit is set.
        if (m->zoom_at == 0)
            v |= kAtZoom0;
        if (m->zoom_at == 1)
            v |= kAtZoom1;
        if (m->over_current)
            v |= kOverCurrent;
        if (m->cfg.coherence_mode == 1)
            v |= kCoherence1;
        if (!m->cfg.controller_supply_fault)
            v |= kControllerSupplyGood;
        if (!m->cfg.instrument_supply_fault)
            v |= kInstrumentSupplyGood;
        return v;
    }
    case 1: {
        uint8_t v = 0;
        if (ramp_busy(m, now))
            v |= kBusy;
        if (m->stack_latched)
            v |= kStackFault;
        if (m->ground_latched)
            v |= kGroundFault;
        if (!high_voltage_on(m))
            v |= kHighVoltageOff;
        return v;
    }
    // Registers 4 and 5 each work out the address at their own read; the low byte does not hold
    // the high byte for the next one.
    case 4:
        return uint8_t(ramp_address(m, now) & 0xFF);
    case 5:
        return uint8_t(ramp_address(m, now) >> 8);
    case 12:
        // Two 4-bit halves share the byte: high 3 and low 2 read as 0x32.
        return uint8_t(((m->cfg.version_high & 0x0F) << 4) | (m->cfg.version_low & 0x0F));
    case 13:
        return uint8_t(m->cfg.board_type);
    case 14:
        // Register 14 reads the surface filter and the shutter bit last written to register 0,
        // whereas writing it sets the low DAC byte.
        return uint8_t((m->cfg.surface_filter == 2 ? 0x02 : 0) | ((m->motor & kShutter) ? 0x04 : 0));
    default:
        if (address >= 16) {
            // With page 3, address 21 is the high byte of word 3 * 8 + 2 = 26. The word address
            // wraps at 16 bits, so page 8192 shows the same words as page 0.
            uint16_t word = m->memory[uint16_t(m->page * 8 + (address - 16) / 2)];
            return uint8_t((address & 1) ? word >> 8 : word & 0xFF);
        }
        return 0;   // write-only registers read as 0
    }
}

void write_register(DunlinModel *m, uint32_t address, uint8_t value, int64_t now)
{
    switch (address) {
    case 0: write_motor(m, value, now); break;
    case 1: write_ramp_ctrl(m, value, now); break;
    case 2: set_low(&m->start, value); break;
    case 3: set_high(&m->start, value); break;
    case 6: set_low(&m->end, value); break;
    case 7: set_high(&m->end, value); break;
    case 8: set_low(&m->rate, value); break;
    case 9: set_high(&m->rate, value); break;
    case 10: set_low(&m->page, value); break;
    case 11: set_high(&m->page, value); break;
    case 12:
        set_low(&m->light, value);
        // Writing either byte counts as setting the light, and from then on dm_light_set returns
        // true.
        m->light_written_us = setting_stamp_us();
        break;
    case 13:
        set_high(&m->light, value);
        m->light_written_us = setting_stamp_us();
        break;
    case 14:
    case 15:
        // The ramp's word is copied first so that a one-byte write changes only that byte: with
        // the ramp at 0x1234, writing 0x56 to register 14 gives 0x1256. The ramp's clock is
        // untouched, so busy and the ramp address carry on.
        if (m->output_from_ramp) {
            // The DAC takes over from where the ramp left the output.
            m->dac = m->memory[ramp_address(m, now)];
            m->output_from_ramp = false;
        }
        if (address == 14)
            set_low(&m->dac, value);
        else
            set_high(&m->dac, value);
        break;
    default:
        if (address >= 16) {
            uint16_t &word = m->memory[uint16_t(m->page * 8 + (address - 16) / 2)];
            if (address & 1)
                set_high(&word, value);
            else
                set_low(&word, value);
        }
        break;   // registers 4 and 5 are read-only
    }
}

bool set_flag(double value, bool *out)
{
    if (value != 0.0 && value != 1.0)
        return false;
    *out = value != 0.0;
    return true;
}

bool set_int(double value, double lo, double hi, int32_t *out)
{
    // Fractions such as 2.5 are refused as well as values outside lo..hi, and a refusal leaves the
    // target unchanged.
    if (value < lo || value > hi || value != double(int64_t(value)))
        return false;
    *out = int32_t(value);
    return true;
}

// The address of a state name "memory N" (N decimal, 0 to 65535).
bool memory_address(const std::string &name, uint32_t *address)
{
    const std::string head = "memory ";
    // At most five digits are let through, so the sum below stays within 99999 and cannot overflow
    // before the range check. Leading zeros are accepted.
    if (name.compare(0, head.size(), head) != 0 || name.size() == head.size() || name.size() > head.size() + 5)
        return false;
    uint32_t v = 0;
    for (size_t i = head.size(); i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return false;
        v = v * 10 + uint32_t(name[i] - '0');
    }
    if (v > 65535)
        return false;
    *address = v;
    return true;
}

}  // namespace

DunlinModel *dm_create(const ScDunlin &cfg, const ScPzt &pzt, double light_level, int64_t origin_us)
{
    auto m = std::make_unique<DunlinModel>();   // let go when memory runs out part-way
    double light = light_level < 0 ? 0 : light_level > 1 ? 1 : light_level;
    // Rounds to the nearest of 4095 steps: 0.5 becomes 2048. light_written_us stays -1, so this
    // starting level does not count as a written setting.
    m->light = uint16_t(light * 4095.0 + 0.5);
    m->cfg = cfg;
    m->pzt = pzt;
    m->origin_us = origin_us;
    // A fault set in the scenario is tripped from the beginning, which keeps the stack undriven
    // until it is cleared.
    m->stack_latched = cfg.stack_fault != DL_FAULT_NONE;
    m->ground_latched = cfg.ground_fault != DL_FAULT_NONE;
    m->zoom_at = cfg.zoom_start;
    m->zoom_target = cfg.zoom_start;
    m->dac = 0x2000;   // the bottom of the range until the first write
    return m.release();
}

void dm_destroy(DunlinModel *model)
{
    delete model;
}

// Returns 0 or an errno value. An access is logged first, then checked, then matched against the
// fault plan, and only then carried out under the lock; refused accesses therefore still appear in
// the log.
int dm_request(void *context, uint32_t control_code, rtioRequest *request)
{
    auto *m = static_cast<DunlinModel *>(context);
    if (request == nullptr)
        return EFAULT;
    bool write = request->operation == OP_WRITE8;
    // The access is logged without taking memory: the register layer's caller never meets a failure
    // of the board's log.
    char text[48];
    if (write)
        std::snprintf(text, sizeof text, "W %u %u", unsigned(request->address), unsigned(request->value & 0xFF));
    else
        std::snprintf(text, sizeof text, "R %u", unsigned(request->address));
    ml_add(&m->log, text);
    if (control_code != RTIO_IOCTL_CODE || (request->operation != OP_READ8 && !write))
        return EINVAL;   // the board takes 8-bit accesses only
    if (request->address >= kRegisterCount)
        return ENXIO;
    SimFault fault;
    // Only accesses that passed the checks reach the fault plan, so a refused one does not use up
    // a planned fault.
    bool hit = fp_next(&m->faults, request->address, &fault);
    if (hit) {
        switch (fault.kind) {
        case FAULT_LATE:
            ml_flush(&m->log);
            // The delay comes before the lock is taken, so other threads can use the model
            // meanwhile. The access then goes ahead with the time read after the delay.
            pl_sleep_ms(fault.value);
            break;
        case FAULT_DROP:
            // A dropped access still reports success: a read yields 0 and a write has no effect.
            if (!write)
                request->value = 0;
            return 0;
        case FAULT_GARBLE:
            break;
        default:
            return fault.value > 0 ? int(fault.value) : EIO;
        }
    }
    std::lock_guard<std::mutex> hold(m->lock);
    int64_t now = now_us(m);
    if (write) {
        write_register(m, request->address, uint8_t(request->value & 0xFF), now);
    } else {
        uint8_t v = read_register(m, request->address, now);
        // Garbling inverts every bit of a read, so 0x44 comes back as 0xBB. A garbled write is
        // carried out unchanged.
        request->value = hit && fault.kind == FAULT_GARBLE ? uint8_t(v ^ 0xFF) : v;
    }
    return 0;
}

// Settings: board_type, version_low, version_high, zoom_time_ms, coherence_mode (1, 2),
// surface_filter (1, 2), controller_supply_fault, instrument_supply_fault, hv_stays_off,
// zoom_over_current, zoom_never_arrives, ramp_never_ends (a started ramp stays busy) (0, 1),
// stack_fault, ground_fault (0 none, 1 until cleared by its one-shot bit, 2 persistent).
int32_t dm_set(DunlinModel *m, const std::string &s, double v)
{
    std::lock_guard<std::mutex> hold(m->lock);
    ScDunlin &c = m->cfg;
    bool ok;
    int32_t fault = 0;
    if (s == "board_type")
        ok = set_int(v, 0, 255, &c.board_type);
    else if (s == "version_low")
        ok = set_int(v, 0, 15, &c.version_low);
    else if (s == "version_high")
        ok = set_int(v, 0, 15, &c.version_high);
    else if (s == "zoom_time_ms") {
        int32_t ms = 0;
        ok = set_int(v, 0, 600000, &ms);
        c.zoom_time_ms = ok ? ms : c.zoom_time_ms;
    } else if (s == "coherence_mode")
        ok = set_int(v, 1, 2, &c.coherence_mode);
    else if (s == "surface_filter")
        ok = set_int(v, 1, 2, &c.surface_filter);
    else if (s == "controller_supply_fault")
        ok = set_flag(v, &c.controller_supply_fault);
    else if (s == "instrument_supply_fault")
        ok = set_flag(v, &c.instrument_supply_fault);
    else if (s == "hv_stays_off")
        ok = set_flag(v, &c.hv_stays_off);
    else if (s == "zoom_over_current")
        ok = set_flag(v, &c.zoom_over_current);
    else if (s == "zoom_never_arrives")
        ok = set_flag(v, &c.zoom_never_arrives);
    else if (s == "ramp_never_ends")
        ok = set_flag(v, &m->ramp_never_ends);
    else if (s == "stack_fault" && (ok = set_int(v, 0, 2, &fault))) {
        c.stack_fault = fault;
        // The latch follows the setting at once: 1 or 2 trips the fault now, and 0 releases even a
        // persistent one. A refused value fails the condition above and ends in the last branch as
        // a bad argument.
        m->stack_latched = fault != DL_FAULT_NONE;
    } else if (s == "ground_fault" && (ok = set_int(v, 0, 2, &fault))) {
        c.ground_fault = fault;
        m->ground_latched = fault != DL_FAULT_NONE;
    } else
        ok = false;
    return ok ? SIM_OK : SIM_BAD_ARGUMENT;
}

// State: pzt_output (counts), pzt_nm, dac, light_register, light_factor, ramp_busy,
// ramp_address, ramp_start_us, ramp_rate, trigger_us (world time of the first bit-15 point of the
// last ramp started, -1 none), zoom_position (0, 1, -1 between), zoom_over_current, shutter,
// hv_on, llc_range, motor_control, ramp_control, ramp_starts (ramps started since the world
// began), "memory N" (the ramp memory word at address N, read without touching the page register).
int32_t dm_state(DunlinModel *m, const std::string &n, double *out)
{
    uint32_t address = 0;
    if (memory_address(n, &address)) {
        std::lock_guard<std::mutex> hold(m->lock);
        *out = m->memory[address];
        return SIM_OK;
    }
    std::lock_guard<std::mutex> hold(m->lock);
    int64_t now = now_us(m);
    // Settles a due arrival first, so zoom_position is current even if register 0 has not been
    // read.
    update_zoom(m, now);
    if (n == "pzt_output")
        *out = pzt_output(m, now);
    else if (n == "pzt_nm")
        *out = displacement_nm(m, now);
    else if (n == "dac")
        *out = signed14(m->dac);
    else if (n == "light_register")
        *out = m->light;
    else if (n == "light_factor")
        *out = (m->light > 4095 ? 4095 : m->light) / 4095.0;
    else if (n == "ramp_busy")
        *out = ramp_busy(m, now) ? 1 : 0;
    else if (n == "ramp_address")
        *out = ramp_address(m, now);
    else if (n == "ramp_start_us")
        *out = m->played ? double(m->ramp_t0_us) : -1.0;
    else if (n == "ramp_rate")
        *out = m->rate;
    else if (n == "trigger_us")
        *out = double(m->trigger_us);
    else if (n == "zoom_position")
        *out = m->zoom_at;
    else if (n == "zoom_over_current")
        *out = m->over_current ? 1 : 0;
    else if (n == "shutter")
        *out = (m->motor & kShutter) ? 1 : 0;
    else if (n == "hv_on")
        *out = high_voltage_on(m) ? 1 : 0;
    else if (n == "llc_range")
        *out = (m->ramp_ctrl & 0x80) ? 1 : 0;
    else if (n == "motor_control")
        *out = m->motor;
    else if (n == "ramp_control")
        *out = m->ramp_ctrl;
    else if (n == "ramp_starts")
        *out = double(m->ramp_starts);
    else
        return SIM_BAD_ARGUMENT;
    return SIM_OK;
}

double dm_pzt_nm(DunlinModel *m)
{
    std::lock_guard<std::mutex> hold(m->lock);
    return displacement_nm(m, now_us(m));
}

bool dm_light_set(DunlinModel *m, double *factor, int64_t *set_us)
{
    std::lock_guard<std::mutex> hold(m->lock);
    *factor = (m->light > 4095 ? 4095 : m->light) / 4095.0;
    *set_us = m->light_written_us;
    // Both outputs are filled in either case; the result only says whether a register write lies
    // behind them. Register values above 4095 count as full light.
    return m->light_written_us >= 0;
}

double dm_pzt_nm_at(DunlinModel *m, int64_t world_us)
{
    std::lock_guard<std::mutex> hold(m->lock);
    // Only the last started ramp is known, so a time before its start gives the DAC value even if
    // an earlier ramp was playing then.
    return displacement_nm(m, world_us);
}

int64_t dm_trigger_us(DunlinModel *m)
{
    std::lock_guard<std::mutex> hold(m->lock);
    // A later DAC write does not clear this; it changes only when another ramp starts.
    return m->trigger_us;
}
