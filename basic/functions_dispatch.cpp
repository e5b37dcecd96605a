// The dispatchers of the built-in functions by argument count, and the mathematics error check.
#include "basic/functions.h"

#include <cerrno>
#include <cmath>

#include "basic/functions_internal.h"
#include "basic/host.h"
#include "basic/keywords.h"
#include "basic/run_error.h"
#include "basic/tree.h"

const char *BuiltinName(int32_t id)
{
    const KeywordEntry *row = FindKeywordById(id);
    if (row != nullptr)
        return row->name;
    return OpName(static_cast<uint32_t>(id));
}

// Only errno is consulted, so a caller must clear it before the library call. ERANGE is reported
// here whatever the result was: an underflow passes because checked() in functions_math.cpp resets
// errno for a finite result before calling.
void CheckMathResult(int32_t id)
{
    if (errno == EDOM || errno == ERANGE)
        RunError(BE_RANGE, "Invalid argument to function '%s'.", BuiltinName(id));
}

namespace {

// Reached once every family and the ApplyInstFunc step have returned 0 for the id. It never
// returns, so no dispatcher goes on with an unset result.
[[noreturn]] void missing(int32_t id, int count)
{
    RunError(BE_FATAL, "Function %d (%s) missing in ApplyFunc%d().", id, BuiltinName(id), count);
}

}  // namespace

void ApplyFunc0(int32_t id, void *result)
{
    // The || chain stops at the first family that returns 1, so an id is carried out once. For deg
    // and rad that family leaves result unwritten.
    if (FuncMath0(id, result) || FuncError0(id, result) || FuncTime0(id, result))
        return;
    if (!ApplyInstFunc0(id, result))
        missing(id, 0);
}

void ApplyFunc1(int32_t id, void *result, void *a1)
{
    // Library calls never set errno back to zero: an ERANGE left by earlier work would make a
    // valid sqr of 4 raise error 105.
    errno = 0;
    // The argument's type depends on the id, so each family must test the id before it reads a1;
    // FuncMath1 would otherwise read a char * as a double.
    if (FuncMath1(id, result, a1) || FuncString1(id, result, a1) || FuncTime1(id, result, a1) ||
        FuncFormat1(id, result, a1) || FuncExecute1(id, result, a1))
        return;
    if (!ApplyInstFunc1(id, result, a1))
        missing(id, 1);
}

void ApplyFunc2(int32_t id, void *result, void *a1, void *a2)
{
    errno = 0;
    if (FuncMath2(id, result, a1, a2) || FuncString2(id, result, a1, a2))
        return;
    if (!ApplyInstFunc2(id, result, a1, a2))
        missing(id, 2);
}

void ApplyFunc3(int32_t id, void *result, void *a1, void *a2, void *a3)
{
    if (FuncString3(id, result, a1, a2, a3))
        return;
    if (!ApplyInstFunc3(id, result, a1, a2, a3))
        missing(id, 3);
}

void ApplyFunc4(int32_t id, void *result, void *a1, void *a2, void *a3, void *a4)
{
    // From four arguments up no family is asked first; the id goes straight to the ApplyInstFunc
    // step.
    if (!ApplyInstFunc4(id, result, a1, a2, a3, a4))
        missing(id, 4);
}

void ApplyFunc5(int32_t id, void *result, void *a1, void *a2, void *a3, void *a4, void *a5)
{
    if (!ApplyInstFunc5(id, result, a1, a2, a3, a4, a5))
        missing(id, 5);
}

void ApplyFunc6(int32_t id, void *result, void *a1, void *a2, void *a3, void *a4, void *a5, void *a6)
{
    if (!ApplyInstFunc6(id, result, a1, a2, a3, a4, a5, a6))
        missing(id, 6);
}

void ApplyFunc7(int32_t id, void *result, void *a1, void *a2, void *a3, void *a4, void *a5, void *a6,
                void *a7)
{
    if (!ApplyInstFunc7(id, result, a1, a2, a3, a4, a5, a6, a7))
        missing(id, 7);
}

void ApplyFunc8(int32_t id, void *result, void *a1, void *a2, void *a3, void *a4, void *a5, void *a6,
                void *a7, void *a8)
{
    if (!ApplyInstFunc8(id, result, a1, a2, a3, a4, a5, a6, a7, a8))
        missing(id, 8);
}

void ApplyFunc9(int32_t id, void *result, void *a1, void *a2, void *a3, void *a4, void *a5, void *a6,
                void *a7, void *a8, void *a9)
{
    if (!ApplyInstFunc9(id, result, a1, a2, a3, a4, a5, a6, a7, a8, a9))
        missing(id, 9);
}
