// State of the acquisition-manager substitute: one device, camera and mode, the parameters set, the
// frame clock of the running acquisition and the error of the last refused call.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sim/zuvov/zv_camera.h"

struct PlThread;
struct PlEvent;

// Entry points of the library (C linkage, exported; everything else stays hidden).
#define ZV_EXPORT extern "C" __attribute__((visibility("default")))

// IDs the substitute hands out.
constexpr uint32_t ZV_DEVICE_ID = 1;
constexpr uint32_t ZV_CAMERA_ID = 11;
constexpr uint32_t ZV_MODE_ID = 111;

struct zv_state_t {
    std::mutex lock;                 // the live-display thread shares the state
    bool initialised = false;
    zv_camera_t camera = {};
    int last_error = 0;
    int next_name = 0;               // First/Next enumeration position
    uint32_t device = 0, input = 0, mode = 0;
    bool open = false;
    std::map<std::string, double> params;   // set through AcqDeviceSet
    // The running acquisition: kind 1 grab or 2 live, started at start_ms of library time.
    int32_t kind = 0;
    int32_t count = 0;
    int64_t start_ms = 0;
    std::vector<uint16_t> native;    // one rendered native frame
    PlThread *live_thread = nullptr;
    bool live_stop = false;
    PlEvent *live_wake = nullptr;    // set to end the live thread's wait at once
};

zv_state_t &zv_state();

// Scale factors of the output frame against the native one (set scale / native scale, at least 1),
// and the output frame's size.
void zv_output_geometry(const zv_state_t &s, double *fx, double *fy, int32_t *w, int32_t *h);
// Milliseconds between delivered frames: the frame period times the frame skip.
double zv_frame_interval_ms(const zv_state_t &s);
