// Temporary file and folder names through mkstemp and mkdtemp.
#include "platform/tempfile.h"

#include <cstdlib>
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

bool pl_make_temp_dir(const char *prefix, std::string &out)
{
    std::vector<char> name = make_template(std::string(), prefix);
    if (!mkdtemp(name.data()))
        return false;
    out = name.data();
    return true;
}
