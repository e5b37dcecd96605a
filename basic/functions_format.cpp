// The print formats of ofmti and ofmtr, their check, and val$.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "basic/bic.h"
#include "basic/functions.h"
#include "basic/functions_internal.h"
#include "basic/run_error.h"

namespace {

constexpr int kMaxFieldDigits = 2;  // width and precision: at most 99

// Reads up to kMaxFieldDigits digits; false when there are more.
bool skip_digits(const char *&p)
{
    int n = 0;
    while (*p >= '0' && *p <= '9') {
        if (++n > kMaxFieldDigits)
            return false;
        ++p;
    }
    return true;
}

// Replaces a format: a copy of a non-empty text, none (the default) for the empty text.
void set_format(char *&slot, const char *text)
{
    std::free(slot);
    slot = nullptr;
    if (text[0] == '\0')
        return;
    slot = strdup(text);
    if (slot == nullptr)
        RunError(BE_ALLOC, "Out of memory");
}

// A whole number in decimal, as "%d" writes it (and "%g" a whole Real below a million); the text
// ends with a zero.
void write_whole(char *out, int64_t value)
{
    char digits[24];
    int n = 0;
    uint64_t rest = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
        digits[n++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (value < 0)
        *out++ = '-';
    while (n > 0)
        *out++ = digits[--n];
    *out = '\0';
}

bool whole_below_million(double value)
{
    return value > -1e6 && value < 1e6 && value == std::trunc(value);
}

}  // namespace

int CheckPrintFormat(const char *format, int real)
{
    int conversions = 0;
    for (const char *p = format; *p != '\0'; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr)
            ++p;
        if (!skip_digits(p))
            return 0;
        if (*p == '.') {
            ++p;
            if (!skip_digits(p))
                return 0;
        }
        // A Real is a double: "l" changes nothing there; no other length modifier fits either type.
        if (real && *p == 'l')
            ++p;
        if (*p == '\0' || std::strchr(real ? "fFeEgGaA" : "diouxX", *p) == nullptr)
            return 0;
        ++conversions;
    }
    return conversions == 1;
}

const char *IntFormat()
{
    return bic->ofmti != nullptr ? bic->ofmti : "%d";
}

const char *RealFormat()
{
    return bic->ofmtr != nullptr ? bic->ofmtr : "%g";
}

void ClearPrintFormats()
{
    std::free(bic->ofmti);
    bic->ofmti = nullptr;
    std::free(bic->ofmtr);
    bic->ofmtr = nullptr;
}

int FuncFormat1(int32_t id, void *result, void *a1)
{
    switch (id) {
    case FN_OFMTI:
    case FN_OFMTR: {
        const char *text = *static_cast<char **>(a1);
        const int real = id == FN_OFMTR;
        // The format is handed to the printf family with one value of its kind: anything else
        // (another conversion, "%n", "%s", "*", a second value) would read or write memory.
        if (text[0] != '\0' && !CheckPrintFormat(text, real))
            RunError(BE_RANGE, "Invalid argument to function '%s'.", BuiltinName(id));
        set_format(real ? bic->ofmtr : bic->ofmti, text);
        return 1;
    }
    case FN_VALSTR: {
        const Value *cell = static_cast<const Value *>(a1);
        char *out = StringTemp();
        // The default formats of whole numbers written directly: "%g" writes a whole Real below a
        // million in size as its digits ("-0" for minus zero), as "%d" writes an Integer.
        if (cell->type == T_REAL && bic->ofmtr == nullptr && whole_below_million(cell->v.real)) {
            if (cell->v.real == 0.0 && std::signbit(cell->v.real))
                std::memcpy(out, "-0", 3);
            else
                write_whole(out, static_cast<int32_t>(cell->v.real));
        } else if (cell->type == T_INTEGER && bic->ofmti == nullptr)
            write_whole(out, cell->v.integer);
        else if (cell->type == T_REAL)
            std::snprintf(out, STRING_TEMP_TEXT + 1, RealFormat(), cell->v.real);
        else if (cell->type == T_INTEGER)
            std::snprintf(out, STRING_TEMP_TEXT + 1, IntFormat(), cell->v.integer);
        else
            RunError(BE_FATAL, "Invalid argument type for function '%s'", BuiltinName(id));
        *static_cast<char **>(result) = out;
        return 1;
    }
    default:
        return 0;
    }
}
