// The interpreter's built-in functions: one dispatcher per argument count, the angle mode and the
// print formats.
#pragma once

#include <cstdint>

// Built-in ids handled here (the keyword table's ids; the rest go to the console).
enum : int32_t {
    FN_NEGATE = 121,
    FN_ABS = 220, FN_ACS = 221, FN_ASN = 222, FN_ATN = 223, FN_ATN2 = 224, FN_CHR = 225, FN_COS = 226,
    FN_COSH = 227, FN_DATE = 228, FN_DEG = 229, FN_ERRLN = 231, FN_ERRM = 232, FN_ERRN = 233,
    FN_EXECUTE = 234, FN_EXP = 235, FN_INT = 244, FN_LEN = 245, FN_LGT = 246, FN_LOG = 247,
    FN_LOG2 = 248, FN_LWC = 249, FN_MAX = 250, FN_MIN = 252, FN_NUM = 253, FN_OFMTI = 254,
    FN_OFMTR = 255, FN_POS = 257, FN_RAD = 258, FN_RND = 259, FN_SGN = 263, FN_SIN = 265,
    FN_SINH = 266, FN_SQR = 267, FN_STRERROR = 268, FN_STRREPL = 269, FN_TAN = 270, FN_TANH = 271,
    FN_TIMEDATE = 272, FN_TIME = 273, FN_TRIM = 274, FN_UPC = 275, FN_VAL = 276, FN_VALSTR = 277,
};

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
