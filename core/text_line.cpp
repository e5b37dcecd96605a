// Reading one line of a text stream: LF and CR LF line ends alike, over-long lines cut.
#include "core/text_line.h"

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
