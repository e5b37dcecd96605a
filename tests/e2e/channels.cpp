// Channels through the console: print zones, wraps and formats, file channels, the log file, the
// printer, and serial channels against a pseudo-terminal device.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/console_harness.h"
#include "support/pty_peer.h"
#include "support/scratch.h"

using console_harness::Case;
using console_harness::check_case;
using console_harness::PtySession;
using console_harness::RunOptions;
using console_harness::run_piped;

namespace {

// How long a device waits for the console's next request: a console's start and its statements on a
// busy machine (the sanitizer build at four times the load) take seconds; only a hang reaches this.
constexpr int kConsoleWaitMs = 120000;

using Clock = std::chrono::steady_clock;
// A serial port's read time-out as a channel opens it, and the step of the library's clock (whole
// milliseconds), which a wait measured from outside may fall short of the time-out by.
constexpr auto kPortTimeOut = std::chrono::milliseconds(2000);
constexpr auto kClockStep = std::chrono::milliseconds(2);

// A zone of 14 columns holding text.
std::string zone(const std::string &text)
{
    return text + std::string(text.size() < 14 ? 14 - text.size() : 0, ' ');
}

// The lines as a stored program followed by run.
std::string channel_program(const std::string &lines)
{
    return lines + "run\n";
}

// Runs the cases one after the other in one console (a console start is slow under the
// sanitizers): the inputs are typed in order and the outputs must follow in the same order.
::testing::AssertionResult check_in_order(const std::vector<Case> &cases, const RunOptions &options = {})
{
    Case all;
    for (const Case &c : cases) {
        all.input += c.input;
        all.out += c.out;
    }
    return check_case(all, options);
}

// Seventy "ä", two bytes each.
std::string ae70()
{
    std::string text;
    for (int i = 0; i < 70; ++i)
        text += "ä";
    return text;
}

// A console whose COM3 is the peer's line.
RunOptions with_com3(const PtyPeer &peer)
{
    RunOptions options;
    options.env = {{"WX_PORT_COM3", peer.device_path()}};
    return options;
}

RunOptions run_in(const scratch::Dir &dir)
{
    RunOptions options;
    options.cwd = dir.path();
    return options;
}

}  // namespace

TEST(PrintZones, ValuesInZonesPackedAndWrapped)
{
    const std::vector<Case> cases = {
        {{}, "print 1, 2\n", zone("1") + "2\n"},
        {{}, "print 1; 2\n", "12\n"},
        {{}, "print \"a\", \"b\";\nprint\n", zone("a") + "b\n"},
        {{}, channel_program("10 print 1;\n20 print 2\n"), "12\n"},
        {{}, "print -2.5, 7 div 2, \"x\"\n", zone("-2.5") + zone("3") + "x\n"},
        {{}, "print 1e20, 1/3\n", zone("1e+20") + "0.333333\n"},
        // Texts take zones of 14 columns less one, then a blank: 14 characters take 15, 15 take 28.
        {{}, "print \"abcdefghijklm\", 1\n", "abcdefghijklm " + std::string("1\n")},
        {{}, "print \"abcdefghijklmn\", 1\n", "abcdefghijklmn 1\n"},
        {{}, "print \"abcdefghijklmno\", 1\n", "abcdefghijklmno" + std::string(13, ' ') + "1\n"},
        {{}, "print \"\", 1\n", "  1\n"},
        // The sixth zone would reach column 84: it starts a new line.
        {{}, "print 1, 2, 3, 4, 5, 6, 7\n",
         zone("1") + zone("2") + zone("3") + zone("4") + zone("5") + "\n" + zone("6") + "7\n"},
        // Nine tabs reach column 72; nine more characters would reach 81.
        {{}, channel_program("10 print \"\\t\\t\\t\\t\\t\\t\\t\\t\\t\";\n20 print \"123456789\"\n"),
         std::string(9, '\t') + "\n123456789\n"},
        // Eight characters fit behind them (column 80 is not reached).
        {{}, channel_program("10 print \"\\t\\t\\t\\t\\t\\t\\t\\t\\t\";\n20 print \"1234567\"\n"),
         std::string(9, '\t') + "1234567\n"},
        // A backspace takes a column back; a carriage return starts again at column 0.
        {{}, channel_program("10 print \"\\t\\t\\t\\t\\t\\t\\t\\t\\tab\\b\";\n20 print \"123456\"\n"),
         std::string(9, '\t') + "ab\b123456\n"},
        {{}, channel_program("10 print \"\\t\\t\\t\\t\\t\\t\\t\\t\\t\\r\";\n20 print \"123456789\"\n"),
         std::string(9, '\t') + "\r123456789\n"},
        // Bytes of 128 and above are written as they are. A UTF-8 character takes one column of a
        // zone, another byte of 128 and above one column too.
        {{}, "print \"a\\200\\377b\"\n", "a\200\377b\n"},
        {{}, "print \"Grüße\", \"µm\", 1\n", "Grüße" + std::string(9, ' ') + "µm" + std::string(12, ' ') + "1\n"},
        {{}, "print \"a\\200\\377b\", \"\\351t\\351\", 1\n",
         "a\200\377b" + std::string(10, ' ') + "\351t\351" + std::string(11, ' ') + "1\n"},
        {{}, "print \"ÄÖÜäöüß1234567\", 1\n", "ÄÖÜäöüß1234567 1\n"},
        // Behind nine tabs (column 72) seven two-byte characters fit, eight reach column 80.
        {{}, channel_program("10 print \"\\t\\t\\t\\t\\t\\t\\t\\t\\t\";\n20 print \"äöüäöüä\"\n"),
         std::string(9, '\t') + "äöüäöüä\n"},
        {{}, channel_program("10 print \"\\t\\t\\t\\t\\t\\t\\t\\t\\t\";\n20 print \"äöüäöüäö\"\n"),
         std::string(9, '\t') + "\näöüäöüäö\n"},
        // Three-byte characters led by 0xEF (fullwidth letters) take one column each too: in a zone,
        // and behind nine tabs, where seven fit and eight reach column 80.
        {{}, "print \"ＡＢＣ\", \"ｱ\", 1\n", "ＡＢＣ" + std::string(11, ' ') + "ｱ" + std::string(13, ' ') + "1\n"},
        {{}, channel_program("10 print \"\\t\\t\\t\\t\\t\\t\\t\\t\\t\";\n20 print \"ＡＢＣＤＥＦＧ\"\n"),
         std::string(9, '\t') + "ＡＢＣＤＥＦＧ\n"},
        {{}, channel_program("10 print \"\\t\\t\\t\\t\\t\\t\\t\\t\\t\";\n20 print \"ＡＢＣＤＥＦＧＨ\"\n"),
         std::string(9, '\t') + "\nＡＢＣＤＥＦＧＨ\n"},
    };
    EXPECT_TRUE(check_in_order(cases));
}

TEST(PrintZones, CustomFormatsReplaceTheConversion)
{
    const std::vector<Case> cases = {
        {{}, channel_program("10 ofmtr(\"%8.3f\")\n20 print 3.14159\n"), "   3.142\n"},
        {{}, channel_program("10 ofmtr(\"%8.3f\")\n20 print 3.14159, 2; 1\n"), "   3.142   2.000   1.000\n"},
        {{}, channel_program("10 ofmti(\"<%04d>\")\n20 print 7 div 2, 5 div 1\n"), "<0003><0005>\n"},
        {{}, channel_program("10 ofmtr(\"%8.3f\")\n20 ofmtr(\"\")\n30 print 2.5, 1\n"), zone("2.5") + "1\n"},
    };
    EXPECT_TRUE(check_in_order(cases));
}

TEST(FileChannels, WriteAppendAndReadBack)
{
    scratch::Dir dir;
    auto r = run_piped({}, channel_program("10 assign @f to \"data.txt\" \"w\"\n"
                                   "20 output @f; \"first\", 2\n"
                                   "30 output @f; 3; 4;\n"
                                   "40 output @f; 5\n"
                                   "50 assign @f to \"data.txt\" \"a\"\n"
                                   "60 output @f; \"more\"\n"
                                   "70 assign @f to \"\"\n"
                                   "80 assign @g to \"data.txt\"\n"
                                   "90 enterline @g; a$\n"
                                   "100 enter @g; x\n"
                                   "110 enterline @g; b$\n"
                                   "120 print \"[\"; a$; \"]\", x, \"[\"; b$; \"]\"\n"),
                       run_in(dir));
    EXPECT_EQ(scratch::read_file(dir / "data.txt"), "first         2\n345\nmore\n");
    EXPECT_EQ(r.out, "[first         2" + zone("]") + zone("345") + "[more]\n");
}

TEST(FileChannels, ValuesSplitAcrossLinesAndQuotedTexts)
{
    scratch::Dir dir;
    scratch::write_file(dir / "in.txt", "1,\r\n\r\n  2 , 3\n'a, b' , plain text ,\"q\"\n-4.5e1\n");
    auto r = run_piped({}, channel_program("10 assign @g to \"in.txt\"\n"
                                   "20 enter @g; a, b, c\n"
                                   "30 enter @g; s$, t$, u$\n"
                                   "35 enter @g; i%\n"
                                   "40 print a; b; c; \"|\"; s$; \"|\"; t$; \"|\"; u$; \"|\"; i%\n"),
                       run_in(dir));
    EXPECT_EQ(r.out, "123|a, b|plain text |q|-45\n");
}

TEST(FileChannels, Errors)
{
    scratch::Dir dir;
    scratch::write_file(dir / "one.txt", "1\n");
    scratch::write_file(dir / "letters.txt", "abc\n");
    scratch::write_file(dir / "nul.txt", std::string("ab\0cd\nef\n", 9));
    const std::vector<Case> cases = {
        {{}, "assign @f to \"out.txt\" \"x\"\n", "Error:\nFile access mode string must be 'w', 'r' or 'a'\n"},
        {{}, "assign @f to \"out.txt\" \"\"\n", "Error:\nFile access mode string must be 'w', 'r' or 'a'\n"},
        {{}, "assign @f to \"a|b\"\n", "Error:\nFile name contains invalid character '|'.\n"},
        {{}, "assign @f to \"a\\tb\"\n", "Error:\nFile name contains invalid character 0x09.\n"},
        {{}, "assign @f to \"none.txt\"\n",
         "Error:\nCannot open 'none.txt' for mode 'r': No such file or directory\n"},
        {{}, "assign @f to \"com10\" \"w\"\noutput @f; 1\n", ""},  // five characters: a file name
        {{}, "output @nofile; 1\n", "Error:\nFile ID 'nofile' not open\n"},
        {{}, "enter @nofile; x\n", "Error:\nFile ID 'nofile' not open\n"},
        {{}, "x = 1\noutput @x; 1\n", "Error:\nFile ID 'x' wrong type\n"},
        {{}, "x = 1\nassign @x to \"f\"\n", "Error:\nFile ID x used for another type\n"},
        {{}, "assign @f to \"\"\noutput @f; 1\n", "Error:\nFile ID 'f' not open\n"},
        {{}, "assign @f to \"\"\nenter @f; x\n", "Error:\nFile ID 'f' not open\n"},
        {{}, "assign @g to \"one.txt\"\nenter @g; a, b\n", "Error:\nRan out of input.\n"},
        {{}, "assign @g to \"letters.txt\"\nenter @g; a\n", "Error:\nInvalid input: 'a'.\n"},
        {{}, "assign @g to \"one.txt\"\nenterline @g; a\n", "Error:\nString variable required\n"},
        // A NUL byte is refused, naming where, never a silent cut of the line; the next line follows.
        {{}, "assign @g to \"nul.txt\"\nenterline @g; a$\nenterline @g; b$\nprint \"[\"; b$; \"]\"\n",
         "Error:\nInvalid input: a NUL byte at character 3 of the line.\n[ef]\n"},
        {{}, "logfile is \"a*b\"\n", "Error:\nFile name contains invalid character '*'.\n"},
        {{}, "printer is \"no/such/dir/p.txt\"\n",
         "Error:\nCannot open 'no/such/dir/p.txt' as printer: No such file or directory\n"},
        {{}, "logfile is \"no/such/dir/l.txt\"\n",
         "Error:\nCannot open 'no/such/dir/l.txt' as logfile: No such file or directory\n"},
    };
    EXPECT_TRUE(check_in_order(cases, run_in(dir)));
    EXPECT_EQ(scratch::read_file(dir / "com10"), "1\n");
}

TEST(FileChannels, ReadingStdinTypedValues)
{
    const std::vector<Case> cases = {
        {{}, "input a, b\n1, 2\nprint a + b\n", "3\n"},
        {{}, "input a, b\n1\n\n2\nprint a * 10 + b\n", "12\n"},  // an empty line asks again
        {{}, "input a%\n-7.9\nprint a%\n", "-7\n"},
        {{}, "input s$\n  \"quoted, text\"\nprint s$\n", "quoted, text\n"},
        {{}, "input \"Value\", v\n5\nprint v\n", "Value5\n"},
        // A prompt of 70 two-byte characters leaves the column at 70: nine more fit before 80.
        {{}, channel_program("10 input \"" + ae70() + "\", v\n20 print \"123456789\"\n") + "5\n", ae70() + "123456789\n"},
        {{}, "input x\nabc\n", "Error:\nInvalid input: 'a'.\n"},
        {{}, "input x\n", "Error:\nRan out of input.\n"},
    };
    EXPECT_TRUE(check_in_order(cases));
}

TEST(LogAndPrinter, LogFileHoldsOutputAndTypedLines)
{
    scratch::Dir dir;
    auto r = run_piped({}, "logfile is \"session.log\"\nprint \"one\", 2\nprint 3;\nprint 4\nlogfile is \"\"\nprint 5\n",
                       run_in(dir));
    EXPECT_EQ(r.out, zone("one") + "2\n34\n5\n");
    EXPECT_EQ(scratch::read_file(dir / "session.log"),
              "print \"one\", 2\n" + zone("one") + "2\nprint 3;\n3print 4\n4\nlogfile is \"\"\n");
}

TEST(LogAndPrinter, PrinterTakesPrintButNotOutput)
{
    scratch::Dir dir;
    scratch::write_file(dir / "printer.txt", "old contents\n");
    auto r = run_piped({}, channel_program("10 printer is \"printer.txt\"\n"
                                   "20 print \"paper\", 1\n"
                                   "30 assign @f to \"f.txt\" \"w\"\n"
                                   "40 output @f; \"file\"\n"
                                   "50 printer is \"\"\n"
                                   "60 print \"screen\"\n"),
                       run_in(dir));
    EXPECT_EQ(r.out, "screen\n");
    EXPECT_EQ(scratch::read_file(dir / "printer.txt"), zone("paper") + "1\n");
    EXPECT_EQ(scratch::read_file(dir / "f.txt"), "file\n");
}

// Texts with characters of 128 and above (units, names) reach a file channel, the printer and the
// log file as they are, each character one column of its zone.
TEST(LogAndPrinter, TextsOf128AndAboveReachFilesThePrinterAndTheLogAsTheyAre)
{
    scratch::Dir dir;
    auto r = run_piped({}, channel_program("10 a$ = \"Grüße µm °C Å\"\n"
                                   "20 assign @f to \"units.txt\" \"w\"\n"
                                   "30 output @f; a$, 1\n"
                                   "40 output @f; \"\\351t\\351\"\n"
                                   "50 assign @f to \"\"\n"
                                   "60 printer is \"printer.txt\"\n"
                                   "70 print \"µm\", 2\n"
                                   "80 printer is \"\"\n") +
                               "logfile is \"session.log\"\nprint \"äöü\", 3\nlogfile is \"\"\n",
                       run_in(dir));
    EXPECT_EQ(r.out, "äöü" + std::string(11, ' ') + "3\n");
    EXPECT_EQ(scratch::read_file(dir / "units.txt"), "Grüße µm °C Å 1\n\351t\351\n");
    EXPECT_EQ(scratch::read_file(dir / "printer.txt"), "µm" + std::string(12, ' ') + "2\n");
    EXPECT_EQ(scratch::read_file(dir / "session.log"),
              "print \"äöü\", 3\näöü" + std::string(11, ' ') + "3\nlogfile is \"\"\n");
}

TEST(LogAndPrinter, InteractivePromptsAndEchoReachTheLog)
{
    scratch::Dir dir;
    RunOptions options = run_in(dir);
    PtySession s({}, options);
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.expect("Tinkra> ")) << s.output();
    s.send("logfile is \"t.log\"\n");
    ASSERT_TRUE(s.expect("Tinkra> ")) << s.output();
    s.send("input a, b\n");
    ASSERT_TRUE(s.expect("? ")) << s.output();
    s.send("4\n");
    ASSERT_TRUE(s.expect("? ")) << s.output();
    s.send("5\n");
    ASSERT_TRUE(s.expect("Tinkra> ")) << s.output();
    s.send("print a * b\n");
    ASSERT_TRUE(s.expect("20\n")) << s.output();
    ASSERT_TRUE(s.expect("Tinkra> ")) << s.output();
    s.send("logfile is \"\"\n");
    ASSERT_TRUE(s.expect("Tinkra> ")) << s.output();
    s.send("quit\n");
    s.wait_exit();
    EXPECT_EQ(scratch::read_file(dir / "t.log"), "Tinkra> input a, b\n? 4\n? 5\nTinkra> print a * b\n20\nTinkra> logfile is \"\"\n");
}

TEST(SerialChannels, WrittenAndReadBytes)
{
    PtyPeer peer;
    ASSERT_TRUE(peer.ok());
    peer.expect("ID?\n", kConsoleWaitMs).reply("TK-1 rev 2\r").expect("12\n", kConsoleWaitMs).reply("12,34\r").start();
    // After the exchange the device stays silent: the next line never comes (2 s read time-out).
    auto r = run_piped({}, channel_program("10 assign @c to \"com3\"\n"
                                   "20 output @c; \"ID?\"\n"
                                   "30 enterline @c; r$\n"
                                   "40 output @c; 1; 2\n"
                                   "50 enter @c; a, b\n"
                                   "60 print \"[\"; r$; \"]\", a + b\n") +
                               "enterline @c; z$\n",
                       with_com3(peer));
    EXPECT_TRUE(peer.finish()) << peer.failures();
    EXPECT_EQ(r.out, "[TK-1 rev 2" + zone("]") + "46\nError:\nRan out of input.\n");
}

// Most serial devices end their lines with CR LF: each pair ends one line, so three lines read as
// three (the LF that follows a line's CR is skipped, also when it comes only with a later read), and
// a CR or a LF alone still ends a line. A NUL byte inside a line is refused, naming where, and the
// line is used up: it never cuts the line silently ("ab\0cd" read "ab").
TEST(SerialChannels, CrLfLinesReadOneLineEach)
{
    PtyPeer peer;
    ASSERT_TRUE(peer.ok());
    peer.expect("go\n", kConsoleWaitMs)
        .reply("alpha\r\nbeta\r\ngamma\r\n12\r\n34\r\n56\r\ndelta\r")
        .pause(300)
        .reply("\nab" + std::string(1, '\0') + "cd\r\none\rtwo\nthree\r\n")
        .start();
    auto r = run_piped({}, channel_program("10 assign @c to \"com3\"\n"
                                   "20 output @c; \"go\"\n"
                                   "30 enterline @c; a$\n"
                                   "40 enterline @c; b$\n"
                                   "50 enterline @c; c$\n"
                                   "60 enter @c; x\n"
                                   "70 enter @c; y\n"
                                   "80 enter @c; z\n"
                                   "90 print \"[\"; a$; \"|\"; b$; \"|\"; c$; \"]\"\n"
                                   "100 print x + 100 * y + 10000 * z\n"
                                   "110 enterline @c; d$\n"
                                   "120 print \"[\"; d$; \"]\"\n"
                                   "130 enterline @c; e$\n") +
                               "enterline @c; f$\nenterline @c; g$\nenterline @c; h$\n"
                               "print \"[\"; f$; \"|\"; g$; \"|\"; h$; \"]\"\n",
                       with_com3(peer));
    EXPECT_TRUE(peer.finish()) << peer.failures();
    EXPECT_EQ(r.out, "[alpha|beta|gamma]\n563412\n[delta]\n"
                     "Error executing line 130\n  130\tenterline @c; e$\nInvalid input: a NUL byte at character 3 of the line.\n"
                     "[one|two|three]\n");
}

// An empty line from a device is a line: CR LF after CR LF, a CR before a CR LF and a LF alone each
// read as "" (and `enter` reads on to the next line, as an empty typed line asks again). A line that
// fills the buffer (4,095 characters) is given with its warning, and its line end, CR LF or LF, goes
// with it: the next read is the next line.
TEST(SerialChannels, AnEmptyLineIsALineAndAFullLineTakesItsLineEnd)
{
    PtyPeer peer;
    ASSERT_TRUE(peer.ok());
    const std::string full_x(4095, 'x');
    const std::string full_y(4095, 'y');
    peer.expect("go\n", kConsoleWaitMs)
        .reply("a\r\n\r\nb\r\nc\r\r\nd\r\n\n\r\n7\r\n" + full_x + "\r\nf\r\n" + full_y + "\ng\r\n")
        .start();
    auto r = run_piped({}, channel_program("10 assign @c to \"com3\"\n"
                                   "20 output @c; \"go\"\n"
                                   "30 dim l$[4095]\n"
                                   "40 for i = 1 to 7\n"
                                   "50 enterline @c; a$\n"
                                   "60 print \"[\"; a$; \"]\";\n"
                                   "70 next i\n"
                                   "80 enter @c; x\n"
                                   "90 print x\n"
                                   "100 for i = 1 to 2\n"
                                   "110 enterline @c; l$\n"
                                   "120 enterline @c; a$\n"
                                   "130 print len(l$); l$[4095]; \"[\"; a$; \"]\"\n"
                                   "140 next i\n"),
                       with_com3(peer));
    EXPECT_TRUE(peer.finish()) << peer.failures();
    EXPECT_EQ(r.out, "[a][][b][c][][d][]7\n"
                     "Warning: Input line too long.\n4095x[f]\n"
                     "Warning: Input line too long.\n4095y[g]\n");
}

// A device that sends nothing but line ends (an empty line every 50 ms, for as long as the test runs)
// holds `enter` no longer than a silent one: the wait for a value counts from its start, so the
// statement ends with the port's time-out while the empty lines still come, and the session goes on.
// So with blank lines, with lines ended LF CR (each an empty line after it), and for the second value
// of a statement whose first came. The wait is the whole time-out, never less: it ran at least that
// long from the moment the device let the program on to `enter`, and a value that comes at half the
// time-out, amid the empty lines, is read.
TEST(SerialChannels, EmptyLinesThatKeepComingEndEnterAtThePortsTimeOut)
{
    const struct {
        const char *name;
        std::string first;    // sent once the console has asked
        std::string again;    // sent every 50 ms after it, until the console has ended
        std::chrono::milliseconds value_at;   // "34" amid them, this long after the program went on (0: none)
        const char *enter;
        const char *out;
    } cases[] = {
        {"CR LF", "", "\r\n", {}, "enter @c; x", "Error executing line 30\n   30\tenter @c; x\nRan out of input.\n[0]\n"},
        {"blanks", "", " \t \r\n", {}, "enter @c; x", "Error executing line 30\n   30\tenter @c; x\nRan out of input.\n[0]\n"},
        {"LF CR", "", "\n\r", {}, "enter @c; x", "Error executing line 30\n   30\tenter @c; x\nRan out of input.\n[0]\n"},
        {"a value, then empty lines", "12\r\n", "\r\n", {}, "enter @c; x, y",
         "Error executing line 30\n   30\tenter @c; x, y\nRan out of input.\n[12]\n"},
        {"empty lines, a value at half the time-out", "", "\r\n", kPortTimeOut / 2, "enter @c; x", "[34]\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PtyPeer peer;
        ASSERT_TRUE(peer.ok());
        std::atomic<bool> ended{false};
        std::atomic<int> sent{0};
        Clock::time_point went_on{};   // before the device's line that lets the program on to `enter`
        std::thread device([&] {
            if (peer.read_exactly(3, kConsoleWaitMs) != "go\n")
                return;
            went_on = Clock::now();
            peer.send("ready\r\n" + c.first);
            bool value_sent = c.value_at.count() == 0;
            while (!ended) {
                if (!value_sent && Clock::now() - went_on >= c.value_at) {
                    peer.send("34\r\n");
                    value_sent = true;
                }
                peer.send(c.again);
                ++sent;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        auto r = run_piped({}, channel_program("10 assign @c to \"com3\"\n"
                                               "20 output @c; \"go\"\n"
                                               "25 enterline @c; r$\n"
                                               "30 " + std::string(c.enter) + "\n") +
                                   "print \"[\"; x; \"]\"\n",
                           with_com3(peer));
        const Clock::time_point ended_at = Clock::now();
        const int sent_at_end = sent;
        ended = true;
        device.join();
        EXPECT_FALSE(r.timed_out) << "enter waited for as long as the empty lines came";
        EXPECT_EQ(r.out, c.out);
        EXPECT_GT(sent_at_end, 0) << "the device sent its lines";
        if (c.value_at.count() == 0) {
            ASSERT_NE(went_on, Clock::time_point{});
            EXPECT_GE(ended_at - went_on, kPortTimeOut - kClockStep) << "enter gave up before the port's time-out";
        }
    }
}

// A line whose bytes each come within the port's time-out is read whole, however long it takes in all:
// only the line's first byte is bound to the wait's deadline.
TEST(SerialChannels, AValueThatTricklesInForLongerThanTheTimeOutIsReadWhole)
{
    PtyPeer peer;
    ASSERT_TRUE(peer.ok());
    const std::string value = "abcdefghijklmnopqrst";
    const auto gap = std::chrono::milliseconds(150);
    ASSERT_GT(gap * int(value.size()), kPortTimeOut) << "the line takes longer than the time-out";
    peer.expect("go\n", kConsoleWaitMs).reply_slowly(value + "\r\n", int(gap.count())).start();
    auto r = run_piped({}, channel_program("10 assign @c to \"com3\"\n"
                                           "20 output @c; \"go\"\n"
                                           "30 enter @c; s$\n"
                                           "40 print \"[\"; s$; \"]\"\n"),
                       with_com3(peer));
    EXPECT_TRUE(peer.finish()) << peer.failures();
    EXPECT_EQ(r.out, "[" + value + "]\n");
}

// A serial channel assigned again starts with nothing owed to the line before: after a line ended by
// a CR, a LF that comes first on the channel assigned anew is an empty line of its own.
TEST(SerialChannels, AChannelAssignedAgainOwesNothingToTheLineBefore)
{
    PtyPeer peer;
    ASSERT_TRUE(peer.ok());
    peer.expect("go\n", kConsoleWaitMs).reply("a\r").expect("again\n", kConsoleWaitMs).reply("\nb\r\n").start();
    auto r = run_piped({}, channel_program("10 assign @c to \"com3\"\n"
                                   "20 output @c; \"go\"\n"
                                   "30 enterline @c; a$\n"
                                   "40 assign @c to \"com3\"\n"
                                   "50 output @c; \"again\"\n"
                                   "60 enterline @c; b$\n"
                                   "70 enterline @c; c$\n"
                                   "80 print \"[\"; a$; \"|\"; b$; \"|\"; c$; \"]\"\n"),
                       with_com3(peer));
    EXPECT_TRUE(peer.finish()) << peer.failures();
    EXPECT_EQ(r.out, "[a||b]\n");
}

TEST(SerialChannels, PortsThatCannotBeOpenedOrSet)
{
    scratch::Dir dir;
    scratch::write_file(dir / "plain", "");
    PtyPeer peer;
    RunOptions options;
    options.env = {{"WX_PORT_COM4", dir / "missing"}, {"WX_PORT_COM5", dir / "plain"},
                   {"WX_PORT_COM6", peer.device_path()}};
    const std::vector<Case> cases = {
        {{}, "assign @c to \"COM4\"\n", "Error:\nCannot open 'COM4' for serial I/O: ERR_CANT_OPEN_SERIAL\n"},
        {{}, "assign @c to \"com5\"\noutput @c; 1\n",
         "Error:\nCannot open 'com5' for serial I/O: ERR_CANT_OPEN_SERIAL\nError:\nFile ID 'c' not open\n"},
        // A settings text given as the mode.
        {{}, "assign @c to \"COM6\" \"110,8,0,1\"\n",
         "Com Settings Parameter: 110,8,0,1 is Invalid.\nError:\nCannot init 'COM6' for serial I/O: ERR_INVALID_PARAM\n"},
        // The same port twice: the second open is refused.
        {{}, "assign @c to \"COM6\"\nassign @d to \"COM6\"\n",
         "Error:\nCannot open 'COM6' for serial I/O: ERR_CANT_OPEN_SERIAL\n"},
    };
    EXPECT_TRUE(check_in_order(cases, options));
}
