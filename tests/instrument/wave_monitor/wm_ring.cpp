// The wave-monitor ramps and ring: the rotation of a ring for every start, the sweep-end watch, its
// latency limit and its last question after the ring ran out against a scripted monitor, the sweep's
// check against the tuning limits, and the ramp list of the TFXSI and the other wave-monitor systems.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/framebuf.h"
#include "core/window.h"
#include "instrument/ramps/ramp_records.h"
#include "instrument/wave_monitor/wm_cmds.h"
#include "instrument/wave_monitor/wm_comm.h"
#include "instrument/wave_monitor/wm_grab.h"
#include "instrument/wave_monitor/wm_ramps.h"
#include "platform/clock.h"
#include "support/eventually.h"
#include "support/pty_peer.h"
#include "support/scratch.h"

namespace {

// A ring of n frames of 8 x 2 pixels, frame j filled with j + 1 (contiguous or one block a frame).
void make_ring(mt_frame_buf_t *fb, int32_t n)
{
    mt_init_fb(fb);
    Window w{};
    w.width = 8;
    w.height = 2;
    ASSERT_EQ(mt_alloc_frame_buf(fb, &w, n, 1, 8), 0);
    for (int32_t j = 0; j < n; ++j) {
        uint8_t *f = mt_fb_frame(fb, j);
        for (int32_t p = 0; p < 16; ++p)
            f[p] = uint8_t(j + 1);
    }
}

TEST(WmRing, EveryStartOfASmallRingComesFirst)
{
    for (int32_t n : {1, 6, 7, 12}) {
        for (int32_t k = 0; k < n; ++k) {
            SCOPED_TRACE(std::to_string(n) + " frames from " + std::to_string(k));
            mt_frame_buf_t fb;
            make_ring(&fb, n);
            ASSERT_EQ(ac_wm_reorder_frames(&fb, k), NO_ERROR);
            for (int32_t i = 0; i < n; ++i) {
                const uint8_t *f = mt_fb_frame(&fb, i);
                for (int32_t p = 0; p < 16; ++p)
                    ASSERT_EQ(f[p], uint8_t((i + k) % n + 1)) << "position " << i;
            }
            mt_free_frame_buf(&fb);
        }
    }
}

TEST(WmRing, RefusedStarts)
{
    mt_frame_buf_t fb;
    make_ring(&fb, 5);
    EXPECT_EQ(ac_wm_reorder_frames(&fb, 5), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(ac_wm_reorder_frames(&fb, -1), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(ac_wm_reorder_frames(nullptr, 2), ERR_INVALID_PARAM);
    EXPECT_EQ(ac_wm_reorder_frames(nullptr, 0), NO_ERROR);
    mt_free_frame_buf(&fb);
}

// ---- the sweep-end watch against a scripted monitor ----

class WmWatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer_.ok());
        pl_set_time_scale(5.0);   // an answer's first byte is read within 10 s: 2 s of real time
        si_clear(&si_);
        ASSERT_EQ(wm_comm_open_fd(&si_.wmHandle, peer_.device_path()), NO_ERROR);
    }
    void TearDown() override
    {
        wm_comm_close(&si_.wmHandle);
        pl_set_time_scale(1.0);
    }
    // The query the watch sent (read as soon as it has come), or what came in 30 ms when none is due.
    std::string queries(bool due)
    {
        return due ? peer_.read_exactly(4) : peer_.read_some(30);
    }
    // Sends the monitor's answer and waits until it waits for the port, as a line does.
    void answer(const std::string &bytes)
    {
        peer_.send(bytes);
        ASSERT_TRUE(eventually([&] { return peer_.queued_for_port() == bytes.size(); }));
    }
    PtyPeer peer_;
    sysInfo si_{};
    scratch::CapturePrint print_;
};

TEST_F(WmWatch, QueriesAtTheIntervalsAndEndsWhenTheSweepStops)
{
    // Every sixth bucket before bucket 10, every second from it on, while no query is pending; the
    // answer to the query sent at bucket 12 says done at the next check.
    const std::set<int32_t> asked = {0, 6, 10, 12};
    wm_ext_check_t c{10, 6, 2, 8, 0, 0, -1, -1, 0};
    for (int32_t i = 0; i < 13; ++i) {
        ASSERT_EQ(ac_wm_check_ext_ramp_end(&si_, &c, i), NO_ERROR);
        const bool due = asked.count(i) > 0;
        ASSERT_EQ(queries(due), due ? "RS?\r" : "") << "bucket " << i;
        if (due)
            answer(std::string(1, char(i < 12 ? WM_RAMP_RUNNING : WM_RAMP_DONE)) + "\x06");
        ASSERT_FALSE(c.done) << "bucket " << i;
    }
    EXPECT_EQ(queries(false), "") << "the answer has time to arrive; nothing more is asked";
    ASSERT_EQ(ac_wm_check_ext_ramp_end(&si_, &c, 14), NO_ERROR);
    EXPECT_TRUE(c.done);
    EXPECT_EQ(c.answer_bucket, 14);
}

TEST_F(WmWatch, AnAnswerLaterThanEightBucketsFailsTheGrab)
{
    wm_ext_check_t c{100, 6, 2, 8, 0, 0, -1, -1, 0};
    ASSERT_EQ(ac_wm_check_ext_ramp_end(&si_, &c, 0), NO_ERROR);
    EXPECT_EQ(queries(true), "RS?\r");
    ASSERT_EQ(ac_wm_check_ext_ramp_end(&si_, &c, 6), NO_ERROR) << "pending at latency 6";
    EXPECT_TRUE(c.pending);
    EXPECT_EQ(queries(false), "");
    EXPECT_EQ(ac_wm_check_ext_ramp_end(&si_, &c, 12), ERR_HW_FAIL);
    EXPECT_NE(print_.text().find("ac_wm_check_ext_ramp_end: latency exceeded limit: cur_bucket=12, send_bucket=0, "
                                 "latency=12, latency_limit=8\n"),
              std::string::npos)
        << print_.text();
    EXPECT_EQ(c.max_latency, 12);
}

// When the ring runs out before the watch has seen the sweep end: the answer still owed is read and no
// new query goes out before it; with none owed one query is asked. Running means the sweep outlasted
// the grab.
TEST_F(WmWatch, TheSweepsEndAfterTheLastFrameIsAskedOnceAtATime)
{
    struct Case {
        const char *name;
        bool owed;          // a query of the watch waits for its answer
        char byte;          // the answer
        int32_t status;
        const char *sent;   // what the monitor receives
    } cases[] = {
        {"owed, running", true, char(WM_RAMP_RUNNING), ERR_WM_TIMEOUT, ""},
        {"owed, done", true, char(WM_RAMP_DONE), NO_ERROR, ""},
        {"none owed, running", false, char(WM_RAMP_RUNNING), ERR_WM_TIMEOUT, "RS?\r"},
        {"none owed, done", false, char(WM_RAMP_DONE), NO_ERROR, "RS?\r"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        print_.clear();
        wm_ext_check_t check{80, 6, 2, 8, 0, c.owed ? uint8_t(1) : uint8_t(0), 398, -1, 0};
        // The answer is on the line already: a query sent now would be a second one owed.
        answer(std::string(1, c.byte) + "\x06");
        EXPECT_EQ(ac_wm_settle_ext_ramp_end(&si_, &check, 400), c.status);
        EXPECT_EQ(queries(*c.sent != '\0'), c.sent);
        EXPECT_EQ(check.pending, 0);
        EXPECT_EQ(check.done, c.status == NO_ERROR ? 1 : 0);
        EXPECT_EQ(print_.text(), c.status == NO_ERROR ? "" : "ac_wm_grab_frames: sweep still running after 400 frames\n");
    }
}

// The wait for the monitor's previous sweep to end: a query a poll (twenty a second), done ends it,
// a failure ends it, and when the polls run out a sweep still running is stopped; a time-out either way.
TEST_F(WmWatch, TheRampDoneWait)
{
    struct Case {
        const char *name;
        int32_t seconds;
        int running_polls;   // polls answered "running" before the answer below (-1: for ever)
        char then;           // the ramp byte after them
        std::string abort_reply;
        int32_t status;
        int queries;
        bool stopped;        // "RA=" sent
    } cases[] = {
        {"done at once", 1, 0, WM_RAMP_DONE, "\x06", NO_ERROR, 1, false},
        {"done at the third poll", 1, 2, WM_RAMP_DONE, "\x06", NO_ERROR, 3, false},
        {"still running", 1, -1, 0, "\x06", ERR_RAMP_WAIT_TIMEOUT, 20, true},
        {"idle but never done", 1, 0, 0, "\x06", ERR_RAMP_WAIT_TIMEOUT, 20, false},
        {"no seconds poll once", 0, -1, 0, "\x06", ERR_RAMP_WAIT_TIMEOUT, 1, true},
        {"the stop refused", 1, -1, 0, "\x15", ERR_WM_NAK, 20, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int queries = 0;
        bool stopped = false;
        PtyPeer monitor;
        ASSERT_TRUE(monitor.ok());
        sysInfo si{};
        si_clear(&si);
        ASSERT_EQ(wm_comm_open_fd(&si.wmHandle, monitor.device_path()), NO_ERROR);
        monitor.serve_lines('\r', [&](const std::string &line) -> std::string {
            if (line == "RA=\r") {
                stopped = true;
                return c.abort_reply;
            }
            if (line != "RS?\r")
                return "\x15";
            ++queries;
            bool running = c.running_polls < 0 || queries <= c.running_polls;
            return std::string(1, running ? char(WM_RAMP_RUNNING) : c.then) + "\x06";
        });
        EXPECT_EQ(wm_wait_ramp_done(&si, c.seconds), c.status);
        monitor.stop();
        EXPECT_TRUE(monitor.finish()) << monitor.failures();
        wm_comm_close(&si.wmHandle);
        EXPECT_EQ(queries, c.queries);
        EXPECT_EQ(stopped, c.stopped);
    }
}

// ---- tuning limits ----

TEST(WmLimits, SweepAgainstTheLimits)
{
    sysInfo si{};
    si_clear(&si);
    si.instrBdType = IB_HVT;
    si.systemType = SYSTEM_WSHVT;
    si.grabCameraSel = 0;
    si.cameraRates[0] = 50.0;
    si.wmTuneRateLow = 0;
    si.wmTuneRateHigh = 1e8;
    si.wmTuneRangeLow = 0;
    si.wmTuneRangeHigh = 1e10;
    struct Case {
        int32_t buckets;
        double range;
        int32_t status;
        const char *line;
    } cases[] = {
        {100, 1e8, NO_ERROR, ""},
        // 2e9 over 100 buckets at 50 Hz is 1e9 a second.
        {100, 2e9, ERR_WM_TUNE_RANGE_TOO_LARGE, "wm_verify_ramp_in_limits: req_rate = 1e+09 too fast\n"},
        {100, 2e10, ERR_WM_TUNE_RANGE_TOO_LARGE, "wm_verify_ramp_in_limits: req_range = 2e+10 too large\n"},
        // 3800 buckets is the most a sweep may have (76 s at 50 Hz, 1.3e7 a second).
        {3800, 1e9, NO_ERROR, ""},
        {3801, 1e9, ERR_WM_NUM_BUCKETS_TOO_LARGE, "wm_verify_ramp_in_limits: req_buckets = 3801 is too big\n"},
        {100, 0, ERR_WM_TUNE_RATE_TOO_SLOW, "wm_verify_ramp_in_limits: req_rate = 0 is too slow\n"},
        // No buckets would make the rate infinite or NaN, which passes every check.
        {0, 1e8, ERR_INVALID_PARAM, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.buckets) + " " + std::to_string(c.range));
        scratch::CapturePrint print;
        wm_ramp_t r{1, 0, 1, c.buckets, c.range, 0, 0};
        EXPECT_EQ(wm_verify_ramp_in_limits(&si, &r), c.status);
        if (*c.line) {
            EXPECT_EQ(print.text(), c.line);
        }
    }
    wm_ramp_t r{1, 0, 1, 100, 1e8, 0, 0};
    si.cameraRates[0] = 0;
    EXPECT_EQ(wm_verify_ramp_in_limits(&si, &r), ERR_INVALID_PARAM);
    EXPECT_EQ(wm_verify_ramp_in_limits(nullptr, &r), ERR_INVALID_PARAM);
}

TEST(WmLimits, TfxsiLimitsAreTheMonitorsOnceCalibrated)
{
    sysInfo si{};
    si_clear(&si);
    si.instrBdType = IB_HVT;
    si.systemType = SYSTEM_TFXSI;
    si.wmTuneRateHigh = si.wmTuneRangeHigh = HUGE_VAL;   // the calibration's defaults
    double l[4];
    wm_get_ramp_limits(&si, l);
    EXPECT_EQ(l[1], 0.0) << "all four 0 while not calibrated";
    si.wmCalibrated = 1;
    si.wmMinTuneRate = 5e6;
    si.wmMaxTuneRate = 3e9;
    si.wmMaxTuneRange = 2e10;
    wm_get_ramp_limits(&si, l);
    EXPECT_EQ(l[0], 5e6);
    EXPECT_EQ(l[1], 3e9);
    EXPECT_EQ(l[2], 0.0);
    EXPECT_EQ(l[3], 2e10);
    si.systemType = SYSTEM_HVT;
    wm_get_ramp_limits(&si, l);
    EXPECT_EQ(l[3], 1.5e11) << "without a wave monitor";
    EXPECT_TRUE(std::isinf(l[1]));
}

// ---- the ramp list ----

TEST(WmRampList, TfxsiTableReplacesTheListAndKeepsTheOldOne)
{
    sysInfo si{};
    si_clear(&si);
    si.instrBdType = IB_HVT;
    si.systemType = SYSTEM_TFXSI;
    si.wmFlags = WM_FLAG_CAL_BLOCK;
    si.cameraRates[0] = 30.0;
    si.rampInfo = static_cast<rampInfo *>(std::calloc(3, sizeof(rampInfo)));
    si.nRamps = 3;
    ASSERT_EQ(wm_init_ramp_info(&si), NO_ERROR);
    ASSERT_EQ(si.nKeptRamps, 3);
    EXPECT_EQ(si.keptRampInfo[2].slot, 2);
    EXPECT_EQ(si.keptRampInfo[2].rh.wmLoopStatus, 1);
    ASSERT_EQ(si.nRamps, 2);
    EXPECT_TRUE(wm_list_is_tfxsi_table(&si));
    EXPECT_EQ(si.rampInfo[0].rh.nBuckets, 0);
    EXPECT_EQ(si.rampInfo[1].rh.nBuckets, 80);
    EXPECT_EQ(si.rampInfo[1].rh.wmExtTimed, 1);
    EXPECT_FLOAT_EQ(si.rampInfo[1].rh.cameraRate, 30.0f);
    wm_ramp_t r{};
    wm_tfxsi_ramp_record(&si, 1, &r);
    EXPECT_EQ(r.type, 2);
    EXPECT_EQ(r.p1, 4000);
    si.wmFlags = WM_FLAG_240_BUCKETS;
    wm_tfxsi_ramp_record(&si, 1, &r);
    EXPECT_EQ(r.n_buckets, 240);
    EXPECT_EQ(r.p2, 1.625);
    si.wmFlags = 0;
    wm_tfxsi_ramp_record(&si, 1, &r);
    EXPECT_EQ(r.type, 0);
    std::free(si.rampInfo);
    std::free(si.keptRampInfo);
}

TEST(WmRampList, OtherSystemsMarkTheirList)
{
    sysInfo si{};
    si_clear(&si);
    si.instrBdType = IB_HVT;
    si.systemType = SYSTEM_WSHVT;
    si.rampInfo = static_cast<rampInfo *>(std::calloc(2, sizeof(rampInfo)));
    si.nRamps = 2;
    ASSERT_EQ(wm_init_ramp_info(&si), NO_ERROR);
    EXPECT_EQ(si.rampInfo[1].slot, 1);
    EXPECT_EQ(si.rampInfo[1].rh.wmLoopStatus, 0) << "WsHvt sweeps once";
    EXPECT_EQ(si.rampInfo[1].rh.wmExtTimed, 1);
    EXPECT_EQ(si.keptRampInfo, nullptr);
    std::free(si.rampInfo);
    si.rampInfo = nullptr;

    scratch::CapturePrint print;
    si.systemType = SYSTEM_HVT;
    EXPECT_EQ(wm_init_ramp_info(&si), ERR_UNKNOWN);
    EXPECT_EQ(print.text(), "wm_init_ramp_info: invalid system type\n");
}

}  // namespace
