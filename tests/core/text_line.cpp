// Reading lines of LF and CR LF text: the bounded reader of files, the cut reader, the reader that
// keeps the line feed within a byte limit, skipping a line with a stop request, and the whole-text CR
// LF fold.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/hooks.h"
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

// Every line of a file as it stands, without its line end: CR LF and LF alike, a CR elsewhere kept, a
// zero byte a character like any other, a last line without its line feed still a line.
TEST(TextLine, TheBoundedReaderGivesEachLineWithoutItsLineEnd)
{
    Stream s(std::string("abcdef\r\nxy\rz\n\na\0b\n\r", 19));
    u_line_reader_t r;
    u_line_begin(&r, s.f, 100);
    const struct {
        std::string text;
        bool ended;
    } expected[] = {{"abcdef", true}, {"xy\rz", true}, {"", true}, {std::string("a\0b", 3), true}, {"\r", false}};
    for (const auto &e : expected) {
        ASSERT_EQ(u_line_next(&r), U_NEXT_LINE) << r.number;
        EXPECT_EQ(r.text, e.text) << r.number;
        EXPECT_EQ(r.ended, e.ended) << r.number;
    }
    EXPECT_EQ(r.number, 5);
    EXPECT_EQ(u_line_next(&r), U_NEXT_END);
    EXPECT_EQ(r.number, 5) << "the end is no line";
}

// A UTF-8 byte-order mark before the first line (files edited on other systems carry one) is
// dropped and does not count toward the longest line; one later in the file, bytes that only begin
// like one, and a mark before a reader started on from a later line stay in the text.
TEST(TextLine, TheBoundedReaderDropsAByteOrderMarkBeforeTheFirstLine)
{
    const std::string mark = "\xEF\xBB\xBF";
    const struct {
        std::string text;
        int32_t start;   // the line the reader starts on
        std::vector<std::string> lines;
    } cases[] = {
        {mark + "5 1000\n", 0, {"5 1000"}},
        {mark + "abcdefg\n", 0, {"abcdefg"}},       // seven characters and the line feed: the longest
        {mark + "\r\nx\n", 0, {"", "x"}},
        {mark, 0, {}},
        {mark + mark + "a\n", 0, {mark + "a"}},     // only the first is a mark
        {"a\n" + mark + "b\n", 0, {"a", mark + "b"}},
        {"\xEF\xBB" "a\n", 0, {"\xEF\xBB" "a"}},
        {"\xEF" "\n", 0, {"\xEF"}},
        {"\xEF\xBB", 0, {"\xEF\xBB"}},
        {mark + "a\n", 3, {mark + "a"}},
    };
    for (const auto &c : cases) {
        Stream s(c.text);
        u_line_reader_t r;
        u_line_begin(&r, s.f, 8);
        r.number = c.start;
        std::vector<std::string> lines;
        u_line_next_t got;
        while ((got = u_line_next(&r)) == U_NEXT_LINE)
            lines.push_back(r.text);
        EXPECT_EQ(got, U_NEXT_END) << c.text;
        EXPECT_EQ(lines, c.lines) << c.text;
    }
    // The mark does not count toward the longest; a line one longer is still refused.
    Stream s(mark + "abcdefgh\n");
    u_line_reader_t r;
    u_line_begin(&r, s.f, 8);
    EXPECT_EQ(u_line_next(&r), U_NEXT_TOO_LONG);
}

// The longest line counts its line feed (a CR LF as one); a longer line is refused as soon as its
// first character past the longest is read, naming its number, and nothing more of it is read.
TEST(TextLine, TheBoundedReaderRefusesALongerLineWhereItPassesTheLongest)
{
    const struct {
        std::string text;
        std::vector<u_line_next_t> results;
        long position;  // where the stream stands after them
    } cases[] = {
        {"abc\n", {U_NEXT_LINE, U_NEXT_END}, 4},
        {"abc\r\n", {U_NEXT_LINE, U_NEXT_END}, 5},
        {"abcd", {U_NEXT_LINE, U_NEXT_END}, 4},          // the last line has no line feed to count
        {"abcd\n", {U_NEXT_TOO_LONG}, 5},
        {"ab\nabcdefgh\nx\n", {U_NEXT_LINE, U_NEXT_TOO_LONG}, 8},
        {std::string(1 << 20, '\0'), {U_NEXT_TOO_LONG}, 5},
    };
    for (const auto &c : cases) {
        Stream s(c.text);
        u_line_reader_t r;
        u_line_begin(&r, s.f, 4);
        for (size_t i = 0; i < c.results.size(); ++i)
            EXPECT_EQ(u_line_next(&r), c.results[i]) << c.text.substr(0, 20) << " read " << i;
        EXPECT_EQ(std::ftell(s.f), c.position) << c.text.substr(0, 20);
        if (c.results.back() == U_NEXT_TOO_LONG) {
            EXPECT_EQ(r.number, int32_t(c.results.size())) << "the refused line is counted";
            EXPECT_EQ(r.text, "");
            EXPECT_LE(r.text.capacity(), size_t(64)) << "the line was kept";
        }
    }
}

// The user's stop is asked before the first line and after every 64 KiB: a file of countless short
// lines (an endless device) ends there.
TEST(TextLine, TheBoundedReaderAsksTheUsersStopFirstAndEvery64KiB)
{
    static int asked = 0;
    static int stop_at = 0;
    const u_abort_fn saved = u_abort_hook;
    u_abort_hook = [](void *) { return ++asked >= stop_at ? 1 : 0; };
    std::string lines;
    while (lines.size() < 300 * 1024)
        lines += "short line\n";
    for (int stop : {1, 3}) {
        asked = 0;
        stop_at = stop;
        Stream s(lines);
        u_line_reader_t r;
        u_line_begin(&r, s.f, 100);
        u_line_next_t got;
        while ((got = u_line_next(&r)) == U_NEXT_LINE) {
        }
        EXPECT_EQ(got, U_NEXT_STOPPED) << stop;
        EXPECT_EQ(asked, stop);
        const long read = std::ftell(s.f);
        EXPECT_GE(read, long(stop - 1) * 64 * 1024) << stop;
        EXPECT_LT(read, long(stop - 1) * 64 * 1024 + 100) << stop;
    }
    u_abort_hook = saved;
}

// With a stop question, a stream whose writer is silent (a pipe, a FIFO, a terminal) is waited on and
// the question asked between the waits, also after a CR that may be half of a CR LF; what the stream
// holds is read without a question.
TEST(TextLine, AWaitOnASilentWriterEndsWhenTheStopSaysSo)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    FILE *in = fdopen(fds[0], "r");
    ASSERT_NE(in, nullptr);
    static int asked = 0;
    auto stop = [](void *) { return ++asked % 3 == 0; };
    char buf[16];
    size_t length = 0;
    ASSERT_EQ(write(fds[1], "ab\r\ncd", 6), 6);
    EXPECT_EQ(u_read_line_lf(in, buf, sizeof buf, &length, stop, nullptr), U_LINE_READ);
    EXPECT_STREQ(buf, "ab\n");
    EXPECT_EQ(asked, 0) << "what was there needed no wait";
    EXPECT_EQ(u_read_line_lf(in, buf, sizeof buf, &length, stop, nullptr), U_LINE_STOPPED);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(length, 0u);
    ASSERT_EQ(write(fds[1], "e\r", 2), 2);
    EXPECT_EQ(u_read_line_lf(in, buf, sizeof buf, &length, stop, nullptr), U_LINE_STOPPED);
    EXPECT_EQ(asked, 6);
    ASSERT_EQ(write(fds[1], "\nf\n", 3), 3);
    EXPECT_EQ(u_read_line_lf(in, buf, sizeof buf, &length, stop, nullptr), U_LINE_READ);
    EXPECT_STREQ(buf, "\n") << "the LF after the CR the stop cut off";
    close(fds[1]);
    EXPECT_EQ(u_read_line_lf(in, buf, sizeof buf, &length, stop, nullptr), U_LINE_READ);
    EXPECT_STREQ(buf, "f\n");
    EXPECT_EQ(u_read_line_lf(in, buf, sizeof buf, &length, stop, nullptr), U_LINE_END);
    EXPECT_EQ(asked, 6) << "a writer gone is the end, no wait";
    std::fclose(in);
}

// The bounded reader of files waits on a FIFO whose writer falls silent only until the user's stop.
TEST(TextLine, TheBoundedReaderWaitsOnASilentWriterUntilTheUsersStop)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    FILE *in = fdopen(fds[0], "r");
    ASSERT_NE(in, nullptr);
    static int asked = 0;
    const u_abort_fn saved = u_abort_hook;
    u_abort_hook = [](void *) { return ++asked >= 4 ? 1 : 0; };
    ASSERT_EQ(write(fds[1], "one\ntw", 7), 7);
    u_line_reader_t r;
    u_line_begin(&r, in, 100);
    EXPECT_EQ(u_line_next(&r), U_NEXT_LINE);
    EXPECT_EQ(r.text, "one");
    EXPECT_EQ(asked, 1) << "the first line asks";
    EXPECT_EQ(u_line_next(&r), U_NEXT_STOPPED);
    EXPECT_EQ(asked, 4);
    u_abort_hook = saved;
    close(fds[1]);
    std::fclose(in);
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

    // The rest of an over-long line that a silent writer keeps back is skipped until the stop.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    FILE *in = fdopen(fds[0], "r");
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(write(fds[1], "abc", 3), 3);
    asked = 0;
    u_skip_line(in, [](void *arg) { return ++*static_cast<int *>(arg) > 5; }, &asked);
    EXPECT_GT(asked, 5) << "the skip ended on the stop, not on a line end";
    ASSERT_EQ(write(fds[1], "de\nnext\n", 8), 8);
    close(fds[1]);
    ASSERT_TRUE(u_read_line(in, buf, sizeof buf));
    EXPECT_STREQ(buf, "de") << "what came after the stop is read as it comes";
    std::fclose(in);
}

TEST(TextLine, AWholeTextReadsAsLfText)
{
    std::string text = "a\r\nb\rc\r\n\r";
    u_drop_cr_before_lf(text);
    EXPECT_EQ(text, "a\nb\rc\n\r");
}

}  // namespace
