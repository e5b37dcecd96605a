// The pager that long help texts go through on a terminal: the command line in $PAGER (run by
// /bin/sh, as pagers are), else "more".
#include "platform/pager.h"

#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/process.h"

std::string pl_pager_command()
{
    const char *pager = std::getenv("PAGER");
    return pager != nullptr && *pager != '\0' ? pager : "more";
}

namespace {

// The pagers started and not yet closed, by their input stream.
std::mutex g_pagers_lock;
std::map<FILE *, int> g_pagers;

}  // namespace

FILE *pl_pager_open()
{
    FILE *stream = nullptr;
    int pid = -1;
    if (pl_run_shell_fed(pl_pager_command().c_str(), &stream, &pid) != 0)
        return nullptr;
    std::lock_guard<std::mutex> hold(g_pagers_lock);
    g_pagers[stream] = pid;
    return stream;
}

void pl_pager_close(FILE *pager)
{
    if (pager == nullptr)
        return;
    int pid = -1;
    {
        std::lock_guard<std::mutex> hold(g_pagers_lock);
        auto found = g_pagers.find(pager);
        if (found != g_pagers.end()) {
            pid = found->second;
            g_pagers.erase(found);
        }
    }
    // A pager the user left early has closed its input: what was left unwritten is dropped.
    std::fclose(pager);
    pl_wait_process(pid);
}

int pl_pager_show_file(const std::string &path)
{
    int status = 0;
    return pl_run_program({"/bin/sh", "-c", pl_pager_command() + " \"$1\"", "sh", path}, true, &status);
}
