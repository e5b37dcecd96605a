// The UTF-16 text helpers: prepending and dropping a unit, counting format directives, telling
// UTF-16 text arguments apart and formatting narrow formats into UTF-16.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "core/host_wide_text.h"

namespace {

// A UTF-16 argument as the helpers know one: the byte-order code, then the text.
std::u16string marked(const std::u16string &text)
{
    return std::u16string(1, U_WIDE_MARK) + text;
}

std::u16string formatted(const char16_t *out, int n)
{
    return n < 0 ? std::u16string() : std::u16string(out, static_cast<size_t>(n));
}

}  // namespace

TEST(HostWideText, DirectiveCount)
{
    const struct {
        const char *format;
        int count;
    } cases[] = {
        {"", 0},           {"plain", 0},     {"%d", 1},          {"%%", 0},
        {"% d", 0},        {"%%d", 0},       {"%%%d", 1},        {"50% off", 0},
        {"a%sb%5.2f%", 2}, {"%s%s%s", 3},    {"%-3d, %ls %%", 2}, {"%*.*s", 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.count, u_format_directive_count(c.format)) << c.format;
    EXPECT_EQ(0, u_format_directive_count(nullptr));
}

TEST(HostWideText, WideTextsAreToldByTheirByteOrderCode)
{
    const std::u16string wide = marked(u"abc");
    const std::u16string swapped = std::u16string(1, U_WIDE_MARK_SWAPPED) + u"abc";
    EXPECT_TRUE(u_text_is_wide(wide.c_str()));
    EXPECT_TRUE(u_text_is_wide(swapped.c_str()));
    EXPECT_FALSE(u_text_is_wide(u"abc"));
    EXPECT_FALSE(u_text_is_wide("abc"));
    EXPECT_FALSE(u_text_is_wide(nullptr));
    // A narrow text of one byte (its zero) is not read beyond it.
    auto empty = std::make_unique<char[]>(1);
    empty[0] = '\0';
    EXPECT_FALSE(u_text_is_wide(empty.get()));
    const char high[] = "\xFF";
    EXPECT_FALSE(u_text_is_wide(high));

    EXPECT_FALSE(u_format_has_wide_text("%d %s", 1, "x"));
    EXPECT_TRUE(u_format_has_wide_text("%d %s", 1, wide.c_str()));
    EXPECT_TRUE(u_format_has_wide_text("%*s|%s", 3, "x", swapped.c_str()));  // the width is taken first
    EXPECT_FALSE(u_format_has_wide_text("%s %%s", static_cast<const char *>(nullptr)));
}

TEST(HostWideText, PrependAndDropFirst)
{
    char16_t text[4] = u"ab";
    EXPECT_TRUE(u_wide_prepend(text, 4, u'X'));
    EXPECT_EQ(std::u16string(u"Xab"), text);
    EXPECT_FALSE(u_wide_prepend(text, 4, u'Y'));  // four units and the zero would not fit
    EXPECT_EQ(std::u16string(u"Xab"), text);
    u_wide_drop_first(text);
    EXPECT_EQ(std::u16string(u"ab"), text);
    u_wide_drop_first(text);
    u_wide_drop_first(text);
    u_wide_drop_first(text);
    EXPECT_EQ(std::u16string(u""), text);
    EXPECT_TRUE(u_wide_prepend(text, 2, U_WIDE_MARK));
    EXPECT_TRUE(u_text_is_wide(text));
    EXPECT_FALSE(u_wide_prepend(nullptr, 2, u'X'));
}

TEST(HostWideText, FormatterCases)
{
    const std::u16string wide = marked(u"b\u00e9");
    const std::u16string swapped = std::u16string(1, U_WIDE_MARK_SWAPPED) + u"sw";
    const std::u16string emoji = marked(u"\U0001F600x");
    const char *no_text = nullptr;
    const struct {
        const char *what;
        std::function<int(char16_t *)> call;  // formats into a buffer of 64 units unless it says
        std::u16string expected;              // empty: the call fails
    } cases[] = {
        {"plain", [](char16_t *o) { return u_format_wide(o, 64, "plain"); }, marked(u"plain")},
        {"integer", [](char16_t *o) { return u_format_wide(o, 64, "%d items", 42); }, marked(u"42 items")},
        {"narrow and wide texts", [&](char16_t *o) { return u_format_wide(o, 64, "%s and %s", "a", wide.c_str()); },
         marked(u"a and b\u00e9")},
        {"swapped code", [&](char16_t *o) { return u_format_wide(o, 64, "[%s]", swapped.c_str()); }, marked(u"[sw]")},
        {"left in a width", [](char16_t *o) { return u_format_wide(o, 64, "%-5s|", "ab"); }, marked(u"ab   |")},
        {"precision and width", [](char16_t *o) { return u_format_wide(o, 64, "%5.1s|", "xyz"); }, marked(u"    x|")},
        {"widths count units", [&](char16_t *o) { return u_format_wide(o, 64, "%4s|", wide.c_str()); },
         marked(u"  b\u00e9|")},
        {"star widths", [](char16_t *o) { return u_format_wide(o, 64, "%*d|%-*d|", 4, 7, 3, 1); },
         marked(u"   7|1  |")},
        {"negative star width", [](char16_t *o) { return u_format_wide(o, 64, "%*s|", -3, "a"); }, marked(u"a  |")},
        {"percent signs", [](char16_t *o) { return u_format_wide(o, 64, "100%% sure, 50% off"); },
         marked(u"100% sure, 50% off")},
        {"numbers",
         [](char16_t *o) {
             return u_format_wide(o, 64, "%x %c %.2f %5.1e %lld %hhd", 255, 'A', 3.14159, 1234.5, 1LL << 40, 300);
         },
         marked(u"ff A 3.14 1.2e+03 1099511627776 44")},
        {"UTF-8 text", [](char16_t *o) { return u_format_wide(o, 64, "%s", "\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80"); },
         marked(u"\u00fc\u20ac\U0001F600")},
        {"no half pair", [&](char16_t *o) { return u_format_wide(o, 64, "%.1s|%.2s", emoji.c_str(), emoji.c_str()); },
         marked(u"|\U0001F600")},
        {"null text", [&](char16_t *o) { return u_format_wide(o, 64, "%s", no_text); }, marked(u"(null)")},
        {"%n refused", [](char16_t *o) { return u_format_wide(o, 64, "%n", static_cast<int *>(nullptr)); }, u""},
        {"unknown conversion", [](char16_t *o) { return u_format_wide(o, 64, "%y", 1); }, u""},
        {"bad UTF-8", [](char16_t *o) { return u_format_wide(o, 64, "%s", "\xC3"); }, u""},
        {"format text converted", [](char16_t *o) { return u_format_wide(o, 64, "\xC3\xA9=%d", 1); },
         marked(u"\u00e9=1")},
        {"bad UTF-8 in the format", [](char16_t *o) { return u_format_wide(o, 64, "\xC3 %d", 1); }, u""},
        {"too small", [](char16_t *o) { return u_format_wide(o, 6, "%s", "abcde"); }, u""},
        {"just fits", [](char16_t *o) { return u_format_wide(o, 7, "%s", "abcde"); }, marked(u"abcde")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        char16_t out[64];
        std::fill(std::begin(out), std::end(out), u'?');
        const int n = c.call(out);
        if (c.expected.empty()) {
            EXPECT_EQ(-1, n);
            EXPECT_EQ(0, out[0]) << "a failed call leaves an empty text";
            continue;
        }
        ASSERT_EQ(static_cast<int>(c.expected.size()), n);
        EXPECT_EQ(c.expected, std::u16string(out, static_cast<size_t>(n)));
        EXPECT_EQ(0, out[n]);
    }
}

TEST(HostWideText, FormattedTextIsTakenAsUtf16ByTheNextCall)
{
    char16_t inner[32];
    ASSERT_EQ(4, u_format_wide(inner, 32, "%d\u00b0", 21));  // the code and three units
    EXPECT_TRUE(u_text_is_wide(inner));
    EXPECT_TRUE(u_format_has_wide_text("%s", inner));
    char16_t outer[32];
    const int n = u_format_wide(outer, 32, "t=%s", inner);
    EXPECT_EQ(marked(u"t=21\u00b0"), formatted(outer, n));
}
