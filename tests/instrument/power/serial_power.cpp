// Power-on, power check and power-off of the serial-board families (VOVE, HVT, LMW and WsHvt, TRU)
// and the VOVE turret, against the simulated boards and wave monitor of a world in this process; the
// user's stop wherever it falls in a power-on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "config/cb_bad_info.h"
#include "config/si_enums.h"
#include "config/si_subrec.h"
#include "config/sysinfo.h"
#include "core/dev_events.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/serial_port.h"
#include "hw/serial_board/ur_protocol.h"
#include "instrument/power/inst_families.h"
#include "instrument/power/inst_power.h"
#include "instrument/power/inst_supplies.h"
#include "instrument/ramps/ramp_records.h"
#include "instrument/ramps/rr_registry.h"
#include "instrument/wave_monitor/wm_comm.h"
#include "support/scratch.h"
#include "support/sim_world.h"
#include "support/stop_when.h"
#include "support/text_find.h"

namespace {

struct Family {
    const char *family;     // the scenario's family word
    const char *board;      // its board word
    const char *model;      // the board model
    int32_t system, board_type;
};

const Family kVove{"BorelGP", "VOVE", "QB1", SYSTEM_BOREL_GP, IB_VOVE};
const Family kHvt{"HVT", "HVT", "QB2", SYSTEM_HVT, IB_HVT};
const Family kLmw{"LMW", "HVT", "QB2", SYSTEM_TFXSI, IB_HVT};
const Family kWsHvt{"WsHvt", "HVT", "QB2", SYSTEM_WSHVT, IB_HVT};
const Family kTru{"TRU", "TRU", "TRU", SYSTEM_TRU, IB_TRU};

bool sent(const char *device, const std::string &line)
{
    std::vector<std::string> lines = sim_log_lines(device);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class SerialPower : public ::testing::Test {
protected:
    // A world of the family's board on COM3 (and a wave monitor on COM7), the record set up as the
    // calibration would set it and its identity taken from the board's EEPROM.
    void start(const Family &f, const std::string &board_keys = "", const std::string &extra = "")
    {
        // Ten times real time: the ports' one-second waits keep a tenth of a second on a loaded machine.
        std::string text = "time_scale = 10.0\n[instrument]\nfamily = \"" + std::string(f.family) + "\"\nboard = \"" +
                           f.board + "\"\n[board]\nsw_version = 14\n" + board_keys + "[[devices]]\nmodel = \"" +
                           f.model + "\"\ncom = 3\n[[devices]]\nmodel = \"WaveMonitor\"\ncom = 7\n" + extra;
        close_ports();
        world_.reset();
        world_ = std::make_unique<SimWorld>();
        ASSERT_TRUE(world_->start(text)) << world_->error();
        dev_init_cntrl(0);
        cb_mgr_free(&si_);   // what an earlier power-on of the test loaded
        si_clear(&si_);
        si_.exists = 1;
        si_.instrBdType = f.board_type;
        si_.systemType = f.system;
        si_.instrDevice = com3_;
        si_.wmDevice = com7_;
        si_.pztPwr = 200;
        si_.wmMonOPD = 0.0123;
        si_.wmSysGain = 1.5f;
        ASSERT_EQ(ur_initQB(&si_), NO_ERROR);
        ASSERT_EQ(sb_check_eeprom(&si_, 0), NO_ERROR);
        si_.systemType = f.system;
        ur_closeQB(&si_.instrHandle);
        sim().log_clear("COM3");
        print_.clear();
    }
    void TearDown() override
    {
        release();
        si_.instrDevice = si_.wmDevice = nullptr;
    }
    // What a power-on left open or made: ports, ramp lists, bad-pixel records.
    void release()
    {
        close_ports();
        rr_free_ramp_list(&si_);
        cb_mgr_free(&si_);   // the bad-pixel records a power-on loads
        for (int32_t i = 0; si_.keptRampInfo != nullptr && i < si_.nKeptRamps; ++i)
            std::free(si_.keptRampInfo[i].data);
        std::free(si_.keptRampInfo);
        si_.keptRampInfo = nullptr;
        si_.nKeptRamps = 0;
    }
    void close_ports()
    {
        if (si_.instrHandle != SI_HANDLE_CLOSED)
            ur_closeQB(&si_.instrHandle);
        wm_comm_close(&si_.wmHandle);
    }
    double board(const char *name) { return sim_state_value("COM3", name); }
    void stop_at_every_exchange(bool on_before);

    std::unique_ptr<SimWorld> world_;
    sysInfo &si_ = si_records[0];   // the board commands find their record among the system records
    char com3_[8] = "COM3", com7_[8] = "COM7";
    scratch::CapturePrint print_;
};

TEST_F(SerialPower, VoveOnAndOff)
{
    start(kVove);
    si_.turretConfig = 2;
    ASSERT_EQ(xr_inst_on(&si_), NO_ERROR) << print_.text();
    EXPECT_EQ(si_.pztType, QB1_PZT_TRIPLE);
    EXPECT_EQ(si_.instrBdSwVers, 14);
    EXPECT_EQ(board("pzt_power"), 1.0);
    EXPECT_EQ(board("pzt_type"), double(QB1_PZT_TRIPLE));
    EXPECT_EQ(board("turret_report"), 1.0);
    EXPECT_EQ(si_.turretPos, 1);
    EXPECT_TRUE(has(print_.text(), "Instrument on at ")) << print_.text();
    EXPECT_NE(si_.instrHandle, SI_HANDLE_CLOSED);

    ASSERT_EQ(vove_inst_off(&si_), NO_ERROR) << print_.text();
    EXPECT_EQ(board("pzt_power"), 0.0);
    EXPECT_EQ(board("turret_report"), 0.0);
    EXPECT_TRUE(has(print_.text(), "Instrument off at ")) << print_.text();
}

TEST_F(SerialPower, VoveHighVoltageOutOfRangeLeavesThePztOff)
{
    start(kVove, "adc_p200 = 158\n");
    EXPECT_EQ(xr_inst_on(&si_), ERR_INST_POWER);
    EXPECT_TRUE(has(print_.text(), "+200 PS test value 158 out of range [159,228]\n")) << print_.text();
    EXPECT_FALSE(has(print_.text(), "xr_inst_on failed")) << print_.text();
    EXPECT_FALSE(has(print_.text(), "Instrument on at"));
    EXPECT_EQ(board("pzt_power"), 0.0);
}

TEST_F(SerialPower, PifocSystemWithoutItsRecordFailsBeforeThePortOpens)
{
    start(kVove);
    si_.systemType = SYSTEM_BOREL_XR;
    EXPECT_EQ(xr_inst_on(&si_), ERR_WRONG_SYSTEM_TYPE);
    EXPECT_EQ(print_.text(), "No pifoc info\n");
    EXPECT_EQ(si_.instrHandle, SI_HANDLE_CLOSED);
    EXPECT_EQ(sim_log_text("COM3"), "");
}

TEST_F(SerialPower, VoveSupplyCodeReadsItsSupply)
{
    start(kVove, "power_check = 6\nadc_p15 = 230\n");
    ASSERT_EQ(ur_initQB(&si_), NO_ERROR);
    EXPECT_NE(vove_power_check(&si_, 0), NO_ERROR);
    EXPECT_TRUE(has(print_.text(), "+15V PS test value 230 out of range [212,228]\n")) << print_.text();
}

TEST_F(SerialPower, Turret)
{
    start(kVove, "move_ms = 300\n");
    si_.turretConfig = 1;
    ASSERT_EQ(ur_initQB(&si_), NO_ERROR);
    EXPECT_EQ(vove_move_turret(&si_, 6), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(vove_move_turret(&si_, 0), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(vove_move_turret(&si_, 4), NO_ERROR);
    EXPECT_EQ(si_.turretPos, 4);
    si_.turretConfig = 0;
    EXPECT_EQ(vove_move_turret(&si_, 2), ERR_INVALID_PARAM);
}

TEST_F(SerialPower, TurretThatNeverArrives)
{
    start(kVove, "move_ms = 60000\n");
    si_.turretConfig = 1;
    ASSERT_EQ(ur_initQB(&si_), NO_ERROR);
    EXPECT_EQ(vove_move_turret(&si_, 3), ERR_MOVE_TURRET);
    EXPECT_NE(si_.turretPos, 3);
}

TEST_F(SerialPower, HvtOnAndOff)
{
    start(kHvt, "adc_p200 = 166\n");
    si_.pztPwr = 250;
    ASSERT_EQ(hvt_inst_on(&si_), NO_ERROR) << print_.text();
    EXPECT_EQ(si_.pztType, QB1_PZT_TRIPLE);
    EXPECT_EQ(si_.largeAvailable, 1);
    EXPECT_EQ(board("pzt_power"), 1.0);
    EXPECT_TRUE(has(print_.text(), "Instrument on at "));
    ASSERT_EQ(hvt_inst_off(&si_), NO_ERROR);
    EXPECT_EQ(board("pzt_power"), 0.0);
    EXPECT_EQ(si_.instrHandle, SI_HANDLE_CLOSED);
    EXPECT_TRUE(has(print_.text(), "Instrument off at "));
}

TEST_F(SerialPower, HvtHighVoltageRangeFollowsTheSupply)
{
    struct Case {
        int32_t pzt_pwr, reading;
        bool passes;
        const char *line;
    } cases[] = {
        {250, 162, true, ""},
        {250, 211, true, ""},
        {250, 212, false, "+250 PS test value 212 out of range [162,211]\n"},
        {200, 159, true, ""},
        {200, 208, false, "+200 PS test value 208 out of range [159,207]\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.pzt_pwr) + " " + std::to_string(c.reading));
        start(kHvt, "adc_p200 = " + std::to_string(c.reading) + "\n");
        si_.pztPwr = c.pzt_pwr;
        int32_t status = hvt_inst_on(&si_);
        if (c.passes) {
            EXPECT_EQ(status, NO_ERROR) << print_.text();
            hvt_inst_off(&si_);
        } else {
            EXPECT_EQ(status, ERR_INST_POWER);
            EXPECT_TRUE(has(print_.text(), c.line)) << print_.text();
            // The failed power-on leaves the PZT off and the port closed.
            EXPECT_EQ(board("pzt_power"), 0.0);
            EXPECT_EQ(si_.instrHandle, SI_HANDLE_CLOSED);
        }
    }
}

TEST_F(SerialPower, DiffuserCodeTwentyCountsOnlyWhenStrict)
{
    start(kHvt, "diffuser = 20\n");
    ASSERT_EQ(ur_initQB(&si_), NO_ERROR);
    EXPECT_EQ(hvt_inst_check_power(&si_, 0, 0, 0), NO_ERROR) << print_.text();
    EXPECT_NE(hvt_inst_check_power(&si_, 0, 1, 0), NO_ERROR);
    EXPECT_EQ(lmw_inst_check_power(&si_, 0, 0), NO_ERROR);
    EXPECT_NE(lmw_inst_check_power(&si_, 1, 0), NO_ERROR);
}

TEST_F(SerialPower, LargeAperturePztFaults)
{
    start(kHvt, "triple_power = 0\n");
    ASSERT_EQ(ur_initQB(&si_), NO_ERROR);
    EXPECT_EQ(hvt_inst_check_power(&si_, 1, 0, 0), ERR_INST_POWER);
    EXPECT_TRUE(has(print_.text(), "Large Aperture PZT Switch Not On\n"));
    ASSERT_TRUE(sim().device_set("COM3", "triple_power", 1) == SIM_OK);
    ASSERT_TRUE(sim().device_set("COM3", "triple_status", 5) == SIM_OK);
    EXPECT_EQ(hvt_inst_check_power(&si_, 1, 0, 0), ERR_PZT_TRIP);
    EXPECT_TRUE(has(print_.text(), "Large Aperture PZT Overcurrent Trip #1 #3\n")) << print_.text();
    EXPECT_EQ(hvt_inst_check_power(&si_, 1, 0, 1), ERR_HW_FAIL);
}

TEST_F(SerialPower, LmwTalksToItsMonitor)
{
    start(kLmw);
    ASSERT_EQ(lmw_inst_on(&si_), NO_ERROR) << print_.text();
    EXPECT_TRUE(sent("COM7", "CL=123000\\r"));
    std::string text = print_.text();
    EXPECT_TRUE(has(text, "Wave monitor calibrated ")) << text;
    EXPECT_TRUE(has(text, "ADC Gain A : ")) << text;
    EXPECT_TRUE(has(text, "System Gain: ")) << text;
    EXPECT_TRUE(has(text, "Instrument on at ")) << text;
    EXPECT_EQ(si_.wmCalibrated, 1);
    // The TFXSI table is the ramp list: two entries whose headers carry the sweeps.
    ASSERT_EQ(si_.nRamps, 2);
    EXPECT_EQ(si_.rampInfo[1].rh.nBuckets, 80);
    EXPECT_EQ(si_.rampInfo[1].rh.wmExtTimed, 1);
    ASSERT_EQ(lmw_inst_off(&si_), NO_ERROR);
    EXPECT_EQ(si_.wmHandle, SI_HANDLE_CLOSED);
    EXPECT_EQ(si_.instrHandle, SI_HANDLE_CLOSED);
}

TEST_F(SerialPower, WsHvtSendsItsScaleAndAFailureClosesBothPorts)
{
    start(kWsHvt);
    ASSERT_EQ(lmw_inst_on(&si_), NO_ERROR) << print_.text();
    EXPECT_TRUE(sent("COM7", "SS=1.500000\\r"));
    EXPECT_EQ(si_.pztType, 0);
    ASSERT_EQ(hvt_inst_off(&si_), NO_ERROR);
    wm_comm_close(&si_.wmHandle);

    print_.clear();
    ASSERT_EQ(sim().fault("COM7", "drop", 1, 100, 0, -1), SIM_OK);
    EXPECT_EQ(lmw_inst_on(&si_), ERR_WM_TIMEOUT);
    EXPECT_TRUE(has(print_.text(), "lmw_inst_on: ERR_WM_TIMEOUT\n")) << print_.text();
    EXPECT_EQ(si_.wmHandle, SI_HANDLE_CLOSED);
    EXPECT_EQ(si_.instrHandle, SI_HANDLE_CLOSED);
}

TEST_F(SerialPower, TruOnAndOff)
{
    start(kTru);
    ASSERT_EQ(tru_inst_on(&si_), NO_ERROR) << print_.text();
    EXPECT_EQ(board("shutter"), 1.0);
    EXPECT_EQ(si_.pztType, QB1_PZT_TRIPLE);
    ASSERT_EQ(tru_inst_off(&si_), NO_ERROR);
    EXPECT_TRUE(has(print_.text(), "Disabling shutter gate\nInstrument off at ")) << print_.text();
    EXPECT_EQ(board("shutter"), 0.0);
}

TEST_F(SerialPower, TruSupplyCodeTwoIsTheTwelveVoltLine)
{
    start(kTru, "power_check = 2\n");
    EXPECT_NE(tru_inst_on(&si_), NO_ERROR);
    EXPECT_TRUE(has(print_.text(), "+12V PS test value 204 out of range [197,210]\n")) << print_.text();
    EXPECT_TRUE(has(print_.text(), "tru_inst_on: ")) << print_.text();
    EXPECT_EQ(si_.instrHandle, SI_HANDLE_CLOSED);
}

// A board that answered one request late (after its 10-second wait) and then answers well again:
// the late answer is drained with the failed exchange, so the next power-on works at its first try.
TEST_F(SerialPower, ALateAnswerDoesNotFailTheNextPowerOn)
{
    start(kHvt, "adc_p200 = 166\n");
    si_.pztPwr = 250;
    ASSERT_TRUE(sim().fault("COM3", "late", 1, 1, 10300, -1) == SIM_OK);
    EXPECT_NE(hvt_inst_on(&si_), NO_ERROR);
    EXPECT_TRUE(has(print_.text(), "timed out on first byte")) << print_.text();
    print_.clear();
    ASSERT_EQ(hvt_inst_on(&si_), NO_ERROR) << print_.text();
    EXPECT_EQ(board("pzt_power"), 1.0);
    EXPECT_EQ(hvt_inst_off(&si_), NO_ERROR) << print_.text();
}

// The user's stop (a Ctrl-C) during a power-on, wherever it falls among the board's exchanges (the
// PZT's settle after its switch-on among them): the power-on waits only for the answer under way,
// then ends through its failure path, which switches off what it switched on (the PZT's high
// voltage, TRU's shutter gate); the record says off even when it said on, and a record that said on
// then goes through the family's power-off too. On a slow line (every answer 3 s late) that is a few
// seconds, not the rest of the power-on. Run from off, where nothing but the failure path switches
// anything off, and from on.
void SerialPower::stop_at_every_exchange(bool on_before)
{
    // A camera and light the configuration checks know, and a +200 V reading in range.
    const char kIdentity[] = "camera = 1\nlight = 1\nadc_p200 = 166\n";
    const std::string late = "[[faults]]\ndevice = \"COM3\"\nkind = \"late\"\nvalue = 3000\ntimes = 0\n";
    auto requests = [] { return sim_log_lines("COM3").size() + sim_log_lines("COM7").size(); };
    for (const Family *f : {&kVove, &kHvt, &kLmw, &kTru}) {
        SCOPED_TRACE(f->family);
        start(*f, kIdentity);
        ASSERT_EQ(sb_inst_on(&si_, 1), NO_ERROR) << print_.text();
        const size_t whole = requests();
        ASSERT_GT(whole, 10u);
        EXPECT_EQ(sb_inst_off(&si_), NO_ERROR) << print_.text();
        const size_t off_requests = requests() - whole;
        release();
        const char *supply = f == &kTru ? "shutter" : f == &kLmw ? nullptr : "pzt_power";
        for (size_t after = 1; after <= whole; ++after) {
            SCOPED_TRACE(after);
            start(*f, kIdentity, after == whole / 2 ? late : "");
            si_.instrumentOn = on_before ? 1 : 0;   // a failed power-on says off all the same
            {
                StopWhen stop([&] { return requests() >= after; });
                EXPECT_EQ(sb_inst_on(&si_, 1), ERR_WEXHAVEN_ABORTED) << print_.text();
            }
            // The exchange under way, and then at most the PZT's power-off and the family's.
            EXPECT_LE(requests(), after + 1 + off_requests) << print_.text();
            if (supply != nullptr) {
                EXPECT_EQ(board(supply), 0.0) << print_.text();
            }
            EXPECT_EQ(si_.instrumentOn, 0);
            EXPECT_FALSE(has(print_.text(), "Instrument on at ")) << print_.text();
            release();
        }
    }
}

TEST_F(SerialPower, AStopDuringAPowerOnFromOffEndsItAtTheExchangeUnderWayWithItsSuppliesOff)
{
    stop_at_every_exchange(false);
}

TEST_F(SerialPower, AStopDuringAPowerOnEndsItAtTheExchangeUnderWay)
{
    stop_at_every_exchange(true);
}

// A stop during a second power-on, typed while the first one's supplies are on: whether it comes at
// the first exchange or half-way, the family's power-off switches off what the first switched on (the
// PZT's high voltage, TRU's shutter gate) before the record says off.
TEST_F(SerialPower, AStopDuringASecondPowerOnSwitchesOffWhatTheFirstSwitchedOn)
{
    const char kIdentity[] = "camera = 1\nlight = 1\nadc_p200 = 166\n";
    auto requests = [] { return sim_log_lines("COM3").size() + sim_log_lines("COM7").size(); };
    for (const Family *f : {&kVove, &kHvt, &kTru, &kLmw}) {
        SCOPED_TRACE(f->family);
        start(*f, kIdentity);
        ASSERT_EQ(sb_inst_on(&si_, 1), NO_ERROR) << print_.text();
        const size_t whole = requests();
        EXPECT_EQ(sb_inst_off(&si_), NO_ERROR) << print_.text();
        release();
        for (size_t after : {size_t(1), whole / 2}) {
            SCOPED_TRACE(after);
            start(*f, kIdentity);
            ASSERT_EQ(sb_inst_on(&si_, 1), NO_ERROR) << print_.text();
            const char *supply = f == &kTru ? "shutter" : f == &kLmw ? nullptr : "pzt_power";
            if (supply != nullptr) {
                ASSERT_EQ(board(supply), 1.0);
            }
            const size_t first = requests();
            print_.clear();
            {
                StopWhen stop([&] { return requests() >= first + after; });
                EXPECT_EQ(sb_inst_on(&si_, 1), ERR_WEXHAVEN_ABORTED) << print_.text();
            }
            if (supply != nullptr) {
                EXPECT_EQ(board(supply), 0.0) << print_.text();
            }
            EXPECT_EQ(si_.instrumentOn, 0);
            EXPECT_TRUE(has(print_.text(), "Instrument off at ")) << print_.text();
            // The power-off leaves its lines as after `reset inst 0` (a VOVE board's stays open).
            if (f != &kVove) {
                EXPECT_EQ(si_.instrHandle, SI_HANDLE_CLOSED);
            }
            EXPECT_EQ(si_.wmHandle, SI_HANDLE_CLOSED);
            release();
        }
    }
}

// The forced end's switching off of the supplies, with the user's stop asked all through (Ctrl-Cs
// typed through the end) and the board answering it later than its usual answer time: the exchange
// waits for that answer, and the PZT is off. Cut short at the answer time, it would end the process
// before a board still busy had read it.
TEST_F(SerialPower, TheForcedEndsSwitchingOffOfTheSuppliesHearsNoStop)
{
    start(kHvt, "camera = 1\nlight = 1\nadc_p200 = 166\n");
    ASSERT_EQ(sb_inst_on(&si_, 1), NO_ERROR) << print_.text();
    ASSERT_EQ(board("pzt_power"), 1.0);
    // The switching off answered half as late again as the board's answer time, from which on an
    // exchange that hears the stop gives up.
    ASSERT_TRUE(sim().fault("COM3", "late", 1, 1, 3 * sio_answer_ms(si_.instrHandle) / 2, -1) == SIM_OK);
    const u_abort_fn saved = u_abort_hook;
    u_abort_hook = [](void *) { return 1; };
    const int32_t status = inst_supplies_off_at_forced_end(&si_);
    u_abort_hook = saved;
    EXPECT_EQ(status, NO_ERROR) << print_.text();
    EXPECT_EQ(board("pzt_power"), 0.0);
    EXPECT_FALSE(has(print_.text(), "ur_writeQB failed")) << print_.text();
}

TEST_F(SerialPower, BoardErrorStopsTheOpening)
{
    start(kTru, "error = 1\n");
    EXPECT_NE(tru_inst_on(&si_), NO_ERROR);
    EXPECT_TRUE(has(print_.text(), "Error: ")) << print_.text();
    EXPECT_EQ(board("shutter"), 0.0);
}

}  // namespace

// Every serial-board power-on loads the camera's bad pixels after the ramp list (here the
// calibration's list), so the acquisitions that tag them find them.
TEST_F(SerialPower, PowerOnLoadsTheCamerasBadPixels)
{
    struct Case {
        const Family *family;
        int32_t (*on)(sysInfo *);
        int32_t (*off)(sysInfo *);
    } cases[] = {
        {&kVove, xr_inst_on, vove_inst_off},
        {&kHvt, hvt_inst_on, hvt_inst_off},
        {&kTru, tru_inst_on, tru_inst_off},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.family->family);
        start(*c.family);
        si_.turretConfig = 2;
        si_.grabUnder = 1;
        si_.cameraBad[0] = {12, 34};
        si_.cameraBad[1] = {-1, -1};
        ASSERT_EQ(c.on(&si_), NO_ERROR) << print_.text();
        ASSERT_EQ(si_.nBadInfo, 1);
        ASSERT_NE(si_.badInfo, nullptr);
        const cb_bad_info_t *record = si_.badInfo;
        ASSERT_EQ(record->pixels.count, 1u);
        const auto *px = static_cast<const cb_pixel_t *>(record->pixels.data);
        EXPECT_EQ(px[0].x, 12);
        EXPECT_EQ(px[0].y, 34);
        EXPECT_EQ(c.off(&si_), NO_ERROR) << print_.text();
    }
}
