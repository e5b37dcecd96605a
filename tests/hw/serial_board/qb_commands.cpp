// The commands the four board families share, against the world's board models: what each family
// sends for each operation and what it makes of the answer, the ranges refused before anything is
// sent, the ramp slot request, and the ramp transfer and slot reconciliation of the ramp code run on
// the boards themselves.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "config/si_enums.h"
#include "core/dirs.h"
#include "core/err.h"
#include "hw/serial_board/qb_cmds.h"
#include "instrument/ramps/ramp_records.h"
#include "instrument/ramps/rr_registry.h"
#include "instrument/ramps/rr_slots.h"
#include "instrument/ramps/rr_transfer.h"
#include "support/board_world.h"
#include "support/ramp_fixture.h"
#include "support/scratch.h"

using Lines = std::vector<std::string>;

namespace {

class Commands : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(boards.start()) << boards.error(); }

    BoardWorld boards;
    scratch::CapturePrint print;
};

// One operation on one family: what goes out on the line, the status, and the result it gives.
struct Row {
    int32_t board;
    const char *what;
    std::function<int32_t(sysInfo *, int64_t *)> run;
    Lines sent;
    int32_t status;
    int64_t result;
};

int32_t byte_op(int32_t (*op)(sysInfo *, uint8_t *), sysInfo *si, int64_t *out)
{
    uint8_t v = 0;
    int32_t s = op(si, &v);
    *out = v;
    return s;
}

}  // namespace

TEST_F(Commands, EachFamilySendsItsFrameAndReadsItsAnswer)
{
    ASSERT_TRUE(boards.set(IB_VOVE, "io4096", 0xAB));
    ASSERT_TRUE(boards.set(IB_HVT, "power_check", 4));
    ASSERT_TRUE(boards.set(IB_TRU, "adc_p15", 223));
    const Row rows[] = {
        {IB_VOVE, "write_llc 0", [](sysInfo *si, int64_t *) { return qb_write_llc(si, 0); }, {bytes("04 05 0F FF 13")}, 0, 0},
        {IB_VOVE, "write_llc 4096", [](sysInfo *si, int64_t *) { return qb_write_llc(si, 4096); }, {}, ERR_PARAM_OUT_OF_RANGE, 0},
        {IB_VOVE, "read_llc", [](sysInfo *si, int64_t *r) { uint16_t l = 7; int32_t s = qb_read_llc(si, &l); *r = l; return s; },
         {bytes("02 06 06")}, 0, 0},
        {IB_HVT, "write_llc 159", [](sysInfo *si, int64_t *) { return qb_write_llc(si, 159); }, {bytes("03 03 9F A2")}, 0, 0},
        {IB_HVT, "write_llc 160", [](sysInfo *si, int64_t *) { return qb_write_llc(si, 160); }, {}, ERR_PARAM_OUT_OF_RANGE, 0},
        {IB_HVT, "read_llc", [](sysInfo *si, int64_t *r) { uint16_t l = 7; int32_t s = qb_read_llc(si, &l); *r = l; return s; },
         {bytes("02 04 04")}, 0, 159},
        {IB_TRU, "write_llc 255", [](sysInfo *si, int64_t *) { return qb_write_llc(si, 255); }, {bytes("03 03 FF 02")}, 0, 0},
        {IB_TRU, "write_llc 256", [](sysInfo *si, int64_t *) { return qb_write_llc(si, 256); }, {}, ERR_PARAM_OUT_OF_RANGE, 0},
        {IB_TFX, "write_llc 3685", [](sysInfo *si, int64_t *) { return qb_write_llc(si, 3685); }, {bytes("04 03 00 00 03")}, 0, 0},
        {IB_TFX, "write_llc 3686", [](sysInfo *si, int64_t *) { return qb_write_llc(si, 3686); }, {}, ERR_PARAM_OUT_OF_RANGE, 0},
        {IB_TFX, "read_llc", [](sysInfo *si, int64_t *r) { uint16_t l = 7; int32_t s = qb_read_llc(si, &l); *r = l; return s; },
         {bytes("02 04 04")}, 0, 3685},
        {IB_TRU, "write_pzts", [](sysInfo *si, int64_t *) { return qb_write_pzts(si, 0x1234, 5, 6); },
         {bytes("04 01 12 34 47")}, 0, 0},
        {IB_HVT, "write_pzts", [](sysInfo *si, int64_t *) { return qb_write_pzts(si, 0x1234, 5, 6); },
         {bytes("08 01 12 34 00 05 00 06 52")}, 0, 0},
        {IB_TFX, "write_pzts", [](sysInfo *si, int64_t *) { return qb_write_pzts(si, 1, 2, 3); }, {}, ERR_WRONG_INSTR_BOARD, 0},
        {IB_VOVE, "read_io 4096", [](sysInfo *si, int64_t *r) { uint8_t v = 0; int32_t s = qb_read_io(si, 4096, &v); *r = v; return s; },
         {bytes("04 1D 10 00 2D")}, 0, 171},
        {IB_VOVE, "read_io 0x1800", [](sysInfo *si, int64_t *) { uint8_t v = 0; return qb_read_io(si, 0x1800, &v); },
         {}, ERR_PARAM_OUT_OF_RANGE, 0},
        {IB_TRU, "read_io 0x17FF", [](sysInfo *si, int64_t *r) { uint8_t v = 9; int32_t s = qb_read_io(si, 0x17FF, &v); *r = v; return s; },
         {bytes("04 28 17 FF 3E")}, 0, 0},
        {IB_HVT, "write_io", [](sysInfo *si, int64_t *) { return qb_write_io(si, 0x1001, 0x5A); }, {bytes("05 35 10 01 5A A0")}, 0, 0},
        {IB_HVT, "write_io 0x0FFF", [](sysInfo *si, int64_t *) { return qb_write_io(si, 0x0FFF, 1); }, {}, ERR_PARAM_OUT_OF_RANGE, 0},
        {IB_VOVE, "pzt_power", [](sysInfo *si, int64_t *) { return qb_pzt_power(si, 1); }, {bytes("03 04 01 05")}, 0, 0},
        {IB_TRU, "pzt_power", [](sysInfo *si, int64_t *) { return qb_pzt_power(si, 1); }, {}, ERR_WRONG_INSTR_BOARD, 0},
        {IB_TFX, "pzt_power", [](sysInfo *si, int64_t *) { return qb_pzt_power(si, 1); }, {}, ERR_WRONG_INSTR_BOARD, 0},
        {IB_HVT, "powerChk", [](sysInfo *si, int64_t *r) { return byte_op(qb_powerChk, si, r); }, {bytes("02 31 31")}, 0, 4},
        {IB_TRU, "read_adc_p15", [](sysInfo *si, int64_t *r) { return byte_op(qb_read_adc_p15, si, r); }, {bytes("02 13 13")}, 0, 223},
        {IB_TRU, "read_adc_p200", [](sysInfo *si, int64_t *r) { return byte_op(qb_read_adc_p200, si, r); }, {}, ERR_WRONG_INSTR_BOARD, 0},
        {IB_TFX, "pztChk", [](sysInfo *si, int64_t *r) { return byte_op(qb_pztChk, si, r); }, {}, ERR_WRONG_INSTR_BOARD, 0},
        {IB_VOVE, "pztChk", [](sysInfo *si, int64_t *r) { return byte_op(qb_pztChk, si, r); }, {bytes("02 1B 1B")}, 0, 0},
        {IB_TFX, "read_sw_version", [](sysInfo *si, int64_t *r) { return byte_op(qb_read_sw_version, si, r); },
         {bytes("02 1B 1B")}, 0, 13},
        {IB_TFX, "reset_uart", [](sysInfo *si, int64_t *) { return qb_reset_uart(si); }, {bytes("02 18 18")}, 0, 0},
        {IB_TRU, "write_rampDAC", [](sysInfo *si, int64_t *) { return qb_write_rampDAC(si, 0x0800); }, {bytes("04 1A 08 00 22")}, 0, 0},
        {IB_VOVE, "write_llcMode", [](sysInfo *si, int64_t *) { return qb_write_llcMode(si, 2, 300); },
         {bytes("05 07 02 01 2C 36")}, 0, 0},
        {IB_HVT, "write_llcMode", [](sysInfo *si, int64_t *) { return qb_write_llcMode(si, 1, 80); }, {bytes("04 05 01 50 56")}, 0, 0},
        {IB_HVT, "read_llcMode", [](sysInfo *si, int64_t *r) { int32_t m = 0; int32_t s = qb_read_llcMode(si, &m); *r = m; return s; },
         {bytes("02 06 06")}, 0, 1},
        {IB_TRU, "write_llcMode", [](sysInfo *si, int64_t *) { return qb_write_llcMode(si, 1, 80); }, {}, ERR_WRONG_INSTR_BOARD, 0},
        {IB_TRU, "llc_stable", [](sysInfo *si, int64_t *r) { return byte_op(qb_llc_stable, si, r); }, {bytes("02 1C 1C")}, 0, 1},
        {IB_TFX, "llc_stable", [](sysInfo *si, int64_t *r) { uint8_t v = 5; int32_t s = qb_llc_stable(si, &v); *r = v; return s; },
         {}, 0, 5},
        {IB_VOVE, "ramp_idle", [](sysInfo *si, int64_t *r) { return byte_op(qb_ramp_idle, si, r); }, {bytes("02 26 26")}, 0, 1},
        {IB_TFX, "ramp_delete 11", [](sysInfo *si, int64_t *) { return qb_ramp_delete(si, 11); }, {bytes("03 21 0B 2C")}, 0, 0},
        {IB_TFX, "ramp_delete 12", [](sysInfo *si, int64_t *) { return qb_ramp_delete(si, 12); },
         {bytes("03 21 0C 2D"), bytes("03 21 0C 2D"), bytes("03 21 0C 2D")}, ERR_QB_RECV_FAILED, 0},
        {IB_HVT, "triple_ramp", [](sysInfo *si, int64_t *) { return qb_triple_ramp(si, 1, 2, 3); },
         {bytes("08 2C 00 01 00 02 00 03 32")}, 0, 0},
        {IB_TRU, "triple_ramp", [](sysInfo *si, int64_t *) { return qb_triple_ramp(si, 1, 2, 3); }, {}, 0, 0},
    };
    for (const Row &r : rows) {
        sysInfo *si = boards.record(r.board);
        int64_t result = 0;
        EXPECT_EQ(r.run(si, &result), r.status) << r.what << " on " << BoardWorld::device(r.board) << "\n" << print.text();
        EXPECT_EQ(boards.sent(r.board), r.sent) << r.what;
        EXPECT_EQ(result, r.result) << r.what;
    }
    EXPECT_EQ(boards.state(IB_HVT, "io4097"), 0x5A);
    EXPECT_EQ(boards.state(IB_TRU, "gain0"), 0x1234);
    EXPECT_EQ(boards.state(IB_HVT, "triple_gain2"), 3);
}

TEST_F(Commands, AnOperationOffTheSerialBoardsSendsNothing)
{
    sysInfo dunlin{};
    dunlin.instrBdType = IB_DUNLIN;
    uint8_t byte = 0;
    uint16_t word = 0;
    EXPECT_FALSE(qb_board_is_serial(&dunlin));
    EXPECT_FALSE(qb_board_is_serial(nullptr));
    EXPECT_EQ(qb_write_llc(&dunlin, 1), ERR_WRONG_INSTR_BOARD);
    EXPECT_EQ(qb_read_llc(&dunlin, &word), ERR_WRONG_INSTR_BOARD);
    EXPECT_EQ(qb_ramp_idle(&dunlin, &byte), ERR_WRONG_INSTR_BOARD);
    EXPECT_EQ(qb_llc_stable(&dunlin, &byte), ERR_WRONG_INSTR_BOARD);
    EXPECT_EQ(qb_triple_ramp(&dunlin, 1, 2, 3), ERR_WRONG_INSTR_BOARD);
}

TEST_F(Commands, RampDataCarriesItsCountAndTwoChecksums)
{
    sysInfo *vove = boards.record(IB_VOVE);
    rr_ramp_hdr_t rh{};
    rh.rampID = 3;
    rh.polar = 'a';
    rh.nPoints = 1;
    rh.offset = 0x8000;
    rh.trigStartAddr = 0;
    rh.trigEndAddr = 1;
    rh.updateRate = 0xF060;
    ASSERT_EQ(qb_ramp_load(vove, 2, &rh), NO_ERROR);
    const uint16_t point = 0x1234;
    uint8_t status = 9;
    ASSERT_EQ(qb_ramp_data(vove, 1, &point, &status), NO_ERROR);
    EXPECT_EQ(status, 0) << "the reply's first data byte";
    ASSERT_EQ(qb_ramp_complete(vove), NO_ERROR);
    EXPECT_EQ(boards.sent(IB_VOVE), (Lines{bytes("0F 20 02 03 61 00 01 80 00 00 00 00 01 F0 60 58"),
                                           bytes("04 22 00 01 23 12 34 46"), bytes("02 23 23")}));
    EXPECT_EQ(boards.state(IB_VOVE, "slot2_id"), 3);

    // A block larger than a frame holds, or a negative count, is refused before anything is sent.
    std::vector<uint16_t> many(513, 1);
    status = 9;
    EXPECT_EQ(qb_ramp_data(vove, 513, many.data(), &status), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(qb_ramp_data(vove, -1, many.data(), &status), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(status, 9);
    EXPECT_TRUE(boards.sent(IB_VOVE).empty());
}

TEST_F(Commands, TheSlotRequestGivesEachFamilysSlots)
{
    uint8_t ids[QB_RAMP_SLOTS];
    ASSERT_EQ(qb_ramp_request(boards.record(IB_VOVE), ids), NO_ERROR);
    EXPECT_EQ(std::vector<uint8_t>(ids, ids + 12), std::vector<uint8_t>(12, 255));
    EXPECT_EQ(boards.sent(IB_VOVE), (Lines{bytes("02 09 09")}));

    // A failed request leaves twelve bytes of 0xFF.
    std::memset(ids, 0, sizeof ids);
    ASSERT_TRUE(boards.fault(IB_TRU, "echo"));
    EXPECT_EQ(qb_ramp_request(boards.record(IB_TRU), ids), ERR_QB_RECV_FAILED);
    EXPECT_EQ(std::vector<uint8_t>(ids, ids + 12), std::vector<uint8_t>(12, 255));
}

// The ramp code's transfer to an HVT board, in blocks of 512 points, and its selection of the slot.
TEST_F(Commands, TheRampTransferLoadsTheBoardsSlot)
{
    sysInfo *hvt = boards.record(IB_HVT);
    std::vector<uint16_t> points(1100);
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = uint16_t(i);
    rr_ramp_hdr_t rh{};
    rh.rampID = 3;
    rh.nPoints = 1100;
    rh.updateRate = 4;
    ASSERT_EQ(rr_download_ramp(hvt, 2, &rh, points.data()), NO_ERROR) << print.text();
    Lines sent = boards.sent(IB_HVT);
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(boards.state(IB_HVT, "slot2_id"), 3);
    EXPECT_EQ(boards.state(IB_HVT, "slot2_points"), 1100);
    ASSERT_EQ(rr_select_board_ramp(hvt, 2), NO_ERROR);
    EXPECT_EQ(boards.sent(IB_HVT), (Lines{bytes("02 30 30"), bytes("03 1A 02 1C")}));
    EXPECT_EQ(boards.state(IB_HVT, "ramp_slot"), 2);

    // A block the board refuses three times (a refused frame is sent again: the board took nothing)
    // fails the load, and the ramp is loaded anew into the emptied slot.
    ASSERT_TRUE(boards.fault(IB_HVT, "nak", 3, 3));
    ASSERT_EQ(rr_download_ramp(hvt, 1, &rh, points.data()), NO_ERROR);
    EXPECT_EQ(boards.sent(IB_HVT).size(), 14u)
        << "load, 512, 3 x 512 refused, 3 x complete refused (points missing), delete, load, 512, 512, 76, complete";
    EXPECT_EQ(boards.state(IB_HVT, "slot1_points"), 1100);

    // A block that fails in the second load too ends the download: the slot is deleted.
    ASSERT_TRUE(boards.fault(IB_HVT, "nak", 3, 3));
    ASSERT_TRUE(boards.fault(IB_HVT, "nak", 12, 3));
    EXPECT_EQ(rr_download_ramp(hvt, 3, &rh, points.data()), ERR_QB_RECV_FAILED);
    Lines last = boards.sent(IB_HVT);
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last.back(), bytes("03 2F 03 32")) << "the slot deleted";
    EXPECT_EQ(boards.state(IB_HVT, "slot3_id"), 255);
}

// The board's own slot IDs decide which of them the ramp list keeps, as the registry asks them.
TEST_F(Commands, KeepingTheBoardsLoadedRamps)
{
    constexpr int32_t kPzt = 7;
    scratch::Dir dir;
    scratch::Env ramps{"WX_RAMPS_DIR", dir.path()};
    scratch::Env keep{RR_KEEP_LOADED_VAR, ""};
    u_dirs_forget();
    sysInfo *hvt = boards.record(IB_HVT);
    hvt->exists = 1;
    hvt->systemType = SYSTEM_HVT;
    hvt->systemSerial = kPzt;
    rampfix::write(dir / "a.p7", rampfix::pmi(5, kPzt));
    rampfix::write(dir / "b.p7", rampfix::pmi(7, kPzt));
    rampfix::write(dir / "c.p7", rampfix::pmi(13, kPzt, 0.125f));
    // The board holds IDs 9, 3 and 1 in slots 0, 1 and 3.
    const uint16_t point = 0;
    for (auto [slot, id] : {std::pair{0, 9}, std::pair{1, 3}, std::pair{3, 1}}) {
        rr_ramp_hdr_t rh{};
        rh.rampID = id;
        rh.nPoints = 1;
        uint8_t status = 0;
        ASSERT_EQ(qb_ramp_load(hvt, uint8_t(slot), &rh), NO_ERROR);
        ASSERT_EQ(qb_ramp_data(hvt, 1, &point, &status), NO_ERROR);
        ASSERT_EQ(qb_ramp_complete(hvt), NO_ERROR);
    }
    boards.forget();
    ASSERT_EQ(rr_get_ramp_info(hvt), NO_ERROR) << print.text();
    EXPECT_EQ(boards.sent(IB_HVT), (Lines{bytes("02 1B 1B"), bytes("03 2F 00 2F")})) << "the request, slot 0 deleted";
    EXPECT_EQ(boards.state(IB_HVT, "slot0_id"), 255);
    EXPECT_EQ(boards.state(IB_HVT, "slot1_id"), 3);
    EXPECT_EQ(std::vector<int>(hvt->loadedRamps, hvt->loadedRamps + 5), (std::vector<int>{255, 3, 255, 1, 255}));
    rr_free_ramp_list(hvt);
    u_dirs_forget();
}
