// Opening a serial instrument board for a power-on, and its power-supply test.
#include "instrument/power/inst_serial_board.h"

#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "hw/serial_board/qb_cmds.h"
#include "hw/serial_board/qb_eeprom.h"
#include "hw/serial_board/qb_family.h"
#include "hw/serial_board/ur_protocol.h"
#include "instrument/acquire/ac_llc.h"
#include "instrument/camera/fg.h"
#include "instrument/power/inst_power.h"

namespace {

// Opens a serial instrument board and judges its supplies, mostly by codes the board itself
// returns. A code of 0 passes; another goes through qb_board_error with the board family, because
// the same number means different things on different boards. The per-family tables only add a
// printed reading to a failure the board has already declared. The PZT test is the exception,
// since it compares the reading here. Apart from sb_board_open, the functions need the port
// already open.
constexpr uint8_t kDiffuserSlow = 20;    // diffuser voltage code that only a strict check counts

// One supply's check codes, what reads it and the range it must hold.
struct SupplyCodes {
    // Either of the two codes points to this supply. The range is in the raw units of the 8-bit
    // reading, not in volts.
    uint8_t first, second;
    const char *label;
    int32_t (*read)(sysInfo *, uint8_t *);
    int32_t low, high;
};

// Code 5 shows why each family has its own table: it is +12V here, +15V on HVT and TFX, and -15V
// on TRU. Each table must keep three rows, as sb_supply_test loops over exactly three.
constexpr SupplyCodes kVove[] = {
    {4, 5, "+12V", qb_read_adc_p12, 197, 210},
    {6, 7, "+15V", qb_read_adc_p15, 212, 228},
    {8, 9, "-15V", qb_read_adc_n15, 7, 22},
};
constexpr SupplyCodes kHvt[] = {
    {3, 4, "+12V", qb_read_adc_p12, 197, 210},
    {5, 6, "+15V", qb_read_adc_p15, 215, 231},
    {7, 8, "-15V", qb_read_adc_n15, 7, 22},
};
constexpr SupplyCodes kTru[] = {
    {1, 2, "+12V", qb_read_adc_p12, 197, 210},
    {3, 4, "+15V", qb_read_adc_p15, 215, 231},
    {5, 6, "-15V", qb_read_adc_n15, 7, 22},
};

constexpr SupplyCodes kTfx[] = {
    {2, 3, "+12V", qb_read_adc_p12, 197, 210},
    {4, 5, "+15V", qb_read_adc_p15, 212, 228},
    {6, 7, "-15V", qb_read_adc_n15, 7, 22},
};

const SupplyCodes *codes_of(int32_t board)
{
    switch (board) {
    case IB_VOVE:
        return kVove;
    case IB_HVT:
        return kHvt;
    case IB_TRU:
        return kTru;
    case IB_TFX:
        return kTfx;
    default:
        // A family without a table still fails on a non-zero code; it just gets no range line.
        return nullptr;
    }
}

}  // namespace

int32_t sb_board_open(sysInfo *si)
{
    // A port left open by an earlier power-on is closed first, so the opening starts afresh.
    if (si->instrHandle != SI_HANDLE_CLOSED)
        ur_closeQB(&si->instrHandle);
    if (int32_t status = u_abort_after(ur_initQB(si)))
        return status;
    // Input left on the line is dropped before the first question, so that it cannot be read as
    // the answer to it.
    if (int32_t status = u_abort_after(ur_clearQB(&si->instrHandle)))
        return status;
    uint8_t code = 0;
    if (int32_t status = u_abort_after(qb_sysErr(si, &code)))
        return status;
    if (code != 0)
        return qb_board_error(code, si->instrBdType, 1);
    if (int32_t status = u_abort_after(sb_check_eeprom(si, 1)))
        return status;
    uint8_t version = 0;
    if (int32_t status = u_abort_after(qb_read_sw_version(si, &version)))
        return status;
    // Reached only after a good read, so a failed opening leaves the earlier version in the
    // record.
    si->instrBdSwVers = version;
    return NO_ERROR;
}

int32_t sb_supply_test(sysInfo *si)
{
    uint8_t code = 0;
    if (int32_t status = qb_powerChk(si, &code))
        return status;
    if (code == 0)
        return NO_ERROR;
    int32_t status = qb_board_error(code, si->instrBdType, 1);
    if (const SupplyCodes *table = codes_of(si->instrBdType)) {
        for (int i = 0; i < 3; ++i) {
            const SupplyCodes &c = table[i];
            // On an HVT board, code 6 skips the +12V row (3, 4) and matches the +15V row (5, 6),
            // so qb_read_adc_p15 is read and printed with [215,231].
            if (code != c.first && code != c.second)
                continue;
            uint8_t reading = 0;
            // The reading is taken after the board's own check and is not compared with the range,
            // so it only informs. If it cannot be read, the line is left out and the status from
            // the code stands.
            if (c.read(si, &reading) == NO_ERROR)
                u_print_hook("%s PS test value %d out of range [%d,%d]\n", c.label, reading, c.low, c.high);
        }
    }
    // A code the board knows always means a failed supply, whatever its translation says.
    return status != NO_ERROR ? status : ERR_INST_POWER;
}

// The diffuser disc's voltage: code 20 passes unless strict.
int32_t sb_diffuser_check(sysInfo *si, uint8_t strict)
{
    uint8_t code = 0;
    if (int32_t status = qb_diffuserVolt(si, &code))
        return status;
    if (code == 0)
        return NO_ERROR;
    // Translated before the lenient case is decided, so code 20 goes through qb_board_error even
    // when it then passes.
    int32_t status = qb_board_error(code, si->instrBdType, 1);
    if (code == kDiffuserSlow && !strict)
        return NO_ERROR;
    return status != NO_ERROR ? status : ERR_INST_POWER;
}

int32_t sb_pzt_supply_test(sysInfo *si, int32_t label, int32_t low, int32_t high)
{
    uint8_t reading = 0;
    if (int32_t status = qb_read_adc_p200(si, &reading))
        return status;
    // Both limits belong to the range: with low 100 and high 120, readings of 100 and 120 pass
    // while 99 and 121 fail. The label only appears in the message.
    if (reading < low || reading > high) {
        u_print_hook("+%3d PS test value %d out of range [%d,%d]\n", label, reading, low, high);
        return ERR_INST_POWER;
    }
    return NO_ERROR;
}

int32_t sb_light_mode_auto(sysInfo *si)
{
    int32_t mode = 0;
    if (int32_t status = u_abort_after(qb_read_llcMode(si, &mode)))
        return status;
    // The board's mode is recorded before automatic control is requested. If the read fails,
    // neither the record nor the light control is changed.
    si->llc[0].llcMode = mode;
    return ac_llc_mode(si, LLC_AUTO);
}

int32_t sb_select_av_camera(sysInfo *si)
{
    constexpr int32_t kSecondaryCamera = 1;
    uint8_t av = 0;
    if (int32_t status = qb_av_mode(si, &av))
        return status;
    // Only a value of 1 selects an input; with another value the frame grabber keeps the one it
    // has.
    return av == 1 ? fg_select_input(si, kSecondaryCamera) : NO_ERROR;
}
