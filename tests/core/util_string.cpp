// In-place string edits and the keyword comparison.
#include <gtest/gtest.h>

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
