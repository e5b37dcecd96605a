// Writing the user's files as a careful editor does: a file is replaced in one step (a new file
// beside it takes its place once written in full, so a failed write leaves the old file whole)
// only when the result is the file a plain write would give; otherwise it is written in place, as
// a plain write does, and a file the user may not write is refused. Every writer of the user's
// files writes through it.
#pragma once

#include <cstdio>
#include <string>

struct u_replace_t {
    FILE *f = nullptr;      // where the new content goes
    std::string temp;       // the temporary file's path; empty when the target is written in place
    std::string target;     // the file written: the path named, its symbolic links followed
    bool in_place = false;  // written in place: a device, FIFO or descriptor, or a file a new one
                            // cannot stand in for (see u_replace_begin)
    bool created = false;   // written in place into a new file this write created
    bool folder_refused = false;  // u_replace_begin failed: the folder refused the temporary file
    bool held = false;      // a device or FIFO: its writes are held against the break (they end at
                            // the user's stop, ECANCELED, when its reader does not read)

    u_replace_t() = default;
    u_replace_t(const u_replace_t &) = delete;
    u_replace_t &operator=(const u_replace_t &) = delete;
    // A replacement neither committed nor abandoned is abandoned: the target stays as it was.
    ~u_replace_t();
};

// How u_replace_begin may write the target.
enum u_replace_how {
    U_REPLACE_OR_IN_PLACE,   // replaced when it can be, else written in place as a plain write does
    U_REPLACE_ONLY,          // replaced, or nothing: false (in_place set) where it would be written in place
};

// Starts writing target, deciding the road as a plain write would see it:
// - A name that leads into a descriptor (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N,
//   /proc/<id>/fd/N, through any links) is written in place: one of this process's own through a
//   copy of the descriptor, where its output stands; another's opened to append to.
// - A device, a FIFO or another special file is written in place (opened at once or refused,
//   never waited for, never created).
// - An existing file is opened for writing first (when another writer's new file takes the name
//   before what was opened is judged, the name is looked up again, up to a few times; then EAGAIN): one the caller may not write is refused with the
//   system's reason (EACCES, EROFS, ...), as a plain write is. It is replaced only when a new file
//   is the same file: it has one name (no hard link), no access list, its owner and group can be
//   given to the new file, and its folder takes a new file whose name fits. Otherwise it is
//   emptied and written in place. Its mode is kept, less the set-user-id and set-group-id bits.
// - A name where nothing stands gets a new file (through a temporary one where the folder allows).
// A symbolic link is followed: the file it leads to is written and the link stays. Temporary files
// are "<name>.~tinkra~XXXXXX"; those that earlier writes of this file left behind (killed half-way:
// locked by nobody) are removed first. When the folder refuses the temporary file for another
// reason than its rights or the name's length (a full disk), the old file is left as it is and
// "Cannot create a new file in the folder %s: %s\n" says which folder and why. False (errno set)
// when nothing can be written; a folder as target is refused (EISDIR).
bool u_replace_begin(u_replace_t *r, const char *target, u_replace_how how = U_REPLACE_OR_IN_PLACE);
// Puts the written content on the disk and renames the temporary file over the target (still
// locked, so that a writer of the same file elsewhere never takes it for a leftover); a target
// written in place is flushed and closed. False (errno set) when any write or step failed: the
// temporary file, or a new file this write created, is removed then.
bool u_replace_commit(u_replace_t *r);
// Closes and removes the temporary file (or a new file this write created); the target stays as
// it was (one written in place keeps what was written so far).
void u_replace_abandon(u_replace_t *r);
// Says why a writer that reports only a status could not write path: "Cannot create %s: %s\n"
// when the write could not start (u_replace_begin failed), "Cannot write %s: %s\n" when it failed
// on the way, with the text of the error number err ("stopped by Ctrl-C" for ECANCELED,
// "stopped as the session ends" once the session is ending).
void u_replace_say_why(const char *path, bool started, int err);
// The reason a write begun here failed with the error number err, as messages give it: for a write
// the user or the session's end stopped (its commit failed with ECANCELED, a write on the way with
// EAGAIN while its hold stands stopped) and one refused because the session is ending (ECANCELED
// at its beginning), the stop's words ("stopped by Ctrl-C", "stopped as the session ends"); the
// system's text of err otherwise.
const char *u_replace_reason(int err);

// ---- For the tests ----

// The moments of u_replace_begin between which what stands at the name may change under it.
enum u_replace_moment {
    U_REPLACE_LOOKED_UP,   // the name was found to hold a regular file; it is opened next
    U_REPLACE_OPENED,      // the file at the name was opened; what was opened is judged next
    U_REPLACE_IN_PLACE,    // what was opened is to be written in place (after the temporary file was
                           // tried where one could stand in for it); it is emptied next
};
// Called (when set) at each moment with the path of the file being written: a test puts another
// file at the name there, as a second writer or the user may. Null in the program.
extern void (*u_replace_moment_hook)(const char *target, u_replace_moment moment);
