// Calibration file tokenizer: words, keywords, item classes, bounded numbers and the read-error reporter.
#include "config/sb_token.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/sb_keywords.h"
#include "core/err.h"
#include "core/hooks.h"

namespace {

// Splits calibration text held in memory into words, keyword ids, item classes and bounded
// numbers. The readers share the stream's position and a status that, once non-zero, makes them
// return without reading, so calls can be chained and tested once. They take characters through
// sb_getc and hand back the one that ended the item where the next reader needs it. sb_getToken
// looks up the words of sb_readString, and the number readers check what scan_number collected.
// Range failures and unknown keywords are also printed through sb_calReadError; other failures
// just set the status.
constexpr int WORD_STEPS = 80;  // characters read after the first one of a word

bool is_blank(int c) { return c == ' ' || c == '\t'; }
// Unlike is_blank this takes line ends too, so the number readers go on to the next line, while
// words and item classes stop at the line end.
bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

void skip_blanks(sb_stream_t *s)
{
    int c;
    do
        c = sb_getc(s);
    while (is_blank(c));
    sb_ungetc(s, c);
}

// The white space a scan format " \t" skips; false at the end of input.
bool skip_space(sb_stream_t *s)
{
    int c;
    do
        c = sb_getc(s);
    while (is_space(c));
    if (c == SB_EOF)
        return false;
    sb_ungetc(s, c);
    return true;
}

// Scans a decimal number text (sign, digits, fraction, exponent when real) into out.
// False when no digit was found; the stream then stands after what was taken.
bool scan_number(sb_stream_t *s, bool real, std::string &out)
{
    out.clear();
    // c holds a character taken but not yet used; whichever way the scan ends, that one is pushed
    // back.
    int c = sb_getc(s);
    if (c == '+' || c == '-') {
        out += static_cast<char>(c);
        c = sb_getc(s);
    }
    bool digits = false;
    while (is_digit(c)) {
        out += static_cast<char>(c);
        digits = true;
        c = sb_getc(s);
    }
    // Digits on either side of the point will do: "5." and ".5" pass, "." alone does not.
    if (real && c == '.') {
        out += '.';
        c = sb_getc(s);
        while (is_digit(c)) {
            out += static_cast<char>(c);
            digits = true;
            c = sb_getc(s);
        }
    }
    if (real && digits && (c == 'e' || c == 'E')) {
        // An exponent needs a digit; without one the 'e' is left to the next reader.
        size_t mark = s->pos;
        std::string exp(1, static_cast<char>(c));
        int d = sb_getc(s);
        if (d == '+' || d == '-') {
            exp += static_cast<char>(d);
            d = sb_getc(s);
        }
        if (is_digit(d)) {
            while (is_digit(d)) {
                exp += static_cast<char>(d);
                d = sb_getc(s);
            }
            out += exp;
            c = d;
        } else {
            // mark lies just after the 'e', so one push back puts the stream on it: "2e+x" gives
            // "2" and the next character is 'e'.
            s->pos = mark;
            sb_ungetc(s, c);
            return digits;
        }
    }
    sb_ungetc(s, c);
    return digits;
}

}  // namespace

int sb_getc(sb_stream_t *s)
{
    if (s->pos >= s->len)
        return SB_EOF;
    // The cast keeps byte 0xFF at 255; as a signed char it would equal SB_EOF and end the input
    // early.
    return static_cast<unsigned char>(s->data[s->pos++]);
}

void sb_ungetc(sb_stream_t *s, int c)
{
    if (c != SB_EOF && s->pos > 0)
        --s->pos;
}

char *sb_readString(sb_stream_t *s, int32_t *status)
{
    if (*status)
        return nullptr;
    skip_blanks(s);
    int c = sb_getc(s);
    std::string word;
    bool quoted = false;
    if (c == SB_EOF) {
        *status = ERR_EOF;
        return nullptr;
    }
    if (c == '\n') {
        // The line end stays in the stream, so further calls keep meeting it until another reader
        // takes it.
        sb_ungetc(s, c);
        *status = ERR_EOL;
        return nullptr;
    }
    if (c == '#') {
        *status = ERR_EOL;
        return nullptr;
    }
    // These are words of their own only where a word begins; inside a word they are plain
    // characters, so "a:b" is one word.
    if (c == ',' || c == ':' || c == '[' || c == ']') {
        char *one = static_cast<char *>(std::malloc(2));
        if (!one) {
            *status = ERR_NO_MEM;
            return nullptr;
        }
        one[0] = static_cast<char>(c);
        one[1] = '\0';
        return one;
    }
    if (c == '"')
        quoted = true;
    else
        word += static_cast<char>(c);

    // The rest of a longer word stays in the stream and is read as the next one.
    for (int step = 0; step < WORD_STEPS; ++step) {
        c = sb_getc(s);
        if (c == SB_EOF) {
            if (quoted)
                *status = ERR_EOF;
            break;
        }
        if (!quoted && is_blank(c))
            break;
        // A quote ends an unquoted word as well, and is consumed.
        if (c == '"')
            break;
        // Dropped so that a line ending in CR LF does not leave a CR on its last word.
        if (c == '\r')
            continue;
        if (c == '\n') {
            sb_ungetc(s, c);
            if (quoted)
                *status = ERR_EOL;
            break;
        }
        word += static_cast<char>(c);
    }
    if (*status)
        return nullptr;
    char *copy = strdup(word.c_str());
    if (!copy)
        *status = ERR_NO_MEM;
    return copy;
}

int32_t sb_getToken(sb_stream_t *s, int32_t *status)
{
    if (*status)
        return SB_TOK_ERROR;
    char *word = sb_readString(s, status);
    if (!word) {
        // The end of a line or of the input is a token here, not a failure, so the status is
        // cleared.
        if (*status == ERR_EOF) {
            *status = NO_ERROR;
            return SB_TOK_EOF;
        }
        if (*status == ERR_EOL) {
            *status = NO_ERROR;
            return SB_TOK_EOL;
        }
        return SB_TOK_ERROR;
    }
    std::string lower(word);
    // The keyword lookup gets the word in lower case; word keeps its own spelling for the message.
    for (char &ch : lower)
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
    int32_t id = sb_find_keyword(lower.c_str());
    if (id < 0) {
        sb_calReadError(s->report, "Unrecognized token \"%s\"", word);
        *status = ERR_SB_CALFILE_SYNTAX;
        id = SB_TOK_UNKNOWN;
    }
    std::free(word);
    return id;
}

int32_t sb_peekItem(sb_stream_t *s, int32_t *status)
{
    if (*status)
        return SB_ITEM_OTHER;
    skip_blanks(s);
    int c = sb_getc(s);
    int32_t item;
    // A CR counts as the end too, so a CR LF line ends at its CR.
    if (c == '#' || c == '\n' || c == '\r' || c == SB_EOF)
        item = SB_ITEM_END;
    else if (c == '-' || c == '.' || is_digit(c))
        item = SB_ITEM_NUMBER;
    else if (std::isalpha(c))
        item = SB_ITEM_WORD;
    else if (c == '[')
        item = SB_ITEM_LBRACKET;
    else if (c == ':')
        item = SB_ITEM_COLON;
    else
        item = SB_ITEM_OTHER;
    sb_ungetc(s, c);
    return item;
}

int32_t sb_readInt(sb_stream_t *s, int32_t *status, int32_t min, int32_t max)
{
    if (*status)
        return 0;
    if (!skip_space(s)) {
        *status = ERR_EOF;
        return 0;
    }
    std::string text;
    // Without real a fraction is not taken: "12.5" gives 12 and leaves ".5" in the stream.
    if (!scan_number(s, false, text)) {
        *status = ERR_SB_CALFILE_SYNTAX;
        return 0;
    }
    // A number beyond 32 bits is held at the nearest limit, so it fails the bound test.
    errno = 0;
    long long wide = std::strtoll(text.c_str(), nullptr, 10);
    int32_t v = wide > INT32_MAX ? INT32_MAX : wide < INT32_MIN ? INT32_MIN : static_cast<int32_t>(wide);
    if (v < min || v > max) {
        sb_calReadError(s->report, "%d out of range [%d,%d]", v, min, max);
        *status = ERR_SB_CALFILE_VALUE_RANGE;
        return 0;
    }
    return v;
}

double sb_readDouble(sb_stream_t *s, int32_t *status, double lo, double hi, bool loClosed,
                     bool hiClosed)
{
    if (*status)
        return 0.0;
    if (!skip_space(s)) {
        *status = ERR_EOF;
        return 0.0;
    }
    std::string text;
    if (!scan_number(s, true, text)) {
        *status = ERR_SB_CALFILE_SYNTAX;
        return 0.0;
    }
    // A number too large for a double comes back as HUGE_VAL, so "1e999" fails against a finite
    // upper bound.
    double v = std::strtod(text.c_str(), nullptr);
    bool low_ok = loClosed ? lo <= v : lo < v;
    bool high_ok = hiClosed ? v <= hi : v < hi;
    if (!(low_ok && high_ok)) {
        // Square brackets show a closed end and round ones an open end in the message.
        const char *fmt = loClosed ? (hiClosed ? "%g out of range [%g,%g]" : "%g out of range [%g,%g)")
                                   : (hiClosed ? "%g out of range (%g,%g]" : "%g out of range (%g,%g)");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        sb_calReadError(s->report, fmt, v, lo, hi);
#pragma GCC diagnostic pop
        *status = ERR_SB_CALFILE_VALUE_RANGE;
        return 0.0;
    }
    return v;
}

double sb_readDoubleIn(sb_stream_t *s, int32_t *status, double lo, double hi)
{
    return sb_readDouble(s, status, lo, hi, true, true);
}

void sb_calReadError(sb_read_report_t *report, const char *format, ...)
{
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);

    const char *head = "";
    char second[1008] = "";
    if (report == nullptr || report->count == 0) {
        head = "Error(s) reading system calibration ";
        if (report != nullptr && report->has_file)
            std::snprintf(second, sizeof second, "file \"%s\":\n", report->file.c_str());
        else if (report != nullptr && report->has_text)
            std::snprintf(second, sizeof second, "info\n\"%s\":\n", report->text.c_str());
        else
            std::snprintf(second, sizeof second, "info:\n");
    }
    // Counted after the heading was chosen, since count 0 is what marks the first message of a
    // report.
    if (report != nullptr)
        ++report->count;
    u_print_hook("%s%s%s\n", head, second, message);
}
