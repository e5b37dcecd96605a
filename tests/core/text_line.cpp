// Reading lines of LF and CR LF text: the cut reader, the whole-line reader, the reader that keeps
// the line feed within a byte limit, the counting reader, skipping a line with a stop request, and
// the whole-text CR LF fold.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/text_line.h"

namespace {

// A stream over a text (a memory file).
struct Stream {
    std::string text;
    FILE *f;
    explicit Stream(std::string t) : text(std::move(t)) { f = fmemopen(text.data(), text.size(), "r"); }
    ~Stream() { std::fclose(f); }
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;
};

std::vector<std::string> lf_lines(const std::string &text, size_t size)
{
    Stream s(text);
    std::vector<std::string> out;
    std::vector<char> buf(size);
    size_t length = 0;
    while (u_read_line_lf(s.f, buf.data(), size, &length) == U_LINE_READ)
        out.emplace_back(buf.data(), length);
    return out;
}

TEST(TextLine, TheCutReaderDropsTheLineEndAndTheRestOfALongLine)
{
    Stream s("ab\r\ncdefgh\nlast");
    char buf[5];
    bool too_long = false;
    ASSERT_TRUE(u_read_line(s.f, buf, sizeof buf, &too_long));
    EXPECT_STREQ(buf, "ab");
    EXPECT_FALSE(too_long);
    ASSERT_TRUE(u_read_line(s.f, buf, sizeof buf, &too_long));
    EXPECT_STREQ(buf, "cdef");
    EXPECT_TRUE(too_long);
    ASSERT_TRUE(u_read_line(s.f, buf, sizeof buf, &too_long));
    EXPECT_STREQ(buf, "last");
    EXPECT_FALSE(u_read_line(s.f, buf, sizeof buf));
}

TEST(TextLine, TheLineFeedIsKeptAndACrBeforeItDropped)
{
    struct Case {
        const char *text;
        size_t size;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\nb\n", 16, {"a\n", "b\n"}},
        {"a\rb\n", 16, {"a\rb\n"}},           // a CR inside a line stays
        {"a\r\r\n", 16, {"a\r\n"}},           // only the CR before the LF goes
        {"end\r", 16, {"end\r"}},             // a CR at the end of input stays
        {"no end", 16, {"no end"}},
        {"abcdef\n", 4, {"abc", "def", "\n"}},  // the rest of a long line stays for the next read
        {"ab\r\n", 4, {"ab\n"}},              // a CR LF in the last place still reads as one LF
        {"", 16, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(lf_lines(c.text, c.size), c.lines) << c.text;
    // A zero byte inside a line is stored and counted.
    EXPECT_EQ(lf_lines(std::string("a\0b\n", 4), 16), std::vector<std::string>{std::string("a\0b\n", 4)});
}

TEST(TextLine, TheCountingReaderCountsWhatItDoesNotKeep)
{
    Stream s("abcdef\r\nxy\rz\n\r");
    std::string line;
    size_t length = 0;
    ASSERT_TRUE(u_read_line_counted(s.f, &line, 3, &length));
    EXPECT_EQ(line, "abc");
    EXPECT_EQ(length, 7u);
    ASSERT_TRUE(u_read_line_counted(s.f, &line, 100, &length));
    EXPECT_EQ(line, "xy\rz\n");
    EXPECT_EQ(length, 5u);
    ASSERT_TRUE(u_read_line_counted(s.f, &line, 100, &length));
    EXPECT_EQ(line, "\r");
    EXPECT_FALSE(u_read_line_counted(s.f, &line, 100, &length));
    EXPECT_EQ(length, 0u);
}

TEST(TextLine, SkippingStopsAtTheLineFeedOrWhenAsked)
{
    Stream s("rest of line\nnext\nmore text\n");
    u_skip_line(s.f);
    char buf[16];
    ASSERT_TRUE(u_read_line(s.f, buf, sizeof buf));
    EXPECT_STREQ(buf, "next");
    int asked = 0;
    u_skip_line(s.f, [](void *arg) { return ++*static_cast<int *>(arg) > 3; }, &asked);
    EXPECT_EQ(asked, 4);
    ASSERT_TRUE(u_read_line(s.f, buf, sizeof buf));
    EXPECT_STREQ(buf, "e text") << "three characters were skipped before the stop";
}

TEST(TextLine, AWholeTextReadsAsLfText)
{
    std::string text = "a\r\nb\rc\r\n\r";
    u_drop_cr_before_lf(text);
    EXPECT_EQ(text, "a\nb\rc\n\r");
}

}  // namespace
