// Temporary file and folder names through mkstemp and mkdtemp.
#include "platform/tempfile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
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
    out = name.data();
    return true;
}

FILE *pl_open_temp_file(const std::string &dir, const char *prefix, std::string &out)
{
    std::vector<char> name = make_template(dir, prefix);
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    FILE *f = fdopen(fd, "wb");
    if (f == nullptr) {
        const int err = errno;
        close(fd);
        unlink(name.data());
        errno = err;
        return nullptr;
    }
    out = name.data();
    return f;
}

bool pl_make_temp_dir(const char *prefix, std::string &out)
{
    std::vector<char> name = make_template(std::string(), prefix);
    if (!mkdtemp(name.data()))
        return false;
    out = name.data();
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

bool pl_give_replacement_mode(const std::string &temp_file, const std::string &target)
{
    struct stat info {};
    mode_t mode;
    if (stat(target.c_str(), &info) == 0) {
        mode = info.st_mode & 07777;
    } else {
        mode = 0666 & ~current_umask();
    }
    return chmod(temp_file.c_str(), mode) == 0;
}
