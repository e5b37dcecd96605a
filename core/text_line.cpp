// Reading one line of a text stream: LF and CR LF line ends alike, over-long lines cut or skipped.
#include "core/text_line.h"

#include <cerrno>
#include <climits>
#include <cstring>

bool u_read_line(FILE *f, char *buf, size_t size, bool *too_long)
{
    if (too_long)
        *too_long = false;
    if (std::fgets(buf, size > INT_MAX ? INT_MAX : int(size), f) == nullptr)
        return false;
    size_t n = std::strlen(buf);
    if (n > 0 && buf[n - 1] == '\n') {
        buf[--n] = '\0';
    } else if (!std::feof(f)) {
        if (too_long)
            *too_long = true;
        int c = 0;
        while ((c = std::fgetc(f)) != EOF && c != '\n') {
        }
    }
    if (n > 0 && buf[n - 1] == '\r')
        buf[--n] = '\0';
    return true;
}

bool u_read_line(FILE *f, std::string &line)
{
    line.clear();
    int c = 0;
    bool any = false;
    while ((c = std::fgetc(f)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        line += static_cast<char>(c);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return any;
}

namespace {

// The next character; a read interrupted by a signal is taken up again.
int next_char(FILE *f)
{
    for (;;) {
        int c = std::getc(f);
        if (c != EOF || !std::ferror(f) || errno != EINTR)
            return c;
        std::clearerr(f);
    }
}

// After a CR: a LF that follows makes the pair one LF; anything else is left for the next read.
int fold_cr(FILE *f)
{
    int after = next_char(f);
    if (after == '\n')
        return '\n';
    if (after != EOF)
        std::ungetc(after, f);
    return '\r';
}

}  // namespace

u_line_status_t u_read_line_lf(FILE *f, char *buf, size_t size, size_t *length)
{
    size_t n = 0;
    while (n + 1 < size) {
        int c = next_char(f);
        if (c == EOF) {
            if (std::ferror(f) && n == 0) {
                buf[0] = '\0';
                *length = 0;
                return U_LINE_FAILED;
            }
            break;
        }
        if (c == '\r')
            c = fold_cr(f);
        buf[n++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    buf[n] = '\0';
    *length = n;
    return n == 0 ? U_LINE_END : U_LINE_READ;
}

bool u_read_line_counted(FILE *f, std::string *line, size_t keep, size_t *length)
{
    line->clear();
    *length = 0;
    bool any = false;
    int c;
    while ((c = next_char(f)) != EOF) {
        any = true;
        if (c == '\r')
            c = fold_cr(f);
        ++*length;
        if (line->size() < keep)
            line->push_back(static_cast<char>(c));
        if (c == '\n')
            break;
    }
    return any;
}

void u_skip_line(FILE *f, bool (*stop)(void *arg), void *arg)
{
    for (;;) {
        if (stop != nullptr && stop(arg))
            return;
        int c = next_char(f);
        if (c == '\n' || c == EOF)
            return;
    }
}

void u_drop_cr_before_lf(std::string &text)
{
    size_t out = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        text[out++] = text[i];
    }
    text.resize(out);
}
