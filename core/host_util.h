// Host services shared by the library, the interpreter and the console: the program's path, the
// computer and user names, running commands, path helpers and whole-second sleeping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The running program's full path (its case kept), computed at the first call; empty when it
// cannot be had.
const char *u_get_module_path();
// At the first call asks for the host name, cut to 15 characters; copies at most size characters
// into buffer (as strncpy does) when one is given. 0 when the name was obtained, 1 when not.
int u_get_computer_name(char *buffer, size_t size);
// The login name (names of 16 or more characters are refused): null when there is none; else the
// buffer (at least 16 bytes) with the name copied into it, or the static text when buffer is null.
char *u_get_user_name(char *buffer);

// Runs a command line through "/bin/sh -c" (leading blanks skipped) and waits for it: its exit code
// (128 + signal for a command killed by a signal), or the errno value when no shell could be
// started. The show mode of the Windows form of this call has no meaning here.
int u_run_command(const char *command, int show);
// Starts a program directly from a command line (words split at blanks, double quotes grouping);
// with wait set, waits and returns its exit code, else returns 0 at once; the errno value when it
// cannot be started.
int u_run_process(const char *command, int show, int wait);

// The root of a path: "/" for an absolute path; also the drive ("C:\") and share ("\\server\share\")
// roots of the Windows forms. 1 and the root in out (size bytes), or 0.
int u_path_root(const char *path, char *out, size_t size);
// 0 when the file system of the path's root answers; else 2 (no such path), 23 (too many open
// files), 13 (access denied) or 19 (no such device).
int u_volume_error(const char *path);
// The folder part of a path: all before its last slash; "/" for a name in the root, "." for a
// name without a slash.
std::string u_path_folder(const char *path);
// The path as short as it can be said from the current directory: the file name alone when the
// folder is the current one, a relative path when that is shorter, else unchanged. 0 and an empty
// text for a null path, a path without a file name, or a result that does not fit in size bytes.
int u_relative_path(const char *path, char *out, size_t size = 260);
// The list of file-system roots as consecutive zero-terminated texts and a final zero: "/". Its
// length without the final zero, or 0 when it does not fit in size bytes.
int u_get_drives(size_t size, char *buffer);
// Creates a folder: 0, 17 when it exists already, -1 on any other failure.
int u_make_dir(const char *path);
// Sleeps seconds x 1000 ms (library time).
void u_sleep_sec(int64_t seconds);

// No registry and no file version resources on this host: both report "not found" (1).
int u_reg_read_string(void *root_key, const char *sub_key, const char *value_name, char *buffer,
                      size_t size);
int u_get_file_internal_name(const char *path, char *out);

// UTF-8 <-> UTF-16 conversions (the narrow texts of this host are UTF-8). Each writes at most n
// units including the terminating zero; false when the text is malformed or does not fit.
bool u_narrow_to_wide(const char *text, char16_t *out, size_t n);
bool u_wide_to_narrow(const char16_t *text, char *out, size_t n);
