// The ramp-playing CAN nodes: the bridge's own ramp node (127, also the bridge's status,
// configuration, trigger, sync generator, digital outputs and PI scanner objects) and the PZT power
// nodes (triple PZT 62, large aperture 52). A started ramp drives the world's PZT point by point at
// its sample rate.
#include "sim/models/can_kinds.h"

#include <cmath>
#include <vector>

#include "platform/clock.h"
#include "sim/models/can_node.h"
#include "sim/scenario.h"
#include "sim/world.h"

namespace {

constexpr int kTables = 4;
constexpr uint32_t kRampBytes = 32768;

struct RampPlay {
    bool pzt_node = false;
    bool played = false;
    int64_t t0_us = 0;
    double period_us = 1;
    std::vector<uint16_t> points;
    int64_t trigger_us = -1;
    bool never_ends = false;          // setting "stuck": the ramp stays busy
    ScPzt pzt;
    double scale = 1.0;               // the PZT node's channel A gain over its full scale
    double frame_rate = 30.0;         // the camera's: the trigger frame counts its frames
};

RampPlay *play_of(CanNode *n)
{
    return static_cast<RampPlay *>(n->own);
}

bool busy(const RampPlay *p, int64_t now)
{
    if (!p->played)
        return false;
    return p->never_ends || double(now - p->t0_us) < double(p->points.size()) * p->period_us;
}

void update(CanNode *n, int64_t now)
{
    cn_put(n, 0x2000, 0, busy(play_of(n), now) ? 1 : 0);
}

// Starts the selected table's ramp when it holds one; refuses otherwise.
uint32_t start(CanNode *n, int64_t now)
{
    RampPlay *p = play_of(n);
    const int64_t table = cn_get(n, 0x2001, 0);
    if (table < 0 || table >= kTables || cn_get(n, uint16_t(0x2003 + table), 1) == 0)
        return CN_ABORT_RANGE;
    if (busy(p, now))
        return CN_ABORT_RANGE;
    const std::vector<uint8_t> &bytes = *cn_bytes(n, uint16_t(0x2003 + table), 5);
    // The points are read whole before the play takes them: memory that runs out leaves the last play.
    std::vector<uint16_t> points;
    points.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        points.push_back(uint16_t(bytes[i] | bytes[i + 1] << 8));
    p->points.swap(points);
    float rate = cn_get_float(n, uint16_t(0x2003 + table), 4);
    p->period_us = rate > 0 && std::isfinite(rate) ? 1e6 / double(rate) : 1e6;
    // The PZT node plays its points at the table's channel A gain, 16384 the whole size; the ramp
    // node plays them as they are.
    p->scale = p->pzt_node ? double(cn_get(n, uint16_t(0x2003 + table), 6)) / 16384.0 : 1.0;
    p->t0_us = now;
    p->played = true;
    // The frame grabber is triggered at the table's trigger frame, counted in camera frames from
    // the start; a point carrying the trigger flag triggers it there instead.
    const double frame_us = p->frame_rate > 0 ? 1e6 / p->frame_rate : 0.0;
    p->trigger_us = now + int64_t(double(cn_get(n, uint16_t(0x2003 + table), 2)) * frame_us);
    for (size_t i = 0; i < p->points.size(); ++i) {
        if (p->points[i] & 0x8000) {
            p->trigger_us = now + int64_t(double(i) * p->period_us);
            break;
        }
    }
    cn_put(n, 0x2000, 0, 1);
    return 0;
}

uint32_t written(CanNode *n, uint16_t index, uint8_t sub, int64_t now)
{
    if (index == 0x2000 && sub == 0)
        return cn_get(n, 0x2000, 0) == 1 ? start(n, now) : 0;
    if (index == 0x2001 && cn_get(n, 0x2001, 0) >= kTables)
        return CN_ABORT_RANGE;
    if (index >= 0x2003 && index < 0x2003 + kTables && sub == 5)
        cn_put(n, index, 1, 1);   // a table is valid once its points are written
    return 0;
}

int32_t set(CanNode *n, const std::string &name, double value)
{
    if (name == "stuck")
        play_of(n)->never_ends = value != 0;
    else if (name == "bridge_status")
        cn_put(n, 0x2010, 1, int64_t(value));
    else if (name == "errchk")
        cn_put(n, 0x1002, 0, int64_t(value));
    else
        return SIM_BAD_ARGUMENT;
    return SIM_OK;
}

int32_t state(CanNode *n, const std::string &name, double *value)
{
    const int64_t now = w_now_us(n->world);
    if (name == "busy")
        *value = busy(play_of(n), now) ? 1 : 0;
    else if (name == "select")
        *value = double(cn_get(n, 0x2001, 0));
    else if (name == "syncgen")
        *value = cn_get_float(n, 0x2030, 0);
    else if (name == "fg_trigger")
        *value = double(cn_get(n, 0x2010, 5));
    else if (name == "config")
        *value = double(cn_get(n, 0x2010, 2));
    else if (name == "digitalout")
        *value = double(cn_get(n, 0x6200, 1));
    else if (name == "pifoc_offset")
        *value = double(cn_get(n, 0x2009, 1));
    else if (name == "diode")
        *value = double(cn_get(n, 0x6220, 1));
    else if (name.rfind("rate", 0) == 0 && name.size() == 5 && name[4] >= '0' && name[4] < '0' + kTables)
        *value = cn_get_float(n, uint16_t(0x2003 + (name[4] - '0')), 4);
    else if (name.rfind("trigger", 0) == 0 && name.size() == 8 && name[7] >= '0' && name[7] < '0' + kTables)
        *value = double(cn_get(n, uint16_t(0x2003 + (name[7] - '0')), 2));
    else if (name.rfind("gain", 0) == 0 && name.size() == 6 && name[4] >= '0' && name[4] < '0' + kTables &&
             name[5] >= '1' && name[5] <= '3')
        *value = double(cn_get(n, uint16_t(0x2003 + (name[4] - '0')), uint8_t(6 + name[5] - '1')));
    else
        return SIM_BAD_ARGUMENT;
    return SIM_OK;
}

void destroy_own(CanNode *n)
{
    delete play_of(n);
}

const CnOps kOps{update, written, set, state, destroy_own};

std::vector<CnObjectDef> table_objects(bool pzt_node)
{
    std::vector<CnObjectDef> d;
    for (int t = 0; t < kTables; ++t) {
        const uint16_t index = uint16_t(0x2003 + t);
        d.push_back({index, 1, 1, false, 0});
        d.push_back({index, 2, 2, true, 0});
        d.push_back({index, 4, 4, true, 0});
        if (pzt_node) {
            d.push_back({index, 5, 0, true, 0, kRampBytes});
            for (uint8_t g = 6; g <= 8; ++g)
                d.push_back({index, g, 2, true, 0});
        } else {
            d.push_back({index, 5, kRampBytes, true, 0});
        }
    }
    d.push_back({0x2000, 0, 1, true, 0});
    d.push_back({0x2001, 0, 1, true, 0});
    return d;
}

void *make(World *w, const ScDevice &dev, bool pzt_node, std::string *)
{
    std::vector<CnObjectDef> d = table_objects(pzt_node);
    if (pzt_node) {
        d.push_back({0x1002, 0, 4, false, 0});
    } else {
        d.push_back({0x2009, 1, 2, true, 0});
        d.push_back({0x2010, 1, 1, false, 8});     // healthy: bit 3 set, bits 1 and 2 clear
        d.push_back({0x2010, 2, 2, true, 0});
        d.push_back({0x2010, 5, 0, true, 0, 2});   // one or two bytes by the bridge's firmware
        d.push_back({0x2030, 0, 4, true, 0});
        d.push_back({0x6200, 1, 1, true, 0});
        d.push_back({0x6240, 1, 1, true, 0});
        d.push_back({0x6220, 1, 1, true, 0});
        d.push_back({0x2040, 0, 2, false, 0});
        d.push_back({0x2041, 1, 1, true, 0});
        d.push_back({0x2041, 2, 4, false, 0x40A00000});   // 5.0
        d.push_back({0x2041, 3, 4, false, 0x3F800000});   // 1.0
        d.push_back({0x2041, 6, 1, true, 0});
        d.push_back({0x2041, 11, 2, false, 0});
        d.push_back({0x2041, 19, 1, true, 0});
        d.push_back({0x2041, 20, 2, false, 751});
    }
    CnMaking n(cn_create(w, dev, d, &kOps, pzt_node ? 0x26721001u : 0x26721000u, 0x00010000u));
    auto *p = new RampPlay;
    p->pzt_node = pzt_node;
    p->pzt = w->sc.pzt;
    p->frame_rate = w->sc.camera.frame_rate;
    n->own = p;
    return n.release();
}

void *make_ramp(World *w, const ScDevice &dev, std::string *e)
{
    return make(w, dev, false, e);
}

void *make_pzt(World *w, const ScDevice &dev, std::string *e)
{
    return make(w, dev, true, e);
}

bool pzt_nm_at(void *state, int64_t world_us, double *nm)
{
    RampPlay *p = play_of(static_cast<CanNode *>(state));
    if (!p->played || p->points.empty())
        return false;
    double elapsed = double(world_us - p->t0_us);
    size_t i = elapsed <= 0 ? 0 : size_t(elapsed / p->period_us);
    if (i >= p->points.size())
        i = p->points.size() - 1;
    const double c = double(p->points[i] & 0x3FFF) * p->scale;
    *nm = p->pzt.gain_nm * c * (1.0 + p->pzt.nonlinearity * c / 16383.0);
    return true;
}

int64_t trigger_us(void *state)
{
    RampPlay *p = play_of(static_cast<CanNode *>(state));
    return p->played ? p->trigger_us : -1;
}

ModelKind ramp_kind(const char *word, void *(*make_fn)(World *, const ScDevice &, std::string *))
{
    ModelKind k;
    k.word = word;
    k.carrier = MODEL_CAN_NODE;
    k.make = make_fn;
    k.destroy = cn_destroy;
    k.pzt_nm_at = pzt_nm_at;
    k.trigger_us = trigger_us;
    return k;
}

}  // namespace

const ModelKind kCanRampKind = ramp_kind("CAN_RAMP", make_ramp);
const ModelKind kCanPztKind = ramp_kind("CAN_PZT", make_pzt);
