// The command tables of the four command sets, indexed by code, and the names ur_cmd_str gives.
#include "hw/serial_board/ur_protocol.h"

#include "config/si_enums.h"
#include "core/hooks.h"

namespace {

// Rows stand at the index of their command code, so inserting or removing one shifts the codes
// after it. The numbers are the request length, counting the length and code bytes, and the reply
// length, counting the code and one byte after the data: QB1_PC_READ_CMD replies with 27, made of
// the code, 4 vsync bytes, 20 bytes of readings, the shift and that last byte. Past row 0, a
// request length of 0 marks a report the board sends by itself; rows 55 and 56 reach
// qb_read_pos_report as 155 and 156.
const UrCommand kQb1[] = {
    {"QB1_INVALID_CMD", 0, 0},
    {"QB1_MOTOR_MOVE_CMD", 5, 0},
    {"QB1_MOTOR_READ_CMD", 3, 3},
    {"QB1_PZT_SET_CMD", 8, 0},
    {"QB1_PZT_POWER_CMD", 3, 0},
    {"QB1_LLC_SET_CMD", 4, 0},
    {"QB1_LLC_READ_CMD", 2, 4},
    {"QB1_LLC_MODE_SET_CMD", 5, 0},
    {"QB1_LLC_MODE_READ_CMD", 2, 3},
    {"QB1_RAMP_REQUEST_CMD", 2, 14},
    {"QB1_EE_SERIAL_SET_CMD", 6, 0},
    {"QB1_EE_SERIAL_READ_CMD", 2, 6},
    {"QB1_EE_CAMERA_SET_CMD", 3, 0},
    {"QB1_EE_CAMERA_READ_CMD", 2, 3},
    {"QB1_EE_LIGHT_SET_CMD", 3, 0},
    {"QB1_EE_LIGHT_READ_CMD", 2, 3},
    {"QB1_EE_SYSTEM_SET_CMD", 3, 0},
    {"QB1_EE_SYSTEM_READ_CMD", 2, 3},
    {"QB1_EE_SYSDATE_SET_CMD", 4, 0},
    {"QB1_EE_SYSDATE_READ_CMD", 2, 4},
    {"QB1_EE_INSTRBD_SET_CMD", 3, 0},
    {"QB1_EE_INSTRBD_READ_CMD", 2, 3},
    {"QB1_ADC_P12_READ_CMD", 2, 3},
    {"QB1_ADC_N15_READ_CMD", 2, 3},
    {"QB1_ADC_P15_READ_CMD", 2, 3},
    {"QB1_ADC_P200_READ_CMD", 2, 3},
    {"QB1_SYSERR_CMD", 2, 3},
    {"QB1_PZT_CHK_CMD", 2, 3},
    {"QB1_RESET_UART_CMD", 2, 0},
    {"QB1_READ_IO_CMD", 4, 5},
    {"QB1_WRITE_IO_CMD", 5, 0},
    {"QB1_SW_VERSION_CMD", 2, 3},
    {"QB1_RAMP_LOAD_CMD", 15, 0},
    {"QB1_RAMP_DAC_CMD", 4, 0},
    {"QB1_RAMP_DATA_CMD", 4, 3},
    {"QB1_RAMP_COMPLETE_CMD", 2, 0},
    {"QB1_RAMP_ABORT_CMD", 2, 0},
    {"QB1_RAMP_DELETE_CMD", 3, 0},
    {"QB1_RAMP_IDLE_CMD", 2, 3},
    {"QB1_RAMP_START_CMD", 3, 0},
    {"QB1_PZT3_DISCONNECT_CMD", 3, 0},
    {"QB1_POWER_CHK_CMD", 2, 3},
    {"QB1_PIFOC_LEVEL_CMD", 4, 0},
    {"QB1_PIFOC_RESET_CMD", 5, 0},
    {"QB1_CAMERA_RES_CMD", 3, 0},
    {"QB1_PZT_TYPE_CMD", 3, 0},
    {"QB1_PC_READ_CMD", 2, 27},
    {"QB1_PC_ADC_SET_CMD", 7, 0},
    {"QB1_PC_ADC_READ_CMD", 3, 7},
    {"QB1_RAMP_COMP_LOAD_CMD", 10, 0},
    {"QB1_PC_RAMP_DONE_CMD", 2, 0},
    {"QB1_EXPANSION_BD_CMD", 2, 3},
    {"QB1_LCZDRIVE_CMD", 3, 0},
    {"QB1_RAMP_UPDATERATE_CMD", 5, 3},
    {"QB1_CUSTOM_CAMERA_CMD", 10, 0},
    {"QB1_ZOOM_POSITION_CMD", 0, 3},
    {"QB1_TURRET_POSITION_CMD", 0, 3},
    {"QB1_ZOOMPOS_REPORT_CMD", 3, 0},
    {"QB1_TURRETPOS_REPORT_CMD", 3, 0},
};

// The same function can have another row here than in kQb1: loading a ramp is row 29, not 32, so a
// code belongs with the table of its own board. QB2_RAMP_REQUEST_CMD replies with 6 bytes, from
// which qb_ramp_request takes 6 - 2 = 4 slots. Rows 35, 55 and 57 are reports, listed in
// kHvtEvents as 135, 155 and 157.
const UrCommand kQb2[] = {
    {"QB2_INVALID_CMD", 0, 0},
    {"QB2_PZT_SET_CMD", 8, 0},
    {"QB2_PZT_POWER_CMD", 3, 0},
    {"QB2_LLC_SET_CMD", 3, 0},
    {"QB2_LLC_READ_CMD", 2, 3},
    {"QB2_LLC_MODE_SET_CMD", 4, 0},
    {"QB2_LLC_MODE_READ_CMD", 2, 3},
    {"QB2_EE_SERIAL_SET_CMD", 6, 0},
    {"QB2_EE_SERIAL_READ_CMD", 2, 6},
    {"QB2_EE_CAMERA_SET_CMD", 3, 0},
    {"QB2_EE_CAMERA_READ_CMD", 2, 3},
    {"QB2_EE_LIGHT_SET_CMD", 3, 0},
    {"QB2_EE_LIGHT_READ_CMD", 2, 3},
    {"QB2_EE_SYSTEM_SET_CMD", 3, 0},
    {"QB2_EE_SYSTEM_READ_CMD", 2, 3},
    {"QB2_EE_SYSDATE_SET_CMD", 4, 0},
    {"QB2_EE_SYSDATE_READ_CMD", 2, 4},
    {"QB2_EE_INSTRBD_SET_CMD", 3, 0},
    {"QB2_EE_INSTRBD_READ_CMD", 2, 3},
    {"QB2_ADC_P12_READ_CMD", 2, 3},
    {"QB2_ADC_N15_READ_CMD", 2, 3},
    {"QB2_ADC_P15_READ_CMD", 2, 3},
    {"QB2_ADC_P200_READ_CMD", 2, 3},
    {"QB2_SYSERR_CMD", 2, 3},
    {"QB2_PZT_CHK_CMD", 2, 3},
    {"QB2_RESET_UART_CMD", 2, 0},
    {"QB2_RAMP_START_CMD", 3, 0},
    {"QB2_RAMP_REQUEST_CMD", 2, 6},
    {"QB2_SW_VERSION_CMD", 2, 3},
    {"QB2_RAMP_LOAD_CMD", 15, 0},
    {"QB2_RAMP_DAC_CMD", 4, 0},
    {"QB2_WAND_CMD", 3, 0},
    {"QB2_OSTREL_INIT_CMD", 2, 3},
    {"QB2_OSTREL_POS_CMD", 2, 8},
    {"QB2_LLC_STABLE_CMD", 2, 3},
    {"QB2_FKEY_CMD", 0, 3},
    {"QB2_VIDEO_PR_CMD", 2, 0},
    {"QB2_LOCK_POS_CMD", 3, 0},
    {"QB2_WAND_MOTION_CMD", 2, 3},
    {"QB2_WAND_MODE_CMD", 2, 3},
    {"QB2_PZT3_CMD", 2, 3},
    {"QB2_PZT3_RESET_CMD", 2, 0},
    {"QB2_PZT3_STATUS_CMD", 2, 3},
    {"QB2_PZT3_PWRCHK_CMD", 2, 3},
    {"QB2_PZT3_RAMP_CMD", 8, 0},
    {"QB2_RAMP_DATA_CMD", 4, 3},
    {"QB2_RAMP_COMPLETE_CMD", 2, 0},
    {"QB2_RAMP_DELETE_CMD", 3, 0},
    {"QB2_RAMP_IDLE_CMD", 2, 3},
    {"QB2_POWER_CHK_CMD", 2, 3},
    {"QB2_OSTREL_CMD", 2, 3},
    {"QB2_DD_VOLTCHK_CMD", 2, 3},
    {"QB2_READ_IO_CMD", 4, 5},
    {"QB2_WRITE_IO_CMD", 5, 0},
    {"QB2_CAMERA_RES_CMD", 3, 0},
    {"QB2_ALIGN_VIEW_CMD", 0, 3},
    {"QB2_CUSTOM_CAMERA_CMD", 4, 0},
    {"QB2_RING_SPOT_CMD", 0, 3},
    {"QB2_CHANGE_RINGSPOT_CMD", 3, 0},
    {"QB2_CHANGE_ALIGNVIEW_CMD", 3, 0},
    {"QB2_WAND_MODE2_CMD", 2, 3},
    {"QB2_AV_MOVING_CMD", 2, 3},
    {"QB2_RS_MOVING_CMD", 2, 3},
};

// Row 0 keeps the codes aligned with the index. TRU_PZT_SET_CMD is 4 bytes long, so the loop in
// qb_write_pzts runs (4 - 2) / 2 = 1 time and sends one gain, where the 8 bytes of VOVE and HVT
// carry three. Rows 29 and 39 arrive as reports 129 and 139.
const UrCommand kTru[] = {
    {"INVALID_PARAM", 0, 0},
    {"TRU_PZT_SET_CMD", 4, 0},
    {"TRU_SHUTTER_STATE_CMD", 3, 0},
    {"TRU_LLC_SET_CMD", 3, 0},
    {"TRU_LLC_READ_CMD", 2, 3},
    {"TRU_EE_SERIAL_SET_CMD", 6, 0},
    {"TRU_EE_SERIAL_READ_CMD", 2, 6},
    {"TRU_EE_CAMERA_SET_CMD", 3, 0},
    {"TRU_EE_CAMERA_READ_CMD", 2, 3},
    {"TRU_EE_LIGHT_SET_CMD", 3, 0},
    {"TRU_EE_LIGHT_READ_CMD", 2, 3},
    {"TRU_EE_SYSTEM_SET_CMD", 3, 0},
    {"TRU_EE_SYSTEM_READ_CMD", 2, 3},
    {"TRU_EE_SYSDATE_SET_CMD", 4, 0},
    {"TRU_EE_SYSDATE_READ_CMD", 2, 4},
    {"TRU_EE_INSTRBD_SET_CMD", 3, 0},
    {"TRU_EE_INSTRBD_READ_CMD", 2, 3},
    {"TRU_ADC_P12_READ_CMD", 2, 3},
    {"TRU_ADC_N15_READ_CMD", 2, 3},
    {"TRU_ADC_P15_READ_CMD", 2, 3},
    {"TRU_SYSERR_CMD", 2, 3},
    {"TRU_RESET_UART_CMD", 2, 0},
    {"TRU_RAMP_START_CMD", 3, 0},
    {"TRU_RAMP_REQUEST_CMD", 2, 6},
    {"TRU_SW_VERSION_CMD", 2, 3},
    {"TRU_RAMP_LOAD_CMD", 15, 0},
    {"TRU_RAMP_DAC_CMD", 4, 0},
    {"TRU_WAND_CMD", 3, 0},
    {"TRU_LLC_STABLE_CMD", 2, 3},
    {"TRU_FKEY_CMD", 0, 3},
    {"TRU_VIDEO_PR_CMD", 2, 0},
    {"TRU_LOCK_POS_CMD", 3, 0},
    {"TRU_WAND_MOTION_CMD", 2, 3},
    {"TRU_WAND_MODE_CMD", 2, 3},
    {"TRU_RAMP_DATA_CMD", 4, 3},
    {"TRU_RAMP_COMPLETE_CMD", 2, 0},
    {"TRU_RAMP_DELETE_CMD", 3, 0},
    {"TRU_RAMP_IDLE_CMD", 2, 3},
    {"TRU_POWER_CHK_CMD", 2, 3},
    {"TRU_ALIGN_VIEW_CMD", 0, 3},
    {"TRU_READ_IO_CMD", 4, 5},
    {"TRU_WRITE_IO_CMD", 5, 0},
    {"TRU_SHUTTER_OUTPUT_CMD", 3, 0},
};

// Motor requests take 3 and 2 bytes here against 5 and 3 in kQb1, so a frame built for one set
// does not fit the other. The ramp data row counts 4 bytes, the length, code and point count;
// qb_ramp_data adds the points and checksums beyond it. This set lists no reports.
const UrCommand kTfx[] = {
    {"TFX_INVALID_CMD", 0, 0},
    {"TFX_MOTOR_MOVE_CMD", 3, 0},
    {"TFX_MOTOR_READ_CMD", 2, 3},
    {"TFX_LLC_SET_CMD", 4, 0},
    {"TFX_LLC_READ_CMD", 2, 4},
    {"TFX_READ_HDX_LOCKEDP_CMD", 2, 3},
    {"TFX_READ_HDX_MEASERR_CMD", 2, 3},
    {"TFX_RAMP_REQUEST_CMD", 2, 14},
    {"TFX_EE_SERIAL_SET_CMD", 6, 0},
    {"TFX_EE_SERIAL_READ_CMD", 2, 6},
    {"TFX_EE_CAMERA_SET_CMD", 3, 0},
    {"TFX_EE_CAMERA_READ_CMD", 2, 3},
    {"TFX_EE_LIGHT_SET_CMD", 3, 0},
    {"TFX_EE_LIGHT_READ_CMD", 2, 3},
    {"TFX_EE_SYSTEM_SET_CMD", 3, 0},
    {"TFX_EE_SYSTEM_READ_CMD", 2, 3},
    {"TFX_EE_SYSDATE_SET_CMD", 4, 0},
    {"TFX_EE_SYSDATE_READ_CMD", 2, 4},
    {"TFX_EE_INSTRBD_SET_CMD", 3, 0},
    {"TFX_EE_INSTRBD_READ_CMD", 2, 3},
    {"TFX_ADC_P12_READ_CMD", 2, 3},
    {"TFX_ADC_N15_READ_CMD", 2, 3},
    {"TFX_ADC_P15_READ_CMD", 2, 3},
    {"TFX_SYSERR_CMD", 2, 3},
    {"TFX_RESET_UART_CMD", 2, 0},
    {"TFX_READ_IO_CMD", 4, 5},
    {"TFX_WRITE_IO_CMD", 5, 0},
    {"TFX_SW_VERSION_CMD", 2, 3},
    {"TFX_RAMP_LOAD_CMD", 15, 0},
    {"TFX_RAMP_DAC_CMD", 4, 0},
    {"TFX_RAMP_DATA_CMD", 4, 3},
    {"TFX_RAMP_COMPLETE_CMD", 2, 0},
    {"TFX_RAMP_ABORT_CMD", 2, 0},
    {"TFX_RAMP_DELETE_CMD", 3, 0},
    {"TFX_RAMP_IDLE_CMD", 2, 3},
    {"TFX_RAMP_START_CMD", 3, 0},
    {"TFX_POWER_CHK_CMD", 2, 3},
    {"TFX_PIFOC_LEVEL_CMD", 4, 0},
    {"TFX_PIFOC_RESET_CMD", 5, 0},
    {"TFX_RESET_HDX_CMD", 2, 0},
    {"TFX_RAMP_UPDATERATE_CMD", 5, 3},
    {"TFX_CUSTOM_CAMERA_CMD", 10, 0},
};
struct UrTable {
    const UrCommand *rows;
    int32_t count;
};

// The counts come from the arrays, so a row appended to a table is in range at once: kQb1 with 59
// rows takes codes 0 to 58. Null rows mark a board without a command set.
UrTable table_of(int32_t board)
{
    switch (board) {
    case IB_VOVE:
        return {kQb1, int32_t(sizeof kQb1 / sizeof kQb1[0])};
    case IB_HVT:
        return {kQb2, int32_t(sizeof kQb2 / sizeof kQb2[0])};
    case IB_TRU:
        return {kTru, int32_t(sizeof kTru / sizeof kTru[0])};
    case IB_TFX:
        return {kTfx, int32_t(sizeof kTfx / sizeof kTfx[0])};
    default:
        return {nullptr, 0};
    }
}

}  // namespace

// Null stands for an unknown board or a code outside its set. qb_len turns that into length 2,
// while qb_pifoc_level and qb_ramp_request read the row directly, so the codes they pass must have
// one.
const UrCommand *ur_command(int32_t board, int32_t code)
{
    UrTable t = table_of(board);
    // Row 0 of the other three sets is returned with both lengths 0, so a non-null result alone
    // does not prove a command that can be sent.
    if (t.rows == nullptr || code < 0 || code >= t.count || (board == IB_TRU && code == 0))
        return nullptr;
    return &t.rows[code];
}

// Finds the board type from the handle through ur_record_of. No path returns null and the names
// are string constants, so the result can be printed directly and must not be freed.
const char *ur_cmd_str(si_handle_t handle, int32_t code)
{
    const sysInfo *si = ur_record_of(handle);
    if (si == nullptr)
        return "INVALID_PARAM";
    UrTable t = table_of(si->instrBdType);
    // This test must come before the range test, which reads rows[0] for its name.
    if (t.rows == nullptr) {
        u_print_hook("ur_cmd_str: unknown instrBdType\n");
        return "";
    }
    // Codes outside a set name its invalid row; the TRU set has none and names them a bad parameter.
    if (code < 0 || code >= t.count)
        return si->instrBdType == IB_TRU ? "INVALID_PARAM" : t.rows[0].name;
    // Code 0 is in range and lands here: for a TRU board that row is named INVALID_PARAM, the same
    // answer as for a code outside the set.
    return t.rows[code].name;
}
