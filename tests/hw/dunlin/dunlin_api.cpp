// The Dunlin API against the board double: board checks, the system variants without the board's
// optics, the light-level back ends, messages and the library codes of layer failures.
#include "hw/dunlin/dunlin_api.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/serial_port.h"
#include "hw/dunlin/dunlin_regs.h"
#include "platform/clock.h"
#include "support/dunlin_board_double.h"
#include "support/pty_peer.h"
#include "support/scratch.h"

namespace {

// Each test starts with the layer up through dunlin_power_up and an empty access log. A test that
// needs the layer down, or started with another record, calls dunlinHwDone first and goes on from
// there.
class DunlinApi : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Twenty polls of 250 ms would make a timed-out zoom move last 5 s. At this scale it takes
        // about 5 ms of real time, and TearDown sets the scale back for the tests that follow.
        pl_set_time_scale(1000.0);  // zoom polls
        si.instrBdType = IB_DUNLIN;
        si.systemType = SYSTEM_DUNLIN;
        si.llcInstrType = 3;
        si.llcInstrHandle = -1;
        // The register layer names a failed start-up step on stdout, while other messages reach
        // the print capture. Both have to be watched, and a good start-up leaves stdout empty.
        testing::internal::CaptureStdout();
        ASSERT_EQ(dunlin_power_up(&si), NO_ERROR);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // The start-up itself writes registers. Without this, the checks for an empty log or for
        // exact writes would count them too.
        board.clear_log();
    }
    void TearDown() override
    {
        // The injected failure has to go first, or the shut-down writes would fail as well and
        // print their own lines.
        board.fail = nullptr;
        // The layer is shut down directly and not through dunlin_power_down, which does nothing
        // when the record names another board, as some tests leave it.
        dunlinHwDone();
        pl_set_time_scale(1.0);
    }

    DunlinBoardDouble board;
    scratch::CapturePrint print;
    sysInfo si{};
};

// Every operation that takes the record, called with it.
std::vector<std::pair<const char *, std::function<int32_t(sysInfo *)>>> record_operations()
{
    // The lambdas below capture nothing and run after this function has returned, so what they
    // point to must be static.
    static uint32_t u = 0;
    static int32_t i = 0;
    static uint16_t points[1] = {0};
    // The arguments are ones the operations accept, so that a refusal comes from the board type or
    // the missing start-up and not from a range check. Note that dunlin_ramp_load takes the rate
    // before the point count, while dunlinRampLoad takes the count before the rate.
    return {
        {"dunlin_fault_check", [](sysInfo *s) { return dunlin_fault_check(s); }},
        {"dunlin_power_up", [](sysInfo *s) { return dunlin_power_up(s); }},
        {"dunlin_change_zoom", [](sysInfo *s) { return dunlin_change_zoom(s, 1); }},
        {"dunlin_read_zoom", [](sysInfo *s) { return dunlin_read_zoom(s, &u); }},
        {"dunlin_zoom_check", [](sysInfo *s) { return dunlin_zoom_check(s, &u); }},
        {"dunlin_zoom_fault_reset", [](sysInfo *s) { return dunlin_zoom_fault_reset(s); }},
        {"dunlin_ramp_load", [](sysInfo *s) { return dunlin_ramp_load(s, 0, 4095, 1, 1, points); }},
        {"dunlin_ramp_start", [](sysInfo *s) { return dunlin_ramp_start(s, 0); }},
        {"dunlin_pzt_power", [](sysInfo *s) { return dunlin_pzt_power(s, 1); }},
        {"dunlin_write_pzt", [](sysInfo *s) { return dunlin_write_pzt(s, 0); }},
        {"dunlin_read_pzt", [](sysInfo *s) { return dunlin_read_pzt(s, &i); }},
        {"dunlin_write_llc", [](sysInfo *s) { return dunlin_write_llc(s, 10); }},
        {"dunlin_read_llc", [](sysInfo *s) { return dunlin_read_llc(s, &u); }},
        {"dunlin_write_llc_range", [](sysInfo *s) { return dunlin_write_llc_range(s, 1); }},
        {"dunlin_change_shutter", [](sysInfo *s) { return dunlin_change_shutter(s, 1); }},
        {"dunlin_read_shutter", [](sysInfo *s) { return dunlin_read_shutter(s, &u); }},
        {"dunlin_read_coherence_mode", [](sysInfo *s) { return dunlin_read_coherence_mode(s, &u); }},
        {"dunlin_read_surface_filter", [](sysInfo *s) { return dunlin_read_surface_filter(s, &u); }},
        {"dunlin_set_llc_level", [](sysInfo *s) { return dunlin_set_llc_level(s, 10); }},
    };
}

// The board type is checked ahead of everything else, in the start-up calls too. The layer is up
// here, so a missing check would show as an access in the board's log.
TEST_F(DunlinApi, OtherBoardsAreRefusedWithoutTouchingTheBoard)
{
    for (int32_t other : {int32_t(IB_NONE), int32_t(IB_VOVE), int32_t(IB_TRU), int32_t(IB_CAN)}) {
        si.instrBdType = other;
        for (auto &[name, op] : record_operations())
            EXPECT_EQ(op(&si), ERR_WRONG_INSTR_BOARD) << name << " on board " << other;
    }
    // The record still names IB_CAN from the last turn of the loop. Starting from 0 shows that
    // even a refused read writes the unknown position 0xFFFFFFFF to its output.
    uint32_t position = 0;
    EXPECT_EQ(dunlin_read_zoom(&si, &position), ERR_WRONG_INSTR_BOARD);
    EXPECT_EQ(position, 0xFFFFFFFFu);
    dunlin_power_down(&si);
    EXPECT_TRUE(dunlinIsInit()) << "power-down of another board leaves the Dunlin layer alone";
    EXPECT_TRUE(board.log.empty());
    EXPECT_EQ(print.text(), "");
}

// With the right board type but the layer down, the operations must name themselves in the message
// and leave the board alone.
TEST_F(DunlinApi, BeforeStartUpEveryOperationSaysTheBoardIsNotInitialised)
{
    dunlinHwDone();
    board.clear_log();
    std::vector<std::pair<const char *, std::function<int32_t()>>> ops;
    for (auto &[name, op] : record_operations()) {
        // These two are left out because they start the layer themselves: run here, they would
        // bring it up and the operations after them would no longer be refused.
        if (std::string(name) != "dunlin_fault_check" && std::string(name) != "dunlin_power_up") {
            // The copy is needed twice over: a structured binding cannot be captured portably
            // before C++20, and the list it refers to is gone when the loop ends, before the calls
            // are made.
            auto call = op;
            ops.push_back({name, [this, call] { return call(&si); }});
        }
    }
    uint32_t u = 0;
    uint8_t b = 0;
    int32_t i = 0;
    // The operations from here on take no record, so the missing start-up is their one ground for
    // refusal.
    ops.push_back({"dunlin_read_eeprom", [&] { return dunlin_read_eeprom(&i, &i, &i); }});
    ops.push_back({"dunlin_instr_power_check", [&] { return dunlin_instr_power_check(&u); }});
    ops.push_back({"dunlin_ramp_idle", [&] { return dunlin_ramp_idle(&b); }});
    ops.push_back({"dunlin_pzt_fault_check", [&] { return dunlin_pzt_fault_check(&u); }});
    ops.push_back({"dunlin_pzt_fault_reset", [&] { return dunlin_pzt_fault_reset(); }});
    ops.push_back({"dunlin_read_pzt_power", [&] { return dunlin_read_pzt_power(&b); }});
    for (auto &[name, op] : ops) {
        print.clear();
        // dunlin_ramp_load answers a failure of the layer with its own code, also for a bad slot
        // or too many points. The others give the general hardware failure.
        int32_t expected = std::string(name) == "dunlin_ramp_load" ? ERR_RAMP_LOAD : ERR_HW_FAIL;
        EXPECT_EQ(op(), expected) << name;
        EXPECT_NE(print.text().find(std::string(name) + ": Dunlin board not initialised\n"), std::string::npos)
            << name << " printed: " << print.text();
    }
    EXPECT_TRUE(board.log.empty());
}

TEST_F(DunlinApi, StartUpAndShutDown)
{
    dunlinHwDone();
    // Without a board the start-up names the failed step and reports a hardware failure.
    board.fail = [](const DunlinBoardDouble::Access &) { return 5; };
    testing::internal::CaptureStdout();
    // The fault check finds the layer down and tries to start it. As each access fails with 5, it
    // stops at the very first write, the one to motor control.
    EXPECT_EQ(dunlin_fault_check(&si), ERR_HW_FAIL);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "dunlinHwInit: motorControl init failed\n");
    board.fail = nullptr;
    // A serial-light MicroFallowin starts its attenuator too (here: none fitted).
    si.systemType = SYSTEM_MICRO_FALLOWIN;
    // Type 0 means no attenuator is fitted. That is no failure: the start-up passes and just says
    // that the light level is unavailable.
    si.llcInstrType = 0;
    print.clear();
    EXPECT_EQ(dunlin_power_up(&si), NO_ERROR);
    EXPECT_EQ(print.text(), "fallowinInitLLC: No LLC hardware.  SW LLC Unavailable.\n");
    dunlin_power_down(&si);
    EXPECT_FALSE(dunlinIsInit());
    // An attenuator that cannot start fails the start-up.
    si.llcInstrType = 1;
    char missing[] = "/nonexistent/tty";
    si.llcInstrDevice = missing;
    EXPECT_EQ(dunlin_power_up(&si), ERR_HW_FAIL);
    si.llcInstrType = 7;
    EXPECT_EQ(dunlin_power_up(&si), ERR_HW_FAIL);
}

// In these two variants the zoom, shutter, coherence and filter calls succeed without reaching the
// board, so that callers need no special case for the system type.
TEST_F(DunlinApi, SystemsWithoutTheBoardsOpticsDoNothing)
{
    for (auto variant : {std::pair{SYSTEM_OBU, 3}, std::pair{SYSTEM_MICRO_FALLOWIN, 1}}) {
        si.systemType = variant.first;
        si.llcInstrType = variant.second;
        // Five different start values tell a written output from an untouched one. The zoom
        // position becomes 0xFFFFFFFF and the over-current flag 0, but shutter, coherence mode and
        // filter keep 7, 8 and 9. A caller must therefore preset those three, as NO_ERROR does not
        // mean they were filled.
        uint32_t position = 5, state = 7, mode = 8, filter = 9, oc = 4;
        EXPECT_EQ(dunlin_change_zoom(&si, 1), NO_ERROR);
        EXPECT_EQ(dunlin_change_shutter(&si, 1), NO_ERROR);
        EXPECT_EQ(dunlin_write_llc_range(&si, 1), NO_ERROR);
        EXPECT_EQ(dunlin_zoom_fault_reset(&si), NO_ERROR);
        EXPECT_EQ(dunlin_read_zoom(&si, &position), NO_ERROR);
        EXPECT_EQ(position, 0xFFFFFFFFu);
        EXPECT_EQ(dunlin_zoom_check(&si, &oc), NO_ERROR);
        EXPECT_EQ(oc, 0u);
        EXPECT_EQ(dunlin_read_shutter(&si, &state), NO_ERROR);
        EXPECT_EQ(dunlin_read_coherence_mode(&si, &mode), NO_ERROR);
        EXPECT_EQ(dunlin_read_surface_filter(&si, &filter), NO_ERROR);
        EXPECT_EQ(state, 7u);
        EXPECT_EQ(mode, 8u);
        EXPECT_EQ(filter, 9u);
    }
    EXPECT_TRUE(board.log.empty());
}

// The board gets 4095 minus the level, and reading inverts it again. Level 0 goes out as 0x0FFF,
// that is 0xFF to register 12 and 0x0F to register 13; level 1000 goes out as 3095 and reads back
// as 4095 - 3095 = 1000.
TEST_F(DunlinApi, BoardLightLevelIsWrittenInverted)
{
    // The level has 12 bits, 0 to 4095. The range is checked before the first register write, so a
    // refused level leaves the light as it was.
    EXPECT_EQ(dunlin_write_llc(&si, 4096), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(dunlin_write_llc(&si, -1), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_TRUE(board.log.empty());
    EXPECT_EQ(dunlin_write_llc(&si, 0), NO_ERROR);
    EXPECT_EQ(board.writes_to(12), std::vector<uint8_t>{0xFF});
    EXPECT_EQ(board.writes_to(13), std::vector<uint8_t>{0x0F});
    uint32_t level = 99;
    EXPECT_EQ(dunlin_read_llc(&si, &level), NO_ERROR);
    EXPECT_EQ(level, 0u);
    EXPECT_EQ(dunlin_write_llc(&si, 1000), NO_ERROR);
    EXPECT_EQ(dunlin_read_llc(&si, &level), NO_ERROR);
    EXPECT_EQ(level, 1000u);

    board.fail_from(true, 12);
    EXPECT_EQ(dunlin_write_llc(&si, 5), ERR_HW_FAIL);

    // Range 1 sets bit 0x80 of register 1 and range 2 clears it. The layer's own
    // dunlinWriteLLCRange takes 1 and 0 for the same bit.
    EXPECT_EQ(dunlin_write_llc_range(&si, 1), NO_ERROR);
    EXPECT_EQ(board.last_write(1), 0x80);
    EXPECT_EQ(dunlin_write_llc_range(&si, 2), NO_ERROR);
    EXPECT_EQ(board.last_write(1), 0x00);
}

// With the serial attenuator the limit is 10000 and not 4095: 10001 is refused as out of range,
// while 5000 passes that check and fails later, at the port.
TEST_F(DunlinApi, SerialLightLevelIsTheLevelLastSent)
{
    si.systemType = SYSTEM_MICRO_FALLOWIN;
    si.llcInstrType = 1;
    EXPECT_EQ(dunlin_set_llc_level(&si, 10001), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(dunlin_write_llc(&si, 10001), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(dunlin_set_llc_level(&si, -1), ERR_PARAM_OUT_OF_RANGE);
    // No port open: the attenuator refuses, a hardware failure.
    EXPECT_EQ(dunlin_set_llc_level(&si, 5000), ERR_HW_FAIL);
    EXPECT_TRUE(board.log.empty()) << "the board's light register is not used";

    // The attenuator accepted 7500 (as its exchange remembers it): that is the level read back.
    ASSERT_EQ(dunlinRememberLLC(7500), DUNLIN_ST_OK);
    uint32_t level = 0;
    EXPECT_EQ(dunlin_read_llc(&si, &level), NO_ERROR);
    // The level comes back as remembered, without the inversion used for the board's own light
    // register; 4095 minus 7500 would be negative.
    EXPECT_EQ(level, 7500u);
}

TEST_F(DunlinApi, SerialLightMicroFallowinFromPowerOnToPowerDown)
{
    // The fixture started the layer for the board's own light. It has to go down so that the
    // power-up below runs whole, with the serial attenuator.
    dunlinHwDone();
    pl_set_time_scale(1.0);  // the attenuator answers in real time
    PtyPeer peer;
    ASSERT_TRUE(peer.ok());
    // The port name COM2 in the record is led to the peer's pseudo terminal through this variable
    // for as long as the object lives.
    scratch::Env port("WX_PORT_COM2", std::string(peer.device_path()));
    char device[] = "COM2";
    si.systemType = SYSTEM_MICRO_FALLOWIN;
    si.llcInstrType = 1;
    si.llcInstrDevice = device;
    // The power-up sends this minimum as the first level, which is the S250 in the peer's script
    // and the 250 read back after it.
    si.llc[0].llcMin = 250;
    peer.expect("F").reply("F\r\nPos: 0\r\n>\r\n").expect("S250\n").reply("S250\r\nPos: 250\r\n>\r\n");
    peer.expect("S2500\n").reply("S2500\r\nPos: 2500\r\n>\r\n");
    // The last exchange belongs to the power-down, which turns the light to 0 before the layer
    // goes. Without it the peer's script would not be finished.
    peer.expect("S0\n").reply("S0\r\nPos: 0\r\n>\r\n");
    peer.start();

    ASSERT_EQ(dunlin_power_up(&si), NO_ERROR);
    uint32_t level = 0;
    EXPECT_EQ(dunlin_read_llc(&si, &level), NO_ERROR);
    EXPECT_EQ(level, 250u);
    EXPECT_EQ(dunlin_write_llc(&si, 2500), NO_ERROR);
    EXPECT_EQ(dunlin_read_llc(&si, &level), NO_ERROR);
    EXPECT_EQ(level, 2500u) << "the level sent, not 4095 minus it";
    dunlin_power_down(&si);
    EXPECT_TRUE(peer.finish()) << peer.failures();
    EXPECT_FALSE(dunlinIsInit());
    EXPECT_NE(si.llcInstrHandle, -1) << "the attenuator's port stays open";
    // The open port is not enough. The layer has to be up as well, so nothing more is sent to the
    // peer after its script has ended.
    EXPECT_EQ(dunlin_set_llc_level(&si, 10), ERR_HW_FAIL) << "no level once the board is down";
    // As the power-down leaves the port open, the test has to close it itself.
    sio_close_port(&si.llcInstrHandle);
}

TEST_F(DunlinApi, IdentityAndPowerChecks)
{
    board.boardType = 5;
    // One byte holds both versions, the first in the low four bits and the second in the high
    // four: 0x13 gives 3 and 1.
    board.versions = 0x13;
    int32_t type = -1, first = -1, second = -1;
    EXPECT_EQ(dunlin_read_eeprom(&type, &first, &second), NO_ERROR);
    EXPECT_EQ(type, 5);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, 1);
    // Each output may be null when the caller does not want it.
    EXPECT_EQ(dunlin_read_eeprom(nullptr, nullptr, nullptr), NO_ERROR);

    // As a read, register 12 holds the versions and register 13 the board type. The light level
    // uses the same two numbers for writing, so the first argument, false for a read, matters
    // here.
    board.fail_from(false, 12);
    EXPECT_EQ(dunlin_read_eeprom(&type, &first, &second), ERR_HW_FAIL);
    board.fail_from(false, 13);
    EXPECT_EQ(dunlin_read_eeprom(&type, &first, &second), ERR_HW_FAIL);
    board.fail = nullptr;
    EXPECT_EQ(print.text(),
              "rtio_in_out failed: win_err = 5\nError reading instrument board versions\n"
              "rtio_in_out failed: win_err = 5\nError reading instrument board type\n");

    // A set bit means a good supply: 0x40 for the controller board, 0x80 for the instrument board.
    // The flag is 0 or 1 and not a mask. With both supplies out (0x00) just the controller's line
    // is said, since the check ends at the first fault.
    struct Case {
        uint8_t status;
        uint32_t fault;
        const char *text;
    } cases[] = {
        {0xC0, 0, ""},
        {0x80, 1, "Controller board power supply fault\n"},
        {0x40, 1, "Instrument board power supply fault\n"},
        {0x00, 1, "Controller board power supply fault\n"},
    };
    for (const Case &c : cases) {
        print.clear();
        board.motorStatus = c.status;
        uint32_t fault = 9;
        EXPECT_EQ(dunlin_instr_power_check(&fault), NO_ERROR);
        EXPECT_EQ(fault, c.fault);
        EXPECT_EQ(print.text(), c.text);
    }
    print.clear();
    board.fail_from(false, 0);
    uint32_t fault = 9;
    EXPECT_EQ(dunlin_instr_power_check(&fault), ERR_HW_FAIL);
    EXPECT_EQ(print.text(), "rtio_in_out failed: win_err = 5\ndunlinReadCtrlrFault failed: register access failed\n");
}

TEST_F(DunlinApi, ZoomOperations)
{
    // The double reports the new position after a few polls, not at once, so the move has to wait
    // for it before it returns.
    board.zoomArrivesAfter = 2;
    EXPECT_EQ(dunlin_change_zoom(&si, 7), NO_ERROR) << "any non-zero position is 1";
    uint32_t position = 0;
    EXPECT_EQ(dunlin_read_zoom(&si, &position), NO_ERROR);
    EXPECT_EQ(position, 1u);
    EXPECT_EQ(dunlin_change_zoom(&si, 0), NO_ERROR);
    EXPECT_EQ(dunlin_read_zoom(&si, &position), NO_ERROR);
    EXPECT_EQ(position, 0u);
    // Both supplies are good (0xC0) but neither position bit, 0x04 for 0 or 0x08 for 1, is set.
    // The read still succeeds and gives the unknown position.
    board.motorStatus = 0xC0;
    EXPECT_EQ(dunlin_read_zoom(&si, &position), NO_ERROR);
    EXPECT_EQ(position, 0xFFFFFFFFu) << "between positions";

    board.zoomArrivesAfter = -1;
    EXPECT_EQ(dunlin_change_zoom(&si, 1), ERR_HW_FAIL);
    EXPECT_EQ(print.text(), "dunlin_change_zoom: time out error\n");
    print.clear();
    board.overCurrentOnMove = true;
    EXPECT_EQ(dunlin_change_zoom(&si, 0), ERR_HW_FAIL);
    EXPECT_EQ(print.text(), "dunlin_change_zoom: over current error\n");
    print.clear();
    uint32_t oc = 0;
    EXPECT_EQ(dunlin_zoom_check(&si, &oc), NO_ERROR);
    EXPECT_EQ(oc, 1u);
    EXPECT_EQ(print.text(), "Dunlin zoom motor over current trip\n");
    EXPECT_EQ(dunlin_zoom_fault_reset(&si), NO_ERROR);
    // The bit is tested through a mask because the byte may also carry the drive bit of the move
    // that tripped; an over-current does not stop the motor with a write.
    EXPECT_EQ(board.last_write(0) & 0x08, 0x08);

    print.clear();
    board.overCurrentOnMove = false;
    board.fail_from(true, 0);
    // Here the write that drives the motor fails. Time-out and over-current have texts of their
    // own; another layer failure is reported with the layer function's name and its code in words.
    EXPECT_EQ(dunlin_change_zoom(&si, 1), ERR_HW_FAIL);
    EXPECT_EQ(print.text(),
              "rtio_in_out failed: win_err = 5\ndunlin_change_zoom: dunlinZoomCtrl failed: register access failed\n");
}

TEST_F(DunlinApi, OpticsStatus)
{
    // Shutter is bit 0x04 of the optics byte. Filter is bit 0x02 plus 1, so 1 or 2. Coherence mode
    // comes from bit 0x20 of the motor byte, inverted: set (0xE0) gives 1, clear (0xC0) gives 2.
    struct Case {
        uint8_t optics, motor;
        uint32_t shutter, filter, mode;
    } cases[] = {
        {0x00, 0xC0, 0, 1, 2},
        {0x04, 0xE0, 1, 1, 1},
        {0x02, 0xC0, 0, 2, 2},
    };
    for (const Case &c : cases) {
        board.opticsStatus = c.optics;
        board.motorStatus = c.motor;
        uint32_t shutter = 9, filter = 9, mode = 9;
        EXPECT_EQ(dunlin_read_shutter(&si, &shutter), NO_ERROR);
        EXPECT_EQ(dunlin_read_surface_filter(&si, &filter), NO_ERROR);
        EXPECT_EQ(dunlin_read_coherence_mode(&si, &mode), NO_ERROR);
        EXPECT_EQ(shutter, c.shutter);
        EXPECT_EQ(filter, c.filter);
        EXPECT_EQ(mode, c.mode);
    }
    // 256 has a zero low byte, so a state cut to eight bits would close the shutter, and the layer
    // itself opens on 1 alone. The value is therefore turned into 0 or 1 first. The 0x18 written
    // is the shutter bit 0x10 plus the 0x08 kept since start-up.
    EXPECT_EQ(dunlin_change_shutter(&si, 256), NO_ERROR) << "any non-zero state opens";
    EXPECT_EQ(board.last_write(0), 0x18);
    EXPECT_EQ(dunlin_change_shutter(&si, 0), NO_ERROR);
    EXPECT_EQ(board.last_write(0), 0x08);
}

TEST_F(DunlinApi, PztOperations)
{
    EXPECT_EQ(dunlin_pzt_power(&si, 1), NO_ERROR);
    uint8_t on = 9;
    // The high-voltage bit 0x40 is inverted: clear means on.
    board.rampStatus = 0x00;
    EXPECT_EQ(dunlin_read_pzt_power(&on), NO_ERROR);
    EXPECT_EQ(on, 1);
    int32_t value = 0;
    EXPECT_EQ(dunlin_read_pzt(&si, &value), NO_ERROR);
    EXPECT_EQ(value, -7692);

    EXPECT_EQ(dunlin_write_pzt(&si, 8192), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(dunlin_write_pzt(&si, -8193), ERR_PARAM_OUT_OF_RANGE);
    board.clear_log();
    EXPECT_EQ(dunlin_write_pzt(&si, -7690), NO_ERROR);
    // The output stood at -7692 after power-on. A move writes its starting value too, so -7692,
    // -7691 and -7690 make three outputs.
    EXPECT_EQ(board.pzt_outputs().size(), 3u);
    EXPECT_EQ(dunlin_read_pzt(&si, &value), NO_ERROR);
    EXPECT_EQ(value, -7690);

    struct Case {
        uint8_t ramp;
        uint32_t mask;
        const char *text;
    } cases[] = {
        {0x00, 0, ""},
        {0x04, 1, "Dunlin pzt stack fault\n"},
        {0x10, 2, "Dunlin pzt ground fault\n"},
        {0x14, 3, "Dunlin pzt stack fault\nDunlin pzt ground fault\n"},
    };
    for (const Case &c : cases) {
        print.clear();
        board.rampStatus = c.ramp;
        uint32_t mask = 9;
        EXPECT_EQ(dunlin_pzt_fault_check(&mask), NO_ERROR);
        EXPECT_EQ(mask, c.mask);
        EXPECT_EQ(print.text(), c.text);
    }
    // The second read of register 1 fails while the board still shows both faults (0x14). The
    // fault seen by the first read is dropped, so a caller never gets half a mask along with the
    // error.
    board.fail_from(false, 1, 1);
    uint32_t mask = 9;
    EXPECT_EQ(dunlin_pzt_fault_check(&mask), ERR_HW_FAIL);
    EXPECT_EQ(mask, 0u) << "a failed read leaves the mask 0";
    board.fail = nullptr;

    board.clear_log();
    EXPECT_EQ(dunlin_pzt_fault_reset(), NO_ERROR);
    // After power-on the ramp control holds 0x54. The resets add 0x08 and then 0x20 to it for one
    // write each, so the second byte is 0x74 without the 0x08, and the high voltage and outputs
    // stay on.
    EXPECT_EQ(board.writes_to(1), (std::vector<uint8_t>{0x5C, 0x74}));
    uint8_t idle = 9;
    board.rampStatus = 0x02;
    EXPECT_EQ(dunlin_ramp_idle(&idle), NO_ERROR);
    EXPECT_EQ(idle, 0);
    board.rampStatus = 0x00;
    EXPECT_EQ(dunlin_ramp_idle(&idle), NO_ERROR);
    EXPECT_EQ(idle, 1);
}

TEST_F(DunlinApi, RampLoadAndStart)
{
    std::vector<uint16_t> points = {0, 4095, 2000};
    EXPECT_EQ(dunlin_ramp_load(&si, 1, 4095, 77, 3, points.data()), NO_ERROR);
    // Slots are 16384 words long, so slot 1 begins at 16384. Gain 4095 is a factor of 1: point
    // 4095 is stored as 4095 - 7692 = -3597 in 14 bits. Gain 8190 gives 8190 - 7692 = 498.
    EXPECT_EQ(board.memory[16384 + 1], uint16_t((4095 - 7692) & 0x3FFF));
    EXPECT_EQ(dunlin_ramp_load(&si, 1, 8190, 77, 3, points.data()), NO_ERROR) << "gain 8190 doubles";
    EXPECT_EQ(board.memory[16384 + 1], uint16_t((8190 - 7692) & 0x3FFF));
    EXPECT_EQ(dunlin_ramp_load(&si, 5, 4095, 77, 3, points.data()), ERR_RAMP_LOAD);
    EXPECT_EQ(dunlin_ramp_load(&si, 0, 4095, 77, 16385, points.data()), ERR_RAMP_LOAD);

    // A ramp in progress alone is ERR_RAMP_BUSY, but any fault beside it turns the result into
    // ERR_HW_FAIL. Each condition found is named, so the last case lists both supplies, where
    // dunlin_instr_power_check would stop at the first.
    struct Case {
        uint8_t ramp, motor;
        int32_t status;
        const char *text;
    } faults[] = {
        {0x02, 0xC0, ERR_RAMP_BUSY, "dunlin_ramp_start: ramp already in progress\n"},
        {0x40, 0xC0, ERR_HW_FAIL, "dunlin_ramp_start: ramp high voltage off\n"},
        {0x02 | 0x04, 0xC0, ERR_HW_FAIL,
         "dunlin_ramp_start: ramp already in progress\ndunlin_ramp_start: pzt stack fault\n"},
        {0x10, 0x00, ERR_HW_FAIL,
         "dunlin_ramp_start: pzt ground fault\ndunlin_ramp_start: controller board power supply fault\n"
         "dunlin_ramp_start: instrument power supply fault\n"},
    };
    for (const Case &c : faults) {
        print.clear();
        board.clear_log();
        board.rampStatus = c.ramp;
        board.motorStatus = c.motor;
        EXPECT_EQ(dunlin_ramp_start(&si, 1), c.status) << c.text;
        EXPECT_EQ(print.text(), c.text);
        EXPECT_TRUE(board.writes_to(1).empty()) << "nothing started";
    }
    board.rampStatus = 0x00;
    board.motorStatus = 0xC0;
    print.clear();
    // Slot 4 does not exist and slot 2 was never loaded. Both give the same code; the message
    // tells them apart.
    EXPECT_EQ(dunlin_ramp_start(&si, 4), ERR_INVALID_PARAM);
    EXPECT_EQ(dunlin_ramp_start(&si, 2), ERR_INVALID_PARAM);
    EXPECT_EQ(print.text(), "dunlin_ramp_start: invalid slot 4\ndunlin_ramp_start: slot 2 not initialized\n");
    EXPECT_EQ(dunlin_ramp_start(&si, 1), NO_ERROR);
    EXPECT_EQ(board.last_write(1), 0x01);

    // A failure of the layer is named, not numbered.
    print.clear();
    board.fail_from(true, 1);
    EXPECT_EQ(dunlin_ramp_start(&si, 1), ERR_HW_FAIL);
    EXPECT_EQ(print.text(),
              "rtio_in_out failed: win_err = 5\ndunlin_ramp_start: dunlinRampStart failed: register access failed\n");
}

}  // namespace
