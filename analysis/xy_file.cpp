// The coordinate-pair text file: one "x y" pair per line, read into and written from a pair list.
#include "analysis/xy_file.h"

#include "core/err.h"
#include "core/file_replace.h"
#include "core/hooks.h"
#include "core/text_line.h"
#include "platform/file_open.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kLineBuf = 512;   // the longest line, its line feed and a zero
constexpr uint32_t kGrowBy = 100;  // pairs added to the temporary array at a time
constexpr const char *kDelims = " ,\t";

struct File {
    FILE *f = nullptr;
    ~File()
    {
        if (f != nullptr)
            std::fclose(f);
    }
};

struct Pairs {
    mt_pair_t *p = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
    ~Pairs()
    {
        if (p != nullptr)
            u_free_hook(p);
    }
    bool push(float x, float y)
    {
        if (count == capacity) {
            if (capacity > UINT32_MAX - kGrowBy)
                return false;
            auto *grown = static_cast<mt_pair_t *>(
                u_realloc_hook(p, static_cast<size_t>(capacity + kGrowBy) * sizeof(mt_pair_t)));
            if (grown == nullptr)
                return false;
            p = grown;
            capacity += kGrowBy;
        }
        p[count++] = mt_pair_t{x, y};
        return true;
    }
};

bool blank(const char *s)
{
    return s[std::strspn(s, " \t")] == '\0';
}

// The next token as a number: false when there is none or nothing converts.
bool next_number(char **cursor, double *v)
{
    char *s = *cursor + std::strspn(*cursor, kDelims);
    if (*s == '\0')
        return false;
    const size_t len = std::strcspn(s, kDelims);
    char save = s[len];
    s[len] = '\0';
    char *end = nullptr;
    *v = std::strtod(s, &end);
    const bool ok = end != s;
    s[len] = save;
    *cursor = s + len;
    return ok;
}

int fail(const char *path, mt_vector_t *list, int line_no, const char *text)
{
    mt_free_pairs(list);
    u_print_hook("Error in data file %s\n", path);
    if (line_no > 0)
        u_print_hook("Line %d:\n%s\n", line_no, text);
    return ERR_CANT_READ_FILE;
}

}  // namespace

int coord_pair_file_read(const char *path, mt_vector_t *list)
{
    if (path == nullptr || list == nullptr)
        return ERR_INVALID_PARAM;
    File in;
    // Only a regular file of a bounded size: a FIFO or a device could keep the reader waiting or
    // reading for ever.
    in.f = pl_fopen_regular(path, U_TEXT_FILE_MAX);
    if (in.f == nullptr) {
        u_say_open_refusal(path, errno, U_TEXT_FILE_MAX);
        return ERR_CANT_OPEN_FILE;
    }
    Pairs pairs;
    char line[kLineBuf];
    char work[kLineBuf];
    // A longer line is refused at its first character past the longest, never read to its end.
    u_line_reader_t lines;
    u_line_begin(&lines, in.f, kLineBuf - 1);
    u_line_next_t got;
    while ((got = u_line_next(&lines)) == U_NEXT_LINE) {
        const int line_no = lines.number;
        std::snprintf(line, sizeof line, "%s", lines.text.c_str());
        const size_t length = std::strlen(line);
        if (length > 0 && line[length - 1] == '\r')
            line[length - 1] = '\0';
        if (line[0] == '#' || blank(line))
            continue;
        std::memcpy(work, line, sizeof work);
        char *cursor = work;
        double x = 0.0;
        double y = 0.0;
        if (!next_number(&cursor, &x) || !next_number(&cursor, &y))
            return fail(path, list, line_no, line);
        if (!pairs.push(static_cast<float>(x), static_cast<float>(y))) {
            u_print_hook("Out of memory\n");
            return fail(path, list, line_no, line);
        }
    }
    if (got == U_NEXT_TOO_LONG) {
        mt_free_pairs(list);
        u_print_hook("Error in data file %s\n", path);
        // The bad line's form, its text (not kept) told instead.
        u_print_hook("Line %d:\n(a line longer than %d characters)\n", lines.number, int(kLineBuf - 2));
        return ERR_CANT_READ_FILE;
    }
    if (got == U_NEXT_STOPPED) {
        mt_free_pairs(list);
        return ERR_WEXHAVEN_ABORTED;
    }
    if (pairs.count == 0) {
        u_print_hook("No coordinate pair data found.\n");
        return fail(path, list, 0, nullptr);
    }
    if (mt_resize_pairs(list, pairs.count, 0) != NO_ERROR || list->data == nullptr)
        return fail(path, list, 0, nullptr);
    std::memcpy(list->data, pairs.p, static_cast<size_t>(pairs.count) * sizeof(mt_pair_t));
    list->count = pairs.count;
    return NO_ERROR;
}

int coord_pair_file_write(const char *path, const mt_vector_t *list)
{
    if (path == nullptr || list == nullptr || (list->count > 0 && list->data == nullptr))
        return ERR_INVALID_PARAM;
    u_replace_t out;
    if (!u_replace_begin(&out, path)) {
        if (!out.folder_refused)
            u_replace_say_why(path, false, errno);
        return ERR_CANT_OPEN_FILE;
    }
    const auto *p = static_cast<const mt_pair_t *>(list->data);
    bool ok = true;
    for (uint32_t i = 0; ok && i < list->count; ++i)
        ok = std::fprintf(out.f, "%13.6g %13.6g\n", static_cast<double>(p[i].x), static_cast<double>(p[i].y)) >= 0;
    if (!ok || !u_replace_commit(&out)) {
        u_replace_say_why(path, true, errno);
        return ERR_CANT_WRITE_FILE;   // the old file stays as it was
    }
    return NO_ERROR;
}
