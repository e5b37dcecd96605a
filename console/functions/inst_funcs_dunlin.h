// The Dunlin-board instrument functions of BASIC (ids 298 to 318).
#pragma once

#include <cstdint>

// After CheckDunlinBoard, calls the Dunlin operation of the function's name with its arguments
// at their widths and fills the result; a failed operation raises error 114. True when the id is
// a Dunlin function.
bool ApplyDunlinFunc(int32_t id, void *result, void **args);
