// The common part of every simulated CAN node: its object dictionary, identity and settings.
#include "sim/models/can_node.h"

#include <cstring>

#include "sim/scenario.h"

namespace {

// Holds each node's object dictionary in two maps under a shared key, one for the rules of an
// object and one for its little-endian bytes. SDO access first advances the node through its ops,
// then checks the rules and touches the bytes; a write is finally put to the kind's written hook,
// which can refuse it. The node models' own code uses cn_get, cn_put and cn_bytes, which skip
// those checks and hooks. Settings and state try the common names before the kind's.
uint32_t key(uint16_t index, uint8_t sub)
{
    // The subindex fills the low 8 bits, so pairs cannot collide: 0x1018 sub 2 gives 0x101802.
    return uint32_t(index) << 8 | sub;
}

void put_bytes(std::vector<uint8_t> *bytes, int64_t value)
{
    // The object's length decides how much is kept: 0x1234 in 2 bytes is stored as 34 12, and
    // higher bytes of a longer value are dropped. Stopping at 8 keeps the shift below 64 bits.
    for (size_t i = 0; i < bytes->size() && i < 8; ++i)
        (*bytes)[i] = uint8_t(uint64_t(value) >> (8 * i));
}

}  // namespace

CanNode *cn_create(World *world, const ScDevice &device, const std::vector<CnObjectDef> &objects, const CnOps *ops,
                   uint32_t product, uint32_t revision)
{
    auto n = std::make_unique<CanNode>();   // let go when memory runs out part-way
    n->id = device.can_node;
    n->name = "CAN" + std::to_string(device.can_node);
    n->world = world;
    n->ops = ops;
    std::vector<CnObjectDef> all = objects;
    // Added last, so these replace any identity entries the kind lists under the same key.
    all.push_back({0x1018, 2, 4, false, int64_t(product)});
    all.push_back({0x1018, 3, 4, false, int64_t(revision)});
    for (const CnObjectDef &d : all) {
        n->defs[key(d.index, d.sub)] = d;
        // An object of variable size starts empty, and its initial value has no effect.
        std::vector<uint8_t> bytes(d.size == 0 ? 0 : d.size, 0);
        put_bytes(&bytes, d.initial);
        n->objects[key(d.index, d.sub)] = bytes;
    }
    return n.release();
}

void cn_destroy(void *state)
{
    auto *n = static_cast<CanNode *>(state);
    // Runs before the delete because it needs n->own, which is still null if making the node
    // failed early; destroy_own must accept that.
    if (n->ops && n->ops->destroy_own)
        n->ops->destroy_own(n);
    delete n;
}

std::vector<uint8_t> *cn_bytes(CanNode *n, uint16_t index, uint8_t sub)
{
    auto it = n->objects.find(key(index, sub));
    return it == n->objects.end() ? nullptr : &it->second;
}

int64_t cn_get(const CanNode *n, uint16_t index, uint8_t sub)
{
    auto it = n->objects.find(key(index, sub));
    if (it == n->objects.end())
        return 0;
    // Bytes are not sign-extended: a 4-byte object holding -1 reads as 4294967295, so callers
    // wanting a signed value cast to int32_t.
    uint64_t v = 0;
    for (size_t i = 0; i < it->second.size() && i < 8; ++i)
        v |= uint64_t(it->second[i]) << (8 * i);
    return int64_t(v);
}

float cn_get_float(const CanNode *n, uint16_t index, uint8_t sub)
{
    uint32_t bits = uint32_t(cn_get(n, index, sub));
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

void cn_put(CanNode *n, uint16_t index, uint8_t sub, int64_t value)
{
    // Ignores the writable flag, does not call written, and silently skips a missing object.
    if (std::vector<uint8_t> *b = cn_bytes(n, index, sub))
        put_bytes(b, value);
}

void cn_send_pdo(CanNode *n, uint32_t function, std::initializer_list<uint8_t> data)
{
    SimCanPdo p{};
    // Function 0x180 from node 63 gives COB-ID 0x1BF.
    p.cob_id = function + uint32_t(n->id);
    p.length = uint32_t(data.size() > 8 ? 8 : data.size());
    std::memcpy(p.data, data.begin(), p.length);
    cn_queue_push(&n->pdos, p);
}

uint32_t cn_sdo_read(CanNode *n, uint16_t index, uint8_t sub, uint32_t size, uint8_t *out, int64_t now_us)
{
    if (n->ops && n->ops->update)
        n->ops->update(n, now_us);
    auto d = n->defs.find(key(index, sub));
    if (d == n->defs.end())
        return CN_ABORT_NO_OBJECT;
    const std::vector<uint8_t> &bytes = n->objects[key(index, sub)];
    // The size must match exactly; a variable object is read with its current length.
    if (size != bytes.size())
        return CN_ABORT_WRONG_SIZE;
    if (size > 0)
        std::memcpy(out, bytes.data(), size);
    return 0;
}

uint32_t cn_sdo_write(CanNode *n, uint16_t index, uint8_t sub, uint32_t size, const uint8_t *data, int64_t now_us)
{
    if (n->ops && n->ops->update)
        n->ops->update(n, now_us);
    auto d = n->defs.find(key(index, sub));
    if (d == n->defs.end())
        return CN_ABORT_NO_OBJECT;
    const CnObjectDef &def = d->second;
    if (!def.writable)
        return CN_ABORT_READ_ONLY;
    // Fixed objects take exactly their size, variable ones 1 to max_size bytes.
    if (def.size != 0 ? size != def.size : (size == 0 || size > def.max_size))
        return CN_ABORT_WRONG_SIZE;
    std::vector<uint8_t> &bytes = n->objects[key(index, sub)];
    // The object as it was, for a write the node refuses (or cannot carry out for want of memory):
    // kept aside without taking memory for the objects of a fixed size, as every one but the ramp
    // tables is.
    uint8_t small[8];
    std::vector<uint8_t> large;
    const size_t old_size = bytes.size();
    // Decided by the lengths, not the definition: 4 bytes over 4 are overwritten in place, while
    // 12 over 4 go through the copy in large.
    const bool in_place = old_size <= sizeof small && size == old_size;
    if (in_place) {
        std::memcpy(small, bytes.data(), old_size);
        std::memcpy(bytes.data(), data, size);
    } else {
        large = bytes;
        bytes.assign(data, data + size);
    }
    // Neither branch allocates, so undoing the write also works when memory has just run out.
    auto restore = [&] {
        if (in_place)
            std::memcpy(bytes.data(), small, old_size);
        else
            bytes.swap(large);
    };
    uint32_t abort = 0;
    try {
        // The hook already sees the new bytes through cn_get.
        abort = n->ops && n->ops->written ? n->ops->written(n, index, sub, now_us) : 0;
    } catch (...) {
        restore();
        throw;
    }
    // Only this object is rolled back, so a hook should refuse before it changes anything else.
    if (abort != 0)
        restore();
    return abort;
}

int32_t cn_set(void *state, const std::string &name, double value)
{
    auto *n = static_cast<CanNode *>(state);
    // Common names are matched first, so a kind cannot redefine them.
    if (name == "absent")
        n->absent = value != 0;
    else if (name == "operational")
        n->operational = value != 0;
    else if (name == "product")
        cn_put(n, 0x1018, 2, int64_t(value));
    else if (name == "revision")
        cn_put(n, 0x1018, 3, int64_t(value));
    else if (name == "emergency") {
        SimCanEmcy e{};
        e.node = uint32_t(n->id);
        e.code = uint32_t(value);
        cn_queue_push(&n->emergencies, e);
    } else if (n->ops && n->ops->set)
        return n->ops->set(n, name, value);
    else
        return SIM_BAD_ARGUMENT;
    return SIM_OK;
}

int32_t cn_state(void *state, const std::string &name, double *value)
{
    auto *n = static_cast<CanNode *>(state);
    // Only the identity is common here; other names, "absent" included, go to the kind.
    if (name == "product")
        *value = double(uint32_t(cn_get(n, 0x1018, 2)));
    else if (name == "revision")
        *value = double(uint32_t(cn_get(n, 0x1018, 3)));
    else if (n->ops && n->ops->state)
        return n->ops->state(n, name, value);
    else
        return SIM_BAD_ARGUMENT;
    return SIM_OK;
}
