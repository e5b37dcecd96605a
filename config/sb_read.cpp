// The calibration file reader: opening the file, the three modes and the statement loop with its recovery.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "config/sb_calfile.h"
#include "config/sb_keywords.h"
#include "config/sb_read_ctx.h"
#include "config/si_found.h"
#include "core/dirs.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/text_line.h"
#include "platform/file_open.h"
#include "platform/terminal.h"

namespace {

constexpr int MAX_MESSAGES = 10;

// Reads the whole stream line by line, CR LF read as LF: 0, ERR_CANT_READ_FILE,
// ERR_WEXHAVEN_ABORTED when the host asked to stop (an endless source such as a device is read until
// then), or ERR_SB_CALFILE_SYNTAX for a line or a file too long to be a calibration file, or one whose
// lines end with a carriage return alone, reported (the reading stops there: a huge file without a
// line end is never read to its end).
// Lines ended by a carriage return alone (an old Macintosh's text) read as one line: a CR with more
// after it than a line feed.
bool cr_alone_ends(const std::string &text)
{
    for (size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r', at + 1)) {
        if (at + 1 < text.size() && text[at + 1] != '\n')
            return true;
    }
    return false;
}

// The first line too long, looked at again from the file's start where the file can be read again:
// whether it holds the file's lines ended by a carriage return alone.
bool first_line_has_cr_alone_ends(FILE *f)
{
    if (std::fseek(f, 0, SEEK_SET) != 0)
        return false;
    std::string start(SB_CAL_LINE_MAX, '\0');
    start.resize(std::fread(start.data(), 1, start.size(), f));
    return start.find('\n') == std::string::npos && cr_alone_ends(start);
}

void say_cr_alone_ends(sb_read_report_t *report)
{
    sb_calReadError(report, "The file's lines end with a carriage return alone, a line end this reader does not "
                            "know (it takes LF and CR LF).");
}

int32_t slurp(FILE *f, std::string &text, sb_read_report_t *report)
{
    text.clear();
    u_line_reader_t lines;
    u_line_begin(&lines, f, SB_CAL_LINE_MAX);
    for (;;) {
        switch (u_line_next(&lines)) {
        case U_NEXT_LINE:
            break;
        case U_NEXT_END:
            if (text.find('\n') == std::string::npos && cr_alone_ends(text)) {
                text.clear();
                say_cr_alone_ends(report);
                return ERR_SB_CALFILE_SYNTAX;
            }
            return NO_ERROR;
        case U_NEXT_TOO_LONG:
            text.clear();
            if (lines.number == 1 && first_line_has_cr_alone_ends(f))
                say_cr_alone_ends(report);
            else
                sb_calReadError(report, "Line %d is longer than %d characters.", lines.number,
                                int(SB_CAL_LINE_MAX - 1));
            return ERR_SB_CALFILE_SYNTAX;
        case U_NEXT_STOPPED:
            return ERR_WEXHAVEN_ABORTED;
        default:
            return ERR_CANT_READ_FILE;
        }
        if (text.size() + lines.text.size() + 1 > SB_CAL_FILE_MAX) {
            text.clear();
            sb_calReadError(report, "The file is larger than %d bytes, too large for a calibration file.",
                            int(SB_CAL_FILE_MAX));
            return ERR_SB_CALFILE_SYNTAX;
        }
        text += lines.text;
        if (lines.ended)
            text += '\n';
    }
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

int32_t sb_openCalFile(sb_read_report_t *report, const char *path, int digit, std::string &resolved,
                       std::string &text)
{
    const char *name = (path && *path) ? path : u_get_default_cal_name(digit);
    report->has_file = true;
    report->file = name ? name : "";
    char *found = nullptr;
    int32_t status = u_find_file(name, &found);
    if (status == NO_ERROR && !found)
        status = ERR_CANT_READ_FILE;  // no name at all
    if (status) {
        sb_calReadError(report, "Cannot access file.");
        return status;
    }
    // The whole path is kept: a shortened one could name another file.
    resolved = found;
    report->file = resolved;
    u_print_hook("Reading system calibration file: \"%s\"\n", resolved.c_str());
    FILE *f = pl_fopen(resolved.c_str(), "rb");
    if (!f) {
        sb_calReadError(report, "Cannot open file for reading.");
        return ERR_CANT_READ_FILE;
    }
    if (pl_is_terminal(f)) {
        std::fclose(f);
        u_print_hook("sb_readCal attempt from terminal device\n");
        return ERR_CANT_READ_FILE;
    }
    // Only a regular file within the bound is read: a FIFO or another device could keep the reset
    // waiting for input that never comes, or feed it for ever; a larger file is refused unread.
    if (const int refused = pl_regular_within(f, int64_t(SB_CAL_FILE_MAX))) {
        std::fclose(f);
        if (refused == EFBIG) {
            sb_calReadError(report, "The file is larger than %d bytes, too large for a calibration file.",
                            int(SB_CAL_FILE_MAX));
            return ERR_SB_CALFILE_SYNTAX;
        }
        sb_calReadError(report, "Not a regular file: a FIFO or a device is never read.");
        return ERR_CANT_READ_FILE;
    }
    status = slurp(f, text, report);
    std::fclose(f);
    if (status == ERR_SB_CALFILE_SYNTAX)
        return status;
    if (status == ERR_WEXHAVEN_ABORTED) {
        text.clear();
        sb_calReadError(report, "Reading aborted.");
        return status;
    }
    if (status) {
        sb_calReadError(report, "Cannot open file for reading.");
        return ERR_CANT_READ_FILE;
    }
    return NO_ERROR;
}

namespace {

// The statement loop over text; in file mode then the end-of-file processing.
int32_t read_statements(sb_read_t &r, const std::string &text, bool text_mode, sb_read_report_t *report)
{
    sb_stream_t in{text.data(), text.size(), 0, report};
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
            sb_calReadError(report, "Error in line %d.", r.line);
        if (report->count >= MAX_MESSAGES)
            break;
        if (!skip_line(&in))
            break;
    }
    if (text_mode)
        return status;
    return sb_read_finish(&r, status);
}

// File mode once the file is loaded: the record is reset, then filled.
int32_t read_loaded(sysInfo *si, const std::string &resolved, const std::string &text, sb_read_report_t *report)
{
    char *copy = strdup(resolved.c_str());
    if (!copy)
        return ERR_NO_MEM;
    si_free_text(&si->calFile);
    si->calFile = copy;
    sb_setCalDefaults(si);
    sb_clear_kept_calibration(si);
    sb_read_t r{};
    r.si = si;
    int32_t status = read_statements(r, text, false, report);
    si_found_calibration_read(si);
    return status;
}

}  // namespace

int32_t sb_readCal(int index, const char *path)
{
    sb_read_report_t report{};
    if (index < 0 || index >= SI_N_SYSTEMS)
        return ERR_PARAM_OUT_OF_RANGE;
    sysInfo *si = &si_records[index];

    if (path && path[0] == '+') {
        if (std::strcmp(path, "+DEFAULTS") == 0) {
            sb_setCalDefaults(si);
            si_found_calibration_read(si);
            return NO_ERROR;
        }
        report.has_text = true;
        report.text = path;
        sb_read_t r{};
        r.si = si;
        r.badIndex = CAMERA_BAD_MAX;
        for (int i = 0; i < CAMERA_BAD_MAX; ++i)
            if (si->cameraBad[i].x < 0) {
                r.badIndex = i;
                break;
            }
        si_found_hold_t hold;
        si_found_statements_begin(si, &hold);
        int32_t status = read_statements(r, std::string(path + 1), true, &report);
        si_found_statements_end(si, &hold);
        return status;
    }

    sb_cal_file_t file;
    if (int32_t status = sb_openCalFile(&report, path, si->slotNum, file.path, file.text))
        return status;
    return read_loaded(si, file.path, file.text, &report);
}

int32_t sb_loadCal(const char *path, int digit, sb_cal_file_t *file)
{
    sb_read_report_t report{};
    return sb_openCalFile(&report, path, digit, file->path, file->text);
}

int32_t sb_readLoadedCal(int index, const sb_cal_file_t *file)
{
    if (index < 0 || index >= SI_N_SYSTEMS)
        return ERR_PARAM_OUT_OF_RANGE;
    sb_read_report_t report{};
    report.has_file = true;
    report.file = file->path;
    return read_loaded(&si_records[index], file->path, file->text, &report);
}

int32_t sb_readCalBuffer(int index, const char *name, const char *data, size_t len)
{
    sb_read_report_t report{};
    if (index < 0 || index >= SI_N_SYSTEMS)
        return ERR_PARAM_OUT_OF_RANGE;
    report.has_file = true;
    report.file = name ? name : "";
    std::string text(data, len);
    u_drop_cr_before_lf(text);
    return read_loaded(&si_records[index], report.file, text, &report);
}
