// The parts of a PIFOC diagnostic log line, shared by the files of the PIFOC support.
#pragma once

#include <cstdint>
#include <string>

// The line a leakage measurement started (its first and last parts) for the gain measurement to
// complete.
struct PifocLine {
    bool open = false;
    std::string p1;
    std::string p3;
};
PifocLine &pifoc_line_in_progress();

// P1: seconds since the first initialisation, leakage in uA, whether a measurement was made now.
std::string pifoc_part1(double now, int32_t leakage_counts, bool measured);
// P2: scan length in um, the first, mid and last compensation readings in uA, the gain.
std::string pifoc_part2(double scan_len, double first, double mid, double last, double gain);
// P3: the local date and time "MM/DD/YY HH:MM:SS".
std::string pifoc_part3(double now);
// "P1 P2 P3\n".
std::string pifoc_line(const std::string &p1, const std::string &p2, const std::string &p3);

// The exact time of the last offset change of a record (the record keeps whole seconds).
void pifoc_note_offset_time(const struct sysInfo *si, double when);
