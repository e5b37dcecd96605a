// The configuration checks after a power-on: camera against frame grabber, board software against
// camera, light type, and the intensity-averaging flag.
#include <initializer_list>

#include "config/si_enums.h"
#include "config/si_found.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "hw/serial_board/qb_eeprom.h"
#include "instrument/power/inst_power.h"

namespace {

// These two grabber numbers are defined here and serve as case labels next to the FG_ names from
// the headers. Each must differ from all of those, since a duplicate case label does not compile.
constexpr int32_t FG_GENESIS = 4;
constexpr int32_t FG_FLASHBUS = 9;

// Linear search that stops at the first match; an empty set gives false. Where camera_fits_grabber
// returns this result directly, it becomes 1 or 0, never -1.
bool one_of(int32_t value, std::initializer_list<int32_t> set)
{
    for (int32_t v : set) {
        if (v == value)
            return true;
    }
    return false;
}

// The analogue grabbers: the cameras they take outright.
bool analogue_grabber_camera(int32_t camera)
{
    return one_of(camera, {CAMERA_XC77CE, CAMERA_P62505, CAMERA_CID2220, CAMERA_VIDICON, CAMERA_EEV1715A,
                           CAMERA_TM6705, CAMERA_SMD4M15, CAMERA_CID2250, CAMERA_TM6710, CAMERA_SIM200,
                           CAMERA_BASLER, CAMERA_SU320, CAMERA_IMPERXVGA});
}

// 1 accepted, 0 refused, -1 accepted only with the board software below.
int camera_fits_grabber(int32_t grabber, int32_t camera)
{
    switch (grabber) {
    case FG_MATROX:
    case FG_PULSAR:
    case FG_GENESIS:
    case FG_CORONA:
    case FG_BANDIT:
    case FG_PC2VISION:
        if (analogue_grabber_camera(camera))
            return 1;
        // Only these three cameras reach check_board_software, and only on the grabbers of this
        // group. CAMERA_CUSTOM on any other grabber returns 1 or 0, so its parameters are not
        // written from here.
        return one_of(camera, {CAMERA_XC7500, CAMERA_XC7500S, CAMERA_CUSTOM}) ? -1 : 0;
    case FG_FIREWIRE:
        return one_of(camera, {CAMERA_DGFLY640, CAMERA_DGFLY1024, CAMERA_BASLER_A311F, CAMERA_BASLER_A312F,
                               CAMERA_DGFLY6200, CAMERA_BASLER_SCA640});
    case FG_CAMERALINK:
        return one_of(camera, {CAMERA_CUSTOM, CAMERA_TM6710, CAMERA_BASLER, CAMERA_IMPERXVGA, CAMERA_ADIMEC1000,
                               CAMERA_TM6740, CAMERA_ADIMEC4050, CAMERA_ADIMEC4150, CAMERA_E2V7899,
                               CAMERA_BASLER_A504K});
    case FG_FLASHBUS:
        return camera == CAMERA_CUSTOM;
    case FG_GIGE:
        return one_of(camera, {CAMERA_CUSTOM, CAMERA_BASLER_PIA640, CAMERA_BASLER_PIA1000, CAMERA_BASLER_SCA640G});
    case FG_X64LVDS:
        return one_of(camera, {CAMERA_CUSTOM, CAMERA_SU320});
    default:
        // Every board type without a case lands here too, so a newly added grabber accepts all
        // cameras until it gets its own case.
        return 1;  // None, RPC: no check
    }
}

// The board software an XC7500 or custom camera needs on the analogue grabbers; the custom camera
// then gets its parameters.
int32_t check_board_software(sysInfo *si)
{
    // The caller comes here only after a -1, so a camera that is not custom is an XC7500 or
    // XC7500S; both share the limits and the printed word.
    bool custom = si->cameraType == CAMERA_CUSTOM;
    const char *word = custom ? "CUSTOM" : "XC7500";
    // Example: a VOVE board at version 10 passes with an XC7500 (10 >= 7) but is refused with a
    // custom camera (10 < 13).
    int32_t vove_min = custom ? 13 : 7;
    int32_t hvt_min = custom ? 8 : 6;
    if (si->instrBdType == IB_VOVE && si->instrBdSwVers < vove_min) {
        u_print_hook("VOVE instr software version %d is incompatible with camera type %s.\n", si->instrBdSwVers, word);
        return ERR_SB_INST_CONFIG;
    }
    if (si->instrBdType == IB_HVT && si->instrBdSwVers < hvt_min) {
        u_print_hook("HVT instr software version %d is incompatible with camera type %s.\n", si->instrBdSwVers, word);
        return ERR_SB_INST_CONFIG;
    }
    // Reached only once the version is accepted, so a refused board is never written to. Boards
    // other than VOVE and HVT have no minimum and arrive here with any version.
    return custom ? qb_write_customCamera(si) : NO_ERROR;
}

}  // namespace

// Judges the types already held in si, so they must be filled in first. The first failed check
// ends the run, and the averaging flag is touched only when all checks have passed.
int32_t sb_inst_check_config(sysInfo *si)
{
    if (si->cameraType == CAMERA_UNKNOWN) {
        u_print_hook("Unknown camera type\n");
        return ERR_SB_INST_CONFIG;
    }
    int fits = camera_fits_grabber(si->boardType, si->cameraType);
    if (fits == 0) {
        u_print_hook("%s frame grabber is incompatible with camera type %s\n",
                     si_enum_word(frameGrabberName, SI_FRAME_GRABBER_COUNT, si->boardType),
                     si_enum_word(cameraTypeName, SI_CAMERA_TYPE_COUNT, si->cameraType));
        return ERR_SB_INST_CONFIG;
    }
    if (fits < 0) {
        if (int32_t status = check_board_software(si))
            return status;
    }
    // A range test: every value from LIGHT_HENE to LIGHT_LED inclusive passes, so a new light type
    // must lie between them or move a bound.
    if (si->lightType < LIGHT_HENE || si->lightType > LIGHT_LED) {
        u_print_hook("Unknown light type\n");
        return ERR_SB_INST_CONFIG;
    }
    bool averaging_camera = one_of(si->cameraType, {CAMERA_VIDICON, CAMERA_INFRACAMA, CAMERA_CID2250});
    // A Dunlin board gets the flag with any camera, the three serial boards only with an
    // averaging_camera. The flag is only ever set here; one left from an earlier run is not
    // cleared.
    if (si->instrBdType == IB_DUNLIN ||
        (averaging_camera && one_of(si->instrBdType, {IB_VOVE, IB_HVT, IB_TRU})))
        si_set_found(si, SI_FOUND_NO_INTENS_AVG, 1);
    return NO_ERROR;
}
