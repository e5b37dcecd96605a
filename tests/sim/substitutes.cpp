// The acquisition-manager and live-display substitutes over the world, loaded into the test and
// called through their entry points: no world, the enumeration and parameters the scenario gives,
// frames on the world's frame clock (time-outs, frame skip, the ramp's trigger, the newest frame),
// the frames' content, sub-sampling and exposure, every kind of fault, and the calls in the
// world's logs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/rtio_devices.h"
#include "platform/clock.h"
#include "platform/dynlib.h"
#include "support/live_picture.h"
#include "support/paths.h"
#include "support/scratch.h"
#include "support/sim_world.h"
#include "support/text_find.h"

namespace {

// The substitute loaded by path, its entry points called as the product calls them.
class ZuVov {
public:
    ZuVov() { lib_ = pl_dl_open((testpaths::binary_dir() + "/libZuVov.so").c_str()); }
    ~ZuVov()
    {
        if (lib_ != nullptr) {
            if (initialised_)
                call<void (*)()>("FreeDeviceResources")();
            pl_dl_close(lib_);
        }
    }
    bool loaded() const { return lib_ != nullptr; }
    template <typename F>
    F call(const char *name)
    {
        return reinterpret_cast<F>(pl_dl_symbol(lib_, name));
    }
    int init()
    {
        int r = call<int (*)(const char *)>("InitDeviceMgr")("ZuVov.ini");
        initialised_ = r != 0;
        return r;
    }
    const char *name(const char *call_name) { return call<const char *(*)()>(call_name)(); }
    uint32_t id(const char *call_name, const char *n) { return call<uint32_t (*)(const char *)>(call_name)(n); }
    int select(const char *call_name, uint32_t id) { return call<int (*)(uint32_t)>(call_name)(id); }
    int count(const char *call_name) { return call<int (*)()>(call_name)(); }
    // Up to the open camera: the first device, camera and the mode'th mode.
    bool open(int mode = 1)
    {
        if (init() != 1 || select("SetCurrentAcqDevice", id("GetAcqDeviceId", name("GetFirstAcqDeviceName"))) != 1 ||
            select("SetCurrentInputDevice", id("GetInputDeviceId", name("GetFirstInputDeviceName"))) != 1)
            return false;
        const char *m = name("GetFirstInputModeName");
        for (int i = 1; i < mode; ++i)
            m = name("GetNextInputModeName");
        return select("SetCurrentInputMode", id("GetInputModeId", m)) == 1 && call<int (*)()>("OpenDevice")() == 0;
    }
    int start(int32_t kind, int32_t count)
    {
        int32_t req[8] = {kind, 0, count, 0, 0, 0, 0, 0};
        return call<int (*)(void *)>("AcquireStart")(req);
    }
    int stop() { return call<int (*)()>("AcquireStop")(); }
    int read(int32_t kind, int32_t frame, int32_t timeout, int32_t x, int32_t y, int32_t w, int32_t h, void *dest)
    {
        unsigned char req[72] = {};
        int32_t words[8] = {kind, 0, frame, timeout, x, y, w, h};
        std::memcpy(req, words, sizeof words);
        int32_t one = 1;
        std::memcpy(req + 56, &one, 4);
        std::memcpy(req + 64, &dest, sizeof dest);
        return call<int (*)(void *)>("ReadDevice")(req);
    }
    int set(const char *name, double v) { return call<int (*)(const char *, void *)>("AcqDeviceSet")(name, &v); }
    int query(const char *call_name, const char *name, double *v)
    {
        return call<int (*)(const char *, double *)>(call_name)(name, v);
    }
    int last_error() { return call<int (*)()>("GetLastAcqError")(); }

private:
    void *lib_ = nullptr;
    bool initialised_ = false;
};

// A 64 x 48 camera at 30 Hz, without noise unless camera_extra gives it; library time 20 times real
// time. The live display's picture goes beside the scenario, in the world's folder, unless rest
// names one.
std::string scenario(const std::string &camera_extra = "", const std::string &rest = "", const std::string &instrument = "")
{
    std::string noise = camera_extra.find("noise") == std::string::npos ? "noise = 0.0\n" : "";
    std::string display = rest.find("[display]") == std::string::npos ? "[display]\npng = \"live.png\"\n" : "";
    return "time_scale = 20.0\n[instrument]\n" + instrument + "[camera]\nwidth = 64\nheight = 48\n" + noise + camera_extra +
           "[surface]\ntilt = [1.0, 0.5]\n" + rest + display;
}

constexpr double kPeriodUs = 1e6 / 30.0;

}  // namespace

TEST(Substitute, WithoutAWorldTheStartIsRefused)
{
    ASSERT_TRUE(sim().loaded) << sim_load_error();
    ZuVov zv;
    ASSERT_TRUE(zv.loaded()) << pl_dl_error();
    EXPECT_EQ(zv.init(), 0);
    EXPECT_EQ(zv.last_error(), 22);
    SimWorld world(scenario());
    ASSERT_TRUE(world.ok()) << world.error();
    EXPECT_EQ(zv.init(), 1) << "the world found once it runs";
}

TEST(Substitute, DevicesCamerasAndModesComeFromTheScenario)
{
    SimWorld world(scenario("devices = 2\ncameras = 2\n[[camera.modes]]\nname = \"A\"\n[[camera.modes]]\nname = \"B\"\n"
                            "width = 32\nheight = 24\nbits = 12\nframe_rate = 60.0\n"));
    ASSERT_TRUE(world.ok()) << world.error();
    ZuVov zv;
    ASSERT_EQ(zv.init(), 1);
    EXPECT_EQ(zv.count("GetNumAcqDevices"), 2);
    std::vector<std::string> devices;
    for (const char *n = zv.name("GetFirstAcqDeviceName"); n != nullptr; n = zv.name("GetNextAcqDeviceName"))
        devices.push_back(n);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(zv.count("GetNumInputDevices"), 0) << "no device selected yet";
    uint32_t second = zv.id("GetAcqDeviceId", devices[1].c_str());
    EXPECT_EQ(zv.id("GetAcqDeviceId", "no such device"), 0u);
    ASSERT_EQ(zv.select("SetCurrentAcqDevice", second), 1);
    EXPECT_EQ(zv.count("GetNumInputDevices"), 2);
    std::vector<uint32_t> cameras;
    for (const char *n = zv.name("GetFirstInputDeviceName"); n != nullptr; n = zv.name("GetNextInputDeviceName"))
        cameras.push_back(zv.id("GetInputDeviceId", n));
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_NE(cameras[0], cameras[1]);
    ASSERT_EQ(zv.select("SetCurrentInputDevice", cameras[1]), 1);
    EXPECT_EQ(zv.call<uint32_t (*)()>("GetCurrentInputDevice")(), cameras[1]);
    EXPECT_EQ(zv.count("GetNumInputModes"), 2);
    EXPECT_EQ(std::string(zv.name("GetFirstInputModeName")), "A");
    EXPECT_EQ(std::string(zv.name("GetNextInputModeName")), "B");
    EXPECT_EQ(zv.name("GetNextInputModeName"), nullptr);
    uint32_t b = zv.id("GetInputModeId", "B");
    ASSERT_EQ(zv.select("SetCurrentInputMode", b), 1);
    double v = 0;
    ASSERT_EQ(zv.query("AcqInputModeQuery", "MAX USER WIDTH", &v), 1);
    EXPECT_EQ(v, 32.0);
    ASSERT_EQ(zv.query("AcqInputModeQuery", "DATA RESOLUTION", &v), 1);
    EXPECT_EQ(v, 12.0);
    ASSERT_EQ(zv.query("AcqInputModeQuery", "DATA RATE", &v), 1);
    EXPECT_EQ(v, 60.0);
    // A camera of the other device, or a mode of another camera, is refused with its code.
    EXPECT_EQ(zv.select("SetCurrentInputDevice", cameras[1] - 10), 0);
    EXPECT_EQ(zv.last_error(), 11);
    EXPECT_EQ(zv.select("SetCurrentInputMode", b + 10), 0);
    EXPECT_EQ(zv.last_error(), 10);
    EXPECT_EQ(zv.select("SetCurrentAcqDevice", 3), 0);
    EXPECT_EQ(zv.last_error(), 11);
}

TEST(Substitute, EveryNamedParameterIsAnswered)
{
    SimWorld world(scenario("pixel_size = 5.5\n[[camera.modes]]\nscale = 2.0\n"));
    ASSERT_TRUE(world.ok()) << world.error();
    ZuVov zv;
    ASSERT_TRUE(zv.open());
    struct Case {
        const char *call, *name;
        double value;   // NaN: any value
    } cases[] = {
        {"AcqInputModeQuery", "DATA RATE", 30.0},
        {"AcqInputModeQuery", "MAX USER WIDTH", 64.0},
        {"AcqInputModeQuery", "MAX USER HEIGHT", 48.0},
        {"AcqInputModeQuery", "X DATA SCALE", 2.0},
        {"AcqInputModeQuery", "Y DATA SCALE", 2.0},
        {"AcqInputModeQuery", "DATA RESOLUTION", 8.0},
        {"AcqInputModeQuery", "MEAS INTEGRATION PERIOD", 1000.0 / 30.0},
        // 80 pixel clocks a line, 52 lines a frame (in lines; the library counts half lines), and
        // the pixel clock that makes a frame period exactly those 52 line periods.
        {"AcqInputModeQuery", "HORZ. PERIOD", 80.0},
        {"AcqInputModeQuery", "VERT. PERIOD", 52.0},
        {"AcqInputModeQuery", "PIXEL CLOCK", 30.0 * 52.0 * 80.0},
        {"AcqInputModeQuery", "DATA INTERLACE", 0.0},
        {"AcqInputModeQuery", "READOUT CLOCKS", 52.0 * 80.0},
        {"AcqInputModeQuery", "MAN SHUTTER", 1e6 / 30.0},
        {"AcqInputDeviceQuery", "PIXEL SIZE", 5.5},
        {"AcqInputDeviceQuery", "INVERTXY", 0.0},
        {"AcqDeviceQuery", "GRAB DATA BUFFERS", NAN},
        {"AcqDeviceQuery", "DISPLAY TYPE", 2.0},
        {"AcqDeviceQuery", "MAX DISPLAY WIDTH", 64.0},
        {"AcqDeviceQuery", "MAX DISPLAY HEIGHT", 48.0},
        {"AcqDeviceQuery", "ONBOARD PROC", 0.0},
        {"AcqDeviceQuery", "TRIGGER MODE", 1.0},
        {"AcqDeviceQuery", "DATA SKIP", 1.0},
        {"AcqDeviceQuery", "X DATA SCALE", 2.0},
    };
    for (const Case &c : cases) {
        double v = -1;
        ASSERT_EQ(zv.query(c.call, c.name, &v), 1) << c.name;
        if (!std::isnan(c.value))
            EXPECT_NEAR(v, c.value, 1e-9) << c.name;
        else
            EXPECT_GT(v, 0.0) << c.name;
    }
    // Settings read back; the mode keeps its own scale.
    const char *settable[] = {"X DATA SCALE", "Y DATA SCALE", "DATA SKIP", "TRIGGER MODE", "MAN SHUTTER",
                              "CHAB_GAIN", "INTEGRATION PERIOD", "AOI ORIGIN X", "AOI ORIGIN Y"};
    for (const char *n : settable) {
        ASSERT_EQ(zv.set(n, 2.0), 1) << n;
        double v = 0;
        ASSERT_EQ(zv.query("AcqDeviceQuery", n, &v), 1) << n;
        EXPECT_EQ(v, 2.0) << n;
    }
    ASSERT_EQ(zv.set("X DATA SCALE", 4.0), 1);
    double v = 0;
    ASSERT_EQ(zv.query("AcqInputModeQuery", "X DATA SCALE", &v), 1);
    EXPECT_EQ(v, 2.0) << "a mode query keeps the native scale";
    EXPECT_EQ(zv.call<int (*)(const char *, void *)>("AcqDeviceSet")("CFG FILE PATH", const_cast<char *>("/cfg")), 1);
    struct Refusal {
        const char *call, *name;
        double value;
        int code;
    } refusals[] = {
        {"AcqDeviceSet", "X DATA SCALE", 0.5, 12}, {"AcqDeviceSet", "TRIGGER MODE", 3.0, 12},
        {"AcqDeviceSet", "COLOUR", 1.0, 26},       {"AcqDeviceQuery", "COLOUR", 0, 12},
        {"AcqInputModeQuery", "COLOUR", 0, 12},     {"AcqInputDeviceQuery", "COLOUR", 0, 12},
    };
    for (const Refusal &r : refusals) {
        double value = r.value;
        int result = std::string(r.call) == "AcqDeviceSet" ? zv.set(r.name, value) : zv.query(r.call, r.name, &value);
        EXPECT_EQ(result, 0) << r.name;
        EXPECT_EQ(zv.last_error(), r.code) << r.name;
    }
}

TEST(Substitute, FramesComeOnTheFrameClockAndNoMore)
{
    SimWorld world(scenario());
    ASSERT_TRUE(world.ok()) << world.error();
    ZuVov zv;
    ASSERT_TRUE(zv.open());
    std::vector<uint8_t> row(16, 0xAA);
    int64_t started = sim().world_us();
    ASSERT_EQ(zv.start(1, 2), 1);
    ASSERT_EQ(zv.read(3, 1, 2000, 0, 0, 16, 1, row.data()), 1);
    EXPECT_GE(sim().world_us(), started + int64_t(2 * kPeriodUs)) << "frame 1 ends two periods after the start";
    EXPECT_EQ(zv.read(3, 0, 0, 0, 0, 16, 1, row.data()), 1) << "a frame already there";
    int64_t asked = sim().world_us();
    EXPECT_EQ(zv.read(3, 2, 0, 0, 0, 16, 1, row.data()), 0) << "the grab has two frames";
    EXPECT_EQ(zv.last_error(), 16);
    EXPECT_GE(sim().world_us(), asked + int64_t(kPeriodUs)) << "a time-out of 0 waits one frame period";
    EXPECT_EQ(zv.read(2, 0, 0, 0, 0, 16, 1, row.data()), 1) << "the newest frame of the grab";

    // Frames after the first come with a time-out of 0; every third frame with a skip of 3.
    ASSERT_EQ(zv.set("DATA SKIP", 3.0), 1);
    started = sim().world_us();
    ASSERT_EQ(zv.start(1, 3), 1);
    for (int k = 0; k < 3; ++k)
        ASSERT_EQ(zv.read(3, k, 0, 0, 0, 16, 1, row.data()), 1) << k;
    EXPECT_GE(sim().world_us(), started + int64_t(7 * kPeriodUs)) << "frame 2 is clock frame 6";
    ASSERT_EQ(zv.stop(), 1);
    EXPECT_EQ(zv.read(3, 0, 0, 0, 0, 16, 1, row.data()), 0) << "no acquisition";
    EXPECT_EQ(zv.last_error(), 7) << "the device is open, but not ready: no grab runs";
    EXPECT_EQ(zv.read(3, 0, 0, 0, 0, 16, 1, row.data()), 0);
    ASSERT_EQ(zv.start(2, 0), 1);
    EXPECT_EQ(zv.read(3, 0, 0, 0, 0, 16, 1, row.data()), 0) << "live video has no frame numbers";
    EXPECT_EQ(zv.last_error(), 12);
    ASSERT_EQ(zv.call<int (*)()>("CloseDevice")(), 0);
    EXPECT_EQ(zv.read(2, 0, 0, 0, 0, 16, 1, row.data()), 0) << "a closed device";
    EXPECT_EQ(zv.last_error(), 6);
}

TEST(Substitute, AReadOfTheCurrentFrameGivesTheNewestFrame)
{
    // Every frame's noise is its own (chosen by its number on the frame clock) and the light is
    // even, so the frame a read gives is known by its noise.
    SimWorld world(scenario("noise = 20.0\n", "contrast = 0.0\n[light]\nbrightness = 0.5\n"));
    ASSERT_TRUE(world.ok()) << world.error();
    ZuVov zv;
    ASSERT_TRUE(zv.open());
    int64_t started = sim().world_us();
    ASSERT_EQ(zv.start(2, 0), 1);
    pl_sleep_ms(300);   // nine frames of live video
    std::vector<uint8_t> got(64);
    int64_t asked = sim().world_us();
    ASSERT_EQ(zv.read(2, 0, 1000, 0, 7, 64, 1, got.data()), 1);
    int64_t answered = sim().world_us();
    int64_t which = -1;
    for (int64_t n = int64_t(double(started) / kPeriodUs); n <= int64_t(double(answered) / kPeriodUs) + 1; ++n) {
        std::vector<uint8_t> frame(64);
        int64_t start = int64_t(std::llround(double(n) * kPeriodUs));
        ASSERT_EQ(sim().render_window(frame.data(), 64, 48, 0, 7, 64, 1, 8, start, int64_t(kPeriodUs + 0.5), 1.0,
                                      uint64_t(n)),
                  SIM_OK);
        if (frame == got)
            which = n;
    }
    ASSERT_GE(which, 0) << "a frame of the clock";
    // The newest complete when asked, or one completed since.
    EXPECT_GE(double(which + 1) * kPeriodUs, double(asked) - kPeriodUs - 1) << "not an old frame";
    EXPECT_LE(double(which + 1) * kPeriodUs, double(answered) + 1) << "a complete frame";
}

TEST(Substitute, TriggeredFramesStartAtTheRampsTriggerPoint)
{
    SimWorld world(scenario("", "", "board = \"Dunlin\"\n"));
    ASSERT_TRUE(world.ok()) << world.error();
    ZuVov zv;
    ASSERT_TRUE(zv.open());
    ASSERT_EQ(zv.set("TRIGGER MODE", 2.0), 1);
    std::vector<uint8_t> row(16);
    ASSERT_EQ(zv.start(1, 1), 1);
    EXPECT_EQ(zv.read(3, 0, 200, 0, 0, 16, 1, row.data()), 0) << "no ramp, no trigger, no frame";
    EXPECT_EQ(zv.last_error(), 16);

    // A ramp of 100 points of 1 ms whose point 50 carries the trigger bit, started after the grab.
    ASSERT_EQ(zv.start(1, 2), 1);
    auto write = [](uint32_t reg, uint32_t value) {
        rtioRequest r{4, reg, value};
        ASSERT_EQ(rtio_device_call(0, RTIO_IOCTL_CODE, &r), 0);
    };
    for (uint32_t i = 0; i < 100; ++i) {
        write(10, i / 8);
        write(11, 0);
        write(16 + 2 * (i % 8), 0);
        write(17 + 2 * (i % 8), i == 50 ? 0x80 : 0);
    }
    write(6, 99);
    write(8, 10000 & 0xFF);
    write(9, 10000 >> 8);
    write(1, 0x01);
    int64_t trigger = sim().trigger_us();
    ASSERT_GT(trigger, 0);
    ASSERT_EQ(zv.read(3, 1, 2000, 0, 0, 16, 1, row.data()), 1);
    EXPECT_GE(sim().world_us(), trigger + int64_t(2 * kPeriodUs)) << "frame 1 ends two periods after the trigger";
}

// A triggered frame of a Dunlin world whose ramp moves the PZT 80 counts every millisecond, read
// whole; the frame's rows against the world's own pictures of single rows.
struct RowTimedFrame {
    std::vector<uint8_t> frame;
    int64_t start_us = -1;   // the exposure start of the frame read
};

RowTimedFrame read_moving_frame(ZuVov &zv, int32_t w, int32_t h)
{
    RowTimedFrame out;
    EXPECT_EQ(zv.set("TRIGGER MODE", 2.0), 1);
    EXPECT_EQ(zv.start(1, 2), 1);
    auto write = [](uint32_t reg, uint32_t value) {
        rtioRequest r{4, reg, value};
        EXPECT_EQ(rtio_device_call(0, RTIO_IOCTL_CODE, &r), 0);
    };
    for (uint32_t i = 0; i < 100; ++i) {
        uint32_t value = 80 * i | (i == 10 ? 0x8000 : 0);
        write(10, i / 8);
        write(11, 0);
        write(16 + 2 * (i % 8), value & 0xFF);
        write(17 + 2 * (i % 8), value >> 8);
    }
    write(6, 99);
    write(8, 10000 & 0xFF);
    write(9, 10000 >> 8);
    write(1, 0x01 | 0x04 | 0x40);   // start, output A enabled, high voltage on
    int64_t trigger = sim().trigger_us();
    EXPECT_GT(trigger, 0);
    out.frame.assign(size_t(w) * size_t(h), 0);
    EXPECT_EQ(zv.read(3, 1, 3000, 0, 0, w, h, out.frame.data()), 1);
    out.start_us = trigger + int64_t(std::llround(kPeriodUs));
    return out;
}

TEST(Substitute, RowTimingExposesEachRowAtItsLineTime)
{
    // 64 x 48 at 30 Hz: 52 lines a frame, each a 52nd of the frame period.
    const double line_us = kPeriodUs / 52.0;
    for (bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "progressive");
        SimWorld world(scenario(std::string("row_timing = true\n") + (interlaced ? "interlaced = true\n" : ""),
                                "[pzt]\ngain = 0.05\n", "board = \"Dunlin\"\n"));
        ASSERT_TRUE(world.ok()) << world.error();
        ZuVov zv;
        ASSERT_TRUE(zv.open());
        double interlace = -1;
        ASSERT_EQ(zv.query("AcqInputModeQuery", "DATA INTERLACE", &interlace), 1);
        EXPECT_EQ(interlace, interlaced ? 1.0 : 0.0);
        RowTimedFrame got = read_moving_frame(zv, 64, 48);
        const int64_t exposure = int64_t(std::llround(kPeriodUs));
        const uint64_t number = uint64_t(std::floor(double(got.start_us) / kPeriodUs + 0.5));
        int differing = 0;
        for (int32_t row = 0; row < 48; ++row) {
            // Progressive: row r at r line periods; interlaced: the even field's row 2k at k line
            // periods, the odd field's row 2k + 1 half a frame (26 lines) later.
            double offset = interlaced ? (row % 2) * 26 * line_us + (row / 2) * line_us : row * line_us;
            std::vector<uint8_t> want(64), at_start(64);
            ASSERT_EQ(sim().render_window(want.data(), 64, 48, 0, row, 64, 1, 8,
                                          got.start_us + int64_t(std::llround(offset)), exposure, 1.0, number),
                      SIM_OK);
            ASSERT_EQ(sim().render_window(at_start.data(), 64, 48, 0, row, 64, 1, 8, got.start_us, exposure, 1.0,
                                          number),
                      SIM_OK);
            std::vector<uint8_t> have(got.frame.begin() + row * 64, got.frame.begin() + (row + 1) * 64);
            EXPECT_EQ(have, want) << "row " << row;
            differing += have != at_start;
        }
        EXPECT_GT(differing, 24) << "the moving PZT shows in the later rows";
    }
}

TEST(Substitute, FramesAreTheWorldsPicturesCutToTheWindow)
{
    SimWorld world(scenario("bits = 12\n"));
    ASSERT_TRUE(world.ok()) << world.error();
    ZuVov zv;
    ASSERT_TRUE(zv.open());
    ASSERT_EQ(zv.start(2, 0), 1);
    // Two bytes per pixel, low byte first; past the 64-pixel frame's edge 0, never past the window.
    std::vector<uint8_t> out(2 * 16 + 2, 0xAA);
    ASSERT_EQ(zv.read(2, 0, 1000, 56, 10, 16, 1, out.data()), 1);
    std::vector<uint16_t> truth(64 * 48);
    ASSERT_EQ(sim().render_frame(truth.data(), 64, 48, 12, 0.0, 1), SIM_OK);
    for (int i = 0; i < 16; ++i) {
        int v = out[2 * i] | (out[2 * i + 1] << 8);
        if (i < 8)
            EXPECT_NEAR(v, truth[10 * 64 + 56 + i], 1) << i;
        else
            EXPECT_EQ(v, 0) << i;
    }
    EXPECT_EQ(out[32], 0xAA);
    // A scale of 2 leaves a 32-pixel frame of the whole field.
    ASSERT_EQ(zv.set("X DATA SCALE", 2.0), 1);
    ASSERT_EQ(zv.set("Y DATA SCALE", 2.0), 1);
    std::vector<uint16_t> half(32 * 24);
    ASSERT_EQ(sim().render_frame(half.data(), 32, 24, 12, 0.0, 1), SIM_OK);
    std::fill(out.begin(), out.end(), 0xAA);
    ASSERT_EQ(zv.read(2, 0, 1000, 28, 5, 8, 1, out.data()), 1);
    for (int i = 0; i < 8; ++i) {
        int v = out[2 * i] | (out[2 * i + 1] << 8);
        if (i < 4)
            EXPECT_NEAR(v, half[5 * 32 + 28 + i], 1) << i;
        else
            EXPECT_EQ(v, 0) << i;
    }
}

TEST(Substitute, LightGrowsWithGainAndExposure)
{
    SimWorld world(scenario("", "contrast = 0.0\n[light]\nbrightness = 0.5\n"));
    ASSERT_TRUE(world.ok()) << world.error();
    ZuVov zv;
    ASSERT_TRUE(zv.open());
    ASSERT_EQ(zv.start(2, 0), 1);
    auto pixel = [&] {
        uint8_t v = 0;
        EXPECT_EQ(zv.read(2, 0, 1000, 30, 20, 1, 1, &v), 1);
        return int(v);
    };
    EXPECT_EQ(pixel(), 64) << "a quarter of full scale";
    ASSERT_EQ(zv.set("MAN SHUTTER", 1e6 / 30.0 / 2), 1);
    EXPECT_EQ(pixel(), 32) << "half the exposure";
    ASSERT_EQ(zv.set("CHAB_GAIN", 20.0 * std::log10(4.0)), 1);
    EXPECT_EQ(pixel(), 128) << "four times the gain";
    ASSERT_EQ(zv.set("INTEGRATION PERIOD", 1000.0 / 30.0 / 4), 1);
    EXPECT_EQ(pixel(), 32) << "a quarter of the period integrated";
}

TEST(Substitute, StrayLightPassesTheLightControl)
{
    // The light is dark, yet half the full light reaches the camera: a quarter of what a full
    // light of this brightness gives (64).
    SimWorld world(scenario("", "contrast = 0.0\n[light]\nbrightness = 0.5\nlevel = 0.0\nstray = 0.5\n"));
    ASSERT_TRUE(world.ok()) << world.error();
    ZuVov zv;
    ASSERT_TRUE(zv.open());
    ASSERT_EQ(zv.start(2, 0), 1);
    uint8_t v = 0;
    EXPECT_EQ(zv.read(2, 0, 1000, 30, 20, 1, 1, &v), 1);
    EXPECT_EQ(int(v), 32);
}

TEST(Substitute, FaultsOfTheWorldsPlan)
{
    SimWorld world(scenario());
    ASSERT_TRUE(world.ok()) << world.error();
    ZuVov zv;
    ASSERT_EQ(sim().fault_call("ZuVov", "OpenDevice", "code", 1, 1, 5, -1), SIM_OK);
    EXPECT_FALSE(zv.open()) << "any call refused with a code";
    EXPECT_EQ(zv.last_error(), 5);
    ASSERT_TRUE(zv.open());

    ASSERT_EQ(sim().fault_call("ZuVov", "GetFirstAcqDeviceName", "drop", 1, 1, 0, -1), SIM_OK);
    ASSERT_EQ(sim().fault_call("ZuVov", "GetInputModeId", "drop", 1, 1, 0, -1), SIM_OK);
    EXPECT_EQ(zv.name("GetFirstAcqDeviceName"), nullptr) << "a null name";
    EXPECT_NE(zv.name("GetFirstAcqDeviceName"), nullptr);
    EXPECT_EQ(zv.id("GetInputModeId", zv.name("GetFirstInputModeName")), 0u) << "a zero ID";

    // Frame 1 of the second grab fails with each code; the first grab's frame 1 comes.
    std::vector<uint8_t> row(4);
    for (int code : {16, 17, 18, 21, 25, 77}) {
        ASSERT_EQ(sim().fault_clear("ZuVov"), SIM_OK);
        ASSERT_EQ(sim().fault_call("ZuVov", "ReadDevice", "code", 2, 1, code, 1), SIM_OK);
        for (int grab = 1; grab <= 2; ++grab) {
            ASSERT_EQ(zv.start(1, 2), 1);
            EXPECT_EQ(zv.read(3, 0, 1000, 0, 0, 4, 1, row.data()), 1) << code;
            EXPECT_EQ(zv.read(3, 1, 0, 0, 0, 4, 1, row.data()), grab == 1 ? 1 : 0) << code;
        }
        EXPECT_EQ(zv.last_error(), code);
    }
    // Frames that never come time out; a late frame misses a short time-out.
    ASSERT_EQ(sim().fault_clear("ZuVov"), SIM_OK);
    ASSERT_EQ(sim().fault_call("ZuVov", "ReadDevice", "drop", 1, 0, 0, -1), SIM_OK);
    ASSERT_EQ(zv.start(1, 2), 1);
    EXPECT_EQ(zv.read(3, 0, 500, 0, 0, 4, 1, row.data()), 0);
    EXPECT_EQ(zv.last_error(), 16);
    ASSERT_EQ(sim().fault_clear("ZuVov"), SIM_OK);
    ASSERT_EQ(sim().fault_call("ZuVov", "ReadDevice", "late", 1, 1, 1000, -1), SIM_OK);
    ASSERT_EQ(zv.start(1, 2), 1);
    EXPECT_EQ(zv.read(3, 0, 500, 0, 0, 4, 1, row.data()), 0);
    EXPECT_EQ(zv.last_error(), 16);
    EXPECT_EQ(zv.read(3, 1, 500, 0, 0, 4, 1, row.data()), 1) << "once only";
}

TEST(Substitute, EveryCallIsInTheWorldsLog)
{
    SimWorld world(scenario());
    ASSERT_TRUE(world.ok()) << world.error();
    {
        ZuVov zv;
        ASSERT_TRUE(zv.open());
        ASSERT_EQ(zv.start(1, 1), 1);
        std::vector<uint8_t> row(4);
        ASSERT_EQ(zv.read(3, 0, 1000, 2, 3, 4, 1, row.data()), 1);
        EXPECT_EQ(zv.read(3, 1, 0, 2, 3, 4, 1, row.data()), 0);
        EXPECT_EQ(zv.last_error(), 16);
    }
    EXPECT_EQ(sim_log_text("ZuVov"),
              "InitDeviceMgr(ZuVov.ini) -> 1\n"
              "GetFirstAcqDeviceName() -> SimDevice1\nGetAcqDeviceId(SimDevice1) -> 1\nSetCurrentAcqDevice(1) -> 1\n"
              "GetFirstInputDeviceName() -> SimCamera1.1\nGetInputDeviceId(SimCamera1.1) -> 11\n"
              "SetCurrentInputDevice(11) -> 1\n"
              "GetFirstInputModeName() -> 64x48 8-bit 30 Hz\nGetInputModeId(64x48 8-bit 30 Hz) -> 111\n"
              "SetCurrentInputMode(111) -> 1\nOpenDevice() -> 0\n"
              "AcquireStart(1 0 1 0 0 0 0 0) -> 1\n"
              "ReadDevice(3 0 1000 2 3 4 1 1) -> 1\nReadDevice(3 1 0 2 3 4 1 1) -> 0\nGetLastAcqError() -> 16\n"
              "FreeDeviceResources()\n");
}

TEST(LiveDisplay, LogsItsEntryPointsAndWritesThePictureTheScenarioNames)
{
    scratch::Dir dir;
    SimWorld world(scenario("", "[display]\npng = \"" + dir / "live.png" + "\"\n"));
    ASSERT_TRUE(world.ok()) << world.error();
    ASSERT_EQ(sim().fault_call("raravevir", "SetLDMinArea", "code", 1, 1, 3, -1), SIM_OK);
    void *ld = pl_dl_open((testpaths::binary_dir() + "/libraravevir.so").c_str());
    ASSERT_NE(ld, nullptr) << pl_dl_error();
    EXPECT_EQ(reinterpret_cast<int (*)(int)>(pl_dl_symbol(ld, "SetLDNFringes"))(4), 0);
    EXPECT_EQ(reinterpret_cast<int (*)(int)>(pl_dl_symbol(ld, "SetLDPhaseRes"))(1), 0);
    EXPECT_EQ(reinterpret_cast<int (*)(double)>(pl_dl_symbol(ld, "SetLDVarnScale"))(0.5), 0);
    EXPECT_EQ(reinterpret_cast<int (*)(int)>(pl_dl_symbol(ld, "SetLDMinArea"))(9), 3) << "the plan's code";
    EXPECT_EQ(reinterpret_cast<int (*)(const char *)>(pl_dl_symbol(ld, "RunLDCommand"))("zoom 2"), 0);
    EXPECT_EQ(sim_log_text("raravevir"),
              "SetLDNFringes(4)\nSetLDPhaseRes(1)\nSetLDVarnScale(0.5)\nSetLDMinArea(9)\nRunLDCommand(zoom 2)\n");
    {
        ZuVov zv;
        ASSERT_TRUE(zv.open());
        ASSERT_EQ(zv.start(2, 0), 1);   // live video puts its first frame on the display at once
    }
    EXPECT_TRUE(scratch::read_file(dir / "live.png").rfind("\x89PNG", 0) == 0);
    {
        scratch::Env mine("WX_LIVE_PNG", dir / "mine.png");
        ZuVov zv;
        ASSERT_TRUE(zv.open());
        ASSERT_EQ(zv.start(2, 0), 1);
    }
    EXPECT_TRUE(has(scratch::read_file(dir / "mine.png"), "PNG")) << "the variable still wins";
    pl_dl_close(ld);
}

namespace {

// The live-display substitute's display entry points, called as the acquisition manager's
// substitute calls them.
struct LiveDisplay {
    void *lib = pl_dl_open((testpaths::binary_dir() + "/libraravevir.so").c_str());
    void (*frame)(const uint16_t *, int32_t, int32_t, int32_t, int32_t, int32_t) = nullptr;
    void (*graphics)(const void *) = nullptr;
    void (*flush)() = nullptr;
    LiveDisplay()
    {
        if (lib == nullptr)
            return;
        frame = reinterpret_cast<decltype(frame)>(pl_dl_symbol(lib, "ld_sim_frame"));
        graphics = reinterpret_cast<decltype(graphics)>(pl_dl_symbol(lib, "ld_sim_graphics"));
        flush = reinterpret_cast<decltype(flush)>(pl_dl_symbol(lib, "ld_sim_flush"));
    }
    ~LiveDisplay()
    {
        if (lib != nullptr)
            pl_dl_close(lib);
    }
    bool ok() const { return frame != nullptr && graphics != nullptr && flush != nullptr; }
    void block(int32_t kind, int32_t a, int32_t b, int32_t c, int32_t d) const
    {
        int32_t words[20] = {kind, a, b, c, d};
        words[10] = 0x0000FF;   // red
        graphics(words);
    }
};

// How many times a file was put in place in the folder since the last call (the picture is
// written beside and renamed into place).
class Renames {
public:
    explicit Renames(const std::string &dir) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        // Watching the moves away too keeps the kernel from folding one put in place into the next.
        if (fd_ >= 0)
            inotify_add_watch(fd_, dir.c_str(), IN_MOVED_FROM | IN_MOVED_TO);
    }
    ~Renames()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    int count()
    {
        int n = 0;
        alignas(inotify_event) char buf[4096];
        for (ssize_t got; (got = read(fd_, buf, sizeof buf)) > 0;)
            for (char *p = buf; p < buf + got; p += sizeof(inotify_event) + reinterpret_cast<inotify_event *>(p)->len)
                n += (reinterpret_cast<inotify_event *>(p)->mask & IN_MOVED_TO) != 0;
        return n;
    }

private:
    int fd_;
};

}  // namespace

// Overlay commands cost what they draw, not the picture's size: a run of them goes into one picture
// written by the display's own thread (a few a second at most), and a flush puts everything handed
// over in the file; a clear of a small area and of the whole display take away just what they cover.
TEST(LiveDisplay, OverlayCommandsAreWrittenTogetherAndAFlushPutsThemInThePicture)
{
    scratch::Dir dir;
    SimWorld world(scenario("", "[display]\npng = \"" + dir / "live.png" + "\"\n"));
    ASSERT_TRUE(world.ok()) << world.error();
    LiveDisplay ld;
    ASSERT_TRUE(ld.ok()) << pl_dl_error();
    Renames renames(dir.path());
    ASSERT_TRUE(renames.ok());
    const std::vector<uint16_t> grey(64 * 48, 100);
    ld.frame(grey.data(), 64, 48, 8, 64, 48);
    ld.flush();
    EXPECT_EQ(renames.count(), 1) << "the first picture";

    // Sixteen rectangles, then the first cleared again.
    auto corner = [](int k) { return std::pair<int, int>{2 + (k % 8) * 7, 2 + (k / 8) * 20}; };
    for (int k = 0; k < 16; ++k) {
        auto [x, y] = corner(k);
        ld.block(4, x, y, x + 4, y + 10);
    }
    ld.block(9, 0, 0, 7, 14);
    ld.flush();
    EXPECT_LT(renames.count(), 17) << "not a picture for each command";
    live_picture::Picture p;
    ASSERT_TRUE(live_picture::read_png(dir / "live.png", &p));
    ASSERT_EQ(p.w, 64);
    ASSERT_EQ(p.h, 48);
    for (int k = 1; k < 16; ++k) {
        auto [x, y] = corner(k);
        EXPECT_TRUE(p.red(x, y) && p.red(x + 4, y + 10) && p.red(x, y + 5)) << k;
        EXPECT_EQ(p.at(x + 2, y + 5)[1], 100) << k << ": the frame inside";
    }
    EXPECT_FALSE(p.red(2, 2) || p.red(6, 12)) << "cleared";
    EXPECT_EQ(p.at(2, 2)[1], 100) << "the frame beneath";

    // The whole display cleared, one rectangle drawn.
    ld.block(9, 0, 0, 64, 48);
    ld.block(4, 12, 36, 20, 44);
    ld.flush();
    ASSERT_TRUE(live_picture::read_png(dir / "live.png", &p));
    EXPECT_TRUE(p.red(12, 36) && p.red(20, 44));
    for (int k = 0; k < 16; ++k) {
        auto [x, y] = corner(k);
        EXPECT_FALSE(p.red(x, y)) << k;
    }
}

// What the overlay shows follows the commands in their order, whichever way the display takes them: a
// clear of the whole display (by its list of drawn pixels) clears them, so that a rectangle drawn there
// again shows; blocks drawn before the first frame are drawn once, with that frame, so a clear after it
// holds at every frame that follows; a clear of a small area (row by row) lets its pixels be drawn again.
TEST(LiveDisplay, ClearedPixelsStayClearedAtEveryFrameAndShowWhenDrawnAgain)
{
    const std::vector<uint16_t> grey(64 * 48, 100);
    const struct {
        const char *name;
        // f: a frame, r: the rectangle (12, 20)-(20, 30), s: sixteen small rectangles elsewhere,
        // c: the whole display cleared, a: the rectangle's area cleared
        const char *steps;
        bool shown;   // the rectangle in the picture at the end
    } cases[] = {
        {"drawn before the first frame, cleared after it", "rfcf", false},
        {"drawn before the first frame", "rff", true},
        {"drawn again after the whole display was cleared", "frcr", true},
        {"drawn again after its area was cleared", "fsrar", true},
        {"cleared with the whole display", "frc", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        scratch::Dir dir;
        SimWorld world(scenario("", "[display]\npng = \"" + dir / "live.png" + "\"\n"));
        ASSERT_TRUE(world.ok()) << world.error();
        LiveDisplay ld;   // loaded for this case alone: no frame shown yet
        ASSERT_TRUE(ld.ok()) << pl_dl_error();
        for (const char *step = c.steps; *step != '\0'; ++step) {
            switch (*step) {
            case 'f': ld.frame(grey.data(), 64, 48, 8, 64, 48); break;
            case 'r': ld.block(4, 12, 20, 20, 30); break;
            case 's':
                for (int k = 0; k < 16; ++k)
                    ld.block(4, 30 + (k % 8) * 4, 2 + (k / 8) * 20, 32 + (k % 8) * 4, 12 + (k / 8) * 20);
                break;
            case 'c': ld.block(9, 0, 0, 64, 48); break;
            case 'a': ld.block(9, 12, 20, 9, 11); break;
            }
            ld.flush();
        }
        live_picture::Picture p;
        ASSERT_TRUE(live_picture::read_png(dir / "live.png", &p));
        for (const auto &[x, y] : {std::pair{12, 20}, {20, 30}, {16, 20}, {12, 25}, {20, 25}, {16, 30}})
            EXPECT_EQ(p.red(x, y), c.shown) << x << ", " << y;
        EXPECT_EQ(p.at(16, 25)[1], 100) << "the frame inside";
    }
}

namespace {

// Noise, which no compression makes small: a picture of it is many times a pipe.
std::vector<uint16_t> noise_frame(int side, uint32_t seed)
{
    std::vector<uint16_t> noise(size_t(side) * side);
    for (uint16_t &v : noise) {
        seed = seed * 1664525u + 1013904223u;
        v = uint16_t(seed >> 24);
    }
    return noise;
}

// The frame shown and its picture written, then the picture's part made a FIFO whose reader is the test
// and a rectangle drawn: the next picture's writing begins and waits, half-way, for as long as the test
// does not read. The FIFO's read end, or -1 when it could not be made or the writing never began.
int hold_next_picture(const LiveDisplay &ld, const std::string &dir, const std::vector<uint16_t> &frame, int side)
{
    ld.frame(frame.data(), side, side, 8, side, side);
    ld.flush();
    const std::string part = dir + "/live.png.part";   // where the picture is written before it is put in place
    const int fifo = mkfifo(part.c_str(), 0600) == 0 ? open(part.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    if (fifo < 0)
        return -1;
    ld.block(4, 10, 10, 40, 40);
    pollfd ready{fifo, POLLIN, 0};
    if (poll(&ready, 1, 120000) != 1) {
        close(fifo);
        return -1;
    }
    return fifo;
}

// Reads the FIFO until its writer has let it go; false when nothing more came for two minutes.
bool read_until_let_go(int fifo, size_t *taken)
{
    for (;;) {
        char buf[65536];
        const ssize_t got = read(fifo, buf, sizeof buf);
        if (got > 0) {
            *taken += size_t(got);
            continue;
        }
        if (got == 0)
            return true;
        pollfd more{fifo, POLLIN, 0};
        if (poll(&more, 1, 120000) < 1)
            return false;
    }
}

}  // namespace

// An overlay command handed over while the picture is being written is not taken as written: the
// picture is written again for it, and a flush waits for that. The picture's file is made a FIFO whose
// reader is the test, so the first picture's writing waits, half-way, for as long as the test wants
// (the picture is larger than the pipe).
TEST(LiveDisplay, AnOverlayCommandThatComesWhileThePictureIsWrittenIsWrittenAfterIt)
{
    scratch::Dir dir;
    SimWorld world(scenario("", "[display]\npng = \"" + dir / "live.png" + "\"\n"));
    ASSERT_TRUE(world.ok()) << world.error();
    LiveDisplay ld;
    ASSERT_TRUE(ld.ok()) << pl_dl_error();
    const int fifo = hold_next_picture(ld, dir.path(), noise_frame(1024, 12345), 1024);
    ASSERT_GE(fifo, 0) << "the writing of the picture began";
    ld.block(4, 100, 100, 140, 140);   // comes while the picture is being written
    size_t taken = 0;
    ASSERT_TRUE(read_until_let_go(fifo, &taken)) << "the picture's writing went on";
    ASSERT_GT(taken, size_t(fcntl(fifo, F_GETPIPE_SZ))) << "larger than the pipe: its writer waited for the test";
    close(fifo);
    ld.flush();

    struct stat st {};
    ASSERT_EQ(stat((dir / "live.png").c_str(), &st), 0);
    ASSERT_TRUE(S_ISREG(st.st_mode)) << "the picture was not written again for the command that came during its writing";
    live_picture::Picture p;
    ASSERT_TRUE(live_picture::read_png(dir / "live.png", &p));
    EXPECT_TRUE(p.red(10, 10) && p.red(40, 40)) << "the first rectangle";
    EXPECT_TRUE(p.red(100, 100) && p.red(140, 140)) << "the rectangle that came during the writing";
}

namespace {

// Whether a thread of this process waits on a futex: a lock, a condition, another thread's end.
bool waiting_on_futex(pid_t tid)
{
    const std::string call = scratch::read_file("/proc/self/task/" + std::to_string(tid) + "/syscall");
    return call.rfind(std::to_string(SYS_futex) + " ", 0) == 0;
}

}  // namespace

// The process ends past its bound (the forced end), and its last clean-up, the world's, has the live
// display begin no picture more and stop the one it is writing, its part removed: the process, ended
// at once after, leaves no part of a picture behind. The picture is written into a FIFO at its part's
// name whose reader is the test, so that it is held half-way when the clean-up comes, and goes on once
// the clean-up waits for it. Before, it went on to its end and was put in place (the FIFO as the
// picture), and a frame after the clean-up began another.
TEST(LiveDisplay, TheForcedEndsCleanUpStopsThePictureBeingWrittenAndBeginsNoOther)
{
    scratch::Dir dir;
    SimWorld world(scenario("", "[display]\npng = \"" + dir / "live.png" + "\"\n"));
    ASSERT_TRUE(world.ok()) << world.error();
    LiveDisplay ld;
    ASSERT_TRUE(ld.ok()) << pl_dl_error();
    constexpr int kSide = 1024;
    const std::vector<uint16_t> noise = noise_frame(kSide, 54321);
    const int fifo = hold_next_picture(ld, dir.path(), noise, kSide);
    ASSERT_GE(fifo, 0) << "the writing of the picture began";
    const std::string first = scratch::read_file(dir / "live.png"), part = dir / "live.png.part";
    ASSERT_TRUE(first.rfind("\x89PNG", 0) == 0);

    // The clean-up on a thread of its own, as the forced end runs it: the picture is let go on once
    // the clean-up has come back or waits (for the writer).
    std::atomic<pid_t> cleaner{0};
    std::atomic<bool> cleaned{false};
    std::thread clean_up([&] {
        cleaner.store(pid_t(syscall(SYS_gettid)));
        sim().remove_folder();
        cleaned.store(true);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!cleaned.load() && !(cleaner.load() != 0 && waiting_on_futex(cleaner.load())) &&
           std::chrono::steady_clock::now() < deadline)
        poll(nullptr, 0, 1);
    size_t taken = 0;
    EXPECT_TRUE(read_until_let_go(fifo, &taken)) << "the picture's writing neither went on nor stopped";
    clean_up.join();
    close(fifo);

    struct stat st {};
    EXPECT_NE(lstat(part.c_str(), &st), 0) << "the part of the picture is left";
    ASSERT_EQ(stat((dir / "live.png").c_str(), &st), 0);
    ASSERT_TRUE(S_ISREG(st.st_mode)) << "the picture being written was put in place";
    EXPECT_TRUE(scratch::read_file(dir / "live.png") == first) << "the picture being written was put in place";
    Renames renames(dir.path());
    ASSERT_TRUE(renames.ok());
    ld.frame(noise.data(), kSide, kSide, 8, kSide, kSide);
    ld.block(4, 100, 100, 140, 140);
    ld.flush();
    EXPECT_EQ(renames.count(), 0) << "a picture begun after the clean-up";
    EXPECT_TRUE(scratch::read_file(dir / "live.png") == first) << "a picture written after the clean-up";
}
