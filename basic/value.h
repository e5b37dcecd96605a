// Value cells, value type codes and the value stack of the interpreter.
#pragma once

#include <cstdint>

// Value type codes (the TYPE table; names and base types in value_types.cpp).
enum : uint32_t {
    T_NULL = 0,
    T_REAL = 1,
    T_INTEGER = 2,
    T_BOOLEAN = 3,
    T_STRING = 4,
    T_ANY = 5,
    T_SAME = 6,
    T_LINENUM = 7,
    T_FILE = 8,
    T_REAL_VAR = 9,
    T_REAL_PTR = 10,
    T_REAL_ARRAY1 = 11,
    T_REAL_MAT2 = 12,
    T_FLOAT_PTR = 13,
    T_FLOAT_ARRAY1 = 14,
    T_FLOAT_MAT2 = 15,
    T_INT_VAR = 16,
    T_INT_PTR = 17,
    T_INT_ARRAY1 = 18,
    T_INT_MAT2 = 19,
    T_SHORT_PTR = 20,
    T_SHORT_ARRAY1 = 21,
    T_SHORT_MAT2 = 22,
    T_USHORT_PTR = 23,
    T_USHORT_ARRAY1 = 24,
    T_USHORT_MAT2 = 25,
    T_CHAR_PTR = 26,
    T_CHAR_ARRAY1 = 27,
    T_CHAR_MAT2 = 28,
    T_UCHAR_PTR = 29,
    T_UCHAR_ARRAY1 = 30,
    T_UCHAR_MAT2 = 31,
    T_STRING_PTR = 32,
    T_STRING_ARRAY1 = 33,
    T_STRING_MAT2 = 34,
    T_CSTRING_ARRAY1 = 35,
    T_CSTRING_MAT2 = 36,
    T_REAL_ARRAY1_PTR = 37,
    T_REAL_MAT2_PTR = 38,
    T_FLOAT_ARRAY1_PTR = 39,
    T_FLOAT_MAT2_PTR = 40,
    T_INT_ARRAY1_PTR = 41,
    T_INT_MAT2_PTR = 42,
    T_SHORT_ARRAY1_PTR = 43,
    T_SHORT_MAT2_PTR = 44,
    T_USHORT_ARRAY1_PTR = 45,
    T_USHORT_MAT2_PTR = 46,
    T_CHAR_ARRAY1_PTR = 47,
    T_CHAR_MAT2_PTR = 48,
    T_FRAMEBUF_MAT = 49,
    T_INTENS_MAT = 50,
    T_DATA_MAT = 51,
    T_INVALID = 52,
};

constexpr int TYPE_COUNT = 53;  // rows of the TYPE table, the closing "Invalid" row included

// The cell every evaluation step passes around; also the value part of a Symbol.
struct Value {
    uint32_t type;    // TYPE code
    uint32_t length;  // string capacity or current text length; the low half is a signed 16-bit count
    union {
        double real;      // Real
        int32_t integer;  // Integer, LineNum
        char *text;       // String
        void *ptr;        // every pointer, array and matrix type
    } v;
    union {
        struct {
            int16_t dim1;
            int16_t dim2;
        } dims;       // arrays
        int64_t raw;  // the whole field (a *File symbol keeps its Channel in the symbol instead)
    } x;
    uint32_t column;
};

// In the length field of a Short or Char cell (a pointer cell, or an array whose element cells it
// passes on): the library reads the cell's bits unsigned (an intensity, a light level, a board's byte),
// so a store takes the unsigned values as well as the signed ones BASIC reads back, -32768 to 65535
// (-128 to 255), the two forms of one value being the same bits. Above the 16-bit count, which only
// string targets use.
constexpr uint32_t VALUE_UNSIGNED_BITS = 0x10000u;

// The signed 16-bit count in the low half of the length field.
inline int16_t ValueLength16(const Value *cell)
{
    return static_cast<int16_t>(cell->length & 0xFFFFu);
}

// TYPE table lookups: the first row whose code matches, else the "Invalid" row.
uint32_t BaseType(uint32_t type);
const char *TypeName(uint32_t type);

// ---- value stack (40 cells, emptied before every statement) ----
constexpr int VALUE_STACK_CELLS = 40;

void PushReal(double value);
void PushInt(int32_t value);
void PushString(const char *text);  // the text is not copied
void PushValue(const Value *cell);
void PushType(uint32_t type, const void *from);
double PopReal();
int32_t PopInt();
int32_t PopIntInRange();  // PopInt with a Real converted by RealToIntInRange
char *PopString();
Value *PopValue();
void PopType(uint32_t type, void *to);
void ResetValueStack();
int ValueStackDepth();  // cells on the stack

// The Integer a Real converts to: truncated toward zero; NaN gives 0 and
// values outside the 32-bit range give the nearest limit.
inline int32_t RealToInt(double value)
{
    if (value != value)  // NaN
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Whether RealToInt keeps a Real's value, truncated: false outside the 32-bit range (NaN, which
// gives 0, is let through).
inline bool RealFitsInt(double value)
{
    return !(value <= -2147483649.0 || value >= 2147483648.0);
}

// RealToInt where the Integer stands for the Real's value (div and mod, a store into an Integer):
// a value outside the 32-bit range is error 104 "Integer overflow" instead of a limit.
int32_t RealToIntInRange(double value);
// A whole number handed to a field or register narrower than an Integer: the value itself when it lies
// from low to high, else error 104 "Integer overflow" naming that range (never its low bits).
int32_t IntInRange(double value, int32_t low, int32_t high);

// ---- per-statement temporaries ----
constexpr int STRING_TEMP_SIZE = 12295;
constexpr int STRING_TEMP_TEXT = 4095;  // longest text a StringTemp position takes

char *StringTemp();
char *StringTempLen(int32_t count);
// Raises what StringTempLen(count) would raise, and takes nothing: for a text that a statement
// stores straight into its target instead of making it in a temporary first.
void StringTempRoom(int32_t count);
double *DoubleTemp(int64_t count);
void FreeDoubleTemp(double *buffer);
// Hands the double temporary over to the caller, who owns (and frees) it from then on.
double *KeepDoubleTemp(double *buffer);
int32_t *IntTemp(int64_t count);
void FreeIntTemp(int32_t *buffer);
void ResetTemporaries();

// Turns the text of a string literal into its value; the destination takes at
// least strlen(source) + 1 bytes.
void ProcessEscapes(const char *source, char *dest);
