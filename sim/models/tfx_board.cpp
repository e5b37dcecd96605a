// The TFX board's command set as the board model knows it: request and reply lengths and what each code does,
// and the family's light scale, ramp points, point clock and report codes. Its light level is 3685 minus the
// level (16 bits); points of 16 bits; no reports. It drives a PIFOC alone, and its power check tests its
// supply readings.
#include "sim/models/qb_board.h"
#include "sim/models/qb_kinds.h"

namespace {

const QbRow kRows[] = {
    {0, 0, QO_NONE},  // 0 INVALID
    {3, 0, QO_MOTOR_MOVE},  // 1 MOTOR_MOVE
    {2, 3, QO_MOTOR_READ},  // 2 MOTOR_READ
    {4, 0, QO_LLC_SET},  // 3 LLC_SET
    {2, 4, QO_LLC_READ},  // 4 LLC_READ
    {2, 3, QO_HDX_LOCKED},  // 5 READ_HDX_LOCKEDP
    {2, 3, QO_HDX_ERROR},  // 6 READ_HDX_MEASERR
    {2, 14, QO_RAMP_REQUEST},  // 7 RAMP_REQUEST
    {6, 0, QO_EE_SERIAL_SET},  // 8 EE_SERIAL_SET
    {2, 6, QO_EE_SERIAL_READ},  // 9 EE_SERIAL_READ
    {3, 0, QO_EE_CAMERA_SET},  // 10 EE_CAMERA_SET
    {2, 3, QO_EE_CAMERA_READ},  // 11 EE_CAMERA_READ
    {3, 0, QO_EE_LIGHT_SET},  // 12 EE_LIGHT_SET
    {2, 3, QO_EE_LIGHT_READ},  // 13 EE_LIGHT_READ
    {3, 0, QO_EE_SYSTEM_SET},  // 14 EE_SYSTEM_SET
    {2, 3, QO_EE_SYSTEM_READ},  // 15 EE_SYSTEM_READ
    {4, 0, QO_EE_DATE_SET},  // 16 EE_SYSDATE_SET
    {2, 4, QO_EE_DATE_READ},  // 17 EE_SYSDATE_READ
    {3, 0, QO_EE_BOARD_SET},  // 18 EE_INSTRBD_SET
    {2, 3, QO_EE_BOARD_READ},  // 19 EE_INSTRBD_READ
    {2, 3, QO_ADC_P12},  // 20 ADC_P12_READ
    {2, 3, QO_ADC_N15},  // 21 ADC_N15_READ
    {2, 3, QO_ADC_P15},  // 22 ADC_P15_READ
    {2, 3, QO_SYSERR},  // 23 SYSERR
    {2, 0, QO_RESET_UART},  // 24 RESET_UART
    {4, 5, QO_READ_IO},  // 25 READ_IO
    {5, 0, QO_WRITE_IO},  // 26 WRITE_IO
    {2, 3, QO_SW_VERSION},  // 27 SW_VERSION
    {15, 0, QO_RAMP_LOAD},  // 28 RAMP_LOAD
    {4, 0, QO_RAMP_DAC},  // 29 RAMP_DAC
    {4, 3, QO_RAMP_DATA},  // 30 RAMP_DATA
    {2, 0, QO_RAMP_COMPLETE},  // 31 RAMP_COMPLETE
    {2, 0, QO_RAMP_ABORT},  // 32 RAMP_ABORT
    {3, 0, QO_RAMP_DELETE},  // 33 RAMP_DELETE
    {2, 3, QO_RAMP_IDLE},  // 34 RAMP_IDLE
    {3, 0, QO_RAMP_START},  // 35 RAMP_START
    {2, 3, QO_POWER_CHECK},  // 36 POWER_CHK
    {4, 0, QO_PIFOC_LEVEL},  // 37 PIFOC_LEVEL
    {5, 0, QO_PIFOC_RESET},  // 38 PIFOC_RESET
    {2, 0, QO_HDX_RESET},  // 39 RESET_HDX
    {5, 3, QO_RAMP_RATE},  // 40 RAMP_UPDATERATE
    {10, 0, QO_CUSTOM_CAMERA},  // 41 CUSTOM_CAMERA
};

// Its power check tests +12 V, +15 V and -15 V (readings 0, 2 and 1), over and under voltage each.
const QbSupplyLimit kSupplies[] = {{0, 197, 210, 2, 3}, {2, 212, 228, 4, 5}, {1, 7, 22, 6, 7}, {-1, 0, 0, 0, 0}};

const QbFamily kFamily = {"TFX", 7, kRows, int32_t(sizeof kRows / sizeof kRows[0]), true, 3685,
                          0xFFFF, 65535, qb_4mhz_point_us, false, 19, 0, 0, 0, 0, 0, true, kSupplies};

SerialModel make(World *world, const ScDevice &)
{
    return qb_model(kFamily, world);
}

}  // namespace

const ModelKind kTfxKind = qb_kind(kFamily, make);
