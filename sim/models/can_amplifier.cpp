// A servo amplifier on the CAN bus (a CiA-402 drive) that closes the position loop of one axis of the
// world's stage: its status word (fault, target reached once the axis stands within the position
// window), status register (a fault of its own at bit 19), control word (a rising fault-reset bit
// clears a fault that a reset can clear), actual position, position window, following error and the
// maker's closed-loop switch. Every write it takes goes into its log as "0x21D6 := 2".
#include "sim/models/can_kinds.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "sim/models/can_node.h"
#include "sim/scenario.h"
#include "sim/scenario_fields.h"
#include "sim/stage.h"
#include "sim/world.h"

using namespace sc_fields;

namespace {

// The drive's objects (subindex 0) and bits, as the drive profile and the maker number them.
constexpr uint16_t kStatusWord = 0x6041;
constexpr uint16_t kStatusRegister = 0x1002;
constexpr uint16_t kControlWord = 0x6040;
constexpr uint16_t kActualPosition = 0x6063;
constexpr uint16_t kPositionWindow = 0x6067;
constexpr uint16_t kFollowingError = 0x60F4;
constexpr uint16_t kLoopSwitch = 0x21D6;
constexpr int64_t kFaultBit = 0x0008;
constexpr int64_t kTargetReachedBit = 0x0400;
constexpr int64_t kOperationEnabled = 0x0027;       // ready, switched on, operation enabled
constexpr int64_t kRegisterFaultBit = 0x80000;
constexpr int64_t kFaultResetBit = 0x0080;
constexpr int64_t kEnableOperation = 0x000F;        // the control word a running drive holds
constexpr int64_t kDefaultWindow = 20;              // counts
constexpr double kCountsPerUnit = 10000;            // where the stage axis gives no steps

// How long a fault lasts.
constexpr int32_t FAULT_NONE = 0, FAULT_CLEARABLE = 1, FAULT_LASTING = 2;

struct AmpParams {
    std::string axis;   // the stage axis it holds
};

struct Amp {
    int32_t axis = -1;
    double counts_per_unit = kCountsPerUnit;
    double zero = 0;                 // the stage position of actual position 0
    int32_t fault = FAULT_NONE;      // status word bit 3
    int32_t register_fault = FAULT_NONE;   // status register bit 19
    int32_t fault_on_move = FAULT_NONE;    // a fault that comes once the axis next moves
    int64_t fault_on_move_us = 0;          // when it was set (world time)
    int64_t following_error = 0;     // counts, while the axis stands
    int64_t control = kEnableOperation;    // the control word before the last write
};

Amp *own(CanNode *n)
{
    return static_cast<Amp *>(n->own);
}

Stage *stage_of(CanNode *n)
{
    return n->world->stage;
}

bool stands(CanNode *n, int64_t now)
{
    return own(n)->axis < 0 || !st_moving(stage_of(n), own(n)->axis, now);
}

// Whether the axis began a run at or after a world time: a move that began and ended between two
// reads of the drive counts as much as one a read sees under way.
bool ran_since(CanNode *n, int64_t since_us)
{
    const Stage *stage = stage_of(n);
    std::lock_guard<std::mutex> hold(stage->lock);
    const StageAxis &axis = stage->axes[size_t(own(n)->axis)];
    if (axis.from_us >= since_us && axis.to != axis.from)
        return true;
    for (const StageRun &run : axis.past)
        if (run.from_us >= since_us && run.to != run.from)
            return true;
    return false;
}

void update(CanNode *n, int64_t now)
{
    Amp *a = own(n);
    const int64_t window = cn_get(n, kPositionWindow, 0);
    const bool standing = stands(n, now);
    if (a->fault_on_move != FAULT_NONE && a->axis >= 0 && (!standing || ran_since(n, a->fault_on_move_us))) {
        a->fault = a->fault_on_move;
        a->fault_on_move = FAULT_NONE;
    }
    int64_t word = kOperationEnabled;
    if (a->fault != FAULT_NONE)
        word |= kFaultBit;
    if (standing && std::llabs(a->following_error) <= window)
        word |= kTargetReachedBit;
    cn_put(n, kStatusWord, 0, word);
    cn_put(n, kStatusRegister, 0, a->register_fault != FAULT_NONE ? kRegisterFaultBit : 0);
    cn_put(n, kFollowingError, 0, standing ? a->following_error : 0);
    if (a->axis >= 0)
        cn_put(n, kActualPosition, 0,
               std::llround((st_position(stage_of(n), a->axis, now) - a->zero) * a->counts_per_unit));
}

uint32_t written(CanNode *n, uint16_t index, uint8_t sub, int64_t now)
{
    Amp *a = own(n);
    const int64_t value = cn_get(n, index, sub);
    char text[48];
    std::snprintf(text, sizeof text, "0x%04X := %lld", unsigned(index), static_cast<long long>(value));
    ml_add(&n->log, text);
    if (index == kControlWord) {
        // The drive resets its fault on the rising edge of the reset bit only.
        if ((value & kFaultResetBit) != 0 && (a->control & kFaultResetBit) == 0) {
            if (a->fault == FAULT_CLEARABLE)
                a->fault = FAULT_NONE;
            if (a->register_fault == FAULT_CLEARABLE)
                a->register_fault = FAULT_NONE;
        }
        a->control = value;
    } else if (index == kActualPosition && a->axis >= 0) {
        // Setting the actual position moves its zero, not the axis.
        a->zero = st_position(stage_of(n), a->axis, now) - double(int32_t(value)) / a->counts_per_unit;
    }
    update(n, now);
    return 0;
}

bool fault_value(double value, int32_t *out)
{
    if (value != double(FAULT_NONE) && value != double(FAULT_CLEARABLE) && value != double(FAULT_LASTING))
        return false;
    *out = int32_t(value);
    return true;
}

int32_t set(CanNode *n, const std::string &name, double value)
{
    Amp *a = own(n);
    const int64_t now = w_now_us(n->world);
    if (name == "fault") {   // 0 none, 1 one that a reset clears, 2 one it does not
        if (!fault_value(value, &a->fault))
            return SIM_BAD_ARGUMENT;
    } else if (name == "fault_on_move") {   // as "fault", once the axis next moves
        if (!fault_value(value, &a->fault_on_move))
            return SIM_BAD_ARGUMENT;
        a->fault_on_move_us = now;
    } else if (name == "register_fault") {
        if (!fault_value(value, &a->register_fault))
            return SIM_BAD_ARGUMENT;
    } else if (name == "window") {
        cn_put(n, kPositionWindow, 0, int64_t(value));
    } else if (name == "following_error") {
        a->following_error = int64_t(value);
    } else {
        return SIM_BAD_ARGUMENT;
    }
    update(n, now);
    return SIM_OK;
}

int32_t state(CanNode *n, const std::string &name, double *value)
{
    update(n, w_now_us(n->world));
    if (name == "loop")
        *value = double(cn_get(n, kLoopSwitch, 0));
    else if (name == "control")
        *value = double(cn_get(n, kControlWord, 0));
    else if (name == "status_word")
        *value = double(cn_get(n, kStatusWord, 0));
    else if (name == "status_register")
        *value = double(uint32_t(cn_get(n, kStatusRegister, 0)));
    else if (name == "position")
        *value = double(int32_t(cn_get(n, kActualPosition, 0)));
    else
        return SIM_BAD_ARGUMENT;
    return SIM_OK;
}

void destroy_own(CanNode *n)
{
    delete own(n);
}

const CnOps kOps{update, written, set, state, destroy_own};

void read_params(const toml::table &entry, ScDevice *device)
{
    auto p = std::make_shared<AmpParams>();
    read_fields(entry, "devices", device_fields({{"axis", F_TEXT, &p->axis, 0, 0}}));
    if (p->axis.empty())
        fail(entry, "device CAN_AMP needs the 'axis' of the stage it holds");
    device->params = p;
}

const AmpParams &params_of(const ScDevice &device)
{
    return *static_cast<const AmpParams *>(device.params.get());
}

bool check(const Scenario &sc, const ScDevice &device, std::string *cause)
{
    for (const ScAxis &a : sc.stage.axes) {
        if (a.name == params_of(device).axis)
            return true;
    }
    *cause = "device CAN_AMP holds stage axis '" + params_of(device).axis + "', which the stage does not have";
    return false;
}

void *make(World *w, const ScDevice &dev, std::string *)
{
    const std::vector<CnObjectDef> d = {
        {kStatusWord, 0, 2, false, kOperationEnabled | kTargetReachedBit},
        {kStatusRegister, 0, 4, false, 0},
        {kControlWord, 0, 2, true, kEnableOperation},
        {kActualPosition, 0, 4, true, 0},
        {kPositionWindow, 0, 4, true, kDefaultWindow},
        {kFollowingError, 0, 4, false, 0},
        {kLoopSwitch, 0, 2, true, 0},
    };
    CnMaking n(cn_create(w, dev, d, &kOps, 0x00000402u, 0x00010000u));
    auto a = std::make_unique<Amp>();
    a->axis = st_find(w->stage, params_of(dev).axis);
    if (a->axis >= 0) {
        const ScAxis conf = st_axis(w->stage, a->axis);
        if (conf.steps > 0)
            a->counts_per_unit = conf.steps;
        a->zero = st_position(w->stage, a->axis, w_now_us(w));
    }
    n->own = a.release();
    return n.release();
}

}  // namespace

const ModelKind kCanAmpKind = [] {
    ModelKind k;
    k.word = "CAN_AMP";
    k.carrier = MODEL_CAN_NODE;
    k.read_params = read_params;
    k.check = check;
    k.make = make;
    k.destroy = cn_destroy;
    return k;
}();
