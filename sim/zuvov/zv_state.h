// State of the acquisition-manager substitute: the world's camera as it lists it (devices, cameras,
// modes), the selection, the parameters set, the running acquisition and the last refused call's
// error code.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

struct PlThread;
struct PlEvent;

// Entry points of the library (C linkage, exported; everything else stays hidden).
#define ZV_EXPORT extern "C" __attribute__((visibility("default")))

// IDs: device d (1..9) is d; camera c of device d is 10 d + c; mode m of a camera is 10 camera + m.
constexpr uint32_t ZV_DEVICE_ID = 1;
constexpr uint32_t ZV_CAMERA_ID = 11;
constexpr uint32_t ZV_MODE_ID = 111;

// The library's error codes the substitute gives itself.
enum : int {
    ZV_ERR_DEVICE_CLOSED = 6,
    ZV_ERR_DEVICE_NOT_READY = 7,
    ZV_ERR_OUT_OF_MEMORY = 9,
    ZV_ERR_INVALID_MODE = 10,
    ZV_ERR_INVALID_DEVICE = 11,
    ZV_ERR_INVALID_PARAMETER = 12,
    ZV_ERR_TIMED_OUT = 16,
    ZV_ERR_DEVICE_INITIALIZE = 22,
    ZV_ERR_UNSUPPORTED = 26,
};

struct zv_mode_t {
    std::string name;
    int32_t width = 0, height = 0, bits = 8;   // frame size before scaling, depth
    double rate = 30.0;                        // frames per second
    double scale = 1.0;                        // the mode's own X and Y DATA SCALE
};

struct zv_camera_t {
    int32_t width = 0, height = 0;             // the camera field (the display's size)
    double pixel_um = 7.4;
    double shutter_full = 0;                   // MAN SHUTTER of a whole frame period
    bool row_timing = false;                   // each row exposed at its own line time
    bool interlaced = false;                   // two fields, odd rows half a frame later
    int32_t devices = 1, cameras = 1;
    std::vector<zv_mode_t> modes;
};

// The running acquisition and its frame clock (world microseconds).
struct zv_acq_t {
    int32_t kind = 0;            // 0 none, 1 grab, 2 live
    int32_t count = 0;           // frames of a grab
    uint64_t serial = 0;         // counts acquisitions: a read notices one stopped while it waited
    int64_t start_us = 0;        // when it was started
    double period_us = 0;        // the mode's frame period
    int32_t skip = 1;            // delivered frames are every skip-th frame of the clock
    bool triggered = false;      // the frames start at the played ramp's trigger point
    int64_t first_us = -1;       // when frame 0's exposure starts; -1 not known yet
    int64_t shown = -1;          // the last frame read (for the display and the next live read), -1 none
};

struct zv_state_t {
    std::mutex lock;             // the live-display thread shares the state
    bool initialised = false;
    zv_camera_t camera;
    std::atomic<int> last_error{0};
    int next_device = 0, next_camera = 0, next_mode = 0;   // First/Next positions
    std::vector<std::string> device_names, camera_names;  // cameras: all devices', device by device
    std::vector<std::string> mode_names;                  // every camera's
    uint32_t device = 0, input = 0, mode = 0;
    bool open = false;
    std::map<std::string, double> params;   // set through AcqDeviceSet
    zv_acq_t acq;
    bool show_grab = false;      // the display is to show the last frame of a stopped grab
    PlThread *display_thread = nullptr;
    bool display_stop = false;
    PlEvent *display_wake = nullptr;   // set to end the display thread's wait at once
};

zv_state_t &zv_state();

// The mode of a mode ID (null for none); the current mode.
const zv_mode_t *zv_mode_of(const zv_state_t &s, uint32_t id);
// Camera timing of a mode: pixel clocks per line (a fifth of them blanking) and lines per frame (45 of
// every 525 blanking), so one frame period is exactly that many line periods.
int32_t zv_line_clocks(const zv_mode_t &m);
int32_t zv_frame_lines(const zv_mode_t &m);
// Remembers the error code of a refused call and gives the refusal's result.
int zv_refuse(zv_state_t &s, int code, int result = 0);
struct zv_fault_t;
// Acts on the world's fault for a call: a "code" fault refuses it (true, its value the error
// code); a "late" one delays it by its value in ms. Other kinds are the caller's to act on.
bool zv_refused(zv_state_t &s, const zv_fault_t &fault);
// Runs an entry point's work: an allocation that fails inside it is the library's out-of-memory
// error (the entry point answers `failed`), never an exception across the library's boundary.
template <typename R, typename Work>
R zv_guard(R failed, Work &&work) noexcept
{
    try {
        return work();
    } catch (const std::bad_alloc &) {
        return zv_refuse(zv_state(), ZV_ERR_OUT_OF_MEMORY, failed);
    }
}
// A parameter as set, else the fallback.
double zv_param(const zv_state_t &s, const char *name, double fallback);
