// A git checkout of some of the source tree's tracked files, and its status.
#include "support/git_checkout.h"

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "support/paths.h"

namespace git_checkout {

namespace fs = std::filesystem;

// Runs git through the shell to build a small repository from the source tree and report on it.
// copy_tracked fills a folder, commit_all commits its contents, and status then lists what differs
// from that commit. All three use command_output, which reads to the end of the output before
// pclose waits for the command.
std::string command_output(const std::string &command, int *status)
{
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (p == nullptr) {
        *status = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    *status = pclose(p);
    return out;
}

std::string quoted(const std::string &path)
{
    return "'" + path + "'";
}

bool copy_tracked(const std::string &pathspecs, const std::string &folder)
{
    const std::string source = testpaths::source_dir();
    int status = 0;
    const std::string tracked =
        command_output("git -C " + quoted(source) + " ls-files -z -- " + pathspecs + " 2>/dev/null", &status);
    // git ls-files also succeeds when nothing matches, so empty output is tested separately.
    if (status != 0 || tracked.empty())
        return false;
    std::istringstream names(tracked);
    std::string name;
    // With -z the names end in NUL and come unquoted, so spaces and newlines in them survive.
    while (std::getline(names, name, '\0')) {
        fs::create_directories((fs::path(folder) / name).parent_path());
        // Throws if the target exists, so folder must not already hold these files.
        fs::copy_file(fs::path(source) / name, fs::path(folder) / name);
    }
    return true;
}

bool commit_all(const std::string &folder)
{
    const std::string git = "git -C " + quoted(folder) + " ";
    int status = 0;
    command_output(git + "init -q && " + git + "add -A && " + git +
                       "-c user.name=tinkra -c user.email=tinkra@localhost commit -qm shipped 2>&1",
                   &status);
    // The && chain stops at the first failing step, whose status arrives here.
    return status == 0;
}

std::string status(const std::string &folder, bool ignored)
{
    int status = 0;
    return command_output("git -C " + quoted(folder) + " status --porcelain --untracked-files=all" +
                              (ignored ? " --ignored" : ""),
                          &status);
}

}  // namespace git_checkout
