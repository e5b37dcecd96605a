// Static gain control: the histogram's top once the tolerated brightest pixels are dropped, the
// verdict of a frame through both masks, the target levels, the bisection of the light level against
// a fake camera, the refusals before anything is grabbed (on a Dunlin board double), and the live
// video's camera mode around the control on a camera with a view and a grab mode (over the
// acquisition-manager test double).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/framebuf.h"
#include "core/matrix.h"
#include "core/window.h"
#include "hw/dunlin/dunlin_api.h"
#include "hw/dunlin/dunlin_regs.h"
#include "instrument/acquire/ag_gain.h"
#include "instrument/acquire/ag_static.h"
#include "instrument/camera/acq_mgr.h"
#include "instrument/camera/fg.h"
#include "instrument/camera/pl_layer.h"
#include "instrument/camera/qs_ld.h"
#include "core/dirs.h"
#include "platform/clock.h"
#include "support/dunlin_board_double.h"
#include "support/log_lines.h"
#include "support/scratch.h"

namespace {

// ---- the top of the histogram ----

struct TopCase {
    const char *name;
    uint32_t full_scale;
    std::vector<std::pair<uint32_t, uint32_t>> bins;  // bin, count
    int32_t n_sat_skip;
    uint32_t top;
    uint32_t left_in_top;  // what the top bin holds afterwards
};

TEST(AgStaticTop, TheBrightestToleratedPixelsAreDropped)
{
    const TopCase cases[] = {
        {"no tolerance: the highest filled bin", 255, {{100, 3}, {200, 1}}, 0, 200, 1},
        {"the tolerance eats part of the top bin", 255, {{255, 15}, {200, 5}}, 10, 255, 5},
        {"a bin holding exactly the tolerance is emptied", 255, {{255, 10}, {230, 4}}, 10, 230, 4},
        {"the tolerance spans several bins", 255, {{255, 4}, {252, 3}, {251, 5}, {100, 9}}, 10, 251, 2},
        {"more tolerance than pixels", 255, {{255, 3}, {10, 2}}, 10, 0, 0},
        {"only black pixels", 255, {{0, 50}}, 0, 0, 50},
        {"12-bit frames", 4095, {{4095, 11}, {4000, 1}}, 10, 4095, 1},
    };
    for (const TopCase &c : cases) {
        std::vector<uint32_t> hist(c.full_scale + 1, 0);
        for (auto [bin, count] : c.bins)
            hist[bin] = count;
        EXPECT_EQ(ag_static_top(hist.data(), c.full_scale, c.n_sat_skip), c.top) << c.name;
        EXPECT_EQ(hist[c.top], c.left_in_top) << c.name;
    }
}

TEST(AgStaticTop, TheMeanIsRoundedAndEmptyIsZero)
{
    std::vector<uint32_t> hist(256, 0);
    EXPECT_EQ(ag_static_mean(hist.data(), 255), 0);
    hist[10] = 1;
    hist[11] = 1;  // 10.5 rounds up
    EXPECT_EQ(ag_static_mean(hist.data(), 255), 11);
    hist[10] = 2;  // 10.33
    EXPECT_EQ(ag_static_mean(hist.data(), 255), 10);
}

struct LevelCase {
    double target_pct;
    uint32_t full_scale;
    int32_t status;
    uint32_t target;
    uint32_t high;
};

TEST(AgStaticLevels, TargetAndHighOfFullScale)
{
    const LevelCase cases[] = {
        {80.0, 255, NO_ERROR, 204, 250},  {99.0, 255, NO_ERROR, 245, 250}, {96.0, 255, NO_ERROR, 245, 250},
        {100.0, 255, NO_ERROR, 245, 250}, {0.0, 255, NO_ERROR, 0, 250},    {80.0, 4095, NO_ERROR, 3276, 4013},
        {-0.5, 255, ERR_PARAM_OUT_OF_RANGE, 0, 0}, {100.5, 255, ERR_PARAM_OUT_OF_RANGE, 0, 0},
        {NAN, 255, ERR_PARAM_OUT_OF_RANGE, 0, 0},
    };
    for (const LevelCase &c : cases) {
        uint32_t target = 0, high = 0;
        EXPECT_EQ(ag_static_levels(c.target_pct, c.full_scale, &target, &high), c.status) << c.target_pct;
        EXPECT_EQ(target, c.target) << c.target_pct;
        EXPECT_EQ(high, c.high) << c.target_pct;
    }
}

// ---- the verdict of a frame ----

// A one-frame buffer over a window that is not 4-aligned, so that the stored area is wider.
class AgStaticFrame : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(mt_alloc_frame_buf(&fb, &window, 1, 1, 8), 0); }
    void TearDown() override
    {
        mt_free_fb(&fb);
        mt_free_mask8(&mask);
        mt_free_mask8(&bad);
    }
    void fill(uint32_t value)
    {
        for (int16_t y = window.y; y < window.y + window.height; ++y)
            for (int16_t x = window.x; x < window.x + window.width; ++x)
                set(x, y, value);
    }
    void set(int16_t x, int16_t y, uint32_t value)
    {
        size_t at = static_cast<size_t>(y - fb.stored.y) * fb.stored.width + (x - fb.stored.x);
        if (fb.elem_size == 1)
            fb.matrix[at] = static_cast<uint8_t>(value);
        else
            reinterpret_cast<uint16_t *>(fb.matrix)[at] = static_cast<uint16_t>(value);
    }
    // Ten saturated pixels and an eleventh at value along the first row.
    void brightest(uint32_t value)
    {
        fill(100);
        for (int16_t i = 0; i < 10; ++i)
            set(static_cast<int16_t>(window.x + i), window.y, 255);
        set(static_cast<int16_t>(window.x + 10), window.y, value);
    }
    void make_mask(mt_matrix_t *m, uint8_t bits, uint8_t fill_value)
    {
        mt_init_mask8(m);
        Window full{0, 0, 16, 8};
        ASSERT_EQ(mt_resize_mask8(m, &full, 0), 0);
        m->bits = bits;
        mt_fill_mask8_all(m, fill_value);
    }
    static void mt_fill_mask8_all(mt_matrix_t *m, uint8_t value)
    {
        for (int16_t y = 0; y < 8; ++y)
            for (int16_t x = 0; x < 16; ++x)
                *wn_pixel_ptr_mask8(m, wn_point_t{x, y}) = value;
    }
    int32_t measure(const mt_matrix_t *m = nullptr, const mt_matrix_t *b = nullptr)
    {
        return ag_static_measure(&fb, m, b, 10, 255, 250, 204, &mean, &top, &verdict);
    }

    Window window{2, 1, 13, 3};
    mt_frame_buf_t fb{};
    mt_matrix_t mask{};
    mt_matrix_t bad{};
    int32_t mean = -1, top = -1, verdict = 99;
};

TEST_F(AgStaticFrame, TheEleventhBrightestPixelDecides)
{
    const std::pair<uint32_t, int32_t> cases[] = {
        {251, AG_STATIC_TOO_BRIGHT}, {250, AG_STATIC_GOOD}, {230, AG_STATIC_GOOD},
        {204, AG_STATIC_GOOD},       {203, AG_STATIC_TOO_DIM},
    };
    for (auto [value, expected] : cases) {
        brightest(value);
        ASSERT_EQ(measure(), NO_ERROR);
        EXPECT_EQ(top, static_cast<int32_t>(value));
        EXPECT_EQ(verdict, expected) << value;
    }
    // The dropped pixels leave the mean: 28 pixels of 100 and one at 230.
    brightest(230);
    ASSERT_EQ(measure(), NO_ERROR);
    EXPECT_EQ(mean, 104);
}

TEST_F(AgStaticFrame, OnlyPixelsBothMasksSelectCount)
{
    fill(220);
    set(14, 3, 255);  // bright, but not in the mask
    set(3, 2, 254);   // bright, but a bad pixel
    make_mask(&mask, 0x01, 0x01);
    *wn_pixel_ptr_mask8(&mask, wn_point_t{14, 3}) = 0x02;  // another bit: not selected
    make_mask(&bad, 0x02, 0x02);
    *wn_pixel_ptr_mask8(&bad, wn_point_t{3, 2}) = 0;
    auto top_with = [&](const mt_matrix_t *m, const mt_matrix_t *b) {
        EXPECT_EQ(ag_static_measure(&fb, m, b, 0, 255, 250, 204, &mean, &top, &verdict), NO_ERROR);
        return top;
    };
    EXPECT_EQ(top_with(nullptr, nullptr), 255);
    EXPECT_EQ(top_with(&mask, nullptr), 254);
    EXPECT_EQ(top_with(nullptr, &bad), 255);
    EXPECT_EQ(top_with(&mask, &bad), 220);
    EXPECT_EQ(verdict, AG_STATIC_GOOD);
}

TEST_F(AgStaticFrame, AValueAboveFullScaleIsRefused)
{
    mt_free_fb(&fb);
    ASSERT_EQ(mt_alloc_frame_buf(&fb, &window, 1, 2, 12), 0);
    fill(4000);
    ASSERT_EQ(ag_static_measure(&fb, nullptr, nullptr, 10, 4095, 4013, 3276, &mean, &top, &verdict), NO_ERROR);
    EXPECT_EQ(verdict, AG_STATIC_GOOD);
    set(5, 2, 4096);
    EXPECT_EQ(ag_static_measure(&fb, nullptr, nullptr, 10, 4095, 4013, 3276, &mean, &top, &verdict),
              ERR_INVALID_INTENSITY_DATA_VALUE);
}

// ---- the bisection against a fake camera ----

// A camera whose brightest pixels rise with the light: top = gain x percent (clipped at 255), the
// rest half as bright; each look fills a frame and judges it as the real check does.
struct FakeCamera {
    double gain = 4.6;
    double stray = 0.0;             // light added whatever the level
    int fail_at = -1;               // the look that fails (-1: none)
    std::vector<double> set_to;     // the levels set, in order
    int looks = 0;
    mt_frame_buf_t fb{};

    FakeCamera()
    {
        Window w{0, 0, 8, 4};
        mt_alloc_frame_buf(&fb, &w, 1, 1, 8);
    }
    ~FakeCamera() { mt_free_fb(&fb); }
    FakeCamera(const FakeCamera &) = delete;
    FakeCamera &operator=(const FakeCamera &) = delete;

    static int32_t probe(void *arg, bool set, double pcnt, int32_t *verdict)
    {
        auto *cam = static_cast<FakeCamera *>(arg);
        if (cam->looks++ == cam->fail_at)
            return ERR_HW_FAIL;
        if (set)
            cam->set_to.push_back(pcnt);
        double top = std::min(255.0, std::floor(cam->gain * pcnt + cam->stray + 0.5));
        for (int i = 0; i < 32; ++i)
            cam->fb.matrix[i] = static_cast<uint8_t>(i < 11 ? top : top / 2);
        int32_t mean = 0, measured = 0;
        return ag_static_measure(&cam->fb, nullptr, nullptr, 10, 255, 250, 204, &mean, &measured, verdict);
    }
};

constexpr double STEP_4096 = 100.0 / 4095.0;  // one level of a 12-bit light

struct BisectCase {
    const char *name;
    double start;
    double gain;
    double stray;
    int32_t status;
    std::vector<double> set_to;  // the first levels set (all of them when complete)
    bool complete;
};

TEST(AgStaticBisect, TheLightIsHalvedTowardsTheTarget)
{
    const BisectCase cases[] = {
        {"good at once: nothing is set", 50.0, 4.6, 0.0, NO_ERROR, {}, true},
        {"too bright from full light", 100.0, 4.6, 0.0, NO_ERROR, {50.0}, true},
        {"too dim from darkness", 0.0, 4.6, 0.0, NO_ERROR, {50.0}, true},
        {"rising by halves", 10.0, 2.2, 0.0, NO_ERROR, {55.0, 77.5, 88.75, 94.375}, true},
        {"up then down", 0.0, 4.0, 0.0, NO_ERROR, {50.0, 75.0, 62.5}, true},
        {"too dim at full light is accepted", 100.0, 1.0, 0.0, NO_ERROR, {}, true},
        {"too bright one step above darkness", 0.02, 4.6, 255.0, ERR_AC_CANT_AGC, {}, true},
        {"stray light: still too bright at the finest step", 100.0, 4.6, 255.0, ERR_AC_CANT_AGC,
         {50.0, 25.0, 12.5, 6.25}, false},
        {"too dim all the way up is accepted", 0.0, 1.0, 0.0, NO_ERROR, {50.0, 75.0, 87.5}, false},
    };
    for (const BisectCase &c : cases) {
        FakeCamera cam;
        cam.gain = c.gain;
        cam.stray = c.stray;
        EXPECT_EQ(ag_static_bisect(c.start, STEP_4096, FakeCamera::probe, &cam), c.status) << c.name;
        if (c.complete) {
            EXPECT_EQ(cam.set_to, c.set_to) << c.name;
        } else {
            ASSERT_GE(cam.set_to.size(), c.set_to.size()) << c.name;
            EXPECT_EQ(std::vector<double>(cam.set_to.begin(), cam.set_to.begin() + c.set_to.size()), c.set_to)
                << c.name;
            EXPECT_LE(cam.set_to.size(), 13u) << c.name << ": ends once the step is finer than a level";
        }
    }
}

TEST(AgStaticBisect, AFailedLookEndsTheSearchWithItsStatus)
{
    FakeCamera cam;
    cam.gain = 2.2;
    cam.fail_at = 2;
    EXPECT_EQ(ag_static_bisect(10.0, STEP_4096, FakeCamera::probe, &cam), ERR_HW_FAIL);
    EXPECT_EQ(cam.set_to, std::vector<double>{55.0});
}

TEST(AgStaticBisect, NinetyNineAdjustmentsAtMost)
{
    FakeCamera cam;
    cam.gain = 1.0;  // never bright enough
    EXPECT_EQ(ag_static_bisect(0.0, 0.0, FakeCamera::probe, &cam), NO_ERROR);
    EXPECT_EQ(cam.set_to.size(), 99u);
}

// ---- refusals before any grab, on a powered Dunlin board double ----

class AgStaticAgc : public ::testing::Test {
protected:
    void SetUp() override
    {
        pl_set_time_scale(1000.0);
        si_clear(&si);
        si.exists = 1;
        si.instrBdType = IB_DUNLIN;
        si.systemType = SYSTEM_DUNLIN;
        si.llcInstrType = 3;
        si.llcInstrHandle = -1;
        si.llc[0].llcMax = 4095;
        si.grabSize = {16, 8};
        si.grabUnder = 1;
        si.viewSize = {16, 8};
        si.viewUnder = 1;
        si.modeBytesPerPixel[0] = 1;
        si.modeResolution[0] = 8;
        testing::internal::CaptureStdout();
        ASSERT_EQ(dunlin_power_up(&si), NO_ERROR);
        testing::internal::GetCapturedStdout();
        print.clear();
    }
    void TearDown() override
    {
        mt_free_mask8(&mask);
        dunlinHwDone();
        pl_set_time_scale(1.0);
    }

    DunlinBoardDouble board;
    scratch::CapturePrint print;
    sysInfo si{};
    mt_matrix_t mask{};
};

TEST_F(AgStaticAgc, LiveVideoOffNeedsLeaveToGrab)
{
    si.grabLive = 0;
    EXPECT_EQ(ag_static_agc(&si, 0, nullptr, 80.0, 10), ERR_INVALID_PARAM);
    EXPECT_EQ(print.text(), "");
}

TEST_F(AgStaticAgc, TheMaskMustCoverTheCameraArea)
{
    mt_init_mask8(&mask);
    Window part{0, 0, 8, 8};
    ASSERT_EQ(mt_resize_mask8(&mask, &part, 0), 0);
    mask.bits = 1;
    EXPECT_EQ(ag_static_agc(&si, 1, &mask, 80.0, 10), ERR_INVALID_PARAM);
    EXPECT_EQ(print.text(), "ag_static_agc: camera and mask windows mismatched\n");
}

TEST_F(AgStaticAgc, ArgumentsOutOfRange)
{
    const std::pair<double, int32_t> cases[] = {{101.0, 10}, {-1.0, 10}, {80.0, -1}};
    for (auto [target, skip] : cases) {
        EXPECT_EQ(ag_static_agc(&si, 1, nullptr, target, skip), ERR_PARAM_OUT_OF_RANGE) << target << " " << skip;
    }
    EXPECT_EQ(print.text(), "");
    si.modeResolution[0] = 0;
    EXPECT_EQ(ag_static_agc(&si, 1, nullptr, 80.0, 10), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(print.text(), "ag_static_agc: frame buffer data resolution not specified\n");
}

// ---- the live video's camera mode around the control ----

// A powered Dunlin record whose XC77CE camera (a type that switches modes) has two 32 x 16 12-bit
// modes on the acquisition-manager double: live video shows mode 0 at full size, grabs take mode 1
// under-sampled by 2. The double's frames stay far below the target, so the light rises to full.
class AgStaticModes : public ::testing::Test {
protected:
    void SetUp() override
    {
        pl_set_time_scale(1000.0);
        scratch::write_file(dir_ / "fake.cfg", "modes 2\nmode 0 32 16 12 30\nmode 1 32 16 12 30\n");
        scratch::write_file(dir_ / "ZuVov.ini", "[ACQDEVICE1]\nMODULE=none.dll\n");
        u_dirs_forget();
        si_clear(&si);
        ASSERT_EQ(acq_mgropen("ZuVov.ini"), 0) << print.text();
        ASSERT_EQ(acq_getdevices(&si), 0);
        ASSERT_EQ(acq_getinputdev(&si), 0);
        ASSERT_EQ(acq_getinputmodes(&si), 0);
        si.exists = 1;
        si.instrBdType = IB_DUNLIN;
        si.systemType = SYSTEM_DUNLIN;
        si.cameraType = CAMERA_XC77CE;
        si.llcInstrType = 3;
        si.llcInstrHandle = -1;
        si.llc[0].llcMax = 4095;
        si.primaryactive = 1;
        si.viewCameraSel = 0;
        si.viewUnder = 1;
        si.grabCameraSel = 1;
        si.grabUnder = 2;
        ASSERT_EQ(pl_device_setup(&si, si.primaryInputId, pl_sel_mode_id(&si, PL_GRAB), 1), 0);
        ASSERT_EQ(pl_update_sysinfo(&si, PL_GRAB), 0);
        testing::internal::CaptureStdout();
        ASSERT_EQ(dunlin_power_up(&si), NO_ERROR);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(fg_grab_live(&si, 1), 0);
        ASSERT_EQ(si.viewSize.x, 32);
        view_mode_ = std::to_string(pl_sel_mode_id(&si, PL_VIEW));
        grab_mode_ = std::to_string(pl_sel_mode_id(&si, PL_GRAB));
        ASSERT_NE(view_mode_, grab_mode_);
    }
    void TearDown() override
    {
        acq_mgrclose(&si);
        qs_ld_done();
        u_dirs_forget();
        dunlinHwDone();
        pl_set_time_scale(1.0);
    }
    std::string log() const { return scratch::read_file(dir_ / "zv.log"); }
    void clear_log() const { scratch::write_file(dir_ / "zv.log", ""); }
    // The last line of the double's log that holds the text ("" when none does).
    std::string last(const std::string &text) const
    {
        std::vector<std::string> lines = logtext::lines_with(log(), text);
        return lines.empty() ? std::string() : lines.back();
    }

    scratch::Dir dir_;
    scratch::Env config_{"FAKE_ZV_CONFIG", dir_ / "fake.cfg"};
    scratch::Env log_{"FAKE_ZV_LOG", dir_ / "zv.log"};
    scratch::Env cfg_dir_{"WX_CONFIG_DIR", dir_.path()};
    scratch::Env tmp_{"TMPDIR", dir_.path()};
    DunlinBoardDouble board;
    scratch::CapturePrint print;
    sysInfo si{};
    std::string view_mode_, grab_mode_;
};

// The control looks at live frames of the grab mode (16 x 8), and on every way out, a refusal after
// the switch included, live video is back in the view mode: the record's view selection and
// under-sampling as before, and the library's last mode, data scale and frame skip the view's.
TEST_F(AgStaticModes, LiveVideoGoesBackToTheViewModeAfterTheControl)
{
    const struct {
        const char *name;
        double target;
        int32_t status;
    } cases[] = {
        {"a run to the end", 80.0, NO_ERROR},
        {"a target refused once the grab mode is on", 101.0, ERR_PARAM_OUT_OF_RANGE},
    };
    for (const auto &c : cases) {
        clear_log();
        EXPECT_EQ(ag_static_agc(&si, 1, nullptr, c.target, 10), c.status) << c.name;
        EXPECT_EQ(si.grabLive, 1) << c.name;
        EXPECT_EQ(si.viewCameraSel, 0) << c.name;
        EXPECT_EQ(si.viewUnder, 1) << c.name;
        std::string log_text = log();
        EXPECT_NE(log_text.find("SetCurrentInputMode(" + grab_mode_ + ")"), std::string::npos)
            << c.name << ": the live grab was switched to the grab mode\n" << log_text;
        if (c.status == NO_ERROR) {
            EXPECT_EQ(last("ReadDevice"), "ReadDevice(2 0 1000 0 0 16 8 1)") << c.name;
        }
        EXPECT_EQ(last("SetCurrentInputMode"), "SetCurrentInputMode(" + view_mode_ + ")") << c.name << "\n" << log_text;
        EXPECT_EQ(last("DATA SCALE"), "AcqDeviceSet(Y DATA SCALE, 1)") << c.name << "\n" << log_text;
        EXPECT_EQ(last("DATA SKIP"), "AcqDeviceSet(DATA SKIP, 1)") << c.name;
        EXPECT_EQ(last("Acquire"), "AcquireStart(2 0 0 0 0 0 0 0)") << c.name << ": live video runs";
    }
}

}  // namespace
