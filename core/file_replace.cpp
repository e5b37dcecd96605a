// Writing the user's files: replaced through a temporary file beside them when that gives the file a
// plain write would, else written in place.
#include "core/file_replace.h"

#include <cerrno>
#include <cstring>

#include "core/hooks.h"
#include "core/host_util.h"
#include "platform/break_signal.h"
#include "platform/file_open.h"
#include "platform/files.h"
#include "platform/tempfile.h"

namespace {

// A device or FIFO takes its bytes only as its reader reads them: the writes into it are held
// against the break (never cut in half by one Ctrl-C) until the stream is closed, and end at the
// user's stop (the second Ctrl-C during them) when the reader does not read.
void hold_against_break(u_replace_t *r)
{
    if (r->f == nullptr)
        return;
    pl_break_hold_begin(&r->f, 1);
    r->held = true;
}

// Ends the hold of hold_against_break; true when the user stopped the writes.
bool end_hold(u_replace_t *r)
{
    if (!r->held)
        return false;
    r->held = false;
    return pl_break_hold_end();
}

// The mark of the temporary files: no name a user would choose, so that a file of the user's is
// never taken for a leftover.
constexpr char kTempMark[] = ".~tinkra~";

// The folder does not take a new file for a reason a plain write of the old file never meets: its
// rights, a read-only file system, or a name that becomes too long with the mark.
bool folder_refuses_names(int err)
{
    return err == EACCES || err == EPERM || err == EROFS || err == ENAMETOOLONG;
}

// Opens the temporary file beside r->target; null (errno set) when the folder refuses it.
FILE *open_temp(u_replace_t *r)
{
    const std::string folder = u_path_folder(r->target.c_str());
    const size_t slash = r->target.find_last_of('/');
    // The name's last part leads the temporary name, so a left-over one says what it was for.
    const std::string stem = (slash == std::string::npos ? r->target : r->target.substr(slash + 1)) + kTempMark;
    pl_remove_abandoned_temp_files(folder, stem.c_str());
    return pl_open_temp_file(folder, stem.c_str(), r->temp);
}

void drop_temp(u_replace_t *r, FILE *temp)
{
    pl_abandon_temp_file(temp, r->temp);
    r->temp.clear();
}

bool say_folder_refuses(u_replace_t *r)
{
    const int err = errno;
    r->folder_refused = true;
    u_print_hook("Cannot create a new file in the folder %s: %s\n", u_path_folder(r->target.c_str()).c_str(),
                 std::strerror(err));
    errno = err;
    return false;
}

// What was opened is still the file at the target's name. Another writer's new file may have taken
// the name since the look-up (two consoles saving one program): the opened one, with no name left,
// is no longer the file a plain write would write.
bool still_the_target(const u_replace_t *r, FILE *own)
{
    if (pl_stream_is_file(own, r->target.c_str()))
        return true;
    std::fclose(own);
    return false;
}

void at_moment(const u_replace_t *r, u_replace_moment moment)
{
    if (u_replace_moment_hook != nullptr)
        u_replace_moment_hook(r->target.c_str(), moment);
}

// An existing regular file, opened for writing (the caller may write it): replaced when a new file is
// the same file, else emptied and written in place. *again is set (and false returned) when the file
// opened is no longer the one at the name: the name is to be looked up again.
bool begin_existing(u_replace_t *r, FILE *own, u_replace_how how, bool *again)
{
    PlFileInfo info{};
    if (!pl_stream_info(own, info)) {
        const int err = errno;
        std::fclose(own);
        errno = err;
        return false;
    }
    if (!still_the_target(r, own)) {
        *again = true;
        return false;
    }
    // Another name of the file would keep the old content; an access list would be lost. (What was
    // opened is what is judged: a special file put at the name since is written in place.)
    bool replace = info.is_regular && info.links == 1 && !info.access_list;
    if (replace) {
        FILE *temp = open_temp(r);
        if (temp == nullptr && errno == ECANCELED) {
            std::fclose(own);   // the session is ending: the file stays as it was
            errno = ECANCELED;
            return false;
        }
        if (temp == nullptr && !folder_refuses_names(errno)) {
            std::fclose(own);
            return say_folder_refuses(r);
        }
        // An owner or group this process may not give stays the file's only when it is written in place.
        if (temp != nullptr && !pl_temp_file_take_after(temp, &info)) {
            drop_temp(r, temp);
            temp = nullptr;
        }
        if (temp != nullptr) {
            std::fclose(own);
            r->f = temp;
            return true;
        }
    }
    r->in_place = true;
    if (how == U_REPLACE_ONLY) {
        std::fclose(own);
        return false;
    }
    // Emptied only while it is still the file at the name: never one another writer's rename took
    // the name from while the temporary file was tried.
    at_moment(r, U_REPLACE_IN_PLACE);
    if (!still_the_target(r, own)) {
        r->in_place = false;
        *again = true;
        return false;
    }
    if (!pl_truncate_stream(own)) {
        const int err = errno;
        std::fclose(own);
        errno = err;
        return false;
    }
    r->f = own;
    return true;
}

// Starts writing the file at r->target (its links followed), judged by what stands at the name now.
// *again is set (and false returned) when what stands there changed between the look-up and the
// open or the judging.
bool begin_at_name(u_replace_t *r, u_replace_how how, bool *again)
{
    PlFileInfo info{};
    if (!pl_file_info(r->target.c_str(), info)) {
        if (errno != ENOENT)
            return false;
        // A new file: whole or not at all where the folder takes a temporary file beside it.
        FILE *temp = open_temp(r);
        if (temp != nullptr) {
            pl_temp_file_take_after(temp, nullptr);   // a failure keeps the private mode: still safe
            r->f = temp;
            return true;
        }
        if (errno == ECANCELED)
            return false;   // the session is ending: no file is begun
        if (!folder_refuses_names(errno))
            return say_folder_refuses(r);
        r->in_place = true;
        if (how == U_REPLACE_ONLY)
            return false;
        r->f = pl_fopen_new(r->target.c_str());
        r->created = r->f != nullptr;
        if (!r->created && errno == EEXIST) {
            r->in_place = false;
            *again = true;   // a file came to the name meanwhile
        }
        return r->created;
    }
    if (info.is_dir) {
        errno = EISDIR;
        return false;
    }
    if (!info.is_regular) {
        // A device or a FIFO cannot be replaced: what is written goes to it.
        r->in_place = true;
        if (how == U_REPLACE_ONLY)
            return false;
        r->f = pl_fopen_in_place(r->target.c_str(), false);
        hold_against_break(r);
        return r->f != nullptr;
    }
    at_moment(r, U_REPLACE_LOOKED_UP);
    // The open a plain write makes, without its truncation: the file's own permission decides.
    FILE *own = pl_fopen_in_place(r->target.c_str(), false);
    if (own == nullptr) {
        *again = errno == ENOENT;   // the file went from the name meanwhile
        return false;
    }
    at_moment(r, U_REPLACE_OPENED);
    return begin_existing(r, own, how, again);
}

// How often the name is looked up again when another writer keeps changing what stands there.
constexpr int kLookUps = 8;

}  // namespace

void (*u_replace_moment_hook)(const char *target, u_replace_moment moment) = nullptr;

u_replace_t::~u_replace_t()
{
    u_replace_abandon(this);
}

bool u_replace_begin(u_replace_t *r, const char *target, u_replace_how how)
{
    u_replace_abandon(r);
    r->in_place = false;
    r->created = false;
    r->folder_refused = false;
    r->target.clear();
    if (target == nullptr || target[0] == '\0') {
        errno = EINVAL;
        return false;
    }
    // A link shared with others (a ramp folder's file kept elsewhere) stays a link: its file is the
    // one written.
    PlReach reach = PlReach::File;
    int fd = -1;
    if (!pl_follow_links(target, r->target, &reach, &fd))
        return false;
    if (reach != PlReach::File) {
        // A descriptor's file (the session's own output redirected to a log) goes on where the
        // descriptor stands, never emptied or replaced.
        r->in_place = true;
        if (how == U_REPLACE_ONLY)
            return false;
        if (reach == PlReach::OwnDescriptor && (r->f = pl_fopen_own_descriptor(fd)) != nullptr)
            return true;
        r->f = pl_fopen_in_place(r->target.c_str(), true);
        return r->f != nullptr;
    }
    for (int look = 0; look < kLookUps; ++look) {
        bool again = false;
        const bool begun = begin_at_name(r, how, &again);
        if (!again)
            return begun;
    }
    // Another writer replaced the file at every look: nothing of this write is lost unsaid.
    errno = EAGAIN;
    return false;
}

bool u_replace_commit(u_replace_t *r)
{
    if (r->f == nullptr) {
        errno = EBADF;
        return false;
    }
    FILE *f = r->f;
    r->f = nullptr;
    if (!r->in_place) {
        if (!pl_finish_temp_file(f, r->temp, r->target))
            return false;   // the temporary file is gone; the target is as it was
        r->temp.clear();
        return true;
    }
    bool ok = !std::ferror(f);
    int saved = ok ? 0 : (errno != 0 ? errno : EIO);
    if (ok && std::fflush(f) != 0) {
        ok = false;
        saved = errno;
    }
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (end_hold(r)) {
        if (!ok) {
            saved = ECANCELED;
        } else {
            // Stopped, but every byte went through after all: the two Ctrl-Cs are the fatal break.
            pl_break_add();
            pl_break_add();
        }
    }
    if (!ok) {
        // A new file this write created holds only part of what was meant: it goes.
        if (r->created)
            pl_remove_file(r->target.c_str());
        errno = saved;
        return false;
    }
    r->created = false;
    return true;
}

void u_replace_abandon(u_replace_t *r)
{
    const int saved = errno;
    if (!r->temp.empty()) {
        drop_temp(r, r->f);
        r->f = nullptr;
    }
    if (r->f != nullptr) {
        std::fclose(r->f);
        r->f = nullptr;
        if (r->created)
            pl_remove_file(r->target.c_str());
    }
    end_hold(r);
    r->created = false;
    errno = saved;
}

const char *u_replace_reason(int err)
{
    // A write into a device or FIFO the user stopped fails on its way with EAGAIN, and its commit
    // with ECANCELED; a write refused at its beginning with ECANCELED is one the session's end refused.
    const bool stopped = err == ECANCELED || (err == EAGAIN && pl_break_hold_stopped());
    return stopped ? pl_break_stop_reason() : std::strerror(err != 0 ? err : EIO);
}

void u_replace_say_why(const char *path, bool started, int err)
{
    u_print_hook(started ? "Cannot write %s: %s\n" : "Cannot create %s: %s\n", path ? path : "", u_replace_reason(err));
}
