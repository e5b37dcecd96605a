// The pager that long help texts go through on a terminal: the command line in $PAGER (run by
// /bin/sh, as pagers are), else "more".
#include "platform/pager.h"

#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/break_signal.h"
#include "platform/files.h"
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

// The exit codes of a shell that could not run its command: 127 no such program, 126 not runnable.
bool not_run(int exit_code)
{
    return exit_code == 126 || exit_code == 127;
}

}  // namespace

FILE *pl_pager_open()
{
    FILE *stream = nullptr;
    int pid = -1;
    if (pl_run_shell_fed(pl_pager_command().c_str(), &stream, &pid) != 0)
        return nullptr;
    {
        std::lock_guard<std::mutex> hold(g_pagers_lock);
        g_pagers[stream] = pid;
    }
    pl_break_hold_begin(&stream, 1);
    return stream;
}

PlPagerEnd pl_pager_close(FILE *pager)
{
    if (pager == nullptr)
        return PlPagerEnd::Shown;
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
    std::fflush(pager);
    if (pl_break_hold_end()) {
        // A pager that neither reads nor heeds Ctrl-C: what it did not take goes, and so does it.
        pl_stream_discard(pager);
        pl_end_child(pid);
        return PlPagerEnd::Stopped;
    }
    std::fclose(pager);
    const int code = pl_wait_process(pid);
    if (pl_child_ended_at_break())
        return PlPagerEnd::Stopped;
    return not_run(code) ? PlPagerEnd::NotStarted : PlPagerEnd::Shown;
}

int pl_pager_show_file(const std::string &path)
{
    int status = 0;
    const int rc = pl_run_program({"/bin/sh", "-c", pl_pager_command() + " \"$1\"", "sh", path}, true, &status);
    return rc != 0 || not_run(status) ? -1 : 0;
}
