// The CAN bridge library's entry points as the substitute offers them (C linkage, exported): the
// records and callbacks as the program's callers hand them over. Written for the substitute on its
// own; the program declares them in its own header.
#pragma once

#include <cstdint>

#define VC_EXPORT extern "C" __attribute__((visibility("default")))

struct VcSdoResult {
    uint32_t reserved;
    int32_t result;          // 1: transfer done
    uint32_t abort_code;
};

// A PDO: COB-ID, data length, time stamp in ms, then the eight data bytes (bytes 12 to 19).
struct VcPdo {
    uint32_t cob_id;
    uint32_t length;
    uint32_t stamp_ms;
    uint8_t data[8];
};
static_assert(sizeof(VcPdo) == 20);

#pragma pack(push, 1)
struct VcBridgeEntry {
    uint8_t ip[4];
    uint8_t mac[6];
};
#pragma pack(pop)
static_assert(sizeof(VcBridgeEntry) == 10);

using VcPdoCallback = void (*)(int32_t count, int32_t overrun);
using VcEmcyCallback = int32_t (*)(uint32_t node, uint32_t code, uint32_t *data, uint8_t flag);

// Results: 1 success; -1 CAN error, -2 not connected, -3 time-out, -4 TCP transmission error,
// -5 buffer too small, -6 no PDO.
enum : int32_t { VC_OK = 1, VC_ERROR = -1, VC_NOT_CONNECTED = -2, VC_TIMEOUT = -3, VC_NO_PDO = -6 };
// A node on the bus in CAN_EnumerateNodes' listing and CAN_FindNode's status.
constexpr uint8_t CAN_NODE_PRESENT = 2;
