// The calibration file reader: opening the file, the three modes and the statement loop with its recovery.
#include <cstdio>
#include <cstring>
#include <string>

#include "config/sb_calfile.h"
#include "config/sb_keywords.h"
#include "config/sb_read_ctx.h"
#include "core/dirs.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/text_line.h"
#include "platform/file_open.h"
#include "platform/terminal.h"

namespace {

constexpr int MAX_MESSAGES = 10;

// Names the reporter shows; they must outlive the read.
std::string report_name;
std::string report_text;

// Reads the whole stream: 0, ERR_CANT_READ_FILE, or ERR_WEXHAVEN_ABORTED when the host asked to
// stop (an endless source such as a device is read until then).
int32_t slurp(FILE *f, std::string &text)
{
    text.clear();
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        text.append(buf, n);
        if (u_abort_hook(nullptr) != 0)
            return ERR_WEXHAVEN_ABORTED;
    }
    if (std::ferror(f))
        return ERR_CANT_READ_FILE;
    u_drop_cr_before_lf(text);
    return NO_ERROR;
}

// Skips to the next line; false at the end of input.
bool skip_line(sb_stream_t *in)
{
    for (;;) {
        int c = sb_getc(in);
        if (c == SB_EOF)
            return false;
        if (c == '\n')
            return true;
    }
}

}  // namespace

int32_t sb_openCalFile(const char *path, int digit, std::string &resolved, std::string &text)
{
    const char *name = (path && *path) ? path : u_get_default_cal_name(digit);
    report_name = name ? name : "";
    sb_calReadErrorSetFile(report_name.c_str());
    char *found = nullptr;
    int32_t status = u_find_file(name, &found);
    if (status == NO_ERROR && !found)
        status = ERR_CANT_READ_FILE;  // no name at all
    if (status) {
        sb_calReadError("Cannot access file.");
        return status;
    }
    // The whole path is kept: a shortened one could name another file.
    resolved = found;
    report_name = resolved;
    sb_calReadErrorSetFile(report_name.c_str());
    u_print_hook("Reading system calibration file: \"%s\"\n", resolved.c_str());
    FILE *f = pl_fopen(resolved.c_str(), "rb");
    if (!f) {
        sb_calReadError("Cannot open file for reading.");
        return ERR_CANT_READ_FILE;
    }
    if (pl_is_terminal(f)) {
        std::fclose(f);
        u_print_hook("sb_readCal attempt from terminal device\n");
        return ERR_CANT_READ_FILE;
    }
    status = slurp(f, text);
    std::fclose(f);
    if (status == ERR_WEXHAVEN_ABORTED) {
        text.clear();
        sb_calReadError("Reading aborted.");
        return status;
    }
    if (status) {
        sb_calReadError("Cannot open file for reading.");
        return ERR_CANT_READ_FILE;
    }
    return NO_ERROR;
}

namespace {

// The statement loop over text; in file mode then the end-of-file processing.
int32_t read_statements(sb_read_t &r, const std::string &text, bool text_mode)
{
    sb_stream_t in{text.data(), text.size(), 0};
    r.in = &in;
    int32_t status = NO_ERROR;
    for (;;) {
        r.status = NO_ERROR;
        ++r.line;
        int32_t kw = sb_getToken(&in, &r.status);
        if (r.status) {
            status = r.status;  // an unknown first word or a read failure ends the read
            break;
        }
        if (kw != SB_TOK_EOF && kw != SB_TOK_EOL) {
            int32_t fatal = sb_statement(&r, kw);
            if (fatal)
                return fatal;
        }
        if (text_mode)
            return r.status;
        status = r.status;
        if (status == ERR_EOF)
            break;
        if (status)
            sb_calReadError("Error in line %d.", r.line);
        if (sb_calReadErrorCount() >= MAX_MESSAGES)
            break;
        if (!skip_line(&in))
            break;
    }
    if (text_mode)
        return status;
    return sb_read_finish(&r, status);
}

// File mode once the file is loaded: the record is reset, then filled.
int32_t read_loaded(sysInfo *si, const std::string &resolved, const std::string &text)
{
    char *copy = strdup(resolved.c_str());
    if (!copy)
        return ERR_NO_MEM;
    si_free_text(&si->calFile);
    si->calFile = copy;
    sb_setCalDefaults(si);
    sb_read_t r{};
    r.si = si;
    return read_statements(r, text, false);
}

}  // namespace

int32_t sb_readCal(int index, const char *path)
{
    sb_calReadErrorStart(nullptr, nullptr);
    if (index < 0 || index >= SI_N_SYSTEMS)
        return ERR_PARAM_OUT_OF_RANGE;
    sysInfo *si = &si_records[index];

    if (path && path[0] == '+') {
        if (std::strcmp(path, "+DEFAULTS") == 0) {
            sb_setCalDefaults(si);
            return NO_ERROR;
        }
        report_text = path;
        sb_calReadErrorStart(nullptr, report_text.c_str());
        sb_read_t r{};
        r.si = si;
        r.badIndex = CAMERA_BAD_MAX;
        for (int i = 0; i < CAMERA_BAD_MAX; ++i)
            if (si->cameraBad[i].x < 0) {
                r.badIndex = i;
                break;
            }
        return read_statements(r, std::string(path + 1), true);
    }

    std::string resolved, text;
    int32_t status = sb_openCalFile(path, si->slotNum, resolved, text);
    if (status)
        return status;
    return read_loaded(si, resolved, text);
}

int32_t sb_readCalBuffer(int index, const char *name, const char *data, size_t len)
{
    sb_calReadErrorStart(nullptr, nullptr);
    if (index < 0 || index >= SI_N_SYSTEMS)
        return ERR_PARAM_OUT_OF_RANGE;
    report_name = name ? name : "";
    sb_calReadErrorSetFile(report_name.c_str());
    std::string text(data, len);
    u_drop_cr_before_lf(text);
    return read_loaded(&si_records[index], report_name, text);
}
