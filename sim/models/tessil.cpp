// The Tessil motion controller model: command frames checked and answered, axes driving the world's
// stage, homing against its switches, the lines it sends on its own, and its faults and settings.
#include "sim/models/tessil.h"

#include <memory>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <vector>

#include "sim/models/tessil_params.h"
#include "sim/scenario.h"
#include "sim/sim_api.h"
#include "sim/stage.h"
#include "sim/world.h"

namespace {

// Axis arguments run from 0 to kAxes - 1 and kAll is the next number up, so the two change
// together. state_of reads the axis from one digit, so kAxes must not exceed 10.
constexpr int32_t kAxes = 6;
constexpr int32_t kAll = 6;
constexpr int64_t kReportPeriodUs = 500000;
// The ZH argument that makes the present position count 0; larger arguments give positive counts.
constexpr int64_t kHomeCentre = 0x7FFFFF;
constexpr int32_t kErrLimit = 18, kErrNoHome = 17, kErrKill = 21, kErrJoystick = 22, kErrStalled = 99;

// The model's own record of what an axis is doing. It lags the stage: a finished move stays Moving
// or Homing until settle looks at it.
enum class Motion { Idle, Moving, Homing };

// Counts are not stored but worked out from the stage position, origin and steps, so homing
// renumbers an axis by changing origin alone. An axis with stage -1 never leaves Idle.
struct Axis {
    int32_t stage = -1;        // the stage axis it drives, -1 none
    int32_t mult = 16;
    double steps = 0;          // steps per stage unit
    // Stays 0 for an axis without a stage axis, so check stage before dividing by it.
    double origin = 0;         // the stage position of count 0
    bool homed = false;
    int32_t mode = 0;          // 0 relative, 1 absolute
    bool joystick = false;
    int32_t velocity = 0;      // velocity register; 0: the stage's own speed
    Motion motion = Motion::Idle;
    bool to_end = false;       // the present move's target lay beyond the travel
    bool stalled = false;
    int32_t error = 0;         // of the last move
    bool refused = false;      // the last move was refused (error says why)
    // Set when a homing ends, or at once when it cannot start. unasked sends the answer and clears
    // it; a new move or ST drops it.
    bool home_due = false;     // the answer to FH is to be sent
    int64_t home_after_us = 0; // not before this time (the controller's least home time)
    bool home_silent = false;  // this FH is never answered
    int32_t home_result = 1;
};

// answer, unasked, set and state_of each take the lock and hold it throughout. The helpers below
// expect it held and must not take it again, as the mutex is not recursive. The world is borrowed,
// not owned.
struct Tessil {
    std::mutex lock;
    World *world = nullptr;
    Axis axes[kAxes];
    int32_t z = -1;            // the controller axis that drives the stage's z
    int32_t firmware[2] = {2, 3};
    std::string config = "default";
    int32_t version[2] = {0, 0};
    bool crlf = false;
    // How many more commands get an "XX 1" line ahead of their answer.
    int64_t unexpected = 0;
    bool kill = false;
    bool home_silent = false;
    int64_t home_time_us = 0;  // an FH is answered no sooner than this after the command
    // One-shot: the next move this axis would otherwise start stalls instead, and the field
    // returns to -1.
    int32_t stall_axis = -1;
    bool reports = false;
    int64_t next_report_us = 0;
    std::string queued;        // lines to send at the next tick
};

// Keeps the low six bits of the byte sum and adds 64, so the result lies between 64 and 127 and
// can never be a carriage return or line feed. For "RP", 82 + 80 = 162, 162 & 63 = 34, and 34 + 64
// = 98, which is 'b'.
char checksum(const std::string &text)
{
    uint32_t sum = 0;
    for (unsigned char c : text)
        sum += c;
    return char(((sum % 256) & 63) + 64);
}

std::string line(const Tessil *t, const std::string &text)
{
    return text + checksum(text) + (t->crlf ? "\r\n" : "\r");
}

int64_t now_us(const Tessil *t)
{
    return w_now_us(t->world);
}

Stage *stage(const Tessil *t)
{
    return t->world->stage;
}

double position(const Tessil *t, const Axis &a)
{
    return st_position(stage(t), a.stage, now_us(t));
}

// With origin 2, 100 steps per unit and the stage at 2.5, the count is 50. An axis without a stage
// axis reads 0.
int64_t count(const Tessil *t, const Axis &a)
{
    return a.stage < 0 ? 0 : std::llround((position(t, a) - a.origin) * a.steps);
}

// A motion that has ended: a move at a limit switch is an error, a homing is answered.
void settle(Tessil *t, Axis &a)
{
    // The Idle test comes first and so keeps stage -1 from reaching the stage calls. It also makes
    // repeated calls harmless: an ended motion is dealt with once.
    if (a.motion == Motion::Idle || st_moving(stage(t), a.stage, now_us(t)))
        return;
    // Both conditions are needed: a move whose target lay within the travel is no error even if it
    // ends on a switch.
    if (a.motion == Motion::Moving && a.to_end && st_limit(stage(t), a.stage, now_us(t)) != 0)
        a.error = kErrLimit;
    if (a.motion == Motion::Homing) {
        ScAxis conf = st_axis(stage(t), a.stage);
        // A result of 0, from a missing switch or an injected code, leaves the axis unhomed with
        // its old origin. Otherwise the switch position becomes count 0.
        if (conf.has_home && a.home_result != 0) {
            a.origin = conf.home;
            a.homed = true;
        }
        a.home_due = !a.home_silent;
    }
    a.motion = Motion::Idle;
}

// The order of the tests is the priority. A stall or refusal hides a motion still running, while
// an ordinary error shows only once the axis is idle. A refused axis reports 5 even with its
// joystick on.
int32_t status(Tessil *t, Axis &a)
{
    if (a.stage < 0)
        return 4;
    settle(t, a);
    if (t->kill)
        return 7;
    if (a.stalled)
        return 3;
    if (a.refused)
        return 5;
    if (a.motion != Motion::Idle)
        return 1;
    if (a.error)
        return 3;
    return a.joystick ? 6 : 2;
}

int32_t error(const Axis &a)
{
    return a.stalled ? kErrStalled : a.error;
}

// The axes an axis argument names: one, or every axis (6).
std::vector<int32_t> axes_of(int64_t axis)
{
    // Stays empty for any other number, which perform turns into a NAK. A missing argument arrives
    // as -1 and ends the same way.
    std::vector<int32_t> list;
    if (axis == kAll) {
        for (int32_t i = 0; i < kAxes; ++i)
            list.push_back(i);
    } else if (axis >= 0 && axis < kAxes) {
        list.push_back(int32_t(axis));
    }
    return list;
}

void new_move(Axis &a)
{
    a.error = 0;
    a.refused = false;
    a.stalled = false;
    a.home_due = false;
}

// Returns nothing because MV is acknowledged even when the axis cannot move; the host learns of a
// refusal or stall through RS and RE.
void move(Tessil *t, int32_t i, int64_t steps)
{
    Axis &a = t->axes[i];
    if (a.stage < 0)
        return;
    // Must come before the checks below: a homing that has just ended sets homed here, and an
    // absolute move depends on it.
    settle(t, a);
    new_move(a);
    if (t->kill)
        return;
    if (a.joystick || (a.mode == 1 && !a.homed)) {
        a.refused = true;
        a.error = a.joystick ? kErrJoystick : kErrNoHome;
        return;
    }
    if (t->stall_axis == i) {
        t->stall_axis = -1;
        st_stop(stage(t), a.stage, now_us(t));
        a.stalled = true;
        return;
    }
    // With 100 steps per unit, 250 steps means 2.5 units: an absolute move with origin 10 goes to
    // 12.5, a relative one from 3 goes to 5.5.
    const double target = a.mode == 1 ? a.origin + double(steps) / a.steps : position(t, a) + double(steps) / a.steps;
    // The register is scaled to steps, then to stage units. With mult 16 the factor is 8e6 /
    // 524288, about 15.26, so a velocity of 1000 gives about 15259 steps, or 152.6 units at 100
    // steps per unit. Zero or a negative register passes 0.
    const double speed = a.velocity > 0 ? a.velocity * 8e6 / (double(a.mult) * 32768.0) / a.steps : 0.0;
    a.to_end = st_move(stage(t), a.stage, target, speed, now_us(t));
    a.motion = Motion::Moving;
}

// Only starts the homing. settle notices its end and unasked sends the FH line, so the
// acknowledgement goes out well apart from the result.
void find_home(Tessil *t, int32_t i, bool silent, const SimFault *fault)
{
    Axis &a = t->axes[i];
    new_move(a);
    a.home_silent = silent || t->home_silent;
    a.home_result = 1;
    a.home_after_us = now_us(t) + t->home_time_us;
    // Nothing will move, so settle would never raise the answer; it is marked due here with result
    // 0 and still waits for home_after_us.
    if (a.stage < 0 || t->kill) {
        a.home_result = 0;
        a.home_due = !a.home_silent;
        return;
    }
    const ScAxis conf = st_axis(stage(t), a.stage);
    if (!conf.has_home)
        a.home_result = 0;   // no switch: the axis runs to its lower end and gives up there
    if (fault && fault->kind == FAULT_CODE)
        a.home_result = int32_t(fault->value);
    // Until settle sees the homing end, absolute moves are refused for want of a home.
    a.homed = false;
    st_move(stage(t), a.stage, conf.has_home ? conf.home : conf.min, 0.0, now_us(t));
    a.motion = Motion::Homing;
}

std::string counts_line(Tessil *t, const char *code)
{
    std::string text = code;
    for (Axis &a : t->axes)
        text += " " + std::to_string(count(t, a));
    return text;
}

// Carries out a command; false for one the controller does not take (NAK). *reply: the reply line's
// text, empty for a command that has none.
bool perform(Tessil *t, const std::string &body, const SimFault *fault, std::string *reply)
{
    std::istringstream in(body);
    std::string code;
    in >> code;
    std::vector<int64_t> args;
    for (std::string word; in >> word;) {
        char *end = nullptr;
        long long v = std::strtoll(word.c_str(), &end, 10);
        if (code == "FK")
            break;   // a label, not numbers
        // The whole word must be a number: "12x" or "abc" makes the command a NAK before anything
        // is carried out.
        if (end == word.c_str() || *end != '\0')
            return false;
        args.push_back(v);
    }
    // A missing argument reads as -1, just like one sent as -1, so commands for which that matters
    // check the range or args.size().
    auto arg = [&](size_t i) { return i < args.size() ? args[i] : int64_t(-1); };
    const int64_t fault_code = fault && fault->kind == FAULT_CODE ? fault->value : -1;
    if (code == "RS") {
        std::string text = "RS";
        for (Axis &a : t->axes)
            text += " " + std::to_string(status(t, a));
        *reply = text + (t->kill ? " 7" : " 2");
    } else if (code == "RE") {
        std::string text = "RE";
        for (Axis &a : t->axes) {
            // Without this, a move that has just run into its limit would still report 0.
            settle(t, a);
            text += " " + std::to_string(error(a));
        }
        *reply = text + " " + std::to_string(fault_code >= 0 ? fault_code : t->kill ? kErrKill : 0);
    } else if (code == "RP") {
        *reply = counts_line(t, "RP");
    } else if (code == "RR") {
        *reply = "RR " + std::to_string(t->firmware[0]) + " " + std::to_string(t->firmware[1]);
    } else if (code == "RC") {
        *reply = "RC " + t->config + " " + std::to_string(t->version[0]) + " " + std::to_string(t->version[1]);
    } else if (code == "HS" || code == "GC") {
        if (arg(0) < 0 || arg(0) >= kAxes)
            return false;
        const Axis &a = t->axes[arg(0)];
        *reply = code + " " + std::to_string(arg(0)) + " " + std::to_string(code == "HS" ? int(a.homed) : int(a.stage >= 0));
    } else if (code == "MV") {
        // The exact count matters: with the steps missing, arg(1) would be -1 and the axis would
        // move one step back.
        if (args.size() != 2 || arg(0) < 0 || arg(0) >= kAxes)
            return false;
        move(t, int32_t(arg(0)), arg(1));
    } else if (code == "FH") {
        if (arg(0) < 0 || arg(0) >= kAxes)
            return false;
        find_home(t, int32_t(arg(0)), fault && fault->kind == FAULT_DROP, fault);
    } else if (code == "ZH") {
        if (args.size() != 1)
            return false;
        // The answer when there is no z axis, when it is still moving, or when it is not on a
        // limit switch.
        int32_t result = kErrLimit;
        if (t->z >= 0) {
            Axis &a = t->axes[t->z];
            settle(t, a);
            if (fault_code < 0 && a.motion == Motion::Idle && st_limit(stage(t), a.stage, now_us(t)) != 0) {
                // Shifts origin so that the present position reads arg - kHomeCentre. With 50
                // steps per unit and an argument 100 above the centre, origin lands 2 units below
                // the position and the count becomes 100.
                a.origin = position(t, a) - double(arg(0) - kHomeCentre) / a.steps;
                a.homed = true;
                a.error = 0;
                result = 0;
            }
        }
        *reply = "ZH " + std::to_string(fault_code >= 0 ? fault_code : result);
    } else if (code == "ST" || code == "JE" || code == "JD" || code == "MM" || code == "AR" || code == "AA" ||
               code == "AS" || code == "AP") {
        // AA, AS and AP have their axis checked here and then change nothing.
        std::vector<int32_t> list = axes_of(arg(0));
        if (list.empty())
            return false;
        for (int32_t i : list) {
            Axis &a = t->axes[i];
            if (code == "ST" && a.stage >= 0) {
                // Settling first keeps the outcome of a motion that had already ended. One still
                // running is set Idle directly, so settle never takes the stop for an arrival and
                // an interrupted homing leaves the axis unhomed.
                settle(t, a);
                st_stop(stage(t), a.stage, now_us(t));
                a.motion = Motion::Idle;
                a.home_due = false;
            } else if (code == "JE" || code == "JD") {
                settle(t, a);
                if (a.motion == Motion::Idle)
                    new_move(a);   // the joystick takes over from whatever the last move left
                a.joystick = code == "JE" && a.stage >= 0;
            } else if (code == "MM") {
                a.mode = arg(1) == 1 ? 1 : 0;
            } else if (code == "AR") {
                a.velocity = int32_t(arg(1));
            }
        }
    } else if (code == "PE") {
        t->reports = true;
        t->next_report_us = now_us(t) + kReportPeriodUs;
    } else if (code == "PD") {
        t->reports = false;
    } else if (code != "FE" && code != "FD" && code != "FK") {
        return false;
    }
    return true;
}

// Returns 0 while no whole command has arrived; otherwise the length includes the line feed, which
// answer relies on when it cuts off the last character.
size_t command_length(void *, const std::string &pending)
{
    size_t end = pending.find('\n');
    return end == std::string::npos ? 0 : end + 1;
}

std::string answer(void *state, const std::string &command, const SimFault *fault)
{
    auto *t = static_cast<Tessil *>(state);
    std::lock_guard<std::mutex> hold(t->lock);
    std::string text = command.substr(0, command.size() - 1);   // without the line feed
    std::string out;
    if (t->unexpected > 0) {
        --t->unexpected;
        out += line(t, "XX 1");
    }
    const bool refused = fault && fault->kind == FAULT_NAK;
    std::string body = text.empty() ? std::string() : text.substr(0, text.size() - 1);
    std::string reply;
    // The order matters: the empty test protects back(), and perform comes last so that a bad
    // checksum or an injected NAK changes no axis. "RPb" passes, as 'b' is the checksum of "RP".
    if (text.empty() || text.back() != checksum(body) || refused || !perform(t, body, fault, &reply)) {
        out += line(t, std::string(1, '\x15'));
    } else {
        if (fault && fault->kind == FAULT_ECHO)
            out += line(t, body);
        out += line(t, std::string(1, '\x06'));
        if (!reply.empty())
            out += line(t, reply);
    }
    if (fault && fault->kind == FAULT_NO_LINE_END) {
        // Strips only the end of the whole answer; line ends between its lines remain.
        while (!out.empty() && (out.back() == '\r' || out.back() == '\n'))
            out.pop_back();
    }
    return out;
}

std::string unasked(void *state)
{
    auto *t = static_cast<Tessil *>(state);
    std::lock_guard<std::mutex> hold(t->lock);
    std::string out;
    // Swapping empties the queue, so each line goes out once, ahead of homing answers and the
    // periodic report.
    out.swap(t->queued);
    for (int32_t i = 0; i < kAxes; ++i) {
        Axis &a = t->axes[i];
        if (a.stage < 0)
            continue;
        settle(t, a);
        if (a.home_due && now_us(t) >= a.home_after_us) {
            a.home_due = false;
            out += line(t, "FH " + std::to_string(i) + " " + std::to_string(a.home_result));
        }
    }
    const int64_t now = now_us(t);
    if (t->reports && now >= t->next_report_us) {
        out += line(t, counts_line(t, "RP"));
        // Counted from now rather than from the missed time, so a late tick sends one report and
        // not a burst to catch up.
        t->next_report_us = now + kReportPeriodUs;
    }
    return out;
}

int32_t set(void *state, const std::string &setting, double value)
{
    auto *t = static_cast<Tessil *>(state);
    std::lock_guard<std::mutex> hold(t->lock);
    const int64_t n = int64_t(value);
    if (value != double(n) || n < -1)
        return SIM_BAD_ARGUMENT;
    // Sends at most 1000 lines, and none for 0 or -1. The text is built once when the setting is
    // made, so repeated RP lines all carry the counts of that moment.
    auto repeat = [&](const std::string &text) {
        for (int64_t i = 0; i < n && i < 1000; ++i)
            t->queued += line(t, text);
    };
    if (setting == "crlf")
        t->crlf = n != 0;
    else if (setting == "unexpected")
        t->unexpected = n;
    else if (setting == "send_ep")
        repeat("EP");
    else if (setting == "send_el")
        repeat("EL");
    else if (setting == "send_rp")
        repeat(counts_line(t, "RP"));
    else if (setting == "send_rf")
        t->queued += line(t, "RF " + std::to_string(n));
    else if (setting == "stall" && n < kAxes)
        t->stall_axis = int32_t(n);
    else if (setting == "kill_switch")
        t->kill = n != 0;
    else if (setting == "home_silent")
        t->home_silent = n != 0;
    else if (setting == "home_time" && n >= 0)
        t->home_time_us = n * 1000;
    else if (setting == "firmware_major" && n >= 0)
        t->firmware[0] = int32_t(n);
    else if (setting == "firmware_minor" && n >= 0)
        t->firmware[1] = int32_t(n);
    else if (setting == "config_major" && n >= 0)
        t->version[0] = int32_t(n);
    else if (setting == "config_minor" && n >= 0)
        t->version[1] = int32_t(n);
    else
        return SIM_BAD_ARGUMENT;
    return SIM_OK;
}

int32_t state_of(void *state, const std::string &name, double *value)
{
    auto *t = static_cast<Tessil *>(state);
    std::lock_guard<std::mutex> hold(t->lock);
    if (name == "pos_report") {
        *value = t->reports ? 1 : 0;
        return SIM_OK;
    }
    // Apart from pos_report, a name is a word and one axis digit, as in "count2".
    if (name.size() < 2 || name.back() < '0' || name.back() >= '0' + kAxes)
        return SIM_BAD_ARGUMENT;
    Axis &a = t->axes[name.back() - '0'];
    const std::string what = name.substr(0, name.size() - 1);
    if (a.stage >= 0)
        settle(t, a);
    if (what == "count")
        *value = double(count(t, a));
    else if (what == "position")
        *value = a.stage < 0 ? 0.0 : position(t, a);
    else if (what == "homed")
        *value = a.homed ? 1 : 0;
    else if (what == "mode")
        *value = a.mode;
    else if (what == "joystick")
        *value = a.joystick ? 1 : 0;
    else if (what == "velocity")
        *value = a.velocity;
    else if (what == "moving")
        *value = a.motion != Motion::Idle ? 1 : 0;
    else
        return SIM_BAD_ARGUMENT;
    return SIM_OK;
}

void destroy(void *state)
{
    delete static_cast<Tessil *>(state);
}

SerialModel make(World *world, const ScDevice &device)
{
    auto made = std::make_unique<Tessil>();   // let go when memory runs out part-way
    Tessil *t = made.get();
    t->world = world;
    const TessilParams p = tessil_params_of(device);
    t->firmware[0] = p.firmware[0];
    t->firmware[1] = p.firmware[1];
    t->config = p.config_name;
    t->version[0] = p.config_version[0];
    t->version[1] = p.config_version[1];
    // Axes listed beyond the sixth are ignored, and one whose stage axis is not found keeps its
    // defaults and reports status 4.
    for (size_t i = 0; i < p.axes.size() && i < size_t(kAxes); ++i) {
        Axis &a = t->axes[i];
        a.stage = st_find(world->stage, p.axes[i].stage_axis);
        if (a.stage < 0)
            continue;
        const ScAxis conf = st_axis(world->stage, a.stage);
        a.mult = p.axes[i].mult;
        a.steps = conf.steps;
        a.homed = p.homed;
        // An axis that starts homed reads 0 at its home switch, or at stage position 0 if it has
        // none; an unhomed one reads 0 wherever it starts.
        a.origin = p.homed ? (conf.has_home ? conf.home : 0.0) : conf.position;
        if (conf.name == "z")
            t->z = int32_t(i);
    }
    SerialModel m;
    // Ownership passes to the serial model here, and destroy is what deletes the object.
    m.state = made.release();
    m.command_length = command_length;
    m.answer = answer;
    m.unasked = unasked;
    m.set = set;
    m.state_of = state_of;
    m.destroy = destroy;
    return m;
}

ModelKind tessil_kind()
{
    ModelKind k;
    k.word = "Tessil";
    k.carrier = MODEL_SERIAL;
    k.read_params = tessil_read_params;
    k.check = tessil_check;
    k.make_serial = make;
    return k;
}

}  // namespace

const ModelKind kTessilKind = tessil_kind();
