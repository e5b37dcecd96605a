// The call log of the acquisition-manager substitute.
#include "sim/zuvov/zv_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

void zv_log(const char *format, ...)
{
    static std::mutex lock;
    const char *path = std::getenv("WX_SIM_ZV_LOG");
    if (path == nullptr || *path == '\0')
        return;
    std::lock_guard<std::mutex> guard(lock);
    FILE *f = std::fopen(path, "a");
    if (f == nullptr)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(f, format, args);
    va_end(args);
    std::fputc('\n', f);
    std::fclose(f);
}
