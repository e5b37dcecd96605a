// The keyword table and the tokenizer's readers: words, keywords, item classes, bounded numbers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "config/sb_keywords.h"
#include "config/sb_token.h"
#include "core/err.h"
#include "support/scratch.h"

namespace {

// Each name must compare strictly less than its right neighbour, so the loop catches a misplaced
// name and a repeated one, for which strcmp gives 0.
TEST(Keywords, TableIsSortedAndEveryNameIsFound)
{
    for (int i = 1; i < sb_keyword_count; ++i)
        EXPECT_LT(std::strcmp(sb_keywords[i - 1].name, sb_keywords[i].name), 0) << sb_keywords[i].name;
    for (int i = 0; i < sb_keyword_count; ++i) {
        EXPECT_EQ(sb_keywords[i].id, sb_find_keyword(sb_keywords[i].name)) << sb_keywords[i].name;
        // sb_getToken returns keyword ids and the SB_TOK_ outcomes through the same int32_t, so an
        // id equal to one of these would be taken for an end of line or an error.
        for (int32_t reserved : std::initializer_list<int32_t>{11, 43, SB_TOK_EOF, SB_TOK_EOL, SB_TOK_ERROR, SB_TOK_UNKNOWN})
            EXPECT_NE(reserved, sb_keywords[i].id) << sb_keywords[i].name;
    }
    EXPECT_EQ(KW_CONFIG, sb_find_keyword("configuration"));
    // Two spellings give one id, so a caller holding the id cannot tell which was written.
    EXPECT_EQ(KW_BORELXRGP, sb_find_keyword("borelvove"));
    EXPECT_EQ(KW_BORELXRGP, sb_find_keyword("borelxrgp"));
    EXPECT_EQ(KW_VOVE, sb_find_keyword("vove"));
    EXPECT_EQ(-1, sb_find_keyword("foo"));
    EXPECT_EQ(-1, sb_find_keyword(""));
}

class Tokens : public ::testing::Test {
protected:
    // The stream points into text_, not at the argument, so it stays valid after a temporary
    // argument is gone, but the next call overwrites what an earlier stream reads.
    sb_stream_t stream(const char *text)
    {
        text_ = text;
        return sb_stream_t{text_.data(), text_.size(), 0, nullptr};
    }
    // sb_readString hands over a malloc'd string that is freed here; null becomes "<null>" so that
    // it can be compared like a word.
    std::string word(sb_stream_t *s, int32_t *status)
    {
        char *w = sb_readString(s, status);
        std::string out = w ? w : "<null>";
        std::free(w);
        return out;
    }
    std::string text_;
    scratch::CapturePrint print;
};

TEST_F(Tokens, KeywordNumberAndCommentLeftForTheLineSkip)
{
    sb_stream_t s = stream("Unit 3 # comment\n");
    int32_t status = 0;
    EXPECT_EQ(KW_UNIT, sb_getToken(&s, &status));
    EXPECT_EQ(3, sb_readInt(&s, &status, 0, 7));
    EXPECT_EQ(0, status);
    // Peeking passes the blank after 3 but stops on the '#', leaving the comment unread.
    EXPECT_EQ(SB_ITEM_END, sb_peekItem(&s, &status));
    EXPECT_EQ('#', s.data[s.pos]);
}

TEST_F(Tokens, Words)
{
    int32_t status = 0;
    sb_stream_t s = stream("HeNe,0.6328 \"My Instrument\" [a]");
    EXPECT_EQ("HeNe,0.6328", word(&s, &status));
    EXPECT_EQ("My Instrument", word(&s, &status));
    // An opening bracket is a word by itself, while a closing one does not end a word, so "a]"
    // comes out whole.
    EXPECT_EQ("[", word(&s, &status));
    EXPECT_EQ("a]", word(&s, &status));
    EXPECT_EQ("<null>", word(&s, &status));
    EXPECT_EQ(ERR_EOF, status);

    status = 0;
    s = stream("\"open\nnext");
    EXPECT_EQ("<null>", word(&s, &status));
    // A quote still open at the line end gives no word at all; the text is not continued from the
    // next line.
    EXPECT_EQ(ERR_EOL, status);

    status = 0;
    std::string hundred(100, 'x');
    s = stream(hundred.c_str());
    // A word is cut at 81 characters and the rest stays in the stream: 100 gives 81, then 19.
    EXPECT_EQ(std::string(81, 'x'), word(&s, &status));
    EXPECT_EQ(std::string(19, 'x'), word(&s, &status));
}

TEST_F(Tokens, UnknownWordAndOutcomes)
{
    int32_t status = 0;
    sb_stream_t s = stream("Foo\n\n");
    EXPECT_EQ(SB_TOK_UNKNOWN, sb_getToken(&s, &status));
    EXPECT_EQ(ERR_SB_CALFILE_SYNTAX, status);
    EXPECT_NE(std::string::npos, print.text().find("Unrecognized token \"Foo\"\n"));
    // The syntax error is still set, so nothing is read; once it is cleared, the line end after
    // Foo comes out as its own token.
    EXPECT_EQ(SB_TOK_ERROR, sb_getToken(&s, &status));
    status = 0;
    EXPECT_EQ(SB_TOK_EOL, sb_getToken(&s, &status));
    s = stream("  ");
    EXPECT_EQ(SB_TOK_EOF, sb_getToken(&s, &status));
    EXPECT_EQ(0, status);
}

TEST_F(Tokens, ItemClasses)
{
    struct Case {
        const char *text;
        int32_t item;
    } cases[] = {{"+5", SB_ITEM_OTHER}, {"-5", SB_ITEM_NUMBER}, {".5", SB_ITEM_NUMBER}, {"7", SB_ITEM_NUMBER},
                 {"word", SB_ITEM_WORD}, {"[1,2]", SB_ITEM_LBRACKET}, {":30", SB_ITEM_COLON},
                 {"\"q\"", SB_ITEM_OTHER}, {"# c", SB_ITEM_END}, {"\r\n", SB_ITEM_END}, {"", SB_ITEM_END}};
    for (const Case &c : cases) {
        int32_t status = 0;
        sb_stream_t s = stream(c.text);
        EXPECT_EQ(c.item, sb_peekItem(&s, &status)) << c.text;
        // None of these texts starts with a blank, so a peek must leave the position at 0.
        EXPECT_EQ(0u, s.pos) << c.text;
    }
}

TEST_F(Tokens, BoundedNumbers)
{
    int32_t status = 0;
    sb_stream_t s = stream("7 8");
    EXPECT_EQ(7, sb_readInt(&s, &status, 0, 7));
    EXPECT_EQ(0, sb_readInt(&s, &status, 0, 7));
    EXPECT_EQ(ERR_SB_CALFILE_VALUE_RANGE, status);
    EXPECT_NE(std::string::npos, print.text().find("8 out of range [0,7]\n"));

    // Brackets in the message follow the flags: 2 is refused by [0,2) because the upper end is
    // open, 2.5 even by [0,2].
    struct Case {
        bool lo_closed, hi_closed;
        const char *value;
        const char *message;
    } cases[] = {{false, true, "0", "0 out of range (0,2]"},
                 {true, false, "2", "2 out of range [0,2)"},
                 {false, false, "2", "2 out of range (0,2)"},
                 {true, true, "2.5", "2.5 out of range [0,2]"}};
    for (const Case &c : cases) {
        status = 0;
        print.clear();
        s = stream(c.value);
        sb_readDouble(&s, &status, 0.0, 2.0, c.lo_closed, c.hi_closed);
        EXPECT_EQ(ERR_SB_CALFILE_VALUE_RANGE, status);
        EXPECT_NE(std::string::npos, print.text().find(c.message)) << print.text();
    }
    status = 0;
    s = stream("\n\n 1.5e1");  // line ends before a number are skipped
    EXPECT_DOUBLE_EQ(15.0, sb_readDoubleIn(&s, &status, 0, 20));

    print.clear();
    status = 0;
    s = stream("abc");
    EXPECT_EQ(0, sb_readInt(&s, &status, 0, 9));
    EXPECT_EQ(ERR_SB_CALFILE_SYNTAX, status);
    EXPECT_EQ("", print.text());  // no digits: no message
    status = 0;
    s = stream("  \n ");
    sb_readInt(&s, &status, 0, 9);
    EXPECT_EQ(ERR_EOF, status);
    status = 0;
    // This is above the int32_t maximum of 2147483647 and must be reported as out of range, not
    // wrapped to some value that fits.
    s = stream("99999999999");
    sb_readInt(&s, &status, 0, 9);
    EXPECT_EQ(ERR_SB_CALFILE_VALUE_RANGE, status);
    status = 0;
    // A NaN compares false with both bounds, so a range check could miss it; it is refused as
    // syntax.
    s = stream("nan");
    sb_readDoubleIn(&s, &status, 0, 9);
    EXPECT_EQ(ERR_SB_CALFILE_SYNTAX, status);
}

TEST_F(Tokens, SetStatusReadsNothing)
{
    // With an error already set, each reader returns its neutral value and keeps the first error,
    // so a chain of reads can be checked once at its end.
    int32_t status = ERR_EOL;
    sb_stream_t s = stream("5 word");
    EXPECT_EQ(0, sb_readInt(&s, &status, 0, 9));
    EXPECT_EQ(0.0, sb_readDoubleIn(&s, &status, 0, 9));
    EXPECT_EQ(nullptr, sb_readString(&s, &status));
    EXPECT_EQ(SB_TOK_ERROR, sb_getToken(&s, &status));
    EXPECT_EQ(SB_ITEM_OTHER, sb_peekItem(&s, &status));
    EXPECT_EQ(0u, s.pos);
    EXPECT_EQ(ERR_EOL, status);
}

}  // namespace
