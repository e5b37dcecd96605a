// The ramp header (head of a binary ramp file) and one entry of the ramp list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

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
constexpr int RAMP_FILE_NAME_SIZE = 80;
constexpr int32_t RR_MAX_RAMPS = 254;  // entries a ramp list holds

// Whether a ramp type is a scanning one (SWLI or BTW); every other type counts as PMI.
inline bool rr_is_scan_type(int32_t type)
{
    return type == RAMP_SWLI || type == RAMP_BTW;
}

// The 328-byte ramp header; in memory in the order of the file (the file's byte order is the
// reader's and writer's business: fields are never copied as bytes).
struct rr_ramp_hdr_t {
    int32_t magicNumber;     // 0x52414D51 "RAMQ"
    int32_t rampType;        // RAMP_*
    int32_t pztID;
    int32_t rampID;          // 0..254 in the instrument's slots
    int32_t nPoints;         // 1..16384
    int32_t rampUp;
    int32_t rampStart;
    int32_t rampLinear;
    int32_t rampEnd;
    float sampleClkFreq;     // kHz
    float cameraRate;        // Hz
    int32_t updateRate;
    int32_t grabSkip;
    float rampSlope;
    int32_t trigStartAddr;
    int32_t trigEndAddr;
    int32_t rampGainDflt;
    float rampTriple[3];
    float scanLen;
    int32_t polar;
    int32_t offset;
    int32_t nBuckets;
    float rampLin;
    float rampTrim;
    float cameraPClock;
    int32_t cameraHPeriod;
    int32_t cameraVPeriod;
    int32_t cameraInterlace;
    int32_t rampMux;
    int32_t instrBdType;
    int32_t compGain;
    int32_t compFilter;
    int32_t leakage;
    int32_t adcMin;
    int32_t adcMax;
    int32_t adcFirst;
    int32_t adcMid;
    int32_t adcLast;
    float scanCal;
    int32_t rampFpF;
    float fringesPerFrame;   // the rest is stored in host byte order
    float objMag;
    int32_t wavelenSelect;
    uint8_t reserved[4];
    int32_t rampDir;
    int32_t wmLoopStatus;
    int32_t wmExtTimed;
    uint8_t spare[132];
};
static_assert(sizeof(rr_ramp_hdr_t) == 328 && std::is_standard_layout_v<rr_ramp_hdr_t>);
static_assert(offsetof(rr_ramp_hdr_t, scanCal) == 160 && offsetof(rr_ramp_hdr_t, fringesPerFrame) == 168 &&
              offsetof(rr_ramp_hdr_t, rampDir) == 184 && offsetof(rr_ramp_hdr_t, spare) == 196);

// One entry of a system's ramp list.
struct rampInfo {
    char fileName[RAMP_FILE_NAME_SIZE];  // held inline, zero-terminated
    rr_ramp_hdr_t rh;
    uint16_t *data;          // rh.nPoints points (allocation hooks), or null
    uint8_t slot;            // instrument slot holding the ramp; RAMP_SLOT_NONE = not loaded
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
