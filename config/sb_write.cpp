// The calibration file writer: target name, the record's statements, the replacement of the target.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "config/sb_calfile.h"
#include "config/sb_write_fmt.h"
#include "config/si_found.h"
#include "core/dirs.h"
#include "core/err.h"
#include "core/file_replace.h"
#include "core/hooks.h"
#include "platform/files.h"
#include "platform/terminal.h"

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

    std::string text;
    // What the calibration gave is written back where the run time only put what it found.
    sysInfo view;
    si_found_calibration_view(si, &view);
    int32_t result = sb_write_body(w, &view, text);
    if (result)
        return result;  // a refused record leaves the target as it was

    // The new file takes the target's place only once it is whole.
    u_replace_t out;
    if (!u_replace_begin(&out, w->target.c_str())) {
        if (out.folder_refused) {
            sb_calWriteError(w, "Cannot create temp file.");
            return ERR_CANT_CREATE_FILE;
        }
        // A file the user may not write, or a device that refuses: as a plain write is refused.
        sb_calWriteError(w, "Cannot open \"%s\": %s", out.target.empty() ? w->target.c_str() : out.target.c_str(),
                         u_replace_reason(errno));
        return ERR_CANT_WRITE_FILE;
    }
    // A target that is no regular file (a terminal, a device) is written into, never replaced; a
    // terminal gets no heading comment. Told by the stream itself: a trial open of its own would
    // meet a FIFO's reader and send it away.
    if (!(out.in_place && pl_is_terminal(out.f)))
        text.insert(0, "# Varn System Calibration File\n");
    const std::string written = out.in_place ? out.target : out.temp;
    bool ok = std::fwrite(text.data(), 1, text.size(), out.f) == text.size();
    if (!ok || !u_replace_commit(&out)) {
        sb_calWriteError(w, "Cannot write %s\"%s\": %s", out.in_place ? "" : "temp file ", written.c_str(),
                         u_replace_reason(errno));
        result = ERR_CANT_WRITE_FILE;
    }
    return result;
}
