// The BASIC lexer: turns the line buffer into tokens for the parser.
#include "basic/lexer.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "basic/bic.h"
#include "basic/compile_error.h"
#include "basic/held_write.h"
#include "basic/grammar.tab.hpp"
#include "basic/keywords.h"
#include "basic/run_error.h"
#include "basic/symbol.h"
#include "core/util_string.h"

namespace {

// Characters of one number, its zero included. ScanNumber gives up when it stores the 199th, so at
// most 198 reach ConvertNumber.
constexpr int kNumberBuf = 200;
// The zero is stored behind the last character, at index 255 for a full literal, so bic->literal
// needs at least 256 bytes.
constexpr int kLiteralMax = 255;

// The newline is left out on purpose: Lex returns it as a token of its own, so skipping blanks
// must stop there.
bool is_space(int c)
{
    return c == ' ' || c == '\t' || c == '\f' || c == '\r';
}

// Digits and points count too, so this says nothing about how a word may start; Lex enters LexWord
// only at a letter or an underscore.
bool is_word_char(int c)
{
    return isalnum(c) || c == '_' || c == '.';
}

// The option of the letter L. Above 0 the results are traced, from 2 on the command search and
// word lengths as well.
int trace_level()
{
    return bic->options[static_cast<unsigned char>('L')];
}

// Clears the first-token byte, as every returned token does.
int token(int t)
{
    // LexWord tries the command table only while this is set, so later words of the line are
    // looked up as keywords alone until LexReset sets it again.
    bic->firstToken = 0;
    return t;
}

// The command row a word typed as the first word of a line names: a unique prefix of a command
// name, or a name typed in full; null when it names none, or more than one (*ambiguous).
const KeywordEntry *match_command(const char *word, bool *ambiguous)
{
    *ambiguous = false;
    size_t len = strlen(word);
    // The search leaves out the first row and ends on the last one at most. Both are end rows, so
    // every row it can accept has a neighbour on each side to compare with.
    int lo = 1, hi = COMMAND_ROWS - 1;
    while (lo < hi) {  // the first row not below the word over the word's length
        int mid = lo + (hi - lo) / 2;
        // Comparing only the word's length makes a row that begins with the word count as equal,
        // so the search stops at the first such row.
        if (strncmp(CommandTable[mid].name, word, len) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    const KeywordEntry *row = &CommandTable[lo];
    if (lo >= COMMAND_ROWS - 1 || strncmp(row->name, word, len) != 0)
        return nullptr;
    // In a sorted table the names sharing a prefix stand together, so a second match must be a
    // neighbour of the first.
    const KeywordEntry *before = &CommandTable[lo - 1];
    const KeywordEntry *after = &CommandTable[lo + 1];
    if (strncmp(before->name, word, len) != 0 && strncmp(after->name, word, len) != 0)
        return row;
    // A full name wins over longer names that begin with it: with rows "ab" and "abc", typing "ab"
    // picks "ab", while "a" is ambiguous.
    for (const KeywordEntry *named : {row, before, after})
        if (strcmp(named->name, word) == 0)
            return named;
    *ambiguous = true;
    return nullptr;
}

// The command of a word typed as the first word of a line (match_command). Ambiguity is reported
// and ends the line (0).
int search_commands(const char *word, bool *found)
{
    if (trace_level() >= 2)
        HeldTrace("\tSearching Commands.\n");
    bool ambiguous = false;
    const KeywordEntry *row = match_command(word, &ambiguous);
    *found = row != nullptr || ambiguous;
    if (!ambiguous)
        return row != nullptr ? row->token : 0;
    // LexWord has already moved the position past the word, so the caret column is the one behind
    // it. The caller still gets found set, and the 0 then ends the line's tokens.
    CaretError(LexColumn(), "'%s' is an ambiguous command name.", word);
    bic->lineAbandoned = 1;
    return 0;
}

// Reports a number past the dialect's limits to whoever the caller names.
void number_limit(NumberLimits limits, const char *format, ...) __attribute__((format(printf, 2, 3)));
void number_limit(NumberLimits limits, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    // The text is formatted once here and handed on through "%s", so a percent sign in it is not
    // read as a format again.
    const std::string text = u_vformat(format, args);
    va_end(args);
    if (limits == NumberLimits::Run)
        RunError(BE_READ, "Invalid input: %s", text.c_str());
    CompileError("%s", text.c_str());
}

// The value of at most 15 digits with at most one point among them and no exponent part behind, as
// strtod reads it: the whole number of the digits and the power of ten it is divided by are both
// exact in a double, so the division's one rounding gives the correctly rounded value. False for
// any other text (more digits, an exponent part, no digit), which the full conversion takes.
bool plain_decimal(const char *p, double *value)
{
    // At most 15 decimals can be counted below, so the index stays within these 16 entries.
    static constexpr double kTens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    uint64_t whole = 0;
    int digits = 0, decimals = 0;
    bool point = false;
    for (;; ++p) {
        if (*p >= '0' && *p <= '9') {
            // Fifteen digits stay below 2^53, where a double holds each whole number exactly.
            // Leading zeros count as digits too, which only sends a few more texts to the full
            // conversion.
            if (++digits > 15)
                return false;
            whole = whole * 10 + static_cast<uint64_t>(*p - '0');
            // For "12.50" the whole number ends as 1250 with 2 decimals, and 1250 / 100 gives
            // 12.5.
            decimals += point ? 1 : 0;
        } else if (*p == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    // An exponent letter is refused even without digits behind it; ConvertNumber then decides
    // whether it belongs to the number.
    if (digits == 0 || *p == 'e' || *p == 'E')
        return false;
    *value = static_cast<double>(whole) / kTens[decimals];
    return true;
}

// The scientific-form exponent of a number's digits and exponent part: the exponent
// that the value's normalised form d.ddd x 10^e has. Returns false for a zero value.
bool scientific_exponent(const char *p, int64_t *exponent, int64_t *significant)
{
    // Positions are counted in digits, the point not included. For "0.0025e3" the point is at 1,
    // the first nonzero digit at 3 and the exponent part is 3, so the result is 1 - 3 - 1 + 3 = 0,
    // as in 2.5 x 10^0.
    int64_t point_pos = -1, first_nonzero = -1, digits = 0, sig = 0;
    for (; *p != '\0'; ++p) {
        if (*p == '.') {
            if (point_pos >= 0)
                break;
            point_pos = digits;
            continue;
        }
        if (!isdigit(static_cast<unsigned char>(*p)))
            break;
        if (first_nonzero < 0 && *p != '0')
            first_nonzero = digits;
        if (first_nonzero >= 0)
            ++sig;
        ++digits;
    }
    // A number without a point has it behind its last digit: "1234" gives 4 - 0 - 1 = 3.
    if (point_pos < 0)
        point_pos = digits;
    int64_t exp_part = 0;
    if (*p == 'e' || *p == 'E') {
        ++p;
        bool negative = *p == '-';
        if (*p == '-' || *p == '+')
            ++p;
        while (isdigit(static_cast<unsigned char>(*p))) {
            if (exp_part < 1000000)  // far beyond every limit; no overflow
                exp_part = exp_part * 10 + (*p - '0');
            ++p;
        }
        if (negative)
            exp_part = -exp_part;
    }
    *significant = sig;
    // A zero has no normalised form. The caller then skips its range checks, so "0e999" is simply
    // 0 and no error.
    if (first_nonzero < 0)
        return false;
    *exponent = point_pos - first_nonzero - 1 + exp_part;
    return true;
}

}  // namespace

// Call this after a new line is in the buffer and before the first Lex on it. It also restores
// interning of literals, which InputValue switches off around its own scan.
void LexReset()
{
    bic->lexPos = bic->line;
    bic->firstToken = 1;
    bic->internLiterals = 1;
    bic->lineAbandoned = 0;
    bic->tokenStart = bic->line;
}

// Counted from 0 in bytes, so a tab or each byte of a longer character adds one. Lex adds 1 where
// it reports a character it has not yet passed.
int32_t LexColumn()
{
    return static_cast<int32_t>(bic->lexPos - bic->line);
}

// The newline itself is overwritten with the zero, so the next Lex returns 0 and not a newline
// token. The cut text is gone from the line buffer.
void SkipRestOfLine()
{
    char *p = bic->lexPos;
    while (*p != '\0' && *p != '\n')
        ++p;
    *p = '\0';
    bic->lexPos = p;
}

// True for a tab followed by text that does not start with a digit: "\tprint x" counts, while
// "\t10 print x" and a tab with nothing behind it do not.
int IsAutoNumberLine(const char *line)
{
    if (line[0] != '\t')
        return 0;
    const char *p = line + 1;
    while (is_space(static_cast<unsigned char>(*p)))
        ++p;
    return *p != '\0' && *p != '\n' && !isdigit(static_cast<unsigned char>(*p));
}

// Returns a pointer into the given text, not a copy. "  10  print" gives "print"; without a number
// only the leading blanks are passed.
const char *SkipLineNumber(const char *text)
{
    while (is_space(static_cast<unsigned char>(*text)))
        ++text;
    while (isdigit(static_cast<unsigned char>(*text)))
        ++text;
    while (is_space(static_cast<unsigned char>(*text)))
        ++text;
    return text;
}

// LexWord asks this before it tries the command table, so that a variable spelled like a command,
// or like the start of one, can be assigned to. A line that starts with a number gives 0.
int LooksLikeAssignment(const char *line)
{
    const char *p = line;
    while (is_space(static_cast<unsigned char>(*p)))
        ++p;
    if (!isalpha(static_cast<unsigned char>(*p)))
        return 0;
    while (isalpha(static_cast<unsigned char>(*p)))
        ++p;
    while (is_space(static_cast<unsigned char>(*p)))
        ++p;
    if (*p == '(' || *p == ')') {
        int depth = 0;
        // The depth is still 0 on entry and the opening bracket raises it, hence the test at the
        // end of the loop.
        do {
            char c = *p;
            if (c == '(' || c == '[') {
                ++depth;
            } else if (c == ')' || c == ']') {
                --depth;
            } else if (c == '"' || c == '\'') {
                // Brackets inside a quoted subscript must not change the depth, as in a(")") = 1.
                // A doubled quote passes as two strings side by side.
                const char *close = strchr(p + 1, c);
                if (close == nullptr) {
                    // An unclosed string runs to the end of the text, where no '=' can follow, so
                    // the answer is 0.
                    p += strlen(p);
                    break;
                }
                p = close;
            }
            ++p;
        } while (depth != 0 && *p != '\0');
        while (is_space(static_cast<unsigned char>(*p)))
            ++p;
    }
    return *p == '=';
}

int32_t StatementIndent()
{
    const char *p = bic->line;
    // On an auto-numbered line the leading tab is itself the indent and must be counted; otherwise
    // the indent starts behind the line number.
    if (!IsAutoNumberLine(p)) {
        while (is_space(static_cast<unsigned char>(*p)))
            ++p;
        while (isdigit(static_cast<unsigned char>(*p)))
            ++p;
    }
    int32_t column = 0;
    for (; p < bic->lexPos && isspace(static_cast<unsigned char>(*p)); ++p) {
        switch (*p) {
        // A tab goes on to the next multiple of 8: from column 3 to 8, from column 8 to 16.
        case '\t': column = (column / 8 + 1) * 8; break;
        case '\n': case '\f': case '\r': column = 0; break;
        case ' ': ++column; break;
        default: break;
        }
    }
    // A single blank, as after the number in "10 print", is the plain separator and counts the
    // same as a tab.
    return column == 1 ? 8 : column;
}

// Works by repeated squaring, one round for each bit of n. For 5 (binary 101) the factors are 10,
// 100 and 10000; the first and last are used, giving 100000.
double Tenpower(int32_t n)
{
    bool trace = bic != nullptr && trace_level() > 0;
    if (trace)
        HeldTrace("Tenpower(%d) == ", n);
    double result = 1.0;
    if (n < 0) {
        // INT32_MIN has no positive counterpart in 32 bits. INT32_MAX serves as well: the power
        // overflows to infinity, and its reciprocal is 0.
        result = 1.0 / Tenpower(n == INT32_MIN ? INT32_MAX : -n);
    } else {
        double factor = 10.0;
        for (uint32_t bits = static_cast<uint32_t>(n); bits != 0; bits >>= 1) {
            if (bits & 1u)
                result *= factor;
            factor *= factor;
        }
    }
    if (trace)
        HeldTrace("%g\n", result);
    return result;
}

// Takes the sign off, tries the short exact way, then checks the range and leaves the rest to
// strtod. Text behind the number is ignored, and a text without digits gives 0.
double ConvertNumber(const char *text, NumberLimits limits)
{
    const char *p = text;
    bool negative = false;
    if (*p == '+') {
        ++p;
    } else if (*p == '-') {
        negative = true;
        ++p;
    }
    // The range checks are not needed here: a nonzero value of up to 15 digits without an exponent
    // part lies between 1e-15 and 1e15.
    if (double quick; plain_decimal(p, &quick)) {
        if (negative)
            quick = -quick;
        if (bic != nullptr && trace_level() > 0)
            HeldTrace("returning f: %g\n", quick);
        return quick;
    }
    int64_t exponent = 0, significant = 0;
    if (scientific_exponent(p, &exponent, &significant)) {
        // The exponent of the normalised form decides, not the one typed: "1000e36" is 1 x 10^39
        // and is refused, while "0.001e41" is 1 x 10^38 and passes.
        if (exponent > 38 || significant > 198) {
            number_limit(limits, "Exponent too large: %d", static_cast<int>(exponent));
            return 0.0;
        }
        if (exponent < -39) {
            number_limit(limits, "Exponent too small: %d", static_cast<int>(exponent));
            return 0.0;
        }
    }
    // The digits, point and exponent part in the form strtod reads exactly.
    std::string clean;
    // Copying only the accepted characters keeps strtod from reading forms of its own, such as a
    // hexadecimal number or "inf".
    const char *q = p;
    bool seen_point = false;
    for (; isdigit(static_cast<unsigned char>(*q)) || (*q == '.' && !seen_point); ++q) {
        seen_point = seen_point || *q == '.';
        clean.push_back(*q);
    }
    // An exponent letter without digits is dropped, so "1e" and "1e+" convert as 1.
    if ((*q == 'e' || *q == 'E') && clean.find_first_of("0123456789") != std::string::npos) {
        const char *e = q + 1;
        if (*e == '+' || *e == '-')
            ++e;
        if (isdigit(static_cast<unsigned char>(*e))) {
            clean.push_back('e');
            // Copies the sign if there is one: the length is 1 for "e-5" and 0 for "e5".
            clean.append(q + 1, static_cast<size_t>(e - q - 1));
            while (isdigit(static_cast<unsigned char>(*e)))
                clean.push_back(*e++);
        }
    }
    double result = clean.find_first_of("0123456789") == std::string::npos ? 0.0 : strtod(clean.c_str(), nullptr);
    if (negative)
        result = -result;
    if (bic != nullptr && trace_level() > 0)
        HeldTrace("returning f: %g\n", result);
    return result;
}

// Lex calls this at a digit or a point only, so a sign is met only when InputValue reads a typed
// value; in program text the sign is an operator token. The result is TK_NUMBER even after a
// reported limit, with the value 0.
int ScanNumber(ParseValue *value, NumberLimits limits)
{
    char buf[kNumberBuf];
    int n = 0;
    const char *p = bic->lexPos;
    bool too_long = false;
    auto put = [&](char c) {
        if (too_long)
            return;
        buf[n++] = c;
        // This leaves index 199 free for the zero written after the scan.
        too_long = n >= kNumberBuf - 1;  // the 199th character is one too many
    };
    if (*p == '-')
        put(*p++);
    else if (*p == '+')
        ++p;
    while (isdigit(static_cast<unsigned char>(*p)) && !too_long)
        put(*p++);
    // One point at most is taken, so "1.2.3" is read as 1.2 and the next scan starts at ".3".
    if (*p == '.' && !too_long) {
        put(*p++);
        while (isdigit(static_cast<unsigned char>(*p)) && !too_long)
            put(*p++);
    }
    // An exponent part only when digits follow, so that a word after a number stays a word.
    if ((*p == 'e' || *p == 'E') && !too_long) {
        const char *e = p + 1;
        if (*e == '+' || *e == '-')
            ++e;
        if (isdigit(static_cast<unsigned char>(*e))) {
            put(*p++);
            if (*p == '+' || *p == '-')
                put(*p++);
            while (isdigit(static_cast<unsigned char>(*p)) && !too_long)
                put(*p++);
        }
    }
    buf[n] = '\0';
    if (too_long) {
        // Skip the rest of the number so that it is not read again as further tokens.
        while (isdigit(static_cast<unsigned char>(*p)) || *p == '.')
            ++p;
        // The position is stored before the report, which may not come back here, so that reading
        // goes on behind the number.
        bic->lexPos = const_cast<char *>(p);
        number_limit(limits, "Number too large.");
        value->number = 0.0;
        return TK_NUMBER;
    }
    // Stored before the conversion for the same reason: ConvertNumber can report a limit.
    bic->lexPos = const_cast<char *>(p);
    value->number = ConvertNumber(buf, limits);
    if (trace_level() > 0)
        HeldTrace("number: %20.18e\n", value->number);
    return TK_NUMBER;
}

// With quote 0 the text is an unquoted input item that ends at a comma, a quote or a newline, its
// trailing blanks kept. With cook set, escapes become their characters; with cook 0, as Lex calls
// it, they stay as typed.
int ScanString(int quote, int cook, ParseValue *value)
{
    char *out = bic->literal;
    int n = 0;
    const char *p = bic->lexPos;
    if (quote != 0)
        ++p;
    for (;;) {
        char c = *p;
        if (c == '\0')
            break;
        if (quote == 0 && (c == ',' || c == '\'' || c == '"' || c == '\n'))
            break;
        if (quote != 0 && c == quote && p[1] != quote)
            break;
        // The bytes this step will store. A pair kept as typed needs 2, so the limit check can
        // never split it: at 254 characters a pair is refused, a single character still fits.
        int need = (quote != 0 && c == quote && !cook) ? 2 : 1;
        if (!cook && c == '\\' && (p[1] == '\\' || p[1] == '\'' || p[1] == '"'))
            need = 2;
        if (n + need > kLiteralMax) {
            CompileError("String too long.");
            break;
        }
        // Cooked, 'it''s' gives it's; uncooked, both quotes stay in the text.
        if (quote != 0 && c == quote) {  // a doubled quote
            out[n++] = c;
            if (!cook)
                out[n++] = c;
            p += 2;
            continue;
        }
        // The character behind the backslash is taken along with it, so that an escaped quote does
        // not end the string.
        if (c == '\\' && !cook) {
            out[n++] = c;
            ++p;
            if (*p == '\\' || *p == '\'' || *p == '"')
                out[n++] = *p++;
            continue;
        }
        if (c == '\\' && cook) {
            ++p;
            char e = *p;
            if (e == '\0')
                break;
            if (isdigit(static_cast<unsigned char>(e))) {
                unsigned code = 0;
                // Up to three digits form an octal code: \101 is 65, the letter A.
                for (int i = 0; i < 3 && isdigit(static_cast<unsigned char>(*p)); ++i)
                    code = code * 8 + static_cast<unsigned>(*p++ - '0');
                // Codes past one byte wrap, so \777 becomes 255 and \400 becomes 0. A zero byte
                // would end the text early and is therefore not stored.
                code &= 0xFFu;
                if (code == 0)
                    CompileError("\\0 ignored.");
                else
                    out[n++] = static_cast<char>(code);
                continue;
            }
            ++p;
            switch (e) {
            case 'b': out[n++] = '\b'; break;
            case 'f': out[n++] = '\f'; break;
            case 'n': out[n++] = '\n'; break;
            case 'r': out[n++] = '\r'; break;
            case 't': out[n++] = '\t'; break;
            case 'v': out[n++] = '\v'; break;
            default: out[n++] = e; break;
            }
            continue;
        }
        out[n++] = c;
        ++p;
    }
    out[n] = '\0';
    if (quote != 0) {
        if (*p == quote)
            ++p;
        else
            CompileError("String not terminated.");
    } else if (*p != '\0') {
        // At the end of the text the position stays on the zero instead, so the next read finds
        // the line used up and does not run past it.
        ++p;  // the delimiter
    }
    bic->lexPos = const_cast<char *>(p);
    // An interned text carries a reference that FreeString gives back. Otherwise the result points
    // into bic->literal and is overwritten by the next scan, so the caller must use or copy it
    // first.
    value->text = bic->internLiterals ? InternString(out) : out;
    return TK_STRING;
}

int LexWord(ParseValue *value)
{
    const char *start = bic->lexPos;
    const char *p = start;
    while (is_word_char(static_cast<unsigned char>(*p)))
        ++p;
    std::string word(start, static_cast<size_t>(p - start));
    int kind = TK_ID;
    if (*p == '$') {
        word.push_back('$');
        ++p;
        kind = TK_STRID;
    } else if (*p == '%') {
        word.push_back('%');
        ++p;
        kind = TK_INTID;
    } else if (*p == ':') {
        // The colon is passed but not added to the word, so a label's text is its bare name.
        ++p;
        kind = TK_LABEL;
    }
    bic->lexPos = const_cast<char *>(p);
    const std::string typed = word;  // the identifier keeps its case

    bool upper = false, lower = false;
    for (char c : word) {
        upper = upper || isupper(static_cast<unsigned char>(c));
        lower = lower || islower(static_cast<unsigned char>(c));
    }
    // A word typed all in capitals is looked up in lower case: PRINT becomes print. Mixed case
    // such as Print stays as typed and does not match the lower-case tables.
    if (upper && !lower)
        for (char &c : word)
            c = static_cast<char>(tolower(static_cast<unsigned char>(c)));

    const int trace = trace_level();
    if (trace >= 2)
        HeldTrace("\tlength %d\n", static_cast<int>(word.size()));
    // The assignment test reads the line from its start, not from the current word.
    if (bic->firstToken && kind == TK_ID && !LooksLikeAssignment(bic->line)) {
        bool found = false;
        int t = search_commands(word.c_str(), &found);
        if (found) {
            if (trace > 0)
                HeldTrace("lex returns %s: %d\n", word.c_str(), t);
            return token(t);
        }
    }
    if (trace > 0)
        HeldTrace("Searching keywords\n");
    const KeywordEntry *row = FindKeyword(word.c_str());
    if (row != nullptr) {
        // For a row without an id value->keyword is left untouched, so it must not be read for
        // such a token.
        if (row->id != KW_NO_ID)
            value->keyword = row;
        if (trace > 0)
            HeldTrace("lex returns %s: %d\n", word.c_str(), row->token);
        return token(row->token);
    }
    if (trace > 0)
        HeldTrace("lex returns %s: ID\n", typed.c_str());
    // Each identifier token takes one reference to the shared text, under its typed spelling.
    value->text = InternString(typed.c_str());
    return token(kind);
}

bool LineIsQuit(const char *line)
{
    if (IsAutoNumberLine(line))
        return false;
    const char *p = line;
    while (is_space(static_cast<unsigned char>(*p)))
        ++p;
    // Taken apart as LexWord does, in room of its own: the user can leave when memory is full.
    char word[32];
    size_t length = 0;
    bool upper = false, lower = false;
    for (; is_word_char(static_cast<unsigned char>(*p)); ++p) {
        // Leaves room for the zero: at most 31 characters are stored.
        if (length + 1 == sizeof word)
            return false;   // longer than any command's name
        const auto c = static_cast<unsigned char>(*p);
        upper = upper || isupper(c);
        lower = lower || islower(c);
        word[length++] = *p;
    }
    word[length] = '\0';
    if (upper && !lower)
        for (size_t i = 0; i < length; ++i)
            word[i] = static_cast<char>(tolower(static_cast<unsigned char>(word[i])));
    while (is_space(static_cast<unsigned char>(*p)))
        ++p;
    // The word must stand alone on the line. "10 quit" fails as well, since the digits are taken
    // as the word and more text follows.
    if (length == 0 || (*p != '\n' && *p != '\0'))
        return false;
    bool ambiguous = false;
    const KeywordEntry *row = match_command(word, &ambiguous);
    // A shortened form counts as long as it is unique; an ambiguous one gives a null row and so
    // false.
    return row != nullptr && row->token == TK_QUIT;
}

int Lex(ParseValue *value)
{
    // The position does not move. Clearing firstToken keeps the next call from coming here again,
    // and also means the first word of such a line is not tried as a command.
    if (bic->firstToken && bic->lexPos == bic->line && IsAutoNumberLine(bic->line)) {
        bic->tokenStart = bic->line;
        return token(TK_TABLINE);
    }
    char *p = bic->lexPos;
    while (is_space(static_cast<unsigned char>(*p)))
        ++p;
    bic->lexPos = p;
    bic->tokenStart = p;
    // Taken as unsigned, so bytes from 128 up stay in the range the character tests and the
    // returned token allow.
    const int c = static_cast<unsigned char>(*p);
    switch (c) {
    case '\0':
        return token(0);  // the position stays on the end of the text
    case '\n':
    case '$': case '%': case '(': case ')': case ',': case ';': case '=': case '@':
    case '[': case ']': case '|':
        ++bic->lexPos;
        return token(c);
    case '!':
        // Points at the '!' in the line buffer itself, so it holds only as long as the line does.
        value->bang = p;
        ++bic->lexPos;
        return token(TK_BANG);
    case '"':
    case '\'':
        return token(ScanString(c, 0, value));
    case '#': case ':': case '\\': case '`': case '{': case '}': case '~':
        CaretError(LexColumn() + 1, "Invalid character '%c'.", c);
        ++bic->lexPos;
        // The character is still returned as a token after the report, and the position has moved
        // on, so the scan cannot stick at it.
        return token(c);
    // Operators of one group share a token; value->keyword tells them apart.
    case '&': value->keyword = &OpConcat; ++bic->lexPos; return token(TK_MULOP);
    case '*': value->keyword = &OpMul; ++bic->lexPos; return token(TK_MULOP);
    case '/': value->keyword = &OpDiv; ++bic->lexPos; return token(TK_MULOP);
    case '+': value->keyword = &OpAdd; ++bic->lexPos; return token(TK_ADDOP);
    case '-': value->keyword = &OpSub; ++bic->lexPos; return token(TK_ADDOP);
    case '^': value->keyword = &OpPow; ++bic->lexPos; return token(TK_POWOP);
    case '<':
        // The two-character operators are tried first, with nothing between their characters: "<
        // =" is read as two tokens.
        if (p[1] == '=') {
            value->keyword = &OpLe;
            bic->lexPos += 2;
        } else if (p[1] == '>') {
            value->keyword = &OpNe;
            bic->lexPos += 2;
        } else {
            value->keyword = &OpLt;
            bic->lexPos += 1;
        }
        return token(TK_RELOP);
    case '>':
        if (p[1] == '=') {
            value->keyword = &OpGe;
            bic->lexPos += 2;
        } else {
            value->keyword = &OpGt;
            bic->lexPos += 1;
        }
        return token(TK_RELOP);
    case '?':
        ++bic->lexPos;
        return token(TK_PRINT);
    default:
        break;
    }
    // Without a hexadecimal digit behind it, "0x" is read as the number 0 followed by the word x.
    if (c == '0' && (p[1] == 'x' || p[1] == 'X') && isxdigit(static_cast<unsigned char>(p[2]))) {
        const char *q = p + 2;
        uint64_t v = 0;
        bool too_large = false;
        for (; isxdigit(static_cast<unsigned char>(*q)); ++q) {
            int d = isdigit(static_cast<unsigned char>(*q)) ? *q - '0' : tolower(static_cast<unsigned char>(*q)) - 'a' + 10;
            v = v * 16 + static_cast<uint64_t>(d);
            if (v > 0xFFFFFFFFu) {
                too_large = true;
                // Cutting back to 32 bits at each step keeps the 64-bit sum from overflowing,
                // however many digits follow; the loop runs on so that they are all passed.
                v &= 0xFFFFFFFFu;
            }
        }
        bic->lexPos = const_cast<char *>(q);
        if (too_large) {
            CompileError("Number too large.");
            v = 0;
        }
        // The 32 bits are taken over as they are, so 0xFFFFFFFF is -1.
        value->integer = static_cast<int32_t>(static_cast<uint32_t>(v));
        return token(TK_HEXNUM);
    }
    if (c == '.' || isdigit(c))
        return token(ScanNumber(value));
    if (isalpha(c) || c == '_')
        return token(LexWord(value));
    // Shown by its octal code, since the byte may not be printable.
    CaretError(LexColumn() + 1, "Invalid character o%o.", static_cast<unsigned>(c));
    ++bic->lexPos;
    return token(c);
}
