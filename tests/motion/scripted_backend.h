// A scripted motion backend for tests of the generic motion layer: it takes the place of a
// controller in the motion function table, records every call it gets ("move 0 1.5", "status 8")
// and answers from its script (statuses, errors, step counts, failures per slot).
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "motion/mc_dispatch.h"
#include "motion/mc_record.h"

namespace scripted {

// One script drives one test: the slots put into the table by install() log to it and read their
// answers from it at call time, so a test may change a field between calls.
struct Script {
    std::vector<std::string> calls;
    // The key is the name the slot logs, such as "joy_on", not the table member enable_joystick.
    // An entry stays in force until the test removes it.
    std::map<std::string, int32_t> fail;        // slot name -> status it returns
    uint16_t status[8] = {2, 2, 2, 2, 2, 2, 4, 4};
    uint16_t error[8] = {};
    uint16_t controller_error = 0;
    int32_t counts[8] = {};
    uint32_t kind = MC_KIND_TESSIL;
    // Answered as it stands; it is not derived from the record, so a test with a different number
    // of letters in make_record() sets it itself.
    int32_t axes = 6;
    // Called before each status poll (e.g. to stop a moving axis after a few polls).
    std::function<void(Script &)> on_status;
};

// The slots capture nothing and find their script through this pointer. It is null until install()
// runs, and the script must outlive every call through the table.
inline Script *&current()
{
    static Script *s = nullptr;
    return s;
}

// Logs the call before looking up its failure, so a refused call is in the log too. With
// fail["stop"] = 5, record("stop", "%d", 2) logs "stop 2" and returns 5; a slot without an entry
// returns 0.
inline int32_t record(const char *slot, const char *format = "", ...)
{
    // Arguments longer than 95 characters are cut, not overrun.
    char args[96] = "";
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(args, sizeof args, format, ap);
    va_end(ap);
    Script &s = *current();
    s.calls.push_back(args[0] ? std::string(slot) + " " + args : std::string(slot));
    auto it = s.fail.find(slot);
    return it == s.fail.end() ? 0 : it->second;
}

// Fills the table with the scripted slots (the record's fields kept as a backend keeps them).
inline void install(Script *s)
{
    current() = s;
    mc_reset_backend(nullptr, nullptr);
    mc_dispatch_t &t = mc_dispatch;
    t.set_velocity = [](motionCtrlInfo *, uint16_t a, uint16_t v) { return record("velocity", "%d %d", a, v); };
    t.set_mode = [](motionCtrlInfo *m, uint16_t a, uint16_t mode) {
        int32_t st = record("mode", "%d %d", a, mode);
        // The record changes only on success. Index 8 stands for all axes and lies outside the
        // array, so such a call is only logged.
        if (st == 0 && a < 8)
            m->axis[a].mode = mode;
        return st;
    };
    t.enable_joystick = [](motionCtrlInfo *m, uint16_t a) {
        int32_t st = record("joy_on", "%d", a);
        // Only the all-axes call changes the record, mask and per-axis flags together; a call for
        // a single axis is just logged.
        if (st == 0 && a == 8) {
            m->joy_mask = MC_JOY_ALL;
            for (mc_axis_t &x : m->axis)
                x.joy_on = 1;
        }
        return st;
    };
    t.disable_joystick = [](motionCtrlInfo *m, uint16_t a) {
        int32_t st = record("joy_off", "%d", a);
        if (st == 0 && a == 8) {
            m->joy_mask = 0;
            for (mc_axis_t &x : m->axis)
                x.joy_on = 0;
        }
        return st;
    };
    t.queue_joystick = [](motionCtrlInfo *m, uint16_t a, int32_t op) {
        int32_t st = record("queue", "%d %d", a, op);
        // Operation 0 switches the joystick on, 1 off; higher ones are only logged.
        if (st == 0 && op < 2 && a < 8) {
            m->axis[a].joy_on = op == 0;
            // Keeps the mask in step with joy_on: from mask 5, axis 1 on gives 7, and off again
            // gives 5.
            m->joy_mask = uint8_t(op == 0 ? m->joy_mask | (1u << a) : m->joy_mask & ~(1u << a));
        }
        return st;
    };
    t.enable_pos_report = [](motionCtrlInfo *m) {
        int32_t st = record("report_on");
        m->pos_report = st == 0 ? 1 : m->pos_report;
        return st;
    };
    t.disable_pos_report = [](motionCtrlInfo *m) {
        int32_t st = record("report_off");
        m->pos_report = st == 0 ? 0 : m->pos_report;
        return st;
    };
    t.move = [](motionCtrlInfo *m, uint16_t a, float v) {
        int32_t st = record("move", "%d %g", a, double(v));
        // Only the flag is set. The script's counts stay as they are, so a test that expects a new
        // position sets it itself.
        if (st == 0)
            m->axis[a].moved = 1;
        return st;
    };
    t.stop = [](motionCtrlInfo *, uint16_t a) { return record("stop", "%d", a); };
    t.get_status = [](motionCtrlInfo *, uint16_t a, uint16_t *out) {
        Script &s = *current();
        // Runs before the answer is copied, so a status changed here is already seen by this same
        // poll.
        if (s.on_status)
            s.on_status(s);
        int32_t st = record("status", "%d", a);
        // For index 8 the caller's buffer must hold eight values, otherwise one. It is filled even
        // when the call returns a failure.
        if (a == 8)
            std::memcpy(out, s.status, sizeof s.status);
        else
            out[0] = s.status[a < 8 ? a : 0];
        return st;
    };
    t.get_error = [](motionCtrlInfo *, uint16_t a, uint16_t *out) {
        Script &s = *current();
        int32_t st = record("error", "%d", a);
        // Index 9 asks for the controller's own error, 8 for those of all axes.
        if (a == 9)
            out[0] = s.controller_error;
        else if (a == 8)
            std::memcpy(out, s.error, sizeof s.error);
        else
            out[0] = s.error[a];
        return st;
    };
    t.get_ipos = [](motionCtrlInfo *, uint16_t a, int32_t *out) {
        Script &s = *current();
        int32_t st = record("ipos", "%d", a);
        if (a == 8)
            std::memcpy(out, s.counts, sizeof s.counts);
        else
            out[0] = s.counts[a];
        return st;
    };
    t.home_state = [](motionCtrlInfo *m, uint16_t a, uint16_t *out) {
        int32_t st = record("home_state", "%d", a);
        *out = m->axis[a].home;
        return st;
    };
    t.home_multiple_axes = [](motionCtrlInfo *, const uint16_t *axes, uint16_t n, uint32_t option) {
        std::string list;
        // Axes 0 and 2 with option 1 are logged as "home_list 0,2 1".
        for (uint16_t i = 0; i < n; ++i)
            list += (i ? "," : "") + std::to_string(axes[i]);
        return record("home_list", "%s %u", list.c_str(), option);
    };
    t.find_home = [](motionCtrlInfo *, uint16_t a) { return record("find_home", "%d", a); };
    t.z_home = [](motionCtrlInfo *, uint32_t serial) { return record("z_home", "%u", serial); };
    t.delay_motion = [](motionCtrlInfo *, uint8_t hold) { return record("delay", "%d", hold); };
    t.cancel_delayed_motion = [](motionCtrlInfo *) { return record("cancel"); };
    t.get_supports_external_closed_loop = [](motionCtrlInfo *, uint16_t a, uint8_t *out) {
        *out = 0;
        return record("supports", "%d", a);
    };
    t.set_external_closed_loop_enabled = [](motionCtrlInfo *, uint16_t a, uint8_t on) {
        return record("closed_loop", "%d %d", a, on);
    };
    t.get_type = []() { return current()->kind; };
    t.get_num_axes = []() { return current()->axes; };
}

// The calls recorded since the last look, one per line.
inline std::string take(Script &s)
{
    std::string text;
    for (const std::string &c : s.calls)
        text += c + "\n";
    s.calls.clear();
    return text;
}

// A record of the letters given (one axis each, in order), every axis homed, in relative mode,
// with its joystick off, 1000 steps per unit, travel -2..2.
inline void make_record(motionCtrlInfo *m, const char *letters)
{
    std::memset(m, 0, sizeof *m);
    m->handle = 3;
    m->kind = MC_KIND_TESSIL;
    m->settle_ms = 0;
    m->joy_stack_index = m->pos_stack_index = -1;
    uint16_t *index[] = {&m->x_axis, &m->y_axis, &m->z_axis, &m->r_axis, &m->p_axis,
                         &m->t_axis, &m->A_axis, &m->a_axis, &m->B_axis, &m->b_axis};
    // After the memset these would be 0, a valid index, and each absent axis would pass for the
    // first one.
    for (uint16_t *i : index)
        *i = MC_AXIS_NOT_FOUND;
    // Same order as the index array above, since a letter's place here selects the pointer there;
    // change both together.
    const char *names = "XYZRPTAaBb";
    for (uint16_t i = 0; letters[i] && i < 8; ++i) {
        mc_axis_t &a = m->axis[i];
        a.label = letters[i];
        a.exists = 1;
        a.steps = 1000;
        a.pitch = 1.0f;
        a.microsteps = 1;
        a.mult = 16;
        a.home = 1;
        a.home_type = 1;
        a.min = -2.0f;
        a.max = 2.0f;
        a.position = MC_EMPTY_STEPS;
        // For "XZ", x_axis becomes 0 and z_axis 1, while y_axis stays not found. A letter outside
        // the list still gets its axis but no index, and a repeated letter points to its last
        // axis.
        if (const char *at = std::strchr(names, letters[i]))
            *index[at - names] = i;
    }
}

}  // namespace scripted
