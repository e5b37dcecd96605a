// Temporary file and folder names through mkstemp and mkdtemp; temporary files locked with flock
// while written and renamed over their target before the lock goes.
#include "platform/tempfile.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <mutex>
#include <vector>

std::string pl_temp_dir()
{
    const char *env = std::getenv("TMPDIR");
    std::string dir = (env && *env) ? env : "/tmp";
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

namespace {

std::vector<char> make_template(const std::string &dir, const char *prefix)
{
    std::string path = (dir.empty() ? pl_temp_dir() : dir) + "/" + (prefix ? prefix : "") + "XXXXXX";
    return std::vector<char>(path.c_str(), path.c_str() + path.size() + 1);
}

}  // namespace

bool pl_make_temp_file(const std::string &dir, const char *prefix, std::string &out)
{
    std::vector<char> name = make_template(dir, prefix);
    int fd = mkstemp(name.data());
    if (fd < 0)
        return false;
    close(fd);
    // A name the caller cannot be given (no memory for it) leaves no file behind that nobody knows.
    try {
        out = name.data();
    } catch (...) {
        unlink(name.data());
        throw;
    }
    return true;
}

namespace {

// The name still leads to the open file: a remover of abandoned files did not take it away between
// its creation and its lock.
bool name_is_file(const char *name, int fd)
{
    struct stat by_name {}, by_fd {};
    return lstat(name, &by_name) == 0 && fstat(fd, &by_fd) == 0 && by_name.st_dev == by_fd.st_dev &&
           by_name.st_ino == by_fd.st_ino;
}

// A name pl_open_temp_file may have made: the prefix, then six letters or digits.
bool is_temp_name(const char *name, const std::string &prefix)
{
    if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0 || std::strlen(name) != prefix.size() + 6)
        return false;
    for (const char *c = name + prefix.size(); *c != '\0'; ++c)
        if (!std::isalnum(static_cast<unsigned char>(*c)))
            return false;
    return true;
}

// The temporary files this process has open, for the clean-up of a process that is ended while it
// writes one. The name is checked against the file before it is removed: another process's file
// made under the same name since is left alone.
struct OpenTemp {
    std::string path;
    dev_t dev;
    ino_t ino;
};
std::mutex g_open_lock;
std::vector<OpenTemp> g_open;
// Whether new temporary files are made: always at first; refused while an ending process stops its
// statement; for good once its own steps run.
enum TempPolicy : int { kMade, kRefused, kMadeToTheEnd };
std::atomic<int> g_policy{kMade};

void remember_open(const std::string &path, int fd)
{
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return;
    std::lock_guard<std::mutex> hold(g_open_lock);
    g_open.push_back({path, st.st_dev, st.st_ino});
}

void forget_open(const std::string &path)
{
    std::lock_guard<std::mutex> hold(g_open_lock);
    for (size_t i = 0; i < g_open.size(); ++i) {
        if (g_open[i].path == path) {
            g_open.erase(g_open.begin() + long(i));
            return;
        }
    }
}

}  // namespace

FILE *pl_open_temp_file(const std::string &dir, const char *prefix, std::string &out)
{
    if (g_policy.load() == kRefused) {
        errno = ECANCELED;
        return nullptr;
    }
    // A new name is tried again only when a remover of abandoned files got there first.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::vector<char> name = make_template(dir, prefix);
        int fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0)
            return nullptr;
        // Held by a remover, it is being taken away; a file system without locks writes unlocked.
        const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (held || !name_is_file(name.data(), fd)) {
            close(fd);
            continue;
        }
        FILE *f = fdopen(fd, "wb");
        if (f == nullptr) {
            const int err = errno;
            close(fd);
            unlink(name.data());
            errno = err;
            return nullptr;
        }
        // A file the caller cannot be told of (no memory for its name) is taken away again.
        try {
            out = name.data();
            remember_open(out, fd);
        } catch (...) {
            std::fclose(f);
            unlink(name.data());
            throw;
        }
        return f;
    }
    errno = EAGAIN;
    return nullptr;
}

bool pl_finish_temp_file(FILE *temp, const std::string &temp_path, const std::string &target)
{
    if (temp == nullptr) {
        errno = EBADF;
        return false;
    }
    bool ok = !std::ferror(temp);
    int err = ok ? 0 : (errno != 0 ? errno : EIO);
    if (ok && (std::fflush(temp) != 0 || fsync(fileno(temp)) != 0)) {
        ok = false;
        err = errno;
    }
    // Renamed while still locked: a writer of the same file in another process never takes it for
    // a killed write's leftover between the close and the rename.
    if (ok && std::rename(temp_path.c_str(), target.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok)
        unlink(temp_path.c_str());
    forget_open(temp_path);
    // The content is on the disk by now: a close that reports a failure changes nothing of it.
    std::fclose(temp);
    errno = err;
    return ok;
}

void pl_abandon_temp_file(FILE *temp, const std::string &temp_path)
{
    const int saved = errno;
    if (!temp_path.empty()) {
        unlink(temp_path.c_str());
        forget_open(temp_path);
    }
    if (temp != nullptr)
        std::fclose(temp);
    errno = saved;
}

void pl_remove_open_temp_files()
{
    std::lock_guard<std::mutex> hold(g_open_lock);
    for (const OpenTemp &t : g_open) {
        struct stat st {};
        if (lstat(t.path.c_str(), &st) == 0 && st.st_dev == t.dev && st.st_ino == t.ino)
            unlink(t.path.c_str());
    }
    g_open.clear();
}

void pl_refuse_temp_files()
{
    int made = kMade;
    g_policy.compare_exchange_strong(made, kRefused);
}

void pl_allow_temp_files_to_the_end()
{
    g_policy.store(kMadeToTheEnd);
}

void pl_remove_abandoned_temp_files(const std::string &dir, const char *prefix)
{
    const std::string folder = dir.empty() ? pl_temp_dir() : dir;
    const std::string start = prefix ? prefix : "";
    DIR *listing = opendir(folder.c_str());
    if (listing == nullptr)
        return;
    while (dirent *entry = readdir(listing)) {
        if (!is_temp_name(entry->d_name, start))
            continue;
        const std::string path = folder + "/" + entry->d_name;
        // Only a plain file is opened: opening a FIFO would meet whoever waits at its other end.
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Locked by nobody: its writer is gone. The name is checked again under the lock.
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            name_is_file(path.c_str(), fd))
            unlink(path.c_str());
        close(fd);
    }
    closedir(listing);
}

bool pl_make_temp_dir(const char *prefix, std::string &out)
{
    std::vector<char> name = make_template(std::string(), prefix);
    if (!mkdtemp(name.data()))
        return false;
    // A name the caller cannot be given (no memory for it) leaves no folder behind that nobody knows.
    try {
        out = name.data();
    } catch (...) {
        rmdir(name.data());
        throw;
    }
    return true;
}

namespace {

// The process's umask, read without changing it (setting it to read it back would race with other
// threads creating files).
mode_t current_umask()
{
    if (FILE *status = std::fopen("/proc/self/status", "r")) {
        char line[128];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found)
            return static_cast<mode_t>(mask);
    }
    return 022;
}

}  // namespace

bool pl_temp_file_take_after(FILE *temp, const PlFileInfo *target)
{
    if (temp == nullptr) {
        errno = EBADF;
        return false;
    }
    const int fd = fileno(temp);
    mode_t mode = 0666 & ~current_umask();
    if (target != nullptr) {
        struct stat st {};
        if (fstat(fd, &st) != 0)
            return false;
        if ((st.st_uid != target->uid || st.st_gid != target->gid) && fchown(fd, target->uid, target->gid) != 0)
            return false;
        mode = mode_t(target->mode) & 07777 & ~mode_t(S_ISUID | S_ISGID);
    }
    return fchmod(fd, mode) == 0;
}
