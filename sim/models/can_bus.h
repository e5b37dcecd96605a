// The simulated CAN bus of a board "CAN" instrument: the Ethernet bridge (its network identity,
// firmware, configuration, errors and connection) and the nodes behind it, as the entry points of
// sim/sim_api.h serve them to the bridge-library substitute. The world's lock is held by every call.
#pragma once

#include <cstdint>

#include "sim/sim_api.h"

struct World;
struct CanNode;

// The bridge's world device name; each node is "CAN<id>".
constexpr const char *W_CAN = "CAN";

// Adds the bus and its device "CAN" to a world whose board is "CAN".
void cb_start(World *world);
// Makes a listed node a device of the world ("CAN<id>"); called for every model of carrier
// MODEL_CAN_NODE (without a bus the node is listed but unreachable).
void cb_add_node(World *world, CanNode *node);

// Counts a call of the entry point against the bridge's fault plan (and, for an SDO, the node's,
// address the object index): true with *hit when a fault hits it.
bool cb_fault(World *world, const char *call, int32_t node, int64_t address, struct SimFault *hit);
// The entry points' work (see sim/sim_api.h), once the faults have been served.
int32_t cb_enumerate(World *world, uint8_t *entries, int32_t capacity);
int32_t cb_connect(World *world, uint32_t ip);
int32_t cb_disconnect(World *world);
int32_t cb_firmware(World *world, uint8_t *major, uint8_t *minor);
int32_t cb_get_config(World *world, uint8_t *node, uint32_t *rate);
int32_t cb_set_config(World *world, uint8_t node, uint32_t rate);
int32_t cb_last_error(World *world, int32_t *error);
int32_t cb_reset(World *world);
int32_t cb_nodes(World *world, uint8_t *states);
int32_t cb_sdo(World *world, const char *call, int32_t node, int32_t index, int32_t sub, uint8_t *data, int32_t size,
               bool write, SimCanSdo *result);
int32_t cb_take_pdos(World *world, SimCanPdo *pdos, int32_t capacity, int32_t *overrun);
int32_t cb_take_emcy(World *world, SimCanEmcy *emcy, int32_t capacity);
void cb_log(World *world, const char *text);
