// The instrument-board statements: supply voltages, the board's identity and pending error, the PZT
// check, the PZT gains, power and disconnect, the PIFOC offset, digital I/O and the UART reset. Each
// checks the system type first, then that the board can do it.
#include "console/statements/board_stmts.h"

#include "basic/tree.h"
#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "console/startup/host_glue.h"
#include "console/system/inst_checks.h"
#include "console/statements/ramp_stmts.h"
#include "console/statements/stmt_args.h"
#include "core/err.h"
#include "core/hooks.h"
#include "hw/can/can_ramps.h"
#include "hw/serial_board/qb_cmds.h"
#include "hw/serial_board/qb_eeprom.h"
#include "hw/serial_board/qb_family.h"
#include "hw/serial_board/qb_pifoc.h"
#include "instrument/ramps/ramp_records.h"

namespace {

// Supply readings: volts per count of each converter, and the high voltage's two scales.
constexpr double kP12Scale = 15.02 / 255, kP15Scale = 17.12 / 255;
constexpr double kN15Scale = 17.86 / 255, kN15FromP15 = 18.32 / 255;
constexpr double kHv200Scale = 279.0 / 255, kHv250Scale = 383.1 / 255;
constexpr int32_t kHv200Top = 200;       // si.pztPwr above this: the 250 V supply
constexpr double kP15Reliable = 13.0;    // below it the -15 V reading is only approximate

void require_serial_board(int32_t status)
{
    if (!qb_board_is_serial(sip))
        CheckLibError(status);
}

bool can_ramp_system(const sysInfo *si)
{
    return si->instrBdType == IB_CAN &&
           (si->systemType == SYSTEM_RDX_CAN || si->systemType == SYSTEM_HVT_CAN ||
            si->systemType == SYSTEM_ARDEN_PH || si->systemType == SYSTEM_TRU_CAN);
}

uint8_t read_adc(int32_t (*reader)(sysInfo *, uint8_t *))
{
    uint8_t value = 0;
    CheckLibError(reader(sip, &value));
    return value;
}

// read inst power
void read_power()
{
    require_serial_board(ERR_WRONG_INSTR_BOARD);
    const int32_t board = sip->instrBdType;
    // The TRU and TFX command sets have no high-voltage reading: a calibration that gives the PZT a
    // supply must not make the statement ask for one (it would fail before printing the others).
    const bool high_voltage = sip->pztPwr > 0 && board != IB_TRU && board != IB_TFX;
    const uint8_t b12 = read_adc(qb_read_adc_p12);
    const uint8_t b15 = read_adc(qb_read_adc_p15);
    const uint8_t bm15 = read_adc(qb_read_adc_n15);
    const uint8_t bhv = high_voltage ? read_adc(qb_read_adc_p200) : 0;
    const double p12 = kP12Scale * b12;
    const double p15 = kP15Scale * b15;
    const double n15 = kN15Scale * bm15 - kN15FromP15 * b15;
    const bool supply_250 = (board == IB_HVT || board == IB_TRU) && sip->pztPwr > kHv200Top;
    const double hv = (supply_250 ? kHv250Scale : kHv200Scale) * bhv;
    u_print_hook("+ 12V = %6.1f\n", p12);
    u_print_hook("+ 15V = %6.1f\n", p15);
    u_print_hook("- 15V = %6.1f ", n15);
    u_print_hook(p15 < kP15Reliable || b15 == 255 ? "**approx**\n" : "\n");
    if (!high_voltage)
        return;
    if (board == IB_VOVE || board == IB_TFX || sip->pztPwr <= kHv200Top)
        u_print_hook("+200V = %6.1f\n", hv);
    else
        u_print_hook("+250V = %6.1f\n", hv);
}

// read inst status: the board's pending error and identity, copied into the record.
void read_status()
{
    require_serial_board(ERR_NOT_IMPLEMENTED);
    uint8_t error = 0;
    CheckLibError(qb_sysErr(sip, &error));
    if (error != 0)
        qb_board_error(error, sip->instrBdType, 1);
    u_print_hook("INST STATUS:\n");
    int32_t system = 0, camera = 0, light = 0, board = 0, serial = 0;
    uint16_t date = 0;
    CheckLibError(qb_read_eeprom(sip, &system, &camera, &light, &board, &serial, &date));
    u_print_hook("  System  = %s\n", si_enum_word(systemTypeName, SI_SYSTEM_TYPE_COUNT, system));
    u_print_hook("  Inst Bd = %s\n", si_enum_word(instrBdName, SI_INSTR_BD_COUNT, board));
    u_print_hook("  Date    = %02d %02d\n", date / 100, date % 100);
    u_print_hook("  Serial  = %5d\n", serial);
    u_print_hook("  Light   = %s\n", si_enum_word(lightTypeName, SI_LIGHT_TYPE_COUNT, light));
    u_print_hook("  Camera  = %s\n", si_enum_word(cameraTypeName, SI_CAMERA_TYPE_COUNT, camera));
    uint8_t version = 0;
    CheckLibError(qb_read_sw_version(sip, &version));
    u_print_hook("  Instrument SW version = %d\n", version);
    sip->systemType = system;
    sip->cameraType = camera;
    sip->lightType = light;
    sip->instrBdType = board;
    sip->systemSerial = serial;
    sip->systemDate = int16_t(date);
    sip->instrBdSwVers = version;
}

// write inst status: the record's identity into the board's EEPROM.
void write_status()
{
    require_serial_board(ERR_NOT_IMPLEMENTED);
    CheckLibError(qb_write_serialNo(sip, sip->systemSerial));
    CheckLibError(qb_write_sysType(sip, sip->systemType));
    CheckLibError(qb_write_sysDate(sip, uint16_t(sip->systemDate)));
    CheckLibError(qb_write_instrBd(sip, sip->instrBdType));
    CheckLibError(qb_write_lightSource(sip, sip->lightType));
    CheckLibError(qb_write_cameraType(sip, sip->cameraType));
}

// read inst ramp status: the board's PZT check.
void read_ramp_status()
{
    require_serial_board(ERR_WRONG_INSTR_BOARD);
    uint8_t code = 0;
    CheckLibError(qb_pztChk(sip, &code));
    if (code == 0)
        u_print_hook("Ok\n");
    else
        qb_board_error(code, sip->instrBdType, 1);
}

// write inst ramp g1 g2 g3: the three PZT gains, on a CAN instrument into the selected ramp's table.
void write_three_gains(TreeNode *node)
{
    const auto g1 = uint16_t(StmtIntIn(StmtChild(node, 0), 0, UINT16_MAX));
    const auto g2 = uint16_t(StmtIntIn(StmtChild(node, 1), 0, UINT16_MAX));
    const auto g3 = uint16_t(StmtIntIn(StmtChild(node, 2), 0, UINT16_MAX));
    if (sip->instrBdType == IB_CAN) {
        rampInfo &e = sip->rampInfo[sip->rampIndex];
        const int32_t table = e.slot;
        CheckLibError(can_write_pztramp_gain(sip, table, 1, g1));
        CheckLibError(can_write_pztramp_gain(sip, table, 2, g2));
        CheckLibError(can_write_pztramp_gain(sip, table, 3, g3));
        // The gains written by hand stand at the next start, until the entry's own gain changes.
        e.slotGain = e.rampGain;
        return;
    }
    CheckLibError(qb_write_pzts(sip, g1, g2, g3));
}

// write inst ramp on|off|disc|conn|conn_xr|default|n, or g1 g2 g3
void write_ramp(TreeNode *node)
{
    CheckRampSel();
    if (!qb_board_is_serial(sip) && !can_ramp_system(sip))
        CheckLibError(ERR_WRONG_INSTR_BOARD);
    if (!StmtOmitted(StmtChild(node, 1))) {
        write_three_gains(node);
        return;
    }
    switch (StmtChild(node, 0)->op) {
    case OP_ON:
        CheckLibError(qb_pzt_power(sip, 1));
        return;
    case OP_OFF:
        CheckLibError(qb_pzt_power(sip, 0));
        return;
    case OP_DISC:
    case OP_CONN_XR:
        CheckLibError(qb_pzt_disconnect(sip, 1));
        return;
    case OP_CONN:
        CheckLibError(qb_pzt_disconnect(sip, 0));
        return;
    default:
        ExecRampGainStmt(node);
        return;
    }
}

// read inst address
void read_register(TreeNode *node)
{
    require_serial_board(ERR_WRONG_INSTR_BOARD);
    const auto address = uint16_t(StmtIntIn(StmtChild(node, 0), 0, UINT16_MAX));
    uint8_t value = 0;
    CheckLibError(qb_read_io(sip, address, &value));
    u_print_hook("Read 0x%04x = 0x%02x = %d\n", address, value, value);
}

// write inst address value
void write_register(TreeNode *node)
{
    require_serial_board(ERR_WRONG_INSTR_BOARD);
    const auto address = uint16_t(StmtIntIn(StmtChild(node, 0), 0, UINT16_MAX));
    const auto value = uint8_t(StmtIntIn(StmtChild(node, 1), 0, UINT8_MAX));
    CheckLibError(qb_write_io(sip, address, value));
}

}  // namespace

bool ExecBoardStmt(TreeNode *node)
{
    switch (node->op) {
    case OP_RI_POWER:
        CheckSysType();
        read_power();
        return true;
    case OP_RI_STATUS:
        CheckSysType();
        read_status();
        return true;
    case OP_WI_STATUS:
        CheckSysType();
        write_status();
        return true;
    case OP_RI_RAMP_STATUS:
        CheckSysType();
        read_ramp_status();
        return true;
    case OP_RI_RAMP:
        CheckSysType();
        CheckRampSel();
        u_print_hook("Gain = %d\n", sip->rampInfo[sip->rampIndex].rampGain);
        return true;
    case OP_WI_RAMP:
        CheckSysType();
        write_ramp(node);
        return true;
    case OP_WI_RAMP_OFFSET:
        CheckSysType();
        if (sip->instrBdType != IB_VOVE && sip->instrBdType != IB_TFX)
            CheckLibError(ERR_WRONG_INSTR_BOARD);
        CheckLibError(qb_pifoc_level(sip, uint16_t(StmtIntIn(StmtChild(node, 0), 0, UINT16_MAX))));
        return true;
    case OP_RI:
        CheckSysType();
        read_register(node);
        return true;
    case OP_WI:
        CheckSysType();
        write_register(node);
        return true;
    case OP_RESET_INST_UART:
        CheckSysType();
        require_serial_board(ERR_WRONG_SYSTEM_TYPE);
        CheckLibError(qb_reset_uart(sip));
        return true;
    default:
        return false;
    }
}
