// Temporary files and folders: unique names in $TMPDIR (when set and not empty) else /tmp.
#pragma once

#include <cstdio>
#include <string>

#include "platform/files.h"

// The temporary folder, without a trailing slash.
std::string pl_temp_dir();
// Creates a new empty file "<dir>/<prefix>XXXXXX" (dir empty: the temporary folder) and returns its
// path in out; false (errno set) when it cannot be created. The file is closed again.
bool pl_make_temp_file(const std::string &dir, const char *prefix, std::string &out);
// Creates a new file "<dir>/<prefix>XXXXXX" as pl_make_temp_file does and keeps it open for writing
// ("wb"; not passed on to child processes): nothing else can have put a FIFO or a link in its
// place. The file is locked from its creation until pl_finish_temp_file or pl_abandon_temp_file
// has put it in its place or removed it, so pl_remove_abandoned_temp_files passes it by; until
// then a SIGTERM or SIGHUP (pl_remove_open_temp_files) takes it away too. Null (errno set) when it
// cannot be created (ECANCELED once pl_refuse_temp_files was called).
FILE *pl_open_temp_file(const std::string &dir, const char *prefix, std::string &out);
// Gives a file made by pl_open_temp_file the owner, group and mode a replaced file had (target
// null: the mode of a newly created file, 0666 less the umask), less the set-user-id and
// set-group-id bits (a file rewritten by this program is no longer the program someone trusted
// with them). False (errno set: EPERM when this process may not give that owner or group) on
// failure.
bool pl_temp_file_take_after(FILE *temp, const PlFileInfo *target);
// Writes out a file made by pl_open_temp_file, puts it on the disk and renames it over target while
// it is still locked, then closes it. False (errno set) on failure: the temporary file is removed
// then and target stays as it was.
bool pl_finish_temp_file(FILE *temp, const std::string &temp_path, const std::string &target);
// Removes a file made by pl_open_temp_file while it is still locked, then closes it.
void pl_abandon_temp_file(FILE *temp, const std::string &temp_path);
// Removes the files "<dir>/<prefix>XXXXXX" that pl_open_temp_file made and that no process holds
// any more: their writer ended without removing them (it was killed). Anything else at such a
// name (a folder, a link, a FIFO, a file being written) is left alone.
void pl_remove_abandoned_temp_files(const std::string &dir, const char *prefix);
// Removes every file pl_open_temp_file made in this process that is still open: the process is
// ending in the middle of a write (SIGTERM, SIGHUP).
void pl_remove_open_temp_files();
// From now on pl_open_temp_file makes no file and fails with ECANCELED: the process is ending, and a
// write the running statement begins now would only be cut short. Nothing changes once
// pl_allow_temp_files_to_the_end was called.
void pl_refuse_temp_files();
// From now on, and for the rest of the process, pl_open_temp_file makes its files again, whatever
// pl_refuse_temp_files says: the statement has stopped, and what writes now is the end's own steps
// (an information file, a log's trim), which write their files as `quit` does.
void pl_allow_temp_files_to_the_end();
// Creates a new folder "<temporary folder>/<prefix>XXXXXX"; false (errno set) on failure.
bool pl_make_temp_dir(const char *prefix, std::string &out);
