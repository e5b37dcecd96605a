// Files and folders over stat, opendir, mkdir and friends; host and user names.
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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
    info.exists = true;
    info.is_dir = S_ISDIR(st.st_mode);
    info.is_regular = S_ISREG(st.st_mode);
    info.size = int64_t(st.st_size);
    info.mtime = st.st_mtime;
    info.mtime_ns = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    info.ctime_ns = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return true;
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

bool pl_remove_file(const char *path) { return path && std::remove(path) == 0; }


bool pl_replace_file(const char *tmp, const char *target)
{
    if (!tmp || !target) {
        errno = EINVAL;
        return false;
    }
    return std::rename(tmp, target) == 0;
}

bool pl_follow_links(const char *path, std::string &out)
{
    if (!path || !*path) {
        errno = ENOENT;
        return false;
    }
    std::string current = path;
    std::vector<char> buf(PATH_MAX + 1);
    // As many links as the system itself follows in one path before it gives up.
    for (int hops = 0; hops < 40; ++hops) {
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

bool pl_flush_to_disk(FILE *stream)
{
    if (!stream || std::fflush(stream) != 0)
        return false;
    return fsync(fileno(stream)) == 0;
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
    while (dirent *ent = readdir(dir)) {
        if (std::strcmp(ent->d_name, ".") == 0 || std::strcmp(ent->d_name, "..") == 0)
            continue;
        rest.emplace_back(ent->d_name);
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
