// The log of a simulated device: every command or access it received, in order, with the world
// time it came at, for the tests and the fault reports.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct ModelLogEntry {
    int64_t time_us;
    std::string text;
};

struct ModelLog {
    std::mutex lock;
    std::vector<ModelLogEntry> entries;
};

// Appends one entry (bytes as received) stamped with the present world time.
void ml_add(ModelLog *log, const std::string &text);
void ml_clear(ModelLog *log);
// Every entry, one per line, bytes other than printable ones shown as \r, \n, \\ and \xNN.
std::string ml_text(ModelLog *log);
// Bytes in that readable form.
std::string ml_show(const std::string &bytes);
