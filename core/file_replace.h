// Replacing a file in one step: the new content goes to a temporary file created beside it, which
// takes the file's place only once it is written in full, so a failed write (a full disk, a size
// limit) leaves the old file whole.
#pragma once

#include <cstdio>
#include <string>

struct u_replace_t {
    FILE *f = nullptr;     // where the new content goes
    std::string temp;      // the temporary file's path
    std::string target;    // the file it replaces
};

// Creates the temporary file beside target (a new name, never an existing file); false (errno set)
// when it cannot be created, or when target exists and is no regular file (a FIFO, a device).
bool u_replace_begin(u_replace_t *r, const char *target);
// Puts the written content on the disk and renames the temporary file over target (which keeps
// its permission bits). False (errno set) when any step failed: the temporary file is removed then.
bool u_replace_commit(u_replace_t *r);
// Closes and removes the temporary file; target stays as it was.
void u_replace_abandon(u_replace_t *r);
