// Replacing a file in one step through a temporary file beside it.
#include "core/file_replace.h"

#include <cerrno>
#include <cstring>

#include "core/hooks.h"
#include "core/host_util.h"
#include "platform/file_open.h"
#include "platform/files.h"
#include "platform/tempfile.h"

u_replace_t::~u_replace_t()
{
    u_replace_abandon(this);
}

bool u_replace_begin(u_replace_t *r, const char *target)
{
    u_replace_abandon(r);
    r->in_place = false;
    r->target.clear();
    if (target == nullptr || target[0] == '\0') {
        errno = EINVAL;
        return false;
    }
    // A link shared with others (a ramp folder's file kept elsewhere) stays a link: its file is the
    // one replaced.
    if (!pl_follow_links(target, r->target))
        return false;
    PlFileInfo info{};
    if (pl_file_info(r->target.c_str(), info) && !info.is_regular) {
        if (info.is_dir) {
            errno = EISDIR;
            return false;
        }
        // A device or a FIFO cannot be replaced: what is written goes to it.
        r->in_place = true;
        r->f = pl_fopen(r->target.c_str(), "wb");
        return r->f != nullptr;
    }
    // The name's last part leads the temporary name, so a left-over one says what it was for.
    const std::string folder = u_path_folder(r->target.c_str());
    const size_t slash = r->target.find_last_of('/');
    const std::string stem = (slash == std::string::npos ? r->target : r->target.substr(slash + 1)) + ".new";
    pl_remove_abandoned_temp_files(folder, stem.c_str());
    r->f = pl_open_temp_file(folder, stem.c_str(), r->temp);
    if (r->f == nullptr) {
        // The file itself may well be writable: the folder is what refuses.
        const int err = errno;
        u_print_hook("Cannot create a new file in the folder %s: %s\n", folder.c_str(), std::strerror(err));
        errno = err;
        return false;
    }
    return true;
}

bool u_replace_commit(u_replace_t *r)
{
    if (r->f == nullptr) {
        errno = EBADF;
        return false;
    }
    bool ok = !std::ferror(r->f);
    int saved = ok ? 0 : (errno != 0 ? errno : EIO);
    // A device or a FIFO has nothing to put on a disk.
    if (ok && !(r->in_place ? std::fflush(r->f) == 0 : pl_flush_to_disk(r->f))) {
        ok = false;
        saved = errno;
    }
    if (std::fclose(r->f) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    r->f = nullptr;
    if (ok && !r->in_place) {
        pl_give_replacement_mode(r->temp, r->target);   // a failure keeps the private mode: still safe
        ok = pl_replace_file(r->temp.c_str(), r->target.c_str());
        saved = errno;
    }
    if (!ok) {
        u_replace_abandon(r);
        errno = saved;
        return false;
    }
    r->temp.clear();
    return true;
}

void u_replace_abandon(u_replace_t *r)
{
    const int saved = errno;
    if (r->f != nullptr) {
        std::fclose(r->f);
        r->f = nullptr;
    }
    if (!r->temp.empty()) {
        pl_remove_file(r->temp.c_str());
        r->temp.clear();
    }
    errno = saved;
}
