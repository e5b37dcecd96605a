// The boards' EEPROM identity read and written field by field and whole, in the boards' order, against
// the world's board models; the camera settings the board is told, the CUSTOM camera's refusals; the
// board's pending error and the board error codes of each family.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/si_enums.h"
#include "core/err.h"
#include "hw/serial_board/qb_eeprom.h"
#include "support/board_world.h"
#include "support/scratch.h"

using Lines = std::vector<std::string>;

namespace {

const char kBoard[] = "[board]\nserial = 70000\nsystem = 24\ncamera = 17\nlight = 2\ndate = 2312\n";

class Eeprom : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(boards.start()) << boards.error(); }

    BoardWorld boards{BoardWorld::kSpeed, kBoard};
    scratch::CapturePrint print;
};

struct Identity {
    int32_t system = -7, camera = -7, light = -7, board = -7, serial = -7;
    uint16_t date = 7;
    bool operator==(const Identity &) const = default;
};

int32_t read_all(sysInfo *si, Identity *id)
{
    return qb_read_eeprom(si, &id->system, &id->camera, &id->light, &id->board, &id->serial, &id->date);
}

}  // namespace

TEST_F(Eeprom, TheWholeIdentityIsReadInTheBoardsOrder)
{
    Identity id;
    ASSERT_EQ(read_all(boards.record(IB_VOVE), &id), NO_ERROR) << print.text();
    EXPECT_EQ(id, (Identity{24, 17, 2, IB_VOVE, 70000, 2312}));
    // system, camera, light, board, serial, date
    EXPECT_EQ(boards.sent(IB_VOVE), (Lines{bytes("02 11 11"), bytes("02 0D 0D"), bytes("02 0F 0F"), bytes("02 15 15"),
                                           bytes("02 0B 0B"), bytes("02 13 13")}));

    // A board that fails the first read leaves all six outputs as they were.
    Identity untouched;
    ASSERT_TRUE(boards.fault(IB_TRU, "drop"));
    EXPECT_EQ(read_all(boards.record(IB_TRU), &untouched), ERR_QB_RECV_TIMEOUT);
    EXPECT_EQ(untouched, Identity{});
    // One that fails the serial number keeps the four fields read before it.
    Identity part;
    ASSERT_TRUE(boards.fault(IB_TFX, "echo", 5, 1));
    EXPECT_EQ(read_all(boards.record(IB_TFX), &part), ERR_QB_RECV_FAILED);
    EXPECT_EQ(part, (Identity{24, 17, 2, IB_TFX, -7, 7}));
}

TEST_F(Eeprom, TheRecordsIdentityIsWrittenInTheBoardsOrder)
{
    sysInfo *hvt = boards.record(IB_HVT);
    hvt->systemType = SYSTEM_HVT;
    hvt->cameraType = 6;
    hvt->lightType = 1;
    hvt->systemSerial = 0x01020304;
    hvt->systemDate = 2401;
    ASSERT_EQ(qb_write_eeprom(hvt), NO_ERROR) << print.text();
    EXPECT_EQ(boards.sent(IB_HVT), (Lines{bytes("03 0D 04 11"), bytes("03 09 06 0F"), bytes("03 0B 01 0C"),
                                          bytes("03 11 03 14"), bytes("06 07 01 02 03 04 11"),
                                          bytes("04 0F 09 61 79")}));
    Identity id;
    ASSERT_EQ(read_all(hvt, &id), NO_ERROR);
    EXPECT_EQ(id, (Identity{SYSTEM_HVT, 6, 1, IB_HVT, 0x01020304, 2401}));

    // The fields one by one.
    ASSERT_EQ(qb_write_serialNo(hvt, 99), NO_ERROR);
    int32_t serial = 0;
    ASSERT_EQ(qb_read_serialNo(hvt, &serial), NO_ERROR);
    EXPECT_EQ(serial, 99);
    ASSERT_EQ(qb_write_instrBd(hvt, 300), NO_ERROR);
    int32_t board = 0;
    ASSERT_EQ(qb_read_instrBd(hvt, &board), NO_ERROR);
    EXPECT_EQ(board, 300 & 0xFF) << "one byte on the wire";
}

TEST_F(Eeprom, TheCustomCameraGoesByItsOwnCommand)
{
    sysInfo *vove = boards.record(IB_VOVE);
    for (int i = 0; i < 10; ++i)
        vove->cameraConfig[i] = uint8_t(i + 1);
    vove->cameraType = 6;
    EXPECT_EQ(qb_write_customCamera(vove), ERR_INVALID_PARAM);
    ASSERT_EQ(qb_write_cameraType(vove, 6), NO_ERROR);
    ASSERT_EQ(qb_write_cameraRes(vove, 0x0102), NO_ERROR);
    EXPECT_EQ(boards.sent(IB_VOVE), (Lines{bytes("03 0C 06 12"), bytes("03 2C 02 2E")}));

    vove->cameraType = CAMERA_CUSTOM;
    EXPECT_EQ(qb_write_cameraType(vove, 6), ERR_INVALID_PARAM);
    EXPECT_EQ(qb_write_cameraRes(vove, 1), ERR_INVALID_PARAM);
    EXPECT_TRUE(boards.sent(IB_VOVE).empty()) << "refused before anything is sent";
    // Bytes 2, 3, 4, 5, 6, 8, 7, 9 of the record, as "Camera Config" lists them on VOVE and TFX boards.
    ASSERT_EQ(qb_write_customCamera(vove), NO_ERROR);
    EXPECT_EQ(boards.sent(IB_VOVE), (Lines{bytes("0A 36 03 04 05 06 07 09 08 0A 6A")}));
    EXPECT_EQ(boards.state(IB_VOVE, "custom5"), 9);

    sysInfo *hvt = boards.record(IB_HVT);
    hvt->cameraType = CAMERA_CUSTOM;
    hvt->cameraConfig[0] = 1;
    hvt->cameraConfig[1] = 5;
    ASSERT_EQ(qb_write_customCamera(hvt), NO_ERROR);
    EXPECT_EQ(boards.sent(IB_HVT), (Lines{bytes("04 38 01 05 3E")}));

    sysInfo *tru = boards.record(IB_TRU);
    tru->cameraType = CAMERA_CUSTOM;
    EXPECT_EQ(qb_write_customCamera(tru), ERR_WRONG_INSTR_BOARD);
    EXPECT_EQ(qb_write_cameraRes(tru, 1), ERR_INVALID_PARAM) << "the camera is judged before the family";
    tru->cameraType = 6;
    EXPECT_EQ(qb_write_cameraRes(tru, 1), ERR_WRONG_INSTR_BOARD);
    EXPECT_TRUE(boards.sent(IB_TRU).empty());
}

TEST_F(Eeprom, ThePendingErrorAndItsText)
{
    ASSERT_TRUE(boards.set(IB_VOVE, "error", 23));
    uint8_t code = 0;
    ASSERT_EQ(qb_sysErr(boards.record(IB_VOVE), &code), NO_ERROR);
    EXPECT_EQ(code, 23);
    EXPECT_EQ(qb_board_error(code, IB_VOVE, 1), ERR_INVALID_PARAM);
    EXPECT_EQ(print.text(), "Error: Invalid ramp index\n");
    ASSERT_EQ(qb_sysErr(boards.record(IB_VOVE), &code), NO_ERROR);
    EXPECT_EQ(code, 0) << "reported once";
}

TEST(BoardError, EachFamilysTable)
{
    scratch::CapturePrint print;
    struct Case {
        uint8_t code;
        int32_t board;
        int32_t error;
        const char *printed;
    } cases[] = {
        {0, IB_VOVE, NO_ERROR, ""},
        {23, IB_VOVE, ERR_INVALID_PARAM, "Error: Invalid ramp index\n"},
        {23, IB_HVT, ERR_UNKNOWN, "Error: Unrecognized instrument board error 23\n"},
        {1, IB_VOVE, ERR_TURRET_TIMEOUT, "Error: Motor movement has timed out\n"},
        {1, IB_HVT, ERR_PZT_STACK_FAULT, "Error: PZT stack fault\n"},
        {13, IB_VOVE, ERR_HW_FAIL, "Error: LCA INIT* stuck hi\n"},
        {13, IB_HVT, ERR_HW_FAIL, "Error: LCA INIT* stuck low\n"},
        {20, IB_HVT, ERR_HW_FAIL, "Error: Attenuator in out position\n"},
        {21, IB_HVT, ERR_UNKNOWN, "Error: Unrecognized instrument board error 21\n"},
        {12, IB_TRU, ERR_HW_FAIL, "Error: LCA no done\n"},
        {13, IB_TRU, ERR_UNKNOWN, "Error: Unrecognized instrument board error 13\n"},
        {20, IB_TFX, ERR_INVALID_PARAM, "Error:  Invalid motor position\n"},
        {21, IB_TFX, ERR_UNKNOWN, "Error: Unrecognized instrument board error 21\n"},
        {24, IB_VOVE, ERR_UNKNOWN, "Error: Unrecognized instrument board error 24\n"},
        {10, IB_VOVE, ERR_INST_POWER, "Error: Over voltage +200 volt power supply\n"},
        {3, IB_DUNLIN, ERR_UNKNOWN, "Error: Unrecognized instrument board error 3\n"},
        // each family, one row for every library error its table gives
        {2, IB_VOVE, ERR_PZT_STACK_FAULT, "Error: PZT stack fault\n"},
        {3, IB_VOVE, ERR_PZT_GROUND_FAULT, "Error: PZT ground fault\n"},
        {2, IB_HVT, ERR_PZT_GROUND_FAULT, "Error: PZT ground fault\n"},
        {10, IB_HVT, ERR_INST_POWER, "Error: Under voltage +200 volt power supply\n"},
        {1, IB_TRU, ERR_INST_POWER, "Error: Over voltage +12 volt power supply\n"},
        {1, IB_TFX, ERR_TURRET_TIMEOUT, "Error: Motor movement has timed out\n"},
        {7, IB_TFX, ERR_INST_POWER, "Error: Under voltage -15 volt power supply\n"},
        {15, IB_TFX, ERR_HW_FAIL, "Error: Fatal turret hardware problem\n"},
    };
    for (const Case &c : cases) {
        print.clear();
        EXPECT_EQ(qb_board_error(c.code, c.board, 1), c.error) << int(c.code) << " " << c.board;
        EXPECT_EQ(print.text(), c.printed);
        print.clear();
        EXPECT_EQ(qb_board_error(c.code, c.board, 0), c.error);
        EXPECT_EQ(print.text(), "") << "nothing printed without the print flag";
    }
}
