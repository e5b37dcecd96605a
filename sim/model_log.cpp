// Device logs: entries appended under a lock and shown as readable lines.
#include "sim/model_log.h"

#include <cstdio>
#include <new>

#include "platform/clock.h"

void ml_add(ModelLog *log, const std::string &text)
{
    int64_t now = pl_clock_us();
    std::lock_guard<std::mutex> hold(log->lock);
    // A log that cannot grow loses the entry, not the device's call (models log from their own
    // threads, and from the substitutes' entry points).
    try {
        log->entries.push_back(ModelLogEntry{now, text});
    } catch (const std::bad_alloc &) {
    }
}

void ml_clear(ModelLog *log)
{
    std::lock_guard<std::mutex> hold(log->lock);
    log->entries.clear();
}

std::string ml_show(const std::string &bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\\')
            out += "\\\\";
        else if (c >= 32 && c < 127)
            out += char(c);
        else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

std::string ml_text(ModelLog *log)
{
    std::lock_guard<std::mutex> hold(log->lock);
    std::string out;
    for (const ModelLogEntry &e : log->entries)
        out += ml_show(e.text) + "\n";
    return out;
}
