// The wave-monitor model: its commands, its laser, its status words and calibration, and its sweeps
// on the frame clock.
#include "sim/models/wave_monitor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>

#include "sim/scenario.h"
#include "sim/scenario_fields.h"
#include "sim/sim_api.h"
#include "sim/world.h"

using namespace sc_fields;

namespace {

constexpr char ACK = 0x06, NAK = 0x15;
constexpr char kStatusAnswered[] = "<- RS?";   // the log's note of a "RS?" answer leaving late

struct WmParams {
    bool calibrated = true;
    bool cal_block = true;
    bool buckets_240 = false;
    bool laser_on = true;
    int64_t laser_delay_ms = 2000;
    int32_t start_frames = 2;
    double step_nm = -1;          // -1: a quarter fringe of the scenario's wavelength
    double step_range = 419.6;    // the tuning range per bucket of "RR=" at which a bucket steps step_nm
    double system_gain = 1.0;
    double max_range = 100000;    // 10^6 units, so 10^11
    double min_rate = 0;
    double max_rate = 1000000;
    int64_t cal_age_s = 3600;
    int64_t status1 = 1, status2 = 0, status7 = 0;
};

struct WaveMonitor {
    std::mutex lock;
    World *world = nullptr;
    WmParams p;
    double frame_us = 33333.3;
    // laser
    bool laser_on = true;
    bool laser_target = true;
    int64_t laser_switch_us = 0;    // world time the laser reaches its target
    // standing faults
    bool laser_stuck = false;
    uint32_t error_flags = 0;
    bool not_calibrated = false;
    bool mode_hop = false;
    bool invalid_sweep = false;
    bool endless_sweep = false;
    int32_t sweep_cut = 0;            // buckets every sweep stops short of its request
    // sweep
    int32_t rr_buckets = 0;          // from "RR="
    int64_t rr_range = 0;
    int32_t buckets = 0;              // of the sweep that runs or ran
    int64_t sweep_start_us = -1;      // world time of bucket 0
    int64_t trigger_us = -1;          // world time the last sweep was asked for: the grab's frame 0
    int64_t sweep_start_frame = -1;
    double sweep_step_nm = 0;          // the phase step per bucket of that sweep
    bool aborted = false;
    int64_t acq_start_frame = 0;
    int64_t sweeps = 0;
    double cal_value = 0;
    double scale = 0;
    // A monitor slow to answer "RS?": the answers owed, in order, each with the world time it goes out.
    std::string device;               // "COMn": the log its answers are noted in
    int64_t status_us = 0;            // how long a "RS?" answer takes; 0: at once
    struct Owed {
        int64_t due_us;
        std::string bytes;
        bool status;                  // the answer to a "RS?"
    };
    std::deque<Owed> owed;
};

int64_t now_us(const WaveMonitor *m)
{
    return w_now_us(m->world);
}

int64_t frame_at(const WaveMonitor *m, int64_t us)
{
    return int64_t(std::floor(double(us) / m->frame_us));
}

void settle_laser(WaveMonitor *m)
{
    if (!m->laser_stuck && m->laser_on != m->laser_target && now_us(m) >= m->laser_switch_us)
        m->laser_on = m->laser_target;
}

bool sweep_running(const WaveMonitor *m, int64_t us)
{
    if (m->sweep_start_us < 0 || m->aborted)
        return false;
    if (m->endless_sweep)
        return true;
    const int32_t lasts = std::max(m->buckets - m->sweep_cut, 1);
    return us < m->sweep_start_us + int64_t(std::llround(lasts * m->frame_us));
}

std::string le32(uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = char((v >> (8 * i)) & 0xFF);
    return s;
}

uint32_t f32bits(double v)
{
    float f = float(v);
    uint32_t b = 0;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

uint32_t flags_of(WaveMonitor *m)
{
    uint32_t f = m->error_flags;
    if (m->p.calibrated && !m->not_calibrated)
        f |= 1u;
    if (m->laser_on)
        f |= 1u << 15;
    if (m->p.cal_block)
        f |= 1u << 30;
    if (m->p.buckets_240)
        f |= 1u << 31;
    if (m->sweeps > 0 && !sweep_running(m, now_us(m))) {
        if (m->mode_hop)
            f |= 1u << 1;
        if (!m->invalid_sweep && !m->mode_hop)
            f |= 1u << 29;
    }
    return f;
}

// The request triggers the camera (its frame 0 starts now); the sweep's bucket 0 is the frame
// start_frames later, so "BS?" counts start_frames from the grab's first frame. Each bucket steps
// step_nm: a built-in sweep ("QR=") is the monitor's own.
void start_sweep(WaveMonitor *m, int32_t buckets, double step_nm)
{
    int64_t now = now_us(m);
    m->buckets = buckets;
    m->sweep_step_nm = step_nm;
    m->trigger_us = now;
    m->sweep_start_frame = frame_at(m, now) + m->p.start_frames;
    m->sweep_start_us = now + int64_t(std::llround(m->p.start_frames * m->frame_us));
    m->aborted = false;
    ++m->sweeps;
}

// Numbers after "XX=", comma separated; false when one is not a number.
bool numbers(const std::string &text, double *out, int count)
{
    const char *p = text.c_str() + 3;
    for (int i = 0; i < count; ++i) {
        char *end = nullptr;
        out[i] = std::strtod(p, &end);
        if (end == p)
            return false;
        p = end;
        if (i + 1 < count) {
            if (*p != ',')
                return false;
            ++p;
        }
    }
    return *p == '\0';
}

std::string perform(WaveMonitor *m, const std::string &text)
{
    settle_laser(m);
    const std::string ack(1, ACK), nak(1, NAK);
    if (text == "LO?")
        return le32(m->laser_on ? 1u << 15 : 0u) + ack;
    if (text == "MS?") {
        std::string r = le32(uint32_t(m->sweeps));
        r += le32(uint32_t(m->p.status1));
        r += le32(uint32_t(m->p.status2));
        r += le32(f32bits(m->p.max_range));
        r += le32(f32bits(m->p.min_rate));
        r += le32(f32bits(m->p.max_rate));
        r += le32(uint32_t(m->p.cal_age_s));
        r += le32(uint32_t(m->p.status7));
        r += le32(flags_of(m));
        return r + ack;
    }
    if (text == "CC?") {
        if (!m->p.cal_block)
            return le32(f32bits(m->p.system_gain)) + ack;
        std::string r;
        const double adc_gain[4] = {1.0, 1.01, 0.99, 1.02};
        for (double g : adc_gain)
            r += le32(f32bits(g));
        r += le32(f32bits(m->p.system_gain));
        const uint16_t offsets[4] = {2048, 2050, 2046, 2049};
        for (uint16_t o : offsets)
            r += std::string{char(o & 0xFF), char(o >> 8)};
        const double phase[3] = {90.0, 90.5, 89.5};
        for (double ph : phase)
            r += le32(f32bits(ph));
        return r + ack;
    }
    if (text == "RA=") {
        m->aborted = true;
        return ack;
    }
    if (text == "RS?") {
        int64_t now = now_us(m);
        // Idle counts as done: a monitor that has run nothing has nothing left to finish.
        uint8_t byte = sweep_running(m, now) ? 1 : 2;
        return std::string(1, char(byte)) + ack;
    }
    if (text == "BS?") {
        // The counters run on from acq_start_frame (a setting) at the grab's first frame.
        int64_t first = m->sweep_start_frame < 0 ? 0 : m->sweep_start_frame - m->p.start_frames;
        int64_t base = m->acq_start_frame > 0 ? m->acq_start_frame - first : 0;
        return le32(uint32_t(first + base)) + le32(uint32_t(first + base + (m->sweeps > 0 ? m->p.start_frames : 0))) +
               ack;
    }
    double v[3];
    if (text.rfind("LO=", 0) == 0 && numbers(text, v, 1) && (v[0] == 0 || v[0] == 1)) {
        m->laser_target = v[0] == 1;
        m->laser_switch_us = now_us(m) + m->p.laser_delay_ms * 1000;
        return ack;
    }
    if (text.rfind("CL=", 0) == 0 && numbers(text, v, 1)) {
        m->cal_value = v[0];
        return ack;
    }
    if (text.rfind("SS=", 0) == 0 && numbers(text, v, 1)) {
        m->scale = v[0];
        return ack;
    }
    if (text.rfind("RR=", 0) == 0 && numbers(text, v, 2) && v[1] >= 1) {
        m->rr_range = int64_t(v[0]);
        m->rr_buckets = int32_t(v[1]);
        return le32(uint32_t(m->rr_range)) + le32(uint32_t(m->rr_buckets)) + ack;
    }
    if (text.rfind("QR=", 0) == 0 && numbers(text, v, 3) && v[0] >= 1) {
        start_sweep(m, int32_t(v[0]), m->p.step_nm);
        return ack;
    }
    if (text.rfind("RS=", 0) == 0 && numbers(text, v, 1) && (v[0] == 0 || v[0] == 1)) {
        if (m->rr_buckets < 1 || !m->laser_on)
            return nak;
        // The laser tunes over the range the program set, so a bucket steps in proportion to the
        // range per bucket: the ramp gain the program calibrates is what sets the phase step.
        double per_bucket = double(m->rr_range) / m->rr_buckets;
        start_sweep(m, m->rr_buckets, m->p.step_range > 0 ? m->p.step_nm * per_bucket / m->p.step_range : 0.0);
        return ack;
    }
    return nak;
}

size_t command_length(void *, const std::string &pending)
{
    size_t end = pending.find('\r');
    return end == std::string::npos ? 0 : end + 1;
}

std::string answer(void *state, const std::string &command, const SimFault *fault)
{
    auto *m = static_cast<WaveMonitor *>(state);
    std::string text = command.substr(0, command.find('\r'));
    std::lock_guard<std::mutex> hold(m->lock);
    if (fault != nullptr && fault->kind == FAULT_NAK)
        return std::string(1, NAK);
    std::string out = perform(m, text);
    const bool status = text == "RS?";
    if (m->status_us <= 0 || (!status && m->owed.empty()))
        return out;
    // Answers leave in the order their commands came: one behind an owed "RS?" answer waits for it.
    int64_t due = now_us(m) + (status ? m->status_us : 0);
    if (!m->owed.empty())
        due = std::max(due, m->owed.back().due_us);
    m->owed.push_back({due, out, status});
    return std::string();
}

// The owed answers whose time has come; each "RS?" answer is noted in the log as it leaves, so that
// the log shows which queries came before the answer to the one before them.
std::string unasked(void *state)
{
    auto *m = static_cast<WaveMonitor *>(state);
    std::lock_guard<std::mutex> hold(m->lock);
    std::string out;
    const int64_t now = now_us(m);
    while (!m->owed.empty() && m->owed.front().due_us <= now) {
        if (m->owed.front().status) {
            if (WorldDevice *d = w_device(m->world, m->device.c_str()))
                ml_add(d->log, kStatusAnswered);
        }
        out += m->owed.front().bytes;
        m->owed.pop_front();
    }
    return out;
}

int32_t set(void *state, const std::string &name, double value)
{
    auto *m = static_cast<WaveMonitor *>(state);
    std::lock_guard<std::mutex> hold(m->lock);
    bool on = value != 0;
    if (name == "laser_stuck")
        m->laser_stuck = on;
    else if (name == "error_flags" && value >= 0 && value <= 4294967295.0)
        m->error_flags = uint32_t(value);
    else if (name == "not_calibrated")
        m->not_calibrated = on;
    else if (name == "mode_hop")
        m->mode_hop = on;
    else if (name == "invalid_sweep")
        m->invalid_sweep = on;
    else if (name == "endless_sweep")
        m->endless_sweep = on;
    else if (name == "sweep_cut" && value >= 0 && value <= 1e6)
        m->sweep_cut = int32_t(value);
    else if (name == "acq_start_frame" && value >= 0)
        m->acq_start_frame = int64_t(value);
    else if (name == "status_ms" && value >= 0 && value <= 60000)
        m->status_us = int64_t(std::llround(value * 1000.0));
    else
        return SIM_BAD_ARGUMENT;
    return SIM_OK;
}

int32_t state_of(void *state, const std::string &name, double *value)
{
    auto *m = static_cast<WaveMonitor *>(state);
    std::lock_guard<std::mutex> hold(m->lock);
    settle_laser(m);
    if (name == "laser_on")
        *value = m->laser_on ? 1 : 0;
    else if (name == "sweeping")
        *value = sweep_running(m, now_us(m)) ? 1 : 0;
    else if (name == "sweep_start_frame")
        *value = double(m->sweep_start_frame);
    else if (name == "buckets")
        *value = m->buckets;
    else if (name == "range")
        *value = double(m->rr_range);
    else if (name == "cal_value")
        *value = m->cal_value;
    else if (name == "scale")
        *value = m->scale;
    else if (name == "sweeps")
        *value = double(m->sweeps);
    else if (name == "frame")
        *value = double(frame_at(m, now_us(m)));
    else if (name == "step_nm")
        *value = m->sweep_step_nm;
    else
        return SIM_BAD_ARGUMENT;
    return SIM_OK;
}

void destroy(void *state)
{
    delete static_cast<WaveMonitor *>(state);
}

const WmParams &params_of(const ScDevice &device)
{
    static const WmParams defaults;
    return device.params ? *static_cast<const WmParams *>(device.params.get()) : defaults;
}

void read_params(const toml::table &entry, ScDevice *device)
{
    auto p = std::make_shared<WmParams>();
    read_fields(entry, "devices",
                device_fields({{"calibrated", F_BOOL, &p->calibrated, 0, 0},
                               {"cal_block", F_BOOL, &p->cal_block, 0, 0},
                               {"buckets_240", F_BOOL, &p->buckets_240, 0, 0},
                               {"laser_on", F_BOOL, &p->laser_on, 0, 0},
                               {"laser_delay_ms", F_INT64, &p->laser_delay_ms, 0, 600000},
                               {"start_frames", F_INT, &p->start_frames, 0, 1000},
                               {"step_nm", F_REAL, &p->step_nm, 0, 100000},
                               {"step_range", F_REAL, &p->step_range, 1e-6, 1e12},
                               {"system_gain", F_REAL, &p->system_gain, 0, 1e9},
                               {"max_range", F_REAL, &p->max_range, 0, 1e12},
                               {"min_rate", F_REAL, &p->min_rate, 0, 1e12},
                               {"max_rate", F_REAL, &p->max_rate, 0, 1e12},
                               {"cal_age_s", F_INT64, &p->cal_age_s, 0, 4294967295.0},
                               {"status1", F_INT64, &p->status1, 0, 4294967295.0},
                               {"status2", F_INT64, &p->status2, 0, 4294967295.0},
                               {"status7", F_INT64, &p->status7, 0, 4294967295.0}}));
    device->params = p;
}

SerialModel make(World *world, const ScDevice &device)
{
    auto made = std::make_unique<WaveMonitor>();   // let go when memory runs out part-way
    WaveMonitor *m = made.get();
    m->world = world;
    m->device = "COM" + std::to_string(device.com);
    m->p = params_of(device);
    if (m->p.step_nm < 0)
        m->p.step_nm = world->sc.wavelength_um * 1000.0 / 8.0;
    double rate = world->sc.camera.frame_rate;
    m->frame_us = rate > 0 ? 1e6 / rate : 33333.3;
    m->laser_on = m->laser_target = m->p.laser_on;
    SerialModel s;
    s.state = made.release();
    s.command_length = command_length;
    s.answer = answer;
    s.unasked = unasked;
    s.set = set;
    s.state_of = state_of;
    s.destroy = destroy;
    return s;
}

// While a sweep runs (and after it, until the next), bucket k holds the phase k steps on; the
// instant between buckets is the frame boundary of the camera's clock.
bool pzt_nm_at(void *state, int64_t world_us, double *nm)
{
    auto *m = static_cast<WaveMonitor *>(state);
    std::lock_guard<std::mutex> hold(m->lock);
    if (m->sweep_start_us < 0)
        return false;
    double k = std::floor(double(world_us - m->sweep_start_us) / m->frame_us);
    if (k < 0)
        k = 0;
    if (!m->endless_sweep && k > m->buckets - 1)
        k = m->buckets - 1;
    *nm = k * m->sweep_step_nm;
    return true;
}

int64_t trigger_us(void *state)
{
    auto *m = static_cast<WaveMonitor *>(state);
    std::lock_guard<std::mutex> hold(m->lock);
    return m->trigger_us;
}

ModelKind wave_monitor_kind()
{
    ModelKind k;
    k.word = "WaveMonitor";
    k.carrier = MODEL_SERIAL;
    k.read_params = read_params;
    k.make_serial = make;
    k.pzt_nm_at = pzt_nm_at;
    k.trigger_us = trigger_us;
    return k;
}

}  // namespace

const ModelKind kWaveMonitorKind = wave_monitor_kind();
