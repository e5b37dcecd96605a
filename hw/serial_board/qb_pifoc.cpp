// The PIFOC compensation hardware of VOVE boards and the PIFOC level and reset by system type.
#include "hw/serial_board/qb_pifoc.h"

#include <cstdio>

#include "config/si_enums.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "hw/serial_board/qb_cmds.h"
#include "hw/serial_board/qb_codes.h"
#include "hw/serial_board/qb_pick.h"

namespace {

// Readings the compensation ADC gives when its input is out of range.
constexpr uint32_t kAdcHigh = 0x007FFFFF, kAdcLow = 0xFF800000, kAdcNone = 0x80000000;
// The board's readings are scaled by 4 minus its shift byte; a larger shift has no scale.
constexpr uint8_t kLargestShift = 4;
// Leakage: the compensation gain and filter without a ramp header, the filter's settling time
// (filter x 9000 / 15625 ms) and the reads averaged.
constexpr int32_t kDefaultGain = 2, kDefaultFilter = 625;
constexpr int32_t kLeakageReads = 10;

// Gives the code of a command that VOVE boards alone have. The -1 entries make qb_pick answer
// ERR_WRONG_INSTR_BOARD for the other three serial families, so callers need no board test of
// their own, and *code stays untouched on failure.
int32_t vove_code(sysInfo *si, int16_t qb1, uint8_t *code)
{
    return qb_pick(si, {qb1, -1, -1, -1}, ERR_WRONG_INSTR_BOARD, code);
}

// A "###" failure line: printed, and appended to the PIFOC diagnostic log.
int32_t report(sysInfo *si, const char *text)
{
    u_print_hook("%s", text);
    qb_pifoc_log_hooks.log(si, text);
    return ERR_PIFOC_COMP;
}

// Shifting the unsigned value keeps the sign right after the cast: raw 0xFFFFFFFE (-2) with shift
// 1 moves left by 3 to 0xFFFFFFF0, which is -16. Shift 4 leaves the reading unchanged. Callers
// must reject shifts above 4 first, or the shift count would go negative.
int32_t scaled(uint32_t raw, uint8_t shift)
{
    return int32_t(raw << (kLargestShift - shift));
}

// Matches the two limit values exactly, not a range; kAdcNone is not among them and
// qb_pifoc_adcRead tests it separately.
bool out_of_range(uint32_t value)
{
    return value == kAdcHigh || value == kAdcLow;
}

bool pifoc_vove_system(int32_t system)
{
    return system == SYSTEM_BOREL_XR || system == SYSTEM_BOREL_VOVE || system == SYSTEM_BOREL_XR_ICO ||
           system == SYSTEM_BOREL_VOVE_ICO || system == SYSTEM_BOREL_DELTA;
}

}  // namespace

// The board is checked before the header. The frame fills the ten bytes of the command's table
// row: six single bytes, then compFilter at 6 and nBuckets at 8, high byte first.
int32_t qb_pifoc_compLoad(sysInfo *si, uint8_t slot, const rr_ramp_hdr_t *header)
{
    uint8_t code = 0;
    if (int32_t status = vove_code(si, QB1_RAMP_COMP_LOAD_CMD, &code))
        return status;
    if (header == nullptr)
        return ERR_INVALID_PARAM;
    uint8_t frame[UR_FRAME_BYTES] = {qb_len(si, code), code, slot, uint8_t(header->compGain),
                                     uint8_t(header->cameraInterlace), si->grabSkip};
    qb_put_u16(frame + 6, uint16_t(header->compFilter));
    qb_put_u16(frame + 8, uint16_t(header->nBuckets));
    return ur_writeQB(&si->instrHandle, frame[0], frame, 0, 0);
}

int32_t qb_pifoc_adcSet(sysInfo *si, int32_t select, int32_t gain, uint8_t third, int32_t filter)
{
    uint8_t code = 0;
    if (int32_t status = vove_code(si, QB1_PC_ADC_SET_CMD, &code))
        return status;
    // Select 2, 3 and 4 are refused along with anything below 0 or above 7. The filter is not
    // range-checked: its low 16 bits are sent, so 65536 goes out as 0.
    bool select_ok = select == 0 || select == 1 || (select >= 5 && select <= 7);
    if (!select_ok || gain < 0 || gain > 3 || third > 1)
        return ERR_PARAM_OUT_OF_RANGE;
    uint8_t frame[UR_FRAME_BYTES] = {qb_len(si, code), code, uint8_t(select), uint8_t(gain), third};
    qb_put_u16(frame + 5, uint16_t(filter & 0xFFFF));
    return ur_writeQB(&si->instrHandle, frame[0], frame, 0, 0);
}

// The reply overwrites the request in the same buffer: code at 0, shift at 1, the 32-bit value
// from 2. *reading is written only on success.
int32_t qb_pifoc_adcRead(sysInfo *si, uint8_t channel, int32_t *reading)
{
    uint8_t code = 0;
    if (int32_t status = vove_code(si, QB1_PC_ADC_READ_CMD, &code))
        return status;
    if (channel > PC_ADC_DATA)
        return ERR_PARAM_OUT_OF_RANGE;
    uint8_t buffer[UR_FRAME_BYTES] = {qb_len(si, code), code, channel};
    if (int32_t status = ur_writeQB(&si->instrHandle, buffer[0], buffer, 1, 0))
        return status;
    const uint8_t shift = buffer[1];
    const uint32_t raw = qb_u32(buffer + 2);
    // A control reading is handed back before the range and shift tests, which apply to data
    // readings alone.
    if (channel == PC_ADC_CONTROL) {
        *reading = int32_t(raw);
        return NO_ERROR;
    }
    char text[96];
    if (raw == kAdcNone || out_of_range(raw)) {
        std::snprintf(text, sizeof text, "### qb_pifoc_adcRead: invalid ADC value = 0x%8.8x\n", raw);
        return report(si, text);
    }
    if (shift > kLargestShift) {
        std::snprintf(text, sizeof text, "### qb_pifoc_adcRead: bad shift %u\n", shift);
        return report(si, text);
    }
    *reading = scaled(raw, shift);
    return NO_ERROR;
}

int32_t qb_pifoc_comp(sysInfo *si, int32_t *min, int32_t *max, int32_t *first, int32_t *mid, int32_t *last,
                      int32_t *min_vsync, int32_t *max_vsync)
{
    uint8_t code = 0;
    if (int32_t status = vove_code(si, QB1_PC_READ_CMD, &code))
        return status;
    // Reply layout: code at 0, the two signed 16-bit vsync values at 1 and 3, five 32-bit readings
    // from 5 to 24, the shift at 25.
    uint8_t buffer[UR_FRAME_BYTES];
    if (int32_t status = qb_query(si, code, buffer, qb_len(si, code)))
        return status;
    *min_vsync = int16_t(qb_u16(buffer + 1));
    *max_vsync = int16_t(qb_u16(buffer + 3));
    int32_t *outs[] = {min, max, first, mid, last};
    const char *names[] = {"min", "max", "first", "mid", "last"};
    uint32_t raw[5];
    for (int i = 0; i < 5; ++i) {
        raw[i] = qb_u32(buffer + 5 + 4 * i);
        *outs[i] = int32_t(raw[i]);
    }
    const uint8_t shift = buffer[25];
    char text[96];
    for (int i = 0; i < 5; ++i) {
        // The first reading at a limit ends the call, so one line is logged even if several are
        // bad; the vsync outputs are already stored by then.
        if (out_of_range(raw[i])) {
            std::snprintf(text, sizeof text, "### qb_pifoc_comp: bad %s value 0x%8.8x\n", names[i], raw[i]);
            return report(si, text);
        }
    }
    if (shift > kLargestShift) {
        std::snprintf(text, sizeof text, "### qb_pifoc_comp: bad shift %u\n", shift);
        return report(si, text);
    }
    for (int i = 0; i < 5; ++i)
        *outs[i] = scaled(raw[i], shift);
    return NO_ERROR;
}

int32_t qb_pifoc_leakage(sysInfo *si, const rr_ramp_hdr_t *header, int32_t *leakage)
{
    if (!qb_board_is_serial(si))
        return ERR_WRONG_INSTR_BOARD;
    const int32_t gain = header != nullptr ? header->compGain : kDefaultGain;
    const int32_t filter = header != nullptr ? header->compFilter : kDefaultFilter;
    // Select 1 is in force for the settling wait and the discarded read; select 0 is set with the
    // same gain and filter before the averaged reads. Filter 625 waits 625 x 9000 / 15625 = 360
    // ms.
    if (int32_t status = qb_pifoc_adcSet(si, 1, gain, 1, filter))
        return status;
    // The converter settles for the filter the board was given (the 16 bits its frame carries, up to
    // some 38 s), a wait the user's stop ends.
    if (int32_t stopped = u_wait_ms(int64_t(uint16_t(filter)) * 9000 / 15625))
        return stopped;
    int32_t reading = 0;
    if (int32_t status = qb_pifoc_adcRead(si, PC_ADC_DATA, &reading))
        return status;  // the first reading settles the converter; its value is not used
    if (int32_t status = qb_pifoc_adcSet(si, 0, gain, 1, filter))
        return status;
    // 64 bits hold the sum of ten int32 readings without overflow. The division drops the fraction
    // toward zero: a sum of -15 gives -1. A failed read abandons the measurement and leaves
    // *leakage alone.
    int64_t sum = 0;
    for (int32_t i = 0; i < kLeakageReads; ++i) {
        if (int32_t status = qb_pifoc_adcRead(si, PC_ADC_DATA, &reading))
            return status;
        sum += reading;
    }
    *leakage = int32_t(sum / kLeakageReads);
    return NO_ERROR;
}

int32_t qb_pifoc_level(sysInfo *si, uint16_t level)
{
    if (!qb_board_is_serial(si))
        return ERR_WRONG_INSTR_BOARD;
    // The command set follows the system type, so the length is looked up under that set rather
    // than through qb_len, which goes by board type. A TFX system skips the VOVE system test
    // below.
    int32_t board = si->systemType == SYSTEM_TFX ? IB_TFX : IB_VOVE;
    uint8_t code = board == IB_TFX ? uint8_t(TFX_PIFOC_LEVEL_CMD) : uint8_t(QB1_PIFOC_LEVEL_CMD);
    if (board == IB_VOVE && !pifoc_vove_system(si->systemType))
        return NO_ERROR;
    return qb_send_cmd_u16(si, code, level, ur_command(board, code)->request_len);
}

int32_t qb_pifoc_reset(sysInfo *si, uint16_t value, uint8_t byte)
{
    if (!qb_board_is_serial(si))
        return ERR_WRONG_INSTR_BOARD;
    // TFX systems are not in the list, so they return NO_ERROR here without a frame, unlike in
    // qb_pifoc_level.
    if (!pifoc_vove_system(si->systemType))
        return NO_ERROR;
    uint8_t frame[UR_FRAME_BYTES] = {ur_command(IB_VOVE, QB1_PIFOC_RESET_CMD)->request_len, QB1_PIFOC_RESET_CMD};
    qb_put_u16(frame + 2, value);
    frame[4] = byte;
    return ur_writeQB(&si->instrHandle, frame[0], frame, 0, 0);
}
