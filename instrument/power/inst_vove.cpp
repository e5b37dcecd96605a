// Power-on, power check and power-off of an instrument on a VOVE board.
#include "config/si_enums.h"
#include "config/si_subrec.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/no_mem.h"
#include "core/util_time.h"
#include "hw/serial_board/qb_cmds.h"
#include "hw/serial_board/qb_eeprom.h"
#include "hw/serial_board/qb_family.h"
#include "instrument/acquire/ac_llc.h"
#include "instrument/pifoc/xr_pifoc.h"
#include "instrument/power/inst_families.h"
#include "instrument/power/inst_power.h"
#include "instrument/power/inst_serial_board.h"
#include "instrument/power/inst_supplies.h"

namespace {

constexpr int64_t kPztSettleMs = 1000;
constexpr uint8_t kMotorTurret = 0;
constexpr int32_t kReportsFrom = 14;   // board software with zoom and turret position reports

bool is_pifoc_system(const sysInfo *si)
{
    switch (si->systemType) {
    case SYSTEM_BOREL_XR:
    case SYSTEM_BOREL_VOVE:
    case SYSTEM_BOREL_XR_ICO:
    case SYSTEM_BOREL_VOVE_ICO:
    case SYSTEM_BOREL_DELTA:
        return true;
    default:
        return false;
    }
}

bool is_triple_system(const sysInfo *si)
{
    return si->systemType == SYSTEM_BOREL_GP || si->systemType == SYSTEM_BOREL_GP_ICO;
}

// The steps of power-on after the board is open; *pzt_on tells whether the PZT went on, *quiet that
// the failure has printed its own line.
int32_t power_on_steps(sysInfo *si, bool *pzt_on, bool *quiet)
{
    const bool pifoc = is_pifoc_system(si);
    si->llc[0].llcMode = LLC_MANUAL;
    si->pztType = 0;
    if (pifoc) {
        si->pztType = QB1_PZT_PIFOC;
        if (si->instrBdSwVers >= 4) {
            if (int32_t status = u_abort_after(qb_pzt_type(si, QB1_PZT_PIFOC)))
                return status;
        }
        if (int32_t status = u_abort_after(ac_llc_set_pcnt(si, 0.0f, 1)))
            return status;
        if (int32_t status = u_abort_after(xr_set_pifoc_offset(si, 0, 0)))
            return status;
    } else if (is_triple_system(si)) {
        si->pztType = QB1_PZT_TRIPLE;
        if (si->instrBdSwVers >= 4) {
            if (int32_t status = u_abort_after(qb_pzt_type(si, QB1_PZT_TRIPLE)))
                return status;
        }
    }
    si->expansionBd = 0;
    if ((pifoc || is_triple_system(si)) && si->instrBdSwVers >= 5) {
        uint8_t present = 0;
        if (int32_t status = u_abort_after(qb_expansion_bd(si, &present)))
            return status;
        si->expansionBd = present;
    }
    if (si->pztType != 0) {
        // Sent, the switching on counts, answered or not: the failure path switches the PZT off.
        *pzt_on = true;
        inst_supplies_on();
        if (int32_t status = qb_pzt_power(si, 1))
            return status;
        u_sleep_ms(kPztSettleMs);
        if (int32_t status = u_abort_after(NO_ERROR))
            return status;
    }
    if (int32_t status = u_abort_after(vove_power_check(si, 1)))
        return status;
    if (si->zoomType == 1 && si->instrBdSwVers >= kReportsFrom) {
        if (int32_t status = u_abort_after(qb_zoompos_report(si, 1)))
            return status;
    }
    if (si->turretConfig == 1 || si->turretConfig == 2) {
        uint16_t position = 0;
        if (int32_t status = u_abort_after(qb_read_motor(si, kMotorTurret, &position)))
            return status;
        si->turretPos = uint8_t(position);
        if (si->turretConfig == 2 && si->instrBdSwVers >= kReportsFrom) {
            if (int32_t status = u_abort_after(qb_turretpos_report(si, 1)))
                return status;
        }
    }
    if (si->pztType != 0) {
        if (int32_t status = sb_pzt_supply_test(si, 200, 159, 228)) {
            *quiet = status == ERR_INST_POWER;
            return status;
        }
        if (int32_t status = u_abort_after(NO_ERROR))
            return status;
        if (int32_t status = u_abort_after(sb_inst_read_ramps_and_bad_pixels(si)))
            return status;
    }
    if (pifoc) {
        if (int32_t status = u_abort_after(xr_init_pifoc(si)))
            return status;
    }
    if (int32_t status = u_abort_after(ac_llc_set_pcnt(si, 25.0f, 1)))
        return status;
    llcInfo &light = si->llc[si->llcSel < 2 ? si->llcSel : 0];
    light.prevLightLevel = light.curLightLevel;
    return NO_ERROR;
}

}  // namespace

int32_t xr_inst_on(sysInfo *si)
{
    if (is_pifoc_system(si) && si->pifocInfo == nullptr) {
        u_print_hook("No pifoc info\n");
        return ERR_WRONG_SYSTEM_TYPE;
    }
    if (si->instrBdType != IB_VOVE)
        return ERR_WRONG_INSTR_BOARD;
    si->largeAvailable = 0;
    bool pzt_on = false, quiet = false;
    int32_t status = sb_board_open(si);
    if (status == NO_ERROR)
        status = power_on_steps(si, &pzt_on, &quiet);
    if (status != NO_ERROR) {
        // The +200 V range failure reports itself; every other one gets the routine's line.
        if (!quiet)
            u_print_hook("xr_inst_on failed: %s\n", err_name(status));
        // A power-on that fails leaves the instrument off: its PZT high voltage goes off too.
        if (pzt_on)
            inst_supplies_off(si);
        return status;
    }
    sb_inst_time_line(1);
    if (si->pztType == QB1_PZT_PIFOC)
        xr_print_pifoc_time_on(si);
    return NO_ERROR;
}

int32_t vove_power_check(sysInfo *si, uint8_t recover)
{
    if (si->instrBdType != IB_VOVE)
        return ERR_WRONG_INSTR_BOARD;
    uint8_t code = 0;
    if (int32_t status = u_abort_after(qb_pztChk(si, &code)))
        return status;
    if (code != 0) {
        int32_t fault = qb_board_error(code, si->instrBdType, 1);
        if (recover && (fault == ERR_PZT_STACK_FAULT || fault == ERR_PZT_GROUND_FAULT)) {
            if (is_pifoc_system(si) && si->pifocInfo != nullptr) {
                if (int32_t status = xr_set_pifoc_offset(si, 0, 0))
                    return status;
                if (int32_t status = qb_pzt_power(si, 1))
                    return status;
                if (int32_t status = xr_set_pifoc_offset(si, si->pifocInfo->currentOffset, 0))
                    return status;
            } else if (int32_t status = qb_pzt_power(si, 1)) {
                return status;
            }
        }
    }
    return sb_supply_test(si);
}

int32_t vove_inst_off(sysInfo *si)
{
    if (si->instrBdType != IB_VOVE)
        return ERR_WRONG_INSTR_BOARD;
    // Every step runs and the first failure is the result: whatever failed before it, the PZT high
    // voltage goes off and the PIFOC's information file keeps this session's time on, since the
    // instrument is marked off all the same.
    int32_t result = ac_llc_set_pcnt(si, 0.0f, 1);
    auto keep_first = [&result](int32_t status) {
        if (result == NO_ERROR)
            result = status;
    };
    if (si->pztType == QB1_PZT_PIFOC && si->pifocInfo != nullptr && si->pifocInfo->noTimeModel == 0) {
        // The PIFOC's records take memory (its file's path, its log line): a step that cannot have it
        // fails (ERR_NO_MEM) and the next still runs, the PZT's switching off above all.
        auto step = [&keep_first](auto call) { keep_first(u_status_or_no_mem(call)); };
        step([si] { xr_update_pifoc_mode(si); xr_update_pifoc_time_on(si, 0); return int32_t(NO_ERROR); });
        step([si] { return xr_update_pifoc_leakage(si, 0); });
        step([si] { return xr_save_pifoc_info(si); });
        step([si] { xr_print_pifoc_time_on(si); return int32_t(NO_ERROR); });
        step([si] { return xr_set_pifoc_offset(si, 0, 0); });
    }
    keep_first(inst_supplies_off(si));   // the PZT
    if (si->instrBdSwVers >= kReportsFrom) {
        if (si->turretConfig == 2)
            keep_first(qb_turretpos_report(si, 0));
        if (si->zoomType == 1)
            keep_first(qb_zoompos_report(si, 0));
    }
    if (result != NO_ERROR)
        return result;
    sb_inst_time_line(0);
    return NO_ERROR;
}
