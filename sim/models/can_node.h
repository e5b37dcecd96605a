// A node on the simulated CAN bus: its object dictionary, identity, state, fault plan, log and the
// PDOs and emergencies it has sent. Every CAN node model is one of these plus a small ops table of
// its own; the bus (sim/models/can_bus.h) reaches nodes only through it.
//
// A new node model: write its object table and ops in a file of its own, give it a ModelKind with
// carrier MODEL_CAN_NODE whose make calls cn_create (and destroy is cn_destroy), and add the kind to
// sim/models/model_table.cpp. Nothing else in the world names it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/fault_plan.h"
#include "sim/model_log.h"
#include "sim/sim_api.h"

struct World;
struct ScDevice;
struct CanNode;

// SDO abort codes the nodes give.
constexpr uint32_t CN_ABORT_NO_OBJECT = 0x06020000;
constexpr uint32_t CN_ABORT_WRONG_SIZE = 0x06070010;
constexpr uint32_t CN_ABORT_READ_ONLY = 0x06010002;
constexpr uint32_t CN_ABORT_RANGE = 0x06090030;

// One object of a node's dictionary.
struct CnObjectDef {
    uint16_t index;
    uint8_t sub;
    uint32_t size;       // bytes; 0: any size from 1 to max_size (ramp data)
    bool writable;
    int64_t initial;     // little-endian start value (objects up to 8 bytes)
    uint32_t max_size = 0;
};

struct CnOps {
    // Advances the node to world time now (moves, ramps); may send PDOs. Null: nothing moves.
    void (*update)(CanNode *node, int64_t now_us) = nullptr;
    // After a write the node took: reacts to it (starts a move, a ramp). Returns 0, or an abort
    // code that refuses the write after all (the object keeps its new value only on 0).
    uint32_t (*written)(CanNode *node, uint16_t index, uint8_t sub, int64_t now_us) = nullptr;
    // Settings and state of the kind's own (after the common ones): 0 or SIM_BAD_ARGUMENT.
    int32_t (*set)(CanNode *node, const std::string &name, double value) = nullptr;
    int32_t (*state)(CanNode *node, const std::string &name, double *value) = nullptr;
    void (*destroy_own)(CanNode *node) = nullptr;
};

// What a node has sent and the bridge has not taken yet, oldest first: its room is made with the
// node, so sending takes no memory (a node never loses a message for want of it); a node whose room
// is full loses its oldest message, as a bus that overruns, and counts it.
constexpr size_t CN_QUEUE_MAX = 256;

template <typename Message>
struct CnQueue {
    std::vector<Message> slots = std::vector<Message>(CN_QUEUE_MAX);
    size_t head = 0, count = 0;
    uint64_t lost = 0;
};

template <typename Message>
void cn_queue_push(CnQueue<Message> *q, const Message &m)
{
    if (q->count == q->slots.size()) {
        q->head = (q->head + 1) % q->slots.size();
        --q->count;
        ++q->lost;
    }
    q->slots[(q->head + q->count) % q->slots.size()] = m;
    ++q->count;
}

template <typename Message>
bool cn_queue_pop(CnQueue<Message> *q, Message *m)
{
    if (q->count == 0)
        return false;
    *m = q->slots[q->head];
    q->head = (q->head + 1) % q->slots.size();
    --q->count;
    return true;
}

struct CanNode {
    int32_t id = 0;
    std::string name;                   // "CAN63"
    World *world = nullptr;
    const CnOps *ops = nullptr;
    void *own = nullptr;                // the kind's own state
    FaultPlan faults;
    ModelLog log;
    bool absent = false;                // does not answer at all
    bool operational = true;            // false: found, never operational
    std::map<uint32_t, std::vector<uint8_t>> objects;   // (index << 8 | sub) -> bytes
    std::map<uint32_t, CnObjectDef> defs;
    CnQueue<SimCanPdo> pdos;            // sent, not yet taken by the bridge
    CnQueue<SimCanEmcy> emergencies;
};

// A node of the device entry with the kind's objects (the identity object 0x1018 sub 2 and 3 is
// added from product and revision) and ops.
CanNode *cn_create(World *world, const ScDevice &device, const std::vector<CnObjectDef> &objects, const CnOps *ops,
                   uint32_t product, uint32_t revision);
void cn_destroy(void *node);
// A node being made: let go, with what it owns, when its making fails part-way (memory running out on
// the way too); `release()` hands it over once it is whole.
struct CnDestroy {
    void operator()(CanNode *node) const { cn_destroy(node); }
};
using CnMaking = std::unique_ptr<CanNode, CnDestroy>;

// Object values as the node holds them (little-endian); a missing object reads 0.
int64_t cn_get(const CanNode *node, uint16_t index, uint8_t sub);
void cn_put(CanNode *node, uint16_t index, uint8_t sub, int64_t value);
std::vector<uint8_t> *cn_bytes(CanNode *node, uint16_t index, uint8_t sub);
float cn_get_float(const CanNode *node, uint16_t index, uint8_t sub);
// Sends a PDO: function code (0x180, 0x280, ...) plus the node id as COB-ID, up to 8 data bytes.
// Takes no memory.
void cn_send_pdo(CanNode *node, uint32_t function, std::initializer_list<uint8_t> data);

// The bus's SDO access to a node at world time now: 0 with the bytes read (or written), or the abort
// code. The node is brought up to date first.
uint32_t cn_sdo_read(CanNode *node, uint16_t index, uint8_t sub, uint32_t size, uint8_t *out, int64_t now_us);
uint32_t cn_sdo_write(CanNode *node, uint16_t index, uint8_t sub, uint32_t size, const uint8_t *data, int64_t now_us);
// Settings every node takes: "absent", "operational", "product", "revision", "emergency" (sends one
// with that error code), then the kind's own.
int32_t cn_set(void *node, const std::string &name, double value);
int32_t cn_state(void *node, const std::string &name, double *value);
