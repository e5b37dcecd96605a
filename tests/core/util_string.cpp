// In-place string edits, the keyword comparison and the characters of a UTF-8 text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/hooks.h"
#include "core/util_string.h"
#include "support/failing_alloc.h"
#include "support/scratch.h"

TEST(StrTrim, RemovesBlanksTabsAndLineFeedsButKeepsCarriageReturn)
{
    struct Case { const char *in; const char *out; int removed; };
    const Case cases[] = {
        {"  abc \t\n", "abc", 5},
        {"abc", "abc", 0},
        {"     ", "", 5},
        {"", "", 0},
        {"\tx y\r", "x y\r", 1},
        {"\n a b \r\n", "a b \r", 3},
    };
    for (const Case &c : cases) {
        char buf[64];
        std::strcpy(buf, c.in);
        EXPECT_EQ(u_str_trim(buf), c.removed) << c.in;
        EXPECT_STREQ(buf, c.out) << c.in;
    }
}

TEST(StrSqueeze, KeepsWhiteSpaceInsideQuotes)
{
    char buf[64] = "a b\t\"c  d\" e\r\n\v\f";
    EXPECT_EQ(u_str_squeeze(buf), 7);
    EXPECT_STREQ(buf, "ab\"c  d\"e");
    char open[] = " x \" y z";   // an unclosed quote keeps everything after it
    u_str_squeeze(open);
    EXPECT_STREQ(open, "x\" y z");
}

TEST(StrUpper, UpperCasesEveryLetter)
{
    char buf[] = "aBc-1z";
    u_str_upper(buf);
    EXPECT_STREQ(buf, "ABC-1Z");
}

TEST(StrReplace, ReplacesOnlyTheFirstOccurrence)
{
    char *r = u_str_replace("one two one", "one", "three");
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r, "three two one");
    u_free_hook(r);
    r = u_str_replace("abc", "abc", "");
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r, "");
    u_free_hook(r);
    EXPECT_EQ(u_str_replace("abc", "x", "y"), nullptr);
    EXPECT_EQ(u_str_replace(nullptr, "x", "y"), nullptr);
    EXPECT_EQ(u_str_replace("abc", nullptr, "y"), nullptr);
    EXPECT_EQ(u_str_replace("abc", "a", nullptr), nullptr);
}

TEST(StrReplace, OutOfMemoryGivesNull)
{
    testalloc::FailingAlloc fail(0);
    EXPECT_EQ(u_str_replace("abc", "b", "x"), nullptr);
}

TEST(Strxcmp, ColonsCountAsBlanksOnlyInTheFirstText)
{
    EXPECT_EQ(strxcmp("A: b", "ab"), 0);
    EXPECT_NE(strxcmp("ab", "A: b"), 0);
    EXPECT_EQ(strxcmp("Camera Type", "CAMERATYPE"), 0);
    EXPECT_EQ(strxcmp("\"a b\"", "\"A B\""), 0);
    EXPECT_NE(strxcmp("\"a b\"", "\"AB\""), 0);
    EXPECT_EQ(strxcmp("abc", "abd"), -1);
    EXPECT_EQ(strxcmp("abd", "abc"), 1);
    EXPECT_EQ(strxcmp("ab", "abc"), -1);
    EXPECT_EQ(strxcmp("\xE9", "a"), 1);   // bytes compare unsigned
}

TEST(Strxcmp, OutOfMemoryPrintsAndGivesZero)
{
    scratch::CapturePrint print;
    testalloc::FailingAlloc fail(0, true);
    EXPECT_EQ(strxcmp("a", "b"), 0);
    EXPECT_EQ(print.text(), "strxcmp: out of memory\n");
}

// The bytes of one character: a well-formed UTF-8 sequence of two, three or four bytes whatever its
// lead byte (0xEF among them), else one byte, including a lead byte whose continuation is missing,
// out of its range or cut off by `left`.
TEST(CharBytes, AWellFormedUtf8SequenceIsOneCharacterAndAnyOtherByteIsOne)
{
    struct Case {
        const char *text;
        size_t left;
        size_t bytes;
    };
    const Case cases[] = {
        {"a", 1, 1},
        {"", 0, 0},
        {"\x7F", 1, 1},
        {"\x80", 1, 1},                  // a continuation byte alone
        {"\xC0\x80", 2, 1},              // overlong forms of two bytes
        {"\xC1\xBF", 2, 1},
        {"\xC2\x80", 2, 2},
        {"\xC3\xA4", 2, 2},              // ä
        {"\xDF\xBF", 2, 2},
        {"\xC3" "a", 2, 1},              // its continuation missing
        {"\xC3\xA4", 1, 1},              // cut off
        {"\xE0\x9F\xBF", 3, 1},          // overlong
        {"\xE0\xA0\x80", 3, 3},
        {"\xE2\x82\xAC", 3, 3},          // €
        {"\xE2\x82\xAC", 2, 1},
        {"\xE2\x82" "a", 3, 1},
        {"\xEC\xBF\xBF", 3, 3},
        {"\xED\x9F\xBF", 3, 3},
        {"\xED\xA0\x80", 3, 1},          // a surrogate
        {"\xEE\x80\x80", 3, 3},          // private use
        {"\xEF\xBC\xA1", 3, 3},          // fullwidth A
        {"\xEF\xBF\xBD", 3, 3},          // the replacement character
        {"\xEF\xBB\xBF", 3, 3},          // the byte-order mark
        {"\xEF\x80\x80", 3, 3},
        {"\xEF\xC0\x80", 3, 1},          // a second byte out of range
        {"\xEF\xBC" "a", 3, 1},
        {"\xEF\xBC\xA1", 2, 1},
        {"\xF0\x8F\xBF\xBF", 4, 1},      // overlong
        {"\xF0\x90\x80\x80", 4, 4},
        {"\xF0\x9D\x84\x9E", 4, 4},      // the G clef
        {"\xF3\xBF\xBF\xBF", 4, 4},
        {"\xF4\x8F\xBF\xBF", 4, 4},      // the last code point
        {"\xF4\x90\x80\x80", 4, 1},      // past it
        {"\xF0\x9D\x84\x9E", 3, 1},
        {"\xF5\x80\x80\x80", 4, 1},      // leads that never begin a character
        {"\xFE", 1, 1},
        {"\xFF", 1, 1},
    };
    for (const Case &c : cases) {
        std::string shown;
        for (size_t i = 0; c.text[i] != '\0'; ++i) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%02X ", unsigned(static_cast<unsigned char>(c.text[i])));
            shown += hex;
        }
        EXPECT_EQ(u_char_bytes(c.text, c.left), c.bytes) << shown << "left " << c.left;
    }
}

TEST(TextChars, EachCharacterCountsOnce)
{
    struct Case {
        std::string text;
        size_t chars;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"Gr\xC3\xBC\xC3\x9F" "e", 5},                       // Grüße
        {"\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\xA3", 3},        // three fullwidth letters led by 0xEF
        {"a\xEF\xBF\xBD" "b", 3},
        {"\xE2\x82\xAC \xF0\x9D\x84\x9E", 3},               // € and the G clef
        {"\xEF\xBC", 2},                                    // cut off: two bytes, two columns
        {"\xC3" "a\xE2\x82", 4},
    };
    for (const Case &c : cases)
        EXPECT_EQ(u_text_chars(c.text.data(), c.text.size()), c.chars) << c.text;
}
