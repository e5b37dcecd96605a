// Built-in functions called through their dispatchers: results, angle mode, formats and errors.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "basic/functions.h"
#include "basic/random.h"
#include "support/bic_fixture.h"

namespace {

// The same ApplyFunc1 is handed addresses of a double, an int32_t, a char pointer or a whole
// Value, so the helper a test picks has to match the argument and result types of its function id.
// Numeric results start at a known value such as 0 or -1 and strings at null; the dispatcher fills
// them in through the first pointer. An error it raises passes straight through the helper to the
// caller's raises().
class Functions : public BicFixture {
protected:
    // The angle mode shows in the context as bic->angleToDeg, so the base fixture is set up first.
    // Starting each test in radians keeps a switch to degrees in one test from changing the sines
    // and arcs expected in another.
    void SetUp() override
    {
        BicFixture::SetUp();
        SetAngleRadians();
    }

    static double real1(int32_t id, double x)
    {
        ResetTemporaries();
        double r = 0.0;
        ApplyFunc1(id, &r, &x);
        return r;
    }
    static int32_t int_of_real(int32_t id, double x)
    {
        int32_t r = 0;
        ApplyFunc1(id, &r, &x);
        return r;
    }
    // The returned std::string copies the characters out of the interpreter's temporary, so the
    // result stays valid after a later call resets the temporaries. The same holds for the other
    // helpers that return text.
    static std::string text_of_int(int32_t id, int32_t n)
    {
        ResetTemporaries();
        char *r = nullptr;
        ApplyFunc1(id, &r, &n);
        return r;
    }
    // String arguments go in as the address of a char pointer, not as the pointer itself. The
    // const_cast only fits the type; the tests pass literals, so the dispatcher must not write
    // through it.
    static std::string text_of_text(int32_t id, const char *s)
    {
        ResetTemporaries();
        char *arg = const_cast<char *>(s);
        char *r = nullptr;
        ApplyFunc1(id, &r, &arg);
        return r;
    }
    static int32_t int_of_text(int32_t id, const char *s)
    {
        char *arg = const_cast<char *>(s);
        int32_t r = 0;
        ApplyFunc1(id, &r, &arg);
        return r;
    }
    static double real_of_text(int32_t id, const char *s)
    {
        char *arg = const_cast<char *>(s);
        double r = 0.0;
        ApplyFunc1(id, &r, &arg);
        return r;
    }
    static double real2(int32_t id, double a, double b)
    {
        double r = 0.0;
        ApplyFunc2(id, &r, &a, &b);
        return r;
    }
    // Setting a format yields no result, hence the null result address.
    static void set_format(int32_t id, const char *format)
    {
        char *arg = const_cast<char *>(format);
        ApplyFunc1(id, nullptr, &arg);
    }
    // val$ takes the whole Value, since its type tag decides between the Real and the Integer
    // format; a tag of another type, such as T_STRING, raises an error.
    static std::string val_string(Value v)
    {
        ResetTemporaries();
        char *r = nullptr;
        ApplyFunc1(FN_VALSTR, &r, &v);
        return r;
    }
    // The tag and the member of v that is filled in have to agree, because val$ reads the member
    // the tag names.
    static Value real_value(double x)
    {
        Value v{};
        v.type = T_REAL;
        v.v.real = x;
        return v;
    }
    static Value int_value(int32_t n)
    {
        Value v{};
        v.type = T_INTEGER;
        v.v.integer = n;
        return v;
    }
};

TEST_F(Functions, RealFunctionsOfOneArgument)
{
    struct Case {
        int32_t id;
        double x, expected;
    };
    // An underflow is not an error: exp(-1000) is expected as 0, while exp(1000) in the domain
    // test must raise. The arc sine of 1 is pi/2 only because SetUp chose radians.
    const Case cases[] = {
        {FN_ABS, -3.0, 3.0},   {FN_ABS, 2.5, 2.5},    {FN_SQR, 16.0, 4.0},     {FN_EXP, 0.0, 1.0},
        {FN_LOG, 1.0, 0.0},    {FN_LGT, 1000.0, 3.0}, {FN_LOG2, 8.0, 3.0},     {FN_COSH, 0.0, 1.0},
        {FN_SINH, 0.0, 0.0},   {FN_TANH, 0.0, 0.0},   {FN_NEGATE, 2.5, -2.5},  {FN_EXP, -1000.0, 0.0},
        {FN_COS, 0.0, 1.0},    {FN_ATN, 0.0, 0.0},    {FN_ASN, 1.0, M_PI / 2},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(real1(c.id, c.x), c.expected, 1e-12) << BuiltinName(c.id) << "(" << c.x << ")";
    // int cuts towards zero, so -2.7 gives -2 where a floor would give -3.
    EXPECT_EQ(int_of_real(FN_INT, -2.7), -2);
    EXPECT_EQ(int_of_real(FN_INT, 2.7), 2);
    EXPECT_EQ(int_of_real(FN_SGN, -0.5), -1);
    EXPECT_EQ(int_of_real(FN_SGN, 0.0), 0);
    EXPECT_EQ(int_of_real(FN_SGN, 7.0), 1);
    EXPECT_EQ(real2(FN_MAX, 1, 2), 2);
    EXPECT_EQ(real2(FN_MIN, 1, 2), 1);
}

TEST_F(Functions, AngleModeScalesArgumentsAndResults)
{
    EXPECT_DOUBLE_EQ(real1(FN_SIN, 90.0), std::sin(90.0));  // radians to start with
    double none = 0.0;
    // The mode switches go through ApplyFunc0 with a result address like any other function, but
    // the value left in it is not looked at.
    ApplyFunc0(FN_DEG, &none);
    EXPECT_NEAR(real1(FN_SIN, 90.0), 1.0, 1e-12);
    EXPECT_NEAR(real1(FN_COS, 180.0), -1.0, 1e-12);
    EXPECT_NEAR(real1(FN_TAN, 45.0), 1.0, 1e-12);
    EXPECT_NEAR(real1(FN_ATN, 1.0), 45.0, 1e-12);
    EXPECT_NEAR(real1(FN_ACS, 0.0), 90.0, 1e-12);
    // The first argument is y and the second x: the point (-1, 1) lies in the second quadrant, at
    // 135 degrees. A plain arc tangent of y/x would give -45.
    EXPECT_NEAR(real2(FN_ATN2, 1.0, -1.0), 135.0, 1e-12);
    // angleToDeg is the factor from the current unit to degrees: 1 in degree mode, 180/pi in
    // radians.
    EXPECT_DOUBLE_EQ(bic->angleToDeg, 1.0);
    ApplyFunc0(FN_RAD, &none);
    EXPECT_DOUBLE_EQ(real1(FN_SIN, 90.0), std::sin(90.0));
    EXPECT_NEAR(bic->angleToDeg, 180.0 / M_PI, 1e-12);
}

TEST_F(Functions, DomainPoleAndOverflowAreErrors)
{
    struct Case {
        int32_t id;
        double x;
    };
    // Three kinds of failure share one error code and message: arguments outside the domain (sqr
    // of -1, acs of 2), the pole of the logarithms at 0, and results too large for a double (exp
    // and cosh of 1000).
    const Case cases[] = {{FN_SQR, -1.0}, {FN_ACS, 2.0}, {FN_ASN, -1.5}, {FN_EXP, 1000.0}, {FN_LOG, 0.0},
                          {FN_LOG, -1.0}, {FN_LGT, -1.0}, {FN_LOG2, 0.0}, {FN_COSH, 1000.0}};
    for (const Case &c : cases) {
        const std::string message = std::string("Invalid argument to function '") + BuiltinName(c.id) + "'.";
        EXPECT_TRUE(raises([&] { real1(c.id, c.x); }, BE_RANGE, message)) << BuiltinName(c.id) << "(" << c.x << ")";
    }
    double y = 1.0, x = 0.0, r = 0.0;
    ApplyFunc2(FN_ATN2, &r, &y, &x);  // on the axis: no error
    EXPECT_NEAR(r, M_PI / 2, 1e-12);
}

TEST_F(Functions, StringFunctions)
{
    EXPECT_EQ(text_of_int(FN_CHR, 65), "A");
    EXPECT_EQ(text_of_int(FN_CHR, 0), "");
    EXPECT_EQ(text_of_int(FN_CHR, 256 + 66), "B");  // the low byte
    EXPECT_EQ(int_of_text(FN_NUM, "A"), 65);
    EXPECT_EQ(int_of_text(FN_NUM, ""), 0);
    EXPECT_EQ(int_of_text(FN_NUM, "\xE9"), 0xE9 - 256);  // signed 8-bit
    EXPECT_EQ(int_of_text(FN_LEN, ""), 0);
    EXPECT_EQ(int_of_text(FN_LEN, "hello"), 5);
    EXPECT_EQ(text_of_text(FN_UPC, "aBc1"), "ABC1");
    EXPECT_EQ(text_of_text(FN_LWC, "aBc1"), "abc1");
    EXPECT_EQ(text_of_text(FN_TRIM, "  a b  "), "a b");
    EXPECT_EQ(text_of_text(FN_TRIM, "\tx "), "\tx");  // only blanks are trimmed
    EXPECT_EQ(text_of_text(FN_TRIM, "   "), "");
    // val reads the longest number at the front and ignores the rest: "12.5e1xyz" is 12.5e1, or
    // 125. Text without a number gives 0 and no error.
    EXPECT_DOUBLE_EQ(real_of_text(FN_VAL, "12.5e1xyz"), 125.0);
    EXPECT_DOUBLE_EQ(real_of_text(FN_VAL, "abc"), 0.0);
    EXPECT_DOUBLE_EQ(real_of_text(FN_VAL, "-3.5"), -3.5);
    EXPECT_DOUBLE_EQ(real_of_text(FN_VAL, " 42"), 42.0);
    EXPECT_EQ(text_of_int(FN_STRERROR, ENOENT), "No such file or directory");

    struct PosCase {
        const char *s, *t;
        int32_t expected;
    };
    // Positions count from 1 and 0 means not found: "bca" starts at the second character of
    // "abcabc", so the answer is 2. Starting r at -1 exposes a call that leaves the result unset.
    for (const PosCase &c : {PosCase{"abcabc", "c", 3}, PosCase{"abc", "x", 0}, PosCase{"abc", "", 1},
                             PosCase{"", "a", 0}, PosCase{"abcabc", "bca", 2}}) {
        char *s = const_cast<char *>(c.s), *t = const_cast<char *>(c.t);
        int32_t r = -1;
        ApplyFunc2(FN_POS, &r, &s, &t);
        EXPECT_EQ(r, c.expected) << c.s << " / " << c.t;
    }
}

// pos beside the C library's strstr on every text of up to 7 characters and pattern of up to 4 over a
// three-letter alphabet: first characters that match and rest that does not, patterns at the very end,
// patterns longer than the text.
TEST_F(Functions, PosFindsWhatStrstrFinds)
{
    // The list grows while it is walked: each text shorter than the limit appends its three
    // extensions, so all lengths come out in order. The walk uses an index because push_back may
    // move the elements. A limit of 4 gives 1 + 3 + 9 + 27 + 81 = 121 texts, a limit of 7 gives
    // 3,280, about 397,000 pairs in all.
    auto texts = [](size_t most) {
        std::vector<std::string> all{""};
        for (size_t from = 0; from < all.size(); ++from) {
            if (all[from].size() < most) {
                for (char c : {'a', 'b', 'c'})
                    all.push_back(all[from] + c);
            }
        }
        return all;
    };
    const std::vector<std::string> patterns = texts(4);
    for (const std::string &text : texts(7)) {
        for (const std::string &part : patterns) {
            const char *found = std::strstr(text.c_str(), part.c_str());
            // strstr gives a pointer, so its distance from the start plus 1 is the position pos
            // counts: a match at the first character is 1, which keeps 0 free for not found.
            const int32_t expected = found == nullptr ? 0 : static_cast<int32_t>(found - text.c_str()) + 1;
            char *s = const_cast<char *>(text.c_str()), *t = const_cast<char *>(part.c_str());
            int32_t r = -1;
            ApplyFunc2(FN_POS, &r, &s, &t);
            ASSERT_EQ(r, expected) << "pos(\"" << text << "\", \"" << part << "\")";
        }
    }
}

// val beside strtod on numbers of 1 to 18 digits with and without a point and a sign, drawn at random
// (a fixed seed): the same double to the last bit, minus zero included.
TEST_F(Functions, ValReadsNumbersAsStrtodDoes)
{
    std::mt19937 draw(85);
    for (int i = 0; i < 20000; ++i) {
        std::string text = draw() % 4 == 0 ? "-" : "";
        const int digits = 1 + static_cast<int>(draw() % 18);
        // The point goes before digit number `point`. With 3 digits, 0 gives ".ddd", 1 gives
        // "d.dd", 3 gives "ddd." through the check after the loop, and 4 gives no point.
        const int point = static_cast<int>(draw() % (digits + 2));  // digits + 1: none
        for (int d = 0; d < digits; ++d) {
            if (d == point)
                text += '.';
            // About one digit in three is drawn from 0 and 1 only, which makes zeros more
            // frequent, leading and trailing ones included.
            text += static_cast<char>('0' + draw() % (draw() % 3 == 0 ? 2 : 10));
        }
        if (point == digits)
            text += '.';
        const double expected = std::strtod(text.c_str(), nullptr);
        const double got = real_of_text(FN_VAL, text.c_str());
        // 0.0 == -0.0 holds, so the sign bit is compared separately to tell "-0" from "0".
        ASSERT_TRUE(got == expected && std::signbit(got) == std::signbit(expected))
            << text << ": " << got << " where strtod reads " << expected;
    }
}

// val$ of whole numbers beside snprintf with the default formats ("%d", "%g"): the edges of the
// Integer range and of the Reals "%g" writes in full, minus zero, and numbers drawn at random.
TEST_F(Functions, ValStrWritesWholeNumbersAsPrintfDoes)
{
    // "%g" keeps six significant digits: 999999 is written in full, while 1e6 and 999999.5 both
    // become "1e+06". Minus zero has to come out as "-0".
    std::vector<double> reals = {0.0, -0.0, 1.0, -1.0, 999999.0, -999999.0, 1e6, -1e6, 999999.5, 1e15, 0.5};
    std::vector<int32_t> ints = {0, 1, -1, 9, 10, -10, INT32_MAX, INT32_MIN, 999999, 1000000};
    std::mt19937 draw(85);
    for (int i = 0; i < 2000; ++i) {
        ints.push_back(static_cast<int32_t>(draw()));
        // The remainder lies in 0 to 2,000,000, so the Reals run from -1,000,000 to 1,000,000 and
        // stay around the range "%g" writes in full.
        reals.push_back(static_cast<double>(static_cast<int32_t>(draw() % 2000001) - 1000000));
    }
    char expected[64];
    for (double x : reals) {
        std::snprintf(expected, sizeof expected, "%g", x);
        ASSERT_EQ(val_string(real_value(x)), expected) << x;
    }
    for (int32_t n : ints) {
        std::snprintf(expected, sizeof expected, "%d", n);
        ASSERT_EQ(val_string(int_value(n)), expected) << n;
    }
}

TEST_F(Functions, StrreplReplacesTheFirstOccurrenceOnly)
{
    auto repl = [](const char *s, const char *o, const char *n) {
        ResetTemporaries();
        char *a = const_cast<char *>(s), *b = const_cast<char *>(o), *c = const_cast<char *>(n);
        char *r = nullptr;
        ApplyFunc3(FN_STRREPL, &r, &a, &b, &c);
        return std::string(r);
    };
    EXPECT_EQ(repl("a-b-c", "-", "+"), "a+b-c");
    EXPECT_EQ(repl("abc", "abc", ""), "");
    EXPECT_EQ(repl("xyz", "y", "long text"), "xlong textz");
    EXPECT_TRUE(raises([&] { repl("abc", "x", "y"); }, BE_NOT_FOUND, "String2 not found in String1."));
    // A result beyond a string temporary keeps its first 4,095 characters.
    std::string big(4000, 'a');
    // The full result would be 4000 - 1 + 200 = 4,199 characters; it is cut without an error.
    EXPECT_EQ(repl(big.c_str(), "a", std::string(200, 'b').c_str()).size(), 4095u);
}

TEST_F(Functions, DateAndTimeTexts)
{
    EXPECT_EQ(text_of_int(FN_DATE, 0), "Thu Jan  1 1970");
    // A negative time gives the same text as 0, not a day in December 1969.
    EXPECT_EQ(text_of_int(FN_DATE, -5), "Thu Jan  1 1970");
    EXPECT_EQ(text_of_int(FN_TIME, 3661), "01:01:01");
    // 31,535,999 is 365 days less one second. Whole days are dropped from a duration, which leaves
    // 23:59:59.
    EXPECT_EQ(text_of_int(FN_TIME, 31535999), "23:59:59");  // still a duration
    // A calendar time is shown in local time.
    const time_t now = std::time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    char expected[32];
    std::strftime(expected, sizeof expected, "%H:%M:%S", &local);
    EXPECT_EQ(text_of_int(FN_TIME, static_cast<int32_t>(now)), expected);
    // %e pads the day of the month with a blank to two characters, so the date is 15 characters
    // long on any day of the month.
    std::strftime(expected, sizeof expected, "%a %b %e %Y", &local);
    EXPECT_EQ(text_of_int(FN_DATE, static_cast<int32_t>(now)), expected);
    EXPECT_EQ(text_of_int(FN_DATE, static_cast<int32_t>(now)).size(), 15u);

    double t = 0.0;
    ApplyFunc0(FN_TIMEDATE, &t);
    EXPECT_NEAR(t, static_cast<double>(std::time(nullptr)), 2.0);
}

TEST_F(Functions, ErrorVariables)
{
    // The fields are set directly, without raising an error, and the two numbers differ so that a
    // mix-up of errn and errln would show.
    bic->errn = 118;
    bic->errln = 120;
    std::strcpy(bic->errm, "User error 7");
    int32_t n = 0;
    ApplyFunc0(FN_ERRN, &n);
    EXPECT_EQ(n, 118);
    ApplyFunc0(FN_ERRLN, &n);
    EXPECT_EQ(n, 120);
    char *m = nullptr;
    ApplyFunc0(FN_ERRM, &m);
    EXPECT_STREQ(m, "User error 7");
    EXPECT_NE(m, bic->errm);  // a copy
}

TEST_F(Functions, ExecuteRunsTheCommandAndGivesItsStatus)
{
    auto run = [](const char *command) {
        char *arg = const_cast<char *>(command);
        int32_t r = -1;
        ApplyFunc1(FN_EXECUTE, &r, &arg);
        return r;
    };
    EXPECT_EQ(run(""), 1);
    EXPECT_EQ(run(" \t\n"), 1);
    EXPECT_EQ(run("  true  "), 0);
    // The result is the command's own exit code, 3, not the encoded status that the C library's
    // system() returns.
    EXPECT_EQ(run("exit 3"), 3);
}

TEST_F(Functions, RndRepeatsAfterTheSameSeed)
{
    BasicSeedRandom(1);
    double first = -1.0;
    ApplyFunc0(FN_RND, &first);
    EXPECT_DOUBLE_EQ(first, 41.0 / 32767.0);  // the classic generator's first value for seed 1
    BasicSeedRandom(12345);
    double a[8];
    for (double &v : a) {
        ApplyFunc0(FN_RND, &v);
        EXPECT_GE(v, 0.0);
        // The divisor is 32767, as the value for seed 1 shows, so the upper bound is tested as
        // inclusive.
        EXPECT_LE(v, 1.0);
    }
    BasicSeedRandom(12345);
    for (double v : a) {
        double again = -1.0;
        ApplyFunc0(FN_RND, &again);
        EXPECT_EQ(again, v);
    }
}

TEST_F(Functions, PrintFormatsAcceptOneConversionOfTheirKind)
{
    // The second argument selects the kind: 0 for an Integer format, 1 for a Real one. Plain text
    // and %% may surround the single conversion, so "%%%d%%" passes. Widths of two digits are
    // accepted and "%100d" is not. A second conversion or a * would make printf fetch an argument
    // that a single value does not supply.
    for (const char *f : {"%d", "%5d", "%-3x", "[%+d]", "%%%d%%", "%.3d", "%o", "%X", "%99i"})
        EXPECT_TRUE(CheckPrintFormat(f, 0)) << f;
    for (const char *f : {"%s", "%n", "%d %d", "%*d", "abc", "%f", "%ld", "%5", "%100d", "%c", "%p", "%1$d",
                          "%", "%.*d", "%hhn"})
        EXPECT_FALSE(CheckPrintFormat(f, 0)) << f;
    for (const char *f : {"%g", "%.2f", "%10.3e", "%lf", "%-12.5G", "x=%a", "%%%f"})
        EXPECT_TRUE(CheckPrintFormat(f, 1)) << f;
    for (const char *f : {"%d", "%Lf", "%s", "%n", "%.*f", "%f%f", "%f %n", "%*.2f", "%.100f", "plain"})
        EXPECT_FALSE(CheckPrintFormat(f, 1)) << f;
}

TEST_F(Functions, OfmtSetsTheFormatsOfValStr)
{
    EXPECT_EQ(val_string(real_value(3.14159)), "3.14159");
    EXPECT_EQ(val_string(int_value(42)), "42");
    set_format(FN_OFMTR, "%.2f");
    set_format(FN_OFMTI, "%04d");
    EXPECT_EQ(val_string(real_value(3.14159)), "3.14");
    EXPECT_EQ(val_string(int_value(42)), "0042");
    EXPECT_STREQ(RealFormat(), "%.2f");

    // A refused format is error 105 and keeps the format in use.
    EXPECT_TRUE(raises([] { set_format(FN_OFMTR, "%s"); }, BE_RANGE, "Invalid argument to function 'ofmtr'."));
    EXPECT_TRUE(raises([] { set_format(FN_OFMTI, "%n%d"); }, BE_RANGE, "Invalid argument to function 'ofmti'."));
    EXPECT_TRUE(raises([] { set_format(FN_OFMTI, "%f"); }, BE_RANGE, "Invalid argument to function 'ofmti'."));
    EXPECT_EQ(val_string(real_value(3.14159)), "3.14");

    // These calls bring back the formats val$ started with, as the next two checks show.
    set_format(FN_OFMTR, "");
    set_format(FN_OFMTI, "");
    EXPECT_EQ(val_string(real_value(3.14159)), "3.14159");
    EXPECT_EQ(val_string(int_value(42)), "42");

    Value s{};
    s.type = T_STRING;
    s.v.text = const_cast<char *>("x");
    EXPECT_TRUE(raises([&] { val_string(s); }, BE_FATAL, "Invalid argument type for function 'val$'"));
}

TEST_F(Functions, UnhandledIdsAreMissing)
{
    double r = 0.0, a = 1.0;
    // abs takes one argument, so the dispatchers for five and eight have no case for it. The
    // expected text holds the numeric id, 220, so renumbering FN_ABS means changing it here too.
    EXPECT_TRUE(raises([&] { ApplyFunc5(FN_ABS, &r, &a, &a, &a, &a, &a); }, BE_FATAL,
                       "Function 220 (abs) missing in ApplyFunc5()."));
    EXPECT_TRUE(raises([&] { ApplyFunc8(FN_ABS, &r, &a, &a, &a, &a, &a, &a, &a, &a); }, BE_FATAL,
                       "Function 220 (abs) missing in ApplyFunc8()."));
}

}  // namespace
