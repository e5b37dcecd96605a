// The calibration file writer: target name, temporary file, the record's statements, the replacement of the target.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "config/sb_calfile.h"
#include "config/sb_write_fmt.h"
#include "core/dirs.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_file.h"
#include "core/host_util.h"
#include "platform/file_open.h"
#include "platform/files.h"
#include "platform/tempfile.h"
#include "platform/terminal.h"

namespace {

// Writes text to a new temporary file beside the target when possible (so that it can be
// renamed over it), else in the temporary folder; the name in tmp.
int32_t write_temp(sb_write_t *w, const std::string &text, std::string &tmp, bool &beside)
{
    beside = pl_make_temp_file(u_path_folder(w->target.c_str()), "_calfile", tmp);
    if (!beside && !pl_make_temp_file("", "_calfile", tmp)) {
        sb_calWriteError(w, "Cannot create temp file.");
        return ERR_CANT_CREATE_FILE;
    }
    FILE *f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        sb_calWriteError(w, "Cannot open temp file \"%s\": %s", tmp.c_str(), std::strerror(errno));
        pl_remove_file(tmp.c_str());
        return ERR_CANT_WRITE_FILE;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size() && pl_flush_to_disk(f);
    int saved = errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        sb_calWriteError(w, "Cannot write temp file \"%s\": %s", tmp.c_str(), std::strerror(saved));
        pl_remove_file(tmp.c_str());
        return ERR_CANT_WRITE_FILE;
    }
    return NO_ERROR;
}

}  // namespace

void sb_calWriteError(sb_write_t *w, const char *format, ...)
{
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    const char *head = "";
    std::string second;
    if (w->errors == 0) {
        head = "Error writing system calibration file";
        second = w->target.empty() ? ":\n" : " \"" + w->target + "\":\n";
    }
    ++w->errors;
    u_print_hook("%s%s%s\n", head, second.c_str(), message);
}

int32_t sb_writeCal(int index, const char *path)
{
    sb_write_t write{};
    sb_write_t *w = &write;
    if (index < 0 || index >= SI_N_SYSTEMS)
        return ERR_PARAM_OUT_OF_RANGE;
    sysInfo *si = &si_records[index];
    if (path && *path) {
        w->target = path;
    } else {
        const char *dir = u_get_config_dir();
        const char *name = u_get_default_cal_name(si->slotNum);
        w->target = std::string(dir ? dir : ".") + "/" + (name ? name : "");
    }
    if (si->calFd > 0) {
        pl_close_fd(si->calFd);
        si->calFd = 0;
    }

    // A target that exists and is no regular file (a terminal, a device) is written into,
    // never replaced; a terminal gets no heading comment.
    PlFileInfo info{};
    bool special = pl_file_info(w->target.c_str(), info) && !info.is_regular;
    bool terminal = false;
    if (special) {
        if (FILE *t = pl_fopen(w->target.c_str(), "ab")) {
            terminal = pl_is_terminal(t);
            std::fclose(t);
        }
    }
    std::string text = terminal ? "" : "# Varn System Calibration File\n";
    int32_t result = sb_write_body(w, si, text);
    if (result)
        return result;  // a refused record leaves the target as it was

    std::string tmp;
    bool beside = false;
    result = write_temp(w, text, tmp, beside);
    if (result)
        return result;
    if (beside && !special) {
        pl_give_replacement_mode(tmp, w->target);   // a failure leaves the private mode: still safe
        if (!pl_replace_file(tmp.c_str(), w->target.c_str())) {
            sb_calWriteError(w, "Cannot copy temp file \"%s\" to \"%s\"", tmp.c_str(), w->target.c_str());
            result = ERR_CANT_WRITE_FILE;
        }
    } else {
        result = u_copy_file(tmp.c_str(), w->target.c_str());
        if (result)
            sb_calWriteError(w, "Cannot copy temp file \"%s\" to \"%s\"", tmp.c_str(), w->target.c_str());
    }
    if (result || !beside || special)
        pl_remove_file(tmp.c_str());
    return result;
}
