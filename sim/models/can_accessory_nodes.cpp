// The CAN accessory nodes around the optics: the LED light source (61), the dual motor drivers
// (focus & ND wheel 64, auxiliary motor 66, ring/spot & diffuser disk 68, zoom & diffuser disk 70)
// and the operator's wands (72, 73). The LED's level and the ND wheel's level set the world's
// light (a higher level lets less through); the motor drivers home and move in world time and send
// their status as PDOs; a wand sends a key when told to. The ND wheel turns to a new level in the
// motor's move time: the light follows it on the way and its status PDO says when it stops. The
// wheel starts at the world's light level; setting "level" puts it elsewhere at once.
#include "sim/setting_stamp.h"
#include "sim/models/can_kinds.h"

#include "platform/clock.h"
#include "sim/models/can_node.h"
#include "sim/scenario.h"
#include "sim/world.h"

namespace {

// ---- light: the LED level or the ND wheel's level ----

struct LightOwn {
    int64_t set_us = -1;             // program clock of the last level write; -1 never
    uint16_t level_index = 0;        // the level object
    int64_t move_us = 500000;
    // Motor drivers: the home search and the motor-2 move in progress.
    bool homing = false;
    bool home_fails = false;         // setting "home_fails": the search ends in state 16
    bool home_stuck = false;         // setting "home_stuck": the search never ends
    int64_t home_done_us = 0;
    bool moving = false;
    int64_t move_done_us = 0;
    int64_t target_position = 0;
    // The ND wheel's turn to a new level (world time): the light goes from from_factor to the new
    // level's factor between set_world_us and level_done_us.
    bool ndw = false;
    bool turning = false;
    double from_factor = 0;
    double to_factor = 0;
    int64_t set_world_us = 0;
    int64_t level_done_us = 0;
};

LightOwn *own(CanNode *n)
{
    return static_cast<LightOwn *>(n->own);
}

// The factor the level object stands for. The LED's level dims it; the ND wheel's level is how
// much of the light its glass lets through (the program writes the complement of its own level,
// which counts attenuation).
double level_factor(CanNode *n)
{
    const double level = double(uint16_t(cn_get(n, own(n)->level_index, 0))) / 65535.0;
    return own(n)->ndw ? level : 1.0 - level;
}

// The factor now: while the wheel turns, on the way from where it was to the new level.
double factor_at(CanNode *n, int64_t world_us)
{
    LightOwn *o = own(n);
    if (!o->ndw)
        return level_factor(n);
    if (world_us >= o->level_done_us || o->level_done_us <= o->set_world_us)
        return o->to_factor;
    const double part = double(world_us - o->set_world_us) / double(o->level_done_us - o->set_world_us);
    return o->from_factor + (o->to_factor - o->from_factor) * (part < 0 ? 0 : part);
}

bool light(void *state, double *factor, int64_t *set_us)
{
    auto *n = static_cast<CanNode *>(state);
    LightOwn *o = own(n);
    if (o->set_us < 0)
        return false;
    *factor = factor_at(n, w_now_us(n->world));
    *set_us = o->set_us;
    return true;
}

void destroy_own(CanNode *n)
{
    delete own(n);
}

int32_t common_state(CanNode *n, const std::string &name, double *value)
{
    if (name == "level")
        *value = double(uint16_t(cn_get(n, own(n)->level_index, 0)));
    else
        return SIM_BAD_ARGUMENT;
    return SIM_OK;
}

// ---- LED (61) ----

uint32_t led_written(CanNode *n, uint16_t index, uint8_t, int64_t)
{
    if (index == 0x2001)
        own(n)->set_us = setting_stamp_us();
    return 0;
}

int32_t led_state(CanNode *n, const std::string &name, double *value)
{
    if (name == "current_limit")
        *value = double(cn_get(n, 0x2002, 0));
    else if (name == "forward_voltage")
        *value = double(cn_get(n, 0x2004, 0));
    else
        return common_state(n, name, value);
    return SIM_OK;
}

const CnOps kLedOps{nullptr, led_written, nullptr, led_state, destroy_own};

void *make_led(World *w, const ScDevice &dev, std::string *)
{
    std::vector<CnObjectDef> d = {
        {0x2000, 0, 1, true, 0}, {0x2001, 0, 2, true, 0}, {0x2002, 0, 2, true, 0},
        {0x2004, 0, 2, true, 0}, {0x2006, 0, 4, true, 0},
    };
    CnMaking n(cn_create(w, dev, d, &kLedOps, 0x2672137Du, 0x00010000u));
    auto *o = new LightOwn;
    o->level_index = 0x2001;
    n->own = o;
    return n.release();
}

// ---- dual motor driver (64, 66, 68, 70) ----

constexpr uint8_t kDmdMoving = 0x02, kHomeSearching = 8, kHomeFailed = 16;

void send_status(CanNode *n)
{
    cn_send_pdo(n, 0x280, {uint8_t(cn_get(n, 0x2021, 0)), 0, uint8_t(cn_get(n, 0x2047, 0))});
}

void dmd_update(CanNode *n, int64_t now)
{
    LightOwn *o = own(n);
    if (o->homing && !o->home_stuck && now >= o->home_done_us) {
        o->homing = false;
        // The search found home (or failed), then the wheel moves to its initial position.
        cn_put(n, 0x2021, 0, o->home_fails ? kHomeFailed : kDmdMoving);
        o->moving = !o->home_fails;
        o->move_done_us = now + o->move_us;
        o->target_position = cn_get(n, 0x2047, 0);
        send_status(n);
    }
    if (o->turning && now >= o->level_done_us) {
        o->turning = false;
        if (!o->moving && !o->homing)
            cn_put(n, 0x2021, 0, cn_get(n, 0x2021, 0) & ~int64_t(kDmdMoving));
        send_status(n);
    }
    if (o->moving && now >= o->move_done_us) {
        o->moving = false;
        cn_put(n, 0x2021, 0, cn_get(n, 0x2021, 0) & ~int64_t(kDmdMoving));
        cn_put(n, 0x2047, 0, o->target_position);
        send_status(n);
    }
}

uint32_t dmd_written(CanNode *n, uint16_t index, uint8_t, int64_t now)
{
    LightOwn *o = own(n);
    if (index == 0x2002 && cn_get(n, 0x2002, 0) > 4)
        return CN_ABORT_RANGE;
    if (index == 0x2028) {
        // The light so far: where the wheel was on its way, or the world's before it first turned.
        const double before = o->set_us < 0 ? n->world->sc.light.level : factor_at(n, now);
        o->set_us = setting_stamp_us();
        o->from_factor = before;
        o->to_factor = level_factor(n);
        o->set_world_us = now;
        o->level_done_us = now + o->move_us;
        o->turning = true;
        cn_put(n, 0x2021, 0, cn_get(n, 0x2021, 0) | kDmdMoving);
        send_status(n);
    }
    if (index == 0x2020 && cn_get(n, 0x2020, 0) == 3) {
        o->homing = true;
        o->home_done_us = now + o->move_us;
        cn_put(n, 0x2021, 0, kHomeSearching);
        send_status(n);
    }
    if (index == 0x2034) {
        const int16_t current = int16_t(cn_get(n, 0x2034, 0));
        if (current != 0) {
            o->moving = true;
            o->move_done_us = now + o->move_us;
            o->target_position = current > 0 ? 1 : 2;
            cn_put(n, 0x2021, 0, cn_get(n, 0x2021, 0) | kDmdMoving);
            send_status(n);
        }
    }
    return 0;
}

int32_t dmd_set(CanNode *n, const std::string &name, double value)
{
    LightOwn *o = own(n);
    if (name == "move_ms")
        o->move_us = int64_t(value * 1000);
    else if (name == "home_fails")
        o->home_fails = value != 0;
    else if (name == "home_stuck")
        o->home_stuck = value != 0;
    else if (name == "position")
        cn_put(n, 0x2047, 0, int64_t(value));
    else if (name == "level" && o->ndw) {
        // The wheel stands at this level object (the light let through times 65535) from now on, and
        // the light is what it lets through.
        if (value < 0 || value > 65535)
            return SIM_BAD_ARGUMENT;
        cn_put(n, 0x2028, 0, int64_t(value));
        o->set_us = pl_clock_us();
        o->from_factor = o->to_factor = level_factor(n);
        o->set_world_us = o->level_done_us = w_now_us(n->world);
        o->turning = false;
    }
    else if (name == "status") {
        cn_put(n, 0x2021, 0, int64_t(value));
        send_status(n);
    } else
        return SIM_BAD_ARGUMENT;
    return SIM_OK;
}

int32_t dmd_state(CanNode *n, const std::string &name, double *value)
{
    // As the node stands now, as an SDO read would find it.
    dmd_update(n, w_now_us(n->world));
    if (name == "position")
        *value = double(cn_get(n, 0x2047, 0));
    else if (name == "status")
        *value = double(cn_get(n, 0x2021, 0));
    else if (name == "motor1_control")
        *value = double(cn_get(n, 0x2000, 0));
    else if (name == "motor1_mode")
        *value = double(cn_get(n, 0x2002, 0));
    else if (name == "target_velocity")
        *value = double(cn_get_float(n, 0x2004, 0));
    else if (name == "current")
        *value = double(int16_t(cn_get(n, 0x2034, 0)));
    else if (name == "keypress")
        *value = double(cn_get(n, 0x2044, 8));
    else
        return common_state(n, name, value);
    return SIM_OK;
}

const CnOps kDmdOps{dmd_update, dmd_written, dmd_set, dmd_state, destroy_own};

void *make_dmd(World *w, const ScDevice &dev, std::string *)
{
    // The ND wheel starts where it lets the world's light through, so that the level it reports and
    // the light the camera sees agree before anything turns it.
    const double start_light = w->sc.light.level < 0 ? 0 : w->sc.light.level > 1 ? 1 : w->sc.light.level;
    const int64_t start_level = int64_t(start_light * 65535.0 + 0.5);
    std::vector<CnObjectDef> d = {
        {0x2000, 0, 1, true, 0}, {0x2002, 0, 1, true, 0},  {0x2004, 0, 4, true, 0},
        {0x2020, 0, 1, true, 0}, {0x2021, 0, 1, false, 0}, {0x2028, 0, 2, true, start_level},
        {0x2034, 0, 2, true, 0}, {0x2036, 0, 2, false, 500}, {0x2047, 0, 1, false, 1},
        {0x2044, 8, 1, true, 3},
        // The encoded zoom's drive objects (node 64 of the HVT families).
        {0x607D, 1, 4, true, 0}, {0x607D, 2, 4, true, 0}, {0x2019, 0, 4, true, 0},
    };
    CnMaking n(cn_create(w, dev, d, &kDmdOps, 0x26722001u, 0x00040003u));
    auto *o = new LightOwn;
    o->level_index = 0x2028;
    o->ndw = true;
    o->move_us = w->sc.board_state.move_ms * 1000;
    n->own = o;
    return n.release();
}

// ---- wands (72, 73) ----

int32_t wand_set(CanNode *n, const std::string &name, double value)
{
    if (name != "key")
        return SIM_BAD_ARGUMENT;
    cn_send_pdo(n, 0x180, {uint8_t(value)});
    return SIM_OK;
}

const CnOps kWandOps{nullptr, nullptr, wand_set, nullptr, nullptr};

void *make_wand(World *w, const ScDevice &dev, std::string *)
{
    return cn_create(w, dev, {}, &kWandOps, 0x26722101u, 0x00010000u);
}

ModelKind kind(const char *word, void *(*make)(World *, const ScDevice &, std::string *), bool lights)
{
    ModelKind k;
    k.word = word;
    k.carrier = MODEL_CAN_NODE;
    k.make = make;
    k.destroy = cn_destroy;
    if (lights)
        k.light = light;
    return k;
}

}  // namespace

const ModelKind kCanLedKind = kind("CAN_LED", make_led, true);
const ModelKind kCanDmdKind = kind("CAN_DMD", make_dmd, true);
const ModelKind kCanWandKind = kind("CAN_WAND", make_wand, false);
