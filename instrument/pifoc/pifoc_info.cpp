// The PIFOC information file (effective time-on, time of its last update, leakage) and the names
// of the PIFOC's files.
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/si_enums.h"
#include "config/si_subrec.h"
#include "core/dirs.h"
#include "core/err.h"
#include "core/file_replace.h"
#include "core/hooks.h"
#include "core/text_line.h"
#include "core/util_time.h"
#include "instrument/pifoc/xr_pifoc.h"
#include "platform/file_open.h"
#include "platform/files.h"

namespace {

constexpr size_t kMaxLine = 512;   // 511 characters and the line feed (or the zero)
constexpr int kAsideNames = 100;   // names tried for a file moved aside

// The information files that stood there when they were loaded but could not be read (too long a
// line, words that are no numbers, values out of reason, no regular file ...): what they hold is
// the only record of the scanner's time on, so the next save never writes over one; it moves the
// file aside first.
std::vector<std::string> &unread_files()
{
    static std::vector<std::string> paths;
    return paths;
}

void mark_unread(const std::string &path, bool unread)
{
    auto &paths = unread_files();
    auto at = std::find(paths.begin(), paths.end(), path);
    if (unread && at == paths.end())
        paths.push_back(path);
    else if (!unread && at != paths.end())
        paths.erase(at);
}

// Moves the unread file at path to a free name beside it ("<path>.unread", "<path>.unread.2" ...);
// the name it took, or "" when it could not be moved (errno set).
std::string move_aside(const std::string &path)
{
    for (int n = 1; n <= kAsideNames; ++n) {
        std::string aside = path + ".unread" + (n > 1 ? "." + std::to_string(n) : "");
        if (pl_rename_to_free(path.c_str(), aside.c_str()))
            return aside;
        if (errno != EEXIST)
            return "";
    }
    errno = EEXIST;
    return "";
}

std::string pifoc_file(const char *stem, int32_t id)
{
    const char *config = u_get_config_dir();
    std::string name = std::string(stem) + "." + std::to_string(id);
    if (config == nullptr || config[0] == '\0')
        return "./" + name;
    return std::string(config) + "/ramps/" + name;
}

bool blank(const char *line)
{
    for (const char *p = line; *p; ++p) {
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
            return false;
    }
    return true;
}

// A whole decimal integer token; false for anything else.
bool whole_number(const char *token, int64_t *value)
{
    if (token == nullptr || *token == '\0')
        return false;
    char *end = nullptr;
    errno = 0;
    long long v = std::strtoll(token, &end, 10);
    if (*end != '\0' || errno == ERANGE)
        return false;
    *value = v;
    return true;
}

}  // namespace

std::string xr_pifoc_info_path(int32_t id)
{
    return pifoc_file("pifoc", id);
}

std::string xr_pifoc_log_path(int32_t id)
{
    return pifoc_file("pifoclog", id);
}

namespace {

int32_t load_info(pifocInfo *pi, const std::string &path)
{
    // Only a plain file: a FIFO or a device in its place would hang the power-on for good.
    FILE *f = pl_fopen_regular(path.c_str(), U_TEXT_FILE_MAX);
    if (f == nullptr) {
        const int err = errno;
        u_print_hook("Cannot open pifoc info file %s\n", path.c_str());
        u_say_open_refusal(path.c_str(), err, U_TEXT_FILE_MAX);
        if (err != ENOENT)
            mark_unread(path, true);
        return u_open_status(err, ERR_CANT_OPEN_FILE);
    }
    // A longer line is refused at its first character past the longest, never read to its end (a
    // huge file without a line end would keep the power-on reading it for minutes).
    u_line_reader_t reader;
    u_line_begin(&reader, f, kMaxLine);   // 511 characters and the line feed
    char line[kMaxLine];
    line[0] = '\0';
    bool found = false, too_long = false;
    u_line_next_t got;
    while ((got = u_line_next(&reader)) == U_NEXT_LINE) {
        if (reader.text.size() > kMaxLine - 1) {   // a last line without its line feed
            too_long = true;
            break;
        }
        std::snprintf(line, sizeof line, "%s", reader.text.c_str());
        size_t length = std::strlen(line);
        if (length > 0 && line[length - 1] == '\r')
            line[--length] = '\0';
        if (line[0] == '#' || blank(line))
            continue;
        found = true;
        break;
    }
    std::fclose(f);
    const int32_t number = reader.number;
    if (got == U_NEXT_TOO_LONG)
        too_long = true;
    if (too_long) {
        u_print_hook("xr_load_pifoc_info: line %d of %s is longer than %d characters\n", number, path.c_str(),
                     int(kMaxLine - 1));
        return ERR_CANT_READ_FILE;
    }
    if (got == U_NEXT_STOPPED)
        return ERR_WEXHAVEN_ABORTED;
    if (!found) {
        u_print_hook("xr_load_pifoc_info: empty file %s\n", path.c_str());
        return ERR_CANT_READ_FILE;
    }
    char work[kMaxLine];
    std::strcpy(work, line);
    int64_t te = 0, t1 = 0, leakage = 0;
    char *w1 = std::strtok(work, " \t\r\n");
    char *w2 = std::strtok(nullptr, " \t\r\n");
    char *w3 = std::strtok(nullptr, " \t\r\n");
    if (!whole_number(w1, &te) || !whole_number(w2, &t1) || (w3 && !whole_number(w3, &leakage))) {
        u_print_hook("xr_load_pifoc_info: error in file %s\n", path.c_str());
        u_print_hook("Line %d:\n%s\n", number, line);
        return ERR_CANT_READ_FILE;
    }
    double ua = PIFOC_UA_PER_COUNT * double(leakage);
    u_print_hook("Pifoc info file is %s\n", path.c_str());
    u_print_hook("te = %" PRId64 "  t1 = %" PRId64 "  leakage = %d (%g uA)\n", te, t1, int32_t(leakage), ua);
    int64_t now = int64_t(u_time_sec());
    // The record keeps 32-bit values: anything they cannot hold is as unreasonable as a t1 to come.
    if (te < 1 || t1 < 0 || t1 < te || t1 > now || t1 > INT32_MAX) {
        u_print_hook("xr_load_pifoc_info: unreasonable te or t1 value\n");
        u_print_hook("te  = %" PRId64 "\n", te);
        u_print_hook("t1  = %" PRId64 "\n", t1);
        u_print_hook("now = %" PRId64 "\n", now);
        return ERR_PARAM_OUT_OF_RANGE;
    }
    if (!(ua >= PIFOC_LEAKAGE_MIN_UA && ua <= PIFOC_LEAKAGE_MAX_UA)) {
        u_print_hook("xr_load_pifoc_info: leakage = %g uA is out of range [%g,%g]\n", ua, PIFOC_LEAKAGE_MIN_UA,
                     PIFOC_LEAKAGE_MAX_UA);
        return ERR_PARAM_OUT_OF_RANGE;
    }
    pi->te = int32_t(te);
    pi->t1 = int32_t(t1);
    pi->leakage = int32_t(leakage);
    return 0;
}

}  // namespace

int32_t xr_load_pifoc_info(sysInfo *si)
{
    if (si == nullptr || si->instrBdType == IB_CAN || si->pifocInfo == nullptr)
        return ERR_INVALID_PARAM;
    pifocInfo *pi = si->pifocInfo;
    const std::string path = xr_pifoc_info_path(pi->id);
    mark_unread(path, false);
    const int32_t status = load_info(pi, path);
    // A file that stands there and was not taken (a missing one is marked by the open) is kept
    // from the next save.
    if (status != 0 && status != ERR_CANT_OPEN_FILE)
        mark_unread(path, true);
    return status;
}

int32_t xr_save_pifoc_info(sysInfo *si)
{
    if (si == nullptr || si->instrBdType == IB_CAN || si->pifocInfo == nullptr)
        return ERR_INVALID_PARAM;
    const pifocInfo *pi = si->pifocInfo;
    std::string path = xr_pifoc_info_path(pi->id);
    // A file the power-on could not read still holds the only record of the time on: it is moved
    // aside, and said where, before a new one takes its name; one that cannot be moved is kept and
    // this session's time on is not saved.
    if (std::find(unread_files().begin(), unread_files().end(), path) != unread_files().end()) {
        const std::string aside = move_aside(path);
        if (aside.empty() && errno != ENOENT) {
            u_print_hook("xr_save_pifoc_info: %s could not be read and is kept: %s; the time on is not saved\n",
                         path.c_str(), std::strerror(errno));
            return ERR_CANT_CREATE_FILE;
        }
        mark_unread(path, false);
        if (!aside.empty())
            u_print_hook("xr_save_pifoc_info: %s could not be read: it is kept as %s\n", path.c_str(),
                         aside.c_str());
    }
    // The new line goes to a new file beside the old one, which it replaces only once it is safely
    // written: a failed save never loses the time-on kept so far, and nothing already standing at
    // the temporary name (a FIFO) is ever opened.
    u_replace_t out;
    bool ok = u_replace_begin(&out, path.c_str());
    if (ok) {
        ok = std::fprintf(out.f, "%u %u %d\n", unsigned(pi->te), unsigned(pi->t1), pi->leakage) > 0;
        if (ok)
            ok = u_replace_commit(&out);
        else
            u_replace_abandon(&out);
    }
    if (!ok) {
        u_print_hook("xr_save_pifoc_info: cannot create %s\n", path.c_str());
        return ERR_CANT_CREATE_FILE;
    }
    return 0;
}
