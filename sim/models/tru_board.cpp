// The TRU board's command set as the board model knows it: request and reply lengths and what each code does,
// and the family's light scale, ramp points, point clock and report codes. Its light level is one byte; one
// PZT gain; points of 12 bits; function keys and align/view reported as 129 and 139.
#include "sim/models/qb_board.h"
#include "sim/models/qb_kinds.h"

namespace {

const QbRow kRows[] = {
    {0, 0, QO_NONE},  // 0: none
    {4, 0, QO_PZT_SET},  // 1 PZT_SET
    {3, 0, QO_SHUTTER_STATE},  // 2 SHUTTER_STATE
    {3, 0, QO_LLC_SET},  // 3 LLC_SET
    {2, 3, QO_LLC_READ},  // 4 LLC_READ
    {6, 0, QO_EE_SERIAL_SET},  // 5 EE_SERIAL_SET
    {2, 6, QO_EE_SERIAL_READ},  // 6 EE_SERIAL_READ
    {3, 0, QO_EE_CAMERA_SET},  // 7 EE_CAMERA_SET
    {2, 3, QO_EE_CAMERA_READ},  // 8 EE_CAMERA_READ
    {3, 0, QO_EE_LIGHT_SET},  // 9 EE_LIGHT_SET
    {2, 3, QO_EE_LIGHT_READ},  // 10 EE_LIGHT_READ
    {3, 0, QO_EE_SYSTEM_SET},  // 11 EE_SYSTEM_SET
    {2, 3, QO_EE_SYSTEM_READ},  // 12 EE_SYSTEM_READ
    {4, 0, QO_EE_DATE_SET},  // 13 EE_SYSDATE_SET
    {2, 4, QO_EE_DATE_READ},  // 14 EE_SYSDATE_READ
    {3, 0, QO_EE_BOARD_SET},  // 15 EE_INSTRBD_SET
    {2, 3, QO_EE_BOARD_READ},  // 16 EE_INSTRBD_READ
    {2, 3, QO_ADC_P12},  // 17 ADC_P12_READ
    {2, 3, QO_ADC_N15},  // 18 ADC_N15_READ
    {2, 3, QO_ADC_P15},  // 19 ADC_P15_READ
    {2, 3, QO_SYSERR},  // 20 SYSERR
    {2, 0, QO_RESET_UART},  // 21 RESET_UART
    {3, 0, QO_RAMP_START},  // 22 RAMP_START
    {2, 6, QO_RAMP_REQUEST},  // 23 RAMP_REQUEST
    {2, 3, QO_SW_VERSION},  // 24 SW_VERSION
    {15, 0, QO_RAMP_LOAD},  // 25 RAMP_LOAD
    {4, 0, QO_RAMP_DAC},  // 26 RAMP_DAC
    {3, 0, QO_WAND},  // 27 WAND
    {2, 3, QO_LLC_STABLE},  // 28 LLC_STABLE
    {0, 3, QO_REPORT},  // 29 FKEY
    {2, 0, QO_VIDEO_PRINT},  // 30 VIDEO_PR
    {3, 0, QO_LOCK_POS},  // 31 LOCK_POS
    {2, 3, QO_WAND_MOTION},  // 32 WAND_MOTION
    {2, 3, QO_AV_MODE},  // 33 WAND_MODE
    {4, 3, QO_RAMP_DATA},  // 34 RAMP_DATA
    {2, 0, QO_RAMP_COMPLETE},  // 35 RAMP_COMPLETE
    {3, 0, QO_RAMP_DELETE},  // 36 RAMP_DELETE
    {2, 3, QO_RAMP_IDLE},  // 37 RAMP_IDLE
    {2, 3, QO_POWER_CHECK},  // 38 POWER_CHK
    {0, 3, QO_REPORT},  // 39 ALIGN_VIEW
    {4, 5, QO_READ_IO},  // 40 READ_IO
    {5, 0, QO_WRITE_IO},  // 41 WRITE_IO
    {3, 0, QO_SHUTTER_OUTPUT},  // 42 SHUTTER_OUTPUT
};

// A 23.97 kHz clock divided by the update rate.
double tru_point_us(const QbBoard *, uint16_t rate)
{
    return double(rate) * 1000.0 / 23.97;
}

const QbFamily kFamily = {"TRU", 6, kRows, int32_t(sizeof kRows / sizeof kRows[0]), false, 256,
                          0x0FFF, 4095, tru_point_us, false, 0, 129, 139, 0, 0, 0};

SerialModel make(World *world, const ScDevice &)
{
    return qb_model(kFamily, world);
}

}  // namespace

const ModelKind kTruKind = qb_kind(kFamily, make);
