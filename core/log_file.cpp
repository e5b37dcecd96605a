// Size-limited log files, trimmed through a temporary file beside the log that replaces it in one step,
// or in place where a new file cannot stand in for the log.
#include "core/log_file.h"

#include "core/err.h"
#include "core/file_replace.h"
#include "core/hooks.h"
#include "platform/break_signal.h"
#include "platform/file_open.h"
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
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

// Moves the kept part of the log (from start to size) to its beginning and cuts it there, in the
// log itself. No new room is needed, so a full disk does not stop it. False on a failed read or write.
bool compact_in_place(FILE *rw, int64_t start, int64_t size)
{
    char buf[65536];
    int64_t from = start, to = 0;
    while (from < size) {
        const size_t want = size_t(std::min<int64_t>(int64_t(sizeof buf), size - from));
        if (fseeko(rw, off_t(from), SEEK_SET) != 0)
            return false;
        const size_t got = std::fread(buf, 1, want, rw);
        if (got == 0)
            return !std::ferror(rw) && pl_truncate_stream(rw, to);   // the log got shorter meanwhile
        if (fseeko(rw, off_t(to), SEEK_SET) != 0 || std::fwrite(buf, 1, got, rw) != got)
            return false;
        from += int64_t(got);
        to += int64_t(got);
    }
    return pl_truncate_stream(rw, to);
}

// Appends text (none: nothing) to the open log and closes it; ERR_FILE_IO, said, when the append
// (or what came before it, `ok` false) or the close fails. A log that is no regular file (a FIFO, a
// pipe, a terminal: a name for such a descriptor) may wait on its reader: the append is held against
// the break, so that the second Ctrl-C or the session's end stops it and what it did not take goes.
int32_t append_and_close(FILE *log, const char *path, const char *text, bool ok = true)
{
    const bool held = pl_regular_within(log) != 0;
    if (held)
        pl_break_hold_begin(&log, 1);
    if (ok && text) {
        const size_t n = std::strlen(text);
        ok = std::fwrite(text, 1, n, log) == n;
    }
    ok = std::fflush(log) == 0 && ok;
    const bool stopped = held && pl_break_hold_end();
    if (ok)
        ok = std::fclose(log) == 0;
    else
        pl_stream_discard(log);
    // Stopped, but every byte went through after all: the two Ctrl-Cs are the fatal break.
    if (stopped && ok && !pl_break_holds_stopping()) {
        pl_break_add();
        pl_break_add();
    }
    if (!ok) {
        u_print_hook("u_log_to_file: error writing file '%s'\n", path);
        return ERR_FILE_IO;
    }
    return 0;
}

// A log no new file can stand in for (its folder takes no new file, it belongs to another user, it
// has another name): trimmed where it is, or, when even that fails, left whole to grow. Either way
// the text is appended and the caller goes on.
int32_t trim_in_place_and_append(FILE *log, const char *path, const char *text, int64_t start, int64_t size)
{
    bool trimmed = false;
    if (FILE *rw = pl_fopen(path, "r+b")) {
        trimmed = compact_in_place(rw, start, size);
        trimmed = std::fclose(rw) == 0 && trimmed;
    }
    const int err = errno;
    if (trimmed)
        u_print_hook("u_log_to_file: log '%s' trimmed in place: no new file can take its place\n", path);
    else
        u_print_hook("u_log_to_file: log '%s' not trimmed: %s\n", path, std::strerror(err != 0 ? err : EIO));
    return append_and_close(log, path, text, fseeko(log, 0, SEEK_END) == 0);
}

// Writes the kept part of the log and the new text to a temporary file beside the log, then puts
// it in the log's place; where a new file cannot stand in for the log, trims it in place.
int32_t trim_and_append(FILE *log, const char *path, const char *text, int64_t size, int64_t keep)
{
    int64_t start = 0;
    if (!kept_part_start(log, size - keep, size, start)) {
        std::fclose(log);
        return access_failure(path);
    }
    u_replace_t out;
    bool begun = false;
    try {
        begun = u_replace_begin(&out, path, U_REPLACE_ONLY);
    } catch (const std::bad_alloc &) {
        // No memory for the temporary file's names: the log is trimmed where it is, which needs none.
        out.in_place = true;
        errno = ENOMEM;
    }
    if (!begun) {
        if (out.in_place)
            return trim_in_place_and_append(log, path, text, start, size);
        std::fclose(log);
        u_print_hook("u_log_to_file: cannot create temp file '%s.~tinkra~XXXXXX'\n", path);
        return ERR_CANT_CREATE_FILE;
    }
    bool ok = copy_rest(log, start, out.f);
    std::fclose(log);
    if (ok && text) {
        size_t n = std::strlen(text);
        ok = std::fwrite(text, 1, n, out.f) == n;
    }
    // The temporary file's name, for the messages below: the replacement forgets it.
    char tmp[4096];
    std::snprintf(tmp, sizeof tmp, "%s", out.temp.c_str());
    if (!ok || std::fflush(out.f) != 0) {
        u_replace_abandon(&out);
        u_print_hook("u_log_to_file: error writing file '%s'\n", tmp);
        return ERR_FILE_IO;
    }
    if (!u_replace_commit(&out)) {
        u_print_hook("u_log_to_file: cannot copy temp file '%s' to '%s'\n", tmp, path);
        return ERR_CANT_WRITE_FILE;
    }
    return 0;
}

}  // namespace

int32_t u_log_to_file(const char *path, const char *text, int32_t limit, int32_t keep)
{
    if (!path || !*path)
        return access_failure(path);
    // A log named for a descriptor (/dev/stdout, /dev/fd/N) or a process's file is appended to where
    // it stands and never trimmed: a trim would rewrite the file the session's own output goes to.
    // Without the memory to follow the name, the text is appended to it as it stands, untrimmed.
    bool append_only = false;
    try {
        std::string target;
        PlReach reach = PlReach::File;
        append_only = pl_follow_links(path, target, &reach) && reach != PlReach::File;
    } catch (const std::bad_alloc &) {
        if (limit > 0)
            u_print_hook("u_log_to_file: log '%s' not trimmed: %s\n", path, std::strerror(ENOMEM));
        append_only = true;
    }
    if (append_only) {
        FILE *out = pl_fopen(path, "a");
        if (!out)
            return access_failure(path);
        return append_and_close(out, path, limit >= 0 ? text : nullptr);
    }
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
    return append_and_close(log, path, limit >= 0 ? text : nullptr);
}
