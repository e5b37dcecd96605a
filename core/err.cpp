// Status code name table and lookups.
#include "core/err.h"

#include <cstdio>
#include <cstdlib>

#include "core/hooks.h"

namespace {

const char *const kErrNames[ERR_COUNT + 1] = {
    "",
#define ERR_CODE(name, number) #name,
#include "core/err_list.h"
#undef ERR_CODE
};

// The list must number its codes 1, 2, 3 ... without a gap, since a code is its position in the
// name table.
constexpr bool codes_are_consecutive()
{
    int32_t expected = 1;
#define ERR_CODE(name, number) \
    if (number != expected++)   \
        return false;
#include "core/err_list.h"
#undef ERR_CODE
    return expected == ERR_COUNT + 1;
}
static_assert(codes_are_consecutive(), "status codes are numbered by their position in the list");

// Unknown codes are formatted into a small ring, so several of them can stand
// in one message without overwriting each other.
const char *unknown_code_text(long long code)
{
    constexpr int kSlots = 8;
    thread_local char slots[kSlots][40];
    thread_local int next = 0;
    char *text = slots[next];
    next = (next + 1) % kSlots;
    std::snprintf(text, sizeof slots[0], "invalid error number %lld", code);
    return text;
}

}  // namespace

const char *err_name(int32_t code)
{
    if (code == 0)
        return "NO_ERROR";
    if (code > 0 && code <= ERR_COUNT)
        return kErrNames[code];
    return unknown_code_text(code);
}

const char *err_string(uint32_t code)
{
    if (code == 0)
        return "NO_ERROR";
    if (code <= static_cast<uint32_t>(ERR_COUNT))
        return kErrNames[code];
    return unknown_code_text(static_cast<int32_t>(code));
}

void err_print(int32_t code)
{
    if (code != 0)
        u_print_hook("%s\n", err_name(code));
}

void err_fatal(int32_t code)
{
    if (code == 0)
        return;
    err_print(code);
    std::exit(1);
}
