// The acquisition-manager layer in process, over the test double beside the test program: error
// codes, mode choice, camera-rate codes, TRU exposure codes, shutter units and limits, frame copies,
// the grab-mode switch around the static gain control.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/dirs.h"
#include "core/err.h"
#include "core/framebuf.h"
#include "core/hooks.h"
#include "instrument/camera/acq_mgr.h"
#include "instrument/camera/fg.h"
#include "instrument/camera/pl_layer.h"
#include "instrument/camera/qs_ld.h"
#include "platform/clock.h"
#include "support/fakes/refused_memory.h"
#include "support/scratch.h"

// Board and bridge commands recorded instead of sent (these replace the stand-ins).
namespace {
// The functions below append one text per command, so comparing the whole vector checks the
// commands, their values and their order.
std::vector<std::string> board_calls;
void note(const std::string &call) { board_calls.push_back(call); }
}  // namespace

// These functions stand outside the unnamed namespace because they need external linkage; inside
// it the library's calls would not reach them. Each returns 0, so a board command never fails in
// these tests.
int32_t qb_write_io(sysInfo *, uint16_t address, uint8_t value)
{
    note("io " + std::to_string(address) + " " + std::to_string(value));
    return 0;
}
int32_t qb_write_cameraRes(sysInfo *, uint16_t resolution)
{
    note("res " + std::to_string(resolution));
    return 0;
}
int32_t qb_shutterOutput(sysInfo *, uint8_t code)
{
    note("shutter " + std::to_string(code));
    return 0;
}
int32_t qb_shutterState(sysInfo *, uint8_t on)
{
    note("gate " + std::to_string(on));
    return 0;
}
int32_t can_bridge_write_digitalout(sysInfo *, uint8_t value)
{
    note("digitalout " + std::to_string(value));
    return 0;
}

namespace {

// A record enumerated from the test double and its camera opened in mode 0, without a calibration
// file: the library is opened directly.
class Layer : public ::testing::Test {
protected:
    // Writes the settings before the library is opened, then runs the start-up calls in order:
    // devices, input devices and modes, and last the set-up of the first camera in its first mode.
    // A test can call it again after closing the library.
    void open(const std::string &config)
    {
        scratch::write_file(dir_ / "fake.cfg", config);
        scratch::write_file(dir_ / "ZuVov.ini", "[ACQDEVICE1]\nMODULE=none.dll\n");
        // The folder is looked up anew, so the library is opened with the folder of this test and
        // not one found earlier in the program.
        u_dirs_forget();
        si_clear(&si_);
        ASSERT_EQ(acq_mgropen("ZuVov.ini"), 0) << capture_.text();
        ASSERT_EQ(acq_getdevices(&si_), 0);
        ASSERT_EQ(acq_getinputdev(&si_), 0);
        ASSERT_EQ(acq_getinputmodes(&si_), 0);
        // si_clear has reset the record, and the sampling factors must be at least 1 before a
        // camera is set up.
        si_.grabUnder = 1;
        si_.viewUnder = 1;
        si_.primaryactive = 1;
        ASSERT_EQ(pl_device_setup(&si_, si_.primaryInputId, si_.modeIds[0][0], 1), 0);
        // Board calls and messages of the start-up are dropped, so a test sees only what it causes
        // itself. The library's log is not emptied, which is why tests note its size first.
        board_calls.clear();
        capture_.clear();
    }
    void TearDown() override
    {
        // Closing has to work on a library that is already closed, since the error code test
        // closes it at the end of each pass.
        acq_mgrclose(&si_);
        qs_ld_done();
        u_dirs_forget();
    }
    std::string log() const { return scratch::read_file(dir_ / "zv.log"); }

    // Members are built in the order they are declared, so the folder must stay ahead of the
    // environment settings that use its path.
    scratch::Dir dir_;
    scratch::Env config_{"FAKE_ZV_CONFIG", dir_ / "fake.cfg"};
    scratch::Env log_{"FAKE_ZV_LOG", dir_ / "zv.log"};
    scratch::Env cfg_dir_{"WX_CONFIG_DIR", dir_.path()};
    scratch::Env tmp_{"TMPDIR", dir_.path()};
    scratch::CapturePrint capture_;
    sysInfo si_{};
};

TEST_F(Layer, TheLibraryErrorCodesAsStatuses)
{
    // Entry i of both tables belongs to library code i+1, so the two must be kept in step. Code 9,
    // for example, is "Out Of Memory" and becomes ERR_NO_MEM.
    const char *texts[] = {"Device Open", "Control File", "Host Resource", "Input Device Open", "Device Busy",
                           "Device Closed", "Device Not Ready", "Device Buffer", "Out Of Memory",
                           "Invalid Device Mode Specified", "Invalid Device Specified", "Invalid Parameter",
                           "Missing Parameter", "System", "System Resource", "Timed Out Waiting for Frames",
                           "Frame Buffer Overflow", "Data Corrupt", "Unknown", "Device", "Missed Frame",
                           "Device Initialize", "Configuration File Invalid", "Cannot Find File", "Field Drop",
                           "Attempt to use unsupported functionality"};
    // The library's own lack of memory is named as memory.
    int32_t statuses[] = {ERR_ACQ_DEVICE_OPEN, ERR_ACQ_CMD, ERR_ACQ_CMD, ERR_ACQ_DEVICE_OPEN, ERR_ACQ_DEVICE_BUSY,
                          ERR_ACQ_DEVICE_CLOSE, ERR_ACQ_CMD, ERR_ACQ_CMD, ERR_NO_MEM, ERR_ACQ_INVALID_MODE,
                          ERR_ACQ_CMD, ERR_ACQ_CMD, ERR_ACQ_CMD, ERR_ACQ_CMD, ERR_ACQ_CMD, ERR_ACQ_TIMEOUT,
                          ERR_LOST_FRAME, ERR_FRAME_DATA_CORRUPT, ERR_ACQ_CMD, ERR_ACQ_CMD, ERR_LOST_FRAME,
                          ERR_ACQ_CMD, ERR_ACQ_CFGFILE_INVALID, ERR_CANT_OPEN_FILE, ERR_LOST_FRAME, ERR_ACQ_CMD};
    // Code 0 means no error and prints nothing. Code 27 is one past the tables and becomes
    // ERR_UNKNOWN; code 19 carries the same text, "Unknown", but is a known code and gives
    // ERR_ACQ_CMD.
    for (int code = 0; code <= 27; ++code) {
        // Only AcquireStop is made to fail, so the start-up inside open() still succeeds.
        open("fail " + std::to_string(code) + " AcquireStop\n");
        acq_api()->AcquireStop();
        // Asking for the error also prints its text, so the captured output is read after this
        // call.
        int32_t status = acq_last_error();
        std::string text = capture_.text();
        if (code == 0) {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(text, "");
        } else if (code == 27) {
            EXPECT_EQ(status, ERR_UNKNOWN);
            EXPECT_NE(text.find(" Acq Error: Unknown\n"), std::string::npos) << text;
        } else {
            EXPECT_EQ(status, statuses[code - 1]) << code;
            EXPECT_NE(text.find(std::string(" Acq Error: ") + texts[code - 1] + "\n"), std::string::npos) << text;
        }
        acq_mgrclose(&si_);
    }
}

TEST_F(Layer, ModeTablesFromTheEnumeration)
{
    // The scale of 2 by 2 halves mode 0 from 640 by 480 to 320 by 240. Its 12 bits need 2 bytes
    // per pixel, while the 8 bits of mode 1 need one. At 60 frames a second a frame lasts 16.67
    // ms, kept as 16.
    open("modes 2\nmode 0 640 480 12 60\nmode 1 320 240 8 30\nscale 2 2\n");
    EXPECT_EQ(si_.numprimodes, 2);
    EXPECT_EQ(si_.numsecmodes, 0);
    EXPECT_EQ(si_.maxCameraSel, 1);
    EXPECT_EQ(si_.cameraSizes[0].x, 320);
    EXPECT_EQ(si_.cameraSizes[0].y, 240);
    EXPECT_EQ(si_.modeResolution[0], 12);
    EXPECT_EQ(si_.modeBytesPerPixel[0], 2);
    EXPECT_EQ(si_.modeBytesPerPixel[1], 1);
    EXPECT_DOUBLE_EQ(si_.cameraRates[1], 30.0);
    EXPECT_EQ(si_.modeIntPeriod[0], 16);
    EXPECT_EQ(si_.grabBuffers, 8);

    si_.cameraType = CAMERA_TM6705;
    acq_choose_modes(&si_);
    // The three selections are packed into decimal digits, view in the units, grab in the tens and
    // any in the hundreds. So 111 means all three are 1, and 100 below means only grabAnySel is.
    EXPECT_EQ(si_.viewCameraSel + 10 * si_.grabCameraSel + 100 * si_.grabAnySel, 111);
    si_.cameraType = CAMERA_CUSTOM;
    si_.systemType = SYSTEM_ARDEN_PH;
    acq_choose_modes(&si_);
    EXPECT_EQ(si_.viewCameraSel + 10 * si_.grabCameraSel + 100 * si_.grabAnySel, 0);
    si_.cameraType = CAMERA_BASLER_SCA640;
    acq_choose_modes(&si_);
    EXPECT_EQ(si_.viewCameraSel + 10 * si_.grabCameraSel + 100 * si_.grabAnySel, 100);
}

TEST_F(Layer, RefusedScaleAndResolutionQueriesTakeTheirDefaults)
{
    // The scale query is refused, so the size stays 100 by 50, and the resolution of 0 is replaced
    // by 8 bits, or one byte per pixel.
    open("noscale\nmode 0 100 50 0 25\n");
    EXPECT_EQ(si_.cameraSizes[0].x, 100);
    EXPECT_EQ(si_.modeResolution[0], 8);
    EXPECT_EQ(si_.modeBytesPerPixel[0], 1);
    acq_choose_modes(&si_);
    EXPECT_EQ(si_.viewCameraSel + si_.grabCameraSel + si_.grabAnySel, 0) << "one mode: all zero";
}

TEST_F(Layer, SerialBoardRateCodesOfTheTm6705)
{
    open("mode 0 64 48 8 221.6\n");
    si_.instrBdType = IB_HVT;
    si_.cameraType = CAMERA_TM6705;
    si_.shutterSpeed = 8;
    // The first call sends the code for the listed rate of 221.6. The last argument forces
    // sending; without it a code equal to the last one sent is left out.
    EXPECT_EQ(pl_qb_setup(&si_, 0, 0), 0);
    EXPECT_EQ(board_calls, (std::vector<std::string>{"io 4222 240", "io 4223 160"}));
    board_calls.clear();
    EXPECT_EQ(pl_qb_setup(&si_, 0, 0), 0);
    EXPECT_TRUE(board_calls.empty()) << "the same code is not sent twice";
    EXPECT_EQ(pl_qb_setup(&si_, 0, 1), 0);
    EXPECT_EQ(board_calls.size(), 2u) << "unless forced";

    // On this board the same camera and rate go out as one digital output value instead of two
    // register writes.
    si_.instrBdType = IB_CAN;
    board_calls.clear();
    EXPECT_EQ(pl_can_setup(&si_), 0);
    EXPECT_EQ(board_calls, (std::vector<std::string>{"digitalout 6"}));
}

TEST_F(Layer, AnUnlistedRateIsAnInvalidMode)
{
    // A rate of 100 is not in the camera's list. No board command is sent, so the camera is not
    // left with a code for some other rate.
    open("mode 0 64 48 8 100\n");
    si_.instrBdType = IB_VOVE;
    si_.cameraType = CAMERA_TM6705;
    EXPECT_EQ(pl_qb_setup(&si_, 0, 0), ERR_ACQ_INVALID_MODE);
    EXPECT_TRUE(board_calls.empty());
    si_.instrBdType = IB_CAN;
    EXPECT_EQ(pl_can_setup(&si_), ERR_ACQ_INVALID_MODE);
    // The board type is checked too: neither set-up routine accepts this one, and the status names
    // the board rather than the mode.
    si_.instrBdType = IB_DUNLIN;
    EXPECT_EQ(pl_qb_setup(&si_, 0, 0), ERR_WRONG_INSTR_BOARD);
    EXPECT_EQ(pl_can_setup(&si_), ERR_WRONG_INSTR_BOARD);
}

TEST_F(Layer, ResolutionSelectorsOfTheXc77ceAndXc7500s)
{
    open("mode 0 64 48 8 30\n");
    si_.instrBdType = IB_HVT;
    si_.cameraType = CAMERA_XC77CE;
    // The value -1 is none that the set-up chooses, so the 0 found afterwards must have been
    // written by it.
    si_.cameraRes = -1;
    EXPECT_EQ(pl_qb_setup(&si_, 0, 0), 0);
    EXPECT_EQ(si_.cameraRes, 0);
    si_.cameraType = CAMERA_XC7500S;
    EXPECT_EQ(pl_qb_setup(&si_, 0, 0), 0);
    EXPECT_EQ(si_.cameraRes, 0) << "30 Hz is above 29.97";
    si_.instrBdType = IB_VOVE;
    si_.shutterSpeed = 1;
    // The calls above recorded commands as well; clearing them leaves only those of the board type
    // set here.
    board_calls.clear();
    EXPECT_EQ(pl_qb_setup(&si_, 0, 0), 0);
    EXPECT_EQ(board_calls, (std::vector<std::string>{"io 4222 240", "io 4223 48"}));
}

TEST(TruShutter, CodesOfExposureTimes)
{
    struct Case {
        double seconds;
        int32_t code;
    } cases[] = {
        {0.010, 156},
        {0.0005, 16},
        {0.041, 221},
        {(0.050 + 0.032) / 2, 221},   // a live readout of 50 ms is averaged with 32 ms first
        // Below about 0.33 ms the mantissa would be negative; the shortest code is sent instead of
        // one whose low byte means a long exposure.
        {0.0002, 0},
        {0.0, 0},
    };
    // The averaged case is (0.050+0.032)/2 = 0.041 s, so it must give 221 just like the plain
    // 0.041 above it. The function only calculates, so no device has to be open.
    for (const Case &c : cases)
        EXPECT_EQ(pl_tru_shutter_code(c.seconds), c.code) << c.seconds;
}

TEST(TruShutter, SendsTheCodeThenOpensTheGate)
{
    board_calls.clear();
    sysInfo si{};
    EXPECT_EQ(pl_tru_set_exposure(&si, 0.0002), 0);
    // The vector is compared in order: the exposure code goes out before the gate opens. The
    // 0.0002 s is below the shortest exposure, so the code is 0.
    EXPECT_EQ(board_calls, (std::vector<std::string>{"shutter 0", "gate 1"}));
}

TEST_F(Layer, ShutterUnitsAndLimits)
{
    open("");
    // The shutter is reached only with the instrument on; open() leaves the record with it
    // cleared.
    si_.instrumentOn = 1;
    si_.cameraType = CAMERA_BASLER;
    si_.cameraRate = 30.0;
    double low = 0, high = 0;
    fg_get_shutter_limits(&si_, &low, &high);
    EXPECT_EQ(low, 3.0);
    // At 30 frames a second a frame lasts 1000000/30 = 33333.3, and the upper limit lies just
    // below that.
    EXPECT_EQ(high, 33330.0);
    EXPECT_EQ(fg_set_shutter_pct(&si_, 50.0), 0);
    double value = 0;
    EXPECT_EQ(pl_get_shutter(&si_, &value), 0);
    // The percentage is taken of the frame time: half of 33333.33 is 16666.67. The middle of the
    // two limits would be 16666.5, which the tolerance of 0.01 rejects.
    EXPECT_NEAR(value, 16666.67, 0.01);
    // 0 and 100 percent lie outside the limits, so they end up at 3 and 33330 instead of being
    // refused.
    fg_set_shutter_pct(&si_, 0.0);
    pl_get_shutter(&si_, &value);
    EXPECT_EQ(value, 3.0);
    fg_set_shutter_pct(&si_, 100.0);
    pl_get_shutter(&si_, &value);
    EXPECT_EQ(value, 33330.0);

    si_.cameraType = CAMERA_BASLER_A311F;
    si_.cameraRate = 100.0;
    fg_get_shutter_limits(&si_, &low, &high);
    EXPECT_EQ(low, 20.0);
    EXPECT_DOUBLE_EQ(high, 9825.0);
    // This camera counts in steps of 20, so 2000 is stored in the library as 2000/20 = 100.
    // pl_get_shutter returns that raw count, and fg_get_shutter multiplies it back to 2000.
    EXPECT_EQ(fg_set_shutter(&si_, 2000.0), 0);
    pl_get_shutter(&si_, &value);
    EXPECT_EQ(value, 100.0) << "the library counts twentieths";
    EXPECT_EQ(fg_get_shutter(&si_, &value), 0);
    EXPECT_EQ(value, 2000.0);

    si_.cameraType = CAMERA_XC77CE;
    // This camera type takes no shutter setting through here, so the call is refused.
    EXPECT_EQ(fg_set_shutter_pct(&si_, 10.0), ERR_INVALID_PARAM);
    // Without a record the call still fills in both limits, from defaults that add up to 200.
    fg_get_shutter_limits(nullptr, &low, &high);
    EXPECT_EQ(low + high, 200.0);
}

TEST_F(Layer, ShutterIsLeftAloneWithTheSecondaryCameraOrTheInstrumentOff)
{
    open("");
    si_.instrumentOn = 1;
    // Each condition is tried alone: first the secondary camera with the instrument on, then the
    // primary camera with it off. Both calls report success, so only the log shows that nothing
    // was set.
    si_.primaryactive = 0;
    EXPECT_EQ(pl_set_shutter(&si_, 5.0), 0);
    si_.primaryactive = 1;
    si_.instrumentOn = 0;
    EXPECT_EQ(pl_set_shutter(&si_, 5.0), 0);
    EXPECT_EQ(log().find("MAN SHUTTER"), std::string::npos);
}

// The device's on-board processing started on a thread of its own answers, joined, the run's status;
// when the memory for the run is refused, the start answers ERR_NO_MEM and gives no handle: nothing
// runs, and it is not reported as done.
TEST_F(Layer, OnboardProcessingOnItsOwnThreadAndWithoutMemory)
{
    open("");
    acq_state().onboard = 1;   // as the set-up leaves it for a device that has on-board processing
    Window w = {1, 2, 30, 40};
    void *handle = nullptr;
    ASSERT_EQ(pl_start_onboard_proc(&si_, 0, 3, &w, &handle), 0);
    ASSERT_NE(handle, nullptr);
    // The join comes before the log is read, because the call is made on the other thread and
    // might not be logged yet.
    EXPECT_EQ(pl_onboard_proc_join(handle), 0);
    EXPECT_NE(log().find("AcquireStart(" + std::to_string(PL_ACQ_ONBOARD) + " 0 3 0 1 2 30 40)"), std::string::npos)
        << log();

    const size_t before = log().size();
    handle = &w;   // whatever the caller's handle held before
    refused_memory::refuse_on_this_thread_once(0);
    const int32_t status = pl_start_onboard_proc(&si_, 0, 3, &w, &handle);
    // Memory is given back before the checks, since reading the log and comparing strings allocate
    // as well.
    refused_memory::stop_on_this_thread();
    EXPECT_EQ(status, ERR_NO_MEM);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(log().size(), before) << "nothing started";
    acq_state().onboard = 0;
}

TEST_F(Layer, GrabWithoutAnOpenModeTouchesNothing)
{
    open("");
    // A mode id of 0 stands for no open mode. The grab is refused on that alone, before the
    // library is called.
    si_.curModeId = 0;
    size_t before = log().size();
    EXPECT_EQ(pl_grab_frames(&si_, 3, 0), ERR_ACQ_DEVICE_CLOSE);
    EXPECT_EQ(log().size(), before);
}

TEST_F(Layer, FrameCopiesLandInTheirOwnFrameOfTheBuffer)
{
    open("mode 0 8 4 8 30\n");
    // Both layouts of the buffer are tried; mt_fb_frame finds a frame in either, so the checks are
    // the same.
    for (uint32_t per_frame : {0u, 1u}) {
        mt_frame_buf_t fb;
        mt_init_fb(&fb);
        fb.per_frame = per_frame;
        Window w = {0, 0, 8, 4};
        ASSERT_EQ(mt_alloc_frame_buf(&fb, &w, 3, 1, 8), 0);
        mt_zero_frame_buf(&fb);
        // Frame 4 of the grab goes to frame 4 mod 3 = 1; the other frames stay untouched.
        EXPECT_EQ(pl_copy_frame(&si_, &fb, 4, 1), 0);
        // Index 1 is the pixel at x = 1, y = 0, so frame 4 must give 1 + 16*4 = 65. Since the
        // buffer was zeroed, a 0 in the other two frames shows they were not written.
        EXPECT_EQ(mt_fb_frame(&fb, 1)[1], 1 + 16 * 4);
        EXPECT_EQ(mt_fb_frame(&fb, 0)[1], 0);
        EXPECT_EQ(mt_fb_frame(&fb, 2)[1], 0);
        // The frame number -1 has a meaning of its own, the current frame, so -2 is the first
        // negative number to be refused.
        EXPECT_EQ(pl_copy_frame(&si_, &fb, -2, 1), ERR_PARAM_OUT_OF_RANGE);
        EXPECT_EQ(pl_copy_fb(&si_, &fb), ERR_PARAM_OUT_OF_RANGE) << "one frame at a time";
        mt_free_fb(&fb);
    }
    EXPECT_NE(log().find("ReadDevice(3 4 1000 0 0 8 4 1)"), std::string::npos);
    EXPECT_NE(capture_.text().find("pl_copy_frame: invalid frame number = -2\n"), std::string::npos);

    mt_frame_buf_t one;
    mt_init_fb(&one);
    Window w = {0, 0, 8, 4};
    ASSERT_EQ(mt_alloc_frame_buf(&one, &w, 1, 1, 8), 0);
    // Frame -1 is read with kind 2 and frame 0, where a numbered frame is read with kind 3. The
    // last argument of 2 arrives in the library as 2000, and pl_copy_fb reads the same way with
    // 1000.
    EXPECT_EQ(pl_copy_frame(&si_, &one, -1, 2), 0);
    EXPECT_EQ(pl_copy_fb(&si_, &one), 0);
    EXPECT_NE(log().find("ReadDevice(2 0 2000 0 0 8 4 1)\nReadDevice(2 0 1000 0 0 8 4 1)"), std::string::npos);
    mt_free_fb(&one);
}

namespace {
// Stands in for the user pressing Ctrl-C: it answers yes each time it is asked.
int stop_asked(void *) { return 1; }
}  // namespace

// A grab of many frames is a long wait made of short ones: every frame read first asks whether the
// user wants to stop, so that a Ctrl-C ends the copy within a frame.
TEST_F(Layer, AFrameReadAsksWhetherToStopFirst)
{
    open("mode 0 8 4 8 30\n");
    mt_frame_buf_t fb;
    mt_init_fb(&fb);
    Window w = {0, 0, 8, 4};
    ASSERT_EQ(mt_alloc_frame_buf(&fb, &w, 1, 1, 8), 0);
    mt_zero_frame_buf(&fb);
    size_t before = log().size();
    // The hook is shared by the whole program, so the old one is kept and put back before the
    // checks, and the last copy in this test runs without a stop request.
    u_abort_fn saved = u_abort_hook;
    u_abort_hook = stop_asked;
    int32_t frame = pl_copy_frame(&si_, &fb, 0, 1);
    int32_t current = pl_copy_frame(&si_, &fb, -1, 1);
    int32_t live = pl_copy_fb(&si_, &fb);
    u_abort_hook = saved;
    EXPECT_EQ(frame, ERR_WEXHAVEN_ABORTED);
    EXPECT_EQ(current, ERR_WEXHAVEN_ABORTED);
    EXPECT_EQ(live, ERR_WEXHAVEN_ABORTED);
    // The search starts at the size noted before the copies, so earlier entries do not count.
    EXPECT_EQ(log().find("ReadDevice", before), std::string::npos) << "nothing was read";
    EXPECT_EQ(mt_fb_frame(&fb, 0)[1], 0);
    // An aborted copy must give back what it holds; otherwise this copy would fail after the three
    // that were stopped.
    EXPECT_EQ(pl_copy_fb(&si_, &fb), 0) << "the copy gate was given back";
    mt_free_fb(&fb);
}

TEST_F(Layer, DeviceSetupOfAnUnknownCameraNamesTheDevice)
{
    open("");
    // 4242 is no id the double lists. The set-up has let go of the camera opened before, so no
    // current device is left afterwards.
    EXPECT_NE(pl_device_setup(&si_, 4242, si_.modeIds[0][0], 1), 0);
    EXPECT_NE(capture_.text().find("pl_device_setup: could not set the selected acquisition device\n"),
              std::string::npos)
        << capture_.text();
    EXPECT_EQ(si_.curInputDevId, 0u);
}

TEST_F(Layer, SamplingUnchangedReturnsTheCurrentWindow)
{
    open("mode 0 64 48 8 30\n");
    // Sets the grab geometry to 64 by 48 first, which is the window the call below must return.
    ASSERT_EQ(pl_update_sysinfo(&si_, PL_GRAB), 0);
    pl_sampling_t current{}, requested{0, 0, 1, {0, 0, 0, 0}};
    // The 9 in changed is a marker: the 0 found later must have been written by the call, not left
    // over. The empty requested window is filled in with the current one, and nothing is sent to
    // the library.
    uint32_t factor = 9;
    uint8_t changed = 9;
    size_t before = log().size();
    EXPECT_EQ(pl_set_sampling(&si_, &current, &requested, &factor, &changed), 0);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(requested.window.width, 64);
    EXPECT_EQ(requested.window.height, 48);
    EXPECT_EQ(log().size(), before);
}

// Around the static gain control live video shows the grabbing geometry (the switch of a camera
// that changes modes is followed through the control itself, in the acquire tests). Without live
// video there is nothing to switch; a camera that does not change modes only stops live video for a
// grab mode apart from its view mode and starts it again after.
TEST_F(Layer, TheGrabModeSwitchWithoutLiveVideoAndOfACameraThatKeepsItsMode)
{
    open("modes 2\nmode 0 64 48 8 30\nmode 1 64 48 8 60\n");
    // At a scale of 100 the 200 ms pass in about 2 ms. The scale is set back to 1 at the end, so
    // later tests wait for the normal time.
    pl_set_time_scale(100.0);   // the switch settles for 200 ms of library time
    si_.cameraType = CAMERA_BASLER_SCA640;
    // View and grab use different modes, which is what makes a switch necessary; fg_mode_unchanged
    // confirms the difference below.
    si_.viewCameraSel = 1;
    si_.grabCameraSel = 0;
    // The 9s show whether the call stored anything: they must survive the refusal and be replaced
    // by 1 once the switch succeeds.
    uint32_t saved_mode = 9, saved_under = 9;
    EXPECT_EQ(fg_set_grab_mode(&si_, 1, &saved_mode, &saved_under), ERR_INVALID_PARAM) << "live video is off";
    EXPECT_EQ(saved_mode, 9u) << "nothing saved";
    ASSERT_EQ(pl_set_live(&si_, 1), 0);
    ASSERT_FALSE(fg_mode_unchanged(&si_));

    size_t before = log().size();
    ASSERT_EQ(fg_set_grab_mode(&si_, 1, &saved_mode, &saved_under), 0) << capture_.text();
    EXPECT_EQ(saved_mode, 1u);
    EXPECT_EQ(saved_under, 1u);
    EXPECT_EQ(si_.grabLive, 0) << "live video stopped";
    EXPECT_EQ(si_.viewCameraSel, 1) << "the view mode stays";
    EXPECT_NE(log().find("AcquireStop", before), std::string::npos);
    // The size is taken again so that the live start looked for below is the new one and not that
    // of pl_set_live above.
    before = log().size();
    // Switching back uses the two values saved by the first call, so the pair must stay unchanged
    // between the calls.
    ASSERT_EQ(fg_set_grab_mode(&si_, 0, &saved_mode, &saved_under), 0) << capture_.text();
    EXPECT_EQ(si_.grabLive, 1) << "live video again";
    EXPECT_EQ(si_.viewCameraSel, 1);
    EXPECT_NE(log().find("AcquireStart(2", before), std::string::npos);
    pl_set_time_scale(1.0);
}

TEST(AcqOpen, WithoutAConfigurationFolderTheIniFileCannotBeShown)
{
    scratch::Dir dir;
    // std::nullopt removes the variable for this test, so no configuration folder is named.
    scratch::Env config("WX_CONFIG_DIR", std::nullopt);
    scratch::Env install("WX_INSTALL_DIR", std::string());
    scratch::Env log("FAKE_ZV_LOG", dir / "zv.log");
    u_dirs_forget();
    scratch::CapturePrint capture;
    // Failing to show the INI file is only reported; the library itself still opens.
    EXPECT_EQ(acq_mgropen("ZuVov.ini"), 0);
    EXPECT_NE(capture.text().find("INI file = ZuVov.ini\nCannot access SystemRoot environment variable\n"),
              std::string::npos)
        << capture.text();
    // No record was enumerated here, so the library is closed without one.
    acq_mgrclose(nullptr);
    qs_ld_done();
    EXPECT_EQ(qs_ld_done(), 0) << "with nothing loaded";
    // The folders are forgotten again, so that a later test does not work with what was found
    // under these settings.
    u_dirs_forget();
}

}  // namespace
