// The simulated CAN bus: the bridge's network identity, connection, configuration and errors, and
// the SDO transfers, PDOs and emergencies of the nodes behind it.
#include "sim/models/can_bus.h"

#include <cstring>

#include "sim/fault_plan.h"
#include "sim/model_log.h"
#include "sim/model_registry.h"
#include "sim/models/can_node.h"
#include "sim/world.h"

namespace {

// Keeps the bridge's state in a CanBus hung on the world and answers the bus calls from it and
// from the CAN nodes in the world's model list. cb_start has to come first, because cb_add_node
// registers nothing until the bus exists. Calls that need a live link go through reachable;
// cb_connect opens that gate, while cb_disconnect, cb_set_config and cb_reset close it again. SDOs
// act at once on one node's dictionary, whereas PDOs and emergencies wait in per-node queues until
// a take call drains them.
struct CanBus {
    FaultPlan faults;
    ModelLog log;
    bool connected = false;
    bool off_network = false;
    uint8_t config_node = 127;
    uint32_t config_rate = 1000;
    int32_t last_error = 0;
    int32_t errors_left = 0;     // resets still needed before the error clears
    bool overrun = false;        // the next delivery reports lost PDOs
};

CanBus *bus_of(World *w)
{
    return static_cast<CanBus *>(w->can);
}

int32_t bus_set(void *model, const std::string &name, double value)
{
    auto *b = static_cast<CanBus *>(model);
    if (name == "off_network")
        b->off_network = value != 0;
    else if (name == "last_error") {
        b->last_error = int32_t(value);
        // Setting the code arms it for a single reset, so "errors" has to be set after
        // "last_error"; the other way round, this 1 overwrites the requested count.
        b->errors_left = 1;
    } else if (name == "errors")
        b->errors_left = int32_t(value);
    else if (name == "pdo_overrun")
        b->overrun = value != 0;
    else if (name == "connected")
        b->connected = value != 0;
    else
        return SIM_BAD_ARGUMENT;
    return SIM_OK;
}

int32_t bus_state(void *model, const std::string &name, double *value)
{
    auto *b = static_cast<CanBus *>(model);
    // The error reads 0 once errors_left has run out, although last_error still holds its code;
    // raising "errors" again brings the same code back.
    if (name == "connected")
        *value = b->connected ? 1 : 0;
    else if (name == "config_node")
        *value = b->config_node;
    else if (name == "config_rate")
        *value = b->config_rate;
    else if (name == "last_error")
        *value = b->errors_left > 0 ? b->last_error : 0;
    else
        return SIM_BAD_ARGUMENT;
    return SIM_OK;
}

void bus_stop(void *model)
{
    // The fault plan and log that the world device points to are members of this object and end
    // with it.
    delete static_cast<CanBus *>(model);
}

void node_stop(void *)
{
    // The node's model belongs to the world's model list, which frees it.
}

CanNode *find_node(World *w, int32_t id)
{
    // The state pointer is untyped, so the carrier test must come before the cast. The first match
    // in list order wins, and absent nodes are found too, which leaves callers to check for that.
    for (const auto &[kind, state] : w->models) {
        if (kind->carrier == MODEL_CAN_NODE && static_cast<CanNode *>(state)->id == id)
            return static_cast<CanNode *>(state);
    }
    return nullptr;
}

// The bridge answers only while on the network and connected.
int32_t reachable(World *w)
{
    CanBus *b = bus_of(w);
    // A result of 1 also proves that the bus exists, which is why callers use bus_of(w) without a
    // null check after it.
    if (b == nullptr || b->off_network || !b->connected)
        return -2;
    return 1;
}

uint32_t ip_word(const uint8_t ip[4])
{
    // The first byte lands lowest: {1, 2, 3, 4} gives 0x04030201. Each byte is widened before its
    // shift so that a large last byte cannot overflow a signed int.
    return uint32_t(ip[0]) | uint32_t(ip[1]) << 8 | uint32_t(ip[2]) << 16 | uint32_t(ip[3]) << 24;
}

}  // namespace

void cb_start(World *w)
{
    auto *b = new CanBus;
    b->config_node = uint8_t(w->sc.can.config_node);
    b->config_rate = uint32_t(w->sc.can.config_rate);
    b->last_error = w->sc.can.last_error;
    // An error with no positive count still needs one reset: last_error 5 with errors 0 gives 1,
    // and with errors 3 gives 3. Without an error the count is 0 whatever errors says.
    b->errors_left = w->sc.can.last_error != 0 ? (w->sc.can.errors > 0 ? w->sc.can.errors : 1) : 0;
    b->off_network = w->sc.can.off_network;
    w->can = b;
    WorldDevice d;
    d.name = W_CAN;
    // The device only borrows these pointers into the CanBus; its stop callback is what frees the
    // object.
    d.faults = &b->faults;
    d.log = &b->log;
    d.model = b;
    d.set = bus_set;
    d.state = bus_state;
    d.stop = bus_stop;
    w->devices.push_back(d);
}

void cb_add_node(World *w, CanNode *node)
{
    if (w->can == nullptr)
        return;
    WorldDevice d;
    d.name = node->name;
    d.faults = &node->faults;
    d.log = &node->log;
    d.model = node;
    d.set = cn_set;
    d.state = cn_state;
    d.stop = node_stop;
    w->devices.push_back(d);
}

bool cb_fault(World *w, const char *call, int32_t node, int64_t address, SimFault *hit)
{
    CanBus *b = bus_of(w);
    if (b == nullptr)
        return false;
    // The bridge's plan is asked first, and a hit there returns before the node's plan is
    // consulted, so that call does not count against the node.
    if (fp_next_call(&b->faults, call, address, hit))
        return true;
    // A negative node means the call concerns no node, which leaves only the bridge's plan.
    CanNode *n = node >= 0 ? find_node(w, node) : nullptr;
    return n != nullptr && fp_next_call(&n->faults, call, address, hit);
}

int32_t cb_enumerate(World *w, uint8_t *entries, int32_t capacity)
{
    CanBus *b = bus_of(w);
    // No connection is needed here, since a caller enumerates to learn the address it then
    // connects to. There is at most one entry, 10 bytes long: 4 of IP, then 6 of MAC.
    if (b == nullptr || b->off_network || capacity < 1)
        return 0;
    std::memcpy(entries, w->sc.can.ip, 4);
    std::memcpy(entries + 4, w->sc.can.mac, 6);
    return 1;
}

int32_t cb_connect(World *w, uint32_t ip)
{
    CanBus *b = bus_of(w);
    if (b == nullptr || b->off_network || ip != ip_word(w->sc.can.ip))
        return -2;
    b->connected = true;
    return 1;
}

int32_t cb_disconnect(World *w)
{
    if (CanBus *b = bus_of(w))
        b->connected = false;
    return 1;
}

int32_t cb_firmware(World *w, uint8_t *major, uint8_t *minor)
{
    // On any result but 1 the outputs are left untouched.
    int32_t r = reachable(w);
    if (r == 1) {
        *major = uint8_t(w->sc.can.fw_major);
        *minor = uint8_t(w->sc.can.fw_minor);
    }
    return r;
}

int32_t cb_get_config(World *w, uint8_t *node, uint32_t *rate)
{
    int32_t r = reachable(w);
    if (r == 1) {
        *node = bus_of(w)->config_node;
        *rate = bus_of(w)->config_rate;
    }
    return r;
}

int32_t cb_set_config(World *w, uint8_t node, uint32_t rate)
{
    int32_t r = reachable(w);
    if (r == 1) {
        // Takes effect at the next connection: the bridge restarts and drops this one.
        bus_of(w)->config_node = node;
        bus_of(w)->config_rate = rate;
        // Reading the new values back therefore takes a cb_connect first.
        bus_of(w)->connected = false;
    }
    return r;
}

int32_t cb_last_error(World *w, int32_t *error)
{
    int32_t r = reachable(w);
    if (r == 1)
        *error = bus_of(w)->errors_left > 0 ? bus_of(w)->last_error : 0;
    return r;
}

int32_t cb_reset(World *w)
{
    int32_t r = reachable(w);
    if (r == 1) {
        CanBus *b = bus_of(w);
        // With 2 left, the first reset leaves 1 and the error still shows; the caller must
        // reconnect before the second reset, which brings it to 0.
        if (b->errors_left > 0)
            --b->errors_left;
        b->connected = false;
    }
    return r;
}

int32_t cb_nodes(World *w, uint8_t *states)
{
    int32_t r = reachable(w);
    if (r != 1)
        return r;
    // The caller's buffer must hold 128 bytes, one per node id; ids without a node stay 0, the
    // same value an absent node gives.
    std::memset(states, 0, 128);
    for (const auto &[kind, state] : w->models) {
        if (kind->carrier != MODEL_CAN_NODE)
            continue;
        auto *n = static_cast<CanNode *>(state);
        if (n->id >= 0 && n->id < 128)
            states[n->id] = n->absent ? 0 : (n->operational ? 2 : 1);
    }
    return 1;
}

int32_t cb_sdo(World *w, const char *call, int32_t node, int32_t index, int32_t sub, uint8_t *data, int32_t size,
               bool write, SimCanSdo *result)
{
    // Cleared before any early return, so a failed call never leaves an older result behind.
    result->result = 0;
    result->abort_code = 0;
    int32_t r = reachable(w);
    if (r != 1)
        return r;
    CanNode *n = find_node(w, node);
    char text[96];
    std::snprintf(text, sizeof text, "%s node=%d index=0x%04X sub=%d size=%d", call, node, index, sub, size);
    // Logged before the absent check, so attempts on a node that does not answer still appear in
    // its log.
    if (n != nullptr)
        ml_add(&n->log, text);
    // A negative size has to stop here, because the casts below would turn -1 into 4294967295.
    if (n == nullptr || n->absent || size < 0)
        return -3;
    const int64_t now = w_now_us(w);
    uint32_t abort = write ? cn_sdo_write(n, uint16_t(index), uint8_t(sub), uint32_t(size), data, now)
                           : cn_sdo_read(n, uint16_t(index), uint8_t(sub), uint32_t(size), data, now);
    // An abort is an answer from the node, so the call itself still returns 1 and the refusal
    // shows only in result and abort_code.
    result->result = abort == 0 ? 1 : -1;
    result->abort_code = abort;
    return 1;
}

int32_t cb_take_pdos(World *w, SimCanPdo *pdos, int32_t capacity, int32_t *overrun)
{
    *overrun = 0;
    CanBus *b = bus_of(w);
    if (b == nullptr)
        return 0;
    const int64_t now = w_now_us(w);
    int32_t count = 0;
    // Every node is brought up to now before anything is taken, so PDOs that fall due by this
    // moment are part of this delivery.
    for (const auto &[kind, state] : w->models) {
        if (kind->carrier != MODEL_CAN_NODE)
            continue;
        auto *n = static_cast<CanNode *>(state);
        if (n->ops && n->ops->update)
            n->ops->update(n, now);
    }
    // Nothing below takes memory: what is taken off the nodes reaches the caller.
    for (const auto &[kind, state] : w->models) {
        if (kind->carrier != MODEL_CAN_NODE)
            continue;
        auto *n = static_cast<CanNode *>(state);
        SimCanPdo p;
        // Capacity is tested before the pop; in the other order a message would leave the queue
        // with no room to go to. While disconnected count stays 0, so any positive capacity
        // empties the queue. Once the buffer is full, later nodes keep their messages for the next
        // call.
        while (count < capacity && cn_queue_pop(&n->pdos, &p)) {
            // Off the network or not connected, what the nodes send reaches nobody.
            if (b->connected && !b->off_network)
                pdos[count++] = p;
        }
        // Losses of single nodes merge into one bus-wide flag, and clearing the counter keeps a
        // loss from being reported twice.
        if (n->pdos.lost != 0) {
            n->pdos.lost = 0;
            b->overrun = true;
        }
    }
    if (b->overrun) {
        *overrun = 1;
        b->overrun = false;
    }
    return count;
}

int32_t cb_take_emcy(World *w, SimCanEmcy *emcy, int32_t capacity)
{
    CanBus *b = bus_of(w);
    if (b == nullptr)
        return 0;
    int32_t count = 0;
    for (const auto &[kind, state] : w->models) {
        if (kind->carrier != MODEL_CAN_NODE)
            continue;
        auto *n = static_cast<CanNode *>(state);
        SimCanEmcy e;
        // Drains like the PDO loop, dropping messages while the bridge is disconnected, but
        // without updating the nodes first.
        while (count < capacity && cn_queue_pop(&n->emergencies, &e)) {
            if (b->connected && !b->off_network)
                emcy[count++] = e;
        }
    }
    return count;
}

void cb_log(World *w, const char *text)
{
    if (CanBus *b = bus_of(w))
        ml_add(&b->log, text);
}
