// A test double of the acquisition manager library: devices, cameras and modes from a small text
// file ($FAKE_ZV_CONFIG), every call logged with its arguments ($FAKE_ZV_LOG), refusals and frame
// faults on request, and frames of a fixed pattern. Built with FAKE_ZV_NO_NEXT_MODE it lacks the
// entry point GetNextInputModeName. Request blocks are read by byte offset, on purpose without the
// product's headers.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// Plays a device manager whose caller picks a device, then one of its cameras, then one of that
// camera's modes, and then opens, starts and reads frames. The state lives in process-wide
// variables: the configuration is loaded on first need, the current selections decide what later
// id and query calls answer, and the last error waits until it is fetched. Ids carry the
// selections above them in their digits, so a camera or mode can be checked against its parent by
// rounding down. Failures requested by name share one lookup, which serves entry points and single
// parameters alike.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Mode {
    int width = 64;
    int height = 48;
    int bits = 8;
    double rate = 30.0;
};

struct Config {
    int devices = 1;
    int cameras = 1;
    int modes = 1;
    // Keyed by the zero-based mode index; an index with no entry gets the defaults of Mode.
    std::map<int, Mode> mode;
    double xscale = 1.0, yscale = 1.0;
    bool noscale = false;                  // the scale queries are refused
    int display_w = 0, display_h = 0;      // a live display window when not 0
    int onboard = 0;
    bool init_fails = false;
    std::map<std::string, int> fail;       // call or parameter name -> error code
    std::map<std::string, bool> null_name; // First/Next calls that give no name
    std::map<std::string, bool> zero_id;   // Id calls that give 0
    std::map<int, int> frame_fail;         // frame number -> error code
    std::map<int, int> frame_fail_times;   // frame number -> reads still to fail (absent: every one)
    bool no_frames = false;                // every read times out
    double interlace = 0.0;
};

Config cfg;
bool loaded = false;
int last_error = 0;
std::map<std::string, double> params;      // values set through AcqDeviceSet
// Each counter holds the number the next name will carry; a First call puts it back to 0.
int next_device = 0, next_camera = 0, next_mode = 0;
// Ids of the current selections, 0 while nothing is selected.
uint32_t cur_device = 0, cur_camera = 0, cur_mode = 0;
bool open_ = false;
// Numbers the frames of reads that ask for no particular frame, and runs on across
// initialisations.
int live_reads = 0;
// Backs the pointer that the name calls return, so a name holds only until the next one is given.
std::string name_buf;

// Opens, appends and closes for each line, so a test can read the log while the program still
// runs. With the variable unset or empty nothing is logged.
void log_line(const char *format, ...)
{
    const char *path = std::getenv("FAKE_ZV_LOG");
    if (path == nullptr || *path == '\0')
        return;
    FILE *f = std::fopen(path, "a");
    if (f == nullptr)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(f, format, args);
    va_end(args);
    std::fputc('\n', f);
    std::fclose(f);
}

void load_config()
{
    if (loaded)
        return;
    // Set before the file is opened, so a missing file leaves the defaults in place and is not
    // tried again until the next initialisation.
    loaded = true;
    const char *path = std::getenv("FAKE_ZV_CONFIG");
    FILE *f = path != nullptr ? std::fopen(path, "r") : nullptr;
    if (f == nullptr)
        return;
    char line[512];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        std::istringstream in(line);
        std::string key;
        in >> key;
        if (key == "devices") in >> cfg.devices;
        else if (key == "cameras") in >> cfg.cameras;
        else if (key == "modes") in >> cfg.modes;
        else if (key == "mode") {
            int i;
            Mode m;
            in >> i >> m.width >> m.height >> m.bits >> m.rate;
            cfg.mode[i] = m;
        } else if (key == "scale") in >> cfg.xscale >> cfg.yscale;
        else if (key == "noscale") cfg.noscale = true;
        else if (key == "display") in >> cfg.display_w >> cfg.display_h;
        else if (key == "onboard") in >> cfg.onboard;
        else if (key == "initfail") cfg.init_fails = true;
        else if (key == "fail") {
            std::string name;
            int code;
            in >> code;
            // The code comes first because parameter names hold spaces: "fail 16 DATA RATE" reads
            // 16, then takes the rest of the line as the name. Leading blanks and a carriage
            // return must go, or the exact lookup in refused would miss it.
            std::getline(in, name);
            name.erase(0, name.find_first_not_of(' '));
            while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
                name.pop_back();
            cfg.fail[name] = code;
        } else if (key == "nullname") { std::string n; in >> n; cfg.null_name[n] = true; }
        else if (key == "zeroid") { std::string n; in >> n; cfg.zero_id[n] = true; }
        else if (key == "framefail") {
            int k, code, times = 0;
            in >> k >> code;
            // The third number is optional: "framefail 3 16 2" fails frame 3 twice with code 16
            // and then delivers it, while "framefail 3 16" leaves no count and fails it at every
            // read.
            if (in >> times && times > 0)
                cfg.frame_fail_times[k] = times;
            cfg.frame_fail[k] = code;
        }
        else if (key == "noframes") cfg.no_frames = true;
        else if (key == "interlace") in >> cfg.interlace;
    }
    std::fclose(f);
}

// A call refused on request: sets the error code and gives true.
bool refused(const std::string &name)
{
    load_config();
    auto it = cfg.fail.find(name);
    if (it == cfg.fail.end())
        return false;
    last_error = it->second;
    return true;
}

// The last digit of a mode id is the index plus one, so 1012 gives index 1. This leaves room for
// nine modes per camera. Id 0, no mode selected, gives index -1 and so normally the fallback.
const Mode &mode_of(uint32_t id)
{
    static Mode fallback;
    int index = static_cast<int>(id % 10) - 1;
    auto it = cfg.mode.find(index);
    return it != cfg.mode.end() ? it->second : fallback;
}

// IDs: device d -> 1000 * (d + 1); camera i of device d -> device + 10 * (i + 1); mode m -> camera + m + 1.
const char *give_name(const char *call, int &counter, int limit, const char *prefix)
{
    load_config();
    // A suppressed name leaves the counter where it was; a given one advances it, and reaching the
    // limit ends the enumeration with null.
    if (cfg.null_name.count(call) || counter >= limit)
        return nullptr;
    char text[64];
    std::snprintf(text, sizeof text, "%s%d", prefix, counter++);
    name_buf = text;
    return name_buf.c_str();
}

// Gives 1 and fills the value, or 0 with the value untouched. Only a requested refusal sets an
// error code; an unknown name does not.
int device_query(const char *name, double *value)
{
    std::string n = name;
    if (refused(n))
        return 0;
    // The three display parameters hang on the width alone: while it is 0 they fall through to the
    // final 0, as if the device had no live display.
    if (n == "DISPLAY TYPE" && cfg.display_w > 0) *value = 2.0;
    else if (n == "MAX DISPLAY WIDTH" && cfg.display_w > 0) *value = cfg.display_w;
    else if (n == "MAX DISPLAY HEIGHT" && cfg.display_w > 0) *value = cfg.display_h;
    else if (n == "ONBOARD PROC") *value = cfg.onboard;
    else if (n == "GRAB DATA BUFFERS") *value = 8.0;
    else return 0;
    return 1;
}

int mode_query(const char *name, double *value)
{
    std::string n = name;
    // The refusal is tested first, so its code is recorded even when no mode is selected.
    if (refused(n) || cur_mode == 0)
        return 0;
    const Mode &m = mode_of(cur_mode);
    if (n == "DATA RATE") *value = m.rate;
    else if (n == "MAX USER WIDTH") *value = m.width;
    else if (n == "MAX USER HEIGHT") *value = m.height;
    else if (n == "X DATA SCALE") { if (cfg.noscale) return 0; *value = cfg.xscale; }
    else if (n == "Y DATA SCALE") { if (cfg.noscale) return 0; *value = cfg.yscale; }
    else if (n == "DATA RESOLUTION") *value = m.bits;
    else if (n == "MEAS INTEGRATION PERIOD") *value = 1000.0 / m.rate;
    else if (n == "HORZ. PERIOD") *value = 800.0;
    else if (n == "VERT. PERIOD") *value = 262.0;
    else if (n == "PIXEL CLOCK") *value = 12.5e6;
    else if (n == "READOUT CLOCKS") *value = 625000.0;   // 50 ms at the pixel clock
    else if (n == "DATA INTERLACE") *value = cfg.interlace;
    else if (n == "MAN SHUTTER") *value = params.count("MAN SHUTTER") ? params["MAN SHUTTER"] : 0.0;
    else return 0;
    return 1;
}

// Copies the bytes instead of casting the pointer, so the block needs no particular alignment or
// type.
int32_t word(const void *block, int offset)
{
    int32_t w;
    std::memcpy(&w, static_cast<const char *>(block) + offset, 4);
    return w;
}

// Pixel (x, y) of frame n: a ramp that differs per frame and stays below full scale.
uint32_t pixel(int x, int y, int n, int bits)
{
    // Keeps the low bits only: with 8 bits, x = 200, y = 40, n = 0 gives 280 & 255 = 24. The
    // separate case for 16 and more keeps the shift from reaching the width of the type.
    uint32_t mask = bits >= 16 ? 0xFFFFu : (1u << bits) - 1u;
    return static_cast<uint32_t>(x + 2 * y + 16 * n) & mask;
}

}  // namespace

EXPORT int InitDeviceMgr(const char *ini)
{
    // Every initialisation reads the configuration afresh, so one process can try several.
    loaded = false;
    cfg = Config{};
    params.clear();
    load_config();
    log_line("InitDeviceMgr(%s)", ini ? ini : "(null)");
    // Cleared ahead of the refusal test, so a code set by that test survives for GetLastAcqError.
    // A failure through "initfail" leaves 0 there.
    last_error = 0;
    if (cfg.init_fails || refused("InitDeviceMgr"))
        return 0;
    next_device = next_camera = next_mode = 0;
    cur_device = cur_camera = cur_mode = 0;
    open_ = false;
    return 1;
}

EXPORT void FreeDeviceResources(void) { log_line("FreeDeviceResources()"); }

// Fetching the code also clears it, so a second call in a row gives 0.
EXPORT int GetLastAcqError(void)
{
    int code = last_error;
    last_error = 0;
    return code;
}

EXPORT int GetNumAcqDevices(void) { load_config(); log_line("GetNumAcqDevices()"); return cfg.devices; }

EXPORT const char *GetFirstAcqDeviceName(void)
{
    next_device = 0;
    return give_name("GetFirstAcqDeviceName", next_device, cfg.devices, "dev");
}

EXPORT const char *GetNextAcqDeviceName(void)
{
    return give_name("GetNextAcqDeviceName", next_device, cfg.devices, "dev");
}

EXPORT uint32_t GetAcqDeviceId(const char *name)
{
    load_config();
    if (cfg.zero_id.count("GetAcqDeviceId") || name == nullptr)
        return 0;
    // Skips the three letters of "dev": "dev1" gives (1 + 1) * 1000 = 2000.
    return static_cast<uint32_t>(std::atoi(name + 3) + 1) * 1000;
}

EXPORT int SetCurrentAcqDevice(uint32_t id)
{
    // Logged before the checks, so a rejected selection shows in the log too.
    log_line("SetCurrentAcqDevice(%u)", id);
    if (refused("SetCurrentAcqDevice") || id == 0 || id % 1000 != 0 || id / 1000 > static_cast<uint32_t>(cfg.devices))
        return 0;
    cur_device = id;
    return 1;
}

EXPORT int AcqDeviceQuery(const char *name, double *value)
{
    int ok = device_query(name, value);
    log_line("AcqDeviceQuery(%s) -> %d", name, ok);
    return ok;
}

EXPORT int AcqDeviceSet(const char *name, void *value)
{
    std::string n = name;
    // The type behind the pointer depends on the name: twenty 32-bit words (80 bytes) here, a C
    // string for the path, and a double for any other name.
    if (n == "GRAPHICS COMMAND") {
        std::string words;
        for (int i = 0; i < 20; ++i)
            words += (i ? " " : "") + std::to_string(word(value, 4 * i));
        log_line("AcqDeviceSet(GRAPHICS COMMAND, %s)", words.c_str());
    } else if (n == "CFG FILE PATH") {
        log_line("AcqDeviceSet(CFG FILE PATH, %s)", static_cast<const char *>(value));
    } else {
        log_line("AcqDeviceSet(%s, %g)", name, *static_cast<double *>(value));
        // Kept so that mode_query can answer "MAN SHUTTER" with the value last set. This happens
        // before the refusal test, so a refused set is logged and kept as well.
        params[n] = *static_cast<double *>(value);
    }
    return refused(n) ? 0 : 1;
}

EXPORT int GetNumInputDevices(void) { load_config(); return cfg.cameras; }

EXPORT const char *GetFirstInputDeviceName(void)
{
    next_camera = 0;
    return give_name("GetFirstInputDeviceName", next_camera, cfg.cameras, "cam");
}

EXPORT const char *GetNextInputDeviceName(void)
{
    return give_name("GetNextInputDeviceName", next_camera, cfg.cameras, "cam");
}

EXPORT uint32_t GetInputDeviceId(const char *name)
{
    load_config();
    if (cfg.zero_id.count("GetInputDeviceId") || name == nullptr)
        return 0;
    // Builds on the current device, which must therefore be selected first: "cam0" under device
    // 1000 gives 1010.
    return cur_device + 10 * static_cast<uint32_t>(std::atoi(name + 3) + 1);
}

EXPORT int SetCurrentInputDevice(uint32_t id)
{
    log_line("SetCurrentInputDevice(%u)", id);
    // Rounding down to the thousand recovers the owning device, so 2010 is rejected while device
    // 1000 is current.
    if (refused("SetCurrentInputDevice") || id == 0 || id / 1000 * 1000 != cur_device)
        return 0;
    cur_camera = id;
    // A mode id belongs to one camera, so choosing a camera drops the mode; mode queries then give
    // 0 until a new one is set.
    cur_mode = 0;
    return 1;
}

EXPORT uint32_t GetCurrentInputDevice(void) { return cur_camera; }
EXPORT int AcqInputDeviceQuery(const char *name, double *value)
{
    std::string n = name;
    if (refused(n))
        return 0;
    if (n == "PIXEL SIZE") { *value = 7.4; return 1; }
    if (n == "INVERTXY") { *value = 0.0; return 1; }
    return 0;
}
EXPORT int AcqInputDeviceSet(const char *name, double *) { log_line("AcqInputDeviceSet(%s)", name); return 0; }

EXPORT int GetNumInputModes(void) { load_config(); log_line("GetNumInputModes()"); return cfg.modes; }

EXPORT const char *GetFirstInputModeName(void)
{
    next_mode = 0;
    return give_name("GetFirstInputModeName", next_mode, cfg.modes, "mode");
}

#ifndef FAKE_ZV_NO_NEXT_MODE
EXPORT const char *GetNextInputModeName(void)
{
    return give_name("GetNextInputModeName", next_mode, cfg.modes, "mode");
}
#endif

EXPORT uint32_t GetInputModeId(const char *name)
{
    load_config();
    if (cfg.zero_id.count("GetInputModeId") || name == nullptr)
        return 0;
    // Skips the four letters of "mode": "mode2" under camera 1010 gives 1013.
    return cur_camera + static_cast<uint32_t>(std::atoi(name + 4) + 1);
}

EXPORT int SetCurrentInputMode(uint32_t id)
{
    log_line("SetCurrentInputMode(%u)", id);
    // Rounding down to the ten must give the current camera: 1013 fits camera 1010 but not 1020.
    if (refused("SetCurrentInputMode") || id == 0 || id / 10 * 10 != cur_camera)
        return 0;
    cur_mode = id;
    return 1;
}

EXPORT uint32_t GetCurrentInputMode(void) { return cur_mode; }

EXPORT int AcqInputModeQuery(const char *name, double *value)
{
    int ok = mode_query(name, value);
    return ok;
}

EXPORT int AcqInputModeSet(const char *name, double *) { log_line("AcqInputModeSet(%s)", name); return 0; }

// Success is 0 here and in CloseDevice, the reverse of the calls that give 1 for success.
EXPORT int OpenDevice(void)
{
    log_line("OpenDevice() camera %u mode %u", cur_camera, cur_mode);
    if (refused("OpenDevice"))
        return 1;
    open_ = true;
    return 0;
}

EXPORT int CloseDevice(void)
{
    log_line("CloseDevice()");
    open_ = false;
    return 0;
}

EXPORT int AcquireStart(void *request)
{
    log_line("AcquireStart(%d %d %d %d %d %d %d %d)", word(request, 0), word(request, 4), word(request, 8),
             word(request, 12), word(request, 16), word(request, 20), word(request, 24), word(request, 28));
    return refused("AcquireStart") ? 0 : 1;
}

EXPORT int AcquireStop(void)
{
    log_line("AcquireStop()");
    return refused("AcquireStop") ? 0 : 1;
}

// Fills one frame of w by h pixels at the address held in the request, after three possible
// failures in this order: a requested refusal, no frames at all, then a fault of the single frame.
// The request must reach past the pointer at offset 64.
EXPORT int ReadDevice(void *request)
{
    int32_t kind = word(request, 0), frame = word(request, 8), timeout = word(request, 12);
    int32_t x = word(request, 16), y = word(request, 20), w = word(request, 24), h = word(request, 28);
    int32_t count = word(request, 56);
    void *dest;
    std::memcpy(&dest, static_cast<char *>(request) + 64, sizeof dest);
    log_line("ReadDevice(%d %d %d %d %d %d %d %d)", kind, frame, timeout, x, y, w, h, count);
    if (refused("ReadDevice"))
        return 0;
    if (cfg.no_frames) {
        last_error = 16;
        return 0;
    }
    // Only kind 3 names its frame, so only it can meet a frame fault; other kinds are numbered by
    // the running counter.
    if (kind == 3 && cfg.frame_fail.count(frame)) {
        auto left = cfg.frame_fail_times.find(frame);
        // The count drops with each attempt, so a retry of the same frame succeeds once it is used
        // up.
        if (left == cfg.frame_fail_times.end() || left->second-- > 0) {
            last_error = cfg.frame_fail[frame];
            return 0;
        }
    }
    const Mode &m = mode_of(cur_mode);
    int n = kind == 3 ? frame : live_reads++;
    // Rounds up to whole bytes: 8 bits take one byte, 10 or 12 bits take two.
    int bytes = (m.bits + 7) / 8;
    auto *out = static_cast<uint8_t *>(dest);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            uint32_t v = pixel(x + c, y + r, n, m.bits);
            // Rows follow each other without padding, low byte first. The column and row offsets
            // go into the pattern, so a window shows the same values as that part of the full
            // frame.
            uint8_t *p = out + (static_cast<size_t>(r) * w + c) * bytes;
            p[0] = static_cast<uint8_t>(v & 0xFF);
            if (bytes == 2)
                p[1] = static_cast<uint8_t>(v >> 8);
        }
    return 1;
}
