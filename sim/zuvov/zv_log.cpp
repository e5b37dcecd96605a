// The substitute's calls logged and faulted through the world.
#include "sim/zuvov/zv_log.h"

#include <cstdarg>
#include <cstdio>

#include "sim/link/sl_world.h"

void zv_log(const char *format, ...)
{
    const SlWorld *world = sl_world();
    if (world == nullptr)
        return;
    // vsnprintf cuts a longer line to 1023 characters and still terminates it.
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    world->log_add("ZuVov", text);
}

zv_fault_t zv_fault(const char *call, int64_t address)
{
    zv_fault_t f;
    const SlWorld *world = sl_world();
    if (world == nullptr)
        return f;
    int64_t value = 0;
    int32_t kind = world->fault_next("ZuVov", call, address, &value);
    // Any other answer leaves f at its defaults, the same result as having no world, so callers
    // need no separate check for either case.
    if (kind > 0) {
        f.kind = kind;
        f.value = value;
    }
    return f;
}
