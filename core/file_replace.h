// Replacing a file in one step: the new content goes to a temporary file created beside it, which
// takes the file's place only once it is written in full, so a failed write (a full disk, a size
// limit) leaves the old file whole. Every writer of the user's files writes through it.
#pragma once

#include <cstdio>
#include <string>

struct u_replace_t {
    FILE *f = nullptr;      // where the new content goes
    std::string temp;       // the temporary file's path; empty when the target is written in place
    std::string target;     // the file written: the path named, its symbolic links followed
    bool in_place = false;  // the target is a device, a FIFO or another special file

    u_replace_t() = default;
    u_replace_t(const u_replace_t &) = delete;
    u_replace_t &operator=(const u_replace_t &) = delete;
    // A replacement neither committed nor abandoned is abandoned: the target stays as it was.
    ~u_replace_t();
};

// Starts writing target. A symbolic link is followed: the file it leads to is replaced and the link
// stays. A device, a FIFO or another special file is written in place (opened at once or refused,
// never waited for). Otherwise the temporary files "<name>.newXXXXXX" that earlier writes of this
// file left behind (killed half-way) are removed, and a new one is created beside the file; when
// its folder refuses it, "Cannot create a new file in the folder %s: %s\n" says which folder and
// why. False (errno set) when nothing can be written; a folder as target is refused (EISDIR).
bool u_replace_begin(u_replace_t *r, const char *target);
// Puts the written content on the disk and renames the temporary file over the target, which keeps
// its mode less the set-user-id and set-group-id bits; a target written in place is flushed and
// closed. False (errno set) when any write or step failed: the temporary file is removed then.
bool u_replace_commit(u_replace_t *r);
// Closes and removes the temporary file; the target stays as it was (one written in place keeps
// what was written so far).
void u_replace_abandon(u_replace_t *r);
