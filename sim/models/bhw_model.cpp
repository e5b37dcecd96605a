// The world's controller behind the motion wrapper library: axes driving the stage, homing,
// joysticks, reports, events, the closed-loop flags, the DMI channels and the CAN messages to pass on.
#include "sim/models/bhw_model.h"

#include <memory>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>

#include "sim/models/bhw_config.h"
#include "sim/models/pos_source.h"
#include "sim/scenario.h"
#include "sim/stage.h"
#include "sim/world.h"

namespace {

// Answers the motion library's calls by entry name, turning steps into positions of the simulated
// stage and back. bhw_call handles what concerns the whole controller, then passes names
// containing Dmi to dmi_call and the rest to axis_call. Apart from the init, library close and
// open entries, a call needs the handle of the latest open_comm. Nothing runs in the background: a
// motion's end is noticed when settle is next called, so code that reads an axis's motion flags,
// error or home state settles it first. bhw_set plants faults and readings that later calls show,
// and bhw_state reads the model back without a handle.
enum : int32_t {
    E_BUSY = 12, E_NO_HOME = 17, E_LIMIT = 18, E_KILL = 21, E_JOYSTICK = 22, E_NOT_OPEN = 256, E_NO_AXIS = 267,
};
// The wavelength is in mm, so this is 512 counts for each two wavelengths of travel: about 404,428
// counts per mm, or 2.47 nm a count.
constexpr double kDmiCountsPerMm = 512.0 / (2.0 * 632.992e-6);   // a helium-neon DMI's counts
constexpr uint32_t kDmiStatusGood = 0x106;   // reference and both channels' measurement signals
constexpr int64_t kHandleBase = 0x51580000;

// One axis as the controller sees it. Its count is (stage position - origin) * per_unit, so homing
// changes the count by moving origin, not the stage's own scale. A stage of -1 means the stage has
// no such axis: calls still answer, but nothing moves.
struct Axis {
    BhwAxisConf conf;
    int32_t stage = -1;
    double per_unit = 0;       // steps per stage unit (mm, or degree on R, P and T)
    double origin = 0;         // stage position of count 0
    bool homed = false;
    bool homing = false;
    bool moving = false;
    // What st_move returned for the last move; settle needs it to tell a move cut at the end of
    // the travel from one that merely finished near it.
    bool to_end = false;
    // Stays after the motion that caused it, until the next move or homing starts.
    int32_t error = 0;
    // 1: Move_BHW counts its steps from the origin and needs a home; 0: from where the axis
    // stands.
    int32_t mode = 0;
    bool joystick = false;
    bool report = false;
    double accel = 0, velocity = 0;   // as set; velocity 0: the stage's own speed
    bool loop_enabled = false;
};

}  // namespace

// The whole state behind the library. The axes outlive CloseComm_BHW, which is what lets open_comm
// carry homes over to the next open.
struct BhwModel {
    World *world = nullptr;
    FaultPlan faults;
    ModelLog log;
    int32_t inits = 0;
    bool open = false;
    int64_t handle = -1;
    int64_t opens = 0;
    std::string path;
    Axis axes[BHW_AXES];
    bool reports = false;
    bool home_never_ends = false, joystick_stuck = false, kill = false, no_value = false;
    // The index of the axis whose closed-loop amplifier reads as faulted; -1 for none.
    int32_t amp_fault = -1;
    // Added to the positions the library entries report, but not to the position bhw_state gives,
    // so the two differ by this much.
    double extra_steps = 0;
    // An event for GetEvent_BHW to give once, ahead of the real ones; 0 means none is planted.
    uint32_t forced_event = 0;
    double seen[BHW_AXES] = {};       // the counts at the last event read
    uint32_t dmi_status = kDmiStatusGood;
    PosSource dmi_source;            // the stage's Z as the DMI channels measure it
    double dmi_offset[2] = {};       // counts added so that a preset reads its value
    double dmi_preset[2] = {};
    uint32_t dmi_capture = 4;
    std::vector<double> captured;
    bool dmi_trigger = false, dmi_ready = false;
    bool align_view = false;
    bool can_registered = false;
    std::deque<SimBhwCan> can;
};

namespace {

int64_t now(const BhwModel *m)
{
    return w_now_us(m->world);
}

double stage_pos(const BhwModel *m, const Axis &a)
{
    // An axis without a stage stands at its origin, so its count is 0.
    return a.stage < 0 ? a.origin : st_position(m->world->stage, a.stage, now(m));
}

// A motion that has ended: a move cut at the end of the travel stands at a limit switch (an
// error); a homing makes the home switch's place count 0.
void settle(BhwModel *m, Axis &a)
{
    if (a.stage < 0 || !(a.moving || a.homing) || st_moving(m->world->stage, a.stage, now(m)))
        return;
    // The homing flag stays set, so the axis reads as busy and refuses moves; once the fault is
    // switched off, the next settle completes the homing.
    if (a.homing && m->home_never_ends)
        return;
    // Tested before the flags are cleared below, since moving tells whether the motion was a move
    // at all.
    if (a.moving && a.to_end && st_limit(m->world->stage, a.stage, now(m)) != 0)
        a.error = E_LIMIT;
    if (a.homing) {
        a.origin = stage_pos(m, a);
        a.homed = true;
    }
    a.moving = a.homing = false;
}

double count(BhwModel *m, Axis &a)
{
    settle(m, a);
    // Whole steps, so counts can be compared exactly with those in seen. With 1000 steps per mm
    // and an origin of 2 mm, a stage at 3.5 mm counts 1500.
    return std::round((stage_pos(m, a) - a.origin) * a.per_unit);
}

const char *stage_name(char label)
{
    switch (label) {
    case 'X': return "x";
    case 'Y': return "y";
    case 'Z': return "z";
    case 'R': return "roll";
    case 'P': return "pitch";
    case 'T': return "rotation";
    default: return "";
    }
}

bool rotary(char label)
{
    return label == 'R' || label == 'P' || label == 'T';
}

int32_t open_comm(BhwModel *m, SimBhwCall *c)
{
    // The file is read into a local table, so a bad file leaves the model's axes, path and handle
    // as they were.
    BhwAxisConf conf[BHW_AXES];
    int32_t line = 0;
    if (int32_t st = bhw_read_config(c->path ? c->path : "", conf, &line))
        return st;
    for (int32_t i = 0; i < BHW_AXES; ++i) {
        Axis a;
        a.conf = conf[i];
        if (conf[i].configured) {
            a.stage = st_find(m->world->stage, stage_name(conf[i].label));
            // The pitch is per inch or per turn: 25400 gives 1000 steps per mm, and on a rotary
            // axis 36000 gives 100 steps per degree.
            a.per_unit = rotary(conf[i].label) ? conf[i].pitch / 360.0 : conf[i].pitch / 25.4;
            // Until it is homed, an axis counts from where it stood when it was opened.
            a.origin = a.stage < 0 ? 0 : stage_pos(m, a);
            a.accel = conf[i].accel;
            a.velocity = conf[i].velocity;
            a.joystick = false;
        }
        // A controller that stays powered keeps its homes over a reopen of the same axes.
        const Axis &old = m->axes[i];
        // Only the origin and the home are carried over; mode, joystick, error and the set speeds
        // start afresh from the file and the defaults.
        if (m->opens > 0 && old.conf.configured && conf[i].configured && old.stage == a.stage && old.homed) {
            a.origin = old.origin;
            a.homed = true;
        }
        m->axes[i] = a;
        // Taken after the axis is stored, with its final origin, so that opening does not itself
        // show up as a position change.
        m->seen[i] = count(m, m->axes[i]);
    }
    // A null path cannot reach this line: it was read as an empty one, for which bhw_read_config
    // fails.
    m->path = c->path;
    m->open = true;
    // Each open gives a new handle, and bhw_call then refuses the earlier ones.
    m->handle = kHandleBase + (++m->opens);
    c->handle = m->handle;
    return 0;
}

// The axis a call names, or null with *st set.
Axis *axis_of(BhwModel *m, const SimBhwCall *c, int32_t *st)
{
    // An index the file did not configure is refused just like one out of range.
    if (c->axis < 0 || c->axis >= BHW_AXES || !m->axes[c->axis].conf.configured) {
        *st = E_NO_AXIS;
        return nullptr;
    }
    return &m->axes[c->axis];
}

int32_t move(BhwModel *m, Axis &a, double steps)
{
    // Comes before the checks so that a homing that has already ended does not refuse the move as
    // busy.
    settle(m, a);
    if (m->kill)
        return E_KILL;
    if (a.homing)
        return E_BUSY;
    if (a.joystick)
        return E_JOYSTICK;
    if (a.mode == 1 && !a.homed)
        return E_NO_HOME;
    // The move is accepted without effect; a pitch of 0 also stops here, before the divisions by
    // per_unit.
    if (a.stage < 0 || a.per_unit == 0)
        return 0;
    // With 1000 steps per mm, an origin of 2 mm and the stage at 3 mm, 1500 steps go to 3.5 mm in
    // mode 1 and to 4.5 mm in mode 0.
    const double target = a.mode == 1 ? a.origin + steps / a.per_unit : stage_pos(m, a) + steps / a.per_unit;
    const double speed = a.velocity > 0 ? a.velocity / a.per_unit : 0.0;
    a.error = 0;
    a.to_end = st_move(m->world->stage, a.stage, target, speed, now(m));
    a.moving = true;
    return 0;
}

int32_t find_home(BhwModel *m, Axis &a)
{
    settle(m, a);
    if (m->kill)
        return E_KILL;
    // With nothing to drive, the homing is complete at once.
    if (a.stage < 0) {
        a.homed = true;
        return 0;
    }
    const ScAxis conf = st_axis(m->world->stage, a.stage);
    a.error = 0;
    a.homed = false;
    a.homing = true;
    // Drives to the home switch, or to the low end of the travel when the axis has none. The new
    // origin is not set here but by settle, where the stage comes to rest.
    st_move(m->world->stage, a.stage, conf.has_home ? conf.home : conf.min, 0.0, now(m));
    return 0;
}

uint32_t axis_status(BhwModel *m, Axis &a)
{
    // The tests run from the strongest state down: the kill switch hides motion, motion hides an
    // old error, and an error hides the joystick.
    settle(m, a);
    if (m->kill)
        return 7;
    if (a.moving || a.homing)
        return 1;
    if (a.error)
        return 3;
    return a.joystick ? 6 : 2;
}

bool positions_changed(BhwModel *m)
{
    for (int32_t i = 0; i < BHW_AXES; ++i) {
        // A homing that ends inside count moves the origin, so it can register as a change too.
        if (m->axes[i].conf.configured && count(m, m->axes[i]) != m->seen[i])
            return true;
    }
    return false;
}

double dmi_raw(BhwModel *m)
{
    return std::round(ps_read_mm(&m->dmi_source) * kDmiCountsPerMm);
}

int32_t dmi_channel(const SimBhwCall *c)
{
    // The DMI calls use the axis field as a channel number, 1 or 2; the result indexes the offset
    // and preset arrays, and -1 means neither.
    return c->axis == 1 || c->axis == 2 ? c->axis - 1 : -1;
}

int32_t set_joystick(BhwModel *m, Axis *one, bool on)
{
    // A stuck joystick still reports success; the caller finds out only by reading the state back.
    if (m->joystick_stuck)
        return 0;
    for (Axis &a : m->axes) {
        // A null one means every configured axis. Otherwise axes are matched by address, so one
        // must point into this model's own array.
        if (a.conf.configured && (one == nullptr || one == &a)) {
            settle(m, a);
            a.joystick = on;
        }
    }
    return 0;
}

// The calls that need an axis.
int32_t axis_call(BhwModel *m, const std::string &e, SimBhwCall *c)
{
    int32_t st = 0;
    Axis *a = axis_of(m, c, &st);
    if (a == nullptr) {
        // Every name handled below must match this test, because its branch uses the axis pointer.
        // An unknown name that does not match goes on with a null pointer, meets no branch and
        // ends as SIM_BAD_ARGUMENT.
        if (e == "GetLabel_BHW" || e.rfind("Get", 0) == 0 || e.rfind("Set", 0) == 0 || e == "Move_BHW" ||
            e == "StopAxis_BHW" || e == "FindHome_BHW" || e.find("AxisJoystick") != std::string::npos)
            return st;
    }
    // The cast through uint8_t keeps a label above 127 from being sign-extended into a large word.
    if (e == "GetLabel_BHW") c->word = uint8_t(a->conf.label);
    else if (e == "GetNodeId_BHW") c->word = uint32_t(a->conf.node);
    else if (e == "GetPitch_BHW") c->out = a->conf.pitch;
    else if (e == "GetHomeType_BHW") c->word = uint32_t(a->conf.home_type);
    else if (e == "GetTravelZero_BHW") c->out = a->conf.zero;
    else if (e == "GetTravelMin_BHW") c->out = a->conf.min;
    else if (e == "GetTravelMax_BHW") c->out = a->conf.max;
    else if (e == "GetAcceleration_BHW") c->out = a->accel;
    else if (e == "GetVelocity_BHW") c->out = a->velocity;
    else if (e == "SetAcceleration_BHW") a->accel = c->value;
    else if (e == "SetVelocity_BHW") a->velocity = c->value;
    else if (e == "SetMoveMode_BHW") {
        if (c->flag != 0 && c->flag != 1)
            return E_NO_AXIS;
        a->mode = c->flag;
    } else if (e == "Move_BHW") return move(m, *a, c->value);
    else if (e == "StopAxis_BHW") {
        if (a->stage >= 0)
            st_stop(m->world->stage, a->stage, now(m));
        settle(m, *a);
        a->homing = false;
    } else if (e == "FindHome_BHW") return find_home(m, *a);
    else if (e == "GetHomeState_BHW") {
        settle(m, *a);
        c->word = a->homed ? 1 : 0;
    } else if (e == "GetAxisStatus_BHW") c->word = axis_status(m, *a);
    else if (e == "GetAxisError_BHW") {
        settle(m, *a);
        c->word = uint32_t(m->kill ? E_KILL : a->error);
    } else if (e == "GetPosition_BHW" || e == "GetActualPosition_BHW" || e == "GetCommandedPosition_BHW") {
        // The three position entries give the same count. With no_value set the call succeeds but
        // leaves the caller's out as it was.
        if (!m->no_value)
            c->out = count(m, *a) + m->extra_steps;
    } else if (e == "EnableAxisJoystick_BHW") return set_joystick(m, a, true);
    else if (e == "DisableAxisJoystick_BHW") return set_joystick(m, a, false);
    else if (e == "GetIsJoystickEnabled_BHW") c->word = a->joystick ? 1 : 0;
    else if (e == "SetPositionReport_BHW") a->report = c->flag != 0;
    else if (e == "GetSupportsExternalClosedLoop_BHW") c->word = a->conf.closed_loop ? 1 : 0;
    else if (e == "GetExternalClosedLoopEnabled_BHW") c->word = a->loop_enabled ? 1 : 0;
    else if (e == "SetExternalClosedLoopEnabled_BHW") {
        if (!a->conf.closed_loop)
            return E_NO_AXIS;
        a->loop_enabled = c->flag != 0;
    } else if (e == "GetExternalClosedLoopAmplifierFault_BHW") c->word = m->amp_fault == c->axis ? 1 : 0;
    else
        return SIM_BAD_ARGUMENT;
    return 0;
}

int32_t dmi_call(BhwModel *m, const std::string &e, SimBhwCall *c)
{
    if (e == "DmiReset_BHW") {
        // The offsets and the captured samples go, while the stored presets stay readable.
        m->dmi_offset[0] = m->dmi_offset[1] = 0;
        m->captured.clear();
        m->dmi_ready = false;
        return 0;
    }
    if (e == "GetDmiStatus_BHW") {
        c->word = m->dmi_status;
        return 0;
    }
    if (e == "GetDmiCaptureBufferSize_BHW") {
        c->word = uint32_t(m->captured.size());
        return 0;
    }
    if (e == "GetDmiCaptureBuffer_BHW") {
        // Copies no more than the caller has room for and puts the number copied back in count:
        // room for 10 with 4 captured gives 4. Without a values array, count becomes 0.
        const uint32_t n = std::min<uint32_t>(c->count, uint32_t(m->captured.size()));
        for (uint32_t i = 0; i < n && c->values; ++i)
            c->values[i] = m->captured[i];
        c->count = c->values ? n : 0;
        return 0;
    }
    if (e == "GetIsDmiBufferReady_BHW") {
        c->word = m->dmi_ready ? 1 : 0;
        return 0;
    }
    if (e == "SetDmiCaptureTrigger_BHW") {
        m->dmi_trigger = c->flag != 0;
        if (m->dmi_trigger) {
            // The capture is complete at once: dmi_capture copies of a single reading of the first
            // channel. Switching the trigger off leaves the samples and the ready flag alone.
            m->captured.assign(m->dmi_capture, dmi_raw(m) + m->dmi_offset[0]);
            m->dmi_ready = true;
        }
        return 0;
    }
    // From here on an entry needs a channel; the ones above ignore the axis field.
    const int32_t ch = dmi_channel(c);
    if (ch < 0)
        return E_NO_AXIS;
    if (e == "SetDmiPreset_BHW") {
        m->dmi_preset[ch] = c->value;
        // The offset makes the present place read as the preset: at a raw count of 1000 a preset
        // of 0 stores -1000, and raw 1500 then reads 500.
        m->dmi_offset[ch] = c->value - dmi_raw(m);
    } else if (e == "GetDmiPreset_BHW") c->out = m->dmi_preset[ch];
    else if (e == "GetDmiPosition_BHW") c->out = dmi_raw(m) + m->dmi_offset[ch];
    else
        return SIM_BAD_ARGUMENT;
    return 0;
}

}  // namespace

BhwModel *bhw_create(World *world)
{
    auto m = std::make_unique<BhwModel>();   // let go when memory runs out part-way
    m->world = world;
    m->dmi_source = ps_make(world, ScDevice{});
    // The caller owns the model from here and ends it with bhw_destroy; the pointers bhw_faults
    // and bhw_log give point into it and end with it.
    return m.release();
}

void bhw_destroy(BhwModel *model)
{
    delete model;
}

FaultPlan *bhw_faults(BhwModel *model)
{
    return &model->faults;
}

ModelLog *bhw_log(BhwModel *model)
{
    return &model->log;
}

int32_t bhw_call(BhwModel *m, const char *entry, SimBhwCall *c)
{
    const std::string e = entry;
    if (e == "InitBrenhollow_BHW") {
        ++m->inits;
        return 0;
    }
    if (e == "CloseBrenhollow_BHW")
        return 0;
    if (e == "OpenComm_BHW")
        return open_comm(m, c);
    // Closing leaves the handle value in place, so open has to be tested as well.
    if (!m->open || c->handle != m->handle)
        return E_NOT_OPEN;
    if (e == "CloseComm_BHW") {
        m->open = false;
        m->can_registered = false;
        return 0;
    }
    if (e == "GetConfigurationFile_BHW") {
        std::snprintf(c->text, sizeof c->text, "%s", m->path.c_str());
        return 0;
    }
    if (e == "Stop_BHW") {
        for (Axis &a : m->axes) {
            if (a.conf.configured && a.stage >= 0) {
                st_stop(m->world->stage, a.stage, now(m));
                settle(m, a);
                a.homing = false;
            }
        }
        return 0;
    }
    if (e == "GetStatus_BHW") {
        c->word = m->kill ? 7 : 2;
        return 0;
    }
    if (e == "GetError_BHW") {
        c->word = m->kill ? E_KILL : 0;
        return 0;
    }
    if (e == "GetEvent_BHW" || e == "HasEvent_BHW") {
        // A planted event comes first, then 1 for a changed position, and 2 stands for no event.
        uint32_t event = m->forced_event ? m->forced_event : positions_changed(m) ? 1 : 2;
        c->word = e == "HasEvent_BHW" ? (event != 2 ? 1 : 0) : event;
        // Only GetEvent_BHW uses the event up; HasEvent_BHW just looks, so asking repeatedly gives
        // the same answer while nothing changes.
        if (e == "GetEvent_BHW") {
            m->forced_event = 0;
            for (int32_t i = 0; i < BHW_AXES; ++i)
                m->seen[i] = m->axes[i].conf.configured ? count(m, m->axes[i]) : 0;
        }
        return 0;
    }
    if (e == "EnableJoystick_BHW")
        return set_joystick(m, nullptr, true);
    if (e == "DisableJoystick_BHW")
        return set_joystick(m, nullptr, false);
    if (e == "EnablePositionReports_BHW" || e == "DisablePositionReports_BHW") {
        // The first letter tells Enable from Disable.
        m->reports = e[0] == 'E';
        return 0;
    }
    if (e == "CheckForEStopEvent_BHW") {
        c->word = m->kill ? 1 : 0;
        return 0;
    }
    if (e == "RegisterCanEvents_BHW" || e == "UnregisterCanEvents_BHW") {
        m->can_registered = e[0] == 'R';
        return 0;
    }
    if (e == "SetAlignViewIndicator_BHW") {
        m->align_view = c->flag != 0;
        return 0;
    }
    if (e.find("Dmi") != std::string::npos)
        return dmi_call(m, e, c);
    return axis_call(m, e, c);
}

int32_t bhw_take_can(BhwModel *m, SimBhwCan *message)
{
    // Hands out one message a call, oldest first; 0 tells the caller that the queue is empty and
    // the message untouched.
    if (m->can.empty())
        return 0;
    *message = m->can.front();
    m->can.pop_front();
    return 1;
}

int32_t bhw_set(BhwModel *m, const std::string &s, double v)
{
    const bool on = v != 0;
    if (s == "home_never_ends") m->home_never_ends = on;
    else if (s == "joystick_stuck") m->joystick_stuck = on;
    else if (s == "kill_switch") m->kill = on;
    else if (s == "no_value") m->no_value = on;
    else if (s == "event") {
        // Setting 0 withdraws an event that is still waiting.
        if (v < 0 || v > 255)
            return SIM_BAD_ARGUMENT;
        m->forced_event = uint32_t(v);
    } else if (s == "extra_steps") {
        if (!std::isfinite(v))
            return SIM_BAD_ARGUMENT;
        m->extra_steps = v;
    } else if (s == "amp_fault") m->amp_fault = int32_t(v);
    else if (s == "dmi_status") {
        if (v < 0 || v > 4294967295.0)
            return SIM_BAD_ARGUMENT;
        m->dmi_status = uint32_t(v);
    } else if (s == "dmi_zero" || s == "dmi_noise") {
        if (!std::isfinite(v) || std::fabs(v) > 1e6 || (s == "dmi_noise" && v < 0))
            return SIM_BAD_ARGUMENT;
        (s == "dmi_zero" ? m->dmi_source.zero : m->dmi_source.noise) = v;
    } else if (s == "dmi_capture") {
        // Bounds the samples a trigger stores; a new size counts from the next trigger, and
        // samples already captured keep theirs.
        if (v < 0 || v > 100000)
            return SIM_BAD_ARGUMENT;
        m->dmi_capture = uint32_t(v);
    } else if (s == "pdo" || s == "emcy") {
        if (v < 0 || v > 4294967295.0)
            return SIM_BAD_ARGUMENT;
        SimBhwCan msg{};
        msg.kind = s == "pdo" ? 1 : 2;
        // The value given becomes both the identifier and v1. The rest is fixed, with data bytes
        // running from 1 to 8.
        msg.cob_id = msg.v1 = uint32_t(v);
        msg.value = 8;
        msg.v2 = 2;
        msg.v3 = 3;
        msg.error_register = 0x81;
        msg.flag = 1;
        for (uint8_t i = 0; i < 8; ++i)
            msg.data[i] = uint8_t(i + 1);
        m->can.push_back(msg);
    } else
        return SIM_BAD_ARGUMENT;
    return SIM_OK;
}

int32_t bhw_state(BhwModel *m, const std::string &n, double *v)
{
    auto indexed = [&n](const char *word, int32_t *i) {
        const size_t len = std::strlen(word);
        // Takes the word followed by exactly one digit from 0 to 5: "position3" gives 3, while
        // "position" and "position12" do not match. The upper digit has to agree with BHW_AXES,
        // since the result indexes the axes.
        if (n.size() != len + 1 || n.compare(0, len, word) != 0 || n[len] < '0' || n[len] > '5')
            return false;
        *i = n[len] - '0';
        return true;
    };
    int32_t i = 0;
    // Axes the file did not configure answer too, with their default values. The homed and moving
    // readings settle the axis first, so a motion that has ended is not shown as still running.
    if (n == "open") *v = m->open ? 1 : 0;
    else if (n == "inits") *v = m->inits;
    else if (n == "pos_reports") *v = m->reports ? 1 : 0;
    else if (n == "align_view") *v = m->align_view ? 1 : 0;
    else if (n == "can_registered") *v = m->can_registered ? 1 : 0;
    else if (n == "dmi_trigger") *v = m->dmi_trigger ? 1 : 0;
    else if (n == "dmi_preset1" || n == "dmi_preset2") *v = m->dmi_preset[n.back() - '1'];
    else if (indexed("position", &i)) *v = count(m, m->axes[i]);
    else if (indexed("homed", &i)) { settle(m, m->axes[i]); *v = m->axes[i].homed ? 1 : 0; }
    else if (indexed("mode", &i)) *v = m->axes[i].mode;
    else if (indexed("joystick", &i)) *v = m->axes[i].joystick ? 1 : 0;
    else if (indexed("velocity", &i)) *v = m->axes[i].velocity;
    else if (indexed("accel", &i)) *v = m->axes[i].accel;
    else if (indexed("moving", &i)) { settle(m, m->axes[i]); *v = m->axes[i].moving || m->axes[i].homing ? 1 : 0; }
    else if (indexed("report", &i)) *v = m->axes[i].report ? 1 : 0;
    else if (indexed("closed_loop", &i)) *v = m->axes[i].loop_enabled ? 1 : 0;
    else
        return SIM_BAD_ARGUMENT;
    return SIM_OK;
}
