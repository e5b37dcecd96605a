// UTF-16 texts of the host services: a character put in front or taken off, the directives of a
// format text, and a formatter that prints narrow formats into UTF-16 texts.
#include "core/host_wide_text.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/host_util.h"

namespace {

size_t wide_length(const char16_t *text)
{
    size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

// A '%' that starts a directive: followed neither by a blank, a second '%' nor the end.
bool starts_directive(const char *p)
{
    return p[0] == '%' && p[1] != ' ' && p[1] != '%' && p[1] != '\0';
}

enum class Length { None, Char, Short, Long, LongLong, Max, Size, Diff, LongDouble };

// One directive of a format text, as printf reads it.
struct Directive {
    std::string form;  // the directive's own text, "%" to the conversion
    bool left = false;
    bool width_star = false;
    bool precision_star = false;
    bool has_precision = false;
    int width = 0;
    int precision = 0;
    Length length = Length::None;
    char conversion = 0;
};

// The digits of a width or precision, held at 100000 (a width beyond it could not be printed).
const char *read_count(const char *p, int *value)
{
    for (; *p >= '0' && *p <= '9'; ++p)
        if (*value < 100000)
            *value = *value * 10 + (*p - '0');
    return p;
}

// Reads the directive at p (a '%' that starts one); the character after it, or null when the
// directive is not one this formatter knows.
const char *parse_directive(const char *p, Directive &d)
{
    const char *start = p++;
    while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr) {
        d.left = d.left || *p == '-';
        ++p;
    }
    if (*p == '*') {
        d.width_star = true;
        ++p;
    } else {
        p = read_count(p, &d.width);
    }
    if (*p == '.') {
        d.has_precision = true;
        ++p;
        if (*p == '*') {
            d.precision_star = true;
            ++p;
        } else {
            p = read_count(p, &d.precision);
        }
    }
    if (p[0] == 'h' && p[1] == 'h') {
        d.length = Length::Char;
        p += 2;
    } else if (p[0] == 'l' && p[1] == 'l') {
        d.length = Length::LongLong;
        p += 2;
    } else if (*p == 'h') {
        d.length = Length::Short;
        ++p;
    } else if (*p == 'l') {
        d.length = Length::Long;
        ++p;
    } else if (*p == 'q') {
        d.length = Length::LongLong;
        ++p;
    } else if (*p == 'j') {
        d.length = Length::Max;
        ++p;
    } else if (*p == 'z') {
        d.length = Length::Size;
        ++p;
    } else if (*p == 't') {
        d.length = Length::Diff;
        ++p;
    } else if (*p == 'L') {
        d.length = Length::LongDouble;
        ++p;
    }
    if (*p == '\0' || std::strchr("diouxXfFeEgGaAcsp", *p) == nullptr)
        return nullptr;
    d.conversion = *p++;
    d.form.assign(start, p);
    return p;
}

// The text argument of a %s directive, fetched from the list.
const void *text_argument(va_list *args)
{
    return va_arg(*args, const void *);
}

// Fetches the arguments of a directive that is not %s and prints it narrow.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <typename T>
std::string print_one(const Directive &d, int width, int precision, T value)
{
    char buf[512];
    int n;
    if (d.width_star && d.precision_star)
        n = std::snprintf(buf, sizeof buf, d.form.c_str(), width, precision, value);
    else if (d.width_star)
        n = std::snprintf(buf, sizeof buf, d.form.c_str(), width, value);
    else if (d.precision_star)
        n = std::snprintf(buf, sizeof buf, d.form.c_str(), precision, value);
    else
        n = std::snprintf(buf, sizeof buf, d.form.c_str(), value);
    if (n < 0)
        return std::string();
    if (static_cast<size_t>(n) < sizeof buf)
        return std::string(buf, static_cast<size_t>(n));
    std::string big(static_cast<size_t>(n) + 1, '\0');
    if (d.width_star && d.precision_star)
        std::snprintf(big.data(), big.size(), d.form.c_str(), width, precision, value);
    else if (d.width_star)
        std::snprintf(big.data(), big.size(), d.form.c_str(), width, value);
    else if (d.precision_star)
        std::snprintf(big.data(), big.size(), d.form.c_str(), precision, value);
    else
        std::snprintf(big.data(), big.size(), d.form.c_str(), value);
    big.resize(static_cast<size_t>(n));
    return big;
}
#pragma GCC diagnostic pop

std::string print_number(const Directive &d, int width, int precision, va_list *args)
{
    switch (d.conversion) {
    case 'd':
    case 'i':
        switch (d.length) {
        case Length::Long: return print_one(d, width, precision, va_arg(*args, long));
        case Length::LongLong: return print_one(d, width, precision, va_arg(*args, long long));
        case Length::Max: return print_one(d, width, precision, va_arg(*args, intmax_t));
        case Length::Size: return print_one(d, width, precision, va_arg(*args, ptrdiff_t));
        case Length::Diff: return print_one(d, width, precision, va_arg(*args, ptrdiff_t));
        default: return print_one(d, width, precision, va_arg(*args, int));
        }
    case 'o':
    case 'u':
    case 'x':
    case 'X':
        switch (d.length) {
        case Length::Long: return print_one(d, width, precision, va_arg(*args, unsigned long));
        case Length::LongLong: return print_one(d, width, precision, va_arg(*args, unsigned long long));
        case Length::Max: return print_one(d, width, precision, va_arg(*args, uintmax_t));
        case Length::Size: return print_one(d, width, precision, va_arg(*args, size_t));
        case Length::Diff: return print_one(d, width, precision, va_arg(*args, size_t));
        default: return print_one(d, width, precision, va_arg(*args, unsigned));
        }
    case 'c':
        return print_one(d, width, precision, va_arg(*args, int));
    case 'p':
        return print_one(d, width, precision, va_arg(*args, void *));
    default:  // the floating conversions
        if (d.length == Length::LongDouble)
            return print_one(d, width, precision, va_arg(*args, long double));
        return print_one(d, width, precision, va_arg(*args, double));
    }
}

// The UTF-16 units of a narrow (UTF-8) text; false when it is not valid UTF-8.
bool narrow_units(const char *narrow, std::u16string &units)
{
    std::u16string buffer(std::strlen(narrow) + 1, u'\0');
    if (!u_narrow_to_wide(narrow, buffer.data(), buffer.size()))
        return false;
    units.assign(buffer.data(), wide_length(buffer.data()));
    return true;
}

// The UTF-16 units of a text argument: a UTF-16 one without its byte-order code, a narrow one
// converted. False for a narrow text that is not valid UTF-8.
bool text_units(const void *text, std::u16string &units)
{
    if (text == nullptr) {
        units = u"(null)";
        return true;
    }
    if (u_text_is_wide(text)) {
        const auto *wide = static_cast<const char16_t *>(text);
        units.assign(wide + 1, wide_length(wide + 1));
        return true;
    }
    return narrow_units(static_cast<const char *>(text), units);
}

// Walks the format, fetching every argument; calls on_text for each text argument and, when out
// is given, builds the result in it. False for an unknown directive or a bad text.
template <typename OnText>
bool walk(const char *format, va_list args, std::u16string *out, OnText on_text)
{
    va_list list;
    va_copy(list, args);
    bool ok = true;
    std::string literal;  // the format's own text since the last directive, converted in one piece
    auto flush_literal = [&] {
        std::u16string units;
        if (out != nullptr && !literal.empty()) {
            ok = ok && narrow_units(literal.c_str(), units);
            out->append(units);
        }
        literal.clear();
    };
    for (const char *p = format; ok && *p != '\0';) {
        if (!starts_directive(p)) {
            // "%%" is one '%'; everything else, a '%' before a blank included, stands as it is.
            literal.push_back(*p);
            p += (p[0] == '%' && p[1] == '%') ? 2 : 1;
            continue;
        }
        flush_literal();
        if (!ok)
            break;
        Directive d;
        const char *next = parse_directive(p, d);
        if (next == nullptr) {
            ok = false;
            break;
        }
        p = next;
        int width = d.width_star ? va_arg(list, int) : d.width;
        int precision = d.precision_star ? va_arg(list, int) : d.precision;
        if (d.conversion != 's') {
            std::string narrow = print_number(d, width, precision, &list);
            if (out != nullptr)
                for (char c : narrow)
                    out->push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
            continue;
        }
        const void *text = text_argument(&list);
        on_text(text);
        if (out == nullptr)
            continue;
        std::u16string units;
        if (!text_units(text, units)) {
            ok = false;
            break;
        }
        if ((d.has_precision || d.precision_star) && precision >= 0 && units.size() > static_cast<size_t>(precision)) {
            size_t keep = static_cast<size_t>(precision);
            // A pair of surrogates is never cut in half.
            if (keep > 0 && units[keep - 1] >= 0xD800 && units[keep - 1] <= 0xDBFF)
                --keep;
            units.resize(keep);
        }
        bool left = d.left;
        if (width < 0) {  // a negative width from '*' pads on the right
            left = true;
            width = width == INT32_MIN ? INT32_MAX : -width;
        }
        const size_t pad = static_cast<size_t>(width) > units.size() ? static_cast<size_t>(width) - units.size() : 0;
        if (!left)
            out->append(pad, u' ');
        out->append(units);
        if (left)
            out->append(pad, u' ');
    }
    flush_literal();
    va_end(list);
    return ok;
}

}  // namespace

bool u_wide_prepend(char16_t *text, size_t capacity, char16_t c)
{
    if (text == nullptr)
        return false;
    const size_t n = wide_length(text);
    if (n + 2 > capacity)
        return false;
    std::memmove(text + 1, text, (n + 1) * sizeof(char16_t));
    text[0] = c;
    return true;
}

void u_wide_drop_first(char16_t *text)
{
    if (text == nullptr || text[0] == 0)
        return;
    const size_t n = wide_length(text);
    std::memmove(text, text + 1, n * sizeof(char16_t));
}

int u_format_directive_count(const char *format)
{
    if (format == nullptr)
        return 0;
    int count = 0;
    for (const char *p = format; *p != '\0'; ++p) {
        if (p[0] == '%' && p[1] == '%')
            ++p;  // "%%" is no directive, and its second '%' starts none
        else if (starts_directive(p))
            ++count;
    }
    return count;
}

bool u_text_is_wide(const void *text)
{
    if (text == nullptr)
        return false;
    const auto *bytes = static_cast<const unsigned char *>(text);
    // Byte by byte, so that a narrow text of one byte is never read past its zero.
    if (bytes[0] != 0xFE && bytes[0] != 0xFF)
        return false;
    char16_t first;
    std::memcpy(&first, bytes, sizeof first);
    return first == U_WIDE_MARK || first == U_WIDE_MARK_SWAPPED;
}

bool u_vformat_has_wide_text(const char *format, va_list args)
{
    if (format == nullptr)
        return false;
    bool wide = false;
    walk(format, args, nullptr, [&](const void *text) { wide = wide || u_text_is_wide(text); });
    return wide;
}

bool u_format_has_wide_text(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const bool wide = u_vformat_has_wide_text(format, args);
    va_end(args);
    return wide;
}

int u_vformat_wide(char16_t *out, size_t capacity, const char *format, va_list args)
{
    if (out == nullptr || capacity == 0)
        return -1;
    out[0] = 0;
    if (format == nullptr)
        return -1;
    std::u16string result(1, U_WIDE_MARK);
    if (!walk(format, args, &result, [](const void *) {}))
        return -1;
    if (result.size() + 1 > capacity)
        return -1;
    std::memcpy(out, result.data(), result.size() * sizeof(char16_t));
    out[result.size()] = 0;
    return static_cast<int>(result.size());
}

int u_format_wide(char16_t *out, size_t capacity, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = u_vformat_wide(out, capacity, format, args);
    va_end(args);
    return n;
}
