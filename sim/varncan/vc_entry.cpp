// Entry points of the CAN bridge library substitute: a shell over the simulated world's CAN bus.
// Without a world there is no bridge: the enumeration finds none and every other call answers
// "not connected".
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "sim/link/sl_world.h"
#include "sim/varncan/vc_api.h"
#include "sim/varncan/vc_events.h"

namespace {

// Calls fetch the world, refuse when there is none, and mostly log themselves before checking
// arguments and handing over to the world's bus. PDO registration, PDO reading and callbacks are
// served by the vc_ functions instead, so those entry points consult the fault plan themselves.
// Node listing, search and state all draw on the same 128-entry table from can_nodes, and differ
// in how much of it they pass on.
void log_call(const SlWorld *world, const char *format, ...) __attribute__((format(printf, 2, 3)));

void log_call(const SlWorld *world, const char *format, ...)
{
    // Longer text is cut to 159 characters and still terminated.
    char text[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    world->can_log(text);
}

// A fault armed on the call ("code") makes it fail with the fault's value, changing nothing.
bool faulted(const SlWorld *world, const char *call, int32_t *code)
{
    // Asking the plan counts the call, so an entry point must ask just once per call. A fault of
    // another kind is counted too but has no effect here, and *code then keeps the caller's value.
    int64_t value = 0;
    if (world->fault_next("CAN", call, -1, &value) != SIM_FAULT_CODE)
        return false;
    *code = int32_t(value);
    return true;
}

int32_t sdo(const char *call, uint8_t node, uint16_t index, uint8_t sub, void *buffer, uint32_t size,
            VcSdoResult *result, bool write)
{
    // Cleared before the first return, so a refused transfer does not leave an earlier success in
    // the caller's record.
    if (result != nullptr) {
        result->result = 0;
        result->abort_code = 0;
    }
    const SlWorld *world = sl_world();
    if (world == nullptr)
        return VC_NOT_CONNECTED;
    log_call(world, "%s node=%u index=0x%04X sub=%u size=%u", call, node, index, sub, size);
    // The world takes a signed size, so anything above the largest int32_t is refused before the
    // cast. A null buffer is accepted only with size 0. The log line comes first, so refused calls
    // show up in it as well.
    if (result == nullptr || (buffer == nullptr && size > 0) || size > 0x7FFFFFFF)
        return VC_ERROR;
    // The entry point's name goes along for the fault plan, which the world applies with the
    // object index as address; calling faulted() here as well would count the transfer twice.
    SimCanSdo r{};
    int32_t code = world->can_sdo(call, node, index, sub, static_cast<uint8_t *>(buffer), int32_t(size), write ? 1 : 0, &r);
    // Copied field by field because VcSdoResult begins with a reserved word that SimCanSdo lacks;
    // that word is left as the caller had it.
    result->result = r.result;
    result->abort_code = r.abort_code;
    return code;
}

}  // namespace

VC_EXPORT int32_t CAN_SDORead(uint8_t node, uint16_t index, uint8_t sub, void *buffer, uint32_t size, VcSdoResult *result)
{
    return sdo("CAN_SDORead", node, index, sub, buffer, size, result, false);
}

VC_EXPORT int32_t CAN_SDOWrite(uint8_t node, uint16_t index, uint8_t sub, void *buffer, uint32_t size, VcSdoResult *result)
{
    return sdo("CAN_SDOWrite", node, index, sub, buffer, size, result, true);
}

VC_EXPORT int32_t CAN_RegisterPDO(VcPdo *pdo)
{
    const SlWorld *world = sl_world();
    if (world == nullptr)
        return VC_NOT_CONNECTED;
    // Must precede the log line, which reads the COB-ID through the pointer. Only that field of
    // the record is used.
    if (pdo == nullptr)
        return VC_ERROR;
    log_call(world, "CAN_RegisterPDO cob_id=0x%03X", pdo->cob_id);
    int32_t code = VC_OK;
    if (faulted(world, "CAN_RegisterPDO", &code))
        return code;
    // A registration the library has no memory for fails as the library's own error.
    return vc_register_pdo(pdo->cob_id) ? VC_OK : VC_ERROR;
}

VC_EXPORT int32_t CAN_UnregisterPDOs()
{
    const SlWorld *world = sl_world();
    if (world == nullptr) {
        // Registrations are dropped even though the call reports failure, so they do not outlive
        // the world they were made in.
        vc_unregister_pdos();
        return VC_NOT_CONNECTED;
    }
    log_call(world, "CAN_UnregisterPDOs");
    int32_t code = VC_OK;
    // Returning here leaves the registrations in place: a faulted call changes nothing.
    if (faulted(world, "CAN_UnregisterPDOs", &code))
        return code;
    vc_unregister_pdos();
    return VC_OK;
}

VC_EXPORT int32_t CAN_RegisterEvents(VcPdoCallback pdo, VcEmcyCallback emcy)
{
    const SlWorld *world = sl_world();
    if (world == nullptr) {
        // As with the registrations, callbacks are let go when the world is gone, whatever the
        // caller passed in.
        vc_set_callbacks(nullptr, nullptr);
        return VC_NOT_CONNECTED;
    }
    log_call(world, "CAN_RegisterEvents %s", pdo != nullptr || emcy != nullptr ? "on" : "off");
    int32_t code = VC_OK;
    if (faulted(world, "CAN_RegisterEvents", &code))
        return code;
    return vc_set_callbacks(pdo, emcy) ? VC_OK : VC_ERROR;
}

// Unlike its neighbours, this call writes no log line, and it checks its argument before looking
// for a world.
VC_EXPORT int32_t CAN_GetPDO(VcPdo *pdo)
{
    if (pdo == nullptr)
        return VC_ERROR;
    const SlWorld *world = sl_world();
    if (world == nullptr)
        return VC_NOT_CONNECTED;
    // A fault armed on the call ("code") stands for a PDO the library lost.
    int64_t value = 0;
    if (world->fault_next("CAN", "CAN_GetPDO", -1, &value) == SIM_FAULT_CODE) {
        // The PDO is taken into a local record and discarded, so the caller gets the fault's value
        // and *pdo stays untouched. With two PDOs waiting, the next unfaulted call gives the
        // second. With none waiting, the fault is still reported.
        VcPdo dropped;
        vc_take_pdo(&dropped);
        return int32_t(value);
    }
    return vc_take_pdo(pdo) ? VC_OK : VC_NO_PDO;
}

VC_EXPORT int32_t CAN_ResetBridge()
{
    const SlWorld *world = sl_world();
    if (world == nullptr)
        return VC_NOT_CONNECTED;
    log_call(world, "CAN_ResetBridge");
    return world->can_reset();
}

VC_EXPORT int32_t CAN_EnumerateBridges(VcBridgeEntry *entries, int32_t capacity)
{
    const SlWorld *world = sl_world();
    if (world == nullptr)
        return 0;
    log_call(world, "CAN_EnumerateBridges");
    // Capacity counts entries, not bytes, and must have room for at least one.
    if (entries == nullptr || capacity < 1)
        return VC_ERROR;
    // The cast holds because VcBridgeEntry is packed to 10 bytes, four of IP and six of MAC,
    // matching the layout the world writes.
    return world->can_enumerate(reinterpret_cast<uint8_t *>(entries), capacity);
}

VC_EXPORT int32_t CAN_Connect(uint32_t ip)
{
    const SlWorld *world = sl_world();
    if (world == nullptr)
        return VC_NOT_CONNECTED;
    // The first octet sits in the lowest byte: 0x04030201 is printed as 1, 2, 3, 4. The shifts
    // bind tighter than the masks, so each octet is moved down before it is cut out.
    log_call(world, "CAN_Connect %u.%u.%u.%u", ip & 0xFF, ip >> 8 & 0xFF, ip >> 16 & 0xFF, ip >> 24);
    return world->can_connect(ip);
}

VC_EXPORT int32_t CAN_Disconnect()
{
    const SlWorld *world = sl_world();
    if (world == nullptr)
        return VC_NOT_CONNECTED;
    log_call(world, "CAN_Disconnect");
    return world->can_disconnect();
}

VC_EXPORT int32_t CAN_GetFirmwareVersion(uint8_t *major, uint8_t *minor)
{
    const SlWorld *world = sl_world();
    if (world == nullptr)
        return VC_NOT_CONNECTED;
    log_call(world, "CAN_GetFirmwareVersion");
    // Both pointers are required; with either one null the world is not asked and neither value is
    // written.
    return major != nullptr && minor != nullptr ? world->can_firmware(major, minor) : VC_ERROR;
}

VC_EXPORT int32_t CAN_GetBridgeConfiguration(uint8_t *node, uint32_t *rate)
{
    const SlWorld *world = sl_world();
    if (world == nullptr)
        return VC_NOT_CONNECTED;
    log_call(world, "CAN_GetBridgeConfiguration");
    return node != nullptr && rate != nullptr ? world->can_get_config(node, rate) : VC_ERROR;
}

VC_EXPORT int32_t CAN_SetBridgeConfiguration(uint8_t node, uint32_t rate)
{
    const SlWorld *world = sl_world();
    if (world == nullptr)
        return VC_NOT_CONNECTED;
    log_call(world, "CAN_SetBridgeConfiguration %u %u", node, rate);
    return world->can_set_config(node, rate);
}

VC_EXPORT int32_t CAN_GetLastBridgeError(int32_t *error)
{
    const SlWorld *world = sl_world();
    if (world == nullptr)
        return VC_NOT_CONNECTED;
    log_call(world, "CAN_GetLastBridgeError");
    return error != nullptr ? world->can_last_error(error) : VC_ERROR;
}

VC_EXPORT int32_t CAN_EnumerateNodes(uint8_t *states)
{
    const SlWorld *world = sl_world();
    if (world == nullptr)
        return VC_NOT_CONNECTED;
    log_call(world, "CAN_EnumerateNodes");
    int32_t r = states != nullptr ? world->can_nodes(states) : VC_ERROR;
    // The listing says which nodes are on the bus (2), operational or not; CAN_GetNodeState tells
    // whether one is operational.
    if (r == VC_OK) {
        // Runs only on success, and the caller's array must hold 128 bytes. World states 1 and 2
        // both become 2, while 0 stays 0.
        for (int32_t i = 0; i < 128; ++i)
            states[i] = states[i] != 0 ? CAN_NODE_PRESENT : 0;
    }
    return r;
}

VC_EXPORT int32_t CAN_FindNode(uint8_t node, uint8_t *status)
{
    const SlWorld *world = sl_world();
    if (world == nullptr)
        return VC_NOT_CONNECTED;
    log_call(world, "CAN_FindNode %u", node);
    uint8_t states[128];
    // The world fills the whole table, so it goes into a local array. The range check guards the
    // index below, and on failure the array is not read and *status keeps its old value.
    int32_t r = status != nullptr && node < 128 ? world->can_nodes(states) : VC_ERROR;
    if (r == VC_OK)
        *status = states[node] != 0 ? CAN_NODE_PRESENT : 0;
    return r;
}

VC_EXPORT int32_t CAN_GetNodeState(uint8_t node, uint8_t *state)
{
    const SlWorld *world = sl_world();
    if (world == nullptr)
        return VC_NOT_CONNECTED;
    log_call(world, "CAN_GetNodeState %u", node);
    uint8_t states[128];
    int32_t r = state != nullptr && node < 128 ? world->can_nodes(states) : VC_ERROR;
    // Passes the world's state on unchanged: a node found but not operational gives 1 here, where
    // CAN_FindNode gives 2.
    if (r == VC_OK)
        *state = states[node];
    return r;
}
