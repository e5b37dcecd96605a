// The dual brush-motor node: the turret move and its failures, the zoom reads, and the decoding of
// the turret and zoom PDOs into events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/si_enums.h"
#include "config/si_subrec.h"
#include "core/err.h"
#include "hw/can/can_bridge_lib.h"
#include "hw/can/can_brmotor.h"
#include "hw/can/can_event_codes.h"
#include "support/can_world.h"
#include "support/scratch.h"

namespace {

using scratch::CapturePrint;

// The world and the record are fresh for each test. A turretConfig of 1 is the setting with which
// moves are accepted; the tests that need a refusal change it.
struct Turret : ::testing::Test {
    CanWorld can{{{"CAN_BRMOTOR", 63}}};
    sysInfo *si = nullptr;
    void SetUp() override
    {
        ASSERT_TRUE(can.ok()) << can.error();
        si = can.record();
        si->turretConfig = 1;
        ASSERT_TRUE(can.set("CAN63", "move_ms", 300));
    }
    int32_t writes() const
    {
        // The find result is compared first, so each matching line adds 1 to the sum.
        int32_t n = 0;
        for (const std::string &line : can.log("CAN63"))
            n += line.find("CAN_SDOWrite") != std::string::npos;
        return n;
    }
};

TEST_F(Turret, MovesAndWaitsUntilItIsInItsDetent)
{
    // The last argument asks the call to wait for the end of the turn, so both the record and the
    // simulated node can be checked at once.
    EXPECT_EQ(can_move_turret(si, 4, 1), NO_ERROR);
    EXPECT_EQ(si->turretPos, 4);
    EXPECT_EQ(can.state("CAN63", "turret"), 4);
    int32_t position = 0;
    EXPECT_EQ(can_read_turret(si, &position), NO_ERROR);
    EXPECT_EQ(position, 4);
}

TEST_F(Turret, TheSamePositionSendsNothing)
{
    ASSERT_TRUE(can.set("CAN63", "turret", 2));
    // Empties the node's log, so that only what the move itself sends is counted.
    can.forget("CAN63");
    EXPECT_EQ(can_move_turret(si, 2, 1), NO_ERROR);
    EXPECT_EQ(writes(), 0);
}

TEST_F(Turret, WithoutWaitingTheTargetIsRemembered)
{
    // A slow turn (a second of real time at the world's pace), so that it surely still turns when the
    // second move is asked for, however loaded the machine.
    ASSERT_TRUE(can.set("CAN63", "move_ms", 50000));
    EXPECT_EQ(can_move_turret(si, 3, 0), NO_ERROR);
    // The record already holds the target although the node is still turning; it is not proof of
    // arrival.
    EXPECT_EQ(si->turretPos, 3);
    EXPECT_EQ(can_move_turret(si, 5, 0), ERR_TURRET_IS_MOVING);
}

TEST_F(Turret, AStuckTurretTimesOutAfter25Tries)
{
    ASSERT_TRUE(can.set("CAN63", "stuck", 1));
    CapturePrint out;
    EXPECT_EQ(can_move_turret(si, 2, 1), ERR_TURRET_TIMEOUT);
    EXPECT_EQ(out.text(), "can_move_turret: failed 25 tries\n");
    int32_t reads = 0;
    for (const std::string &line : can.log("CAN63"))
        reads += line.find("index=0x2001") != std::string::npos;
    // That makes 27 status reads, so a retry added or dropped in the move shows up here even if
    // the printed text stays the same.
    EXPECT_EQ(reads, 1 + 1 + 25);   // before the move, after the write, after each wait
}

TEST_F(Turret, OutOfItsDetentTheMoveFails)
{
    ASSERT_TRUE(can.set("CAN63", "no_detent", 1));
    CapturePrint out;
    EXPECT_EQ(can_move_turret(si, 6, 1), ERR_MOVE_TURRET);
    EXPECT_EQ(out.text(), "can_move_turret: status = 0x40, not in detent\n");
}

// A turret that stops out of position, out of its detent, or in its detent at another position:
// the move fails with the line that says which.
TEST_F(Turret, AMoveThatDoesNotLandSaysWhere)
{
    struct Row {
        const char *setting;
        int32_t value;
        const char *line;
    };
    // The printed status shows the two bits: 0x40 stays set when only the detent is missing, 0x80
    // when only the position is. In the third row neither is missing, and the move fails only
    // because 3 is not the 6 asked for.
    for (const Row &r : {Row{"no_position", 1, "can_move_turret: status = 0x80, not in position\n"},
                         Row{"no_detent", 1, "can_move_turret: status = 0x40, not in detent\n"},
                         Row{"arrive_at", 3, "can_move_turret: target pos = 6, actual pos = 3\n"}}) {
        SCOPED_TRACE(r.setting);
        // The turret is put back to 1 so that 6 is a real move; a move to the position it already
        // holds would send nothing and succeed.
        ASSERT_TRUE(can.set("CAN63", "turret", 1));
        ASSERT_TRUE(can.set("CAN63", r.setting, r.value));
        CapturePrint out;
        EXPECT_EQ(can_move_turret(si, 6, 1), ERR_MOVE_TURRET);
        EXPECT_EQ(out.text(), r.line);
        // Cleared before the next row, so that each row has one fault only.
        ASSERT_TRUE(can.set("CAN63", r.setting, 0));
    }
    // With both faults neither bit is set, giving status 0x0 and both reasons on one line.
    ASSERT_TRUE(can.set("CAN63", "no_position", 1));
    ASSERT_TRUE(can.set("CAN63", "no_detent", 1));
    CapturePrint out;
    EXPECT_EQ(can_move_turret(si, 4, 1), ERR_MOVE_TURRET);
    EXPECT_EQ(out.text(), "can_move_turret: status = 0x0, not in position, not in detent\n");
}

TEST_F(Turret, RefusalsComeBeforeAnyTransfer)
{
    // The log is emptied first, so the check at the end covers all the refusals together.
    can.forget("CAN63");
    EXPECT_EQ(can_move_turret(si, 0, 1), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(can_move_turret(si, 7, 1), ERR_PARAM_OUT_OF_RANGE);
    // The configuration is checked as well as the range: 2 is in range here but the turret cannot
    // be driven. With 0 even a read is refused.
    si->turretConfig = 2;
    EXPECT_EQ(can_move_turret(si, 2, 1), ERR_MOTORIZED_TURRET_NOT_AVAILABLE);
    si->turretConfig = 0;
    int32_t position = 5;
    EXPECT_EQ(can_read_turret(si, &position), ERR_MOTORIZED_OR_ENCODED_TURRET_NOT_AVAILABLE);
    EXPECT_TRUE(can.log("CAN63").empty());
}

TEST_F(Turret, ZoomPositionsAndConfiguration)
{
    si->zoomType = 2;
    si->canInfo->productId = int32_t(CAN_BRMOTOR_PRODUCT_5);
    ASSERT_TRUE(can.set("CAN63", "zoom_positions", 4));
    ASSERT_TRUE(can.set("CAN63", "turret_positions", 5));
    EXPECT_EQ(can_get_brmtr_config(si), NO_ERROR);
    EXPECT_EQ(si->nZoomPositions, 4);
    EXPECT_EQ(si->turretPositions, 5);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(can.set("CAN63", ("zoom_table" + std::to_string(i)).c_str(), i == 2 ? 15 : 10 + i));
    int32_t zoom[6];
    EXPECT_EQ(can_read_all_zoom(si, zoom), NO_ERROR);
    // A raw value of 15 stands for an unknown position and comes back as -2. The last two are -2
    // for another reason: the node has only 4 positions, and the array is always filled to six.
    EXPECT_EQ(std::vector<int32_t>(zoom, zoom + 6), (std::vector<int32_t>{10, 11, -2, 13, -2, -2}));
    ASSERT_TRUE(can.set("CAN63", "zoom_raw", 15));
    int32_t position = 0;
    // An unknown position is an answer, not a failure: the call succeeds and gives -2.
    EXPECT_EQ(can_read_zoom(si, &position), NO_ERROR);
    EXPECT_EQ(position, -2);
}

TEST_F(Turret, SevenZoomPositionsFillOnlySixOutputs)
{
    si->zoomType = 2;
    si->canInfo->productId = int32_t(CAN_BRMOTOR_PRODUCT_5);
    si->nZoomPositions = 7;   // the node's three bits allow it; the object holds six
    // The seventh element is a marker: it keeps its 99 only if the read stops after six.
    int32_t zoom[7] = {0, 0, 0, 0, 0, 0, 99};
    EXPECT_EQ(can_read_all_zoom(si, zoom), NO_ERROR);
    EXPECT_EQ(zoom[6], 99);
}

TEST_F(Turret, AFailedZoomTableReadLeavesSixUnknowns)
{
    si->zoomType = 2;
    si->nZoomPositions = 6;
    ASSERT_TRUE(can.fault("CAN63", "CAN_SDORead", "nak", 1, 1, 0x06060000));
    CapturePrint out;
    // Filled with other values beforehand, so the -2s can only come from the failed read.
    int32_t zoom[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(can_read_all_zoom(si, zoom), ERR_CAN_SDO_BRMOTOR_ERROR);
    EXPECT_EQ(std::vector<int32_t>(zoom, zoom + 6), std::vector<int32_t>(6, -2));
}

// A type-1 zoom on a 0x267215D7 node has no position list; its fixed table gives each position's raw
// value, and the zoom read at that raw value answers the position.
TEST_F(Turret, AnEncodedZoomOfTheSecondKindTakesTheFixedTable)
{
    si->zoomType = 1;
    si->canInfo->productId = int32_t(CAN_BRMOTOR_PRODUCT_7);
    si->nZoomPositions = 6;
    int32_t zoom[6] = {};
    // Asking the node for its list is refused for this zoom, so a caller has to take the fixed
    // table instead.
    EXPECT_EQ(can_read_all_zoom(si, zoom), ERR_INVALID_PARAM);
    can_zoom_table_positions(si, zoom);
    EXPECT_EQ(std::vector<int32_t>(zoom, zoom + 6), (std::vector<int32_t>{6, 5, 4, 3, 2, 1}));
    // Goes round in a circle: the table gives raw 6 for position 1, and reading raw 6 must give 1
    // again. In general the raw value is 7 minus the position.
    for (int32_t i = 0; i < 6; ++i) {
        ASSERT_TRUE(can.set("CAN63", "zoom_raw", zoom[i]));
        int32_t position = 0;
        EXPECT_EQ(can_read_zoom(si, &position), NO_ERROR);
        EXPECT_EQ(position, i + 1);
    }
    // Fewer positions cut the table at its end; it still starts at 6 and does not shift to 4, 3,
    // 2, 1.
    si->nZoomPositions = 4;
    can_zoom_table_positions(si, zoom);
    EXPECT_EQ(std::vector<int32_t>(zoom, zoom + 6), (std::vector<int32_t>{6, 5, 4, 3, -2, -2}));
}

TEST(TurretZoomPdo, ZoomFlagsGiveMovingThenStopped)
{
    sysInfo si{};
    si.instrBdType = IB_CAN;
    // The decoder remembers the last zoom position between PDOs, beyond one call and one record,
    // so a value left by another test would change the first step.
    can_zoom_memory_reset();
    struct Step {
        uint8_t flags, raw;
        std::vector<int32_t> events;
    } steps[] = {
        {0x08, 2, {CAN_EVENT_ZOOM_MOVING, CAN_EVENT_ZOOM_POSITION}},   // raw 2 is position 5
        {0x08, 2, {CAN_EVENT_ZOOM_MOVING}},
        {0x20, 3, {CAN_EVENT_ZOOM_POSITION}},
        {0x00, 3, {CAN_EVENT_ZOOM_STOPPED}},
        {0x00, 9, {}},                                                  // beyond the table: ignored
    };
    // The steps depend on each other. The second repeats raw 2 and so gives no position event, the
    // third changes to raw 3 and does, and the fourth clears the flags at the same raw value,
    // which leaves only the stop.
    for (const Step &s : steps) {
        can_pdo_rec_t pdo{};
        // 0x280 plus node 63.
        pdo.cobId = 0x2BF;
        pdo.data[0] = s.flags;
        pdo.data[1] = s.raw;
        int32_t events[CAN_MAX_PDO_EVENTS], count = 0;
        can_decode_turret_zoom_pdo(&si, &pdo, events, &count);
        EXPECT_EQ(std::vector<int32_t>(events, events + count), s.events) << int(s.flags);
    }
    // Raw 3 is position 4; the raw 9 after it left the memory as it was.
    EXPECT_EQ(can_zoom_last_position(), 4);
}

TEST(TurretZoomPdo, AnEncodedTurretReportsEachNewPosition)
{
    sysInfo si{};
    si.turretConfig = 2;
    // Position 3 is new and gives one event, the same 3 again gives none, and 4 gives one.
    for (auto [position, expected] : {std::pair{3, 1}, {3, 0}, {4, 1}}) {
        can_pdo_rec_t pdo{};
        // 0x180 plus node 63; the PDO for node 62 below differs from it only in the node number.
        pdo.cobId = 0x1BF;
        pdo.data[0] = uint8_t(position);
        int32_t events[CAN_MAX_PDO_EVENTS], count = 0;
        can_decode_turret_zoom_pdo(&si, &pdo, events, &count);
        EXPECT_EQ(count, expected);
    }
    // Another node's PDO with the same function is not the turret's.
    can_pdo_rec_t other{};
    other.cobId = 0x180 + 62;
    int32_t events[CAN_MAX_PDO_EVENTS], count = 0;
    can_decode_turret_zoom_pdo(&si, &other, events, &count);
    EXPECT_EQ(count, 0);
}

}  // namespace
