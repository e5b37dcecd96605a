// The CAN bridge library (VarnCANopen): the calls the program makes, with C linkage, linked at load
// time. Every call returns 1 on success or a negative code (CAN_ERR_*); can_err_to_wx_err turns
// them into library status codes.
#pragma once

#include <cstdint>

enum : int32_t {
    CAN_OK = 1,
    CAN_ERR_ERROR = -1,
    CAN_ERR_NOT_CONNECTED = -2,
    CAN_ERR_TIMEOUT = -3,
    CAN_ERR_TCP = -4,
    CAN_ERR_BUFFER_TOO_SMALL = -5,
    CAN_ERR_NO_PDO = -6,
};

// The outcome of one SDO transfer: the SDO result (1 = transfer done) and the node's abort code.
struct can_sdo_result_t {
    uint32_t reserved;
    int32_t sdoResult;
    uint32_t abortCode;
};
static_assert(sizeof(can_sdo_result_t) == 12);

// A PDO: word 0 the COB-ID, words 1 and 2 the library's own, bytes 12 to 19 the data bytes 0 to 7.
struct can_pdo_rec_t {
    uint32_t cobId;
    uint32_t word1;
    uint32_t word2;
    uint8_t data[8];
};
static_assert(sizeof(can_pdo_rec_t) == 20);

// One bridge on the network.
#pragma pack(push, 1)
struct can_bridge_entry_t {
    uint8_t ip[4];
    uint8_t mac[6];
};
#pragma pack(pop)
static_assert(sizeof(can_bridge_entry_t) == 10);

constexpr int32_t CAN_MAX_BRIDGES = 127;
constexpr uint8_t CAN_NODE_STATE_OPERATIONAL = 2;

// Called on the library's own thread: count PDOs wait to be fetched with CAN_GetPDO.
typedef void (*can_pdo_callback_t)(int32_t count, int32_t overrun);
// Called on the library's own thread for each emergency message.
typedef int32_t (*can_emcy_callback_t)(uint32_t value1, uint32_t value2, uint32_t *data, uint8_t flag);

extern "C" {
int32_t CAN_SDORead(uint8_t node, uint16_t index, uint8_t sub, void *buffer, uint32_t size, can_sdo_result_t *result);
int32_t CAN_SDOWrite(uint8_t node, uint16_t index, uint8_t sub, void *buffer, uint32_t size, can_sdo_result_t *result);
int32_t CAN_RegisterPDO(can_pdo_rec_t *pdo);
int32_t CAN_UnregisterPDOs(void);
int32_t CAN_RegisterEvents(can_pdo_callback_t pdo, can_emcy_callback_t emcy);
int32_t CAN_GetPDO(can_pdo_rec_t *pdo);
int32_t CAN_ResetBridge(void);
// Bridge discovery, connection and configuration, and node discovery (power-on).
int32_t CAN_EnumerateBridges(can_bridge_entry_t *entries, int32_t capacity);
int32_t CAN_Connect(uint32_t ip);
int32_t CAN_Disconnect(void);
int32_t CAN_GetFirmwareVersion(uint8_t *major, uint8_t *minor);
int32_t CAN_GetBridgeConfiguration(uint8_t *node, uint32_t *rate);
int32_t CAN_SetBridgeConfiguration(uint8_t node, uint32_t rate);
int32_t CAN_GetLastBridgeError(int32_t *error);
int32_t CAN_EnumerateNodes(uint8_t *states);
int32_t CAN_FindNode(uint8_t node, uint8_t *status);
int32_t CAN_GetNodeState(uint8_t node, uint8_t *state);
}
