// The VOVE board's command set QB1 as the board model knows it: request and reply lengths and what each code
// does, and the family's light scale, ramp points, point clock and report codes. Its light level is 4095
// minus the level (16 bits); points of 16 bits; zoom and turret positions reported as 155 and 156.
#include "sim/models/qb_board.h"
#include "sim/models/qb_kinds.h"

namespace {

const QbRow kRows[] = {
    {0, 0, QO_NONE},  // 0 INVALID
    {5, 0, QO_MOTOR_MOVE},  // 1 MOTOR_MOVE
    {3, 3, QO_MOTOR_READ},  // 2 MOTOR_READ
    {8, 0, QO_PZT_SET},  // 3 PZT_SET
    {3, 0, QO_PZT_POWER},  // 4 PZT_POWER
    {4, 0, QO_LLC_SET},  // 5 LLC_SET
    {2, 4, QO_LLC_READ},  // 6 LLC_READ
    {5, 0, QO_LLC_MODE_SET},  // 7 LLC_MODE_SET
    {2, 3, QO_LLC_MODE_READ},  // 8 LLC_MODE_READ
    {2, 14, QO_RAMP_REQUEST},  // 9 RAMP_REQUEST
    {6, 0, QO_EE_SERIAL_SET},  // 10 EE_SERIAL_SET
    {2, 6, QO_EE_SERIAL_READ},  // 11 EE_SERIAL_READ
    {3, 0, QO_EE_CAMERA_SET},  // 12 EE_CAMERA_SET
    {2, 3, QO_EE_CAMERA_READ},  // 13 EE_CAMERA_READ
    {3, 0, QO_EE_LIGHT_SET},  // 14 EE_LIGHT_SET
    {2, 3, QO_EE_LIGHT_READ},  // 15 EE_LIGHT_READ
    {3, 0, QO_EE_SYSTEM_SET},  // 16 EE_SYSTEM_SET
    {2, 3, QO_EE_SYSTEM_READ},  // 17 EE_SYSTEM_READ
    {4, 0, QO_EE_DATE_SET},  // 18 EE_SYSDATE_SET
    {2, 4, QO_EE_DATE_READ},  // 19 EE_SYSDATE_READ
    {3, 0, QO_EE_BOARD_SET},  // 20 EE_INSTRBD_SET
    {2, 3, QO_EE_BOARD_READ},  // 21 EE_INSTRBD_READ
    {2, 3, QO_ADC_P12},  // 22 ADC_P12_READ
    {2, 3, QO_ADC_N15},  // 23 ADC_N15_READ
    {2, 3, QO_ADC_P15},  // 24 ADC_P15_READ
    {2, 3, QO_ADC_P200},  // 25 ADC_P200_READ
    {2, 3, QO_SYSERR},  // 26 SYSERR
    {2, 3, QO_PZT_CHECK},  // 27 PZT_CHK
    {2, 0, QO_RESET_UART},  // 28 RESET_UART
    {4, 5, QO_READ_IO},  // 29 READ_IO
    {5, 0, QO_WRITE_IO},  // 30 WRITE_IO
    {2, 3, QO_SW_VERSION},  // 31 SW_VERSION
    {15, 0, QO_RAMP_LOAD},  // 32 RAMP_LOAD
    {4, 0, QO_RAMP_DAC},  // 33 RAMP_DAC
    {4, 3, QO_RAMP_DATA},  // 34 RAMP_DATA
    {2, 0, QO_RAMP_COMPLETE},  // 35 RAMP_COMPLETE
    {2, 0, QO_RAMP_ABORT},  // 36 RAMP_ABORT
    {3, 0, QO_RAMP_DELETE},  // 37 RAMP_DELETE
    {2, 3, QO_RAMP_IDLE},  // 38 RAMP_IDLE
    {3, 0, QO_RAMP_START},  // 39 RAMP_START
    {3, 0, QO_PZT_DISCONNECT},  // 40 PZT3_DISCONNECT
    {2, 3, QO_POWER_CHECK},  // 41 POWER_CHK
    {4, 0, QO_PIFOC_LEVEL},  // 42 PIFOC_LEVEL
    {5, 0, QO_PIFOC_RESET},  // 43 PIFOC_RESET
    {3, 0, QO_CAMERA_RES},  // 44 CAMERA_RES
    {3, 0, QO_PZT_TYPE},  // 45 PZT_TYPE
    {2, 27, QO_PC_READ},  // 46 PC_READ
    {7, 0, QO_PC_ADC_SET},  // 47 PC_ADC_SET
    {3, 7, QO_PC_ADC_READ},  // 48 PC_ADC_READ
    {10, 0, QO_COMP_LOAD},  // 49 RAMP_COMP_LOAD
    {2, 0, QO_PC_RAMP_DONE},  // 50 PC_RAMP_DONE
    {2, 3, QO_EXPANSION},  // 51 EXPANSION_BD
    {3, 0, QO_LCZ_DRIVE},  // 52 LCZDRIVE
    {5, 3, QO_RAMP_RATE},  // 53 RAMP_UPDATERATE
    {10, 0, QO_CUSTOM_CAMERA},  // 54 CUSTOM_CAMERA
    {0, 3, QO_REPORT},  // 55 ZOOM_POSITION
    {0, 3, QO_REPORT},  // 56 TURRET_POSITION
    {3, 0, QO_ZOOM_REPORT},  // 57 ZOOMPOS_REPORT
    {3, 0, QO_TURRET_REPORT},  // 58 TURRETPOS_REPORT
};

const QbFamily kFamily = {"QB1", 1, kRows, int32_t(sizeof kRows / sizeof kRows[0]), true, 4095,
                          0xFFFF, 65535, qb_4mhz_point_us, true, 23, 0, 0, 0, 155, 156};

SerialModel make(World *world, const ScDevice &)
{
    return qb_model(kFamily, world);
}

}  // namespace

const ModelKind kQb1Kind = qb_kind(kFamily, make);
