// The pager that help texts longer than the terminal go through: the command line in $PAGER (run by
// /bin/sh, as pagers are), else one that leaves at the end of its text.
#include "platform/pager.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

#include "platform/break_signal.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {

// Whether a program of that name is found in PATH, as the shell would find it.
bool in_path(const char *name)
{
    const char *path = std::getenv("PATH");
    if (path == nullptr)
        return false;
    for (const char *at = path;; ++at) {
        const char *end = std::strchr(at, ':');
        const size_t length = end != nullptr ? size_t(end - at) : std::strlen(at);
        std::string file = length == 0 ? std::string(".") : std::string(at, length);
        file += '/';
        file += name;
        if (access(file.c_str(), X_OK) == 0)
            return true;
        if (end == nullptr)
            return false;
        at = end;
    }
}

}  // namespace

std::string pl_pager_command()
{
    const char *pager = std::getenv("PAGER");
    if (pager != nullptr && *pager != '\0')
        return pager;
    return in_path("less") ? "less -dFXE" : "more -e";
}

bool pl_gather_begin(PlGatheredText *gathered)
{
    *gathered = PlGatheredText{};
    gathered->sink = open_memstream(&gathered->text, &gathered->size);
    return gathered->sink != nullptr;
}

bool pl_gather_end(PlGatheredText *gathered, std::string *text)
{
    bool whole = gathered->sink != nullptr && std::ferror(gathered->sink) == 0;
    if (gathered->sink != nullptr && std::fclose(gathered->sink) != 0)
        whole = false;
    if (whole && text != nullptr)
        text->assign(gathered->text != nullptr ? gathered->text : "", gathered->size);
    std::free(gathered->text);
    *gathered = PlGatheredText{};
    return whole;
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
    // The pager's entry is made before the pager starts: one that memory could not hold after it
    // would leave the pager running on the terminal, its pipe open.
    std::map<FILE *, int> room;
    std::string command;
    try {
        room.emplace(nullptr, -1);
        command = pl_pager_command();
    } catch (const std::bad_alloc &) {
        errno = ENOMEM;
        return nullptr;
    }
    if (const int rc = pl_run_shell_fed(command.c_str(), &stream, &pid); rc != 0) {
        errno = rc;
        return nullptr;
    }
    auto entry = room.extract(room.begin());
    entry.key() = stream;
    entry.mapped() = pid;
    {
        std::lock_guard<std::mutex> hold(g_pagers_lock);
        g_pagers.insert(std::move(entry));   // the entry's node moves over: no memory taken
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
