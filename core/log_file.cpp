// Size-limited log files, trimmed through a temporary file beside the log that replaces it in one step.
#include "core/log_file.h"

#include "core/err.h"
#include "core/file_replace.h"
#include "core/hooks.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int32_t access_failure(const char *path)
{
    u_print_hook("u_log_to_file: error accessing file '%s'\n", path ? path : "");
    return ERR_FILE_IO;
}

// The offset of the first line start at or after offset drop (a line start follows a line feed, so
// CR LF and LF logs alike); the file's size when no line starts there.
bool kept_part_start(FILE *log, int64_t drop, int64_t size, int64_t &start)
{
    start = size;
    if (drop <= 0) {
        start = 0;
        return true;
    }
    if (fseeko(log, off_t(drop - 1), SEEK_SET) != 0)
        return false;
    int64_t pos = drop - 1;
    int c;
    while ((c = std::fgetc(log)) != EOF) {
        ++pos;
        if (c == '\n') {
            start = pos;
            return true;
        }
    }
    return !std::ferror(log);
}

bool copy_rest(FILE *from, int64_t start, FILE *to)
{
    if (fseeko(from, off_t(start), SEEK_SET) != 0)
        return false;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, from)) > 0)
        if (std::fwrite(buf, 1, n, to) != n)
            return false;
    return !std::ferror(from);
}

// Writes the kept part of the log and the new text to a temporary file beside the log, then puts
// it in the log's place.
int32_t trim_and_append(FILE *log, const char *path, const char *text, int64_t size, int64_t keep)
{
    int64_t start = 0;
    if (!kept_part_start(log, size - keep, size, start)) {
        std::fclose(log);
        return access_failure(path);
    }
    u_replace_t out;
    if (!u_replace_begin(&out, path)) {
        std::fclose(log);
        u_print_hook("u_log_to_file: cannot create temp file '%s'\n", (std::string(path) + ".newXXXXXX").c_str());
        return ERR_CANT_CREATE_FILE;
    }
    bool ok = copy_rest(log, start, out.f);
    std::fclose(log);
    if (ok && text) {
        size_t n = std::strlen(text);
        ok = std::fwrite(text, 1, n, out.f) == n;
    }
    const std::string tmp = out.temp;
    if (!ok || std::fflush(out.f) != 0) {
        u_replace_abandon(&out);
        u_print_hook("u_log_to_file: error writing file '%s'\n", tmp.c_str());
        return ERR_FILE_IO;
    }
    if (!u_replace_commit(&out)) {
        u_print_hook("u_log_to_file: cannot copy temp file '%s' to '%s'\n", tmp.c_str(), path);
        return ERR_CANT_WRITE_FILE;
    }
    return 0;
}

}  // namespace

int32_t u_log_to_file(const char *path, const char *text, int32_t limit, int32_t keep)
{
    if (!path || !*path)
        return access_failure(path);
    // An existing log that cannot be opened is left alone: it is never deleted to make room.
    FILE *log = std::fopen(path, "ab+");
    if (!log)
        return access_failure(path);
    if (limit > 0) {
        if (fseeko(log, 0, SEEK_END) != 0) {
            std::fclose(log);
            return access_failure(path);
        }
        off_t end = ftello(log);
        if (end < 0) {
            std::fclose(log);
            return access_failure(path);
        }
        int64_t size = int64_t(end);
        if (size >= limit && keep > 0 && size > keep)
            return trim_and_append(log, path, text, size, keep);
    }
    bool ok = true;
    if (limit >= 0 && text) {
        size_t n = std::strlen(text);
        ok = std::fwrite(text, 1, n, log) == n;
    }
    ok = std::fclose(log) == 0 && ok;
    if (!ok) {
        u_print_hook("u_log_to_file: error writing file '%s'\n", path);
        return ERR_FILE_IO;
    }
    return 0;
}
