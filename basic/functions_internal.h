// Built-in function families behind the dispatchers; each returns 1 when it handled the id.
#pragma once

#include <cstdint>

int FuncMath0(int32_t id, void *result);
int FuncMath1(int32_t id, void *result, void *a1);
int FuncMath2(int32_t id, void *result, void *a1, void *a2);
int FuncString1(int32_t id, void *result, void *a1);
int FuncString2(int32_t id, void *result, void *a1, void *a2);
int FuncString3(int32_t id, void *result, void *a1, void *a2, void *a3);
int FuncError0(int32_t id, void *result);
int FuncTime0(int32_t id, void *result);
int FuncTime1(int32_t id, void *result, void *a1);
int FuncFormat1(int32_t id, void *result, void *a1);
int FuncExecute1(int32_t id, void *result, void *a1);

// A string temporary holding at most 4,095 characters of the text.
char *TempCopy(const char *text, int64_t length);
