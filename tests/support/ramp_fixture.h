// Small ramps for tests: a PMI ramp and a scanning ramp whose points cross their offset inside the
// trigger window, written and read as ramp files through the product's writer and reader.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/hooks.h"
#include "instrument/ramps/ramp_records.h"
#include "instrument/ramps/rr_file.h"

namespace rampfix {

struct Ramp {
    rr_ramp_hdr_t h{};
    std::vector<uint16_t> points;
};

// A PMI ramp of nb buckets made for PZT id pzt: 300 points, the trigger window 50 to 250.
inline Ramp pmi(int32_t nb, int32_t pzt, float fpf = 0.25f)
{
    Ramp r;
    r.h.rampType = RAMP_PMI;
    r.h.pztID = pzt;
    r.h.nBuckets = nb;
    r.h.nPoints = 300;
    r.h.sampleClkFreq = 7.5f;
    r.h.cameraRate = 30.0f;
    r.h.updateRate = 1333;
    r.h.trigStartAddr = 50;
    r.h.trigEndAddr = 250;
    r.h.rampGainDflt = 2048;
    r.h.rampTriple[0] = r.h.rampTriple[1] = r.h.rampTriple[2] = 1.0f;
    r.h.polar = 'p';
    r.h.fringesPerFrame = fpf;
    r.points.resize(300);
    for (int i = 0; i < 300; ++i)
        r.points[i] = static_cast<uint16_t>(i < 50 ? i * 300 : 15000 - (i - 50) * 60);
    return r;
}

// A SWLI ramp of len um at slope nm per frame made for PIFOC id pifoc: 1000 points falling through the
// offset 32768 between the trigger addresses 100 and 900, 2 kHz on the board's timer.
inline Ramp swli(float len, float slope, int32_t pifoc, float fpf = 0.25f)
{
    Ramp r;
    r.h.rampType = RAMP_SWLI;
    r.h.pztID = pifoc;
    r.h.nPoints = 1000;
    r.h.sampleClkFreq = 2.0f;
    r.h.cameraRate = 30.0f;
    r.h.updateRate = 63536;
    r.h.trigStartAddr = 100;
    r.h.trigEndAddr = 900;
    r.h.scanLen = len;
    r.h.rampSlope = slope;
    r.h.offset = 32768;
    r.h.polar = 'b';
    r.h.scanCal = 1.0f;
    r.h.fringesPerFrame = fpf;
    r.h.nBuckets = 400;
    r.points.resize(1000);
    for (int i = 0; i < 1000; ++i)
        r.points[i] = static_cast<uint16_t>(62768 - 60 * i);  // crosses 32768 at point 500
    return r;
}

inline void write(const std::string &path, const Ramp &r)
{
    ASSERT_EQ(rr_write_ramp_file(path.c_str(), &r.h, r.points.data()), 0) << path;
}

// Reads a ramp file through the product's reader: its status, and the header and points when it is 0.
inline int32_t read(const std::string &path, Ramp *r)
{
    uint16_t *raw = nullptr;
    int32_t status = rr_read_ramp_file(path.c_str(), &r->h, &raw);
    r->points.clear();
    if (status == 0 && raw != nullptr)
        r->points.assign(raw, raw + r->h.nPoints);
    u_free_hook(raw);
    return status;
}

}  // namespace rampfix
