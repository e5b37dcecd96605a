// The log of a simulated device: every command or access it received, in order, for the tests and
// the fault reports. The log keeps only its newest entries in memory (a session that runs for days
// holds no more than a session of minutes); when the world is asked for its logs, every entry also
// goes to the device's log file as it comes.
#pragma once

#include <cstddef>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

// The most text a log keeps in memory (its newest lines, as ml_text shows them): the older lines give
// way. Well beyond what a test or a fault report reads back after the log's last clear (the busiest
// read, a PMAC board polled through two drains of 1024 characters, shows some 41,000 lines in about
// 600 KB).
constexpr size_t ML_RECENT_BYTES = size_t(1) << 20;
// The lines are kept in blocks of at most this many bytes (a longer line has one of its own); the
// oldest block goes as a whole.
constexpr size_t ML_BLOCK_BYTES = size_t(4) << 10;

struct ModelLog {
    std::mutex lock;
    std::deque<std::string> blocks;      // the newest lines as shown, oldest first, whole lines a block
    size_t bytes = 0;                    // the bytes of the blocks
    // The log's file while the world writes it (entries written as they come), whether the world
    // has asked for one, and the first error making or writing it (0 none).
    FILE *file = nullptr;
    bool asked = false;
    int error = 0;
};

// Appends one entry (bytes as received), and writes it to the log's file when it has one. Never
// throws: an entry that memory cannot hold is lost from the lines kept, never from the file.
void ml_add(ModelLog *log, std::string_view text);
// What the log's file holds goes to the disk now (a device holding back a late answer shows a test
// the command it waits on). Takes no memory.
void ml_flush(ModelLog *log);
// Forgets every entry; the log's file is emptied too.
void ml_clear(ModelLog *log);
// The newest entries, one per line, bytes other than printable ones shown as \r, \n, \\ and \xNN.
std::string ml_text(ModelLog *log);
// Bytes in that readable form.
std::string ml_show(const std::string &bytes);
// Starts writing the log to the file at path (made anew): the entries it keeps first, then every
// entry as it comes. False with errno set when the file cannot be made (the log goes on in memory).
bool ml_write_to(ModelLog *log, const char *path);
// Ends the log's file: what it holds written out and the file closed. A log never asked to write one
// writes the entries it keeps to path now. 0, or the errno of the first failure (also the failure to
// make the file). Takes no memory.
int ml_finish(ModelLog *log, const char *path);
