// Per-statement temporaries and escape processing of string literals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "basic/value.h"
#include "support/bic_fixture.h"

using Temporaries = BicFixture;

// A request finds its place by measuring the text left at the previous one, so a caller has to
// write its text and closing zero before asking for the next temporary.
TEST_F(Temporaries, StringTemporariesFollowOneAnother)
{
    ResetTemporaries();
    char *first = StringTemp();
    std::strcpy(first, "abc");
    char *second = StringTemp();
    EXPECT_EQ(second, first + 4);  // behind the text and its zero
    std::strcpy(second, "de");
    // The count of 10 has no effect on where this temporary starts: "de" and its zero take 3
    // bytes, so it begins at second + 3.
    char *third = StringTempLen(10);
    EXPECT_EQ(third, second + 3);
    EXPECT_STREQ(first, "abc");
    EXPECT_STREQ(second, "de");
}

TEST_F(Temporaries, AreaRunsOutThenAStatementStartsAfresh)
{
    // Each request starts behind the previous text; full-length texts use the area up fast.
    ResetTemporaries();
    // After a reset the area begins with an empty text, so the first pass computes next = 0 + 0 +
    // 1 = 1.
    int64_t p = 0;  // where the cursor stands
    int granted = 0;
    for (;;) {
        int64_t next = p + static_cast<int64_t>(std::strlen(bic->stringTemp + p)) + 1;
        // The closing zero of a full-length text lands at index next + STRING_TEMP_TEXT, which
        // must still lie inside the area.
        bool fits = next + STRING_TEMP_TEXT < STRING_TEMP_SIZE;
        if (!fits) {
            EXPECT_TRUE(raises([] { StringTemp(); }, BE_FATAL, "Too much string temporary space used."));
            break;
        }
        char *t = StringTemp();
        EXPECT_EQ(t, bic->stringTemp + next);
        // Filling the whole length makes the next strlen return STRING_TEMP_TEXT, so each pass
        // moves the cursor on by STRING_TEMP_TEXT + 1.
        std::memset(t, 'x', STRING_TEMP_TEXT);
        t[STRING_TEMP_TEXT] = '\0';
        p = next;
        ++granted;
    }
    // Two grants at least, so that one of them was placed behind a full-length text and not just
    // behind the empty one.
    EXPECT_GE(granted, 2);
    ResetTemporaries();
    EXPECT_EQ(StringTemp(), bic->stringTemp + 1);
}

TEST_F(Temporaries, StringTempLenChecksTheCount)
{
    ResetTemporaries();
    // p = 1 after a reset: the largest count is the one with 1 + n + 1 < size.
    const int32_t largest = STRING_TEMP_SIZE - 3;
    EXPECT_NE(StringTempLen(largest), nullptr);
    ResetTemporaries();
    // One more than the largest count: 1 + n + 1 is now exactly STRING_TEMP_SIZE, and the limit is
    // strict.
    EXPECT_TRUE(raises([] { StringTempLen(STRING_TEMP_SIZE - 2); }, BE_FATAL,
                       "Too much string temporary space used."));
    // A negative count needs its own refusal, since 1 - 5 + 1 = -3 would pass a plain comparison
    // with the size.
    EXPECT_TRUE(raises([] { StringTempLen(-5); }, BE_FATAL, "Too much string temporary space used."));
}

TEST_F(Temporaries, DoubleAndIntegerBuffersAreOnePerStatement)
{
    double *d = DoubleTemp(100);
    d[99] = 1.0;
    EXPECT_TRUE(raises([] { DoubleTemp(5); }, BE_ABORT, "DoubleTemp called twice."));
    // Only the pointer that was handed out may be given back; the address of a local variable is
    // refused.
    EXPECT_TRUE(raises([] { double x; FreeDoubleTemp(&x); }, BE_ABORT, "FreeDoubleTemp: invalid pointer."));
    FreeDoubleTemp(d);
    EXPECT_EQ(bic->doubleTemp, nullptr);
    // The first free cleared bic->doubleTemp, so the stale pointer no longer matches and is not
    // freed twice.
    EXPECT_TRUE(raises([d] { FreeDoubleTemp(d); }, BE_ABORT, "FreeDoubleTemp: invalid pointer."));

    int32_t *n = IntTemp(8);
    n[7] = 1;
    EXPECT_TRUE(raises([] { IntTemp(1); }, BE_ABORT, "IntTemp called twice."));
    EXPECT_TRUE(raises([] { int32_t x; FreeIntTemp(&x); }, BE_ABORT, "FreeIntTemp: invalid pointer."));
    ResetTemporaries();  // the next statement frees what is left
    EXPECT_EQ(bic->intTemp, nullptr);
    EXPECT_NE(IntTemp(2), nullptr);
}

using Escapes = BicFixture;

TEST_F(Escapes, LiteralTextsBecomeTheirValues)
{
    struct Case { const char *source; std::string value; };
    // Octal digits add up as value * 8 + digit: \19 gives 1 * 8 + 9 = 17 = 0x11, and \777 gives
    // 511, of which the low eight bits, 0xff, remain.
    const Case cases[] = {
        {"plain", "plain"},
        {"a\\tb", "a\tb"},
        {"it''s", "it's"},
        {"say \"\"hi\"\"", "say \"hi\""},
        {"\\\"\\'\\\\", "\"'\\"},
        {"\\b\\f\\n\\r\\v", "\b\f\n\r\v"},
        {"\\q\\%", "q%"},
        {"\\101", "A"},
        {"\\1010", "A0"},          // three digits at most
        {"\\19", std::string(1, '\x11')},  // 8 and 9 count with their decimal value
        {"\\777", std::string(1, '\xff')},
        {"end\\", "end"},          // a backslash at the end gives nothing
        {"", ""},
    };
    for (const Case &c : cases) {
        char out[64];
        ProcessEscapes(c.source, out);
        EXPECT_EQ(std::string(out), c.value) << c.source;
    }
    // None of these sources may cause a message; only a zero byte does, as the next test shows.
    EXPECT_EQ(output(), "");
}

TEST_F(Escapes, ZeroBytesAreDroppedAndReported)
{
    struct Case { const char *source; const char *value; };
    const Case cases[] = {
        {"\\0x", "x"},
        {"a\\400b", "ab"},  // 256 wraps to zero
    };
    for (const Case &c : cases) {
        char out[16];
        ProcessEscapes(c.source, out);
        EXPECT_STREQ(out, c.value) << c.source;
    }
    std::string text = output();
    size_t first = text.find("\\0 ignored.");
    ASSERT_NE(first, std::string::npos) << text;
    // Searching from first + 1 finds a second message, so both sources must have reported their
    // zero.
    EXPECT_NE(text.find("\\0 ignored.", first + 1), std::string::npos) << text;
}
