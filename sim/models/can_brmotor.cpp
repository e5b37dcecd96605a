// The dual brush-motor CAN node (63): the objective turret and the zoom changer, each moving in
// world time. The turret reports moving (status bit 4) until it arrives, then in position and in
// detent (bits 6 and 7); an encoded turret sends its position, the zoom its flags and raw position,
// as PDOs when they change.
#include "sim/models/can_kinds.h"

#include "sim/models/can_node.h"
#include "sim/scenario.h"
#include "sim/world.h"

namespace {

constexpr uint8_t kMoving = 0x10, kInPosition = 0x40, kInDetent = 0x80;
constexpr uint8_t kZoomMoving = 0x08, kZoomInMotion = 0x20;

struct BrMotor {
    int64_t move_us = 500000;
    bool turret_moving = false;
    int64_t turret_arrive_us = 0;
    bool stuck = false;          // setting "stuck": the turret never arrives
    bool no_detent = false;      // setting "no_detent": it arrives out of its detent
    bool no_position = false;    // setting "no_position": it arrives, not in position
    int64_t arrive_at = 0;       // setting "arrive_at": it stops at this position, not the target (0: off)
    bool zoom_moving = false;
    int64_t zoom_arrive_us = 0;
    int64_t zoom_target = 0;
    int64_t zoom_settle_us = 0;  // still in motion (bit 5) until then
};

BrMotor *own(CanNode *n)
{
    return static_cast<BrMotor *>(n->own);
}

void send_zoom(CanNode *n, uint8_t flags)
{
    cn_send_pdo(n, 0x280, {flags, uint8_t(cn_get(n, 0x2012, 0))});
}

void update(CanNode *n, int64_t now)
{
    BrMotor *m = own(n);
    if (m->turret_moving && !m->stuck && now >= m->turret_arrive_us) {
        m->turret_moving = false;
        cn_put(n, 0x2002, 0, m->arrive_at != 0 ? m->arrive_at : cn_get(n, 0x2000, 0));
        cn_put(n, 0x2001, 0, (m->no_position ? 0 : kInPosition) | (m->no_detent ? 0 : kInDetent));
        cn_send_pdo(n, 0x180, {uint8_t(cn_get(n, 0x2002, 0))});
    }
    if (m->zoom_moving && now >= m->zoom_arrive_us) {
        m->zoom_moving = false;
        cn_put(n, 0x2012, 0, m->zoom_target);
        m->zoom_settle_us = now + m->move_us / 5;
        send_zoom(n, kZoomInMotion);
    }
    if (!m->zoom_moving && m->zoom_settle_us != 0 && now >= m->zoom_settle_us) {
        m->zoom_settle_us = 0;
        send_zoom(n, 0);
    }
}

uint32_t written(CanNode *n, uint16_t index, uint8_t, int64_t now)
{
    BrMotor *m = own(n);
    if (index != 0x2000)
        return 0;
    const int64_t target = cn_get(n, 0x2000, 0);
    if (target < 1 || target > (cn_get(n, 0x2020, 1) >> 8 & 7))
        return CN_ABORT_RANGE;
    m->turret_moving = true;
    m->turret_arrive_us = now + m->move_us;
    cn_put(n, 0x2001, 0, kMoving);
    return 0;
}

int32_t set(CanNode *n, const std::string &name, double value)
{
    BrMotor *m = own(n);
    const int64_t now = w_now_us(n->world);
    if (name == "move_ms")
        m->move_us = int64_t(value * 1000);
    else if (name == "stuck")
        m->stuck = value != 0;
    else if (name == "no_detent")
        m->no_detent = value != 0;
    else if (name == "no_position")
        m->no_position = value != 0;
    else if (name == "arrive_at")
        m->arrive_at = int64_t(value);
    else if (name == "turret")   // put the turret at a position at once
        cn_put(n, 0x2002, 0, int64_t(value));
    else if (name == "zoom") {   // the operator turns the zoom to this raw position
        m->zoom_moving = true;
        m->zoom_target = int64_t(value);
        m->zoom_arrive_us = now + m->move_us;
        send_zoom(n, kZoomMoving);
    } else if (name == "zoom_raw")
        cn_put(n, 0x2012, 0, int64_t(value));
    else if (name == "zoom_positions" || name == "turret_positions") {
        int64_t config = cn_get(n, 0x2020, 1);
        config = name == "zoom_positions" ? (config & 0xFF00) | (int64_t(value) & 7)
                                          : (config & 0x00FF) | (int64_t(value) & 7) << 8;
        cn_put(n, 0x2020, 1, config);
    } else if (name.rfind("zoom_table", 0) == 0 && name.size() == 11 && name[10] >= '0' && name[10] <= '5') {
        (*cn_bytes(n, 0x2015, 0))[size_t(name[10] - '0')] = uint8_t(value);
    } else
        return SIM_BAD_ARGUMENT;
    return SIM_OK;
}

int32_t state(CanNode *n, const std::string &name, double *value)
{
    if (name == "turret")
        *value = double(cn_get(n, 0x2002, 0));
    else if (name == "turret_status")
        *value = double(cn_get(n, 0x2001, 0));
    else if (name == "zoom_raw")
        *value = double(cn_get(n, 0x2012, 0));
    else
        return SIM_BAD_ARGUMENT;
    return SIM_OK;
}

void destroy_own(CanNode *n)
{
    delete own(n);
}

const CnOps kOps{update, written, set, state, destroy_own};

void *make(World *w, const ScDevice &dev, std::string *)
{
    std::vector<CnObjectDef> d = {
        {0x2000, 0, 1, true, 1},
        {0x2001, 0, 1, false, kInPosition | kInDetent},
        {0x2002, 0, 1, false, 1},
        {0x2012, 0, 1, false, 1},
        {0x2015, 0, 6, false, 0x0F0F0F0F0F0F},
        {0x2020, 1, 2, false, 6 << 8 | 6},   // six zoom and six turret positions
    };
    CnMaking n(cn_create(w, dev, d, &kOps, 0x267215D5u, 0x00010000u));
    auto *m = new BrMotor;
    m->move_us = w->sc.board_state.move_ms * 1000;
    n->own = m;
    return n.release();
}

}  // namespace

const ModelKind kCanBrMotorKind = [] {
    ModelKind k;
    k.word = "CAN_BRMOTOR";
    k.carrier = MODEL_CAN_NODE;
    k.make = make;
    k.destroy = cn_destroy;
    return k;
}();
