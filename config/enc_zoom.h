// HVT encoded-zoom sub-record of the system record: its fields, creation, release and presence test.
#pragma once

#include <cstdint>

#include "config/sysinfo.h"
#include "core/matrix.h"

constexpr int HVT_ENC_ZOOM_MAX_STD_MAGS = 15;

// What is remembered of the calibration file last loaded, to see whether it changed.
struct hvtEncZoomFileStatus {
    int64_t size;
    int64_t mtime_ns;
    int64_t ctime_ns;
};

struct hvtEncZoomInfo {
    int32_t config;           // bit 0: encoded zoom in use
    int32_t progLim[2];       // programmed travel limits
    int32_t wandLim[2];       // wand travel limits (the node's software limits)
    int32_t backlash;
    double stdMags[HVT_ENC_ZOOM_MAX_STD_MAGS];
    uint32_t nStdMags;
    char *calFile;            // owned (standard allocator); null = the default file
    char *loadedPath;         // owned (standard allocator)
    hvtEncZoomFileStatus loadedStatus;
    mt_vector_t calTable;     // pair list (position, magnification)
};

// Creates the zero-filled sub-record unless it exists; ERR_NO_MEM on failure.
int32_t hvt_enc_zoom_alloc(sysInfo *si);
// Frees the table, the two texts and the sub-record; clears the pointer.
void hvt_enc_zoom_free(sysInfo *si);
// The sub-record exists and bit 0 of its configuration is set.
bool hvt_enc_zoom_present(const sysInfo *si);
