// Numbers that do not fit, met by a running program through the console: a Real outside the Integer
// range taken by div, mod, int, a loop's Integer counter, an Integer argument or an Integer variable,
// and a number past the dialect's limits read by enter, input or val; each is a run-time error that on
// error catches, and values that fit are kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/console_harness.h"
#include "support/scratch.h"

using console_harness::Case;
using console_harness::check_case;
using console_harness::RunOptions;

namespace {

struct Caught {
    std::string lines;   // program lines from 20 on
    std::string typed;   // what the program's input statement reads
    std::string report;  // what the handler prints: errn and errm$
};

// Each program runs in the same console under a handler that prints errn and errm$; a statement
// that raises nothing goes on to print "no error".
::testing::AssertionResult all_caught(const std::vector<Caught> &cases, const RunOptions &options = {})
{
    Case all;
    for (const Caught &c : cases) {
        all.input += "scratch\n10 on error goto 100\n" + c.lines +
                     "\n80 print \"no error\"\n90 end\n100 print errn; \" \"; errm$\nrun\n" + c.typed;
        all.out += c.report + "\n";
    }
    return check_case(all, options);
}

std::string overflow(const char *value)
{
    return std::string("104 Integer overflow: ") + value + " is out of range -2147483648 to 2147483647.";
}

std::string narrow(const char *value, int low, int high)
{
    return std::string("104 Integer overflow: ") + value + " is out of range " + std::to_string(low) + " to " +
           std::to_string(high) + ".";
}

}  // namespace

TEST(NumberLimitsConsole, RealsOutsideTheIntegerRangeWhereAnIntegerIsTaken)
{
    const std::string e10 = overflow("10000000000");
    const std::string e9 = overflow("5000000000");
    const std::string past = overflow("2147483648");
    const std::string below = overflow("-2147483649");
    const std::vector<Caught> cases = {
        {"20 print 1e10 div 3", "", e10},
        {"20 print 5e9 mod 1000", "", e9},
        {"20 print 7 div -5e9", "", overflow("-5000000000")},
        {"20 print 2147483648 mod 7", "", past},
        // The same operator met again with a grown variable.
        {"20 y = 1e9\n30 z = y div 3\n40 y = y * 10\n50 if y < 1e12 then 30", "", e10},
        {"20 x% = 1e10", "", e10},
        {"20 x% = -2147483649", "", below},
        {"20 y = 5e9\n30 x% = y", "", e9},
        {"20 dim n%(3)\n30 n%(2) = 1e10", "", e10},
        {"20 read x%\n30 data 5e9", "", e9},
        {"20 input x%", "5e9\n", e9},
        // int and a loop's Integer counter: its first value, its step, and a value it would still run with.
        {"20 print int(1e10)", "", e10},
        {"20 print int(-1e10)", "", overflow("-10000000000")},
        {"20 t = 5e6\n30 print int(t * 1000)", "", e9},
        {"20 for i% = 3e9 to 3e9 + 2\n30 next i%", "", overflow("3000000000")},
        {"20 for i% = 2147483648 to 2147483650\n30 next i%", "", past},
        {"20 for j% = 0 to 5 step 1e10\n30 next j%", "", e10},
        {"20 for j% = 5 to 0 step -5e9\n30 next j%", "", overflow("-5000000000")},
        {"20 for i% = 2147483646 to 3e9\n30 next i%", "", past},
        {"20 for i% = -2147483647 to -3e9 step -1\n30 next i%", "", below},
        // The Integer arguments of functions, of the console's instrument functions and statements.
        {"20 print chr$(1e10)", "", e10},
        {"20 print time$(-5e9)", "", overflow("-5000000000")},
        {"20 dunlin_write_pzt(5e9)", "", e9},
        {"20 reset 5e9", "", e9},
        {"20 randomize 1e10", "", e10},
        // A Real stored into a narrow Integer field beyond the field's own range is refused, naming it.
        {"20 di.window.x = 1e10", "", narrow("10000000000", -32768, 32767)},
        // The Integers of DIV beyond the range: -2147483648 DIV -1.
        {"20 x% = -2147483647 - 1\n30 print x% div -1", "", past},
        // A subscript keeps its own error.
        {"20 dim a(3)\n30 print a(1e10)", "", "108 Array 'a' subscript: 2147483647 is out of range 1 to 3"},
    };
    EXPECT_TRUE(all_caught(cases));
    // With option S every operand is pushed and popped on the value stack (traced on standard error).
    Case traced{{"-S"}, "print 1e10 div 3\n", "Error:\n" + e10.substr(4) + "\n"};
    EXPECT_TRUE(check_case(traced));
}

// A narrow field (Short, Char, UShort, UChar) holds a number or refuses it with error 104 naming the
// field's range; it never keeps the low bits, which would be another gain or count (40000 read back as
// -25536). Every road a number takes into one: a Real, an Integer, a variable, read, input and enter.
TEST(NumberLimitsConsole, NarrowFieldsRefuseWhatTheyCannotHold)
{
    scratch::Dir dir;
    scratch::write_file(dir / "gain.txt", "40000\n");
    RunOptions options;
    options.cwd = dir.path();
    const std::string gain = narrow("40000", -32768, 32767);
    const std::vector<Caught> cases = {
        {"20 di.ac.ramp_gain = 40000", "", gain},
        {"20 di.ac.ramp_gain = 40000.5", "", narrow("40000.5", -32768, 32767)},
        {"20 di.ac.ramp_gain = -32769", "", narrow("-32769", -32768, 32767)},
        {"20 g% = 40000\n30 di.ac.ramp_gain = g%", "", gain},
        {"20 g = 4e4\n30 di.window.x = g", "", gain},
        {"20 read di.ac.ramp_gain\n30 data 40000", "", gain},
        {"20 input di.ac.ramp_gain", "40000\n", gain},
        {"20 assign @f to \"gain.txt\"\n30 enter @f; di.ac.ramp_gain", "", gain},
        {"20 di.trace_acquire = 300", "", narrow("300", -128, 127)},
        {"20 di.trace_acquire = -129", "", narrow("-129", -128, 127)},
        {"20 di.ac.light_level = -1", "", narrow("-1", 0, 65535)},
        {"20 di.ac.light_level = 65536", "", narrow("65536", 0, 65535)},
        // The field keeps what it held.
        {"20 di.ac.ramp_gain = 7\n30 on error goto 50\n40 di.ac.ramp_gain = 40000\n50 print di.ac.ramp_gain",
         "", "7\nno error"},
    };
    EXPECT_TRUE(all_caught(cases, options));
}

TEST(NumberLimitsConsole, IntegersInsideTheRangeAreUnchanged)
{
    // A narrow Integer field (di.window.x 16 bits, di.trace_acquire 8, di.ac.light_level 16 unsigned)
    // holds the Integer a Real inside its range gives, up to its ends.
    Case c{{},
           "print 2147483647.9 div 1, -2147483648.9 div 1, 2147483647 mod 10, -7.5 mod 2\n"
           "x% = 2147483647.5\nprint x%\nx% = -2147483648.9\nprint x%\ny = -7.9\nx% = y\nprint x%\n"
           "di.window.x = 32767.9\nprint di.window.x\ndi.window.x = -32768.9\nprint di.window.x\n"
           "di.trace_acquire = -128\nprint di.trace_acquire\ndi.trace_acquire = 127.5\nprint di.trace_acquire\n"
           "di.ac.light_level = 65535\nprint di.ac.light_level\ndi.ac.light_level = -0.5\nprint di.ac.light_level\n",
           "2147483647    -2147483648   7             -1\n2147483647\n-2147483648\n-7\n32767\n-32768\n-128\n127\n"
           "65535\n0\n"};
    EXPECT_TRUE(check_case(c));
    // int truncates toward zero; a loop's counter starts at its rounded first value, also at the ends
    // of the range, steps by the rounded step and keeps the last value it ran with past the range.
    Case loops{{},
               "print int(2147483647.9), int(-2147483648.9), int(-7.5), int(7.9), chr$(65.9)\n"
               "10 for i% = -2147483648 to -2147483647\n20 print i%\n30 next i%\n"
               "50 for i% = 2147483646 to 2147483647\n60 print i%\n70 next i%\n80 print i%\n"
               "90 for i% = 1.5 to 3\n100 print i%\n110 next i%\n"
               "120 for i% = 0 to 5 step 2.5\n130 print i%\n140 next i%\n"
               "160 for i% = -2147483648 to -2147483649\n170 print i%\n180 next i%\n190 print i%\nrun\n",
               "2147483647    -2147483648   -7            7             A\n"
               "-2147483648\n-2147483647\n2147483646\n2147483647\n2147483647\n2\n3\n0\n3\n-2147483648\n"};
    EXPECT_TRUE(check_case(loops));
    // A step other than 1 that lands exactly on an end of the range runs that last pass, and the
    // counter keeps that value after the loop; a step that would carry it past the range leaves it at
    // the range's end, past the loop's limit as every finished loop leaves its counter.
    Case steps{{},
               "10 for i% = 2147483641 to 2147483647 step 3\n20 print i%\n30 next i%\n40 print \"after\"; i%\n"
               "50 for i% = -2147483642 to -2147483648 step -3\n60 print i%\n70 next i%\n80 print \"after\"; i%\n"
               "90 for i% = 2147483637 to 2147483647 step 5\n100 print i%\n110 next i%\n"
               "120 for i% = 2147483640 to 2147483646 step 3\n130 next i%\n140 print \"past\"; i%\n"
               "150 for i% = -2147483640 to -2147483646 step -3\n160 next i%\n170 print \"past\"; i%\nrun\n",
               "2147483641\n2147483644\n2147483647\nafter2147483647\n"
               "-2147483642\n-2147483645\n-2147483648\nafter-2147483648\n"
               "2147483637\n2147483642\n2147483647\n"
               "past2147483647\npast-2147483648\n"};
    EXPECT_TRUE(check_case(steps));
}

TEST(NumberLimitsConsole, NumbersPastTheLimitsReadWhileRunning)
{
    scratch::Dir dir;
    scratch::write_file(dir / "big.txt", "1e39\n");
    scratch::write_file(dir / "int.txt", "5e9\n");
    scratch::write_file(dir / "long.txt", std::string(200, '1') + "\n");
    RunOptions options;
    options.cwd = dir.path();
    const std::string e9 = overflow("5000000000");
    const std::vector<Caught> cases = {
        {"20 assign @f to \"big.txt\"\n30 enter @f; p", "", "107 Invalid input: Exponent too large: 39"},
        {"20 input p", "1e39\n", "107 Invalid input: Exponent too large: 39"},
        {"20 p = val(\"1e39\")", "", "107 Invalid input: Exponent too large: 39"},
        {"20 p = val(\"1e999\")", "", "107 Invalid input: Exponent too large: 999"},
        {"20 p = val(\"1e-40\")", "", "107 Invalid input: Exponent too small: -40"},
        {"20 assign @f to \"long.txt\"\n30 enter @f; p", "", "107 Invalid input: Number too large."},
        {"20 assign @f to \"int.txt\"\n30 enter @f; i%", "", e9},
        // Inside the limits nothing changes.
        {"20 p = val(\"1e38\") + val(\"1e-39\")\n30 assign @f to \"big.txt\"\n40 enter @f; s$\n50 print p; s$",
         "", "1e+381e39\nno error"},
    };
    EXPECT_TRUE(all_caught(cases, options));
}

TEST(NumberLimitsConsole, TypedLiteralsKeepTheirCompileError)
{
    Case c{{}, "x = 1e39\nprint x\n", "x = 1e39\nError: Exponent too large: 39\n0\n"};
    EXPECT_TRUE(check_case(c));
}
