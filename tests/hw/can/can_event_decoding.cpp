// The CAN events' registration with the bridge library and the decoding of PDOs by system type: the
// PDOs each system type asks for, a wand key reaching the decoded-event queue through the simulated
// bridge, and the node filters each type hands a PDO to.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "config/si_enums.h"
#include "config/si_subrec.h"
#include "core/err.h"
#include "hw/can/can_bridge_lib.h"
#include "hw/can/can_brmotor.h"
#include "hw/can/can_event_codes.h"
#include "hw/can/can_events.h"
#include "hw/can/can_zoom_memory.h"
#include "support/can_world.h"
#include "support/eventually.h"
#include "support/scratch.h"

namespace {

using scratch::CapturePrint;

// The COB-IDs of the registrations in the bridge's log, in order.
std::vector<std::string> registered(const CanWorld &can)
{
    std::vector<std::string> ids;
    for (const std::string &line : can.log("CAN")) {
        const size_t at = line.find("CAN_RegisterPDO cob_id=");
        if (at != std::string::npos)
            ids.push_back(line.substr(at + 23, 5));
    }
    return ids;
}

bool logged(const CanWorld &can, const std::string &text)
{
    const std::vector<std::string> lines = can.log("CAN");
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string &line) { return line.find(text) != std::string::npos; });
}

TEST(CanRegisterEvents, EachSystemTypeAsksForItsNodesPdos)
{
    CanWorld can{{{"CAN_WAND", 72}}};
    ASSERT_TRUE(can.ok()) << can.error();
    sysInfo *si = can.record();
    si->turretConfig = 2;
    si->zoomType = 1;
    si->canInfo->productId = int32_t(CAN_BRMOTOR_PRODUCT_7);
    const std::vector<std::string> hvt{"0x1C0", "0x1C8", "0x1C9", "0x2C0", "0x2C4"};
    struct Case {
        int32_t system;
        int32_t board;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {SYSTEM_CRESTA_7000, IB_CAN, {"0x1BF", "0x2BF"}},
        {SYSTEM_BOREL_VOVE_ICO, IB_CAN, {"0x1BF", "0x2BF"}},
        {SYSTEM_HVT_CAN, IB_CAN, hvt},
        {SYSTEM_TFXSI_CAN, IB_CAN, hvt},
        {SYSTEM_WSHVT_CAN, IB_CAN, hvt},
        {SYSTEM_TRU_CAN, IB_CAN, hvt},
        {SYSTEM_ARDEN_PH, IB_CAN, {"0x1C8", "0x1C9", "0x2C0", "0x2C4"}},
        {SYSTEM_RDX_CAN, IB_CAN, {"0x1C8", "0x1C9", "0x2C0"}},
        {SYSTEM_ARDEN_FP, IB_CAN, {}},
        {SYSTEM_HVT_CAN, IB_HVT, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "system type " << c.system << ", board " << c.board);
        si->systemType = c.system;
        si->instrBdType = c.board;
        can.forget("CAN");
        EXPECT_EQ(can_register_events(si, 1), NO_ERROR);
        EXPECT_TRUE(logged(can, "CAN_RegisterEvents on"));
        EXPECT_EQ(registered(can), c.ids);
        can.forget("CAN");
        EXPECT_EQ(can_register_events(si, 0), NO_ERROR);
        EXPECT_TRUE(logged(can, "CAN_RegisterEvents off"));
        EXPECT_TRUE(logged(can, "CAN_UnregisterPDOs"));
    }
}

TEST(CanRegisterEvents, ABridgeLibraryFailureIsSaidWithItsCode)
{
    CanWorld can{{{"CAN_WAND", 72}}};
    ASSERT_TRUE(can.ok()) << can.error();
    sysInfo *si = can.record();
    si->systemType = SYSTEM_HVT_CAN;
    struct Case {
        uint8_t on;
        const char *call;
        int32_t code, status;
    };
    const Case cases[] = {
        {1, "CAN_RegisterEvents", -4, ERR_CAN_TCP_TRANSMISSION_ERROR},
        {0, "CAN_RegisterEvents", -2, ERR_CAN_NOT_CONNECTED},
        {0, "CAN_UnregisterPDOs", -1, ERR_CAN_ERROR},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        can.forget("CAN");
        ASSERT_TRUE(can.fault("CAN", c.call, "code", 1, 1, c.code));
        CapturePrint out;
        EXPECT_EQ(can_register_events(si, c.on), c.status);
        EXPECT_EQ(out.text(), "can_register_events canErr = " + std::to_string(c.code) + "\n");
        EXPECT_TRUE(registered(can).empty()) << "no PDO is asked for after a failed registration";
    }
}

struct HvtEvents : ::testing::Test {
    // Node 74 is a wand on an address no filter knows.
    CanWorld can{{{"CAN_WAND", 72}, {"CAN_WAND", 74}}};
    sysInfo *si = nullptr;
    void SetUp() override
    {
        ASSERT_TRUE(can.ok()) << can.error();
        si = can.record();
        si->systemType = SYSTEM_HVT_CAN;
        ASSERT_EQ(can_register_events(si, 1), NO_ERROR);
    }
    void TearDown() override
    {
        can_register_events(si, 0);
        can_queues_clear();
    }
    // Processes the queues until n decoded events wait, or gives up after real seconds: the library's
    // callback thread hands the PDOs over, and a busy machine may hold it back for longer than the
    // world's seconds last.
    std::vector<can_pdo_event_t> process_until(size_t n)
    {
        eventually([&] {
            can_process_events(si);
            return can_decoded_events().size() >= n;
        });
        return can_decoded_events();
    }
};

TEST_F(HvtEvents, AWandKeyGivesOneEventCarryingThePdo)
{
    const uint32_t before_ms = uint32_t(sim().world_us() / 1000);
    ASSERT_TRUE(can.set("CAN72", "key", 3));
    const std::vector<can_pdo_event_t> events = process_until(1);
    const uint32_t after_ms = uint32_t(sim().world_us() / 1000);
    ASSERT_EQ(events.size(), 1u);
    const can_pdo_event_t &e = events[0];
    EXPECT_EQ(e.code, uint32_t(CAN_EVENT_WAND_KEY3));
    // The PDO's five words as the library handed them over: COB-ID, its length and time stamp (the
    // substitute's own words), and the data bytes.
    EXPECT_EQ(e.pdo.cobId, 0x180u + 72);
    EXPECT_EQ(e.pdo.word1, 1u);
    EXPECT_GE(e.pdo.word2, before_ms);
    EXPECT_LE(e.pdo.word2, after_ms);
    const uint8_t data[8] = {3, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(data, data + 8, e.pdo.data));
    EXPECT_TRUE(can_process_events(si)) << "pending from then on";
}

TEST_F(HvtEvents, APdoFromANodeNoFilterKnowsGivesNone)
{
    can_pdo_rec_t unknown{};
    unknown.cobId = 0x180 + 74;
    ASSERT_EQ(CAN_RegisterPDO(&unknown), CAN_OK);   // so that it reaches the program's queue
    ASSERT_TRUE(can.set("CAN74", "key", 3));
    ASSERT_TRUE(eventually([] { return can_queue_counts().pdo >= 1; })) << "the PDO reaches the program's queue";
    can_process_events(si);
    EXPECT_TRUE(can_decoded_events().empty());
    EXPECT_EQ(can_queue_counts().pdo, 0u) << "processed, and gone";
    // A known node's PDO, processed the same way, gives its event.
    ASSERT_TRUE(can.set("CAN72", "key", 1));
    const std::vector<can_pdo_event_t> events = process_until(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, uint32_t(CAN_EVENT_WAND_KEY1));
    EXPECT_EQ(events[0].pdo.cobId, 0x180u + 72);
    EXPECT_EQ(can_queue_counts().pdo, 0u);
}

TEST(CanDecodePdo, EachSystemTypeHandsAPdoToItsOwnFilters)
{
    // The decoder remembers the turret and zoom for the whole process: start from what it knows at
    // start, whatever ran before.
    can_zoom_memory = can_zoom_memory_t{};
    auto si = std::make_unique<sysInfo>();
    si->turretConfig = 2;
    struct Case {
        int32_t system;
        int32_t board;
        uint32_t cob_id;
        uint8_t byte0, byte2;
        std::vector<int32_t> codes;
    };
    const Case cases[] = {
        {SYSTEM_HVT_CAN, IB_CAN, 0x1C8, 3, 0, {CAN_EVENT_WAND_KEY3}},
        {SYSTEM_RDX_CAN, IB_CAN, 0x1C9, 1, 0, {CAN_EVENT_WAND_KEY1}},
        {SYSTEM_CRESTA_7000, IB_CAN, 0x1C8, 3, 0, {}},
        {SYSTEM_ARDEN_PH, IB_CAN, 0x2C4, 0, 2, {CAN_EVENT_RS_POSITION2}},
        {SYSTEM_WSHVT_CAN, IB_CAN, 0x2C4, 0, 1, {CAN_EVENT_RS_POSITION1}},
        {SYSTEM_RDX_CAN, IB_CAN, 0x2C4, 0, 1, {}},
        {SYSTEM_TRU_CAN, IB_CAN, 0x1C0, 0, 0, {CAN_EVENT_ENC_ZOOM_MOVED}},
        {SYSTEM_ARDEN_PH, IB_CAN, 0x1C0, 0, 0, {}},
        {SYSTEM_CRESTA_600P, IB_CAN, 0x1BF, 4, 0, {CAN_EVENT_TURRET_MOVED}},
        {SYSTEM_HVT_CAN, IB_CAN, 0x1BF, 5, 0, {}},
        {SYSTEM_TFXSI_CAN, IB_CAN, 0x2C0, 0, 0, {}},   // the ND wheel's status: memory, no event
        {SYSTEM_HVT_CAN, IB_CAN, 0x1CA, 3, 0, {}},
        {SYSTEM_HVT_CAN, IB_HVT, 0x1C8, 3, 0, {}},
        {SYSTEM_ARDEN_FP, IB_CAN, 0x1C8, 3, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "system type " << c.system << ", COB-ID 0x" << std::hex << c.cob_id);
        si->systemType = c.system;
        si->instrBdType = c.board;
        can_pdo_rec_t pdo{};
        pdo.cobId = c.cob_id;
        pdo.data[0] = c.byte0;
        pdo.data[2] = c.byte2;
        int32_t events[CAN_MAX_PDO_EVENTS];
        int32_t count = -1;
        can_decode_pdo(si.get(), &pdo, events, &count);
        EXPECT_EQ(std::vector<int32_t>(events, events + count), c.codes);
    }
    can_pdo_rec_t pdo{};
    int32_t events[CAN_MAX_PDO_EVENTS];
    int32_t count = -1;
    can_decode_pdo(nullptr, &pdo, events, &count);
    EXPECT_EQ(count, 0);
}

}  // namespace
