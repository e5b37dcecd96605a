// The displacement-measuring interferometer on the CAN bus (48): two axis positions and their
// presets, a status word with settable bits (bit 0: needs a reset, bit 22: home required), a reset
// that takes a while and clears bit 0, and a capture buffer whose entries go over the bus most
// significant byte first.
//
// Both channels count the stage axis the entry names (sim/models/pos_source.h), 256 counts a
// wavelength; a preset (or the setting "position<c>") makes the channel read that count now. The
// channels' conditions are settings too: "reference" 0/1 (status bit 1), "channel1" and "channel2"
// (the channel's condition bits: 4 measurement signal, 8 velocity, 16 filter, 32 interpolation, 64
// position overflow; channel 1 at bits 8 to 12 of the status, channel 2 at bits 2 to 6), and with
// each the error bit 0 says whether any of them is wrong.
#include "sim/models/can_kinds.h"

#include <cmath>

#include "sim/models/can_node.h"
#include "sim/models/pos_source.h"
#include "sim/world.h"

namespace {

constexpr uint32_t kHomeRequired = 1u << 22;
constexpr int32_t kMaxCapture = 65536;

struct Dmi {
    int64_t reset_done_us = -1;   // the reset bit clears then
    int64_t reset_us = 100000;
    bool reset_stuck = false;     // setting "reset_stuck": the reset never ends

    // The stage as both channels count it.
    PosSource source;
    int64_t raw = 0;              // the axis in counts at the last update
    int64_t offset[3] = {};       // per channel (1, 2): counts added so that a preset reads its value
    bool reset_keeps_need = false;   // setting "needs_reset" 2: a finished reset leaves bit 0 set
    // Bit 0 says the DMI needs a reset: set while one is asked for ("needs_reset") or while a
    // channel condition is wrong; a finished reset ends the first, never the second.
    bool needs_reset = false;
    bool conditions_wrong = false;
};

constexpr double kCountsPerMm = 256.0 / 632.992e-6;

// The channels' counts from the axis, as the node's 32-bit counters hold them.
void follow(CanNode *n)
{
    Dmi *d = static_cast<Dmi *>(n->own);
    d->raw = std::llround(ps_read_mm(&d->source) * kCountsPerMm);
    for (uint8_t c = 1; c <= 2; ++c)
        cn_put(n, 0x6020, c, int32_t(uint32_t(uint64_t(d->raw + d->offset[c]))));
}

// Channel c reads count from now on.
void preset(CanNode *n, uint8_t c, int64_t count)
{
    Dmi *d = static_cast<Dmi *>(n->own);
    follow(n);
    d->offset[c] = count - d->raw;
    follow(n);
}

// The conditions' bits of the status word and its error bit.
constexpr uint32_t kReference = 2, kSignal = 4, kChannelBits = 0x7C;

void set_condition(CanNode *n, uint32_t mask, uint32_t bits)
{
    uint32_t word = (uint32_t(cn_get(n, 0x1002, 0)) & ~mask) | bits;
    const uint32_t one = (word >> 6) & kChannelBits, two = word & kChannelBits;
    const bool wrong = !(word & kReference) || !(one & kSignal) || !(two & kSignal) ||
                       ((one | two) & ~kSignal & kChannelBits) != 0;
    Dmi *d = static_cast<Dmi *>(n->own);
    d->conditions_wrong = wrong;
    word = wrong || d->needs_reset ? word | 1u : word & ~1u;
    cn_put(n, 0x1002, 0, int64_t(word));
}

Dmi *own(CanNode *n)
{
    return static_cast<Dmi *>(n->own);
}

// Bit 0 from what asks for a reset.
void put_needs_reset(CanNode *n)
{
    const Dmi *d = own(n);
    const int64_t status = cn_get(n, 0x1002, 0);
    cn_put(n, 0x1002, 0, d->needs_reset || d->conditions_wrong ? status | 1 : status & ~int64_t(1));
}

void set_status_bit(CanNode *n, uint32_t bit, bool on)
{
    const int64_t status = cn_get(n, 0x1002, 0);
    cn_put(n, 0x1002, 0, on ? status | int64_t(bit) : status & ~int64_t(bit));
}

void update(CanNode *n, int64_t now)
{
    follow(n);
    Dmi *d = own(n);
    if (d->reset_done_us >= 0 && !d->reset_stuck && now >= d->reset_done_us) {
        d->reset_done_us = -1;
        cn_put(n, 0x2000, 0, 0);
        if (!d->reset_keeps_need)
            d->needs_reset = false;
        put_needs_reset(n);
    }
}

uint32_t written(CanNode *n, uint16_t index, uint8_t sub, int64_t now)
{
    if (index == 0x6010)
        preset(n, sub, int32_t(cn_get(n, 0x6010, sub)));
    if (index == 0x2100) {
        const int64_t command = cn_get(n, 0x2100, 0);
        if (command == 0x8000) {
            own(n)->reset_done_us = now + own(n)->reset_us;
            cn_put(n, 0x2000, 0, 1);
        } else if (command == 64) {
            cn_put(n, 0x1002, 0, cn_get(n, 0x1002, 0) & ~int64_t(kHomeRequired));
        }
    }
    return 0;
}

// A capture of count entries: entry i is 0x01020304 + i, most significant byte first.
void capture(CanNode *n, int32_t count)
{
    // The buffer is filled whole before its count says it holds the capture.
    std::vector<uint8_t> buffer(size_t(count) * 4, 0);
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t v = 0x01020304u + uint32_t(i);
        buffer[size_t(i) * 4] = uint8_t(v >> 24);
        buffer[size_t(i) * 4 + 1] = uint8_t(v >> 16);
        buffer[size_t(i) * 4 + 2] = uint8_t(v >> 8);
        buffer[size_t(i) * 4 + 3] = uint8_t(v);
    }
    cn_bytes(n, 0x2002, 4)->swap(buffer);
    cn_put(n, 0x2002, 3, count);
}

int32_t set(CanNode *n, const std::string &name, double value)
{
    if (name == "status")
        cn_put(n, 0x1002, 0, int64_t(value));
    else if ((name == "position1" || name == "position2") && std::fabs(value) <= 2147483648.0)
        preset(n, uint8_t(name[8] - '0'), int64_t(value));
    else if (name == "reference")
        set_condition(n, kReference, value != 0 ? kReference : 0);
    else if ((name == "channel1" || name == "channel2") && value >= 0 && value <= kChannelBits)
        set_condition(n, name == "channel1" ? kChannelBits << 6 : kChannelBits,
                      name == "channel1" ? uint32_t(value) << 6 : uint32_t(value));
    else if (name == "reset_stuck")
        own(n)->reset_stuck = value != 0;
    else if (name == "needs_reset" && value >= 0 && value <= 2) {
        // 1: until a reset has finished; 2: a reset finishes but leaves it set.
        own(n)->needs_reset = value != 0;
        own(n)->reset_keeps_need = value == 2;
        put_needs_reset(n);
    } else if (name == "home_required")
        set_status_bit(n, kHomeRequired, value != 0);
    else if (name == "capture" && value >= 0 && value <= kMaxCapture)
        capture(n, int32_t(value));
    else
        return SIM_BAD_ARGUMENT;
    return SIM_OK;
}

int32_t state(CanNode *n, const std::string &name, double *value)
{
    if (name == "status")
        *value = double(uint32_t(cn_get(n, 0x1002, 0)));
    else if (name == "command")
        *value = double(cn_get(n, 0x2100, 0));
    else if (name == "preset1" || name == "preset2")
        *value = double(int32_t(cn_get(n, 0x6010, uint8_t(name[6] - '0'))));
    else
        return SIM_BAD_ARGUMENT;
    return SIM_OK;
}

void destroy_own(CanNode *n)
{
    delete own(n);
}

const CnOps kOps{update, written, set, state, destroy_own};

void *make(World *w, const ScDevice &dev, std::string *)
{
    std::vector<CnObjectDef> d = {
        {0x6020, 1, 4, false, 0}, {0x6020, 2, 4, false, 0}, {0x6010, 1, 4, true, 0}, {0x6010, 2, 4, true, 0},
        {0x1002, 0, 4, false, 0}, {0x2100, 0, 2, true, 0},  {0x2000, 0, 1, false, 0}, {0x2002, 3, 4, false, 0},
        {0x2002, 4, 0, false, 0, uint32_t(kMaxCapture) * 4},
    };
    CnMaking made(cn_create(w, dev, d, &kOps, 0x26723001u, 0x00010000u));
    CanNode *n = made.get();
    n->own = new Dmi;
    own(n)->source = ps_make(w, dev);
    preset(n, 1, 0);
    preset(n, 2, 0);
    return made.release();
}

}  // namespace

const ModelKind kCanDmiKind = [] {
    ModelKind k;
    k.word = "CAN_DMI";
    k.carrier = MODEL_CAN_NODE;
    k.read_params = [](const toml::table &entry, ScDevice *device) { ps_read_params(entry, device); };
    k.check = ps_check;
    k.make = make;
    k.destroy = cn_destroy;
    return k;
}();
