// The pager that help texts longer than the terminal go through: the command line in $PAGER (run by
// /bin/sh, as pagers are), else one that leaves at the end of its text.
#include "platform/pager.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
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

namespace {

// The gathering stream's writes: appended to the text, its room doubled as it grows. A growth that
// memory refuses is a failed write, which the stream keeps as its error (the C library's own memory
// stream loses such a piece and goes on without a word).
ssize_t gather_write(void *cookie, const char *bytes, size_t length)
{
    auto *gathered = static_cast<PlGatheredText *>(cookie);
    if (gathered->lost)
        return -1;
    if (length > gathered->room - gathered->size) {
        size_t room = gathered->room > 0 ? gathered->room : 4096;
        while (room - gathered->size < length)
            room *= 2;
        char *grown = static_cast<char *>(std::realloc(gathered->text, room));
        if (grown == nullptr) {
            gathered->lost = true;
            errno = ENOMEM;
            return -1;
        }
        gathered->text = grown;
        gathered->room = room;
    }
    std::memcpy(gathered->text + gathered->size, bytes, length);
    gathered->size += length;
    return ssize_t(length);
}

}  // namespace

bool pl_gather_begin(PlGatheredText *gathered)
{
    *gathered = PlGatheredText{};
    gathered->sink = fopencookie(gathered, "w", cookie_io_functions_t{nullptr, gather_write, nullptr, nullptr});
    return gathered->sink != nullptr;
}

bool pl_gather_end(PlGatheredText *gathered, std::string *text)
{
    bool whole = gathered->sink != nullptr && std::ferror(gathered->sink) == 0;
    if (gathered->sink != nullptr && std::fclose(gathered->sink) != 0)
        whole = false;
    whole = whole && !gathered->lost;
    // The gathered text is let go whatever comes: its copy may be refused for memory (and throw).
    std::unique_ptr<char, decltype(&std::free)> gathered_text(gathered->text, &std::free);
    const size_t size = gathered->size;
    *gathered = PlGatheredText{};
    if (whole && text != nullptr)
        text->assign(gathered_text != nullptr ? gathered_text.get() : "", size);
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
