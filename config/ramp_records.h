// The ramp header (head of a binary ramp file) and one entry of the ramp list: the records the ramp
// registry keeps and the boards and CAN ramp nodes that play ramps read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "config/ramp_header.h"

// Ramp types (rh.rampType).
enum : int32_t {
    RAMP_SWLI = 0,
    RAMP_PMI = 1,
    RAMP_PMI_MIN = 1,
    RAMP_PMI_MAX = 15,
    RAMP_BTW = 17,
    RAMP_FR = 19,
};
constexpr int RAMP_TYPE_WORDS = 20;  // words of gl.ramp_type_name$, types 0 to 19
constexpr uint8_t RAMP_SLOT_NONE = 255;
constexpr int32_t RAMP_SLOT_GAIN_UNKNOWN = -1;  // slotGain of a slot whose gain the record does not know
constexpr int RAMP_FILE_NAME_SIZE = 80;
constexpr int32_t RR_MAX_RAMPS = 254;  // entries a ramp list holds

// Whether a ramp type is a scanning one (SWLI or BTW); every other type counts as PMI.
inline bool rr_is_scan_type(int32_t type)
{
    return type == RAMP_SWLI || type == RAMP_BTW;
}

// One entry of a system's ramp list.
struct rampInfo {
    char fileName[RAMP_FILE_NAME_SIZE];  // held inline, zero-terminated
    rr_ramp_hdr_t rh;
    uint16_t *data;          // rh.nPoints points (allocation hooks), or null
    uint8_t slot;            // instrument slot holding the ramp; RAMP_SLOT_NONE = not loaded
    int32_t slotGain;        // the gain the slot plays: on a Dunlin the one its words were scaled by at
                             // the load, on a CAN PZT node the one its channel gains were written for
    int64_t lastUsed;        // seconds since the epoch; 0 = never
    int32_t rampDuration;    // milliseconds
    int32_t scanDir;         // 1 or 2
    double usrScanLen;       // um; the sort key of the list
    double offsetCrossDist;  // um
    int32_t rampGain;
    int32_t adcMid;          // shown and set by the console only
    double offsetCrossTime;  // seconds
    int32_t hide;            // 1 = hidden from the user
};
static_assert(std::is_standard_layout_v<rampInfo> && std::is_trivially_copyable_v<rampInfo>);
