// The EEPROM identity of a serial board field by field, and the board's pending error.
#include "hw/serial_board/qb_eeprom.h"

#include "config/si_enums.h"
#include "core/err.h"
#include "hw/serial_board/qb_cmds.h"
#include "hw/serial_board/qb_codes.h"
#include "hw/serial_board/qb_pick.h"

namespace {

// Reads and writes the identity fields one at a time, each with a table of set codes and a table
// of read codes per board family. Byte-sized fields go through write_byte and read_byte; the
// serial number travels as 32 bits and the date as 16. The identity readers store their result
// only after a successful exchange, so a caller's variable keeps its old value on failure. The
// functions share no state beyond the record, and qb_read_eeprom and qb_write_eeprom chain them
// into whole-identity transfers.
constexpr QbCodes kSerialSet = {QB1_EE_SERIAL_SET_CMD, QB2_EE_SERIAL_SET_CMD, TRU_EE_SERIAL_SET_CMD,
                                TFX_EE_SERIAL_SET_CMD};
constexpr QbCodes kSerialRead = {QB1_EE_SERIAL_READ_CMD, QB2_EE_SERIAL_READ_CMD, TRU_EE_SERIAL_READ_CMD,
                                 TFX_EE_SERIAL_READ_CMD};
constexpr QbCodes kCameraSet = {QB1_EE_CAMERA_SET_CMD, QB2_EE_CAMERA_SET_CMD, TRU_EE_CAMERA_SET_CMD,
                                TFX_EE_CAMERA_SET_CMD};
constexpr QbCodes kCameraRead = {QB1_EE_CAMERA_READ_CMD, QB2_EE_CAMERA_READ_CMD, TRU_EE_CAMERA_READ_CMD,
                                 TFX_EE_CAMERA_READ_CMD};
constexpr QbCodes kLightSet = {QB1_EE_LIGHT_SET_CMD, QB2_EE_LIGHT_SET_CMD, TRU_EE_LIGHT_SET_CMD,
                               TFX_EE_LIGHT_SET_CMD};
constexpr QbCodes kLightRead = {QB1_EE_LIGHT_READ_CMD, QB2_EE_LIGHT_READ_CMD, TRU_EE_LIGHT_READ_CMD,
                                TFX_EE_LIGHT_READ_CMD};
constexpr QbCodes kSystemSet = {QB1_EE_SYSTEM_SET_CMD, QB2_EE_SYSTEM_SET_CMD, TRU_EE_SYSTEM_SET_CMD,
                                TFX_EE_SYSTEM_SET_CMD};
constexpr QbCodes kSystemRead = {QB1_EE_SYSTEM_READ_CMD, QB2_EE_SYSTEM_READ_CMD, TRU_EE_SYSTEM_READ_CMD,
                                 TFX_EE_SYSTEM_READ_CMD};
constexpr QbCodes kDateSet = {QB1_EE_SYSDATE_SET_CMD, QB2_EE_SYSDATE_SET_CMD, TRU_EE_SYSDATE_SET_CMD,
                              TFX_EE_SYSDATE_SET_CMD};
constexpr QbCodes kDateRead = {QB1_EE_SYSDATE_READ_CMD, QB2_EE_SYSDATE_READ_CMD, TRU_EE_SYSDATE_READ_CMD,
                               TFX_EE_SYSDATE_READ_CMD};
constexpr QbCodes kBoardSet = {QB1_EE_INSTRBD_SET_CMD, QB2_EE_INSTRBD_SET_CMD, TRU_EE_INSTRBD_SET_CMD,
                               TFX_EE_INSTRBD_SET_CMD};
constexpr QbCodes kBoardRead = {QB1_EE_INSTRBD_READ_CMD, QB2_EE_INSTRBD_READ_CMD, TRU_EE_INSTRBD_READ_CMD,
                                TFX_EE_INSTRBD_READ_CMD};

// Only the low eight bits reach the board: 258 (0x102) is sent as 2, so a value must lie in 0 to
// 255 to read back unchanged.
int32_t write_byte(sysInfo *si, const QbCodes &codes, int32_t value)
{
    uint8_t code = 0;
    if (int32_t status = qb_pick(si, codes, ERR_WRONG_INSTR_BOARD, &code))
        return status;
    return qb_ack_byte(si, code, uint8_t(value & 0xFF));
}

// Reads into a local byte and widens it, so a stored 0xFF arrives as 255 and never as a negative
// number.
int32_t read_byte(sysInfo *si, const QbCodes &codes, int32_t *value)
{
    uint8_t byte = 0;
    int32_t status = qb_read_byte_codes(si, codes, &byte);
    if (status == NO_ERROR)
        *value = byte;
    return status;
}

}  // namespace

int32_t qb_write_serialNo(sysInfo *si, int32_t serial)
{
    uint8_t code = 0;
    if (int32_t status = qb_pick(si, kSerialSet, ERR_WRONG_INSTR_BOARD, &code))
        return status;
    // The cast keeps the bit pattern, so a negative serial goes out as its two's complement and
    // the cast in qb_read_serialNo turns it back.
    return qb_send_cmd_u32(si, code, uint32_t(serial), qb_len(si, code));
}

int32_t qb_read_serialNo(sysInfo *si, int32_t *serial)
{
    uint8_t buffer[UR_FRAME_BYTES];
    int32_t status = qb_query_codes(si, kSerialRead, buffer);
    // Reply data starts at buffer[1], most significant byte first: 00 01 E2 40 gives 123456.
    if (status == NO_ERROR)
        *serial = int32_t(qb_u32(buffer + 1));
    return status;
}

int32_t qb_write_cameraType(sysInfo *si, int32_t camera)
{
    // write_byte checks the board too, but only after the camera test below; checking here first
    // makes a non-serial board report ERR_WRONG_INSTR_BOARD even when its camera is custom.
    if (!qb_board_is_serial(si))
        return ERR_WRONG_INSTR_BOARD;
    // The test looks at the record's camera, not at the camera argument.
    if (si->cameraType == CAMERA_CUSTOM)
        return ERR_INVALID_PARAM;
    return write_byte(si, kCameraSet, camera);
}

int32_t qb_read_cameraType(sysInfo *si, int32_t *camera)
{
    return read_byte(si, kCameraRead, camera);
}

int32_t qb_write_lightSource(sysInfo *si, int32_t light)
{
    return write_byte(si, kLightSet, light);
}

int32_t qb_read_lightSource(sysInfo *si, int32_t *light)
{
    return read_byte(si, kLightRead, light);
}

int32_t qb_write_sysType(sysInfo *si, int32_t system)
{
    return write_byte(si, kSystemSet, system);
}

int32_t qb_read_sysType(sysInfo *si, int32_t *system)
{
    return read_byte(si, kSystemRead, system);
}

int32_t qb_write_sysDate(sysInfo *si, uint16_t date)
{
    uint8_t code = 0;
    if (int32_t status = qb_pick(si, kDateSet, ERR_WRONG_INSTR_BOARD, &code))
        return status;
    return qb_send_cmd_u16(si, code, date, qb_len(si, code));
}

int32_t qb_read_sysDate(sysInfo *si, uint16_t *date)
{
    uint8_t buffer[UR_FRAME_BYTES];
    int32_t status = qb_query_codes(si, kDateRead, buffer);
    // The two date bytes are joined and passed on undecoded: 12 34 gives 0x1234.
    if (status == NO_ERROR)
        *date = qb_u16(buffer + 1);
    return status;
}

int32_t qb_write_instrBd(sysInfo *si, int32_t board)
{
    // Only the board is told; si->instrBdType is not set here, and that field still decides which
    // command set is used.
    return write_byte(si, kBoardSet, board);
}

int32_t qb_read_instrBd(sysInfo *si, int32_t *board)
{
    // The read code itself is chosen by the record's family, so the record must already name a
    // serial board before its stored type can be asked for.
    return read_byte(si, kBoardRead, board);
}

int32_t qb_sysErr(sysInfo *si, uint8_t *code)
{
    // Board error codes differ between families, so qb_board_error needs the board type along with
    // this byte to translate it.
    return qb_read_byte_codes(si, {QB1_SYSERR_CMD, QB2_SYSERR_CMD, TRU_SYSERR_CMD, TFX_SYSERR_CMD}, code);
}
