// In-place string edits, the forgiving keyword comparison and the characters of a UTF-8 text.
#include "core/util_string.h"

#include "core/hooks.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

// Edits zero-terminated strings in place, compares keywords loosely, formats text of any length
// and walks UTF-8 by character. The in-place edits never lengthen a string, so they need no buffer
// size. strxcmp builds on them: it copies both arguments, squeezes and uppercases the copies, then
// compares bytes. u_vformat_within tries the caller's buffer first and turns to u_vformat when the
// text does not fit, and u_text_chars advances by what u_char_bytes returns.
void u_str_upper(char *text)
{
    if (!text)
        return;
    for (char *p = text; *p; ++p)
        *p = char(std::toupper(static_cast<unsigned char>(*p)));
}

namespace {

// A carriage return is not in this set, so trimming "ab \r\n" removes the line feed and stops at
// the CR.
bool is_trim_space(char c) { return c == ' ' || c == '\t' || c == '\n'; }

bool is_squeeze_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char *copy_text(const char *text)
{
    size_t n = std::strlen(text) + 1;
    char *copy = static_cast<char *>(u_malloc_hook(n));
    if (copy)
        std::memcpy(copy, text, n);
    return copy;
}

}  // namespace

// Returns how many characters went from both ends: "  ab \n" becomes "ab" and gives 4. A text of
// blanks only becomes empty, because end stops at start.
int u_str_trim(char *text)
{
    if (!text)
        return 0;
    size_t len = std::strlen(text);
    size_t start = 0;
    while (start < len && is_trim_space(text[start]))
        ++start;
    size_t end = len;
    while (end > start && is_trim_space(text[end - 1]))
        --end;
    // Source and destination overlap, which memmove allows and memcpy does not.
    std::memmove(text, text + start, end - start);
    text[end - start] = '\0';
    return int(len - (end - start));
}

// Blanks between double quotes are kept, and so are the quotes: a "b c" d becomes a"b c"d and
// returns 2. An unclosed quote protects the rest of the text.
int u_str_squeeze(char *text)
{
    if (!text)
        return 0;
    bool quoted = false;
    char *out = text;
    int removed = 0;
    for (const char *in = text; *in; ++in) {
        if (*in == '"')
            quoted = !quoted;
        if (!quoted && is_squeeze_space(*in)) {
            ++removed;
            continue;
        }
        *out++ = *in;
    }
    *out = '\0';
    return removed;
}

// Replaces the first occurrence only and returns a new block that the caller must release; null
// also means that the pattern was not found.
char *u_str_replace(const char *text, const char *pattern, const char *replacement)
{
    if (!text || !pattern || !replacement)
        return nullptr;
    const char *at = std::strstr(text, pattern);
    if (!at)
        return nullptr;
    size_t text_len = std::strlen(text), pat_len = std::strlen(pattern), rep_len = std::strlen(replacement);
    // A found pattern is no longer than the text, so the subtraction cannot wrap. For "a-b" with
    // "-" replaced by "::" this is 3 - 1 + 2 + 1 = 5. The last byte is never written below: the
    // terminator is the zero from the calloc hook.
    size_t size = text_len - pat_len + rep_len + 1;
    char *result = static_cast<char *>(u_calloc_hook(size, 1));
    if (!result)
        return nullptr;
    size_t head = size_t(at - text);
    std::memcpy(result, text, head);
    std::memcpy(result + head, replacement, rep_len);
    std::memcpy(result + head + rep_len, at + pat_len, text_len - head - pat_len);
    return result;
}

int strxcmp(const char *a, const char *b)
{
    char *ca = copy_text(a ? a : "");
    char *cb = copy_text(b ? b : "");
    if (!ca || !cb) {
        u_free_hook(ca);
        u_free_hook(cb);
        u_print_hook("strxcmp: out of memory\n");
        return 0;
    }
    // Only the first argument's colons become blanks, so the order of arguments matters:
    // "Exp:Time" equals "exptime", but not the other way round. This must precede the squeeze,
    // which then removes those blanks outside quotes.
    for (char *p = ca; *p; ++p)
        if (*p == ':')
            *p = ' ';
    u_str_squeeze(ca);
    u_str_squeeze(cb);
    u_str_upper(ca);
    u_str_upper(cb);
    int result = 0;
    for (size_t i = 0;; ++i) {
        unsigned char x = static_cast<unsigned char>(ca[i]), y = static_cast<unsigned char>(cb[i]);
        if (x != y) {
            result = x < y ? -1 : 1;
            break;
        }
        if (x == 0)
            break;
    }
    u_free_hook(ca);
    u_free_hook(cb);
    return result;
}

std::string u_vformat(const char *format, va_list args)
{
    char small[512];
    // vsnprintf uses up the list it is given, so each pass works on its own copy and args stays
    // fresh for the second.
    va_list first;
    va_copy(first, args);
    int n = std::vsnprintf(small, sizeof small, format, first);
    va_end(first);
    if (n < 0)
        return std::string();
    if (static_cast<size_t>(n) < sizeof small)
        return std::string(small, static_cast<size_t>(n));
    std::string text(static_cast<size_t>(n) + 1, '\0');
    va_list again;
    va_copy(again, args);
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    text.resize(static_cast<size_t>(n));
    return text;
}

// The returned pointer refers to small or to *large and lives no longer than they do. room must be
// at least 1.
FormattedText u_vformat_within(char *small, size_t room, std::string *large, const char *format, va_list args)
{
    va_list first;
    va_copy(first, args);
    const int length = std::vsnprintf(small, room, format, first);
    va_end(first);
    if (length >= 0 && static_cast<size_t>(length) >= room) {
        try {
            *large = u_vformat(format, args);
        } catch (const std::bad_alloc &) {
        }
        if (!large->empty())
            return {large->c_str(), large->size()};
    }
    // Without the larger string the cut text is returned: a length of 20 in a room of 16 gives a
    // size of 15.
    const size_t size = length < 0 ? 0 : std::min(static_cast<size_t>(length), room - 1);
    if (length < 0)
        small[0] = '\0';
    return {small, size};
}

// A malformed or cut sequence counts as one byte, so a caller always moves on: C3 A9 gives 2, C3
// 41 gives 1.
size_t u_char_bytes(const char *text, size_t left)
{
    if (left == 0)
        return 0;
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    size_t n = 1;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (p[0] >= 0xC2 && p[0] <= 0xDF) {
        n = 2;
    } else if (p[0] >= 0xE0 && p[0] <= 0xEF) {
        n = 3;
        low = p[0] == 0xE0 ? 0xA0 : 0x80;  // no overlong form
        high = p[0] == 0xED ? 0x9F : 0xBF;  // no surrogate
    } else if (p[0] >= 0xF0 && p[0] <= 0xF4) {
        n = 4;
        low = p[0] == 0xF0 ? 0x90 : 0x80;
        high = p[0] == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 1;
    }
    // The length is tested first, so p[1] is not read when the sequence runs past left.
    if (n > left || p[1] < low || p[1] > high)
        return 1;
    for (size_t i = 2; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80)
            return 1;
    return n;
}

size_t u_text_chars(const char *text, size_t length)
{
    size_t chars = 0;
    for (size_t at = 0; at < length; at += u_char_bytes(text + at, length - at))
        ++chars;
    return chars;
}

std::vector<std::string> u_str_words(const std::string &text)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        const size_t start = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        // False after trailing blanks, where no word follows, so no empty word is added.
        if (i > start)
            words.emplace_back(text, start, i - start);
    }
    return words;
}
