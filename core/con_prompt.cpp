// Console prompts reading one line of standard input each.
#include "core/con_prompt.h"

#include "core/hooks.h"
#include "core/text_line.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Asks for one value per call on the terminal. Each function shows the prompt with the current
// value, takes one line through read_line, parses it into a local and stores it only once
// accepted, so an empty answer keeps the old value. con_read_short leaves prompting and parsing to
// con_read_int.
constexpr int kLineMax = 511;

// Reads one line (at most 511 characters; the rest of a longer line is read and dropped) without
// its line end. False at the end of input or on an empty line.
bool read_line(char *line) { return u_read_line(stdin, line, kLineMax + 1) && line[0] != '\0'; }

}  // namespace

// The prompt itself is the format string, so its conversion must match the argument's type. The
// flush makes a prompt without a newline appear before the read blocks.
#define SHOW_PROMPT(prompt, ...)                            \
    do {                                                    \
        if (prompt) {                                       \
            std::fprintf(stdout, prompt, __VA_ARGS__);      \
            std::fflush(stdout);                            \
        }                                                   \
    } while (0)

bool con_read_double(const char *prompt, double *value)
{
    SHOW_PROMPT(prompt, *value);
    char line[kLineMax + 1];
    if (!read_line(line))
        return false;
    char *end = nullptr;
    double v = std::strtod(line, &end);
    // Only a line with no leading number is refused; text after one is ignored, so "2.5mm" gives
    // 2.5.
    if (end == line)
        return false;
    *value = v;
    return true;
}

bool con_read_float(const char *prompt, float *value)
{
    double shown = *value;
    SHOW_PROMPT(prompt, shown);
    char line[kLineMax + 1];
    if (!read_line(line))
        return false;
    char *end = nullptr;
    double v = std::strtod(line, &end);
    if (end == line)
        return false;
    *value = float(v);
    return true;
}

bool con_read_int(const char *prompt, int32_t *value)
{
    SHOW_PROMPT(prompt, *value);
    char line[kLineMax + 1];
    if (!read_line(line))
        return false;
    char *end = nullptr;
    // strtoll sets errno on overflow but never clears it, so a stale ERANGE would reject a good
    // answer.
    errno = 0;
    long long v = std::strtoll(line, &end, 10);
    if (end == line || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        return false;
    *value = int32_t(v);
    return true;
}

bool con_read_short(const char *prompt, int16_t *value)
{
    // The local copy keeps *value intact on failure. Narrowing wraps instead of refusing: 40000 is
    // stored as -25536.
    int32_t v = *value;
    if (!con_read_int(prompt, &v))
        return false;
    *value = int16_t(uint16_t(uint32_t(v)));
    return true;
}

bool con_read_yes_no(const char *prompt, bool *value)
{
    SHOW_PROMPT(prompt, *value ? 'y' : 'n');
    char line[kLineMax + 1];
    if (!read_line(line))
        return false;
    // Only the first character counts: "yes" and "10" are both true, while a leading space is
    // refused.
    switch (line[0]) {
    case 'y':
    case 'Y':
    case '1':
        *value = true;
        return true;
    case 'n':
    case 'N':
    case '0':
        *value = false;
        return true;
    default:
        return false;
    }
}

bool con_read_string(const char *prompt, char *buffer, size_t size)
{
    if (!buffer || size < 2)
        return false;
    SHOW_PROMPT(prompt, buffer);
    char line[kLineMax + 1];
    if (!read_line(line))
        return false;
    size_t n = std::strlen(line);
    // Longer answers are cut, not refused: with size 4, "hello" is stored as "hel".
    if (n > size - 1)
        n = size - 1;
    std::memcpy(buffer, line, n);
    buffer[n] = '\0';
    return true;
}
