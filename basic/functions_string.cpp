// String built-in functions and the error variables.
#include <cctype>
#include <cstring>

#include "basic/bic.h"
#include "basic/functions.h"
#include "basic/functions_internal.h"
#include "basic/lexer.h"
#include "basic/run_error.h"
#include "core/hooks.h"
#include "core/util_string.h"

namespace {

// These return references into the caller's storage, so assigning to text_at(result) sets the
// caller's pointer and copies no characters.
char *&text_at(void *p) { return *static_cast<char **>(p); }
int32_t &int_at(void *p) { return *static_cast<int32_t *>(p); }
double &real_at(void *p) { return *static_cast<double *>(p); }

// A string temporary with the text changed character by character.
char *mapped(const char *text, int (*map)(int))
{
    char *out = TempCopy(text, -1);
    // The bytes are changed in the copy, leaving the argument as it was. The cast to unsigned char
    // is needed because tolower and toupper are undefined for negative values other than EOF.
    for (char *p = out; *p != '\0'; ++p)
        *p = static_cast<char>(map(static_cast<unsigned char>(*p)));
    return out;
}

}  // namespace

// Needs found null or on a match of part[0], and part at least two characters long, since part + 2
// is read. For "aab" and "ab" the first 'a' fails on its second character, the next one matches,
// and TextPosition gives 2.
const char *TextFoundFrom(const char *found, const char *part)
{
    const size_t rest = std::strlen(part + 2);
    for (; found != nullptr; found = std::strchr(found + 1, part[0])) {
        if (found[1] == part[1] && (rest == 0 || std::strncmp(found + 2, part + 2, rest) == 0))
            return found;
    }
    return nullptr;
}

// A negative length means up to the terminator. Any other length is copied as given, so the text
// must really hold that many bytes, up to the cap.
char *TempCopy(const char *text, int64_t length)
{
    if (length < 0)
        length = static_cast<int64_t>(std::strlen(text));
    if (length > STRING_TEMP_TEXT)
        length = STRING_TEMP_TEXT;
    char *out = StringTemp();
    std::memcpy(out, text, static_cast<size_t>(length));
    out[length] = '\0';
    return out;
}

int FuncError0(int32_t id, void *result)
{
    switch (id) {
    case FN_ERRLN:
        int_at(result) = bic->errln;
        return 1;
    case FN_ERRN:
        int_at(result) = bic->errn;
        return 1;
    case FN_ERRM:
        // strnlen keeps the read inside errm even if no terminator stands in its first ERRM_SIZE -
        // 1 bytes.
        text_at(result) = TempCopy(bic->errm, static_cast<int64_t>(strnlen(bic->errm, ERRM_SIZE - 1)));
        return 1;
    default:
        return 0;
    }
}

int FuncString1(int32_t id, void *result, void *a1)
{
    switch (id) {
    case FN_CHR: {
        // Only the low byte counts: 321 gives "A", and 256 gives an empty string because its byte
        // is the terminator.
        char one[2] = {static_cast<char>(int_at(a1) & 0xFF), '\0'};
        text_at(result) = TempCopy(one, -1);
        return 1;
    }
    case FN_LEN:
        int_at(result) = static_cast<int32_t>(std::strlen(text_at(a1)));
        return 1;
    case FN_NUM:
        // Bytes from 128 up come out negative, 0xE9 as -23, and the mask in FN_CHR turns -23 back
        // into the same byte. An empty string gives 0.
        int_at(result) = static_cast<signed char>(text_at(a1)[0]);
        return 1;
    case FN_LWC:
        text_at(result) = mapped(text_at(a1), tolower);
        return 1;
    case FN_UPC:
        text_at(result) = mapped(text_at(a1), toupper);
        return 1;
    case FN_TRIM: {
        const char *s = text_at(a1);
        while (*s == ' ')
            ++s;
        // Measured after the leading spaces are skipped, so a text of spaces alone ends with n at
        // 0. Tabs are kept.
        size_t n = std::strlen(s);
        while (n > 0 && s[n - 1] == ' ')
            --n;
        text_at(result) = TempCopy(s, static_cast<int64_t>(n));
        return 1;
    }
    case FN_VAL: {
        const char *s = text_at(a1);
        while (*s == ' ' || *s == '\t')
            ++s;
        real_at(result) = ConvertNumber(s, NumberLimits::Run);
        return 1;
    }
    case FN_STRERROR:
        // The library may reuse the storage of strerror's text on a later call, hence the copy.
        text_at(result) = TempCopy(std::strerror(int_at(a1)), -1);
        return 1;
    default:
        return 0;
    }
}

int FuncString2(int32_t id, void *result, void *a1, void *a2)
{
    if (id != FN_POS)
        return 0;
    int_at(result) = TextPosition(text_at(a1), text_at(a2));
    return 1;
}

int FuncString3(int32_t id, void *result, void *a1, void *a2, void *a3)
{
    if (id != FN_STRREPL)
        return 0;
    const char *s = text_at(a1), *old = text_at(a2);
    // An empty old text is found at the start: the new text is put in front.
    if (std::strstr(s, old) == nullptr)
        RunError(BE_NOT_FOUND, "String2 not found in String1.");
    char *replaced = u_str_replace(s, old, text_at(a3));
    if (replaced == nullptr)
        RunError(BE_ALLOC, "Out of memory");
    // A result longer than a string temporary keeps its first 4,095 characters.
    text_at(result) = TempCopy(replaced, -1);
    // Freed only after TempCopy has taken its characters, as the result must not point into this
    // buffer.
    u_free_hook(replaced);
    return 1;
}
