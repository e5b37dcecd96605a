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
    uint64_t links;   // names the file has (hard links)
    uint32_t uid;     // owner and group
    uint32_t gid;
    uint32_t mode;    // permission bits with the set-id and sticky bits
    bool access_list; // an access control list adds to the permission bits (filled by pl_stream_info)
};

// Follows symbolic links. False (info.exists false, errno set) when the path cannot be examined.
bool pl_file_info(const char *path, PlFileInfo &info);
// The same of the file an open stream writes or reads, and whether an access control list adds
// to its permission bits. False (errno set) when it cannot be examined.
bool pl_stream_info(FILE *stream, PlFileInfo &info);
// Whether an open stream's file is the one path names now (its links followed): false when another
// file has taken the name since the stream was opened, the name has gone, or the file has no name
// left.
bool pl_stream_is_file(FILE *stream, const char *path);
bool pl_is_dir(const char *path);
bool pl_is_regular_file(const char *path);
// Creates one folder (mode 0777 less the umask): 0, EEXIST when the name exists already, or errno.
int pl_make_dir(const char *path);
// Creates a FIFO with these permission bits (less the umask): 0, or errno.
int pl_make_fifo(const char *path, unsigned mode);
// Creates at `to` a symbolic link to what the link at `from` names (the link read, not followed),
// taking no memory: 0, or errno (ENAMETOOLONG for a target longer than a path can be).
int pl_copy_link(const char *from, const char *to);
// Removes a file; false (errno set) on failure.
bool pl_remove_file(const char *path);
// Removes a folder and all it holds, links as links (never what they lead to); a path that names no
// folder is removed as a file. False (errno set) when something could not be removed. Nothing is
// thrown, also where memory has run out (the C library's walk answers with a status).
bool pl_remove_tree(const char *path);
// Gives what stands at from the name to instead, which must be free: nothing standing at to is
// ever replaced (EEXIST). False (errno set) on failure.
bool pl_rename_to_free(const char *from, const char *to);

// How a path reaches what it names.
enum class PlReach {
    File,              // a file (or a name for a new one) once its links are followed
    OwnDescriptor,     // a descriptor of this process (/dev/stdout, /dev/fd/N, /proc/self/fd/N)
    ProcessFiles,      // anything else in the process file system (another process's descriptor)
};
// The file path names once its symbolic links are followed, each link's target read from the
// link's own folder; the last one may name a file that does not exist yet. A path that is no link
// comes back as it is. A link chain that enters the process file system stops there: the name in it
// (what /dev/stdout and /dev/fd/N lead to) stands for an open descriptor, whose link text ("pipe:[..]",
// a deleted file) is no path to follow; reach (when given) says so, and fd receives the descriptor's
// number when it is one of this process's. False (errno set: ELOOP for links that lead round in a
// circle) on failure.
bool pl_follow_links(const char *path, std::string &out, PlReach *reach = nullptr, int *fd = nullptr);
// Closes a stream without writing what it still holds (a write the user stopped: its reader does
// not read, and a flush would wait for it again).
void pl_stream_discard(FILE *stream);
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
// The whole path a name stands for: an absolute (or empty) name as it is, a relative one joined to the
// working folder (as it is when that cannot be read). For messages that name the file tried, so that
// a user who stood in another folder than they thought sees where it was looked for.
std::string pl_path_from_here(const char *name);
