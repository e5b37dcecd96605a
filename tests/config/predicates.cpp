// Capability predicates for every board family, and the mode queries without a board.
#include <gtest/gtest.h>

#include "cal_fixture.h"
#include "config/sb_predicates.h"
#include "core/err.h"

namespace {

// Builds a record with the calibration defaults. The board and system go in last, so they stand
// whatever the defaults put there; a test then changes single fields of the copy it gets.
sysInfo record(int32_t board, int32_t system)
{
    sysInfo si;
    si_clear(&si);
    sb_setCalDefaults(&si);
    si.instrBdType = board;
    si.systemType = system;
    return si;
}

using Pred = uint32_t (*)(const sysInfo *);

// For each predicate, the (board, system) pairs that make it true, written from its rule.
struct Rule {
    const char *name;
    Pred pred;
    // Sees the board and system numbers only, so its answer holds for a record with default flags.
    // Fields that change an answer, such as wandEnable, are tried in FlagsAndFirmware.
    bool (*expect)(int32_t board, int32_t system);
};

bool in(int32_t v, std::initializer_list<int32_t> set)
{
    for (int32_t x : set)
        if (v == x)
            return true;
    return false;
}

// A lambda that leaves the board unnamed expects the same answer on every board, 0 included, while
// one with b != 0 expects 0 there. System 7 shows the difference: system_group_2 is true on board
// 0, but pifoc only from board 1 up.
const Rule rules[] = {
    {"llc_auto", sb_inst_has_llc_auto, [](int32_t b, int32_t s) { return b == 3 || (b == 8 && in(s, {23, 25, 26, 30, 32, 33})); }},
    {"dunlin_or_brush", sb_inst_is_dunlin_or_brush_motor_can,
     [](int32_t b, int32_t s) { return b == 5 || (b == 8 && in(s, {11, 13, 22, 28, 29, 31, 34, 35})); }},
    {"av_mode", sb_inst_has_av_mode,
     [](int32_t b, int32_t s) { return (b == 3 && in(s, {4, 8, 18, 19, 27})) || (b == 8 && in(s, {23, 25, 26, 30, 32, 33})); }},
    {"system_group_1", sb_system_group_1,
     [](int32_t, int32_t s) { return in(s, {3, 6, 7, 12, 13, 20, 22, 28, 29, 31, 34, 35}); }},
    {"pifoc", sb_inst_has_pifoc, [](int32_t b, int32_t s) { return b != 0 && in(s, {5, 7, 11, 13, 16, 20, 22, 28, 31, 34}); }},
    {"pzt_triple", sb_inst_has_pzt_triple,
     [](int32_t b, int32_t s) { return b != 0 && in(s, {4, 6, 7, 8, 12, 13, 14, 17, 18, 21, 23, 25, 26, 29, 35}); }},
    {"vove", sb_inst_is_vove_system, [](int32_t b, int32_t s) { return b != 0 && in(s, {7, 13}); }},
    {"beam_attenuator", sb_inst_has_beam_attenuator,
     [](int32_t b, int32_t s) { return b == 3 || (b == 8 && in(s, {23, 30, 32, 33})); }},
    {"sleep", sb_inst_has_sleep_mode, [](int32_t b, int32_t s) { return b == 8 && in(s, {23, 25, 30, 32}); }},
    {"hvt_family", sb_inst_is_hvt_family,
     [](int32_t, int32_t s) { return in(s, {4, 8, 18, 19, 23, 25, 26, 27, 30, 32, 33}); }},
    {"wand", sb_inst_has_wand, [](int32_t b, int32_t s) { return b == 8 && in(s, {23, 25, 26, 30, 32, 33}); }},
    {"focus_ndw", sb_inst_has_focus_ndw, [](int32_t b, int32_t) { return b == 8; }},
    {"can_ramp_node", sb_inst_has_can_ramp_node, [](int32_t b, int32_t s) { return b == 8 && in(s, {11, 13, 22, 28, 31, 34}); }},
    {"can_pzt_node", sb_inst_has_can_pzt_node, [](int32_t b, int32_t s) { return b == 8 && in(s, {23, 25, 26, 29, 35}); }},
    {"no_ramp_load", sb_inst_needs_no_ramp_load, [](int32_t, int32_t s) { return in(s, {19, 27, 30, 32, 33}); }},
    {"pmi_ramps", sb_inst_uses_pmi_ramps,
     [](int32_t, int32_t s) { return in(s, {4, 6, 7, 8, 12, 13, 14, 15, 17, 18, 19, 21, 23, 25, 26, 27, 29, 30, 32, 33, 35}); }},
    {"system_group_2", sb_system_group_2, [](int32_t, int32_t s) { return in(s, {5, 7, 11, 13, 22, 28, 31, 34}); }},
    {"system_group_3", sb_system_group_3,
     [](int32_t, int32_t s) { return in(s, {5, 6, 7, 10, 11, 12, 13, 14, 15, 17, 20, 21, 22, 28, 29, 31, 34, 35}); }},
    {"dual_brush", sb_inst_has_dual_brush_motor,
     [](int32_t b, int32_t s) { return b == 8 && in(s, {11, 13, 22, 28, 29, 31, 34, 35}); }},
    {"uses_can", sb_inst_uses_can, [](int32_t b, int32_t) { return b == 8; }},
    {"light_level", sb_prog_can_change_light_level,
     [](int32_t b, int32_t s) { return in(b, {1, 3, 5, 6}) || (b == 8 && in(s, {23, 25, 26, 30, 32, 33})) || (b == 9 && s != 24); }},
};

// Tries each rule on 370 records, boards 0 to 9 by systems 0 to 36. The highest system named in
// the table is 35, so 36 checks that a predicate does not run on past its set.
TEST(Predicates, EveryBoardAndSystem)
{
    for (const Rule &r : rules) {
        // A null record has to answer 0 rather than be read.
        EXPECT_EQ(0u, r.pred(nullptr)) << r.name;
        for (int32_t board = 0; board <= 9; ++board)
            for (int32_t system = 0; system <= 36; ++system) {
                sysInfo si = record(board, system);
                // Compares with exactly 1, so a predicate that returned some other non-zero value
                // for true would fail.
                EXPECT_EQ(r.expect(board, system) ? 1u : 0u, r.pred(&si))
                    << r.name << " board " << board << " system " << system;
            }
    }
}

// Starts from records of chosen boards and systems and changes one field at a time. The changes to
// si add up: the LED checks run with wandEnable and focusNdwEnable still 0.
TEST(Predicates, FlagsAndFirmware)
{
    sysInfo si = record(IB_CAN, SYSTEM_HVT_CAN);
    si.wandEnable = 0;  // IgnoreWand
    EXPECT_EQ(0u, sb_inst_has_wand(&si));
    EXPECT_EQ(1u, sb_inst_has_llc_auto(&si));

    si.focusNdwEnable = 0;  // IgnoreFocusNDW with a HeNe light
    EXPECT_EQ(0u, sb_prog_can_change_light_level(&si));
    // The light type alone brings the answer back to 1, with focusNdwEnable still 0.
    si.lightType = LIGHT_LED;
    EXPECT_EQ(1u, sb_prog_can_change_light_level(&si));
    EXPECT_EQ(0u, sb_inst_led_fixed_shutter(&si));
    si.llc[0].llcConfig = 5;
    EXPECT_EQ(1u, sb_inst_led_fixed_shutter(&si));

    sysInfo kq = record(IB_CAN, SYSTEM_CRESTA_6000);
    kq.dualBrushMotor = 0;
    EXPECT_EQ(0u, sb_inst_has_dual_brush_motor(&kq));
    // The same flag at 0 that turns the answer off for the record above leaves it at 1 for this
    // system.
    sysInfo ico = record(IB_CAN, SYSTEM_BOREL_XR_ICO);
    ico.dualBrushMotor = 0;
    EXPECT_EQ(1u, sb_inst_has_dual_brush_motor(&ico));

    sysInfo hvt = record(IB_HVT, SYSTEM_TFXSI);
    hvt.ringSpot = 1;
    // 12 and 13 are the two sides of the firmware limit: both settings are refused at 12 and
    // allowed from 13.
    hvt.instrBdSwVers = 12;
    EXPECT_EQ(0u, sb_inst_ring_spot_settable(&hvt));
    EXPECT_EQ(0u, sb_inst_av_mode_settable(&hvt));
    hvt.instrBdSwVers = 13;
    EXPECT_EQ(1u, sb_inst_ring_spot_settable(&hvt));
    EXPECT_EQ(1u, sb_inst_av_mode_settable(&hvt));
    EXPECT_EQ(1u, sb_inst_has_ring_spot(&hvt));

    sysInfo can = record(IB_CAN, SYSTEM_TFXSI_CAN);
    can.ringSpot = 1;
    EXPECT_EQ(0u, sb_inst_ring_spot_settable(&can));
    // On this board the entry in canNodeFound turns the answer from 0 to 1; no firmware version is
    // set here.
    can.canNodeFound[CAN_FOUND_RING_SPOT_DIFF_DISK] = 1;
    EXPECT_EQ(1u, sb_inst_ring_spot_settable(&can));

    sysInfo cams = record(IB_CAN, SYSTEM_CRESTA_7000);
    // The range takes in the neighbours of each group: 29 is a gap between 28 and 30, and 32 lies
    // just past the last member, 31.
    for (int32_t cam = 0; cam <= 32; ++cam) {
        cams.cameraType = cam;
        EXPECT_EQ(cam == 6 || cam == 8 || cam == 13 ? 1u : 0u, sb_camera_group_1(&cams)) << cam;
        EXPECT_EQ(cam == 15 || (cam >= 19 && cam <= 28) || cam == 30 || cam == 31 ? 1u : 0u, sb_camera_group_2(&cams))
            << cam;
    }
    // Camera 6 answered 1 in the loop above, so the 0 here comes from the board alone.
    cams.instrBdType = IB_VOVE;
    cams.cameraType = 6;
    EXPECT_EQ(0u, sb_camera_group_1(&cams));
}

TEST(Predicates, ScannersAndEncodedZoom)
{
    sysInfo si = record(IB_CAN, SYSTEM_CRESTA_7000);
    EXPECT_EQ(0u, sb_inst_has_pi_scanner(&si));
    pifocInfo p{};
    // The record holds only a pointer to p, so later changes to p.pifocType show in the predicates
    // without touching si.
    si.pifocInfo = &p;
    p.pifocType = 1;
    EXPECT_EQ(1u, sb_inst_has_pi751_scanner(&si));
    EXPECT_EQ(1u, sb_inst_has_pi_scanner(&si));
    p.pifocType = 2;
    EXPECT_EQ(1u, sb_inst_has_pi_scanner_kind2(&si));
    EXPECT_EQ(0u, sb_inst_has_pi751_scanner(&si));
    // The scanner data is still attached with type 2; the change of board is enough to give 0.
    si.instrBdType = IB_VOVE;
    EXPECT_EQ(0u, sb_inst_has_pi_scanner(&si));

    EXPECT_EQ(0u, sb_inst_has_enc_zoom(&si));
    ASSERT_EQ(0, hvt_enc_zoom_alloc(&si));
    // Having the block is not enough: as allocated it still answers 0, and only the config set
    // below turns it to 1.
    EXPECT_EQ(0u, sb_inst_has_enc_zoom(&si));
    si.hvtEncZoom->config = 3;
    EXPECT_EQ(1u, sb_inst_has_enc_zoom(&si));
    hvt_enc_zoom_free(&si);
    // Freeing must also reset the pointer, or the record would go on pointing at released memory.
    EXPECT_EQ(nullptr, si.hvtEncZoom);
}

TEST(Predicates, ModeQueriesWithoutABoard)
{
    scratch::CapturePrint print;
    // Starts at a value that is neither success nor the expected error, so the first check proves
    // that the call wrote it.
    int32_t status = -1;
    sysInfo dunlin = record(IB_DUNLIN, SYSTEM_DUNLIN);
    // 255 is returned for both failures, and the status tells them apart: ERR_BAD_PARAM for a
    // system without the mode, and for the HVT record below an error that is printed too.
    EXPECT_EQ(255, sb_get_av_mode(&dunlin, &status));
    EXPECT_EQ(ERR_BAD_PARAM, status);

    sysInfo hvt = record(IB_HVT, SYSTEM_HVT);
    EXPECT_EQ(255, sb_get_av_mode(&hvt, &status));
    EXPECT_NE(0, status);
    EXPECT_NE(std::string::npos, print.text().find("qb_av_mode failed: "));
    // This query turns the failure into a plain 0, so its return value alone cannot tell a failed
    // request from another mode.
    EXPECT_EQ(0u, sb_inst_av_mode_one(&hvt, &status));
    EXPECT_EQ(0u, sb_inst_av_mode_one(&dunlin, &status));
    EXPECT_EQ(0, status);  // no align/view mode: nothing asked

    // With ringSpot set, neither record has a board to ask for its mode, and the answer is 0 for
    // both.
    hvt.ringSpot = 1;
    EXPECT_EQ(0u, sb_inst_ring_spot_mode0(&hvt));
    sysInfo can = record(IB_CAN, SYSTEM_HVT_CAN);
    can.ringSpot = 1;
    EXPECT_EQ(0u, sb_inst_ring_spot_mode0(&can));
}

}  // namespace
