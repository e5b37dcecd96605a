// Opening and closing PMAC boards through the PComm substitute: device texts, the table of three
// boards shared by reference count, refusals, firmware without interrupt variables, the control
// characters the board sends in replies and unasked, and a board that never stops sending.
#include <gtest/gtest.h>

#include <string>

#include "core/err.h"
#include "core/hooks.h"
#include "motion/pmac/pmac_lib.h"
#include "platform/event.h"
#include "motion/pmac/pmac_world.h"

namespace {

using pmactest::board_entry;
using PmacController = pmactest::Controller;
using pmactest::count_logged;
using pmactest::board_logged;
using pmactest::board_scenario;

class PmacBoard : public pmactest::PmacWorld {};

uint32_t device_of(const PmacController &c)
{
    return uint32_t(uint64_t(c.mci.handle) & 0xFFFFFFFFu) ^ PMAC_HANDLE_TAG;
}

TEST_F(PmacBoard, DeviceTextsNameTheBoard)
{
    start_pmac(board_scenario("", board_entry(3)));
    struct Case {
        const char *text;
        uint32_t device;
    } cases[] = {{"pmac3", 3}, {"PMAC3", 3}, {"PmAc3", 3}, {"3", 3}, {"pmac", 0}, {"pmac0", 0}};
    for (const Case &c : cases) {
        PmacController ctl;
        ASSERT_EQ(ctl.open(c.text), 0) << c.text << print.text();
        EXPECT_EQ(device_of(ctl), c.device) << c.text;
        EXPECT_EQ(ctl.mci.fw_major, 3) << c.text;
        EXPECT_NE(ctl.mci.interrupt_event, nullptr) << c.text;
        EXPECT_EQ(ctl.close(), 0) << c.text;
        EXPECT_EQ(ctl.mci.handle, MC_CLOSED);
        EXPECT_FALSE(pmac_library_loaded()) << "the last close unloads the library";
    }
    EXPECT_EQ(count_logged("OpenPmacDevice", "PMAC3"), 4u);
    EXPECT_EQ(count_logged("ClosePmacDevice", "PMAC3"), 4u);
    EXPECT_TRUE(board_logged("PmacSetVariableLong P12 0", "PMAC3")) << "stand-alone mode off while open";
    EXPECT_TRUE(board_logged("PmacSetVariableLong P12 1", "PMAC3")) << "and on after";
    EXPECT_TRUE(board_logged("PmacINTRFireEventInit 223", "PMAC3"));
}

// Two records on one board share its row: the first close gives up its reference and leaves the
// board open for the other; the record is closed (its handle -1), so closing it again touches
// nothing; the second close closes the board and unloads the library.
TEST_F(PmacBoard, TwoRecordsShareOneBoard)
{
    start_pmac();
    PmacController a, b;
    ASSERT_EQ(a.open("pmac0"), 0) << print.text();
    ASSERT_EQ(b.open("pmac0"), 0) << print.text();
    EXPECT_EQ(count_logged("OpenPmacDevice"), 1u) << "the board is opened once";
    EXPECT_EQ(a.close(), 0);
    EXPECT_EQ(a.mci.handle, MC_CLOSED);
    EXPECT_EQ(pmactest::state("open"), 1.0);
    EXPECT_TRUE(pmac_library_loaded());
    const size_t entries = pmactest::board_log().size();
    EXPECT_EQ(a.close(), 0);
    EXPECT_EQ(pmactest::board_log().size(), entries) << "a closed record calls nothing";
    EXPECT_EQ(b.close(), 0);
    EXPECT_EQ(count_logged("ClosePmacDevice"), 1u);
    EXPECT_EQ(pmactest::state("open"), 0.0);
    EXPECT_FALSE(pmac_library_loaded());
}

TEST_F(PmacBoard, TheTableKeepsItsCountsBelowTheControllers)
{
    start_pmac();
    uint32_t state = 0;
    ASSERT_EQ(pmac_open_device(0, &state), 0);
    ASSERT_EQ(pmac_open_device(0, &state), 0);
    EXPECT_EQ(pmac_close_device(0), ERR_PMAC_DEVICE_STILL_OPEN);
    EXPECT_EQ(pmactest::state("open"), 1.0);
    EXPECT_EQ(pmac_close_device(0), 0);
    EXPECT_EQ(pmac_close_device(0), 0) << "nothing loaded: nothing to close";
    ASSERT_EQ(pmac_open_device(0, &state), 0);
    EXPECT_EQ(pmac_close_device(7), ERR_PMAC_DEVICE_NOT_OPENED);
    EXPECT_EQ(pmac_close_device(0), 0);
}

TEST_F(PmacBoard, AFourthBoardFindsNoRow)
{
    start_pmac(board_scenario("", board_entry(1) + board_entry(2) + board_entry(3)));
    PmacController b0, b1, b2, b3;
    ASSERT_EQ(b0.open("pmac0"), 0);
    ASSERT_EQ(b1.open("pmac1"), 0);
    ASSERT_EQ(b2.open("pmac2"), 0);
    print.clear();
    EXPECT_EQ(b3.open("pmac3"), ERR_MC_COMM);
    EXPECT_EQ(print.text(), "mc_open_comm_pmac() error opening pmac3 err=" + std::to_string(ERR_PMAC_TOO_MANY_PMAC_BOARDS) +
                                "\n");
    EXPECT_EQ(count_logged("OpenPmacDevice", "PMAC3"), 0u);
    EXPECT_EQ(b2.close(), 0);
    EXPECT_EQ(b3.open("pmac3"), 0) << "a freed row takes the next board";
}

// The free-row mark and numbers beyond 32 bits are no board numbers: refused before the table.
TEST_F(PmacBoard, NumbersThatAreNoBoardAreRefused)
{
    start_pmac();
    for (const char *text : {"-1", "4294967295", "pmac4294967295", "pmac99999999999", "pmacx", "", "3a"}) {
        PmacController ctl;
        print.clear();
        EXPECT_EQ(ctl.open(text), ERR_MC_COMM) << text;
        EXPECT_EQ(print.text(), std::string("mc_open_comm_pmac() error opening ") + text +
                                    " err=" + std::to_string(ERR_PMAC_OPEN_DEVICE) + "\n");
        EXPECT_EQ(ctl.mci.handle, MC_CLOSED);
    }
    EXPECT_FALSE(pmac_library_loaded());
    uint32_t state = 0;
    EXPECT_EQ(pmac_open_device(0xFFFFFFFF, &state), ERR_PMAC_OPEN_DEVICE);
    PmacController ok;
    EXPECT_EQ(ok.open("pmac0"), 0) << "the table is untouched";
}

TEST_F(PmacBoard, ARefusedOpenLeavesTheRowFree)
{
    start_pmac();
    ASSERT_EQ(sim().fault_call("PMAC0", "OpenPmacDevice", "code", 1, 1, 1, -1), SIM_OK);
    PmacController ctl;
    EXPECT_EQ(ctl.open("pmac0"), ERR_MC_COMM);
    EXPECT_EQ(print.text(), "Failed to open PMAC Device 0\nmc_open_comm_pmac() error opening pmac0 err=" +
                                std::to_string(ERR_PMAC_OPEN_DEVICE) + "\n");
    EXPECT_EQ(ctl.open("pmac0"), 0);
    EXPECT_EQ(ctl.close(), 0);
    EXPECT_FALSE(pmac_library_loaded());
}

TEST_F(PmacBoard, FirmwareBeforeTwoOpensWithoutInterruptVariables)
{
    start_pmac(board_scenario().replace(board_scenario().find("firmware = [3, 2]"), 17, "firmware = [1, 9]"));
    PmacController ctl;
    ASSERT_EQ(ctl.open("pmac0"), 0) << print.text();
    EXPECT_EQ(ctl.mci.fw_major, 1);
    EXPECT_EQ(ctl.mci.fw_minor, 9);
    for (const std::string &line : pmactest::board_log()) {
        EXPECT_EQ(line.find("M113"), std::string::npos) << line;
        EXPECT_EQ(line.find("M1002"), std::string::npos) << line;
        EXPECT_EQ(line.find("M1008"), std::string::npos) << "no power-on switches before 3.0: " << line;
    }
    EXPECT_EQ(ctl.close(), 0);
}

TEST_F(PmacBoard, OpeningArmsTheInterruptsAndCopiesThePowerOnSwitches)
{
    start_pmac(board_scenario("power_on = 2\n"));
    PmacController ctl;
    ASSERT_EQ(ctl.open("pmac0"), 0) << print.text();
    EXPECT_TRUE(board_logged("PmacSetVariableLong I64 0"));
    EXPECT_TRUE(board_logged("PmacSetVariableLong P93 0")) << "automatic clamp from bit 0";
    EXPECT_TRUE(board_logged("PmacSetVariableLong P87 1")) << "automatic focus from bit 1";
    EXPECT_TRUE(board_logged("PmacSetVariableLong M813 0"));
    EXPECT_TRUE(board_logged("PmacSetVariableLong M1002 1"));
    EXPECT_EQ(ctl.close(), 0);
    EXPECT_TRUE(board_logged("PmacSetVariableLong M1002 0"));
}

// A reply carrying 5 then 3 leaves the reset state (the last one wins); a 5 sent unasked is seen
// at the next access.
TEST_F(PmacBoard, ControlCharactersSetTheState)
{
    start_pmac();
    PmacController ctl;
    ASSERT_EQ(ctl.open("pmac0"), 0);
    sim().device_set("PMAC0", "reply_char", 5);
    sim().device_set("PMAC0", "reply_char", 3);
    char *reply = nullptr;
    ASSERT_EQ(pmac_get_response(device_of(ctl), "I10", &reply, &ctl.mci.mcState), 0);
    EXPECT_EQ(std::string(reply), "\x05\x03");
    free(reply);
    EXPECT_EQ(ctl.mci.mcState, MC_STATE_RESET);
    ctl.mci.mcState = MC_STATE_NORMAL;
    pl_event_reset(ctl.mci.interrupt_event);
    sim().device_set("PMAC0", "send", 5);
    EXPECT_TRUE(pl_event_is_set(ctl.mci.interrupt_event)) << "the character signals the armed event";
    int32_t value = 0;
    EXPECT_EQ(mc_pmac_get_general_var_long(&ctl.mci, 1, &value), 0);
    EXPECT_EQ(ctl.mci.mcState, MC_STATE_ESTOP);
    EXPECT_TRUE(board_logged("PmacSetVariableLong M813 0")) << "the interrupt flag re-armed after the drain";
}

// A board that never stops sending: every access drains a bounded number of rounds and fails with
// ERR_MC_COMM and a line, reading and writing nothing; the user's abort ends the drain sooner; a
// board that has stopped again is read as before.
TEST_F(PmacBoard, ABoardThatNeverStopsSendingIsGivenUpOn)
{
    start_pmac();
    PmacController ctl;
    ASSERT_EQ(ctl.open("pmac0"), 0) << print.text();
    sim().fault_call("PMAC0", "PmacReadReady", "code", 1, 0, 1, -1);   // a character 1 at every poll
    sim().log_clear("PMAC0");
    print.clear();
    int32_t value = 7;
    EXPECT_EQ(mc_pmac_get_general_var_long(&ctl.mci, PG_FW_MAJOR, &value), ERR_MC_COMM);
    EXPECT_EQ(value, 7) << "nothing read";
    EXPECT_EQ(print.text(), "pmac_check_state() failed - ERR_MC_COMM\n\tPMAC device 0 still sending after " +
                                std::to_string(PMAC_DRAIN_ROUNDS * PMAC_DRAIN_CAPACITY) +
                                " characters\nmc_pmac_get_general_var_long() failed - ERR_MC_COMM\n");
    EXPECT_EQ(mc_pmac_put_general_var_long(&ctl.mci, PG_FW_MAJOR, 9), ERR_MC_COMM);
    EXPECT_EQ(count_logged("PmacGetVariableLong"), 0u);
    EXPECT_EQ(count_logged("PmacSetVariableLong P1 "), 0u) << "nothing written";
    const u_abort_fn saved = u_abort_hook;
    u_abort_hook = [](void *) { return 1; };
    sim().log_clear("PMAC0");
    EXPECT_EQ(mc_pmac_get_general_var_long(&ctl.mci, PG_FW_MAJOR, &value), ERR_WEXHAVEN_ABORTED);
    u_abort_hook = saved;
    EXPECT_EQ(count_logged("PmacGetLineA"), size_t(2 * PMAC_DRAIN_CAPACITY)) << "the second round shows it still sends";
    sim().fault_clear("PMAC0");
    EXPECT_EQ(mc_pmac_get_general_var_long(&ctl.mci, PG_FW_MAJOR, &value), 0) << print.text();
    EXPECT_EQ(value, 3);
}

// Closing a board that never stops sending: its writes fail, and every step of the close runs all
// the same (the interrupt event destroyed, the board closed and the library unloaded); the first
// failure is the result.
TEST_F(PmacBoard, ABoardThatNeverStopsSendingIsClosedAllTheSame)
{
    start_pmac();
    PmacController ctl;
    ASSERT_EQ(ctl.open("pmac0"), 0) << print.text();
    ASSERT_NE(ctl.mci.interrupt_event, nullptr);
    sim().fault_call("PMAC0", "PmacReadReady", "code", 1, 0, 1, -1);   // a character 1 at every poll
    sim().log_clear("PMAC0");
    EXPECT_EQ(ctl.close(), ERR_MC_COMM);
    EXPECT_EQ(ctl.mci.interrupt_event, nullptr);
    EXPECT_EQ(ctl.mci.handle, MC_CLOSED);
    EXPECT_GE(count_logged("PmacINTRTerminate"), 1u);
    EXPECT_EQ(count_logged("ClosePmacDevice"), 1u);
    EXPECT_FALSE(pmac_library_loaded());
}

}  // namespace
