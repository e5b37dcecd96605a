// Live video, grabs, frame copies, windows and cursors from the console, checked against the calls
// the acquisition-manager test double logged.
#include <gtest/gtest.h>

#include "support/frame_failures.h"
#include "support/log_lines.h"
#include "zv_rig.h"
#include "support/text_find.h"

using logtext::log_from;
using zv_rig::lines_with;
using zv_rig::Rig;

namespace {

const std::string kReset = "reset 1 \"dunlin.cal\"\n";

// Gives the log line of one graphics command. The double logs 20 words, so a shorter list is
// filled up with zeros and a test writes only the leading words.
std::string block(const std::vector<int> &words)
{
    std::string text = "AcqDeviceSet(GRAPHICS COMMAND,";
    for (int i = 0; i < 20; ++i)
        text += " " + std::to_string(i < static_cast<int>(words.size()) ? words[i] : 0);
    return text + ")";
}

}  // namespace

TEST(AcqConsole, FixtureGFramesReadBackFromBasic)
{
    Rig rig;
    // The matrix is indexed by frame, y, x. Element (4,3,3) is therefore 16*4 + 3 + 2*3 = 73 and
    // (1,2,1) is 16*1 + 1 + 2*2 = 21. The last two commands check that an element can also be
    // written.
    auto r = rig.run(kReset +
                     "window 0 0 4 4\n"
                     "di.nFrames = 5\n"
                     "grab 0\n"
                     "copy grab\n"
                     "copy gl.fb_mat gl.ac_mat\n"
                     "print gl.ac_mat(0,0,0); \" \"; gl.ac_mat(4,3,3); \" \"; gl.ac_mat(1,2,1)\n"
                     "gl.ac_mat(2,1,1) = 77\n"
                     "print gl.ac_mat(2,1,1)\n");
    EXPECT_FALSE(has(r.out, "Error")) << r.out;
    // The double's pixel (x, y) of frame n is x + 2y + 16n.
    EXPECT_TRUE(has(r.out, "\n0 73 21\n")) << r.out;
    EXPECT_TRUE(has(r.out, "77")) << r.out;
    std::string grab = log_from(rig.log(), "AcquireStart(1");
    // The log is cut at AcquireStop and compared whole, so the grab must start once for 5 frames
    // and read frames 0 to 4 in order, with no other call between.
    EXPECT_EQ(grab.substr(0, grab.find("AcquireStop")),
              "AcquireStart(1 0 5 0 0 0 0 0)\n"
              "ReadDevice(3 0 0 0 0 4 4 1)\nReadDevice(3 1 0 0 0 4 4 1)\nReadDevice(3 2 0 0 0 4 4 1)\n"
              "ReadDevice(3 3 0 0 0 4 4 1)\nReadDevice(3 4 0 0 0 4 4 1)\n");
}

TEST(AcqConsole, LiveVideoOnAndOffAndOneGrabPass)
{
    Rig rig;
    // si.grabLive is printed at three points: with live video on, after copy grab has restored it,
    // and after it is switched off.
    auto r = rig.run(kReset + "fg_grab_live(1)\nprint si.grabLive\nwindow 0 0 8 4\ngrab 0\ncopy grab\n"
                              "print si.grabLive\nfg_grab_live(0)\nprint si.grabLive\n");
    EXPECT_FALSE(has(r.out, "Error")) << r.out;
    // The comparison runs from this query to the end of the session, so the release of the library
    // at exit is part of the expected text too.
    std::string log = log_from(rig.log(), "AcqDeviceQuery(ONBOARD PROC)");
    // Live on: the camera stays open in its mode; the trigger, sampling and skip are set, then the
    // live start. grab switches live video off for the pass and copy grab restores it.
    const char *expected =
        "AcqDeviceQuery(ONBOARD PROC) -> 1\n"
        "AcqDeviceSet(TRIGGER MODE, 1)\nAcqDeviceSet(X DATA SCALE, 1)\nAcqDeviceSet(Y DATA SCALE, 1)\n"
        "AcqDeviceSet(DATA SKIP, 1)\nAcquireStart(2 0 0 0 0 0 0 0)\n"
        "AcqDeviceSet(GRAPHICS COMMAND, 4 0 0 7 3 0 0 0 1 2 255 1 0 0 0 0 0 0 0 0)\n"
        "AcquireStop()\nAcqDeviceSet(X DATA SCALE, 1)\nAcqDeviceSet(Y DATA SCALE, 1)\n"
        "AcqDeviceSet(DATA SKIP, 1)\nAcqDeviceSet(GRAPHICS COMMAND, 10 0 0 0 0 0 0 0 1 2 0 1 2 0 0 0 0 0 0 0)\n"
        "AcqDeviceSet(TRIGGER MODE, 1)\nAcqDeviceSet(X DATA SCALE, 1)\nAcqDeviceSet(Y DATA SCALE, 1)\n"
        "AcqDeviceSet(DATA SKIP, 1)\nAcquireStart(1 0 1 0 0 0 0 0)\nReadDevice(3 0 0 0 0 8 4 1)\n"
        "AcquireStop()\n"
        "AcqDeviceSet(TRIGGER MODE, 1)\nAcqDeviceSet(X DATA SCALE, 1)\nAcqDeviceSet(Y DATA SCALE, 1)\n"
        "AcqDeviceSet(DATA SKIP, 1)\nAcquireStart(2 0 1 0 0 0 0 0)\n"
        "AcquireStop()\nAcqDeviceSet(X DATA SCALE, 1)\nAcqDeviceSet(Y DATA SCALE, 1)\n"
        "AcqDeviceSet(DATA SKIP, 1)\nAcqDeviceSet(GRAPHICS COMMAND, 10 0 0 0 0 0 0 0 1 2 0 1 2 0 0 0 0 0 0 0)\n"
        "FreeDeviceResources()\n";
    // In the rectangle block 4 0 0 7 3 the far corner is inclusive: the 8 by 4 window at 0,0 ends
    // at 0+8-1 = 7 and 0+4-1 = 3. The kinds of AcquireStart show the switch: 2 for live, 1 for the
    // grab, then 2 again.
    EXPECT_EQ(log, expected);
}

TEST(AcqConsole, TimedOutFramesReportTheLibraryErrorAtCopyGrab)
{
    Rig rig;
    rig.config("noframes\n");
    // The grab command only starts the acquisition, so frames that never arrive are noticed when
    // copy grab reads them.
    auto r = rig.run(kReset + "window 0 0 4 4\ndi.nFrames = 3\ngrab 0\ncopy grab\n");
    // Both messages must be present before their places are compared; the library's own text comes
    // ahead of the status raised from it.
    size_t acq = r.out.find(" Acq Error: Timed Out Waiting for Frames\n");
    size_t wx = r.out.find("Wexhaven: ERR_ACQ_TIMEOUT");
    ASSERT_NE(acq, std::string::npos) << r.out;
    ASSERT_NE(wx, std::string::npos) << r.out;
    EXPECT_LT(acq, wx);
    EXPECT_EQ(lines_with(rig.log(), "ReadDevice").size(), 1u) << "the copy stops at the first failure";
    EXPECT_TRUE(has(log_from(rig.log(), "ReadDevice"), "AcquireStop()")) << "the grab is stopped first";
}

TEST(AcqConsole, AFailedFrameGivesItsStatus)
{
    for (const FrameFailure &c : kFrameFailures) {
        Rig rig;
        // The double fails frame 2 with the given code. Frames count from 0, so three reads are
        // logged (0, 1 and 2) and frame 3 of the four is never asked for.
        rig.config("framefail 2 " + std::to_string(c.code) + "\n");
        auto r = rig.run(kReset + "window 0 0 4 4\ndi.nFrames = 4\ngrab 0\ncopy grab\n");
        EXPECT_TRUE(has(r.out, std::string(" Acq Error: ") + c.text + "\n")) << c.code << r.out;
        EXPECT_TRUE(has(r.out, std::string("Wexhaven: ") + c.status)) << c.code << r.out;
        EXPECT_EQ(lines_with(rig.log(), "ReadDevice").size(), 3u) << c.code;
    }
}

TEST(AcqConsole, WindowsOutsideTheGrabFrameAreImproper)
{
    Rig rig;
    // The first window has no width, and the second would reach column 60+10 = 70 of a 64 pixel
    // frame. The count of two below shows that the default and the bare window command are
    // accepted.
    auto r = rig.run(kReset + "window 0 0 0 10\nwindow 60 0 10 10\nwindow default\nwindow\n");
    EXPECT_TRUE(has(r.out, "Improper window\n")) << r.out;
    EXPECT_EQ(lines_with(r.out, "Improper window").size(), 2u) << r.out;
    EXPECT_TRUE(has(r.out, "current window:  x =    0  y =    0  w =   64  h =   48\n"
                           "maximum window:  x =    0  y =    0  w =   64  h =   48\n"))
        << r.out;
}

TEST(AcqConsole, AnUnderSamplingFactorBelowOneIsAnImproperWindow)
{
    Rig rig;
    // A factor of 0 cannot scale a window, so the commands that need the grab frame must refuse
    // it. The final print shows that the session is still running after the refusals.
    auto r = rig.run(kReset + "si.grabUnder = 0\nwindow\nwindow default\ngrab 0\ncursor 0 5\n"
                              "cursor rect 1 1 2 2\nprint \"alive\"\n");
    EXPECT_EQ(lines_with(r.out, "Improper window").size(), 4u) << r.out;
    EXPECT_TRUE(has(r.out, "Wexhaven: ERR_INVALID_PARAM")) << "the cursor operation refuses it" << r.out;
    EXPECT_TRUE(has(r.out, "alive")) << r.out;
    // A block whose first word is 4 draws a rectangle; none may be sent for a window that was
    // refused.
    EXPECT_TRUE(lines_with(rig.log(), "GRAPHICS COMMAND, 4").empty());
}

TEST(AcqConsole, GrabRefusesARampIndexPastTheListBeforeChangingAnything)
{
    Rig rig;
    // The index is checked before live video is switched off for the grab. A later check would
    // leave si.grabLive at 0 and live video stopped after the error.
    auto r = rig.run(kReset + "fg_grab_live(1)\nsi.rampIndex = 3\ngrab 0\nprint si.grabLive\n");
    EXPECT_TRUE(has(r.out, "si.rampIndex = 3 is out of range")) << r.out;
    EXPECT_TRUE(has(r.out, " 1 \n") || has(r.out, "1\n")) << "live video still on: " << r.out;
    EXPECT_TRUE(lines_with(rig.log(), "AcquireStart(1").empty());
}

TEST(AcqConsole, CursorsSendTheirBlocks)
{
    Rig rig;
    // The frame is 64 by 48. The rectangle at 10,5 of size 4 by 3 ends at 10+4-1 = 13 and 5+3-1 =
    // 7. The line at 0 degrees runs from column 0 to 63 in row 17, and the one at 90 degrees from
    // row 0 to 47 in column 3.
    auto r = rig.run(kReset + "cursor rect 10 5 4 3\ncursor circ 10 20 11 50 7\ncursor 0 17\ncursor 90 3\n"
                              "cursor 45 17\nangle = -45\ncursor angle 2\ncursor 30 17\ncursor rect 100 0 10 10\n"
                              "cursor clear\nprint di.windowShown\n");
    EXPECT_TRUE(has(r.out, "Cursor entirely outside of window\n")) << r.out;
    std::vector<std::string> blocks = lines_with(rig.log(), "GRAPHICS COMMAND");
    std::vector<std::string> expected = {
        block({4, 10, 5, 13, 7, 0, 0, 0, 1, 2, 255, 1}),
        block({5, 0, 0, 0, 0, 5, 15, 25, 1, 2, 7, 1}),
        block({2, 0, 17, 63, 17, 0, 0, 0, 1, 2, 255, 1}),
        block({2, 3, 0, 3, 47, 0, 0, 0, 1, 2, 255, 1}),
        block({2, 0, 0, 47, 47, 0, 0, 0, 1, 2, 255, 1}),
        block({2, 47, 0, 0, 47, 0, 0, 0, 1, 2, 255, 1}),
        block({9, 0, 0, 64, 48, 0, 0, 0, 1, 2, 0, 1}),
    };
    // Seven blocks answer nine cursor commands: the line at 30 degrees and the rectangle at column
    // 100 send nothing. The lines at 45 and -45 degrees run corner to corner of a 48 pixel square,
    // whatever position was given.
    EXPECT_EQ(blocks, expected);
    // After the overlay is cleared, no window counts as shown.
    EXPECT_TRUE(has(r.out, " 0 \n") || has(r.out, "0\n")) << r.out;
}

TEST(AcqConsole, CopyLiveNeedsLiveVideoAndReadsTheCurrentFrames)
{
    Rig rig;
    // The first copy live comes before live video is on and is refused without a read. The second
    // one reads twice for di.nFrames = 2, each time asking for the current frame and not for a
    // numbered one.
    auto r = rig.run(kReset + "window 0 0 4 4\ndi.nFrames = 2\ncopy live\nfg_grab_live(1)\ncopy live\n"
                              "print gl.fb_mat(0,0,1); gl.fb_mat(1,0,1)\n");
    EXPECT_TRUE(has(r.out, "Grabbing must be live")) << r.out;
    EXPECT_EQ(lines_with(rig.log(), "ReadDevice(2 0 1000 0 0 4 4 1)").size(), 2u) << rig.log();
}

TEST(AcqConsole, CameraSelectionAndShutterFunctions)
{
    Rig rig;
    rig.config("modes 2\n");
    // Two modes allow the selections 0 and 1, so 2 is out of range, while 1 closes nothing off and
    // opens the second mode, 1012 in the log.
    auto r = rig.run(kReset + "print si.maxCameraSel\nfg_camera_sel(2)\nfg_camera_sel(1)\nprint si.grabCameraSel\n"
                              "fg_set_shutter(40)\nprint fg_get_shutter()\n");
    EXPECT_TRUE(has(r.out, "Wexhaven: ERR_PARAM_OUT_OF_RANGE")) << r.out;
    EXPECT_TRUE(has(rig.log(), "SetCurrentInputMode(1012)\nOpenDevice() camera 1010 mode 1012\n")) << rig.log();
    // The instrument is off: the shutter is neither set nor read.
    EXPECT_TRUE(lines_with(rig.log(), "MAN SHUTTER").empty());
}

TEST(AcqConsole, WriteGrabWritesTheFrameBufferFile)
{
    Rig rig;
    // The first write comes before any grab and has nothing to save. The second one must give a
    // file with more in it than the 16 pixels of the 4 by 4 window.
    auto r = rig.run(kReset + "write grab\nwindow 0 0 4 4\ngrab 0\ncopy grab\nwrite grab \"f.fb\"\n");
    EXPECT_TRUE(has(r.out, "No grabbed data")) << r.out;
    EXPECT_TRUE(has(r.out, "Writing fb_mat file f.fb\n")) << r.out;
    EXPECT_GT(scratch::read_file(rig.root() + "/f.fb").size(), 96u + 16u);
}
