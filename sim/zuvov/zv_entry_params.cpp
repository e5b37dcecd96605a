// Entry points of the acquisition-manager substitute: parameters read and set by name.
#include <cmath>
#include <cstring>
#include <string>

#include "sim/zuvov/zv_display.h"
#include "sim/zuvov/zv_log.h"
#include "sim/zuvov/zv_state.h"

namespace {

constexpr int ERR_INVALID_PARAMETER = 12;
constexpr int ERR_UNSUPPORTED = 26;

int refuse(zv_state_t &s, int code)
{
    s.last_error = code;
    return 0;
}

double set_or(const zv_state_t &s, const char *name, double fallback)
{
    auto it = s.params.find(name);
    return it != s.params.end() ? it->second : fallback;
}

// Mode parameters keep the native scale: a set X/Y DATA SCALE shrinks the frames, not the mode.
bool mode_value(const zv_state_t &s, const std::string &n, double *v)
{
    const zv_camera_t &c = s.camera;
    double pixel_clock = c.rate * c.width * c.height * 1.25;   // a fifth of the time is blanking
    if (n == "DATA RATE") *v = c.rate;
    else if (n == "MAX USER WIDTH") *v = c.width;
    else if (n == "MAX USER HEIGHT") *v = c.height;
    else if (n == "X DATA SCALE" || n == "Y DATA SCALE") *v = 1.0;
    else if (n == "DATA RESOLUTION") *v = c.bits;
    else if (n == "MEAS INTEGRATION PERIOD") *v = set_or(s, "INTEGRATION PERIOD", 1000.0 / c.rate);
    else if (n == "HORZ. PERIOD") *v = std::floor(c.width * 1.25);
    else if (n == "VERT. PERIOD") *v = std::floor(c.height * 1.1) / 2.0;
    else if (n == "PIXEL CLOCK") *v = pixel_clock;
    else if (n == "DATA INTERLACE") *v = 0.0;
    else if (n == "READOUT CLOCKS") *v = pixel_clock / c.rate;
    else if (n == "MAN SHUTTER") *v = set_or(s, "MAN SHUTTER", 1000.0);
    else return false;
    return true;
}

bool device_value(const zv_state_t &s, const std::string &n, double *v)
{
    if (n == "GRAB DATA BUFFERS") *v = 16.0;
    else if (n == "DISPLAY TYPE") *v = 2.0;   // a live display window exists
    else if (n == "MAX DISPLAY WIDTH") *v = s.camera.width;
    else if (n == "MAX DISPLAY HEIGHT") *v = s.camera.height;
    else if (n == "ONBOARD PROC") *v = 0.0;
    else if (n == "TRIGGER MODE" || n == "DATA SKIP" || n == "CHAB_GAIN" || n == "INTEGRATION PERIOD")
        *v = set_or(s, n.c_str(), n == "DATA SKIP" || n == "TRIGGER MODE" ? 1.0 : 0.0);
    else return false;
    return true;
}

}  // namespace

ZV_EXPORT int AcqDeviceQuery(const char *name, double *value)
{
    zv_state_t &s = zv_state();
    std::lock_guard<std::mutex> guard(s.lock);
    bool ok = s.initialised && name != nullptr && value != nullptr && device_value(s, name, value);
    zv_log("AcqDeviceQuery(%s) -> %d %g", name ? name : "(null)", ok ? 1 : 0, ok ? *value : 0.0);
    return ok ? 1 : refuse(s, ERR_INVALID_PARAMETER);
}

ZV_EXPORT int AcqDeviceSet(const char *name, void *value)
{
    zv_state_t &s = zv_state();
    if (name == nullptr || value == nullptr) {
        zv_log("AcqDeviceSet((null))");
        return refuse(s, ERR_INVALID_PARAMETER);
    }
    std::string n = name;
    if (n == "GRAPHICS COMMAND") {
        int32_t w[20];
        std::memcpy(w, value, sizeof w);
        zv_log("AcqDeviceSet(GRAPHICS COMMAND, %d %d %d %d %d %d %d %d %d %d %d %d %d)", w[0], w[1], w[2], w[3],
               w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11], w[12]);
        zv_display_graphics(value);
        return 1;
    }
    if (n == "CFG FILE PATH") {
        zv_log("AcqDeviceSet(CFG FILE PATH, %s)", static_cast<const char *>(value));
        return 1;
    }
    double v = *static_cast<const double *>(value);
    zv_log("AcqDeviceSet(%s, %g)", name, v);
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.initialised)
        return refuse(s, ERR_INVALID_PARAMETER);
    static const char *const settable[] = {"X DATA SCALE", "Y DATA SCALE", "DATA SKIP", "TRIGGER MODE",
                                           "MAN SHUTTER", "CHAB_GAIN", "INTEGRATION PERIOD", "AOI ORIGIN X",
                                           "AOI ORIGIN Y"};
    bool known = false;
    for (const char *k : settable)
        known = known || n == k;
    if (!known)
        return refuse(s, ERR_UNSUPPORTED);
    if ((n == "X DATA SCALE" || n == "Y DATA SCALE" || n == "DATA SKIP") && !(v >= 1.0 && v <= 64.0))
        return refuse(s, ERR_INVALID_PARAMETER);
    s.params[n] = v;
    return 1;
}

ZV_EXPORT int AcqInputDeviceQuery(const char *name, double *value)
{
    zv_state_t &s = zv_state();
    std::string n = name != nullptr ? name : "";
    bool ok = value != nullptr && s.input != 0;
    if (ok && n == "PIXEL SIZE")
        *value = s.camera.pixel_um;
    else if (ok && n == "INVERTXY")
        *value = 0.0;
    else
        ok = false;
    zv_log("AcqInputDeviceQuery(%s) -> %d", n.c_str(), ok ? 1 : 0);
    return ok ? 1 : refuse(s, ERR_INVALID_PARAMETER);
}

ZV_EXPORT int AcqInputDeviceSet(const char *name, double *)
{
    zv_log("AcqInputDeviceSet(%s)", name ? name : "(null)");
    return refuse(zv_state(), ERR_UNSUPPORTED);
}

ZV_EXPORT int AcqInputModeQuery(const char *name, double *value)
{
    zv_state_t &s = zv_state();
    std::lock_guard<std::mutex> guard(s.lock);
    bool ok = s.mode != 0 && name != nullptr && value != nullptr && mode_value(s, name, value);
    zv_log("AcqInputModeQuery(%s) -> %d %g", name ? name : "(null)", ok ? 1 : 0, ok ? *value : 0.0);
    return ok ? 1 : refuse(s, ERR_INVALID_PARAMETER);
}

ZV_EXPORT int AcqInputModeSet(const char *name, double *)
{
    zv_log("AcqInputModeSet(%s)", name ? name : "(null)");
    return refuse(zv_state(), ERR_UNSUPPORTED);
}

void zv_output_geometry(const zv_state_t &s, double *fx, double *fy, int32_t *w, int32_t *h)
{
    auto factor = [&](const char *name) {
        double f = set_or(s, name, 1.0);
        return f >= 1.0 ? f : 1.0;
    };
    *fx = factor("X DATA SCALE");
    *fy = factor("Y DATA SCALE");
    *w = static_cast<int32_t>(s.camera.width / *fx);
    *h = static_cast<int32_t>(s.camera.height / *fy);
}

double zv_frame_interval_ms(const zv_state_t &s)
{
    double skip = set_or(s, "DATA SKIP", 1.0);
    if (skip < 1.0)
        skip = 1.0;
    return 1000.0 / s.camera.rate * std::floor(skip);
}
