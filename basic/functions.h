// The interpreter's built-in functions: one dispatcher per argument count, the angle mode and the
// print formats.
#pragma once

#include <cstdint>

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
