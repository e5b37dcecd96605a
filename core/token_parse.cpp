// Token parsers with range checks and their two-line messages.
#include "core/token_parse.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The parsers take the next strtok token of a line, check it and store it, or build a complaint of
// two lines: the fault first, then the type and limits expected. The integer and floating-point
// overloads forward to int_token and double_token, with a null stop word where none is wanted,
// while parse_string_token checks lengths itself. strtok remembers its place in the line between
// calls, so one line must be finished before another is begun, and a rejected token is consumed
// all the same.
constexpr size_t kMessageSize = 256;
const char *kDefaultDelimiters = " \t";

bool has_name(const char *name) { return name && *name; }

// The text goes through %s, so a percent sign in a quantity name is printed and not read as a
// conversion. Anything past 255 characters is cut.
void put_message(char *message, const std::string &text)
{
    if (message)
        std::snprintf(message, kMessageSize, "%s", text.c_str());
}

// The attribute makes the compiler check the arguments against the format, as it does for printf.
// The result is cut at 255 characters.
std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...)
{
    char buf[kMessageSize];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    return buf;
}

// A limit at its extreme is left out of the wording: 1 and INT32_MAX give "greater than or equal
// to 1", and both extremes together give no range at all.
std::string expected_int(const char *name, int32_t minimum, int32_t maximum)
{
    std::string s = "Expected";
    if (has_name(name))
        s += format(" '%.40s'", name);
    s += " an integer value";
    bool has_min = minimum != INT32_MIN, has_max = maximum != INT32_MAX;
    if (has_min && has_max)
        s += format(" in the range [%d,%d]", minimum, maximum);
    else if (has_max)
        s += format(" less than or equal to %d", maximum);
    else if (has_min)
        s += format(" greater than or equal to %d", minimum);
    return s + "\n";
}

// Limits are printed with %g, so they show six significant digits: a maximum of 1234567 reads as
// 1.23457e+06, though the check itself uses the full value.
std::string expected_double(const char *name, double minimum, double maximum)
{
    std::string s = "Expected";
    if (has_name(name))
        s += format(" '%.40s'", name);
    s += " a floating point value";
    bool has_min = minimum != -HUGE_VAL, has_max = maximum != HUGE_VAL;
    if (has_min && has_max)
        s += format(" in the range [%g,%g]", minimum, maximum);
    else if (has_max)
        s += format(" less than or equal to %g", maximum);
    else if (has_min)
        s += format(" greater than or equal to %g", minimum);
    return s + "\n";
}

// A decimal number begins with a digit, or a sign or point followed by one ("nan", "inf" and the
// like are not numbers here).
bool begins_number(const char *tok)
{
    const char *p = tok;
    if (*p == '+' || *p == '-')
        ++p;
    // The point is accepted only after the sign, so "-.5" passes while "." and ".-5" do not.
    if (*p == '.')
        ++p;
    return *p >= '0' && *p <= '9';
}

// strtoll would skip leading white space by itself. This test refuses it, so with "," as the
// delimiter the token " 5" is not a number; "+-5" fails too, since one sign at most is passed
// over.
bool begins_integer(const char *tok)
{
    const char *p = tok;
    if (*p == '+' || *p == '-')
        ++p;
    return *p >= '0' && *p <= '9';
}

char *next_token(char *line, const char *delimiters)
{
    return std::strtok(line, delimiters ? delimiters : kDefaultDelimiters);
}

bool int_token(char *line, const char *delimiters, const char *name, int32_t minimum, int32_t maximum,
               const char *stop_word, char *message, int32_t *value)
{
    // Tested before strtok is called, so a null value consumes no token and leaves the message
    // untouched.
    if (!value)
        return false;
    *value = 2147483647;
    if (message)
        message[0] = '\0';
    char *tok = next_token(line, delimiters);
    const char *fault = nullptr;
    long long v = 0;
    if (!tok) {
        fault = "Missing number.\n";
    } else if (stop_word && std::strcmp(tok, stop_word) == 0) {
        // The message is already empty and *value still holds 2147483647. The empty message is
        // what tells a stop word from a fault.
        return false;
    } else if (!begins_integer(tok)) {
        fault = "Not a number.\n";
    } else {
        char *end = nullptr;
        // strtoll sets errno on overflow but does not clear it on success, so an ERANGE left by an
        // earlier call would otherwise reject a good number.
        errno = 0;
        v = std::strtoll(tok, &end, 10);
        // Trailing characters are judged before the range: with a maximum of 10, "999x" is
        // reported for its x. The value is held in a long long, so 2147483648 converts without
        // ERANGE and is then caught by the comparison with maximum.
        if (*end != '\0')
            fault = "Extra characters after number.\n";
        else if (errno == ERANGE || v < minimum || v > maximum)
            fault = "Number out of range.\n";
    }
    if (fault) {
        put_message(message, fault + expected_int(name, minimum, maximum));
        return false;
    }
    *value = int32_t(v);
    return true;
}

bool double_token(char *line, const char *delimiters, const char *name, double minimum, double maximum,
                  const char *stop_word, char *message, double *value)
{
    if (!value)
        return false;
    *value = HUGE_VAL;
    if (message)
        message[0] = '\0';
    char *tok = next_token(line, delimiters);
    const char *fault = nullptr;
    double v = 0.0;
    if (!tok) {
        fault = "Missing number.\n";
    } else if (stop_word && std::strcmp(tok, stop_word) == 0) {
        return false;
    } else if (!begins_number(tok)) {
        fault = "Not a number.\n";
    } else {
        char *end = nullptr;
        v = std::strtod(tok, &end);
        // The range test is written as a negation so that a comparison with NaN counts as out of
        // range. Overflow in strtod gives an infinity, which passes only where that side is
        // unbounded.
        if (*end != '\0')
            fault = "Extra characters after number.\n";
        else if (!(v >= minimum && v <= maximum))
            fault = "Number out of range.\n";
    }
    if (fault) {
        put_message(message, fault + expected_double(name, minimum, maximum));
        return false;
    }
    *value = v;
    return true;
}

}  // namespace

bool parse_int_token(char *line, const char *delimiters, const char *name, int32_t minimum, int32_t maximum,
                     char *message, int32_t *value)
{
    return int_token(line, delimiters, name, minimum, maximum, nullptr, message, value);
}

bool parse_int_token(char *line, const char *delimiters, const char *name, int32_t minimum, int32_t maximum,
                     const char *stop_word, char *message, int32_t *value)
{
    return int_token(line, delimiters, name, minimum, maximum, stop_word, message, value);
}

bool parse_double_token(char *line, const char *delimiters, const char *name, double minimum, double maximum,
                        char *message, double *value)
{
    return double_token(line, delimiters, name, minimum, maximum, nullptr, message, value);
}

bool parse_double_token(char *line, const char *delimiters, const char *name, double minimum, double maximum,
                        const char *stop_word, char *message, double *value)
{
    return double_token(line, delimiters, name, minimum, maximum, stop_word, message, value);
}

// The length is checked before anything is copied, so a token that is too long leaves text empty,
// not cut. With a maximum of 8, a token of 8 characters fits and fills 9 bytes with its zero.
bool parse_string_token(char *line, const char *delimiters, const char *name, int32_t maximum, char *message,
                        char *text)
{
    if (!text || maximum < 2)
        return false;
    text[0] = '\0';
    if (message)
        message[0] = '\0';
    char *tok = next_token(line, delimiters);
    std::string first;
    if (!tok)
        first = "Missing string.\n";
    else if (std::strlen(tok) > size_t(maximum))
        first = format("String longer than maximum of %d characters.\n", maximum);
    else {
        std::memcpy(text, tok, std::strlen(tok) + 1);
        return true;
    }
    std::string second = has_name(name) ? format("Expected %.40s,", name) : std::string("Expected");
    second += format(" a string of up to %d characters\n", maximum);
    put_message(message, first + second);
    return false;
}
