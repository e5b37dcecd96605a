// The device event controller: the device table, the poller thread and poll requests.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "core/dev_events.h"
#include "core/err.h"
#include "platform/event.h"
#include "support/scratch.h"

namespace {

// Starting with 1 asks for a reset, so a test begins with an empty table even when an earlier one
// left rows behind. If the start fails, the fatal assertion here keeps the test body from running.
struct DevEvents : ::testing::Test {
    void SetUp() override { ASSERT_EQ(dev_init_cntrl(1), 0); }
};

// Counts straight from the global table. A cleared row has state -1 and an occupied one 1, so
// comparing with 1 skips the free rows.
int rows_in_use()
{
    int n = 0;
    for (const dev_info_t &row : gl_DevInfo)
        n += row.state == 1;
    return n;
}

}  // namespace

// The checks of a controller never started, in a process of their own: each failing one is printed,
// and their number is the exit status.
[[noreturn]] void refuses_everything_uninitialised()
{
    int failed = 0;
    // A failed check is counted, not fatal, so one run prints every refusal that did not happen.
    auto check = [&failed](bool ok, const char *what) {
        if (!ok) {
            std::fprintf(stderr, "not so: %s\n", what);
            ++failed;
        }
    };
    {
        scratch::CapturePrint print;
        // The same type with a null info is accepted once the controller runs, so this refusal
        // comes from the missing start and not from the arguments.
        check(dev_add_device(DEV_TYPE_INSTR_BOARD, 5, nullptr) == ERR_DEV_CNTRL, "adding a device refused");
        check(dev_remove_device(5) == ERR_DEV_CNTRL, "removing a device refused");
        check(dev_set_event_state(5, 1) == ERR_DEV_CNTRL, "setting an event state refused");
        check(!dev_device_present(5), "no device present");
        // A refused read returns 0 instead of the error code. The reason is found in the printed
        // text, which the next check searches.
        check(dev_data_read(DEV_TYPE_ALL, nullptr, 0) == 0u, "a read finds nothing");
        check(print.text().find("dev_data_read: ERR_DEV_CNTRL\n") != std::string::npos, "the read says why");
    }
    // _Exit runs no destructors or exit handlers and need not flush streams, so the messages are
    // flushed first.
    std::fflush(stderr);
    std::_Exit(failed);
}

TEST(DevEventsUninitialised, EveryOperationRefuses)
{
    // Once started, the controller lasts its process, and the other tests start it in whatever order
    // they run: the checks run in a fresh process of this program (the death test's child re-runs
    // the program for this test alone).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit status decides: two failed checks end the child with 2, which ExitedWithCode(0)
    // rejects.
    EXPECT_EXIT(refuses_everything_uninitialised(), testing::ExitedWithCode(0), "");
}

TEST_F(DevEvents, InitCreatesTheNamedEventsAndClearsTheTable)
{
    for (const char *name : {"StartEvent", "StopEvent", "DoneEvent1", "DoneEvent2"})
        EXPECT_NE(pl_event_find_named(name), nullptr) << name;
    for (const dev_info_t &row : gl_DevInfo) {
        EXPECT_EQ(row.handle, -1);
        EXPECT_EQ(row.state, -1);
        EXPECT_EQ(row.dev_type, 0u);
        EXPECT_EQ(row.info, nullptr);
    }
    ASSERT_EQ(dev_add_device(DEV_TYPE_SERIAL_4, 7, nullptr), 0);
    // The argument 0 asks for no reset. The call succeeds on a running controller, and device 7 is
    // the witness that the table was kept.
    EXPECT_EQ(dev_init_cntrl(0), 0);
    EXPECT_TRUE(dev_device_present(7)) << "a second start without reset changes nothing";
}

TEST_F(DevEvents, TheTableHoldsTenRows)
{
    scratch::CapturePrint print;
    // Rows fill from the first one up, so handle 100 + i lands in row i. The handles are plain
    // numbers here; nothing is opened for them.
    for (int i = 0; i < DEV_TABLE_ROWS; ++i)
        ASSERT_EQ(dev_add_device(DEV_TYPE_SERIAL_8, 100 + i, nullptr), 0);
    EXPECT_EQ(dev_add_device(DEV_TYPE_SERIAL_8, 200, nullptr), ERR_DEV_CNTRL);
    // The first message has no line end, so the two run together. The whole text is compared,
    // which also shows that the successful adds printed nothing.
    EXPECT_EQ(print.text(), "gl_DevInfo table is fulldev_add_device failed: err=ERR_DEV_CNTRL\n");
    // Handle 104 sits in row 4, so removing it leaves a gap in the middle of the table, and the
    // next add must use that gap.
    ASSERT_EQ(dev_remove_device(104), 0);
    ASSERT_EQ(dev_add_device(DEV_TYPE_SERIAL_8, 200, nullptr), 0);
    EXPECT_EQ(gl_DevInfo[4].handle, 200) << "the freed row is filled";
    // A new row starts with its polling switched on.
    EXPECT_EQ(gl_DevInfo[4].event_state, 1u);
    EXPECT_EQ(rows_in_use(), DEV_TABLE_ROWS);
}

TEST_F(DevEvents, RefusedRequestsAndTheirMessages)
{
    scratch::CapturePrint print;
    EXPECT_EQ(dev_add_device(3, 1, nullptr), ERR_DEV_CNTRL);
    EXPECT_EQ(print.text(), "dev_type_valid: dev_type=3 is invalid\ndev_add_device failed: err=ERR_DEV_CNTRL\n");
    // Captured text accumulates and is compared whole, so it is cleared before each message that
    // is checked.
    print.clear();
    // A motion device needs a record, while the serial, board and CAN types are added with a null
    // one.
    EXPECT_EQ(dev_add_device(DEV_TYPE_MOTION, 1, nullptr), ERR_INVALID_PARAM);
    EXPECT_EQ(print.text(), "dev_add_device failed: err=ERR_INVALID_PARAM\n");
    int fake_motion_record = 0;   // the motion layer does not know this record: no controller kind
    EXPECT_EQ(dev_add_device(DEV_TYPE_MOTION, 1, &fake_motion_record), ERR_MC_NOT_AVAIL);
    print.clear();
    // A non-negative handle that has no row is out of range, while a negative one is an invalid
    // parameter.
    EXPECT_EQ(dev_remove_device(12345), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(print.text(), "dev_remove_device failed: err=ERR_PARAM_OUT_OF_RANGE\n");
    EXPECT_EQ(dev_remove_device(-1), ERR_INVALID_PARAM);
    ASSERT_EQ(dev_add_device(DEV_TYPE_CAN, 0x43414E, nullptr), 0);
    print.clear();
    // The device exists, so the state 2 is what gets refused. The next two calls pass a valid
    // state with a bad handle, so each error code has a single cause.
    EXPECT_EQ(dev_set_event_state(0x43414E, 2), ERR_INVALID_PARAM);
    EXPECT_EQ(print.text(), "dev_set_event_state failed: err=ERR_INVALID_PARAM\n");
    EXPECT_EQ(dev_set_event_state(-1, 1), ERR_INVALID_PARAM);
    EXPECT_EQ(dev_set_event_state(99, 1), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(dev_set_event_state(0x43414E, 0), 0);
    EXPECT_FALSE(dev_device_present(-1));
    EXPECT_TRUE(dev_type_valid(64));
}

TEST_F(DevEvents, APollFindsTheSerialDeviceWithInputWaiting)
{
    // End 0 of each pair goes to the controller, and the test writes into end 1 to make input wait
    // at end 0.
    int quiet[2], busy[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, quiet), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, busy), 0);
    ASSERT_EQ(dev_add_device(DEV_TYPE_INSTR_BOARD, quiet[0], nullptr), 0);
    ASSERT_EQ(dev_add_device(DEV_TYPE_SERIAL_16, busy[0], nullptr), 0);

    dev_info_t found{};
    EXPECT_EQ(dev_data_read(DEV_TYPE_ALL, &found, 0), uint32_t(DEV_NOTHING_READY));

    ASSERT_EQ(write(busy[1], "x", 1), 1);
    EXPECT_EQ(dev_data_read(DEV_TYPE_ALL, &found, 0), uint32_t(DEV_TYPE_SERIAL_16));
    // The matching row's data comes back through the pointer, so the caller learns which handle
    // has input as well as which type.
    EXPECT_EQ(found.handle, busy[0]);
    EXPECT_EQ(found.dev_type, uint32_t(DEV_TYPE_SERIAL_16));
    EXPECT_EQ(dev_data_read(DEV_TYPE_INSTR_BOARD, &found, 0), uint32_t(DEV_NOTHING_READY)) << "masked out";

    // A waiting poll ends as soon as input arrives.
    ASSERT_EQ(write(quiet[1], "y", 1), 1);
    // The byte in the other pair is still unread, so the mask has to keep that device from being
    // reported.
    EXPECT_EQ(dev_data_read(DEV_TYPE_INSTR_BOARD, &found, 1), uint32_t(DEV_TYPE_INSTR_BOARD));
    EXPECT_EQ(found.handle, quiet[0]);

    // Rows whose polling is switched off take no part.
    ASSERT_EQ(dev_set_event_state(busy[0], 0), 0);
    ASSERT_EQ(dev_set_event_state(quiet[0], 0), 0);
    // Both sockets still hold a byte nobody has read, so finding nothing is due to the
    // switched-off rows and not to empty input.
    EXPECT_EQ(dev_data_read(DEV_TYPE_ALL, &found, 0), uint32_t(DEV_NOTHING_READY));

    // The rows go before the descriptors are closed, because the system may give a closed number
    // to something else while a row still names it.
    ASSERT_EQ(dev_remove_device(busy[0]), 0);
    ASSERT_EQ(dev_remove_device(quiet[0]), 0);
    for (int fd : {quiet[0], quiet[1], busy[0], busy[1]})
        close(fd);
}

TEST_F(DevEvents, ManyPollsInARowNeverHang)
{
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ASSERT_EQ(dev_add_device(DEV_TYPE_SERIAL_4, pair[0], nullptr), 0);
    // One byte serves all fifty polls: a poll reports that input waits but does not take it.
    ASSERT_EQ(write(pair[1], "z", 1), 1);
    dev_info_t found{};
    for (int i = 0; i < 50; ++i) {
        // Even rounds ask for a type that has no row and find nothing; odd rounds ask for all
        // types and find the socket. Alternating makes a result left over from the previous
        // request show up as a mismatch.
        EXPECT_EQ(dev_data_read(i % 2 ? DEV_TYPE_ALL : DEV_TYPE_CONSOLE, &found, 0),
                  i % 2 ? uint32_t(DEV_TYPE_SERIAL_4) : uint32_t(DEV_NOTHING_READY));
    }
    close(pair[0]);
    close(pair[1]);
}

TEST_F(DevEvents, InvalidPollMaskIsRefused)
{
    scratch::CapturePrint print;
    // The value 3 is no valid mask, just as it is no valid device type. The result is the same 0
    // and message as from a controller that was never started.
    EXPECT_EQ(dev_data_read(3, nullptr, 0), 0u);
    EXPECT_EQ(print.text(), "dev_data_read: ERR_DEV_CNTRL\n");
}

TEST(ConKeyPressed, FalseWhenInputIsNoTerminal)
{
    // The tests run with standard input from a pipe or /dev/null, never a terminal.
    if (isatty(0))
        GTEST_SKIP();
    EXPECT_EQ(con_key_pressed(), 0);
}
