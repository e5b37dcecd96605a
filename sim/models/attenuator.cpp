// The attenuator models: splitting the input into commands, carrying them out, and the echo,
// reply and closing lines of each kind (with the faults that spoil them).
#include "sim/models/attenuator.h"

#include <cstdlib>
#include <mutex>

#include "platform/clock.h"
#include "sim/setting_stamp.h"
#include "sim/sim_api.h"

namespace {

constexpr int32_t kMaxLevel = 10000;

struct Attenuator {
    std::mutex lock;
    int32_t kind = AT_QT300MX;
    int32_t position = 0;
    bool homed = false;
    int64_t moved_us = -1;  // when a move, a home or a setting last put it somewhere (program clock)
};

// "F" and "H" come without a line end; "S<level>" and anything else end at a CR or LF.
size_t command_length(void *, const std::string &pending)
{
    if (pending.empty())
        return 0;
    char first = pending[0];
    if (first == 'F' || first == 'H' || first == '\r' || first == '\n')
        return 1;
    size_t end = pending.find_first_of("\r\n");
    return end == std::string::npos ? 0 : end + 1;
}

// Carries out a command; the reply text, or "ERR" for one the device does not take.
std::string perform(Attenuator *a, const std::string &text)
{
    std::lock_guard<std::mutex> hold(a->lock);
    if (text == "F")
        return (a->kind == AT_QT300MX ? "Position: " : "Pos:") + std::to_string(a->position);
    if (text == "H") {
        a->position = 0;
        a->homed = true;
        a->moved_us = setting_stamp_us();
        return a->kind == AT_QT300MX ? "Position: 0" : "Done";
    }
    if (text.size() >= 2 && text.size() <= 6 && text[0] == 'S') {
        bool digits = true;
        for (size_t i = 1; i < text.size(); ++i)
            digits = digits && text[i] >= '0' && text[i] <= '9';
        long level = digits ? std::strtol(text.c_str() + 1, nullptr, 10) : -1;
        if (digits && level <= kMaxLevel) {
            a->position = int32_t(level);
            a->moved_us = setting_stamp_us();
            return (a->kind == AT_QT300MX ? "Position: " : "Pos:") + std::to_string(a->position);
        }
    }
    return "ERR";
}

std::string answer(void *state, const std::string &command, const SimFault *fault)
{
    auto *a = static_cast<Attenuator *>(state);
    std::string text = command.substr(0, command.find_first_of("\r\n"));
    if (text.empty())   // a lone line end: the kind-2 device shows its prompt again
        return a->kind == AT_QT300MX ? std::string() : std::string("\r\n>");
    int32_t kind = fault ? fault->kind : FAULT_NONE;
    std::string reply = kind == FAULT_NAK || kind == FAULT_CODE ? std::string("ERR") : perform(a, text);
    std::string echo = text;
    if (kind == FAULT_ECHO)
        echo[0] = '?';
    bool line_end = kind != FAULT_NO_LINE_END;
    if (a->kind == AT_QT300MX)
        return echo + "\r\n" + reply + "\r\n" + "OK" + (line_end ? "\r\n" : "");
    return echo + "\r\n\r\n" + reply + (line_end ? "\r\n>" : "");
}

int32_t set(void *state, const std::string &setting, double value)
{
    auto *a = static_cast<Attenuator *>(state);
    if (setting != "position" || value < 0 || value > kMaxLevel || value != double(int32_t(value)))
        return SIM_BAD_ARGUMENT;
    std::lock_guard<std::mutex> hold(a->lock);
    a->position = int32_t(value);
    a->moved_us = setting_stamp_us();
    return SIM_OK;
}

int32_t state_of(void *state, const std::string &name, double *value)
{
    auto *a = static_cast<Attenuator *>(state);
    std::lock_guard<std::mutex> hold(a->lock);
    if (name == "position")
        *value = a->position;
    else if (name == "homed")
        *value = a->homed ? 1 : 0;
    else if (name == "kind")
        *value = a->kind;
    else
        return SIM_BAD_ARGUMENT;
    return SIM_OK;
}

void destroy(void *state)
{
    delete static_cast<Attenuator *>(state);
}

}  // namespace

SerialModel at_model(int32_t kind)
{
    auto *a = new Attenuator;
    a->kind = kind == AT_QT300MX_B ? AT_QT300MX_B : AT_QT300MX;
    SerialModel m;
    m.state = a;
    m.command_length = command_length;
    m.answer = answer;
    m.set = set;
    m.state_of = state_of;
    m.destroy = destroy;
    return m;
}

namespace {

SerialModel make_qt300mx(World *, const ScDevice &)
{
    return at_model(AT_QT300MX);
}

SerialModel make_qt300mx_b(World *, const ScDevice &)
{
    return at_model(AT_QT300MX_B);
}

// An attenuator nobody has moved is not driven by the instrument: it answers nothing.
bool light(void *state, double *factor, int64_t *set_us)
{
    auto *a = static_cast<Attenuator *>(state);
    std::lock_guard<std::mutex> hold(a->lock);
    *factor = double(a->position) / kMaxLevel;
    *set_us = a->moved_us;
    return a->moved_us >= 0;
}

ModelKind attenuator_kind(const char *word, SerialModel (*make)(World *, const ScDevice &))
{
    ModelKind k;
    k.word = word;
    k.carrier = MODEL_SERIAL;
    k.make_serial = make;
    k.light = light;
    return k;
}

}  // namespace

const ModelKind kQt300mxKind = attenuator_kind("QT300MX", make_qt300mx);
const ModelKind kQt300mxBKind = attenuator_kind("QT300MX_B", make_qt300mx_b);
