// The interpreter's built-in functions: one dispatcher per argument count, the angle mode and the
// print formats.
#pragma once

#include <cstdint>
#include <cstring>

#include "basic/builtin_ids.h"

// The negation operator, dispatched like a one-argument built-in.
enum : int32_t { FN_NEGATE = 121 };

// Dispatchers: the result and every argument are passed by address, typed as the keyword table
// declares them: Real a double, Integer an int32_t, String a char * (the result a char * that
// the function sets), AnyType a whole Value. Ids handled by nobody raise error 1004.
void ApplyFunc0(int32_t id, void *result);
void ApplyFunc1(int32_t id, void *result, void *a1);
void ApplyFunc2(int32_t id, void *result, void *a1, void *a2);
void ApplyFunc3(int32_t id, void *result, void *a1, void *a2, void *a3);
void ApplyFunc4(int32_t id, void *result, void *a1, void *a2, void *a3, void *a4);
void ApplyFunc5(int32_t id, void *result, void *a1, void *a2, void *a3, void *a4, void *a5);
void ApplyFunc6(int32_t id, void *result, void *a1, void *a2, void *a3, void *a4, void *a5, void *a6);
void ApplyFunc7(int32_t id, void *result, void *a1, void *a2, void *a3, void *a4, void *a5, void *a6,
                void *a7);
void ApplyFunc8(int32_t id, void *result, void *a1, void *a2, void *a3, void *a4, void *a5, void *a6,
                void *a7, void *a8);
void ApplyFunc9(int32_t id, void *result, void *a1, void *a2, void *a3, void *a4, void *a5, void *a6,
                void *a7, void *a8, void *a9);

// After a mathematics library call (errno cleared before it): a domain error, a pole or an
// overflow is error 105 "Invalid argument to function '%s'." with the function's name. An
// underflow to zero is not an error.
void CheckMathResult(int32_t id);

// Where a text of two characters or more (part) first stands at or after found, a place of its first
// character; null when nowhere.
const char *TextFoundFrom(const char *found, const char *part);

// pos: where part first stands in text, counted from 1 (1 for an empty part), 0 when nowhere. Each
// place of the first character is found by the library's vector search and the rest compared there,
// the second character at once, since most places fail on it.
inline int32_t TextPosition(const char *text, const char *part)
{
    if (part[0] == '\0')
        return 1;
    const char *found = std::strchr(text, part[0]);
    if (found != nullptr && part[1] != '\0' && (found[1] != part[1] || part[2] != '\0'))
        found = TextFoundFrom(found, part);
    return found == nullptr ? 0 : static_cast<int32_t>(found - text) + 1;
}

// The name of a built-in id for messages (its first keyword row, else the op name).
const char *BuiltinName(int32_t id);

// ---- state that a full run reset restores ----
// Angle mode: degrees (deg) or radians (rad, the starting mode).
void SetAngleDegrees();
void SetAngleRadians();
// The run reset: radians, and both print formats back to their defaults.
void ResetBuiltinState();

// rnd draws from the generator of basic/random.h, which randomize seeds.

// ---- print formats of ofmti and ofmtr ----
// The Integer and Real formats in use ("%d" and "%g" when none is set).
const char *IntFormat();
const char *RealFormat();
// Nonzero when the text is a format with exactly one conversion of the kind (Real or Integer)
// and nothing else that reads or writes memory ("%%" aside).
int CheckPrintFormat(const char *format, int real);
// Discards both custom formats (a run reset, the release of an interned string).
void ClearPrintFormats();
