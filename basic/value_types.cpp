// The TYPE table: name and base type of every value type code.
#include "basic/value.h"

namespace {

// Maps a type code to a printable name and to a base code, for BaseType and TypeName, which both
// go through find_row. The table is constant and searched from the top, so a lookup changes
// nothing and needs no setup. An unknown code raises no error: the search ends at the closing row
// and that row's values come back.
struct TypeRow {
    uint32_t code;
    uint32_t base;
    const char *name;
};

const TypeRow kTypeTable[TYPE_COUNT] = {
    {0, 0, "<NULL>"},
    {1, 1, "Real"},
    {2, 2, "Integer"},
    {3, 3, "Boolean"},
    {4, 4, "String"},
    {5, 5, "AnyType"},
    {6, 6, "SameType"},
    {7, 7, "LineNum"},
    {8, 8, "*File"},
    {9, 1, "Real Var"},
    {10, 1, "Real Ptr"},
    {11, 1, "1D Real Array"},
    {12, 1, "2D Real Mat"},
    {13, 1, "Float Ptr"},
    {14, 1, "1D Float Array"},
    {15, 1, "2D Float Mat"},
    {16, 2, "Int Var"},
    {17, 2, "Int Ptr"},
    {18, 2, "1D Int Array"},
    {19, 2, "2D Int Mat"},
    {20, 2, "Short Ptr"},
    {21, 2, "1D Short Array"},
    {22, 2, "2D Short Mat"},
    {23, 2, "UShort Ptr"},
    {24, 2, "1D UShort Array"},
    {25, 2, "2D UShort Mat"},
    {26, 2, "Char Ptr"},
    {27, 2, "1D Char Array"},
    {28, 2, "2D Char Mat"},
    {29, 2, "UChar Ptr"},
    {30, 2, "1D UChar Array"},
    {31, 2, "2D UChar Mat"},
    {32, 4, "String Ptr"},
    {33, 4, "1D String Array"},
    {34, 4, "2D String Mat"},
    {35, 4, "1D C String Array"},
    {36, 4, "2D C String Mat"},
    {37, 11, "1D Real Array Ptr"},
    {38, 12, "2D Real Mat Ptr"},
    {39, 14, "1D Float Array Ptr"},
    {40, 15, "2D Float Mat Ptr"},
    {41, 18, "1D Int Array Ptr"},
    {42, 19, "2D Int Mat Ptr"},
    {43, 21, "1D Short Array Ptr"},
    {44, 22, "2D Short Mat Ptr"},
    {45, 24, "1D UShort Array Ptr"},
    {46, 25, "2D UShort Mat Ptr"},
    {47, 27, "1D Char Array Ptr"},
    {48, 28, "2D Char Mat Ptr"},
    {49, 28, "Frame buf mat (8-bit)"},
    {50, 22, "Intens mat (16-bit)"},
    {51, 19, "Data mat (32-bit)"},
    {52, 52, "Invalid"},
};

// The first row whose code matches, else the closing "Invalid" row.
const TypeRow *find_row(uint32_t type)
{
    const TypeRow *row = kTypeTable;
    // The closing row stops the walk, so it must stay last and keep the code T_INVALID; without it
    // an unknown code would run past the table.
    while (row->code != type && row->code != T_INVALID)
        ++row;
    return row;
}

}  // namespace

uint32_t BaseType(uint32_t type)
{
    // One step only: 37 gives 11, whose own base is 1, so getting from 37 to 1 takes a second
    // call.
    return find_row(type)->base;
}

const char *TypeName(uint32_t type)
{
    return find_row(type)->name;
}
