// Replacing a file in one step through a temporary file beside it.
#include "core/file_replace.h"

#include <cerrno>

#include "core/host_util.h"
#include "platform/files.h"
#include "platform/tempfile.h"

bool u_replace_begin(u_replace_t *r, const char *target)
{
    r->target = target != nullptr ? target : "";
    r->temp.clear();
    if (r->target.empty()) {
        errno = EINVAL;
        return false;
    }
    // A target that exists and is no regular file (a FIFO, a device, a folder) is no file to replace.
    PlFileInfo info{};
    if (pl_file_info(r->target.c_str(), info) && !info.is_regular) {
        errno = EINVAL;
        return false;
    }
    // The name's last part leads the temporary name, so a left-over one says what it was for.
    const size_t slash = r->target.find_last_of('/');
    const std::string stem = (slash == std::string::npos ? r->target : r->target.substr(slash + 1)) + ".new";
    r->f = pl_open_temp_file(u_path_folder(r->target.c_str()), stem.c_str(), r->temp);
    return r->f != nullptr;
}

bool u_replace_commit(u_replace_t *r)
{
    if (r->f == nullptr) {
        errno = EBADF;
        return false;
    }
    bool ok = !std::ferror(r->f) && pl_flush_to_disk(r->f);
    int saved = errno;
    if (std::fclose(r->f) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    r->f = nullptr;
    if (ok) {
        pl_give_replacement_mode(r->temp, r->target);   // a failure keeps the private mode: still safe
        ok = pl_replace_file(r->temp.c_str(), r->target.c_str());
        saved = errno;
    }
    if (!ok) {
        pl_remove_file(r->temp.c_str());
        errno = saved;
    }
    return ok;
}

void u_replace_abandon(u_replace_t *r)
{
    if (r->f != nullptr) {
        std::fclose(r->f);
        r->f = nullptr;
    }
    if (!r->temp.empty())
        pl_remove_file(r->temp.c_str());
}
