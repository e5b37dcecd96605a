// The CAN bridge library substitute's calls: with the bridge connected, not connected, off the
// network, without any world, and with a failure forced on the call; its callbacks on a thread of
// its own, none after they are taken back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "hw/can/can_bridge_lib.h"
#include "support/can_world.h"

namespace {

// The first address byte goes into the lowest bits, so bytes 1, 2, 3, 4 give 0x04030201, the form
// CAN_Connect takes. Each byte is widened to uint32_t before its shift, so a last byte of 128 or
// more does not run into a sign bit.
uint32_t ip_of(const can_bridge_entry_t &e)
{
    return uint32_t(e.ip[0]) | uint32_t(e.ip[1]) << 8 | uint32_t(e.ip[2]) << 16 | uint32_t(e.ip[3]) << 24;
}

// Every call that asks the bridge, with the code it gives.
std::vector<std::pair<const char *, int32_t>> bridge_calls()
{
    // The outputs are only somewhere for the calls to write; the tests look at the codes alone.
    uint8_t major = 0, minor = 0, node = 0, states[128] = {}, status = 0;
    uint32_t rate = 0;
    int32_t error = 0;
    can_sdo_result_t r{};
    uint8_t byte = 0;
    // A braced list is evaluated left to right, so the calls go out in this order, once each time
    // the function is called. The names double as the keys under which a test forces a failure.
    return {
        {"CAN_GetFirmwareVersion", CAN_GetFirmwareVersion(&major, &minor)},
        {"CAN_GetBridgeConfiguration", CAN_GetBridgeConfiguration(&node, &rate)},
        {"CAN_GetLastBridgeError", CAN_GetLastBridgeError(&error)},
        {"CAN_EnumerateNodes", CAN_EnumerateNodes(states)},
        {"CAN_FindNode", CAN_FindNode(63, &status)},
        {"CAN_GetNodeState", CAN_GetNodeState(63, &status)},
        {"CAN_SDORead", CAN_SDORead(63, 0x2002, 0, &byte, 1, &r)},
    };
}

TEST(CanSubstitute, WithoutAWorldThereIsNoBridge)
{
    can_bridge_entry_t entries[4];
    EXPECT_EQ(CAN_EnumerateBridges(entries, 4), 0);
    // With no bridge listed there is no entry to take an address from, so a fixed one is tried.
    EXPECT_EQ(CAN_Connect(0x280AA8C0), CAN_ERR_NOT_CONNECTED);
    for (auto [call, code] : bridge_calls())
        EXPECT_EQ(code, CAN_ERR_NOT_CONNECTED) << call;
    can_pdo_rec_t pdo{};
    EXPECT_EQ(CAN_GetPDO(&pdo), CAN_ERR_NOT_CONNECTED);
    // A reset is not in bridge_calls() because it costs a connected caller its connection, and the
    // calls after it would then fail.
    EXPECT_EQ(CAN_ResetBridge(), CAN_ERR_NOT_CONNECTED);
}

TEST(CanSubstitute, ConnectedTheBridgeAnswersEveryCall)
{
    CanWorld can({{"CAN_BRMOTOR", 63}, {"CAN_RAMP", 127}}, "[can]\nfw_major = 8\nfw_minor = 1\n");
    ASSERT_TRUE(can.ok()) << can.error();
    for (auto [call, code] : bridge_calls())
        EXPECT_EQ(code, CAN_OK) << call;
    // The states are indexed by node number, so 128 entries reach node 127, the last one checked
    // here.
    uint8_t major = 0, minor = 0, states[128] = {}, status = 0;
    CAN_GetFirmwareVersion(&major, &minor);
    EXPECT_EQ(major, 8);
    EXPECT_EQ(minor, 1);
    CAN_EnumerateNodes(states);
    EXPECT_EQ(states[63], CAN_NODE_STATE_OPERATIONAL);
    EXPECT_EQ(states[127], CAN_NODE_STATE_OPERATIONAL);
    EXPECT_EQ(states[62], 0);
    ASSERT_TRUE(can.set("CAN63", "operational", 0));
    CAN_GetNodeState(63, &status);
    EXPECT_EQ(status, 1);
    // The two calls answer differently for the same stopped node: its state reads 1, while the
    // search still gives 2.
    CAN_FindNode(63, &status);
    EXPECT_EQ(status, 2);
}

TEST(CanSubstitute, NotConnectedOrOffTheNetworkTheCallsSaySo)
{
    // The last argument leaves the bridge in the world but not connected.
    CanWorld can({{"CAN_BRMOTOR", 63}}, "", 50.0, false);
    ASSERT_TRUE(can.ok()) << can.error();
    for (auto [call, code] : bridge_calls())
        EXPECT_EQ(code, CAN_ERR_NOT_CONNECTED) << call;
    can_bridge_entry_t entries[4];
    // Listing bridges needs no connection, which is how a caller gets the address to connect to.
    ASSERT_EQ(CAN_EnumerateBridges(entries, 4), 1);
    EXPECT_EQ(entries[0].mac[0], 0x00);
    EXPECT_EQ(entries[0].mac[2], 0xC2);
    EXPECT_EQ(CAN_Connect(ip_of(entries[0]) + 1), CAN_ERR_NOT_CONNECTED);
    // The connection has to succeed first; otherwise the refusals below would not be due to
    // leaving the network.
    ASSERT_EQ(CAN_Connect(ip_of(entries[0])), CAN_OK);
    ASSERT_TRUE(can.set("CAN", "off_network", 1));
    EXPECT_EQ(CAN_EnumerateBridges(entries, 4), 0);
    for (auto [call, code] : bridge_calls())
        EXPECT_EQ(code, CAN_ERR_NOT_CONNECTED) << call;
}

TEST(CanSubstitute, AForcedFailureIsTheCallsResult)
{
    CanWorld can({{"CAN_BRMOTOR", 63}});
    ASSERT_TRUE(can.ok()) << can.error();
    // The whole list is built before the loop body runs, so this round of calls is over before the
    // first failure is armed and serves only to supply the names.
    for (auto [call, code] : bridge_calls()) {
        (void)code;
        ASSERT_TRUE(can.fault("CAN", call, "code", 1, 1, -4));
    }
    // These two return CAN_OK even with the failure armed. Wrapping the names in std::string
    // compares their text; two char pointers would compare as addresses.
    for (auto [call, code] : bridge_calls())
        EXPECT_EQ(code, call == std::string("CAN_FindNode") || call == std::string("CAN_GetNodeState") ? CAN_OK : -4)
            << call;
}

TEST(CanSubstitute, ConfigurationAndErrorsNeedAReconnect)
{
    CanWorld can({{"CAN_BRMOTOR", 63}}, "[can]\nconfig_node = 1\nconfig_rate = 500\nlast_error = 7\nerrors = 2\n");
    ASSERT_TRUE(can.ok()) << can.error();
    uint8_t node = 0;
    uint32_t rate = 0;
    ASSERT_EQ(CAN_GetBridgeConfiguration(&node, &rate), CAN_OK);
    EXPECT_EQ(node, 1);
    EXPECT_EQ(rate, 500u);
    ASSERT_EQ(CAN_SetBridgeConfiguration(127, 1000), CAN_OK);
    // The bridge restarts with its new pair and drops the connection.
    EXPECT_EQ(CAN_GetBridgeConfiguration(&node, &rate), CAN_ERR_NOT_CONNECTED);
    can_bridge_entry_t e[1];
    ASSERT_EQ(CAN_EnumerateBridges(e, 1), 1);
    ASSERT_EQ(CAN_Connect(ip_of(e[0])), CAN_OK);
    ASSERT_EQ(CAN_GetBridgeConfiguration(&node, &rate), CAN_OK);
    EXPECT_EQ(node, 127);
    EXPECT_EQ(rate, 1000u);
    int32_t error = 0;
    // Each reset takes away one of the two errors: 7 is read and reset, 7 is read and reset again,
    // then 0 is read and the loop leaves the bridge alone. Every reset drops the connection, so a
    // connect must follow it before the next read.
    for (int32_t expected : {7, 7, 0}) {
        ASSERT_EQ(CAN_GetLastBridgeError(&error), CAN_OK);
        EXPECT_EQ(error, expected);
        if (error != 0) {
            ASSERT_EQ(CAN_ResetBridge(), CAN_OK);
            ASSERT_EQ(CAN_Connect(ip_of(e[0])), CAN_OK);
        }
    }
}

std::atomic<int32_t> g_pdo_calls{0};
std::atomic<int32_t> g_emcy_calls{0};
// Starts true and is only ever cleared, so it means something only once the counters show that
// both callbacks ran.
std::atomic<bool> g_on_other_thread{true};
std::thread::id g_main;

void count_pdo(int32_t count, int32_t)
{
    if (std::this_thread::get_id() == g_main)
        g_on_other_thread = false;
    // The PDOs are fetched before the counter rises, so whoever sees the new count knows they have
    // been taken from the library.
    for (int32_t i = 0; i < count; ++i) {
        can_pdo_rec_t pdo{};
        CAN_GetPDO(&pdo);
    }
    g_pdo_calls += count;
}

int32_t count_emcy(uint32_t node, uint32_t code, uint32_t *, uint8_t)
{
    if (std::this_thread::get_id() == g_main)
        g_on_other_thread = false;
    if (node == 63 && code == 0x8130)
        ++g_emcy_calls;
    return 0;
}

bool wait_for(const std::atomic<int32_t> &counter, int32_t value)
{
    // Polls for at least two seconds of real time before giving up; the load after the loop still
    // accepts a value that arrived during the last sleep.
    for (int i = 0; i < 2000 && counter.load() < value; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return counter.load() >= value;
}

TEST(CanSubstitute, CallbacksRunOnTheLibrarysThreadAndStopWhenTakenBack)
{
    CanWorld can({{"CAN_WAND", 72}, {"CAN_BRMOTOR", 63}});
    ASSERT_TRUE(can.ok()) << can.error();
    // Must be set before the callbacks are registered: it is a plain variable that they read from
    // another thread.
    g_main = std::this_thread::get_id();
    g_pdo_calls = 0;
    g_emcy_calls = 0;
    can_pdo_rec_t reg{};
    reg.cobId = 0x180 + 72;
    ASSERT_EQ(CAN_RegisterPDO(&reg), CAN_OK);
    ASSERT_EQ(CAN_RegisterEvents(count_pdo, count_emcy), CAN_OK);
    ASSERT_TRUE(can.set("CAN72", "key", 2));
    ASSERT_TRUE(can.set("CAN63", "emergency", 0x8130));
    EXPECT_TRUE(wait_for(g_pdo_calls, 1));
    EXPECT_TRUE(wait_for(g_emcy_calls, 1));
    EXPECT_TRUE(g_on_other_thread.load());
    // A PDO nobody registered is not delivered.
    ASSERT_TRUE(can.set("CAN63", "zoom", 3));
    ASSERT_EQ(CAN_RegisterEvents(nullptr, nullptr), CAN_OK);
    // Read after the callbacks are taken back, so these are the final counts if the library keeps
    // its word.
    const int32_t pdos = g_pdo_calls.load(), emcys = g_emcy_calls.load();
    ASSERT_TRUE(can.set("CAN72", "key", 1));
    ASSERT_TRUE(can.set("CAN63", "emergency", 0x8130));
    // Leaves a late callback time to show itself; without the pause the comparison could pass too
    // early.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(g_pdo_calls.load(), pdos);
    EXPECT_EQ(g_emcy_calls.load(), emcys);
    // One for the key alone: the zoom change of node 63 added nothing.
    EXPECT_EQ(pdos, 1);
}

}  // namespace
