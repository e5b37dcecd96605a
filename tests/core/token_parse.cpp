// Token parsers with range checks, console prompts, hex texts and text-file printing.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "core/con_prompt.h"
#include "core/hex_text.h"
#include "core/sys_text.h"
#include "core/token_parse.h"
#include "support/scratch.h"

// Token parsers, console prompts and text helpers are held to their exact results and message
// texts. A parser takes the line on its first call and null on later ones, going on after the
// previous token, so the order of calls matters. A failed number parse overwrites the value with a
// fixed one and explains itself in two lines, while a refused prompt leaves the caller's value
// alone. The prompt tests swap the process's standard input, and one its standard output, and put
// a usable stream back afterwards.
TEST(ParseInt, ReadsTokensOneAfterAnother)
{
    char line[] = " 12\t-7 +3\r\n";
    int32_t v = 0;
    char msg[256];
    EXPECT_TRUE(parse_int_token(line, " \t\r\n", "a", INT32_MIN, INT32_MAX, msg, &v));
    EXPECT_EQ(v, 12);
    EXPECT_STREQ(msg, "");
    EXPECT_TRUE(parse_int_token(nullptr, " \t\r\n", "b", -10, 10, msg, &v));
    EXPECT_EQ(v, -7);
    // Both ends of the range are allowed, so 3 to 3 accepts exactly 3, here with a plus sign.
    EXPECT_TRUE(parse_int_token(nullptr, " \t\r\n", "c", 3, 3, msg, &v));
    EXPECT_EQ(v, 3);
    // Only CR and LF are left, both delimiters, so no token is found and the earlier 3 is replaced
    // by 2147483647.
    EXPECT_FALSE(parse_int_token(nullptr, " \t\r\n", "d", 0, 1, msg, &v));
    EXPECT_EQ(v, 2147483647);
    EXPECT_STREQ(msg, "Missing number.\nExpected 'd' an integer value in the range [0,1]\n");
}

TEST(ParseInt, FaultsAndTheirTwoLines)
{
    // The second message line names only the limits that bind: a minimum of INT32_MIN or a maximum
    // of INT32_MAX is left out. An empty or null name drops the quoted part, and a long one is cut
    // to 40 characters.
    struct Case { const char *token; const char *name; int32_t min, max; const char *msg; };
    const Case cases[] = {
        {"12x", "channel ID", 1, 3,
         "Extra characters after number.\nExpected 'channel ID' an integer value in the range [1,3]\n"},
        {"-1", "n", 0, INT32_MAX, "Number out of range.\nExpected 'n' an integer value greater than or equal to 0\n"},
        {"9", "", INT32_MIN, 5, "Number out of range.\nExpected an integer value less than or equal to 5\n"},
        {"abc", nullptr, INT32_MIN, INT32_MAX, "Not a number.\nExpected an integer value\n"},
        {"1.5", "x", 0, 9, "Extra characters after number.\nExpected 'x' an integer value in the range [0,9]\n"},
        {"99999999999", "x", INT32_MIN, INT32_MAX, "Number out of range.\nExpected 'x' an integer value\n"},
        {"5", "a-very-long-quantity-name-that-goes-on-and-on-and-on", 0, 1,
         "Number out of range.\nExpected 'a-very-long-quantity-name-that-goes-on-a' an integer value in the range [0,1]\n"},
    };
    for (const Case &c : cases) {
        char line[64];
        std::strcpy(line, c.token);
        // The old text shows that a message replaces what the buffer held.
        char msg[256] = "junk";
        int32_t v = 0;
        EXPECT_FALSE(parse_int_token(line, nullptr, c.name, c.min, c.max, msg, &v)) << c.token;
        EXPECT_STREQ(msg, c.msg) << c.token;
        EXPECT_EQ(v, 2147483647);
    }
    char line[] = "1";
    EXPECT_FALSE(parse_int_token(line, nullptr, "x", 0, 9, nullptr, nullptr)) << "no place for the value";
    // The token is written afresh, so this call does not depend on what the previous one did to
    // the buffer.
    std::strcpy(line, "1");
    int32_t v = 0;
    EXPECT_TRUE(parse_int_token(line, nullptr, "x", 0, 9, nullptr, &v)) << "no message wanted";
    EXPECT_EQ(v, 1);
}

TEST(ParseInt, AStopWordFailsWithoutMessage)
{
    char line[] = "END 4";
    char msg[256];
    int32_t v = 0;
    // False with an empty message is how a caller tells the stop word from a fault. The word is
    // used up, so the next call reads 4.
    EXPECT_FALSE(parse_int_token(line, nullptr, "n", 0, 9, "END", msg, &v));
    EXPECT_STREQ(msg, "");
    EXPECT_TRUE(parse_int_token(nullptr, nullptr, "n", 0, 9, "END", msg, &v));
    EXPECT_EQ(v, 4);
}

TEST(ParseDouble, RangesAndFaults)
{
    // Infinite limits mean no limit on that side, and a failure stores HUGE_VAL. The ends are
    // included: -99 passes for -99 to 99, and 100 does not.
    struct Case { const char *token; double min, max; bool ok; double value; const char *msg; };
    const Case cases[] = {
        {"1.5e2", -HUGE_VAL, HUGE_VAL, true, 150.0, ""},
        {"-99", -99, 99, true, -99.0, ""},
        {"100", -99, 99, false, HUGE_VAL,
         "Number out of range.\nExpected 'v' a floating point value in the range [-99,99]\n"},
        {"0.5", 1, HUGE_VAL, false, HUGE_VAL,
         "Number out of range.\nExpected 'v' a floating point value greater than or equal to 1\n"},
        {"2", -HUGE_VAL, 1.5, false, HUGE_VAL,
         "Number out of range.\nExpected 'v' a floating point value less than or equal to 1.5\n"},
        {"nan", -HUGE_VAL, HUGE_VAL, false, HUGE_VAL, "Not a number.\nExpected 'v' a floating point value\n"},
        {"3.0q", -HUGE_VAL, HUGE_VAL, false, HUGE_VAL,
         "Extra characters after number.\nExpected 'v' a floating point value\n"},
    };
    for (const Case &c : cases) {
        char line[64];
        std::strcpy(line, c.token);
        char msg[256];
        double v = 0;
        EXPECT_EQ(parse_double_token(line, nullptr, "v", c.min, c.max, msg, &v), c.ok) << c.token;
        EXPECT_EQ(v, c.value) << c.token;
        EXPECT_STREQ(msg, c.msg) << c.token;
    }
}

TEST(ParseString, LengthLimitAndMessages)
{
    char line[] = "short elevenchars";
    // Ten characters and the terminator fit; "elevenchars" has eleven and is refused.
    char text[11];
    char msg[256];
    EXPECT_TRUE(parse_string_token(line, nullptr, "label", 10, msg, text));
    EXPECT_STREQ(text, "short");
    EXPECT_FALSE(parse_string_token(nullptr, nullptr, "label", 10, msg, text));
    EXPECT_STREQ(text, "");
    EXPECT_STREQ(msg, "String longer than maximum of 10 characters.\nExpected label, a string of up to 10 characters\n");
    // The refused token was consumed whole, so nothing is left to read here.
    EXPECT_FALSE(parse_string_token(nullptr, nullptr, nullptr, 10, msg, text));
    EXPECT_STREQ(msg, "Missing string.\nExpected a string of up to 10 characters\n");
    char other[] = "x";
    // A maximum of 1 is refused even for a one-character token.
    EXPECT_FALSE(parse_string_token(other, nullptr, "n", 1, msg, text));
    EXPECT_FALSE(parse_string_token(other, nullptr, "n", 5, msg, nullptr));
}

namespace {

// Feeds text to standard input for the scope of one prompt test.
struct Stdin {
    explicit Stdin(const std::string &text)
    {
        scratch::write_file(dir / "in", text);
        // EXPECT is used because ASSERT returns from the function, which a constructor does not
        // allow.
        EXPECT_NE(std::freopen((dir / "in").c_str(), "r", stdin), nullptr);
    }
    // Members are destroyed after this body, so standard input has left the file before dir goes.
    ~Stdin() { std::freopen("/dev/null", "r", stdin); }
    scratch::Dir dir;
};

}  // namespace

TEST(Prompts, ReadNumbersAnswersAndTexts)
{
    // Each call below takes one line, so the lines and the calls must stay in step.
    Stdin in("2.5\n\n7x\nabc\n-3\n70000\ny\nN\nmaybe\nhello world\r\n");
    double d = 1.0;
    EXPECT_TRUE(con_read_double(nullptr, &d));
    EXPECT_EQ(d, 2.5);
    EXPECT_FALSE(con_read_double(nullptr, &d)) << "an empty line keeps the value";
    EXPECT_EQ(d, 2.5);
    int32_t i = 0;
    EXPECT_TRUE(con_read_int(nullptr, &i)) << "a leading number is enough";
    EXPECT_EQ(i, 7);
    float f = 4.0f;
    EXPECT_FALSE(con_read_float(nullptr, &f));
    EXPECT_EQ(f, 4.0f);
    int16_t s = 0;
    EXPECT_TRUE(con_read_short(nullptr, &s));
    EXPECT_EQ(s, -3);
    EXPECT_TRUE(con_read_short(nullptr, &s));
    // Only the low 16 bits are kept: 70000 - 65536 = 4464.
    EXPECT_EQ(s, int16_t(70000 - 65536));
    bool yes = false;
    EXPECT_TRUE(con_read_yes_no(nullptr, &yes));
    EXPECT_TRUE(yes);
    EXPECT_TRUE(con_read_yes_no(nullptr, &yes));
    EXPECT_FALSE(yes);
    // The return value tells whether the answer was understood, and "maybe" is neither yes nor no.
    EXPECT_FALSE(con_read_yes_no(nullptr, &yes));
    // Six bytes hold "hello" and its terminator; the rest of that line is dropped, so the next
    // read meets the end of input.
    char text[6] = "old";
    EXPECT_TRUE(con_read_string(nullptr, text, sizeof text));
    EXPECT_STREQ(text, "hello") << "cut to the buffer and always terminated";
    EXPECT_FALSE(con_read_string(nullptr, text, sizeof text)) << "end of input";
    EXPECT_FALSE(con_read_int(nullptr, &i));
}

TEST(Prompts, ALongLineIsReadWholeAndDropped)
{
    // If the tail of the long line stayed unread, the second call would get more fives instead of
    // 42.
    Stdin in(std::string(2000, '5') + "\n42\n");
    int32_t i = 0;
    EXPECT_FALSE(con_read_int(nullptr, &i));
    EXPECT_TRUE(con_read_int(nullptr, &i));
    EXPECT_EQ(i, 42);
}

TEST(Prompts, ThePromptShowsTheCurrentValue)
{
    Stdin in("5\n");
    scratch::Dir dir;
    // Text already buffered must go out before descriptor 1 is redirected, or it would land in the
    // captured file.
    std::fflush(stdout);
    int saved = dup(1);
    std::FILE *out = std::fopen((dir / "out").c_str(), "w");
    dup2(fileno(out), 1);
    double d = 1.25;
    EXPECT_TRUE(con_read_double("gain [%g]: ", &d));
    // The prompt may still sit in the stdio buffer; flushing after the restore would send it to
    // the real output.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::fclose(out);
    EXPECT_EQ(scratch::read_file(dir / "out"), "gain [1.25]: ");
    EXPECT_EQ(d, 5.0);
}

TEST(HexText, BytesForwardBackwardAndTooMany)
{
    const unsigned char bytes[] = {0x01, 0xAB, 0xFF};
    EXPECT_STREQ(u_hex_text(bytes, 3, 1), "0x01ABFF");
    // A step of -1 starts at the last byte and walks down, so the pointer must be to the end of
    // the data.
    EXPECT_STREQ(u_hex_text(bytes + 2, 3, -1), "0xFFAB01");
    unsigned char fifty[50] = {};
    EXPECT_STREQ(u_hex_text(fifty, 50, 1), "0x*");
    // 48 bytes give 2 characters for "0x" and 96 digits, 98 in all.
    EXPECT_EQ(std::strlen(u_hex_text(fifty, 48, 1)), 98u);
    EXPECT_STREQ(u_hex_float(1.0f), "0x3F800000");
    // The most significant byte comes first: the sign bit and the exponent field 0x400 give the
    // leading C00.
    EXPECT_STREQ(u_hex_double(-2.0), "0xC000000000000000");
}

TEST(PhaseResName, NamesAndNumber)
{
    EXPECT_STREQ(u_phase_res_name(0), "LO (0)");
    EXPECT_STREQ(u_phase_res_name(1), "HI (1)");
    EXPECT_STREQ(u_phase_res_name(2), "SUPER (2)");
    // An unlisted value still shows its number.
    EXPECT_STREQ(u_phase_res_name(7), "UNKNOWN (7)");
}

TEST(SysErrorText, SystemTextsAndTheFallback)
{
    char buf[512];
    sys_error_text(ENOENT, buf);
    EXPECT_STREQ(buf, std::strerror(ENOENT));
    sys_error_text(0xDEADBEEF, buf);
    EXPECT_STREQ(buf, "System error code 0xDEADBEEF");
    scratch::CapturePrint print;
    sys_error_print(ENOENT);
    EXPECT_EQ(print.text(), std::string(std::strerror(ENOENT)) + "\n");
}

TEST(PrintFile, EveryLineWithThePrefix)
{
    scratch::Dir dir;
    // The text mixes CR LF, LF, an empty line and a last line without a line feed; all are printed
    // ending in a single LF.
    scratch::write_file(dir / "f.ini", "[a]\r\nkey=1\n\nlast");
    scratch::CapturePrint print;
    u_print_file((dir / "f.ini").c_str(), "> ");
    EXPECT_EQ(print.text(), "> [a]\n> key=1\n> \n> last\n");
    print.clear();
    u_print_file((dir / "missing").c_str(), nullptr);
    EXPECT_EQ(print.text(), "Cannot read file " + (dir / "missing") + "\n");
}
