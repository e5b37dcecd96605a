// The position-reading StepNet nodes on the CAN bus: a StepNet drive's encoder and a Renishaw
// laser encoder behind a StepNet node. Each counts the stage axis it reads (sim/models/pos_source.h)
// with its own constants: the drive counts_per_mm (a setting, 1000 unless set), the laser 64 counts
// a wavelength of its double pass. Objects: 0x2190 status (bits 0x80 and 0x20 are errors), 0x2194
// control (the bit of value 4 held resets the node: the count becomes 0 and, unless "errors_stay",
// the error bits clear), 0x2240 position (a write presets the count to that value; refused while
// the reset bit is held).
//
// Settings: "status" (the status word), "errors_stay" 0/1, "position" (the count now), and the
// drive's "counts_per_mm". States: "position", "control", "resets", "status".
#include <cmath>

#include "sim/models/can_kinds.h"
#include "sim/models/can_node.h"
#include "sim/models/pos_source.h"
#include "sim/scenario.h"
#include "sim/world.h"

namespace {

constexpr uint16_t kStatus = 0x2190, kControl = 0x2194, kPosition = 0x2240;
constexpr int64_t kErrorBits = 0xA0, kResetBit = 0x04;
// A write the node cannot take in its present state (the count while it resets).
constexpr uint32_t kAbortDeviceState = 0x08000022;
constexpr double kWavelengthMm = 632.992e-6;
constexpr double kRenishawCountsPerMm = 64.0 / (2.0 * kWavelengthMm);
constexpr double kStepnetCountsPerMm = 1000.0;

struct Encoder {
    PosSource source;
    double counts_per_mm = kStepnetCountsPerMm;
    bool fixed_scale = false;     // the laser's scale is its wavelength's
    int64_t raw = 0;              // the axis in counts at the last update
    int64_t offset = 0;           // counts added so that a preset reads its value
    bool resetting = false;
    bool errors_stay = false;
    int64_t resets = 0;
};

Encoder *own(CanNode *n)
{
    return static_cast<Encoder *>(n->own);
}

// The count as the node's 32-bit counter holds it.
int64_t counter(int64_t value)
{
    return int32_t(uint32_t(uint64_t(value)));
}

void update(CanNode *n, int64_t)
{
    Encoder *e = own(n);
    e->raw = std::llround(ps_read_mm(&e->source) * e->counts_per_mm);
    cn_put(n, kPosition, 0, counter(e->raw + e->offset));
}

uint32_t written(CanNode *n, uint16_t index, uint8_t, int64_t)
{
    Encoder *e = own(n);
    if (index == kPosition) {
        if (e->resetting)
            return kAbortDeviceState;
        e->offset = counter(cn_get(n, kPosition, 0)) - e->raw;
    } else if (index == kControl) {
        const bool reset = (cn_get(n, kControl, 0) & kResetBit) != 0;
        if (reset && !e->resetting) {
            ++e->resets;
            e->offset = -e->raw;
            cn_put(n, kPosition, 0, 0);
            if (!e->errors_stay)
                cn_put(n, kStatus, 0, cn_get(n, kStatus, 0) & ~kErrorBits);
        }
        e->resetting = reset;
    }
    return 0;
}

int32_t set(CanNode *n, const std::string &name, double value)
{
    Encoder *e = own(n);
    if (name == "status" && value >= 0 && value <= 0xFFFF)
        cn_put(n, kStatus, 0, int64_t(value));
    else if (name == "errors_stay")
        e->errors_stay = value != 0;
    else if (name == "position" && std::fabs(value) <= 2147483648.0) {
        update(n, 0);
        e->offset = int64_t(value) - e->raw;
        cn_put(n, kPosition, 0, counter(e->raw + e->offset));
    } else if (name == "counts_per_mm" && !e->fixed_scale && value > 0 && value <= 1e9)
        e->counts_per_mm = value;
    else
        return SIM_BAD_ARGUMENT;
    return SIM_OK;
}

int32_t state(CanNode *n, const std::string &name, double *value)
{
    Encoder *e = own(n);
    if (name == "position") {
        update(n, 0);
        *value = double(int32_t(cn_get(n, kPosition, 0)));
    } else if (name == "control")
        *value = double(cn_get(n, kControl, 0));
    else if (name == "resets")
        *value = double(e->resets);
    else if (name == "status")
        *value = double(cn_get(n, kStatus, 0));
    else
        return SIM_BAD_ARGUMENT;
    return SIM_OK;
}

void destroy_own(CanNode *n)
{
    delete own(n);
}

const CnOps kOps{update, written, set, state, destroy_own};

CanNode *make_encoder(World *w, const ScDevice &dev, uint32_t product, bool laser)
{
    std::vector<CnObjectDef> d = {
        {kStatus, 0, 2, false, 0},
        {kControl, 0, 2, true, 0},
        {kPosition, 0, 4, true, 0},
    };
    CnMaking made(cn_create(w, dev, d, &kOps, product, 0x00010000u));
    CanNode *n = made.get();
    auto e_made = std::make_unique<Encoder>();
    Encoder *e = e_made.get();
    e->source = ps_make(w, dev);
    if (laser) {
        e->counts_per_mm = kRenishawCountsPerMm;
        e->fixed_scale = true;
    }
    n->own = e_made.release();
    // The count starts at 0 where the axis stands now.
    update(n, 0);
    e->offset = -e->raw;
    update(n, 0);
    return made.release();
}

void *make_stepnet(World *w, const ScDevice &dev, std::string *)
{
    return make_encoder(w, dev, 0x00005354u, false);
}

void *make_renishaw(World *w, const ScDevice &dev, std::string *)
{
    return make_encoder(w, dev, 0x00005257u, true);
}

ModelKind kind(const char *word, void *(*make)(World *, const ScDevice &, std::string *))
{
    ModelKind k;
    k.word = word;
    k.carrier = MODEL_CAN_NODE;
    k.read_params = [](const toml::table &entry, ScDevice *device) { ps_read_params(entry, device); };
    k.check = ps_check;
    k.make = make;
    k.destroy = cn_destroy;
    return k;
}

}  // namespace

const ModelKind kCanStepnetKind = kind("CAN_STEPNET", make_stepnet);
const ModelKind kCanRenishawKind = kind("CAN_RENISHAW", make_renishaw);
