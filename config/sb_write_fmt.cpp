// Formatting of calibration statements for the writer.
#include "config/sb_write_fmt.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int KEYWORD_FIELD = 22;

std::string format_one(const char *format, double v)
{
    char buf[512];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(buf, sizeof buf, format, v);
#pragma GCC diagnostic pop
    return buf;
}

bool reads_back(const std::string &text, double v, double scale, bool as_float)
{
    double read = std::strtod(text.c_str(), nullptr);
    if (as_float && std::fabs(read) > static_cast<double>(FLT_MAX))
        return false;  // the reader's bound for single values
    double stored = read * scale;
    if (as_float)
        return static_cast<float>(stored) == static_cast<float>(v);
    return stored == v;
}

}  // namespace

void wr_line(std::string &out, const std::string &keyword, const std::string &values)
{
    char field[128];
    std::snprintf(field, sizeof field, "%-*s  ", KEYWORD_FIELD, keyword.c_str());
    out += field;
    out += values;
    out += '\n';
}

std::string wr_real(const char *format, double v, double scale, bool as_float)
{
    std::string text = format_one(format, v / scale);
    if (!std::isfinite(v) || reads_back(text, v, scale, as_float))
        return text;
    double u = v / scale;
    // The shortest %g text of the value or of its nearest neighbours that reads back.
    for (int precision = 1; precision <= 17; ++precision) {
        double candidates[5] = {u, std::nextafter(u, HUGE_VAL), std::nextafter(u, -HUGE_VAL),
                                std::nextafter(std::nextafter(u, HUGE_VAL), HUGE_VAL),
                                std::nextafter(std::nextafter(u, -HUGE_VAL), -HUGE_VAL)};
        for (double c : candidates) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.*g", precision, c);
            if (reads_back(buf, v, scale, as_float))
                return buf;
        }
    }
    return format_one("%.17g", u);
}

std::string wr_int(int64_t v) { return std::to_string(v); }

bool wr_quoted(std::string &out, const char *text)
{
    size_t len = std::strlen(text);
    if (std::strpbrk(text, "\"\n\r"))
        return false;
    // A quoted word holds 79 characters and its closing quote within the reader's 80 steps.
    if (len <= 79) {
        out += '"';
        out += text;
        out += '"';
        return true;
    }
    // A longer word (at most 81 characters) reads back only unquoted: no blanks, and a first
    // character that starts a word rather than a number or punctuation.
    if (len > 81 || std::strpbrk(text, " \t") || std::strchr("\",:[]#-.0123456789", text[0]))
        return false;
    out += text;
    return true;
}

bool wr_name(std::string &out, const char *text)
{
    const size_t len = std::strlen(text);
    if (len > 0 && len <= 81 && !std::strpbrk(text, " \t\"\n\r") && !std::strchr("#,:[]", text[0])) {
        out += text;
        return true;
    }
    return wr_quoted(out, text);
}
