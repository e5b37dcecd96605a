// The lexer: tokens of lines, command prefixes, numbers, strings and its messages.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "basic/compile_error.h"
#include "basic/keywords.h"
#include "basic/lexer.h"
#include "parser_fixture.h"

namespace {

// A token written as the test tables expect it.
std::string describe(int t, const ParseValue &v)
{
    // The token decides which member of v is read: number, integer, text or keyword. The other
    // tokens are described without looking at v.
    switch (t) {
    case 0: return "END";
    case '\n': return "NL";
    case TK_NUMBER: {
        char buf[64];
        // Seventeen significant digits are enough to tell any two doubles apart, so a value that
        // is off in its last bit shows up in the text.
        snprintf(buf, sizeof buf, "NUM(%.17g)", v.number);
        return buf;
    }
    case TK_HEXNUM: return "HEX(" + std::to_string(v.integer) + ")";
    case TK_ID: return std::string("ID(") + v.text + ")";
    case TK_INTID: return std::string("INTID(") + v.text + ")";
    case TK_STRID: return std::string("STRID(") + v.text + ")";
    case TK_LABEL: return std::string("LABEL(") + v.text + ")";
    case TK_STRING: return std::string("STR(") + v.text + ")";
    case TK_BANG: return "BANG";
    case TK_TABLINE: return "TABLINE";
    case TK_FUNC: return std::string("FUNC(") + v.keyword->name + ")";
    // The operator classes print alike, by the name in their table row. That is why MOD in a line
    // is expected as OP(mod), and why a wrong class among these five would not show here.
    case TK_ADDOP: case TK_MULOP: case TK_POWOP: case TK_RELOP: case TK_LOGOP:
        return std::string("OP(") + v.keyword->name + ")";
    case TK_PRINT: return "PRINT";
    case TK_LOAD: return "LOAD";
    case TK_LOADSUB: return "LOADSUB";
    case TK_CONTINUE: return "CONTINUE";
    case TK_HELP: return "HELP";
    case TK_QUIT: return "QUIT";
    case TK_EDIT: return "EDIT";
    case TK_LIST: return "LIST";
    case TK_RUN: return "RUN";
    case TK_STEP: return "STEP";
    case TK_DEL: return "DEL";
    case TK_INST: return "INST";
    case TK_RAMP: return "RAMP";
    case TK_FOR: return "FOR";
    case TK_TO: return "TO";
    case TK_NOT: return "NOT";
    case TK_OPTION: return "OPTION";
    case TK_IN: return "IN";
    case TK_REM: return "REM";
    case TK_ELSE: return "ELSE";
    default:
        // Printable ASCII is shown as itself in quotes; other tokens without a case show their
        // number, as TOKEN(1) for the byte 0x01.
        if (t >= 32 && t < 127)
            return std::string("'") + static_cast<char>(t) + "'";
        return "TOKEN(" + std::to_string(t) + ")";
    }
}

class Lexer : public ParserFixture {
protected:
    std::string tokens(const std::string &text)
    {
        set_line(text);
        std::string out;
        // The bound of 40 tokens ends the test even if the lexer never returns 0; such a result
        // would lack the closing END and fail the comparison.
        for (int i = 0; i < 40; ++i) {
            ParseValue v{};
            int t = Lex(&v);
            // The description copies the text, so it has to be made before the string is freed
            // below. Names and strings belong to the caller of Lex, whereas functions and
            // operators point to table entries and are not freed.
            std::string d = describe(t, v);
            if (t == TK_ID || t == TK_INTID || t == TK_STRID || t == TK_LABEL || t == TK_STRING)
                FreeString(v.text);
            out += (out.empty() ? "" : " ") + d;
            if (t == 0)
                break;
        }
        return out;
    }
};

// Keywords match in small letters or all in capitals, but a mixed spelling is a name: PRINT is the
// keyword and Print gives ID(Print). Names keep their case, so ABC and abc stay different.
TEST_F(Lexer, TokensOfLines)
{
    // In 0xg no hex digit follows the x, so the number ends at 0 and xg starts a name. 0XfFfFfFfF
    // fills 32 bits and reads as -1. A leading tab gives TABLINE only before a statement, not
    // before a line number or an empty rest. Doubled quotes and backslashes stay in the string as
    // typed.
    const struct {
        const char *line;
        const char *tokens;
    } cases[] = {
        {"PRINT x", "PRINT ID(x) NL END"},
        {"x = Print", "ID(x) '=' ID(Print) NL END"},
        {"ABC abc", "ID(ABC) ID(abc) NL END"},
        {"a$ b% c: d.e", "STRID(a$) INTID(b%) LABEL(c) ID(d.e) NL END"},
        {"x = 0x1F", "ID(x) '=' HEX(31) NL END"},
        {"x = 0xg", "ID(x) '=' NUM(0) ID(xg) NL END"},
        {"x = 0XfFfFfFfF", "ID(x) '=' HEX(-1) NL END"},
        {"? 1.5", "PRINT NUM(1.5) NL END"},
        {"a<=b<>c<d>=e>f", "ID(a) OP(<=) ID(b) OP(<>) ID(c) OP(<) ID(d) OP(>=) ID(e) OP(>) ID(f) NL END"},
        {"a+b-c*d/e^f&g", "ID(a) OP(+) ID(b) OP(-) ID(c) OP(*) ID(d) OP(/) ID(e) OP(^) ID(f) OP(&) ID(g) NL END"},
        {"a and b OR c div d MOD e", "ID(a) OP(and) ID(b) OP(or) ID(c) OP(div) ID(d) OP(mod) ID(e) NL END"},
        {"x = sin(y)", "ID(x) '=' FUNC(sin) '(' ID(y) ')' NL END"},
        {"x = chr$(65) ! note", "ID(x) '=' FUNC(chr$) '(' NUM(65) ')' BANG ID(note) NL END"},
        {"(),;=@[]%$|", "'(' ')' ',' ';' '=' '@' '[' ']' '%' '$' '|' NL END"},
        {"\tprint 1", "TABLINE PRINT NUM(1) NL END"},
        {"\t 10 print", "NUM(10) PRINT NL END"},
        {"\t", "NL END"},
        {"x = 'it''s' + \"a\\\"b\"", "ID(x) '=' STR(it''s) OP(+) STR(a\\\"b) NL END"},
        {"for i = 1 to 2 step 3", "FOR ID(i) '=' NUM(1) TO NUM(2) STEP NUM(3) NL END"},
        {"del inst ramp 3", "DEL INST RAMP NUM(3) NL END"},
        {"x = del", "ID(x) '=' DEL NL END"},
        {"10 print", "NUM(10) PRINT NL END"},
        {"10 option", "NUM(10) ID(option) NL END"},
        {"else: x", "ELSE ID(x) NL END"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tokens(c.line), c.tokens) << c.line;
    EXPECT_EQ(take_output(), "");
}

TEST_F(Lexer, CommandsByUniquePrefixOnlyAsFirstWord)
{
    // An exact name wins over a longer one, so load is not ambiguous with loadsub, while loads can
    // only be loadsub. A command word that starts an assignment, as in list = 3 or list(1, 2) = 3,
    // stays a name, and so does one that is not the first word.
    const struct {
        const char *line;
        const char *tokens;
    } cases[] = {
        {"load", "LOAD NL END"},
        {"loads", "LOADSUB NL END"},
        {"loadsub", "LOADSUB NL END"},
        {"c", "CONTINUE NL END"},
        {"cont 3", "CONTINUE NUM(3) NL END"},
        {"h", "HELP NL END"},
        {"q", "QUIT NL END"},
        {"exit", "QUIT NL END"},
        {"v", "EDIT NL END"},
        {"edit", "EDIT NL END"},
        {"LIST", "LIST NL END"},
        {"ru", "RUN NL END"},
        {"op \"x\"", "OPTION STR(x) NL END"},
        {"i", "IN NL END"},
        {"list = 3", "ID(list) '=' NUM(3) NL END"},
        {"list(1, 2) = 3", "ID(list) '(' NUM(1) ',' NUM(2) ')' '=' NUM(3) NL END"},
        {"list1 = 3", "ID(list1) '=' NUM(3) NL END"},
        {"List", "ID(List) NL END"},
        {"x = list", "ID(x) '=' ID(list) NL END"},
        {"rem", "REM NL END"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tokens(c.line), c.tokens) << c.line;
    EXPECT_EQ(take_output(), "");
}

TEST_F(Lexer, AmbiguousCommandsEndTheLine)
{
    // Each of these fits more than one command, as e fits both edit and exit. Lex then returns 0
    // at once, so the 10 after the word is never seen as a token.
    for (const char *word : {"l", "lo", "e", "r", "s", "d"}) {
        EXPECT_EQ(tokens(std::string(word) + " 10"), "END") << word;
        EXPECT_EQ(bic->errorFlag, 1u) << word;
        // At the terminal the caret line starts under the prompt "Tinkra> ".
        std::string dashes(8 + std::string(word).size() - 1, '-');
        // The caret stands under the word's last letter: for lo, 8 + 2 - 1 = 9 dashes, which is
        // the prompt and the l.
        EXPECT_EQ(take_output(), dashes + "^--- '" + word + "' is an ambiguous command name.\n") << word;
    }
}

TEST_F(Lexer, AnAmbiguousCommandIsReportedOnce)
{
    // The parse fails with 1, yet the lexer's message stands alone, with no second "parse error"
    // for the same line.
    EXPECT_EQ(parse("s 10"), 1);
    EXPECT_EQ(take_output(), "--------^--- 's' is an ambiguous command name.\n");
    EXPECT_EQ(bic->errorFlag, 1u);
    EXPECT_EQ(parse("x = = 1"), 0);  // the next line reports its own errors
    // Twelve dashes are the 8 columns of the prompt and the 4 characters before the second '='.
    EXPECT_EQ(take_output(), "------------^--- parse error\n");
}

TEST_F(Lexer, TraceWithOptionL)
{
    bic->options['L'] = 1;
    // The trace goes to stderr and not to the output that take_output() collects, so it needs a
    // capture of its own.
    testing::internal::CaptureStderr();
    tokens("print abc");
    // Only the two words leave a trace: a keyword with its token number, a name with ID. The line
    // feed and the end, which tokens() also fetches, add nothing.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Searching keywords\nlex returns print: " + std::to_string(TK_PRINT) +
                  "\nSearching keywords\nlex returns abc: ID\n");
}

TEST_F(Lexer, InvalidCharactersAreReportedUnderTheirColumn)
{
    // Away from the terminal the message repeats the source line first, and the dashes count from
    // its first column without the width of the prompt.
    bic->interactive = 0;
    // An invalid character is reported and still returned as a token, so the rest of the line is
    // lexed as usual.
    EXPECT_EQ(tokens("x = a # b"), "ID(x) '=' ID(a) '#' ID(b) NL END");
    EXPECT_EQ(take_output(), "x = a # b\n------^--- Invalid character '#'.\n");
    EXPECT_EQ(tokens("x\x01y"), "ID(x) TOKEN(1) ID(y) NL END");
    EXPECT_EQ(take_output(), "x\x01y\n-^--- Invalid character o1.\n");
    // Unprintable bytes are reported in octal, 233 being 3 * 64 + 5 * 8 + 1 and so o351. The token
    // is 233 and not a negative number, so the byte is taken as unsigned.
    EXPECT_EQ(tokens("\xe9"), "TOKEN(233) NL END");
    EXPECT_EQ(take_output(), "\xe9\n^--- Invalid character o351.\n");
    for (const char c : std::string(":\\`{}~")) {
        tokens(std::string("a ") + c);
        EXPECT_EQ(take_output(), std::string("a ") + c + "\n--^--- Invalid character '" + c + "'.\n");
    }
}

TEST(ConvertNumber, ExactValues)
{
    // This test has no fixture, so a zeroed context stands in for the global one and the old
    // pointer is put back at the end. The checks are EXPECT and not ASSERT, which would return
    // before that.
    BIC context{};
    BIC *saved = bic;
    bic = &context;
    // The exponent limit applies to the first significant digit and not to the written exponent:
    // .1E39 has 39 - 1 = 38 and passes. A zero has no such digit, so 0e99 is simply 0.
    const struct {
        const char *text;
        double value;
    } cases[] = {
        {"15e-1", 1.5},
        {"1.5", 1.5},
        {"-2.25", -2.25},
        {"+7", 7.0},
        {"000123", 123.0},
        {"0.1", 0.1},
        {".5", 0.5},
        {"3.14159265", 3.14159265},
        {"123456789012345678", 123456789012345678.0},
        {"1e38", 1e38},
        {".1E39", 1e38},
        {"9.9e37", 9.9e37},
        {"1e-39", 1e-39},
        {"0.0000", 0.0},
        {"0e99", 0.0},
        {"2.5e+3", 2500.0},
    };
    // EXPECT_EQ allows no rounding difference, so each result must be the very double the compiler
    // makes of the literal.
    for (const auto &c : cases)
        EXPECT_EQ(ConvertNumber(c.text), c.value) << c.text;
    bic = saved;
}

TEST(Tenpower, Powers)
{
    BIC context{};
    BIC *saved = bic;
    bic = &context;
    EXPECT_EQ(Tenpower(0), 1.0);
    EXPECT_EQ(Tenpower(1), 10.0);
    EXPECT_EQ(Tenpower(5), 1e5);
    // 1e22 is the largest power of ten that a double holds exactly. Negative powers have no exact
    // form, so the check below allows a few units in the last place.
    EXPECT_EQ(Tenpower(22), 1e22);
    EXPECT_DOUBLE_EQ(Tenpower(-3), 1e-3);
    bic = saved;
}

TEST_F(Lexer, NumberLimits)
{
    // The message gives the exponent of the first significant digit: 12345e36 has 36 + 4 = 40, and
    // 0.001e-38 has -38 - 3 = -41.
    const struct {
        const char *text;
        const char *message;
    } cases[] = {
        {"1E39", "Error: Exponent too large: 39\n"},
        {"12345e36", "Error: Exponent too large: 40\n"},
        {"1e-40", "Error: Exponent too small: -40\n"},
        {"0.001e-38", "Error: Exponent too small: -41\n"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ConvertNumber(c.text), 0.0) << c.text;
        EXPECT_EQ(take_output(), c.message) << c.text;
    }
    // A number that is too large becomes 0 and is skipped whole, so the + 1 behind it is still
    // lexed.
    EXPECT_EQ(tokens("x = " + std::string(199, '1') + " + 1"), "ID(x) '=' NUM(0) OP(+) NUM(1) NL END");
    EXPECT_EQ(take_output(), "Error: Number too large.\n");
    EXPECT_EQ(tokens("x = 0x123456789"), "ID(x) '=' HEX(0) NL END");
    EXPECT_EQ(take_output(), "Error: Number too large.\n");
    EXPECT_EQ(bic->errorFlag, 0u);  // number limits do not flag the line
}

TEST_F(Lexer, ScanNumberKeepsAMinusAndLeavesAWordAfterIt)
{
    // ScanNumber takes the sign as part of the number, where Lex returns it as an operator of its
    // own. It stops at the comma without passing it, so the test steps over it by hand.
    set_line("-12.5e1,+3 2else");
    ParseValue v{};
    EXPECT_EQ(ScanNumber(&v), TK_NUMBER);
    EXPECT_EQ(v.number, -125.0);
    EXPECT_EQ(*bic->lexPos, ',');
    ++bic->lexPos;
    EXPECT_EQ(ScanNumber(&v), TK_NUMBER);
    EXPECT_EQ(v.number, 3.0);
    // An e with no digits after it is no exponent, so the number ends at 2 and else is read as the
    // keyword.
    EXPECT_EQ(tokens("x = 2else"), "ID(x) '=' NUM(2) ELSE NL END");
}

TEST_F(Lexer, StringLimits)
{
    std::string long_text(256, 'a');
    tokens("x = \"" + long_text + "\"");
    // rfind from position 0 tests only how the output begins, so further messages about the rest
    // of the line do not matter.
    EXPECT_EQ(take_output().rfind("Error: String too long.\nError: String not terminated.\n", 0), 0u);
    // Exactly 255 characters fit.
    EXPECT_EQ(tokens("\"" + std::string(255, 'b') + "\""), "STR(" + std::string(255, 'b') + ") NL END");
    EXPECT_EQ(take_output(), "");
    // The string runs on through the line feed, which is why no NL token comes before END.
    EXPECT_EQ(tokens("x = \"open"), "ID(x) '=' STR(open\n) END");
    EXPECT_EQ(take_output(), "Error: String not terminated.\n");
}

TEST_F(Lexer, CookedUnquotedScanForInput)
{
    set_line("ab\\tc\\101\\0x, \"q\"\"r\", last");
    bic->internLiterals = 0;
    ParseValue v{};
    // A delimiter of 0 means unquoted text, which ends at the comma and consumes it. The second
    // argument turns escapes into characters: \t becomes a tab and \101, octal for 65, an A, while
    // \0 is dropped with a message.
    EXPECT_EQ(ScanString(0, 1, &v), TK_STRING);
    EXPECT_STREQ(v.text, "ab\tcAx");
    EXPECT_EQ(v.text, bic->literal);  // not interned
    EXPECT_EQ(take_output(), "Error: \\0 ignored.\n");
    while (*bic->lexPos == ' ')
        ++bic->lexPos;
    // Here a doubled quote becomes one, unlike in Lex. A quoted scan stops right behind its
    // closing quote, so the comma and the blank after it are passed by hand below.
    EXPECT_EQ(ScanString('"', 1, &v), TK_STRING);
    EXPECT_STREQ(v.text, "q\"r");
    ++bic->lexPos;  // the comma
    ++bic->lexPos;
    EXPECT_EQ(ScanString(0, 1, &v), TK_STRING);
    EXPECT_STREQ(v.text, "last");
    EXPECT_EQ(*bic->lexPos, '\0');  // the line feed was the delimiter
}

TEST(LexerHelpers, LineShapes)
{
    // The tab must be the very first character, and the first nonblank after it must exist and not
    // be a digit.
    EXPECT_TRUE(IsAutoNumberLine("\tx = 1\n"));
    EXPECT_TRUE(IsAutoNumberLine("\t \f\rprint\n"));
    EXPECT_FALSE(IsAutoNumberLine("\t10 x = 1\n"));
    EXPECT_FALSE(IsAutoNumberLine("\t  \n"));
    EXPECT_FALSE(IsAutoNumberLine(" \tx\n"));
    EXPECT_STREQ(SkipLineNumber("  120\t x = 1"), "x = 1");
    EXPECT_STREQ(SkipLineNumber("x"), "x");
    // The shape is a plain name, an optional bracketed list and then '='. A bracket inside a
    // string does not close the list, and an '=' inside an unclosed list does not count.
    EXPECT_TRUE(LooksLikeAssignment("  list = 3"));
    EXPECT_TRUE(LooksLikeAssignment("a(i, \")\") = 3"));
    EXPECT_TRUE(LooksLikeAssignment("run (b[2]) = 1"));
    EXPECT_FALSE(LooksLikeAssignment("list 10-20"));
    EXPECT_FALSE(LooksLikeAssignment("a$ = 1"));
    EXPECT_FALSE(LooksLikeAssignment("1 = 1"));
    EXPECT_FALSE(LooksLikeAssignment("a(1 = 1"));
}

TEST_F(Lexer, StatementIndentColumns)
{
    // The width is measured behind the line number, a tab counting to the next multiple of 8: a
    // tab and four blanks give 8 + 4 = 12. A single blank after the number counts as 8, like a
    // tab, but four blanks count as 4.
    const struct {
        const char *line;
        int32_t indent;
    } cases[] = {
        {"10 x = 1", 8},
        {"10\tx = 1", 8},
        {"10    x = 1", 4},
        {"10            x = 1", 12},
        {"10\t    x = 1", 12},
        {"10\t\tx = 1", 16},
        {"10x = 1", 0},
        {"\tx = 1", 8},
        {"\t\t  x = 1", 18},
    };
    for (const auto &c : cases) {
        set_line(c.line);
        SkipRestOfLine();  // the lexer at the end of the line, as when a line is stored
        EXPECT_EQ(StatementIndent(), c.indent) << c.line;
    }
}

TEST_F(Lexer, RestOfLineAndColumn)
{
    set_line("x = 1 ! note");
    ParseValue v{};
    while (Lex(&v) != TK_BANG) {
    }
    // The column is that of the next unread character: the '!' stands at 6, counted from 0, so 7
    // follows it.
    EXPECT_EQ(LexColumn(), 7);
    SkipRestOfLine();
    // The line feed has been cut from the line, so Lex goes straight to the end without returning
    // it first.
    EXPECT_STREQ(bic->line, "x = 1 ! note");
    EXPECT_EQ(Lex(&v), 0);
    EXPECT_EQ(Lex(&v), 0);  // the end stays the end
}

}  // namespace
