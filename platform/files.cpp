// Files and folders over stat, opendir, mkdir and friends; host and user names.
#include "platform/files.h"

#include <stdio_ext.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <linux/magic.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

void fill_info(const struct stat &st, PlFileInfo &info)
{
    info.exists = true;
    info.is_dir = S_ISDIR(st.st_mode);
    info.is_regular = S_ISREG(st.st_mode);
    info.size = int64_t(st.st_size);
    info.mtime = st.st_mtime;
    info.mtime_ns = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    info.ctime_ns = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    info.links = uint64_t(st.st_nlink);
    info.uid = uint32_t(st.st_uid);
    info.gid = uint32_t(st.st_gid);
    info.mode = uint32_t(st.st_mode & 07777);
}

}  // namespace

bool pl_file_info(const char *path, PlFileInfo &info)
{
    info = PlFileInfo{};
    if (!path || !*path) {
        errno = ENOENT;
        return false;
    }
    struct stat st {};
    if (stat(path, &st) != 0)
        return false;
    fill_info(st, info);
    return true;
}

bool pl_stream_info(FILE *stream, PlFileInfo &info)
{
    info = PlFileInfo{};
    if (!stream) {
        errno = EBADF;
        return false;
    }
    struct stat st {};
    if (fstat(fileno(stream), &st) != 0)
        return false;
    fill_info(st, info);
    // An access list the file system keeps beside the mode: a new file would not have it. A file
    // system without extended attributes has none.
    const ssize_t size = flistxattr(fileno(stream), nullptr, 0);
    if (size > 0) {
        std::vector<char> names(size_t(size) + 1, '\0');
        const ssize_t n = flistxattr(fileno(stream), names.data(), names.size() - 1);
        for (ssize_t at = 0; at < n; at += ssize_t(std::strlen(names.data() + at)) + 1)
            if (std::strcmp(names.data() + at, "system.posix_acl_access") == 0)
                info.access_list = true;
    }
    return true;
}

bool pl_stream_is_file(FILE *stream, const char *path)
{
    struct stat by_stream {}, by_name {};
    return stream != nullptr && path != nullptr && fstat(fileno(stream), &by_stream) == 0 &&
           by_stream.st_nlink > 0 && stat(path, &by_name) == 0 && by_stream.st_dev == by_name.st_dev &&
           by_stream.st_ino == by_name.st_ino;
}

bool pl_is_dir(const char *path)
{
    PlFileInfo info;
    return pl_file_info(path, info) && info.is_dir;
}

bool pl_is_regular_file(const char *path)
{
    PlFileInfo info;
    return pl_file_info(path, info) && info.is_regular;
}

int pl_make_dir(const char *path)
{
    if (!path || !*path)
        return ENOENT;
    if (mkdir(path, 0777) == 0)
        return 0;
    return errno;
}

int pl_make_fifo(const char *path, unsigned mode)
{
    if (!path || !*path)
        return ENOENT;
    return mkfifo(path, mode_t(mode)) == 0 ? 0 : errno;
}

int pl_copy_link(const char *from, const char *to)
{
    if (!from || !*from || !to || !*to)
        return ENOENT;
    // On the stack: the standard library's copy of a link, which may not throw, builds the target as
    // a path on the heap, and its refusal there ends the process.
    char target[PATH_MAX];
    const ssize_t length = readlink(from, target, sizeof target);
    if (length < 0)
        return errno;
    if (size_t(length) >= sizeof target)
        return ENAMETOOLONG;
    target[length] = '\0';
    return symlink(target, to) == 0 ? 0 : errno;
}

bool pl_remove_file(const char *path) { return path && std::remove(path) == 0; }

namespace {

// The first failure of this thread's walk (plain storage: nothing is registered at a first use).
thread_local int t_left = 0;

int remove_entry(const char *path, const struct stat *, int, struct FTW *)
{
    if (std::remove(path) != 0 && errno != ENOENT && t_left == 0)
        t_left = errno;
    return 0;   // the rest goes all the same
}

}  // namespace

bool pl_remove_tree(const char *path)
{
    if (path == nullptr) {
        errno = EINVAL;
        return false;
    }
    t_left = 0;
    // Deepest first, without following links; the walk keeps at most 16 folders open at once.
    if (nftw(path, remove_entry, 16, FTW_DEPTH | FTW_PHYS) != 0)
        return false;
    errno = t_left;
    return t_left == 0;
}

bool pl_rename_to_free(const char *from, const char *to)
{
    if (from == nullptr || to == nullptr) {
        errno = EINVAL;
        return false;
    }
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the no-replace rename: a second link, then the first one goes.
    if (link(from, to) != 0)
        return false;
    if (unlink(from) != 0) {
        const int err = errno;
        unlink(to);
        errno = err;
        return false;
    }
    return true;
}


namespace {

std::string folder_of(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether path's folder lies in the process file system, where names stand for processes' open
// descriptors and state rather than for files.
bool in_process_files(const std::string &path)
{
    struct statfs fs {};
    return statfs(folder_of(path).c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// The descriptor number when path is "<this process's folder>/fd/<n>" (or a thread's
// "task/<id>/fd/<n>"), else -1.
int own_descriptor(const std::string &path)
{
    const std::string name = path.substr(path.find_last_of('/') + 1);
    if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    char real[PATH_MAX];
    if (realpath(folder_of(path).c_str(), real) == nullptr)
        return -1;
    const std::string folder = real;
    const std::string mine = "/proc/" + std::to_string(getpid());
    bool own = folder == mine + "/fd";
    const std::string task = mine + "/task/";
    if (!own && folder.compare(0, task.size(), task) == 0 && folder.size() > task.size() + 3 &&
        folder.compare(folder.size() - 3, 3, "/fd") == 0)
        own = folder.find('/', task.size()) == folder.size() - 3;
    return own ? std::atoi(name.c_str()) : -1;
}

}  // namespace

bool pl_follow_links(const char *path, std::string &out, PlReach *reach, int *fd)
{
    if (reach)
        *reach = PlReach::File;
    if (fd)
        *fd = -1;
    if (!path || !*path) {
        errno = ENOENT;
        return false;
    }
    std::string current = path;
    std::vector<char> buf(PATH_MAX + 1);
    // As many links as the system itself follows in one path before it gives up.
    for (int hops = 0; hops < 40; ++hops) {
        if (in_process_files(current)) {
            out = current;
            const int own = own_descriptor(current);
            if (reach)
                *reach = own >= 0 ? PlReach::OwnDescriptor : PlReach::ProcessFiles;
            if (fd)
                *fd = own;
            return true;
        }
        struct stat st {};
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            out = current;   // not there (yet), or no link: the file to write
            return true;
        }
        const ssize_t n = readlink(current.c_str(), buf.data(), buf.size() - 1);
        if (n <= 0) {
            if (n == 0)
                errno = ENOENT;
            return false;
        }
        const std::string link(buf.data(), size_t(n));
        const size_t slash = current.find_last_of('/');
        if (link[0] == '/' || slash == std::string::npos)
            current = link;
        else
            current = current.substr(0, slash + 1) + link;
    }
    errno = ELOOP;
    return false;
}

void pl_stream_discard(FILE *stream)
{
    if (stream == nullptr)
        return;
    __fpurge(stream);
    std::fclose(stream);
}

bool pl_close_fd(int fd) { return close(fd) == 0; }

bool pl_list_dir(const char *path, std::vector<std::string> &names)
{
    names.clear();
    if (!path || !*path) {
        errno = ENOENT;
        return false;
    }
    DIR *dir = opendir(path);
    if (!dir)
        return false;
    std::vector<std::string> rest;
    try {
        while (dirent *ent = readdir(dir)) {
            if (std::strcmp(ent->d_name, ".") == 0 || std::strcmp(ent->d_name, "..") == 0)
                continue;
            rest.emplace_back(ent->d_name);
        }
    } catch (...) {
        closedir(dir);   // a listing that memory cannot hold keeps no folder open
        throw;
    }
    closedir(dir);
    std::sort(rest.begin(), rest.end());
    names.reserve(rest.size() + 2);
    names.emplace_back(".");
    names.emplace_back("..");
    names.insert(names.end(), rest.begin(), rest.end());
    return true;
}

bool pl_exe_path(std::string &path)
{
    std::vector<char> buf(PATH_MAX + 1);
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0)
        return false;
    path.assign(buf.data(), size_t(n));
    return true;
}

bool pl_host_name(std::string &name)
{
    char buf[HOST_NAME_MAX + 1] = {};
    if (gethostname(buf, sizeof buf - 1) != 0)
        return false;
    name = buf;
    return true;
}

bool pl_user_name(std::string &name)
{
    struct passwd pw {};
    struct passwd *found = nullptr;
    std::vector<char> buf(16384);
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name &&
        *found->pw_name) {
        name = found->pw_name;
        return true;
    }
    for (const char *var : {"USER", "LOGNAME"}) {
        const char *value = std::getenv(var);
        if (value && *value) {
            name = value;
            return true;
        }
    }
    return false;
}

bool pl_current_dir(std::string &path)
{
    std::vector<char> buf(PATH_MAX + 1);
    if (!getcwd(buf.data(), buf.size()))
        return false;
    path = buf.data();
    return true;
}

std::string pl_path_from_here(const char *name)
{
    std::string folder;
    if (name[0] == '\0' || name[0] == '/' || !pl_current_dir(folder))
        return name;
    return folder == "/" ? folder + name : folder + "/" + name;
}
