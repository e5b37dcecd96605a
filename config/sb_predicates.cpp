// Capability predicates and the align/view and ring/spot mode queries.
#include "config/sb_predicates.h"

#include <initializer_list>

#include "config/si_subrec.h"
#include "core/err.h"
#include "core/util_time.h"
#include "config/enc_zoom.h"
#include "config/sb_board_queries.h"

namespace {

// Tells what an instrument can do from its system record. The predicates mostly combine the board
// type with a list of system codes, and some add a calibration switch, a software version or a CAN
// node that was found. The mode queries go further: they call the hardware through
// sb_board_queries and can fail. The helpers board, board_set, sys and can_hvt read the record
// unchecked, so a caller must test it for null first, as the public predicates do.
bool board(const sysInfo *si, int32_t b) { return si->instrBdType == b; }
bool board_set(const sysInfo *si) { return si->instrBdType != IB_NONE; }
bool sys(const sysInfo *si, std::initializer_list<int32_t> set) { return sb_code_in(si->systemType, set); }

// The HVT-CAN family: systems whose light level goes through the focus and ND-wheel node.
bool can_hvt(const sysInfo *si) { return board(si, IB_CAN) && sys(si, {23, 25, 26, 30, 32, 33}); }

// Asks the installed query; without a hardware layer there is nobody to ask.
int32_t ask(sb_mode_query_fn query, sysInfo *si, uint8_t *mode)
{
    // With no query installed the mode byte keeps the caller's starting value, so the status must
    // be read first.
    return query != nullptr ? query(si, mode) : ERR_NOT_IMPLEMENTED;
}

}  // namespace

sb_board_queries_t sb_board_queries = {};

bool sb_code_in(int32_t code, std::initializer_list<int32_t> set)
{
    for (int32_t x : set)
        if (code == x)
            return true;
    return false;
}

uint32_t sb_inst_has_llc_auto(const sysInfo *si)
{
    return si && (board(si, IB_HVT) || can_hvt(si));
}

// A Dunlin board qualifies with any system type; a CAN board only with the listed ones.
uint32_t sb_inst_is_dunlin_or_brush_motor_can(const sysInfo *si)
{
    return si && (board(si, IB_DUNLIN) || (board(si, IB_CAN) && sys(si, {11, 13, 22, 28, 29, 31, 34, 35})));
}

uint32_t sb_inst_led_fixed_shutter(const sysInfo *si)
{
    return si && si->lightType == LIGHT_LED && (si->llc[0].llcConfig & 4) != 0;
}

uint32_t sb_inst_has_av_mode(const sysInfo *si)
{
    return si && ((board(si, IB_HVT) && sys(si, {4, 8, 18, 19, 27})) || can_hvt(si));
}

// Narrower than sb_inst_has_av_mode: an HVT board also needs software version 13. System 4 at
// version 12 has the mode but cannot set it, while the CAN family has no version test.
uint32_t sb_inst_av_mode_settable(const sysInfo *si)
{
    return si && ((board(si, IB_HVT) && sys(si, {4, 8, 18, 19, 27}) && si->instrBdSwVers >= 13) || can_hvt(si));
}

uint32_t sb_inst_has_ring_spot(const sysInfo *si)
{
    return si && si->ringSpot &&
           ((board(si, IB_HVT) && sys(si, {4, 8, 19, 27})) || (board(si, IB_CAN) && sys(si, {23, 30, 32})));
}

// Having the ring/spot is not enough to set it: an HVT board needs software version 13, and a CAN
// board needs its ring/spot node to have been found.
uint32_t sb_inst_ring_spot_settable(const sysInfo *si)
{
    if (!si || !si->ringSpot)
        return 0;
    if (board(si, IB_HVT))
        return sys(si, {4, 8, 19, 27}) && si->instrBdSwVers >= 13;
    if (board(si, IB_CAN))
        return sys(si, {23, 30, 32}) && si->canNodeFound[CAN_FOUND_RING_SPOT_DIFF_DISK] != 0;
    return 0;
}

uint32_t sb_camera_group_1(const sysInfo *si)
{
    return si && board(si, IB_CAN) && sys(si, {11, 13, 22, 28, 29, 31, 34, 35}) &&
           sb_code_in(si->cameraType, {6, 8, 13});
}

// Type 29 falls between the range 19 to 28 and the two single codes, so it is not in the group.
uint32_t sb_camera_group_2(const sysInfo *si)
{
    return si && (si->cameraType == 15 || (si->cameraType >= 19 && si->cameraType <= 28) ||
                  si->cameraType == 30 || si->cameraType == 31);
}

uint32_t sb_system_group_1(const sysInfo *si)
{
    return si && sys(si, {3, 6, 7, 12, 13, 20, 22, 28, 29, 31, 34, 35});
}

// Goes by board and system type alone and never looks at pifocInfo, so a yes does not mean that
// the PIFOC record exists; test the pointer before using it.
uint32_t sb_inst_has_pifoc(const sysInfo *si)
{
    return si && board_set(si) && sys(si, {5, 7, 11, 13, 16, 20, 22, 28, 31, 34});
}

// At most one of the two can hold, as both read the same pifocType; without a PIFOC record neither
// does.
uint32_t sb_inst_has_pi_scanner(const sysInfo *si)
{
    return sb_inst_has_pi751_scanner(si) || sb_inst_has_pi_scanner_kind2(si);
}

uint32_t sb_inst_has_pi751_scanner(const sysInfo *si)
{
    return si && board(si, IB_CAN) && si->pifocInfo && si->pifocInfo->pifocType == 1;
}

uint32_t sb_inst_has_pi_scanner_kind2(const sysInfo *si)
{
    return si && board(si, IB_CAN) && si->pifocInfo && si->pifocInfo->pifocType == 2;
}

uint32_t sb_inst_has_pzt_triple(const sysInfo *si)
{
    return si && board_set(si) && sys(si, {4, 6, 7, 8, 12, 13, 14, 17, 18, 21, 23, 25, 26, 29, 35});
}

uint32_t sb_inst_is_vove_system(const sysInfo *si)
{
    return si && board_set(si) && sys(si, {7, 13});
}

uint32_t sb_inst_has_can_beam_attenuator(const sysInfo *si)
{
    return si && board(si, IB_CAN) && sys(si, {23, 30, 32, 33});
}

uint32_t sb_inst_has_beam_attenuator(const sysInfo *si)
{
    return si && (board(si, IB_HVT) || sb_inst_has_can_beam_attenuator(si));
}

uint32_t sb_inst_has_sleep_mode(const sysInfo *si)
{
    return si && board(si, IB_CAN) && sys(si, {23, 25, 30, 32});
}

uint32_t sb_inst_is_hvt_family(const sysInfo *si)
{
    return si && sys(si, {4, 8, 18, 19, 23, 25, 26, 27, 30, 32, 33});
}

uint32_t sb_inst_has_wand(const sysInfo *si)
{
    return si && si->wandEnable && can_hvt(si);
}

uint32_t sb_inst_llc_by_ndw(const sysInfo *si)
{
    return si && can_hvt(si);
}

// Only the value 1 counts here, whereas wandEnable is accepted when it is anything but zero.
uint32_t sb_inst_has_focus_ndw(const sysInfo *si)
{
    return si && board(si, IB_CAN) && si->focusNdwEnable == 1;
}

uint32_t sb_prog_can_change_light_level(const sysInfo *si)
{
    if (!si)
        return 0;
    switch (si->instrBdType) {
    case IB_VOVE:
    case IB_HVT:
    case IB_DUNLIN:
    case IB_TRU:
        return 1;
    case IB_CAN:
        // Without an LED, both the system family and the enabled node are needed: system 23 with
        // another light and focusNdwEnable 0 answers no.
        return si->lightType == LIGHT_LED || (sb_inst_llc_by_ndw(si) && sb_inst_has_focus_ndw(si));
    case IB_NOTNEEDED:
        return si->systemType != SYSTEM_ARDEN_FP;
    default:
        return 0;
    }
}

// Shares no system code with sb_inst_has_can_pzt_node, so an instrument has one of the two at
// most. Some CAN systems, such as 30, have neither.
uint32_t sb_inst_has_can_ramp_node(const sysInfo *si)
{
    return si && board(si, IB_CAN) && sys(si, {11, 13, 22, 28, 31, 34});
}

uint32_t sb_inst_has_can_pzt_node(const sysInfo *si)
{
    return si && board(si, IB_CAN) && sys(si, {23, 25, 26, 29, 35});
}

uint32_t sb_inst_needs_no_ramp_load(const sysInfo *si)
{
    return si && sys(si, {19, 27, 30, 32, 33});
}

uint32_t sb_inst_uses_pmi_ramps(const sysInfo *si)
{
    return si && sys(si, {4, 6, 7, 8, 12, 13, 14, 15, 17, 18, 19, 21, 23, 25, 26, 27, 29, 30, 32, 33, 35});
}

uint32_t sb_system_group_2(const sysInfo *si)
{
    return si && sys(si, {5, 7, 11, 13, 22, 28, 31, 34});
}

uint32_t sb_system_group_3(const sysInfo *si)
{
    return si && sys(si, {5, 6, 7, 10, 11, 12, 13, 14, 15, 17, 20, 21, 22, 28, 29, 31, 34, 35});
}

uint32_t sb_inst_has_enc_zoom(const sysInfo *si)
{
    return hvt_enc_zoom_present(si);
}

// Systems 11 and 13 have it regardless of the calibration; the others follow dualBrushMotor, which
// a reset sets to 1.
uint32_t sb_inst_has_dual_brush_motor(const sysInfo *si)
{
    if (!si || !board(si, IB_CAN))
        return 0;
    if (sys(si, {11, 13}))
        return 1;
    return sys(si, {22, 28, 29, 31, 34, 35}) && si->dualBrushMotor;
}

uint32_t sb_inst_uses_can(const sysInfo *si)
{
    return si && board(si, IB_CAN);
}

// The status pointer must not be null. The mode starts at 255 and is returned even after a
// failure, so it means something only when the status is NO_ERROR.
uint8_t sb_get_av_mode(sysInfo *si, int32_t *status)
{
    *status = NO_ERROR;
    uint8_t mode = 255;
    if (!si) {
        *status = ERR_BAD_PARAM;
        return mode;
    }
    if (board(si, IB_HVT)) {
        *status = ask(sb_board_queries.qb_av_mode, si, &mode);
        if (*status)
            u_log_stamped("qb_av_mode failed: %s\n", err_name(*status));
    } else if (board(si, IB_CAN)) {
        *status = ask(sb_board_queries.can_get_av_mode, si, &mode);
        if (*status)
            u_log_stamped("can_get_av_mode failed: %s\n", err_name(*status));
    } else {
        *status = ERR_BAD_PARAM;
    }
    return mode;
}

// A 0 has three causes: no such mode, another mode, or a failed query. Only the last leaves an
// error in the status.
uint32_t sb_inst_av_mode_one(sysInfo *si, int32_t *status)
{
    *status = NO_ERROR;
    if (!sb_inst_has_av_mode(si))
        return 0;
    uint8_t mode = sb_get_av_mode(si, status);
    return *status == NO_ERROR && mode == 1;
}

// Returns no status, so a failed query looks the same as a mode other than 0.
uint32_t sb_inst_ring_spot_mode0(sysInfo *si)
{
    if (!sb_inst_has_ring_spot(si))
        return 0;
    // Starting at 255 rather than 0 keeps an unwritten byte from passing as mode 0.
    uint8_t mode = 255;
    // The check above admits only HVT and CAN boards, so whatever is not HVT here is CAN.
    int32_t status = board(si, IB_HVT) ? ask(sb_board_queries.qb_wand_mode2, si, &mode)
                                        : ask(sb_board_queries.can_get_ring_spot, si, &mode);
    return status == NO_ERROR && mode == 0;
}
