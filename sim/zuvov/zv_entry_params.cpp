// Entry points of the acquisition-manager substitute: parameters read and set by name.
#include <cmath>
#include <cstring>
#include <string>

#include "sim/zuvov/zv_display.h"
#include "sim/zuvov/zv_log.h"
#include "sim/zuvov/zv_state.h"

namespace {

// Substitutes a printable text for a null name, since handing null to a %s conversion is undefined
// and refused calls are logged too.
const char *shown(const char *name)
{
    return name != nullptr ? name : "(null)";
}

// Mode parameters keep the native scale: a set X/Y DATA SCALE shrinks the frames, not the mode.
bool mode_value(const zv_state_t &s, const std::string &n, double *v)
{
    // An ID of 0 has mode digit 0, which zv_mode_of rejects, so until a valid mode is selected no
    // name here gets an answer, not even MAN SHUTTER.
    const zv_mode_t *m = zv_mode_of(s, s.mode);
    if (m == nullptr)
        return false;
    // The line and frame periods of the mode: the vertical period is given in lines (the library
    // counts it in half lines), and a frame lasts exactly that many lines of the pixel clock.
    const double line_clocks = zv_line_clocks(*m), lines = zv_frame_lines(*m);
    // For a 640 x 480 mode at 30 frames per second: 640 + 160 = 800 clocks per line, 480 + 45 =
    // 525 lines, so 30 x 525 x 800 = 12,600,000 clocks per second. READOUT CLOCKS divides the rate
    // out again and gives 420,000 per frame.
    const double pixel_clock = m->rate * lines * line_clocks;
    if (n == "DATA RATE") *v = m->rate;
    else if (n == "MAX USER WIDTH") *v = m->width;
    else if (n == "MAX USER HEIGHT") *v = m->height;
    else if (n == "X DATA SCALE" || n == "Y DATA SCALE") *v = m->scale;
    else if (n == "DATA RESOLUTION") *v = m->bits;
    else if (n == "MEAS INTEGRATION PERIOD") *v = zv_param(s, "INTEGRATION PERIOD", 1000.0 / m->rate);
    else if (n == "HORZ. PERIOD") *v = line_clocks;
    else if (n == "VERT. PERIOD") *v = lines;
    else if (n == "PIXEL CLOCK") *v = pixel_clock;
    else if (n == "DATA INTERLACE") *v = s.camera.interlaced ? 1.0 : 0.0;
    else if (n == "READOUT CLOCKS") *v = pixel_clock / m->rate;
    else if (n == "MAN SHUTTER") *v = zv_param(s, "MAN SHUTTER", s.camera.shutter_full);
    else return false;
    return true;
}

// Device parameters: the fixed ones, and every settable one as it is set.
bool device_value(const zv_state_t &s, const std::string &n, double *v)
{
    // May be null: the names tested before the null check below are answered without a mode. The
    // data scales and INTEGRATION PERIOD come after it, because their fallbacks read the mode, so
    // they need a mode even when they have been set.
    const zv_mode_t *m = zv_mode_of(s, s.mode);
    if (!s.initialised) return false;
    if (n == "GRAB DATA BUFFERS") *v = 16.0;
    else if (n == "DISPLAY TYPE") *v = 2.0;   // a live display window exists
    else if (n == "MAX DISPLAY WIDTH") *v = s.camera.width;
    else if (n == "MAX DISPLAY HEIGHT") *v = s.camera.height;
    else if (n == "ONBOARD PROC") *v = 0.0;
    else if (n == "TRIGGER MODE" || n == "DATA SKIP") *v = zv_param(s, n.c_str(), 1.0);
    else if (n == "CHAB_GAIN" || n == "AOI ORIGIN X" || n == "AOI ORIGIN Y") *v = zv_param(s, n.c_str(), 0.0);
    else if (n == "MAN SHUTTER") *v = zv_param(s, "MAN SHUTTER", s.camera.shutter_full);
    else if (m == nullptr) return false;
    else if (n == "X DATA SCALE" || n == "Y DATA SCALE") *v = zv_param(s, n.c_str(), m->scale);
    else if (n == "INTEGRATION PERIOD") *v = zv_param(s, n.c_str(), 1000.0 / m->rate);
    else return false;
    return true;
}

// Whether a value may be set: scales and skips 1 to 64, trigger modes 1 and 2, the rest as numbers
// the camera can take.
bool settable(const std::string &n, double v, bool *known)
{
    *known = true;
    // Infinity would pass the open-ended v >= 0 test below, so it is stopped first. known is
    // already true, so device_set reports an invalid parameter.
    if (!std::isfinite(v))
        return false;
    if (n == "X DATA SCALE" || n == "Y DATA SCALE" || n == "DATA SKIP")
        return v >= 1.0 && v <= 64.0;
    if (n == "TRIGGER MODE")
        return v == 1.0 || v == 2.0;
    // There is no upper limit because zv_frame_job caps each exposure part at a whole frame
    // period. Zero is accepted and gives an exposure of 0.
    if (n == "MAN SHUTTER" || n == "INTEGRATION PERIOD" || n == "AOI ORIGIN X" || n == "AOI ORIGIN Y")
        return v >= 0.0;
    // The gain is in decibels: zv_frame_job multiplies the light by 10^(v / 20), so 20 means ten
    // times and the ends mean 1/1000 and 1000 times.
    if (n == "CHAB_GAIN")
        return v >= -60.0 && v <= 60.0;
    *known = false;
    return false;
}

// Shared body of the three query entry points, which differ in the answer function they pass. That
// function runs with the state locked, so it must not take the lock itself. On failure the
// caller's value is left untouched and the last error is set.
int query(const char *call, const char *name, double *value,
          bool (*answer)(const zv_state_t &, const std::string &, double *))
{
    zv_state_t &s = zv_state();
    // Taken before the arguments are checked, so calls with null arguments count against the fault
    // plan as well.
    zv_fault_t f = zv_fault(call);
    std::lock_guard<std::mutex> guard(s.lock);
    double v = 0.0;
    bool refused = zv_refused(s, f);
    // The order matters: name must be known to be non-null before it is converted to the
    // std::string that answer takes. A call the fault refused keeps the fault's own error code.
    bool ok = !refused && name != nullptr && value != nullptr && answer(s, name, &v);
    if (ok)
        *value = v;
    else if (!refused)
        zv_refuse(s, ZV_ERR_INVALID_PARAMETER);
    zv_log("%s(%s) -> %d %g", call, shown(name), ok ? 1 : 0, ok ? v : 0.0);
    return ok ? 1 : 0;
}

bool camera_value(const zv_state_t &s, const std::string &n, double *v)
{
    // An input of 0 means no camera is selected, so there is nothing to describe.
    if (s.input == 0) return false;
    if (n == "PIXEL SIZE") *v = s.camera.pixel_um;
    else if (n == "INVERTXY") *v = 0.0;
    else return false;
    return true;
}

}  // namespace

ZV_EXPORT int AcqDeviceQuery(const char *name, double *value)
{
    return zv_guard(0, [&] { return query("AcqDeviceQuery", name, value, device_value); });
}

ZV_EXPORT int AcqInputDeviceQuery(const char *name, double *value)
{
    return zv_guard(0, [&] { return query("AcqInputDeviceQuery", name, value, camera_value); });
}

ZV_EXPORT int AcqInputModeQuery(const char *name, double *value)
{
    return zv_guard(0, [&] { return query("AcqInputModeQuery", name, value, mode_value); });
}

namespace {

// The type behind value depends on the name: twenty 32-bit integers for GRAPHICS COMMAND, a C
// string for CFG FILE PATH, and a double for everything else.
int device_set(const char *name, void *value)
{
    zv_state_t &s = zv_state();
    zv_fault_t f = zv_fault("AcqDeviceSet");
    if (name == nullptr || value == nullptr) {
        zv_log("AcqDeviceSet(%s) -> 0", shown(name));
        // A planned code fault takes precedence over the error for the null argument.
        return zv_refuse(s, f.kind == SIM_FAULT_CODE ? int(f.value) : ZV_ERR_INVALID_PARAMETER);
    }
    std::string n = name;
    if (n == "GRAPHICS COMMAND") {
        int32_t w[20];
        // Copies 80 bytes, so the caller's record must be at least that long; copying also avoids
        // relying on its alignment.
        std::memcpy(w, value, sizeof w);
        int result = zv_refused(s, f) ? 0 : 1;
        zv_log("AcqDeviceSet(GRAPHICS COMMAND, %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d) -> %d",
               w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11], w[12], w[13], w[14], w[15],
               w[16], w[17], w[18], w[19], result);
        if (result != 0)
            zv_display_graphics(value);
        return result;
    }
    if (n == "CFG FILE PATH") {
        int result = zv_refused(s, f) ? 0 : 1;
        // The path is only logged. Cutting it at 900 characters leaves room for the rest of the
        // line in zv_log's 1024-byte buffer.
        zv_log("AcqDeviceSet(CFG FILE PATH, %.900s) -> %d", static_cast<const char *>(value), result);
        return result;
    }
    double v = *static_cast<const double *>(value);
    int result = 0;
    {
        // The lock covers the check and the store together and is released before the call is
        // logged.
        std::lock_guard<std::mutex> guard(s.lock);
        bool known = false;
        // Nothing is left to do here: zv_refused has stored the fault's code and result is already
        // 0.
        if (zv_refused(s, f)) {
        } else if (!s.initialised) {
            zv_refuse(s, ZV_ERR_INVALID_PARAMETER);
        } else if (!settable(n, v, &known)) {
            zv_refuse(s, known ? ZV_ERR_INVALID_PARAMETER : ZV_ERR_UNSUPPORTED);
        } else {
            // Replaces any earlier value; zv_param returns it from now on to the queries and to
            // the frame geometry and exposure.
            s.params[n] = v;
            result = 1;
        }
    }
    zv_log("AcqDeviceSet(%s, %g) -> %d", name, v, result);
    return result;
}

}  // namespace

ZV_EXPORT int AcqDeviceSet(const char *name, void *value)
{
    return zv_guard(0, [&] { return device_set(name, value); });
}

ZV_EXPORT int AcqInputDeviceSet(const char *name, double *)
{
    // The call is counted, but its fault is discarded: the answer is the same refusal either way.
    zv_fault("AcqInputDeviceSet");
    zv_log("AcqInputDeviceSet(%s) -> 0", shown(name));
    return zv_refuse(zv_state(), ZV_ERR_UNSUPPORTED);
}

ZV_EXPORT int AcqInputModeSet(const char *name, double *)
{
    zv_fault("AcqInputModeSet");
    zv_log("AcqInputModeSet(%s) -> 0", shown(name));
    // No lock is needed, since zv_refuse only writes last_error, which is atomic.
    return zv_refuse(zv_state(), ZV_ERR_UNSUPPORTED);
}
