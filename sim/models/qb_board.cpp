// The board model's line: where a request ends in the bytes received, its checks (a wrong LEN or
// checksum is refused), the answer's frame and the faults that spoil it, the reports sent without
// being asked, and what the board tells the world (light, PZT, trigger).
#include "sim/models/qb_board.h"

#include "platform/clock.h"
#include "sim/world.h"

namespace {

constexpr uint8_t kAck = 0xFF, kRefusal = 0xFE;
constexpr uint8_t kLargestLen = 127;
constexpr size_t kLargestBlock = 512;   // points a ramp-data frame may carry

uint8_t sum(const uint8_t *bytes, size_t count)
{
    uint32_t s = 0;
    for (size_t i = 0; i < count; ++i)
        s += bytes[i];
    return uint8_t(s & 0xFF);
}

const QbRow *row_of(const QbBoard *b, uint8_t code)
{
    const QbFamily *f = b->family;
    return code < f->count ? &f->rows[code] : nullptr;
}

bool is_ramp_data(const QbBoard *b, uint8_t len, uint8_t code)
{
    const QbRow *row = row_of(b, code);
    return row != nullptr && row->op == QO_RAMP_DATA && len == row->request_len;
}

size_t command_length(void *state, const std::string &pending)
{
    auto *b = static_cast<QbBoard *>(state);
    if (pending.empty())
        return 0;
    const auto *p = reinterpret_cast<const uint8_t *>(pending.data());
    const uint8_t len = p[0];
    if (len == 0 || len > kLargestLen)
        return 1;   // a byte that starts no frame
    if (pending.size() < 2)
        return 0;
    size_t whole = size_t(len) + 1;
    if (is_ramp_data(b, len, p[1])) {
        if (pending.size() < 4)
            return 0;
        size_t points = size_t((p[2] << 8) | p[3]);
        if (points <= kLargestBlock)
            whole = 6 + 2 * points;
    }
    return pending.size() >= whole ? whole : 0;
}

// A request's bytes as the set's table and its checksums say they must be.
bool well_formed(const QbBoard *b, const std::string &command, const QbRow **row)
{
    const auto *p = reinterpret_cast<const uint8_t *>(command.data());
    const size_t n = command.size();
    if (n < 3)
        return false;
    const uint8_t len = p[0];
    *row = row_of(b, p[1]);
    if (*row == nullptr || (*row)->op == QO_NONE || (*row)->op == QO_REPORT || (*row)->request_len != len)
        return false;
    if (is_ramp_data(b, len, p[1])) {
        if (n < 6 || p[4] != sum(p + 1, 3))
            return false;
        return p[n - 1] == sum(p + 5, n - 6);
    }
    return n == size_t(len) + 1 && p[len] == sum(p + 1, len - 1);
}

std::string refusal()
{
    return std::string{char(2), char(kRefusal), char(kRefusal)};
}

// The data byte a report of a code carries when a fault sends one.
uint8_t report_data(uint8_t code)
{
    if (code == 135)
        return 2;     // a function key of an HVT board
    if (code == 129)
        return 102;   // a function key of a TRU board
    return 1;
}

// Spoils a built answer as the fault says.
std::string spoil(std::string out, const SimFault &fault, uint8_t code)
{
    switch (fault.kind) {
    case FAULT_ECHO:
        out[1] = char(code + 1);
        out.back() = char(sum(reinterpret_cast<const uint8_t *>(out.data()) + 1, out.size() - 2));
        return out;
    case FAULT_CHECKSUM:
        out.back() = char(uint8_t(out.back()) + 1);
        return out;
    case FAULT_LENGTH: {
        const auto len = uint8_t(fault.value & 0xFF);
        if (len < 2 || len > kLargestLen) {
            out[0] = char(len);   // what follows cannot be framed
            return out;
        }
        std::string body = out.substr(1, out.size() - 2);
        body.resize(len - 1, '\0');
        return char(len) + body + char(sum(reinterpret_cast<const uint8_t *>(body.data()), body.size()));
    }
    case FAULT_REPORT: {
        const auto report = uint8_t(fault.value % 256);
        int64_t count = fault.value / 256 > 0 ? fault.value / 256 : 1;
        std::string first;
        for (int64_t i = 0; i < count; ++i)
            first += qb_frame(report, std::string(1, char(report_data(report))));
        return first + out;
    }
    default:
        return out;
    }
}

std::string answer(void *state, const std::string &command, const SimFault *fault)
{
    auto *b = static_cast<QbBoard *>(state);
    std::lock_guard<std::mutex> hold(b->lock);
    ++b->commands;
    const QbRow *row = nullptr;
    if (!well_formed(b, command, &row))
        return refusal();
    const int32_t kind = fault != nullptr ? fault->kind : FAULT_NONE;
    if (kind == FAULT_NAK)
        return refusal();
    if (kind == FAULT_CODE) {
        b->error = int32_t(fault->value & 0xFF);
        return refusal();
    }
    const auto *p = reinterpret_cast<const uint8_t *>(command.data());
    std::string data;
    if (!qb_perform(b, p[1], *row, p, command.size(), &data))
        return refusal();
    std::string out;
    if (row->reply_len == 0) {
        out = std::string{char(2), char(kAck), char(kAck)};
    } else {
        data.resize(row->reply_len - 2, '\0');
        out = qb_frame(p[1], data);
    }
    return fault != nullptr ? spoil(out, *fault, p[1]) : out;
}

std::string unasked(void *state)
{
    auto *b = static_cast<QbBoard *>(state);
    std::lock_guard<std::mutex> hold(b->lock);
    qb_update_moves(b, qb_now_us(b));
    if (b->reports.empty())
        return std::string();
    std::string out = b->reports.front();
    b->reports.pop_front();
    return out;
}

void destroy(void *state)
{
    delete static_cast<QbBoard *>(state);
}

bool light(void *state, double *factor, int64_t *set_us)
{
    auto *b = static_cast<QbBoard *>(state);
    std::lock_guard<std::mutex> hold(b->lock);
    if (!b->llc_set)
        return false;
    *set_us = b->llc_set_us;
    const QbFamily *f = b->family;
    // The program's level runs against the light: its lowest level is the brightest ("bright" sets
    // the range's minimum, a gain control darkens by raising it). The VOVE and TFX boards hold the top
    // minus the level, so their value is the light; the HVT and TRU boards hold the level itself.
    double v = f->light_inverted ? double(b->llc_raw) / f->light_top
                                 : double(f->light_top - 1 - b->llc_raw) / double(f->light_top - 1);
    *factor = v < 0 ? 0 : v > 1 ? 1 : v;
    return true;
}

bool pzt_nm_at(void *state, int64_t world_us, double *nm)
{
    auto *b = static_cast<QbBoard *>(state);
    std::lock_guard<std::mutex> hold(b->lock);
    if (!b->driven)
        return false;
    *nm = qb_pzt_nm_at(b, world_us);
    return true;
}

int64_t trigger_us(void *state)
{
    auto *b = static_cast<QbBoard *>(state);
    std::lock_guard<std::mutex> hold(b->lock);
    return b->trigger_us;
}

}  // namespace

int64_t qb_now_us(const QbBoard *b)
{
    return pl_clock_us() - b->origin_us;
}

std::string qb_frame(uint8_t cmd, const std::string &data)
{
    std::string body = char(cmd) + data;
    return char(uint8_t(body.size() + 1)) + body + char(sum(reinterpret_cast<const uint8_t *>(body.data()), body.size()));
}

SerialModel qb_model(const QbFamily &family, World *world)
{
    auto made = std::make_unique<QbBoard>();   // let go when memory runs out part-way
    QbBoard *b = made.get();
    const Scenario &sc = world->sc;
    const ScBoard &c = sc.board_state;
    b->family = &family;
    b->origin_us = world->start_us;
    b->cfg = c;
    b->pzt = sc.pzt;
    const int32_t lines = sc.camera.height + sc.camera.height * 3 / 32;   // as the frame grabber counts them
    b->line_us = sc.camera.frame_rate > 0 && lines > 0 ? 1e6 / (sc.camera.frame_rate * lines) : 0;
    b->serial = c.serial;
    b->system = c.system >= 0 ? c.system : sc.family;
    b->camera = c.camera;
    b->light = c.light >= 0 ? c.light : sc.light.type;
    b->board_type = c.board_type >= 0 ? c.board_type : family.board_type;
    b->date = c.date;
    b->sw_version = c.sw_version;
    b->error = c.error;
    b->power_check = c.power_check;
    b->pzt_check = c.pzt_check;
    b->diffuser = c.diffuser;
    b->triple_pzt = c.triple_pzt;
    b->triple_status = c.triple_status;
    b->triple_power = c.triple_power;
    b->adc[0] = c.adc_p12;
    b->adc[1] = c.adc_n15;
    b->adc[2] = c.adc_p15;
    b->adc[3] = c.adc_p200;
    b->expansion = c.expansion;
    b->pifoc_nm_per_count = c.pifoc_um * 1000.0 / 65536.0;
    qb_pifoc_readings(b, c);
    b->radius_slide = c.radius_slide;
    b->motors[0].at = b->motors[1].at = 1;
    b->pzt_on = family.pzt_power_switch ? 0 : 1;
    b->ostrel_source = ps_make(world, ScDevice{});
    qb_ostrel_set(b, 0);
    SerialModel m;
    m.state = made.release();
    m.command_length = command_length;
    m.answer = answer;
    m.unasked = unasked;
    m.set = qb_set;
    m.state_of = qb_state;
    m.destroy = destroy;
    return m;
}

ModelKind qb_kind(const QbFamily &family, SerialModel (*make)(World *, const ScDevice &))
{
    ModelKind k;
    k.word = family.word;
    k.carrier = MODEL_SERIAL;
    k.make_serial = make;
    k.light = light;
    k.pzt_nm_at = pzt_nm_at;
    k.trigger_us = trigger_us;
    return k;
}
