// The board error codes of the four command sets: the text and library error of each code.
#include "hw/serial_board/qb_eeprom.h"

#include "config/si_enums.h"
#include "core/err.h"
#include "core/hooks.h"

namespace {

// Turns a board's one-byte error code into a library status and, on request, prints its text. Each
// of the four command sets has its own table because the same number means different faults: code
// 1 is a motor time-out in two of them, a PZT stack fault in the third and a supply fault in the
// fourth. The board kind picks the table, which is then searched for the code, so both values must
// belong to the same board. The tables are constant and nothing is remembered between calls.
struct BoardError {
    uint8_t code;
    const char *text;
    int32_t error;
};

// Several codes share one library error: 4 to 11 all give ERR_INST_POWER, so only the printed text
// tells which supply failed and in which direction. Rows are found by their code, not their
// position, and the first match wins, so a code must appear once in a table.
constexpr BoardError kQb1[] = {
    {1, "Motor movement has timed out", ERR_TURRET_TIMEOUT},
    {2, "PZT stack fault", ERR_PZT_STACK_FAULT},
    {3, "PZT ground fault", ERR_PZT_GROUND_FAULT},
    {4, "Over voltage +12 volt power supply", ERR_INST_POWER},
    {5, "Under voltage +12 volt power supply", ERR_INST_POWER},
    {6, "Over voltage +15 volt power supply", ERR_INST_POWER},
    {7, "Under voltage +15 volt power supply", ERR_INST_POWER},
    {8, "Over voltage -15 volt power supply", ERR_INST_POWER},
    {9, "Under voltage -15 volt power supply", ERR_INST_POWER},
    {10, "Over voltage +200 volt power supply", ERR_INST_POWER},
    {11, "Under voltage +200 volt power supply", ERR_INST_POWER},
    {12, "No LCA installed", ERR_HW_FAIL},
    {13, "LCA INIT* stuck hi", ERR_HW_FAIL},
    {14, "LCA INIT* stuck lo", ERR_HW_FAIL},
    {15, "LCA READY* stuck low", ERR_HW_FAIL},
    {16, "LCA READY* stuck high", ERR_HW_FAIL},
    {17, "LCA early done", ERR_HW_FAIL},
    {18, "LCA no done", ERR_HW_FAIL},
    {19, "Fatal turret hardware problem", ERR_HW_FAIL},
    {20, "Invalid ramp type", ERR_INVALID_PARAM},
    {21, "Invalid motor type", ERR_INVALID_PARAM},
    {22, "Motor already moving", ERR_HW_FAIL},
    {23, "Invalid ramp index", ERR_INVALID_PARAM},
};

// Without a motor time-out row at the front, codes 1 to 17 name the faults that are 2 to 18 in
// kQb1; the LCA "no done" fault, for example, is 17 here and 18 there. Codes 18 to 20 have no
// counterpart in that table.
constexpr BoardError kQb2[] = {
    {1, "PZT stack fault", ERR_PZT_STACK_FAULT},
    {2, "PZT ground fault", ERR_PZT_GROUND_FAULT},
    {3, "Over voltage +12 volt power supply", ERR_INST_POWER},
    {4, "Under voltage +12 volt power supply", ERR_INST_POWER},
    {5, "Over voltage +15 volt power supply", ERR_INST_POWER},
    {6, "Under voltage +15 volt power supply", ERR_INST_POWER},
    {7, "Over voltage -15 volt power supply", ERR_INST_POWER},
    {8, "Under voltage -15 volt power supply", ERR_INST_POWER},
    {9, "Over voltage +200 volt power supply", ERR_INST_POWER},
    {10, "Under voltage +200 volt power supply", ERR_INST_POWER},
    {11, "No LCA installed", ERR_HW_FAIL},
    {12, "LCA INIT* stuck high", ERR_HW_FAIL},
    {13, "LCA INIT* stuck low", ERR_HW_FAIL},
    {14, "LCA READY* stuck low", ERR_HW_FAIL},
    {15, "LCA READY* stuck high", ERR_HW_FAIL},
    {16, "LCA early done", ERR_HW_FAIL},
    {17, "LCA no done", ERR_HW_FAIL},
    {18, "Diffuser disc error voltage too high", ERR_HW_FAIL},
    {19, "Ramp DAC output voltage incorrect", ERR_HW_FAIL},
    {20, "Attenuator in out position", ERR_HW_FAIL},
};

// This set has no PZT, +200 volt or motor rows and ends at 12, so a code of 13 or more is
// unrecognized on a TRU board.
constexpr BoardError kTru[] = {
    {1, "Over voltage +12 volt power supply", ERR_INST_POWER},
    {2, "Under voltage +12 volt power supply", ERR_INST_POWER},
    {3, "Over voltage +15 volt power supply", ERR_INST_POWER},
    {4, "Under voltage +15 volt power supply", ERR_INST_POWER},
    {5, "Over voltage -15 volt power supply", ERR_INST_POWER},
    {6, "Under voltage -15 volt power supply", ERR_INST_POWER},
    {7, "LCA INIT* stuck high", ERR_HW_FAIL},
    {8, "LCA INIT* stuck low", ERR_HW_FAIL},
    {9, "LCA READY* stuck low", ERR_HW_FAIL},
    {10, "LCA READY* stuck high", ERR_HW_FAIL},
    {11, "LCA early done", ERR_HW_FAIL},
    {12, "LCA no done", ERR_HW_FAIL},
};

// It starts with the motor time-out as kQb1 does but has no PZT or +200 volt rows, so the numbers
// soon part: 15 is the fatal turret problem here and a READY* line stuck low there.
constexpr BoardError kTfx[] = {
    {1, "Motor movement has timed out", ERR_TURRET_TIMEOUT},
    {2, "Over voltage +12 volt power supply", ERR_INST_POWER},
    {3, "Under voltage +12 volt power supply", ERR_INST_POWER},
    {4, "Over voltage +15 volt power supply", ERR_INST_POWER},
    {5, "Under voltage +15 volt power supply", ERR_INST_POWER},
    {6, "Over voltage -15 volt power supply", ERR_INST_POWER},
    {7, "Under voltage -15 volt power supply", ERR_INST_POWER},
    {8, "No LCA installed", ERR_HW_FAIL},
    {9, "LCA INIT* stuck hi", ERR_HW_FAIL},
    {10, "LCA INIT* stuck lo", ERR_HW_FAIL},
    {11, "LCA READY* stuck low", ERR_HW_FAIL},
    {12, "LCA READY* stuck high", ERR_HW_FAIL},
    {13, "LCA early done", ERR_HW_FAIL},
    {14, "LCA no done", ERR_HW_FAIL},
    {15, "Fatal turret hardware problem", ERR_HW_FAIL},
    {16, "Invalid ramp type", ERR_INVALID_PARAM},
    {17, "Invalid motor type", ERR_INVALID_PARAM},
    {18, "Motor already moving", ERR_HW_FAIL},
    {19, "Invalid ramp index", ERR_INVALID_PARAM},
    {20, " Invalid motor position", ERR_INVALID_PARAM},
};

// The array length N is deduced from the table passed, so rows can be added without keeping a
// count. The returned pointer refers to a constant table and stays valid after the call; it is
// null when no row has the code.
template <size_t N>
const BoardError *find(const BoardError (&table)[N], uint8_t code)
{
    for (const BoardError &row : table) {
        if (row.code == code)
            return &row;
    }
    return nullptr;
}

}  // namespace

int32_t qb_board_error(uint8_t code, int32_t board, uint8_t print)
{
    // Zero is answered before the board is looked at, so it gives NO_ERROR even for an unknown
    // board and prints nothing.
    if (code == 0)
        return NO_ERROR;
    // A board outside the four kinds ends up as a null row, just like a code its table lacks. Code
    // 19 shows why the choice matters: VOVE gives ERR_HW_FAIL, TFX gives ERR_INVALID_PARAM, and
    // TRU, having no such row, gives ERR_UNKNOWN.
    const BoardError *row = board == IB_VOVE  ? find(kQb1, code)
                            : board == IB_HVT ? find(kQb2, code)
                            : board == IB_TRU ? find(kTru, code)
                            : board == IB_TFX ? find(kTfx, code)
                                              : nullptr;
    if (row == nullptr) {
        if (print)
            u_print_hook("Error: Unrecognized instrument board error %d\n", code);
        return ERR_UNKNOWN;
    }
    // Printing does not affect the result; the returned status is the same with print at zero.
    if (print)
        u_print_hook("Error: %s\n", row->text);
    return row->error;
}
