// Library status codes: 0 is success, every other code is its position in the name table.
#pragma once

#include <cstdint>

enum : int32_t {
    NO_ERROR = 0,
#define ERR_CODE(name, number) name = number,
#include "core/err_list.h"
#undef ERR_CODE
};

constexpr int32_t ERR_COUNT = 462;  // the highest status code

// The name of a status code: "NO_ERROR" for 0, the table's text for 1..ERR_COUNT,
// "invalid error number N" otherwise. The text of a known code is the table's
// own and never changes; the text for an unknown code stays valid for the next
// several lookups on the same thread.
const char *err_name(int32_t code);
const char *err_string(uint32_t code);

// Print the name of a non-zero code and a line feed through u_print_hook.
void err_print(int32_t code);
// As err_print, then end the process with status 1; nothing for 0.
void err_fatal(int32_t code);
