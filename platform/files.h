// Files and folders: status, folder listings in a fixed order, creating folders and FIFOs, the
// program's own path, the computer and user names.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

struct PlFileInfo {
    bool exists;
    bool is_dir;
    bool is_regular;
    int64_t size;     // bytes
    time_t mtime;     // last modification, seconds since the epoch
    int64_t mtime_ns; // last modification and last status change, nanoseconds since the epoch
    int64_t ctime_ns;
};

// Follows symbolic links. False (info.exists false, errno set) when the path cannot be examined.
bool pl_file_info(const char *path, PlFileInfo &info);
bool pl_is_dir(const char *path);
bool pl_is_regular_file(const char *path);
// Creates one folder (mode 0777 less the umask): 0, EEXIST when the name exists already, or errno.
int pl_make_dir(const char *path);
// Creates a FIFO with these permission bits (less the umask): 0, or errno.
int pl_make_fifo(const char *path, unsigned mode);
// Removes a file; false (errno set) on failure.
bool pl_remove_file(const char *path);

// Puts a finished temporary file in the place of target in one step (a rename; its mode is given
// beforehand, pl_give_replacement_mode). Both must lie in the same file system. False (errno set) on
// failure; the temporary file is then left in place.
bool pl_replace_file(const char *tmp, const char *target);
// The file path names once its symbolic links are followed, each link's target read from the
// link's own folder; the last one may name a file that does not exist yet. A path that is no link
// comes back as it is. False (errno set: ELOOP for links that lead round in a circle) on failure.
bool pl_follow_links(const char *path, std::string &out);
// Flushes a stream and asks the system to put its data on the disk; false on failure.
bool pl_flush_to_disk(FILE *stream);
// Closes an open file descriptor; false (errno set) on failure.
bool pl_close_fd(int fd);

// Every entry name of a folder: "." and ".." first, then the rest sorted by name (byte order).
// False (errno set) when the folder cannot be read.
bool pl_list_dir(const char *path, std::vector<std::string> &names);

// The running program's full path ("/proc/self/exe"); false when it cannot be read.
bool pl_exe_path(std::string &path);
// The host name as gethostname gives it; false on failure.
bool pl_host_name(std::string &name);
// The login name of the effective user (password database, else $USER / $LOGNAME); false when none.
bool pl_user_name(std::string &name);
// The current working directory; false on failure.
bool pl_current_dir(std::string &path);
