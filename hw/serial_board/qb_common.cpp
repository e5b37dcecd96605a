// The commands the four command sets share: supply and PZT checks and readings, PZT gains and power,
// the UART reset, the digital I/O read, the software version and the ramp DAC.
#include "hw/serial_board/qb_cmds.h"

#include "config/si_enums.h"
#include "core/err.h"
#include "core/hooks.h"
#include "hw/serial_board/qb_codes.h"
#include "hw/serial_board/qb_pick.h"

// Each operation lists its command code for the VOVE, HVT, TRU and TFX sets in that order, and the
// helpers of qb_pick.h take the entry of the record's board family. Single-byte readings are one
// helper call, while commands that carry data or need no data back pick the code first and then
// send it. An entry of -1 marks a set without the command; the caller then gets
// ERR_WRONG_INSTR_BOARD, as it does when the record is not a serial board.
int32_t qb_powerChk(sysInfo *si, uint8_t *code)
{
    return qb_read_byte_codes(si, {QB1_POWER_CHK_CMD, QB2_POWER_CHK_CMD, TRU_POWER_CHK_CMD, TFX_POWER_CHK_CMD}, code);
}

int32_t qb_read_adc_p12(sysInfo *si, uint8_t *reading)
{
    return qb_read_byte_codes(si, {QB1_ADC_P12_READ_CMD, QB2_ADC_P12_READ_CMD, TRU_ADC_P12_READ_CMD, TFX_ADC_P12_READ_CMD},
                     reading);
}

int32_t qb_read_adc_n15(sysInfo *si, uint8_t *reading)
{
    return qb_read_byte_codes(si, {QB1_ADC_N15_READ_CMD, QB2_ADC_N15_READ_CMD, TRU_ADC_N15_READ_CMD, TFX_ADC_N15_READ_CMD},
                     reading);
}

int32_t qb_read_adc_p15(sysInfo *si, uint8_t *reading)
{
    return qb_read_byte_codes(si, {QB1_ADC_P15_READ_CMD, QB2_ADC_P15_READ_CMD, TRU_ADC_P15_READ_CMD, TFX_ADC_P15_READ_CMD},
                     reading);
}

int32_t qb_read_adc_p200(sysInfo *si, uint8_t *reading)
{
    return qb_read_byte_codes(si, {QB1_ADC_P200_READ_CMD, QB2_ADC_P200_READ_CMD, -1, -1}, reading);
}

int32_t qb_pztChk(sysInfo *si, uint8_t *code)
{
    return qb_read_byte_codes(si, {QB1_PZT_CHK_CMD, QB2_PZT_CHK_CMD, -1, -1}, code);
}

int32_t qb_read_sw_version(sysInfo *si, uint8_t *version)
{
    return qb_read_byte_codes(si, {QB1_SW_VERSION_CMD, QB2_SW_VERSION_CMD, TRU_SW_VERSION_CMD, TFX_SW_VERSION_CMD}, version);
}

int32_t qb_pzt_power(sysInfo *si, uint8_t on)
{
    uint8_t code = 0;
    // Any non-zero status leaves before sending, because code holds a usable command only after
    // qb_pick has returned 0.
    if (int32_t status = qb_pick(si, {QB1_PZT_POWER_CMD, QB2_PZT_POWER_CMD, -1, -1}, ERR_WRONG_INSTR_BOARD, &code))
        return status;
    return qb_ack_byte(si, code, on);
}

int32_t qb_reset_uart(sysInfo *si)
{
    uint8_t code = 0;
    if (int32_t status = qb_pick(si, {QB1_RESET_UART_CMD, QB2_RESET_UART_CMD, TRU_RESET_UART_CMD, TFX_RESET_UART_CMD},
                                 ERR_WRONG_INSTR_BOARD, &code))
        return status;
    return qb_ack(si, code);
}

int32_t qb_read_io(sysInfo *si, uint16_t address, uint8_t *value)
{
    uint8_t code = 0;
    if (int32_t status = qb_pick(si, {QB1_READ_IO_CMD, QB2_READ_IO_CMD, TRU_READ_IO_CMD, TFX_READ_IO_CMD},
                                 ERR_WRONG_INSTR_BOARD, &code))
        return status;
    // The board is checked before the address, so an unsupported board with a bad address reports
    // ERR_WRONG_INSTR_BOARD. Both end addresses are accepted.
    if (address < QB_IO_FIRST || address > QB_IO_LAST)
        return ERR_PARAM_OUT_OF_RANGE;
    // The request is LEN, code, address high byte, address low byte. The reply comes back in the
    // same buffer one place lower: for address 0x0102 the request has 01 02 at indexes 2 and 3,
    // the reply has them at 1 and 2 and the value at 3.
    uint8_t buffer[UR_FRAME_BYTES] = {qb_len(si, code), code};
    qb_put_u16(buffer + 2, address);
    int32_t status = ur_writeQB(&si->instrHandle, buffer[0], buffer, 1, 0);
    if (status != NO_ERROR)
        return status;
    // The reply carries three data bytes: the address, then the value. An answer for another
    // address is some other request's, never this one's.
    if (buffer[1] != uint8_t(address >> 8) || buffer[2] != uint8_t(address & 0xFF)) {
        u_print_hook("qb_read_io: reply for address 0x%02x%02x, wanted 0x%04x\n", buffer[1], buffer[2], address);
        // *value is left as it was, here and on the earlier failures.
        return ERR_QB_RECV_FAILED;
    }
    *value = buffer[3];
    return NO_ERROR;
}

int32_t qb_write_rampDAC(sysInfo *si, uint16_t value)
{
    uint8_t code = 0;
    if (int32_t status = qb_pick(si, {QB1_RAMP_DAC_CMD, QB2_RAMP_DAC_CMD, TRU_RAMP_DAC_CMD, TFX_RAMP_DAC_CMD},
                                 ERR_WRONG_INSTR_BOARD, &code))
        return status;
    return qb_send_cmd_u16(si, code, value, qb_len(si, code));
}
