// The calibration against the instrument's EEPROM: system, board, camera and light types, serial
// number and date (a Dunlin board stores only its board type).
#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "hw/dunlin/dunlin_api.h"
#include "hw/serial_board/qb_eeprom.h"
#include "instrument/power/inst_power.h"

namespace {

// A word of a name table; values beyond the table show its first word.
const char *word(const char *const *table, int count, int32_t value)
{
    // The range is tested before indexing, so count must not exceed the table's length. Two
    // different values outside the table both show table[0], and a mismatch message can then name
    // the same word twice.
    return value >= 0 && value < count ? table[value] : table[0];
}

// Prints the heading and both words, then returns the error for the caller to pass on. The
// calibration value comes before the EEPROM value; swapped arguments would still compile.
int32_t word_mismatch(const char *what, const char *const *table, int count, int32_t cal, int32_t eeprom)
{
    u_print_hook("%s", what);
    u_print_hook("Cal file says %s, instrument EEPROM says %s\n", word(table, count, cal), word(table, count, eeprom));
    return ERR_SB_INST_CONFIG;
}

int32_t number_mismatch(const char *what, int32_t cal, int32_t eeprom)
{
    u_print_hook("%s", what);
    u_print_hook("Cal file says %d, instrument EEPROM says %d\n", cal, eeprom);
    return ERR_SB_INST_CONFIG;
}

// Without compare the EEPROM is still read, so a read failure is reported, but the board type
// found is dropped and si keeps its own.
int32_t check_dunlin(sysInfo *si, uint32_t compare)
{
    int32_t board = 0;
    if (int32_t status = dunlin_read_eeprom(&board, nullptr, nullptr))
        return status;
    if (compare && board != si->instrBdType)
        return word_mismatch("Instrument board type mismatch\n", instrBdName, SI_INSTR_BD_COUNT, si->instrBdType,
                             board);
    return NO_ERROR;
}

// Reads all six values first, then either adopts them into si or compares them with it.
int32_t check_serial(sysInfo *si, uint32_t compare)
{
    int32_t system = 0, board = 0, camera = 0, light = 0, serial = 0;
    uint16_t date = 0;
    // The output order is system, camera, light, board, unlike the declaration above. All four are
    // int32_t, so the compiler would not notice a swap.
    if (int32_t status = qb_read_eeprom(si, &system, &camera, &light, &board, &serial, &date))
        return status;
    // Adopting happens only after a successful read, and the values are stored as read, without a
    // range check.
    if (!compare) {
        si->systemType = system;
        si->instrBdType = board;
        si->cameraType = camera;
        si->lightType = light;
        si->systemSerial = serial;
        // The unsigned 16-bit date is kept as signed: 40000 is stored as -25536. The comparison
        // below applies the same cast, so equal bit patterns still match.
        si->systemDate = static_cast<int16_t>(date);
        return NO_ERROR;
    }
    // The first difference returns, so one call reports at most one mismatch even when several
    // values differ.
    if (system != si->systemType)
        return word_mismatch("System type mismatch\n", systemTypeName, SI_SYSTEM_TYPE_COUNT, si->systemType, system);
    if (board != si->instrBdType)
        return word_mismatch("Instrument board type mismatch\n", instrBdName, SI_INSTR_BD_COUNT, si->instrBdType,
                             board);
    if (camera != si->cameraType)
        return word_mismatch("Camera type mismatch\n", cameraTypeName, SI_CAMERA_TYPE_COUNT, si->cameraType, camera);
    if (light != si->lightType)
        return word_mismatch("Light type mismatch\n", lightTypeName, SI_LIGHT_TYPE_COUNT, si->lightType, light);
    if (serial != si->systemSerial)
        return number_mismatch("System serial number mismatch\n", si->systemSerial, serial);
    if (static_cast<int16_t>(date) != si->systemDate)
        return number_mismatch("System date mismatch\n", si->systemDate, static_cast<int16_t>(date));
    return NO_ERROR;
}

}  // namespace

// The board type in si chooses the way of reading, so it must be set beforehand even without
// compare, when check_serial may then replace it.
int32_t sb_check_eeprom(sysInfo *si, uint32_t compare)
{
    switch (si->instrBdType) {
    case IB_CAN:
    case IB_NOTNEEDED:
        return NO_ERROR;
    case IB_DUNLIN:
        return check_dunlin(si, compare);
    default:
        return check_serial(si, compare);
    }
}
