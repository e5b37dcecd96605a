// The serial position instruments: each reads its stage axis and answers its commands as the
// instrument would. Settings: "zero" (mm), "noise" (mm); HDX "status" (the status word),
// "offset" (counts added, the 32-bit counter wrapping), "long_reply" (characters of every reply
// from now, 0: normal); Metronics "inches" (0 or 1), "non_ascii" (1: a byte 0xB0 in the reply),
// "long_reply"; Heid "long_reply".
#include "sim/models/pos_displays.h"

#include <memory>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>

#include "sim/models/pos_source.h"
#include "sim/scenario.h"
#include "sim/sim_api.h"

namespace {

// Three serial position displays share one state and one set of callbacks, and the kind chosen at
// creation selects the behaviour. Received bytes go through command_length, which cuts off one
// command, and then answer, which passes it to the formatter of that kind. Each formatter takes a
// fresh reading from the position source, so replies follow the moving axis. Answers, settings and
// state queries take the same lock; command_length goes without it because it reads only the kind,
// which stays fixed after creation.
enum Kind { HDX, HEID, METRONICS };

constexpr double kWavelengthMm = 632.991528e-6;
constexpr double kHdxCountsPerWave = 256.0;
constexpr uint32_t kHdxGood = 0x300;
constexpr uint32_t kHdxOverflow = 0x40;

struct Display {
    std::mutex lock;
    Kind kind = HDX;
    PosSource source;
    uint32_t status = kHdxGood;
    int64_t offset = 0;          // counts added to the HDX counter
    // Kept in the instrument's own reading, after its zero is taken off, so changing "zero" later
    // still shifts the count.
    double reset_mm = 0;         // where "*RST" set the HDX counter to 0
    int32_t long_reply = 0;
    bool inches = false;
    bool non_ascii = false;
    int64_t resets = 0;
    int64_t clears = 0;
};

std::string line_end(const SimFault *fault, const char *end)
{
    return fault && fault->kind == FAULT_NO_LINE_END ? std::string() : std::string(end);
}

// Blanks go in front and a longer reply is never cut: "768" at length 10 gets seven blanks. The
// line end is added afterwards and not counted.
std::string padded(std::string reply, int32_t length)
{
    if (length > 0 && int32_t(reply.size()) < length)
        reply.insert(0, size_t(length) - reply.size(), ' ');
    return reply;
}

// One millimetre is about 404429 counts. The sum is made in 64 bits and then cut to its low 32, so
// a count of 2147483648 reads as -2147483648.
int32_t hdx_count(Display *d)
{
    const double mm = ps_read_mm(&d->source) - d->reset_mm;
    const int64_t counts = std::llround(mm / kWavelengthMm * kHdxCountsPerWave) + d->offset;
    return int32_t(uint32_t(uint64_t(counts)));
}

std::string hdx_answer(Display *d, const std::string &text, const SimFault *fault)
{
    if (text == "*CLS") {
        ++d->clears;
        return "";
    }
    if (text == "*RST") {
        ++d->resets;
        d->reset_mm = ps_read_mm(&d->source);
        d->offset = 0;
        return "";
    }
    if (text == "WR 1,A,#H8") {
        // Clears the overflow bit alone: 0x340 becomes 0x300, and a bit set through "status"
        // stays.
        d->status &= ~kHdxOverflow;
        return "";
    }
    if (text == "R? 1,M")
        return padded(std::to_string(hdx_count(d)), d->long_reply) + line_end(fault, "\n");
    if (text == "R? 1,G")
        return padded(std::to_string(d->status), d->long_reply) + line_end(fault, "\n");
    return "";
}

std::string heid_answer(Display *d, const SimFault *fault)
{
    const double mm = ps_read_mm(&d->source);
    char text[64];
    // The sign has its own column and comes from the unrounded value: -1.5 gives "-    1.500", and
    // -0.0001 still shows a minus before 0.000.
    std::snprintf(text, sizeof text, "%c%9.3f", mm < 0 ? '-' : '+', std::fabs(mm));
    return padded(text, d->long_reply) + line_end(fault, "\r\n");
}

std::string metronics_answer(Display *d, const SimFault *fault)
{
    double value = ps_read_mm(&d->source);
    if (d->inches)
        value /= 25.4;
    char text[64];
    std::snprintf(text, sizeof text, "%c%8.4f %s", value < 0 ? '-' : '+', std::fabs(value), d->inches ? "in" : "mm");
    std::string reply = padded(text, d->long_reply);
    if (d->non_ascii)
        reply.insert(1, 1, '\xB0');
    return reply + line_end(fault, "\r\n");
}

// Returns 0 while no whole command has arrived. A Metronics command ends at either character, so
// "KEY 1\r\n" is cut into "KEY 1\r" and a lone "\n", which gets no reply.
size_t command_length(void *state, const std::string &pending)
{
    auto *d = static_cast<Display *>(state);
    if (pending.empty())
        return 0;
    if (d->kind == HEID)
        return 1;
    const size_t end = pending.find_first_of(d->kind == HDX ? "\n" : "\r\n");
    return end == std::string::npos ? 0 : end + 1;
}

std::string answer(void *state, const std::string &command, const SimFault *fault)
{
    auto *d = static_cast<Display *>(state);
    std::lock_guard<std::mutex> hold(d->lock);
    // Drops the line end, so a carriage return before the HDX newline does no harm. The Heid poll
    // is compared with the raw command instead.
    const std::string text = command.substr(0, command.find_first_of("\r\n"));
    switch (d->kind) {
    case HDX:
        return hdx_answer(d, text, fault);
    case HEID:
        return command == "\x02" ? heid_answer(d, fault) : std::string();
    case METRONICS:
        return text == "KEY 1" ? metronics_answer(d, fault) : std::string();
    }
    return "";
}

// A known setting with a value out of range falls through the chain to the bad-argument result and
// changes nothing.
int32_t set(void *state, const std::string &setting, double value)
{
    auto *d = static_cast<Display *>(state);
    std::lock_guard<std::mutex> hold(d->lock);
    if (setting == "zero")
        d->source.zero = value;
    else if (setting == "noise" && value >= 0)
        d->source.noise = value;
    else if (setting == "long_reply" && value >= 0 && value <= 1000)
        d->long_reply = int32_t(value);
    else if (d->kind == HDX && setting == "status" && value >= 0 && value <= 0xFFFF)
        d->status = uint32_t(value);
    else if (d->kind == HDX && setting == "offset" && std::fabs(value) <= 9e15)
        d->offset = int64_t(value);
    else if (d->kind == METRONICS && setting == "inches")
        d->inches = value != 0;
    else if (d->kind == METRONICS && setting == "non_ascii")
        d->non_ascii = value != 0;
    else
        return SIM_BAD_ARGUMENT;
    return SIM_OK;
}

// With noise set, asking for "position" or "count" draws from the generator, so two queries differ
// and the later replies shift in the sequence.
int32_t state_of(void *state, const std::string &name, double *value)
{
    auto *d = static_cast<Display *>(state);
    std::lock_guard<std::mutex> hold(d->lock);
    if (name == "position")
        *value = ps_read_mm(&d->source);
    else if (d->kind == HDX && name == "count")
        *value = hdx_count(d);
    else if (d->kind == HDX && name == "status")
        *value = d->status;
    else if (d->kind == HDX && name == "resets")
        *value = double(d->resets);
    else if (d->kind == HDX && name == "clears")
        *value = double(d->clears);
    else
        return SIM_BAD_ARGUMENT;
    return SIM_OK;
}

void destroy(void *state)
{
    delete static_cast<Display *>(state);
}

SerialModel make_display(Kind kind, World *world, const ScDevice &device)
{
    auto d = std::make_unique<Display>();   // let go when memory runs out part-way
    d->kind = kind;
    d->source = ps_make(world, device);
    d->reset_mm = 0;
    SerialModel m;
    // Ownership passes to the serial model here; from now on destroy must free the state.
    m.state = d.release();
    m.command_length = command_length;
    m.answer = answer;
    m.set = set;
    m.state_of = state_of;
    m.destroy = destroy;
    return m;
}

SerialModel make_hdx(World *w, const ScDevice &d) { return make_display(HDX, w, d); }
SerialModel make_heid(World *w, const ScDevice &d) { return make_display(HEID, w, d); }
SerialModel make_metronics(World *w, const ScDevice &d) { return make_display(METRONICS, w, d); }

// Needed because ps_read_params takes a third parameter, and its default does not count in a
// function pointer's type.
void read_params(const toml::table &entry, ScDevice *device)
{
    ps_read_params(entry, device);
}

ModelKind display_kind(const char *word, SerialModel (*make)(World *, const ScDevice &))
{
    ModelKind k;
    k.word = word;
    k.carrier = MODEL_SERIAL;
    k.read_params = read_params;
    k.check = ps_check;
    k.make_serial = make;
    return k;
}

}  // namespace

// Filled by a call at start-up, so initialisers of globals in other source files cannot rely on
// these.
const ModelKind kHdxKind = display_kind("HDX", make_hdx);
const ModelKind kHeidKind = display_kind("Heid", make_heid);
const ModelKind kMetronicsKind = display_kind("METRONICS", make_metronics);
