// The acquisition-manager and live-display substitutes: the console drawing a cursor that shows in
// the live display's PNG, and the substitute's frame clock and frame output read through its entry
// points.
#include <gtest/gtest.h>

#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/dynlib.h"
#include "support/console_harness.h"
#include "support/paths.h"
#include "support/scratch.h"

namespace {

struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    const uint8_t *at(int x, int y) const { return rgb.data() + (static_cast<size_t>(y) * w + x) * 3; }
    bool red(int x, int y) const { return at(x, y)[0] == 255 && at(x, y)[1] == 0 && at(x, y)[2] == 0; }
};

bool read_png(const std::string &path, Picture *p)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGB;
    p->w = static_cast<int>(image.width);
    p->h = static_cast<int>(image.height);
    p->rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, p->rgb.data(), 0, nullptr) != 0;
}

const char *kCal = "Dunlin 10 10 12345\nVersion CameraLink 1 Dunlin\nCamera Type IMPERXVGA\n"
                   "Light Diode 0.67\nInvertData 0\n";

}  // namespace

TEST(Substitutes, TheWindowCursorShowsInTheLiveDisplayPicture)
{
    scratch::Dir dir;
    scratch::write_file(dir / "dunlin.cal", kCal);
    console_harness::RunOptions o;
    o.cwd = dir.path();
    o.env = {{"WX_CONFIG_DIR", dir.path()}, {"TMPDIR", dir.path()}, {"WX_LIVE_PNG", dir / "live.png"},
             {"WX_SIM_ZV_LOG", dir / "zv.log"}, {"LD_LIBRARY_PATH", ""}};
    auto r = console_harness::run_piped({}, "reset 1 \"dunlin.cal\"\nfg_grab_live(1)\nwindow 100 50 40 30\n"
                                            "cursor 90 300\n", o);
    EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
    Picture p;
    ASSERT_TRUE(read_png(dir / "live.png", &p));
    ASSERT_EQ(p.w, 640);
    ASSERT_EQ(p.h, 480);
    // The rectangle's corners (100, 50) and (139, 79) and its edges are drawn; inside and outside not.
    for (auto [x, y] : std::vector<std::pair<int, int>>{{100, 50}, {139, 50}, {139, 79}, {100, 79}, {120, 50}, {100, 60}})
        EXPECT_TRUE(p.red(x, y)) << x << "," << y;
    for (auto [x, y] : std::vector<std::pair<int, int>>{{120, 60}, {99, 50}, {140, 79}, {100, 80}})
        EXPECT_FALSE(p.red(x, y)) << x << "," << y;
    EXPECT_TRUE(p.red(300, 0) && p.red(300, 479)) << "the vertical line";
    EXPECT_NE(scratch::read_file(dir / "zv.log").find("AcqDeviceSet(GRAPHICS COMMAND, 4 100 50 139 79"),
              std::string::npos);
}

namespace {

// The substitute loaded by path, called through its entry points.
class Substitute : public ::testing::Test {
protected:
    void SetUp() override
    {
        lib_ = pl_dl_open((testpaths::binary_dir() + "/libZuVov.so").c_str());
        ASSERT_NE(lib_, nullptr) << pl_dl_error();
        ASSERT_EQ(call<int (*)(const char *)>("InitDeviceMgr")("ZuVov.ini"), 1);
        ASSERT_EQ(call<int (*)(uint32_t)>("SetCurrentAcqDevice")(
                      call<uint32_t (*)(const char *)>("GetAcqDeviceId")(call<const char *(*)()>("GetFirstAcqDeviceName")())),
                  1);
        ASSERT_EQ(call<int (*)(uint32_t)>("SetCurrentInputDevice")(call<uint32_t (*)(const char *)>("GetInputDeviceId")(
                      call<const char *(*)()>("GetFirstInputDeviceName")())),
                  1);
        ASSERT_EQ(call<int (*)(uint32_t)>("SetCurrentInputMode")(call<uint32_t (*)(const char *)>("GetInputModeId")(
                      call<const char *(*)()>("GetFirstInputModeName")())),
                  1);
        ASSERT_EQ(call<int (*)()>("OpenDevice")(), 0);
    }
    void TearDown() override
    {
        if (lib_ != nullptr) {
            call<void (*)()>("FreeDeviceResources")();
            pl_dl_close(lib_);
        }
    }
    template <typename F>
    F call(const char *name)
    {
        return reinterpret_cast<F>(pl_dl_symbol(lib_, name));
    }
    int start(int32_t kind, int32_t count)
    {
        int32_t req[8] = {kind, 0, count, 0, 0, 0, 0, 0};
        return call<int (*)(void *)>("AcquireStart")(req);
    }
    int read(int32_t kind, int32_t frame, int32_t timeout, int32_t x, int32_t w, void *dest)
    {
        unsigned char req[72] = {};
        int32_t words[8] = {kind, 0, frame, timeout, x, 0, w, 1};
        std::memcpy(req, words, sizeof words);
        int32_t one = 1;
        std::memcpy(req + 56, &one, 4);
        std::memcpy(req + 64, &dest, sizeof dest);
        return call<int (*)(void *)>("ReadDevice")(req);
    }
    int set(const char *name, double v) { return call<int (*)(const char *, void *)>("AcqDeviceSet")(name, &v); }
    int last_error() { return call<int (*)()>("GetLastAcqError")(); }

    void *lib_ = nullptr;
    scratch::Dir dir_;
    scratch::Env png_{"WX_LIVE_PNG", dir_ / "live.png"};
};

TEST_F(Substitute, FramesOfAGrabComeOnTheFrameClockAndNoMore)
{
    ASSERT_EQ(start(1, 2), 1);
    std::vector<uint8_t> row(16, 0xAA);
    EXPECT_EQ(read(3, 0, 2000, 0, 16, row.data()), 1);
    EXPECT_EQ(read(3, 1, 0, 0, 16, row.data()), 1) << "a time-out of 0 allows one frame period";
    EXPECT_EQ(read(3, 2, 50, 0, 16, row.data()), 0) << "the grab has two frames";
    EXPECT_EQ(last_error(), 16);
}

TEST_F(Substitute, OutputStopsAtTheFrameEdgeAndFollowsTheSubSampling)
{
    ASSERT_EQ(start(2, 0), 1);
    std::vector<uint8_t> row(16, 0xAA);
    EXPECT_EQ(read(2, 0, 1000, 632, 16, row.data()), 1);
    for (int i = 8; i < 16; ++i)
        EXPECT_EQ(row[i], 0) << "past the edge of the 640-pixel frame";
    EXPECT_EQ(row[7] == 0xAA, false);
    ASSERT_EQ(set("X DATA SCALE", 2.0), 1);
    std::fill(row.begin(), row.end(), 0xAA);
    EXPECT_EQ(read(2, 0, 1000, 316, 8, row.data()), 1);
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ(row[i], 0) << "a scale of 2 leaves a 320-pixel frame";
    EXPECT_EQ(set("X DATA SCALE", 0.0), 0);
    EXPECT_EQ(last_error(), 12);
}

}  // namespace
