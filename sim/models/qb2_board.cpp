// The HVT board's command set QB2 as the board model knows it: request and reply lengths and what each code
// does, and the family's light scale, ramp points, point clock and report codes. Its light level is one byte
// below 160; points of 12 bits (bit 0x1000 marks the trigger, 0x8000 the end); function keys, align/view and
// ring/spot reported as 135, 155 and 157.
#include "sim/models/qb_board.h"
#include "sim/models/qb_kinds.h"

namespace {

const QbRow kRows[] = {
    {0, 0, QO_NONE},  // 0 INVALID
    {8, 0, QO_PZT_SET},  // 1 PZT_SET
    {3, 0, QO_PZT_POWER},  // 2 PZT_POWER
    {3, 0, QO_LLC_SET},  // 3 LLC_SET
    {2, 3, QO_LLC_READ},  // 4 LLC_READ
    {4, 0, QO_LLC_MODE_SET},  // 5 LLC_MODE_SET
    {2, 3, QO_LLC_MODE_READ},  // 6 LLC_MODE_READ
    {6, 0, QO_EE_SERIAL_SET},  // 7 EE_SERIAL_SET
    {2, 6, QO_EE_SERIAL_READ},  // 8 EE_SERIAL_READ
    {3, 0, QO_EE_CAMERA_SET},  // 9 EE_CAMERA_SET
    {2, 3, QO_EE_CAMERA_READ},  // 10 EE_CAMERA_READ
    {3, 0, QO_EE_LIGHT_SET},  // 11 EE_LIGHT_SET
    {2, 3, QO_EE_LIGHT_READ},  // 12 EE_LIGHT_READ
    {3, 0, QO_EE_SYSTEM_SET},  // 13 EE_SYSTEM_SET
    {2, 3, QO_EE_SYSTEM_READ},  // 14 EE_SYSTEM_READ
    {4, 0, QO_EE_DATE_SET},  // 15 EE_SYSDATE_SET
    {2, 4, QO_EE_DATE_READ},  // 16 EE_SYSDATE_READ
    {3, 0, QO_EE_BOARD_SET},  // 17 EE_INSTRBD_SET
    {2, 3, QO_EE_BOARD_READ},  // 18 EE_INSTRBD_READ
    {2, 3, QO_ADC_P12},  // 19 ADC_P12_READ
    {2, 3, QO_ADC_N15},  // 20 ADC_N15_READ
    {2, 3, QO_ADC_P15},  // 21 ADC_P15_READ
    {2, 3, QO_ADC_P200},  // 22 ADC_P200_READ
    {2, 3, QO_SYSERR},  // 23 SYSERR
    {2, 3, QO_PZT_CHECK},  // 24 PZT_CHK
    {2, 0, QO_RESET_UART},  // 25 RESET_UART
    {3, 0, QO_RAMP_START},  // 26 RAMP_START
    {2, 6, QO_RAMP_REQUEST},  // 27 RAMP_REQUEST
    {2, 3, QO_SW_VERSION},  // 28 SW_VERSION
    {15, 0, QO_RAMP_LOAD},  // 29 RAMP_LOAD
    {4, 0, QO_RAMP_DAC},  // 30 RAMP_DAC
    {3, 0, QO_WAND},  // 31 WAND
    {2, 3, QO_OSTREL_INIT},  // 32 OSTREL_INIT
    {2, 8, QO_OSTREL_POS},  // 33 OSTREL_POS
    {2, 3, QO_LLC_STABLE},  // 34 LLC_STABLE
    {0, 3, QO_REPORT},  // 35 FKEY
    {2, 0, QO_VIDEO_PRINT},  // 36 VIDEO_PR
    {3, 0, QO_LOCK_POS},  // 37 LOCK_POS
    {2, 3, QO_WAND_MOTION},  // 38 WAND_MOTION
    {2, 3, QO_AV_MODE},  // 39 WAND_MODE
    {2, 3, QO_TRIPLE},  // 40 PZT3
    {2, 0, QO_TRIPLE_RESET},  // 41 PZT3_RESET
    {2, 3, QO_TRIPLE_STATUS},  // 42 PZT3_STATUS
    {2, 3, QO_TRIPLE_POWER},  // 43 PZT3_PWRCHK
    {8, 0, QO_TRIPLE_RAMP},  // 44 PZT3_RAMP
    {4, 3, QO_RAMP_DATA},  // 45 RAMP_DATA
    {2, 0, QO_RAMP_COMPLETE},  // 46 RAMP_COMPLETE
    {3, 0, QO_RAMP_DELETE},  // 47 RAMP_DELETE
    {2, 3, QO_RAMP_IDLE},  // 48 RAMP_IDLE
    {2, 3, QO_POWER_CHECK},  // 49 POWER_CHK
    {2, 3, QO_RADIUS_SLIDE},  // 50 OSTREL
    {2, 3, QO_DIFFUSER},  // 51 DD_VOLTCHK
    {4, 5, QO_READ_IO},  // 52 READ_IO
    {5, 0, QO_WRITE_IO},  // 53 WRITE_IO
    {3, 0, QO_CAMERA_RES},  // 54 CAMERA_RES
    {0, 3, QO_REPORT},  // 55 ALIGN_VIEW
    {4, 0, QO_CUSTOM_CAMERA},  // 56 CUSTOM_CAMERA
    {0, 3, QO_REPORT},  // 57 RING_SPOT
    {3, 0, QO_RS_CHANGE},  // 58 CHANGE_RINGSPOT
    {3, 0, QO_AV_CHANGE},  // 59 CHANGE_ALIGNVIEW
    {2, 3, QO_RS_MODE},  // 60 WAND_MODE2
    {2, 3, QO_AV_MOVING},  // 61 AV_MOVING
    {2, 3, QO_RS_MOVING},  // 62 RS_MOVING
};

// One point lasts the update rate plus one lines of the camera.
double hvt_point_us(const QbBoard *b, uint16_t rate)
{
    return double(rate + 1) * b->line_us;
}

const QbFamily kFamily = {"QB2", 3, kRows, int32_t(sizeof kRows / sizeof kRows[0]), false, 160,
                          0x0FFF, 4095, hvt_point_us, true, 0, 135, 155, 157, 0, 0};

SerialModel make(World *world, const ScDevice &)
{
    return qb_model(kFamily, world);
}

}  // namespace

const ModelKind kQb2Kind = qb_kind(kFamily, make);
