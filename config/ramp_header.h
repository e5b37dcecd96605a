// The 328-byte ramp header, the head of a binary ramp file: the ramp list's records and the boards
// that receive ramps (serial instrument boards, CAN ramp nodes) read its fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// In memory in the order of the file (the file's byte order is the reader's and writer's business:
// fields are never copied as bytes).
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
