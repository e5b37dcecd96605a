// Instrument functions of BASIC: the console's dispatch of built-in ids by argument count.
#pragma once

#include <cstdint>

// The interpreter calls these for every built-in id it does not compute itself. result points at
// the result cell (int32_t for Integer, double for Real, char * for String); each argument points
// at its value (int32_t, double, char *, or a whole Value for AnyType). They return 1 when the id
// is handled with that argument count, 0 otherwise; failures raise BASIC run-time errors.
int ApplyInstFunc0(int32_t id, void *result);
int ApplyInstFunc1(int32_t id, void *result, void *a1);
int ApplyInstFunc2(int32_t id, void *result, void *a1, void *a2);
int ApplyInstFunc3(int32_t id, void *result, void *a1, void *a2, void *a3);
int ApplyInstFunc4(int32_t id, void *result, void *a1, void *a2, void *a3, void *a4);
int ApplyInstFunc5(int32_t id, void *result, void *a1, void *a2, void *a3, void *a4, void *a5);
int ApplyInstFunc6(int32_t id, void *result, void *a1, void *a2, void *a3, void *a4, void *a5, void *a6);
int ApplyInstFunc7(int32_t id, void *result, void *a1, void *a2, void *a3, void *a4, void *a5, void *a6, void *a7);
int ApplyInstFunc8(int32_t id, void *result, void *a1, void *a2, void *a3, void *a4, void *a5, void *a6, void *a7,
                   void *a8);
int ApplyInstFunc9(int32_t id, void *result, void *a1, void *a2, void *a3, void *a4, void *a5, void *a6, void *a7,
                   void *a8, void *a9);
