// Temporary files and folders: unique names in $TMPDIR (when set and not empty) else /tmp.
#pragma once

#include <cstdio>
#include <string>

// The temporary folder, without a trailing slash.
std::string pl_temp_dir();
// Creates a new empty file "<dir>/<prefix>XXXXXX" (dir empty: the temporary folder) and returns its
// path in out; false (errno set) when it cannot be created. The file is closed again.
bool pl_make_temp_file(const std::string &dir, const char *prefix, std::string &out);
// Creates a new file "<dir>/<prefix>XXXXXX" as pl_make_temp_file does and keeps it open for writing
// ("wb"; not passed on to child processes): nothing else can have put a FIFO or a link in its
// place. While the stream is open the file is locked, so pl_remove_abandoned_temp_files passes it
// by. Null (errno set) when it cannot be created.
FILE *pl_open_temp_file(const std::string &dir, const char *prefix, std::string &out);
// Removes the files "<dir>/<prefix>XXXXXX" that pl_open_temp_file made and that no open stream
// holds any more: their writer ended without removing them (it was killed). Anything else at such a
// name (a folder, a link, a FIFO, a file being written) is left alone.
void pl_remove_abandoned_temp_files(const std::string &dir, const char *prefix);
// Creates a new folder "<temporary folder>/<prefix>XXXXXX"; false (errno set) on failure.
bool pl_make_temp_dir(const char *prefix, std::string &out);
// A temporary file made to be renamed over target takes the mode target has, less the set-user-id
// and set-group-id bits (a file rewritten by this program is no longer the program someone trusted
// with them), or, when there is no target yet, the mode of a newly created file (0666 less the
// umask) rather than the private mode of a temporary file. False (errno set) when the mode cannot be
// set.
bool pl_give_replacement_mode(const std::string &temp_file, const std::string &target);
