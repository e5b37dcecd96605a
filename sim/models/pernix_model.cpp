// The Pernix board's registers and the serial encoder interface's encoder, as world devices.
// Pernix settings: "zero", "noise" (mm), "general" (the general status byte), "status1".."status3"
// (channel status bytes), "offset1".."offset3" (counts added), "strength" (all channels).
// State: "control1".."control3", "command", "setup16", "setup20", "setup24", "setup28", "count1".."count3".
// Encoder settings: "zero", "noise"; state: "position" (mm, as a float would carry it).
#include "sim/models/pernix_model.h"

#include <memory>
#include <cerrno>
#include <cstdio>
#include <cmath>
#include <mutex>
#include <string>

#include "core/rtio.h"
#include "core/rtio_devices.h"
#include "platform/clock.h"
#include "sim/fault_plan.h"
#include "sim/model_log.h"
#include "sim/models/pos_source.h"
#include "sim/scenario.h"
#include "sim/sim_api.h"
#include "sim/world.h"

namespace {

// Answers register accesses as an interferometer board would, and provides a second, simpler
// device for an encoder; both take their position from a PosSource. pernix_make registers request
// as the handler of a board number, and request logs an access, applies a planned fault and passes
// on to read_register or write_register. pernix_set and pernix_state reach the same fields under
// the same lock. The encoder has no registers, only its settings and one state value.
constexpr double kWavelengthMm = 632.992e-6;
// One count is 632.992e-6 / 64 mm, about 9.89e-6 mm, so 1 mm comes to 101107 counts.
constexpr double kCountsPerWave = 64.0;
constexpr int32_t kDunlinBoard = 5;
constexpr int32_t kChannels = 3;

// The lock covers the position source and the register values. request uses the fault plan and the
// log before it takes the lock.
struct Pernix {
    std::mutex lock;
    int32_t board = 0;
    PosSource source;
    FaultPlan faults;
    ModelLog log;
    uint8_t general = 0x3C;          // DLL0, DLL1 and PLL locked, reference present
    uint8_t status[kChannels] = {};
    int64_t offset[kChannels] = {};
    uint16_t strength = 1000;
    uint32_t command = 0;
    uint32_t setup[4] = {};          // registers 16, 20, 24, 28
    uint16_t control[kChannels] = {};
};

// Rounds the position to whole counts, adds the channel's offset and keeps the low 32 bits, so a
// large count wraps as a 32-bit register does: 2147483648 comes out as -2147483648. The channels
// share one position and differ only by their offsets. Callers hold the lock.
int32_t count_of(Pernix *p, int32_t channel)
{
    const double mm = ps_read_mm(&p->source);
    const int64_t counts = std::llround(mm / kWavelengthMm * kCountsPerWave) + p->offset[channel];
    return int32_t(uint32_t(uint64_t(counts)));
}

// Address and width together choose the register: address 4 is the first channel's count when read
// as 32 bits but its control word when written as 16, and address 20 is the strength when read as
// 16 bits but a setup word when written as 32. Control, command and setup words cannot be read
// back here; pernix_state shows them.
uint32_t read_register(Pernix *p, uint32_t address, uint32_t width, bool *known)
{
    *known = true;
    if (address == 0 && width == 1)
        return p->general;
    if (address >= 1 && address <= 3 && width == 1)
        return p->status[address - 1];
    // Addresses 4, 8 and 12 become channels 0, 1 and 2.
    if ((address == 4 || address == 8 || address == 12) && width == 4)
        return uint32_t(count_of(p, int32_t(address / 4) - 1));
    if ((address == 18 || address == 20 || address == 22) && width == 2)
        return p->strength;
    *known = false;
    return 0;
}

// False means that no register takes a write of this width at this address, and nothing has
// changed. A 32-bit write to 24 lands in setup[2], as (24 - 16) / 4 is 2.
bool write_register(Pernix *p, uint32_t address, uint32_t value, uint32_t width)
{
    if (address == 0 && width == 4)
        p->command = value;
    else if ((address == 16 || address == 20 || address == 24 || address == 28) && width == 4)
        p->setup[(address - 16) / 4] = value;
    else if ((address == 4 || address == 8 || address == 12) && width == 2)
        p->control[address / 4 - 1] = uint16_t(value);
    else
        return false;
    return true;
}

// Returns 0 or an errno value. A null request or an unknown operation leaves no line in the log; a
// wrong control code is logged but does not advance the fault plan.
int request(void *context, uint32_t control_code, rtioRequest *r)
{
    auto *p = static_cast<Pernix *>(context);
    if (r == nullptr)
        return EFAULT;
    uint32_t width = 0;
    bool write = false;
    switch (r->operation) {
    case RTIO_OP_READ8: width = 1; break;
    case RTIO_OP_READ16: width = 2; break;
    case RTIO_OP_READ32: width = 4; break;
    case RTIO_OP_WRITE8: width = 1; write = true; break;
    case RTIO_OP_WRITE16: width = 2; write = true; break;
    case RTIO_OP_WRITE32: width = 4; write = true; break;
    default: return EINVAL;
    }
    // Logged without taking memory: the register layer's caller never meets a failure of the log.
    char text[64];
    // A 32-bit write of 5 to address 16 is logged as "W32 16 5". The longest line, with two
    // ten-digit numbers, has 25 characters and fits the buffer.
    if (write)
        std::snprintf(text, sizeof text, "W%u %u %u", unsigned(width * 8), unsigned(r->address), unsigned(r->value));
    else
        std::snprintf(text, sizeof text, "R%u %u", unsigned(width * 8), unsigned(r->address));
    ml_add(&p->log, text);
    if (control_code != RTIO_IOCTL_CODE)
        return EINVAL;
    SimFault fault;
    const bool hit = fp_next(&p->faults, r->address, &fault);
    if (hit) {
        // The wait comes before the lock is taken, so a slow access does not hold up pernix_set or
        // pernix_state. Faults other than a late or garbled one end the access here, before a
        // register is touched.
        if (fault.kind == FAULT_LATE)
            pl_sleep_ms(fault.value);
        else if (fault.kind != FAULT_GARBLE)
            return fault.value > 0 ? int(fault.value) : EIO;
    }
    std::lock_guard<std::mutex> hold(p->lock);
    if (write)
        return write_register(p, r->address, r->value, width) ? 0 : ENXIO;
    bool known = false;
    const uint32_t v = read_register(p, r->address, width, &known);
    if (!known)
        return ENXIO;
    r->value = hit ? ~v : v;
    return 0;
}

// A value out of range fails its branch's condition and falls through to SIM_BAD_ARGUMENT with
// nothing changed. Status bytes must be whole numbers, so 3.5 is refused, while a strength of
// 1000.7 is stored as 1000. Offsets stop at 9e15, below 2^53, where a double still holds each
// whole count exactly.
int32_t pernix_set(void *model, const std::string &s, double v)
{
    auto *p = static_cast<Pernix *>(model);
    std::lock_guard<std::mutex> hold(p->lock);
    const bool byte = v >= 0 && v <= 255 && v == std::floor(v);
    if (s == "zero")
        p->source.zero = v;
    else if (s == "noise" && v >= 0)
        p->source.noise = v;
    else if (s == "general" && byte)
        p->general = uint8_t(v);
    else if (s.size() == 7 && s.compare(0, 6, "status") == 0 && s[6] >= '1' && s[6] <= '3' && byte)
        p->status[s[6] - '1'] = uint8_t(v);
    else if (s.size() == 7 && s.compare(0, 6, "offset") == 0 && s[6] >= '1' && s[6] <= '3' && std::fabs(v) <= 9e15)
        p->offset[s[6] - '1'] = int64_t(v);
    else if (s == "strength" && v >= 0 && v <= 65535)
        p->strength = uint16_t(v);
    else
        return SIM_BAD_ARGUMENT;
    return SIM_OK;
}

// "count2" goes through count_of as a register read does, but gives the signed number. "setup24"
// is index (24 - 16) / 4 = 2; std::stoi cannot fail, because the four names have been compared in
// full.
int32_t pernix_state(void *model, const std::string &n, double *v)
{
    auto *p = static_cast<Pernix *>(model);
    std::lock_guard<std::mutex> hold(p->lock);
    if (n.size() == 8 && n.compare(0, 7, "control") == 0 && n[7] >= '1' && n[7] <= '3')
        *v = p->control[n[7] - '1'];
    else if (n.size() == 6 && n.compare(0, 5, "count") == 0 && n[5] >= '1' && n[5] <= '3')
        *v = count_of(p, n[5] - '1');
    else if (n == "command")
        *v = p->command;
    else if (n == "setup16" || n == "setup20" || n == "setup24" || n == "setup28")
        *v = p->setup[(std::stoi(n.substr(5)) - 16) / 4];
    else
        return SIM_BAD_ARGUMENT;
    return SIM_OK;
}

// Only takes the handler away; pernix_destroy frees the memory. Stop has to come first, because
// the registered handler holds a bare pointer to the model.
void pernix_stop(void *model)
{
    rtio_unregister_device(static_cast<Pernix *>(model)->board);
}

void pernix_destroy(void *state)
{
    delete static_cast<Pernix *>(state);
}

void pernix_read_params(const toml::table &entry, ScDevice *device)
{
    ps_read_params(entry, device, {{"board", sc_fields::F_INT, nullptr, 0, 9}});
}

// Board 0 is refused only when the scenario's own board is 5; otherwise the position source's
// check decides.
bool pernix_check(const Scenario &sc, const ScDevice &device, std::string *cause)
{
    if (sc.board == kDunlinBoard && ps_params_of(device).board == 0) {
        *cause = "a Pernix board beside the Dunlin board needs a 'board' number other than 0";
        return false;
    }
    return ps_check(sc, device, cause);
}

void *pernix_make(World *world, const ScDevice &device, std::string *error)
{
    const int32_t board = ps_params_of(device).board;
    // The device name doubles as the key for finding duplicates: a second entry with board 1 finds
    // "RTIO1" and is refused before anything is allocated.
    if (w_device(world, ("RTIO" + std::to_string(board)).c_str()) != nullptr) {
        *error = "register board " + std::to_string(board) + " is listed twice";
        return nullptr;
    }
    auto made = std::make_unique<Pernix>();   // let go when memory runs out part-way
    Pernix *p = made.get();
    p->board = board;
    p->source = ps_make(world, device);
    WorldDevice d;
    d.name = "RTIO" + std::to_string(p->board);
    // The device entry points into the model, which stays at one place on the heap, so copying the
    // entry into the world's list leaves these pointers valid.
    d.faults = &p->faults;
    d.log = &p->log;
    d.model = p;
    d.set = pernix_set;
    d.state = pernix_state;
    d.stop = pernix_stop;
    world->devices.push_back(d);   // the world's room for its devices is made before them
    // Registered last, because request may be called with p from here on and needs the source and
    // board already set.
    rtio_register_device(p->board, request, p);
    return made.release();
}

ModelKind pernix_kind()
{
    ModelKind k;
    k.word = "Pernix";
    k.carrier = MODEL_IN_PROCESS;
    k.read_params = pernix_read_params;
    k.check = pernix_check;
    k.make = pernix_make;
    k.destroy = pernix_destroy;
    return k;
}

// ---- the serial encoder interface's encoder ----

struct SeiEncoder {
    std::mutex lock;
    PosSource source;
    FaultPlan faults;
    ModelLog log;
};

// Takes only the two settings of the position source, and refuses a negative noise.
int32_t sei_set(void *model, const std::string &s, double v)
{
    auto *e = static_cast<SeiEncoder *>(model);
    std::lock_guard<std::mutex> hold(e->lock);
    if (s == "zero")
        e->source.zero = v;
    else if (s == "noise" && v >= 0)
        e->source.noise = v;
    else
        return SIM_BAD_ARGUMENT;
    return SIM_OK;
}

// The position is narrowed to float and widened again. Near 100 mm neighbouring floats lie about
// 7.6e-6 mm apart, so finer steps are lost.
int32_t sei_state(void *model, const std::string &n, double *v)
{
    auto *e = static_cast<SeiEncoder *>(model);
    std::lock_guard<std::mutex> hold(e->lock);
    if (n != "position")
        return SIM_BAD_ARGUMENT;
    *v = double(float(ps_read_mm(&e->source)));
    return SIM_OK;
}

// Nothing was registered outside the world's list, so there is nothing to undo; sei_destroy frees
// the memory.
void sei_stop(void *)
{
}

void sei_destroy(void *state)
{
    delete static_cast<SeiEncoder *>(state);
}

void sei_read_params(const toml::table &entry, ScDevice *device)
{
    ps_read_params(entry, device);
}

void *sei_make(World *world, const ScDevice &device, std::string *error)
{
    // The device name carries no number, so a world holds at most one such encoder.
    if (w_device(world, "SEIDrv32") != nullptr) {
        *error = "the scenario lists more than one SEIDrv32 encoder";
        return nullptr;
    }
    auto made = std::make_unique<SeiEncoder>();   // let go when memory runs out part-way
    SeiEncoder *e = made.get();
    e->source = ps_make(world, device);
    WorldDevice d;
    d.name = "SEIDrv32";
    d.faults = &e->faults;
    d.log = &e->log;
    d.model = e;
    d.set = sei_set;
    d.state = sei_state;
    d.stop = sei_stop;
    world->devices.push_back(d);   // the world's room for its devices is made before them
    return made.release();
}

ModelKind sei_kind()
{
    ModelKind k;
    k.word = "SEIDrv32";
    k.carrier = MODEL_IN_PROCESS;
    k.read_params = sei_read_params;
    k.check = ps_check;
    k.make = sei_make;
    k.destroy = sei_destroy;
    return k;
}

}  // namespace

const ModelKind kPernixKind = pernix_kind();
const ModelKind kSeiEncoderKind = sei_kind();
