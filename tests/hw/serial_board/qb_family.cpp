// The commands of one or two board families against the world's board models: the HVT and TRU
// boards' operator commands, the HVT board's mechanisms with their waits, encoder and triple PZT, the
// VOVE board's motors and checks, the PIFOC compensation readings and their "###" lines, and the
// readers of the reports the boards send on their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/si_enums.h"
#include "core/err.h"
#include "core/serial_port.h"
#include "hw/serial_board/qb_cmds.h"
#include "hw/serial_board/qb_family.h"
#include "hw/serial_board/qb_pifoc.h"
#include "hw/serial_board/ur_protocol.h"
#include "platform/clock.h"
#include "support/board_world.h"
#include "support/scratch.h"
#include "support/stop_when.h"

using Lines = std::vector<std::string>;

namespace {

class Family : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(boards.start()) << boards.error(); }

    BoardWorld boards{BoardWorld::kSpeed, "[board]\nmove_ms = 600\n"};
    scratch::CapturePrint print;
};

// Records the "###" lines the PIFOC diagnostic log is handed.
struct LogRecorder {
    static inline std::vector<std::string> lines;
    static int32_t log(sysInfo *, const char *text)
    {
        lines.emplace_back(text);
        return 0;
    }
    qb_pifoc_log_hooks_t saved = qb_pifoc_log_hooks;
    LogRecorder()
    {
        lines.clear();
        qb_pifoc_log_hooks.log = log;
    }
    ~LogRecorder() { qb_pifoc_log_hooks = saved; }
};

}  // namespace

TEST_F(Family, OperatorCommandsOfHvtAndTruBoards)
{
    sysInfo *hvt = boards.record(IB_HVT), *tru = boards.record(IB_TRU), *vove = boards.record(IB_VOVE);
    ASSERT_EQ(qb_wand_enable(hvt, 1), NO_ERROR);
    ASSERT_EQ(qb_motion_enable(tru, 2), NO_ERROR);
    ASSERT_EQ(qb_video_print(tru), NO_ERROR);
    ASSERT_TRUE(boards.set(IB_TRU, "motion", 4));
    ASSERT_TRUE(boards.set(IB_TRU, "align_view", 1));
    uint8_t motion = 0, mode = 0;
    ASSERT_EQ(qb_motion(tru, &motion), NO_ERROR);
    ASSERT_EQ(qb_av_mode(tru, &mode), NO_ERROR) << print.text();
    EXPECT_EQ(motion, 4);
    EXPECT_EQ(mode, 1);
    ASSERT_EQ(qb_shutterState(tru, 1), NO_ERROR);
    ASSERT_EQ(qb_shutterOutput(tru, 0x42), NO_ERROR);
    EXPECT_EQ(boards.sent(IB_HVT), (Lines{bytes("03 1F 01 20")}));
    EXPECT_EQ(boards.sent(IB_TRU), (Lines{bytes("03 1F 02 21"), bytes("02 1E 1E"), bytes("02 20 20"), bytes("02 21 21"),
                                          bytes("03 02 01 03"), bytes("03 2A 42 6C")}));
    EXPECT_EQ(boards.state(IB_TRU, "lock_pos"), 2);
    EXPECT_EQ(boards.state(IB_TRU, "shutter_code"), 0x42);

    // Elsewhere they do nothing and succeed; an HVT board has no shutter.
    motion = 9;
    EXPECT_EQ(qb_wand_enable(vove, 1), NO_ERROR);
    EXPECT_EQ(qb_motion(vove, &motion), NO_ERROR);
    EXPECT_EQ(qb_shutterState(hvt, 1), NO_ERROR);
    EXPECT_EQ(motion, 9);
    EXPECT_TRUE(boards.sent(IB_VOVE).empty() && boards.sent(IB_HVT).empty());
}

TEST_F(Family, TheHvtBoardsMechanismsWaitForTheirMovingFlag)
{
    sysInfo *hvt = boards.record(IB_HVT);
    hvt->instrBdSwVers = 13;
    // The board reports moving, moving, stopped: three polls 250 ms apart.
    ASSERT_TRUE(boards.set(IB_HVT, "av_polls", 2));
    int64_t start = pl_clock_ms();
    ASSERT_EQ(qb_change_align_view(hvt, 1, 1), NO_ERROR) << print.text();
    EXPECT_GE(pl_clock_ms() - start, 750);
    EXPECT_EQ(boards.sent(IB_HVT), (Lines{bytes("03 3B 01 3C"), bytes("02 3D 3D"), bytes("02 3D 3D"), bytes("02 3D 3D")}));
    EXPECT_EQ(print.text(), "") << "its report on arrival (600 ms) is passed over silently";
    uint8_t mode = 0;
    ASSERT_EQ(qb_av_mode(hvt, &mode), NO_ERROR);
    EXPECT_EQ(mode, 1);

    // Ring/spot: nothing without the RingSpot flag; nothing but a refusal on older board software.
    EXPECT_EQ(qb_change_ring_spot(hvt, 1, 1), NO_ERROR);
    hvt->instrBdSwVers = 12;
    hvt->ringSpot = 1;
    EXPECT_EQ(qb_change_ring_spot(hvt, 1, 1), ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(qb_change_align_view(hvt, 0, 0), ERR_NOT_IMPLEMENTED);
    uint8_t moving = 7;
    EXPECT_EQ(qb_ring_spot_moving(hvt, &moving), ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(moving, 0) << "cleared first";
    hvt->instrBdSwVers = 13;
    EXPECT_EQ(qb_change_ring_spot(hvt, 2, 0), ERR_INVALID_PARAM);
    EXPECT_EQ(boards.sent(IB_HVT), (Lines{bytes("02 27 27")}));
    ASSERT_EQ(qb_change_ring_spot(hvt, 1, 0), NO_ERROR);
    ASSERT_TRUE(boards.set(IB_HVT, "rs_polls", 1));
    ASSERT_EQ(qb_ring_spot_moving(hvt, &moving), NO_ERROR);
    EXPECT_EQ(moving, 1);
    ASSERT_EQ(qb_wand_mode2(hvt, &mode), NO_ERROR);
    EXPECT_EQ(boards.sent(IB_HVT), (Lines{bytes("03 3A 01 3B"), bytes("02 3E 3E"), bytes("02 3C 3C")}));

    // On other boards, nothing.
    sysInfo *tru = boards.record(IB_TRU);
    tru->instrBdSwVers = 13;
    EXPECT_EQ(qb_change_align_view(tru, 5, 1), NO_ERROR);
    EXPECT_TRUE(boards.sent(IB_TRU).empty());
}

// The wait ends after 501 polls: in time when the last of them sees the mechanism stopped.
TEST(FamilyWait, TheLastPollDecides)
{
    BoardWorld boards;   // a thousand polls, each answer within a time-out a busy machine meets
    ASSERT_TRUE(boards.start()) << boards.error();
    scratch::CapturePrint print;
    sysInfo *hvt = boards.record(IB_HVT);
    hvt->instrBdSwVers = 13;
    hvt->ringSpot = 1;
    ASSERT_TRUE(boards.set(IB_HVT, "av_polls", 500));
    EXPECT_EQ(qb_change_align_view(hvt, 1, 1), NO_ERROR) << "the 501st poll sees it stopped";
    EXPECT_EQ(boards.sent(IB_HVT).size(), 502u);
    ASSERT_TRUE(boards.set(IB_HVT, "rs_polls", 501));
    EXPECT_EQ(qb_change_ring_spot(hvt, 1, 1), ERR_RS_TIMEOUT);
    EXPECT_EQ(boards.sent(IB_HVT).size(), 502u);
}

TEST_F(Family, TheHvtBoardsEncoderTriplePztAndChecks)
{
    sysInfo *hvt = boards.record(IB_HVT);
    ASSERT_EQ(qb_ostrel_init(hvt), NO_ERROR);
    ASSERT_TRUE(boards.set(IB_HVT, "ostrel_init", 1));
    EXPECT_EQ(qb_ostrel_init(hvt), ERR_OSTREL_INIT);
    ASSERT_TRUE(boards.set(IB_HVT, "ostrel_position", -5));
    ASSERT_TRUE(boards.set(IB_HVT, "ostrel_error", 3));
    int32_t position = 0;
    uint8_t stable = 0, error = 0;
    ASSERT_EQ(qb_ostrel_read(hvt, &position, &stable, &error), NO_ERROR);
    EXPECT_EQ(position, -5);
    EXPECT_EQ(stable, 1);
    EXPECT_EQ(error, 3);

    ASSERT_TRUE(boards.set(IB_HVT, "triple_status", 6));
    uint8_t present = 0, status = 0, power = 0, slide = 9, diffuser = 9;
    ASSERT_EQ(qb_triple_pzt(hvt, &present), NO_ERROR);
    ASSERT_EQ(qb_triple_status(hvt, &status), NO_ERROR);
    ASSERT_EQ(qb_triple_reset(hvt), NO_ERROR);
    ASSERT_EQ(qb_triple_powerChk(hvt, &power), NO_ERROR);
    ASSERT_EQ(qb_radiusSlide(hvt, &slide), NO_ERROR);
    EXPECT_EQ(present, 1);
    EXPECT_EQ(status, 6);
    EXPECT_EQ(power, 1);
    EXPECT_EQ(slide, 0);
    EXPECT_EQ(boards.state(IB_HVT, "triple_status"), 0) << "the reset clears the trips";
    boards.forget();
    hvt->systemType = SYSTEM_RDX_HVT;
    EXPECT_EQ(qb_diffuserVolt(hvt, &diffuser), NO_ERROR);
    EXPECT_EQ(diffuser, 9);
    EXPECT_TRUE(boards.sent(IB_HVT).empty()) << "an RDX HVT has no diffuser check";
    hvt->systemType = SYSTEM_HVT;
    EXPECT_EQ(qb_diffuserVolt(hvt, &diffuser), NO_ERROR);
    EXPECT_EQ(boards.sent(IB_HVT), (Lines{bytes("02 33 33")}));

    sysInfo dunlin{};
    dunlin.instrBdType = IB_DUNLIN;
    EXPECT_EQ(qb_triple_pzt(&dunlin, &present), ERR_WRONG_INSTR_BOARD);
    EXPECT_EQ(qb_triple_pzt(boards.record(IB_TRU), &present), NO_ERROR);
}

TEST_F(Family, TheVoveBoardsMotorsAndChecks)
{
    sysInfo *vove = boards.record(IB_VOVE), *tfx = boards.record(IB_TFX);
    EXPECT_EQ(qb_motor(vove, 0, 0, 0), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(qb_motor(vove, 0, 0, 6), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(qb_motor(vove, 2, 0, 3), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(qb_zoompos_report(vove, 2), ERR_INVALID_PARAM);
    uint16_t position = 0;
    EXPECT_EQ(qb_read_motor(vove, 2, &position), ERR_INVALID_PARAM);
    EXPECT_TRUE(boards.sent(IB_VOVE).empty()) << "ranges are checked before anything is sent";
    EXPECT_EQ(qb_motor(tfx, 0, 0, 3), ERR_WRONG_INSTR_BOARD);

    ASSERT_EQ(qb_motor(vove, 1, 2, 3), NO_ERROR);
    ASSERT_EQ(qb_lczdrive_enable(vove, 1), NO_ERROR);
    ASSERT_EQ(qb_pzt_type(vove, QB1_PZT_TRIPLE), NO_ERROR);
    ASSERT_EQ(qb_pzt_disconnect(vove, 1), NO_ERROR);
    ASSERT_EQ(qb_pc_ramp_done(vove), NO_ERROR);
    ASSERT_EQ(qb_ramp_abort(vove), NO_ERROR);
    ASSERT_TRUE(boards.set(IB_VOVE, "expansion", 1));
    uint8_t expansion = 0;
    ASSERT_EQ(qb_expansion_bd(vove, &expansion), NO_ERROR);
    EXPECT_EQ(expansion, 1);
    EXPECT_EQ(boards.sent(IB_VOVE), (Lines{bytes("05 01 01 02 03 07"), bytes("03 34 01 35"), bytes("03 2D 02 2F"),
                                           bytes("03 28 01 29"), bytes("02 32 32"), bytes("02 24 24"),
                                           bytes("02 33 33")}));
    EXPECT_EQ(boards.state(IB_VOVE, "pzt_type"), QB1_PZT_TRIPLE);
    EXPECT_EQ(qb_ramp_abort(boards.record(IB_HVT)), NO_ERROR);
    EXPECT_EQ(qb_pc_ramp_done(tfx), ERR_WRONG_INSTR_BOARD);
    EXPECT_TRUE(boards.sent(IB_HVT).empty() && boards.sent(IB_TFX).empty());
}

TEST_F(Family, TheUpdateRateOfASlotWithoutARamp)
{
    EXPECT_EQ(qb_ramp_update_rate(boards.record(IB_VOVE), 4, 0xF000), ERR_INVALID_RAMP_INDEX);
    EXPECT_EQ(boards.sent(IB_VOVE), (Lines{bytes("05 35 04 F0 00 29")}));
    EXPECT_EQ(qb_ramp_update_rate(boards.record(IB_TFX), 4, 0xF000), ERR_INVALID_RAMP_INDEX);
    EXPECT_EQ(qb_ramp_update_rate(boards.record(IB_HVT), 4, 0xF000), ERR_WRONG_INSTR_BOARD);

    sysInfo *vove = boards.record(IB_VOVE);
    rr_ramp_hdr_t rh{};
    rh.rampID = 1;
    rh.nPoints = 1;
    const uint16_t point = 0;
    uint8_t status = 0;
    ASSERT_EQ(qb_ramp_load(vove, 4, &rh), NO_ERROR);
    ASSERT_EQ(qb_ramp_data(vove, 1, &point, &status), NO_ERROR);
    ASSERT_EQ(qb_ramp_complete(vove), NO_ERROR);
    EXPECT_EQ(qb_ramp_update_rate(vove, 4, 0xF000), NO_ERROR);
}

TEST_F(Family, PifocLevelAndResetGoByTheSystemType)
{
    sysInfo *hvt = boards.record(IB_HVT), *vove = boards.record(IB_VOVE), *tfx = boards.record(IB_TFX);
    hvt->systemType = SYSTEM_HVT;
    EXPECT_EQ(qb_pifoc_level(hvt, 1000), NO_ERROR);
    EXPECT_EQ(qb_pifoc_reset(hvt, 1, 2), NO_ERROR);
    EXPECT_TRUE(boards.sent(IB_HVT).empty());
    vove->systemType = SYSTEM_BOREL_VOVE;
    ASSERT_EQ(qb_pifoc_level(vove, 0x1234), NO_ERROR);
    ASSERT_EQ(qb_pifoc_reset(vove, 0x0102, 3), NO_ERROR);
    EXPECT_EQ(boards.sent(IB_VOVE), (Lines{bytes("04 2A 12 34 70"), bytes("05 2B 01 02 03 31")}));
    tfx->systemType = SYSTEM_TFX;
    ASSERT_EQ(qb_pifoc_level(tfx, 0x0100), NO_ERROR);
    EXPECT_EQ(boards.sent(IB_TFX), (Lines{bytes("04 25 01 00 26")}));
    EXPECT_EQ(boards.state(IB_TFX, "pifoc_level"), 0x0100);
}

TEST_F(Family, PifocCompensationReadingsAreScaledByTheBoardsShift)
{
    LogRecorder log;
    sysInfo *vove = boards.record(IB_VOVE);
    // ADC set-up ranges.
    EXPECT_EQ(qb_pifoc_adcSet(vove, 2, 0, 0, 0), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(qb_pifoc_adcSet(vove, 5, 4, 0, 0), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(qb_pifoc_adcSet(vove, 7, 3, 2, 0), ERR_PARAM_OUT_OF_RANGE);
    int32_t reading = 0;
    EXPECT_EQ(qb_pifoc_adcRead(vove, 2, &reading), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_TRUE(boards.sent(IB_VOVE).empty());

    // Channel 1: 0x00100000 with shift 2 is 0x00400000; channel 0 as read.
    ASSERT_TRUE(boards.set(IB_VOVE, "adc_data", 0x00100000));
    ASSERT_TRUE(boards.set(IB_VOVE, "adc_shift", 2));
    ASSERT_TRUE(boards.set(IB_VOVE, "adc_control", 0x00100000));
    ASSERT_EQ(qb_pifoc_adcRead(vove, PC_ADC_DATA, &reading), NO_ERROR);
    EXPECT_EQ(reading, 0x00400000);
    ASSERT_EQ(qb_pifoc_adcRead(vove, PC_ADC_CONTROL, &reading), NO_ERROR);
    EXPECT_EQ(reading, 0x00100000);
    EXPECT_EQ(boards.sent(IB_VOVE), (Lines{bytes("03 30 01 31"), bytes("03 30 00 30")}));

    // Out-of-range readings and a shift the scaling cannot take: their "###" line, printed and logged.
    struct Bad {
        const char *setting;
        double value;
        const char *line;
    } bad[] = {
        {"adc_data", double(int32_t(0x80000000u)), "### qb_pifoc_adcRead: invalid ADC value = 0x80000000\n"},
        {"adc_data", 0x007FFFFF, "### qb_pifoc_adcRead: invalid ADC value = 0x007fffff\n"},
        {"adc_data", double(int32_t(0xFF800000u)), "### qb_pifoc_adcRead: invalid ADC value = 0xff800000\n"},
        {"adc_shift", 5, "### qb_pifoc_adcRead: bad shift 5\n"},
    };
    for (const Bad &b : bad) {
        ASSERT_TRUE(boards.set(IB_VOVE, "adc_data", 1));
        ASSERT_TRUE(boards.set(IB_VOVE, b.setting, b.value)) << b.setting;
        print.clear();
        reading = 77;
        EXPECT_EQ(qb_pifoc_adcRead(vove, PC_ADC_DATA, &reading), ERR_PIFOC_COMP) << b.line;
        EXPECT_EQ(reading, 77);
        EXPECT_EQ(print.text(), b.line);
        ASSERT_FALSE(log.lines.empty());
        EXPECT_EQ(log.lines.back(), b.line);
    }
}

TEST_F(Family, PifocCompensation)
{
    LogRecorder log;
    sysInfo *vove = boards.record(IB_VOVE);
    const char *names[] = {"pc_min", "pc_max", "pc_first", "pc_mid", "pc_last"};
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(boards.set(IB_VOVE, names[i], 0x100 * (i + 1)));
    ASSERT_TRUE(boards.set(IB_VOVE, "pc_min_vsync", -2));
    ASSERT_TRUE(boards.set(IB_VOVE, "pc_max_vsync", 300));
    ASSERT_TRUE(boards.set(IB_VOVE, "pc_shift", 1));
    int32_t v[7] = {};
    auto comp = [&] { return qb_pifoc_comp(vove, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]); };
    ASSERT_EQ(comp(), NO_ERROR);
    EXPECT_EQ(std::vector<int32_t>(v, v + 7), (std::vector<int32_t>{0x800, 0x1000, 0x1800, 0x2000, 0x2800, -2, 300}));
    EXPECT_EQ(boards.sent(IB_VOVE), (Lines{bytes("02 2E 2E")}));

    ASSERT_TRUE(boards.set(IB_VOVE, "pc_first", double(int32_t(0xFF800000u))));
    EXPECT_EQ(comp(), ERR_PIFOC_COMP);
    EXPECT_EQ(print.text(), "### qb_pifoc_comp: bad first value 0xff800000\n");
    EXPECT_EQ(log.lines, (Lines{"### qb_pifoc_comp: bad first value 0xff800000\n"}));
    EXPECT_EQ(v[2], int32_t(0xFF800000u)) << "the outputs hold the raw values";
    EXPECT_EQ(v[0], 0x100);

    ASSERT_TRUE(boards.set(IB_VOVE, "pc_first", 0x300));
    ASSERT_TRUE(boards.set(IB_VOVE, "pc_shift", 6));
    print.clear();
    EXPECT_EQ(comp(), ERR_PIFOC_COMP);
    EXPECT_EQ(print.text(), "### qb_pifoc_comp: bad shift 6\n");

    // Until the PIFOC support fills the log's hook, the line is printed and the log reports itself
    // missing.
    qb_pifoc_log_hooks = log.saved;
    print.clear();
    EXPECT_EQ(comp(), ERR_PIFOC_COMP);
    EXPECT_EQ(print.text(), "### qb_pifoc_comp: bad shift 6\nxr_log_pifoc_diagnostic failed: ERR_NOT_IMPLEMENTED\n");
    EXPECT_EQ(qb_pifoc_comp(boards.record(IB_TFX), &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]),
              ERR_WRONG_INSTR_BOARD);
}

TEST_F(Family, PifocLeakageWaitsForTheFilterThenAveragesTenReads)
{
    sysInfo *vove = boards.record(IB_VOVE);
    ASSERT_TRUE(boards.set(IB_VOVE, "adc_data", 1001));
    ASSERT_TRUE(boards.set(IB_VOVE, "adc_shift", 4));
    int32_t leakage = 0;
    int64_t start = pl_clock_ms();
    ASSERT_EQ(qb_pifoc_leakage(vove, nullptr, &leakage), NO_ERROR) << print.text();
    EXPECT_GE(pl_clock_ms() - start, 360) << "625 x 9000 / 15625 ms";
    EXPECT_EQ(leakage, 1001);
    Lines expected{bytes("07 2F 01 02 01 02 71 A6"), bytes("03 30 01 31"), bytes("07 2F 00 02 01 02 71 A5")};
    for (int i = 0; i < 10; ++i)
        expected.push_back(bytes("03 30 01 31"));
    EXPECT_EQ(boards.sent(IB_VOVE), expected);

    rr_ramp_hdr_t rh{};
    rh.compGain = 3;
    rh.compFilter = 100;
    ASSERT_EQ(qb_pifoc_leakage(vove, &rh, &leakage), NO_ERROR);
    EXPECT_EQ(boards.sent(IB_VOVE).front(), bytes("07 2F 01 03 01 00 64 98"));
    EXPECT_EQ(qb_pifoc_leakage(boards.record(IB_TRU), nullptr, &leakage), ERR_WRONG_INSTR_BOARD);

    // The user's stop ends the settle (here of a header's filter beyond the 16 bits the board is
    // sent): nothing is read after it.
    rh.compFilter = 65536 + 625;
    boards.forget();
    {
        StopWhen stop([] { return true; });
        EXPECT_EQ(qb_pifoc_leakage(vove, &rh, &leakage), ERR_WEXHAVEN_ABORTED);
    }
    EXPECT_EQ(boards.sent(IB_VOVE), (Lines{bytes("07 2F 01 03 01 02 71 A7")}));
    rh.compFilter = 100;

    rh.nBuckets = 5;
    rh.cameraInterlace = 1;
    vove->grabSkip = 2;
    ASSERT_EQ(qb_pifoc_compLoad(vove, 6, &rh), NO_ERROR);
    EXPECT_EQ(boards.sent(IB_VOVE), (Lines{bytes("0A 31 06 03 01 02 00 64 00 05 A6")}));
}

TEST_F(Family, ReportReadersTakeTheBoardsReports)
{
    sysInfo *hvt = boards.record(IB_HVT), *tru = boards.record(IB_TRU), *vove = boards.record(IB_VOVE);
    int32_t kind = -1;
    uint8_t data = 0;
    ASSERT_TRUE(boards.set(IB_HVT, "key", 8));
    ASSERT_EQ(qb_read_event(hvt, &kind, &data), NO_ERROR);
    EXPECT_EQ(kind, QB_EVENT_FKEY);
    EXPECT_EQ(data, 8);
    ASSERT_TRUE(boards.set(IB_HVT, "ring_spot", 1));
    ASSERT_EQ(qb_read_event(hvt, &kind, &data), NO_ERROR);
    EXPECT_EQ(kind, QB_EVENT_RING_SPOT);
    // A key the board never sends: its kind and data are stored, the read fails.
    ASSERT_TRUE(boards.set(IB_HVT, "key", 3));
    EXPECT_EQ(qb_read_event(hvt, &kind, &data), ERR_QB_RECV_FAILED);
    EXPECT_EQ(kind, QB_EVENT_FKEY);
    EXPECT_EQ(data, 3);

    ASSERT_TRUE(boards.set(IB_TRU, "key", 108));
    ASSERT_EQ(qb_tru_read_event(tru, &kind, &data), NO_ERROR);
    EXPECT_EQ(kind, QB_EVENT_TRU_FKEY);
    EXPECT_EQ(data, 108);
    ASSERT_TRUE(boards.set(IB_TRU, "align_view", 0));
    int32_t any = -1;
    ASSERT_EQ(qb_read_unsolicited(tru, &any), NO_ERROR);
    EXPECT_EQ(any, 0);
    EXPECT_EQ(qb_tru_read_event(hvt, &kind, &data), ERR_WRONG_INSTR_BOARD);
    EXPECT_EQ(qb_read_event(tru, &kind, &data), ERR_WRONG_INSTR_BOARD);

    // A VOVE board's motor reports its position once its reports are on; positions count from 0.
    ASSERT_EQ(qb_turretpos_report(vove, 1), NO_ERROR);
    ASSERT_EQ(qb_motor(vove, 1, 0, 4), NO_ERROR);
    int32_t position = -1;
    ASSERT_EQ(qb_read_pos_report(vove, &kind, &position), NO_ERROR);
    EXPECT_EQ(kind, QB_EVENT_TURRET);
    EXPECT_EQ(position, 3);
    EXPECT_EQ(qb_read_pos_report(hvt, &kind, &position), ERR_WRONG_INSTR_BOARD);

    // A frame with a bad checksum where a report was awaited is a failed read.
    ASSERT_TRUE(boards.fault(IB_TRU, "checksum"));
    const std::string video = "\x02\x1E\x1E";
    int32_t written = 0;
    ASSERT_EQ(sio_send_data(tru->instrHandle, video.data(), 3, &written), 0);
    any = -1;
    EXPECT_EQ(qb_read_unsolicited(tru, &any), ERR_QB_RECV_FAILED);
    EXPECT_EQ(any, -1);
}
