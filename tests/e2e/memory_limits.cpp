// Running out of memory is an error the session survives: on the simulated demo instrument, in a
// console whose heap gets a ceiling part-way through the session (tinkra_heap_cap, as a process
// memory limit would give it), each statement that cannot have its memory ends in an error and the
// next statement runs. A map statement that fails so leaves nothing a later statement measures.
//
// The statements run in a program typed before memory runs out, so that no line has to be parsed
// once it has: its on error handler prints the error and goes on with the line after the statement.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/demo_copy.h"
#include "support/held_input.h"
#include "support/libc_leaks.h"
#include "support/paths.h"
#include "support/refused_positions.h"
#include "support/scratch.h"
#include "support/text_find.h"

namespace {

const char kLitPowerOn[] = "reset 1 \"dunlin.cal\"\nreset inst 1\n";
const char kLitAcquire[] = "window default\nwrite inst llc 1000\nacquire 0 0\n";
// Live video off before the acquisition, for a statement that needs no live video: its frames come and
// go beside the ceiling, so a statement that needs a few frames' worth less than the room could find
// it, or the error's report could not find its few bytes.
const char kLiveOff[] = "fg_grab_live(0)\n";

// A program whose line 110 sets the ceiling (tests/e2e/fakes/heap_cap.cpp: from then on the heap may
// take only the case's room more), whose lines from 120 on run `statements`, and whose handler gives
// the memory of that line's array back (what the statement left may hold the rest), prints the error
// and goes on with the line after the one that failed; it ends printing 42, a statement that works.
// The run is marked by "full" before the ceiling.
std::string program(const std::vector<std::string> &statements)
{
    std::string text = "100 on error gosub 900\n105 print \"full\"\n110 dim full(777, 77)\n";
    int line = 120;
    for (const std::string &s : statements) {
        text += std::to_string(line) + " " + s + "\n";
        line += 10;
    }
    return text + std::to_string(line) + " print 6*7\n" + std::to_string(line + 10) +
           " end\n900 dim full(1)\n905 print \"error \"; errn; \": \"; errm$\n910 error return\nrun\n";
}

// The console on the demo copy, its heap's room after the ceiling `room_kb`.
console_harness::RunResult run_capped(const DemoCopy &demo, int room_kb, const std::string &input)
{
    console_harness::RunOptions o = demo.options();
    o.exe = testpaths::binary_dir() + "/tinkra_heap_cap";
    o.env.emplace_back("TINKRA_HEAP_ROOM_KB", std::to_string(room_kb));
    o.timeout_ms = demo.timeout_ms;
    return console_harness::run_piped({}, input, o);
}

// What the console printed after the ceiling was set.
std::string after_full(const std::string &out)
{
    const std::string marked = "\n" + out;
    size_t at = marked.find("\nfull\n");
    return at == std::string::npos ? "" : marked.substr(at + 6);
}

struct Room {
    const char *name;
    std::string before;                   // the session up to the program
    int room_kb;                          // what the heap may still take after the ceiling
    std::vector<std::string> statements;  // what runs out of memory
    std::string says;                     // what the run prints from the statements on, before the 42
    // The statement needs only a few kilobytes, and the room is as small: the world's threads, which
    // take and free blocks as they go, may have left it that much (it runs), or so little that even
    // the error's report or the handler's own array runs out (the run ends with the out-of-memory
    // error), else it says `says`.
    bool may_run = false;
    // A file of the demo folder the statement must leave as it was, its folder holding no file more.
    std::string kept = {};
};

// Whether the copy's file is byte for byte the demo's, and its folder holds the same names.
::testing::AssertionResult kept_whole(const DemoCopy &demo, const std::string &name)
{
    namespace fs = std::filesystem;
    const fs::path source = fs::path(testpaths::source_dir()) / "demo" / name;
    const fs::path copy = fs::path(demo.path(name));
    if (scratch::read_file(copy.string()) != scratch::read_file(source.string()))
        return ::testing::AssertionFailure() << copy << " changed";
    std::set<std::string> before, after;
    for (const auto &e : fs::directory_iterator(source.parent_path()))
        before.insert(e.path().filename().string());
    for (const auto &e : fs::directory_iterator(copy.parent_path()))
        after.insert(e.path().filename().string());
    if (before != after)
        return ::testing::AssertionFailure() << copy.parent_path() << " holds other files";
    return ::testing::AssertionSuccess();
}

}  // namespace

// Each statement that cannot have its memory (its buffers, the ramp list, the ramp file, the world's
// logs, the live display's picture) ends in an error, or goes on without what it could not have, and
// the session runs the next statement: before, an uncaught std::bad_alloc ended the console with the
// instrument on.
TEST(MemoryLimits, AStatementWithoutItsMemoryFailsAndTheSessionGoesOn)
{
    const std::string no_mem = "error 114: Wexhaven: ERR_NO_MEM\n";
    const std::string road = std::string(kLitPowerOn) + kLitAcquire;
    const std::vector<Room> rooms = {
        // The calculation's work buffer (the map's block of the same window stands): the map of the
        // frames converted before goes too.
        {"convert", std::string(kLitPowerOn) + kLiveOff + kLitAcquire + "convert\n", 64, {"convert", "ptov"},
         no_mem + "error 105: No converted data\n"},
        // The power-on fails as a failed power-on does: the instrument is off.
        {"reset inst 1", "reset 1 \"dunlin.cal\"\n", 16, {"reset inst 1", "print si.instrumentOn"},
         "rr_get_ramp_info: ERR_NO_MEM\ndunlin_inst_on: ERR_NO_MEM\n" + no_mem + "0\n"},
        {"rr_gen_pmi_ramp", std::string(kLitPowerOn) + kLiveOff, 2, {"rr_gen_pmi_ramp(7, 20, 10)"}, no_mem, true},
        // The largest ramp of the list, whose points' buffer cannot be had: the ramp file stays whole.
        // The list without a power-on, so that no live video's frames come and go beside the ceiling.
        {"write ramp", "reset 1 \"dunlin.cal\"\nrr_get_ramp_info()\nselect ramp 3\n", 6, {"write ramp"},
         "ramps/p13c30.p999999\n" + no_mem, false, "ramps/p13c30.p999999"},
        {"reset motion", std::string(kLitPowerOn) + kLiveOff, 2, {"reset motion"}, "mc_init failed: ERR_NO_MEM\n", true},
        // These need no memory of the console's own (the frames' buffers stand): the frame grabber's
        // and the live display's substitutes and the world's logs, which could not have theirs, go on
        // without it.
        {"copy grab", "reset 1 \"dunlin.cal\"\nfg_grab_live(1)\nwindow default\ndi.nFrames = 5\ngrab 0\n", 16,
         {"copy grab"}, ""},
        {"grab", road, 16, {"grab 0"}, ""},
        {"fg_grab_live", road, 16, {"fg_grab_live(1)"}, ""},
        {"acquire", road, 16, {"acquire 0 0"}, ""},
    };
    for (const Room &r : rooms) {
        SCOPED_TRACE(r.name);
        DemoCopy demo;
        auto result = run_capped(demo, r.room_kb, r.before + program(r.statements));
        EXPECT_LT(result.status, 128) << "the console ended by a signal\n" << result.err;
        EXPECT_FALSE(has(result.err, "bad_alloc")) << result.err;
        const std::string rest = after_full(result.out);
        ASSERT_FALSE(rest.empty()) << result.out;
        if (r.may_run && !has(rest, "42\n")) {
            // The run ended for want of memory: in the error's report, or in the handler's own array.
            EXPECT_TRUE(has(rest, "Error:\nOut of memory\n") || has(rest, "Not enough memory for array")) << rest;
            continue;
        }
        EXPECT_TRUE(has(rest, "42\n")) << rest;
        if (!r.may_run || has(rest, "error ")) {
            EXPECT_TRUE(has(rest, r.says)) << rest;
        }
        if (r.may_run && has(rest, "error ")) {
            EXPECT_TRUE(has(rest, no_mem)) << rest;
        }
        if (!r.kept.empty()) {
            EXPECT_TRUE(kept_whole(demo, r.kept));
        }
    }
}

// The last resort: an allocation a statement does not check itself (here the copy of a long string
// that print makes) is the program's out-of-memory error, 109, which an on error handler receives.
TEST(MemoryLimits, AnUncheckedAllocationIsTheOutOfMemoryErrorAHandlerReceives)
{
    DemoCopy demo;
    const std::string text = "10 dim a$[4000]\n20 a$ = \"0123456789\"\n30 for i = 1 to 8\n40 a$ = a$ & a$\n"
                             "50 next i\n";
    auto result = run_capped(demo, 1, text + program({"print a$"}));
    EXPECT_LT(result.status, 128) << result.err;
    EXPECT_EQ(after_full(result.out).rfind("error 109: Out of memory\n42\n", 0), 0u) << result.out;
}

// A string joined without memory keeps its old text: a library text takes a new copy at each store,
// and when that copy is refused the old text stays whole; a string variable joined in its own buffer
// needs none. Each of the first requests after the array refused in turn (TINKRA_HEAP_REFUSE_AT): the
// texts are printed whole, old or new, never in part, and one of the refusals meets the copy.
// (The copy is taken from malloc itself: a copy by strdup, which the address sanitizer makes apart
// from malloc, went unseen by the heap's ceiling there.)
TEST(MemoryLimits, AStringJoinedWithoutMemoryKeepsItsOldText)
{
    const std::string text = "map 1\nsi.calFile$ = \"first\"\n"
                             "100 on error gosub 900\n101 dim s$[20]\n102 s$ = \"first\"\n105 print \"full\"\n"
                             "110 dim full(777, 77)\n120 si.calFile$ = si.calFile$ & \"-second\"\n"
                             "130 s$ = s$ & \"-second\"\n140 print si.calFile$; \"|\"; s$\n150 end\n"
                             "900 dim full(1)\n905 print \"error \"; errn; \": \"; errm$\n910 error return\nrun\n";
    bool copy_refused = false;
    for (int n = 0; n < 8 && !copy_refused; ++n) {
        SCOPED_TRACE("request " + std::to_string(n) + " refused");
        DemoCopy demo;
        console_harness::RunOptions o = demo.options();
        o.exe = testpaths::binary_dir() + "/tinkra_heap_cap";
        o.env.emplace_back("TINKRA_HEAP_REFUSE_AT", std::to_string(n));
        o.timeout_ms = demo.timeout_ms;
        const auto result = console_harness::run_piped({}, text, o);
        EXPECT_EQ(result.status, 1) << result.err;
        const std::string rest = after_full(result.out);
        copy_refused = rest == "error 109: Out of memory\nfirst|first-second\n";
        if (!copy_refused) {
            // The refusal fell on the array's line, before the statements: they ran whole.
            EXPECT_EQ(rest, "error 109: Out of memory\nfirst-second|first-second\n");
        }
    }
    EXPECT_TRUE(copy_refused) << "no refusal met the copy of the library text";
}

// A map statement that fails for want of memory leaves no map: fit, remove and ptov then say there is
// none, where ptov printed the PV of the unjoined map (a third lower than the measurement's), of a map
// a removal had changed in part, or of the map before a convert that could not size its own.
TEST(MemoryLimits, AMapStatementThatFailsLeavesNoMapToMeasure)
{
    const std::string road = std::string(kLitPowerOn) + kLiveOff + kLitAcquire + "convert\n";
    const std::string none = "error 105: No converted data\n";
    const struct {
        std::string before;
        int room_kb;
        std::vector<std::string> steps;
        std::string then;
    } cases[] = {
        // the joined map
        {road, 64, {"connect", "ptov"}, none},
        {road, 64, {"connect", "fit", "remove", "ptov"}, none + none + none},
        // the removal's table of rows
        {road + "connect\nfit\n", 2, {"remove", "ptov"}, none},
        // the map's re-size: the map before is of a small window, these frames of the whole field (ptov
        // measures over the small window, which the map before would fill)
        {std::string(kLitPowerOn) + kLiveOff + "window 300 200 40 40\nwrite inst llc 1000\nacquire 0 0\nconvert\n"
                                               "window default\nacquire 0 0\n",
         64, {"window 300 200 40 40", "convert", "ptov"}, none},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.steps.front() + " then " + std::to_string(c.steps.size() - 1));
        DemoCopy demo;
        auto result = run_capped(demo, c.room_kb, c.before + program(c.steps));
        EXPECT_LT(result.status, 128) << result.err;
        EXPECT_EQ(after_full(result.out).rfind("error 114: Wexhaven: ERR_NO_MEM\n" + c.then + "42\n", 0), 0u)
            << result.out;
        EXPECT_FALSE(has(after_full(result.out), "PV =")) << result.out;
    }
}

namespace {

// The options of the console whose memory runs out (tests/e2e/fakes/heap_cap.cpp), where memory a
// statement gives back makes no room again: the room left stays `room_kb`.
console_harness::RunOptions room_stays(const DemoCopy &demo, int room_kb)
{
    console_harness::RunOptions o = demo.options();
    o.exe = testpaths::binary_dir() + "/tinkra_heap_cap";
    o.env.emplace_back("TINKRA_HEAP_ROOM_KB", std::to_string(room_kb));
    o.env.emplace_back("TINKRA_HEAP_ROOM_STAYS", "1");
    o.timeout_ms = demo.timeout_ms;
    return o;
}

// The PIFOC demo's board switching its PZT supply on and off, in its log.
const char kPifocPztOn[] = "\n\\x03\\x04\\x01\\x05\n";
const char kPifocPztOff[] = "\n\\x03\\x04\\x00\\x04\n";

// The power-off reached the board: its log (written as the world stopped) switches the PZT supply off
// after the last switching on.
::testing::AssertionResult switched_off(const std::string &log, const std::string &on, const std::string &off)
{
    const size_t at_on = log.rfind(on), at_off = log.rfind(off);
    if (at_on == std::string::npos)
        return ::testing::AssertionFailure() << "the instrument was never on";
    if (at_off == std::string::npos || at_off < at_on)
        return ::testing::AssertionFailure() << "left on:\n" << log.substr(at_on);
    return ::testing::AssertionSuccess();
}

}  // namespace

// Typed lines once memory is full: `quit` (or `exit`) and the end of input end the session all the
// same, in order (the instrument switched off), whatever memory is left; here nothing a statement
// gives back makes room again (TINKRA_HEAP_ROOM_STAYS), and the input stays open after `quit`, so a
// `quit` refused would leave the console waiting for a next line. Before, `quit` answered "Out of
// memory" and the session went on. (On the PIFOC demo, whose board's log takes no memory between
// the commands it is sent, as the Dunlin board's register reads do: the room left holds the log of
// the power-off.)
TEST(MemoryLimits, QuitAndTheEndOfInputEndTheSessionWhateverMemoryIsLeft)
{
    const struct {
        const char *name;
        const char *typed;   // after the memory is full
        bool end_of_input;
    } rows[] = {
        {"quit", "quit\n", false},
        {"exit", "exit\n", false},
        {"the end of input", "", true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        DemoCopy demo("pifoc.toml", 10.0, "log_dir = \"logs\"\n");
        std::filesystem::create_directories(demo.path("logs"));
        console_harness::HeldInputConsole console({}, room_stays(demo, 4));
        console.send("reset 1 \"pifoc.cal\"\nreset inst 1\nprint \"on \"; si.instrumentOn\n");
        ASSERT_TRUE(console.expect("on 1\n", demo.timeout_ms)) << console.output();
        console.send(std::string("dim full(777, 77)\n") + r.typed);
        if (r.end_of_input)
            console.close_input();
        EXPECT_EQ(console.wait_exit(demo.timeout_ms, true), 1) << console.output();
        EXPECT_FALSE(has(console.output(), "bad_alloc")) << console.output();
        EXPECT_TRUE(switched_off(scratch::read_file(demo.path("logs/COM3.log")), kPifocPztOn, kPifocPztOff));
    }
}

// A shell escape that cannot have the memory for its command (here the command's own copy) says so,
// and the next line runs; before, the console ended at once (an uncaught std::bad_alloc).
TEST(MemoryLimits, AShellEscapeWithoutItsMemoryIsSaidAndTheNextLineRuns)
{
    DemoCopy demo;
    const auto result = console_harness::run_piped(
        {}, "dim full(777, 77)\nprint \"full\"\n!echo " + std::string(2000, 'x') + "\nprint \"after\"\n",
        room_stays(demo, 1));
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(after_full(result.out), "Error:\nOut of memory\nafter\n") << result.out;
}

// A typed line that runs out of memory while it is parsed says so, and the next line runs.
TEST(MemoryLimits, ALineThatCannotBeParsedForWantOfMemoryIsSaidAndTheNextRuns)
{
    std::string long_line = "print 1";
    for (int i = 0; i < 2000; ++i)
        long_line += "+1";
    DemoCopy demo;
    auto result = run_capped(demo, 16, "dim full(777, 77)\nprint \"full\"\n" + long_line + "\nprint 6*7\n");
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(after_full(result.out), "Error:\nOut of memory\n42\n") << result.out;
}

// The memory held back for the parser is taken again once a line parses. A line refused for want of
// memory lets it go; memory is given back (the array that filled it made small) and filled again but
// for a few kilobytes; a second refused line then lets go the memory taken again, and the line after it
// (a sum of twenty terms) has room to run. Had it not been taken again, the second refused line would
// have used that room up too, and the line after it would be refused as well. No world runs beside it:
// no thread of another takes or gives memory meanwhile.
TEST(MemoryLimits, TheMemoryHeldBackForTheParserIsTakenAgainOnceALineParses)
{
    std::string refused = "print 1", small = "print 1";
    for (int i = 0; i < 2000; ++i)
        refused += "+1";   // needs far more than the memory held back
    for (int i = 0; i < 20; ++i)
        small += "+1";
    scratch::Dir dir;
    console_harness::RunOptions o;
    o.cwd = dir.path();
    o.exe = testpaths::binary_dir() + "/tinkra_heap_cap";
    o.env = {{"WX_SIM", ""}, {"TINKRA_HEAP_ROOM_KB", "8"}};
    const auto result = console_harness::run_piped(
        {}, "dim full(777, 77)\nprint \"full\"\n" + refused + "\ndim full(1)\ndim full(777, 76)\n" + refused + "\n" +
                small + "\n",
        o);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(after_full(result.out), "Error:\nOut of memory\nError:\nOut of memory\n21\n") << result.out;
}

// The memory held back for the parser is the end's: memory full and every block given back taken by
// others at once, but the parser's, which stays in the console's heap (as a block below the size the C
// library maps on its own does), `quit` hands it to the power-off, which writes the PIFOC's information
// file (through a temporary file and its buffer) and says nothing of memory. Without it the power-off
// says "Out of memory while switching the instrument off" and the file keeps the shipped counters.
TEST(MemoryLimits, TheEndIsGivenTheMemoryHeldBackForTheParser)
{
    DemoCopy demo("pifoc.toml", 10.0, "log_dir = \"logs\"\n");
    std::filesystem::create_directories(demo.path("logs"));
    const std::string shipped = scratch::read_file(testpaths::source_dir() + "/demo/ramps/pifoc.31415");
    console_harness::RunOptions options = room_stays(demo, 4);
    options.env.emplace_back("TINKRA_HEAP_RESERVE_STAYS", "1");
    const auto result = console_harness::run_piped(
        {}, "reset 1 \"pifoc.cal\"\nreset inst 1\nfg_grab_live(0)\ndim full(777, 77)\nprint \"full\"\nquit\n", options);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_FALSE(has(result.err, "Out of memory while switching the instrument off")) << result.err;
    const std::string info = scratch::read_file(demo.path("ramps/pifoc.31415"));
    EXPECT_FALSE(info.empty());
    EXPECT_NE(info, shipped) << "the information file was not written\n" << result.err;
    EXPECT_TRUE(switched_off(scratch::read_file(demo.path("logs/COM3.log")), kPifocPztOn, kPifocPztOff))
        << result.err;
}

// Memory runs out while the end switches the instrument off (every request of the session's thread
// refused from the array on, so what the end lets go stays out of reach too): the PIFOC's information
// file cannot be written, which is said on standard error, and the power-off's other steps still run,
// the PZT's switching off reaching the board. Before, the failed step ended the power-off there, with
// the PZT supply left on. (A few kilobytes of room that stays was not enough to be sure: memory the
// world's threads give back fills that room up again while the power-off writes.)
TEST(MemoryLimits, MemoryThatRunsOutWhileTheEndSwitchesTheInstrumentOff)
{
    DemoCopy demo("pifoc.toml", 10.0, "log_dir = \"logs\"\n");
    std::filesystem::create_directories(demo.path("logs"));
    console_harness::RunOptions o = demo.options();
    o.exe = testpaths::binary_dir() + "/tinkra_heap_cap";
    o.env.emplace_back("TINKRA_HEAP_REFUSE_SESSION", "1");
    o.timeout_ms = demo.timeout_ms;
    const auto result = console_harness::run_piped(
        {}, "reset 1 \"pifoc.cal\"\nreset inst 1\ndim full(777, 77)\nquit\n", o);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_TRUE(has(result.err, "Out of memory while switching the instrument off\n")) << result.err;
    EXPECT_TRUE(switched_off(scratch::read_file(demo.path("logs/COM3.log")), kPifocPztOn, kPifocPztOff));
}

// The session's first `connect`, its requests refused one at a time from the first after the array
// (TINKRA_HEAP_REFUSE_AT, tests/e2e/fakes/heap_cap.cpp) through the search's own storage: each run says
// what could not have its memory, or runs, and the end of input ends the session in order, the
// Dunlin's supply switched off. Before, the search's first use of its thread's storage had the C
// library register that storage's destructor, and the refused registration ended the process
// ("failed to register TLS destructor", status 134) with the instrument left on.
TEST(MemoryLimits, TheFirstConnectWithARequestRefusedEndsInOrder)
{
    const std::string before = std::string(kLitPowerOn) + kLiveOff + kLitAcquire + "convert\n";
    bool search_refused = false;
    for (int n = 0; n < 10; ++n) {
        SCOPED_TRACE("request " + std::to_string(n) + " refused");
        DemoCopy demo("scenario.toml", 4.0, "log_dir = \"logs\"\n");
        std::filesystem::create_directories(demo.path("logs"));
        console_harness::RunOptions o = demo.options();
        o.exe = testpaths::binary_dir() + "/tinkra_heap_cap";
        o.env.emplace_back("TINKRA_HEAP_REFUSE_AT", std::to_string(n));
        o.timeout_ms = demo.timeout_ms;
        const auto result = console_harness::run_piped({}, before + program({"connect"}), o);
        EXPECT_EQ(result.status, 1) << result.out << result.err;
        const std::string rest = after_full(result.out);
        search_refused = search_refused || has(rest, "cn_fconn: ERR_NO_MEM\n");
        EXPECT_TRUE(has(rest, "42\n") || has(rest, "ERR_NO_MEM\n") || has(rest, "Out of memory\n") ||
                    has(rest, "Not enough memory for array"))
            << rest;
        EXPECT_TRUE(switched_off(scratch::read_file(demo.path("logs/RTIO0.log")), "\nW 1 84\n", "\nW 1 0\n"))
            << result.out << result.err;
    }
    EXPECT_TRUE(search_refused) << "no row refused the search's own storage";
}

namespace {

// The CAN demos whose power-on brings the ND wheel's gain control, and the calibration of each.
struct GainControlDemo {
    const char *name;
    const char *scenario;
    const char *cal;
    bool acquires = true;   // `acquire` reaches the acquisition (WsHvt has no PZT: it refuses)
};

}  // namespace

// The process's memory runs out under every thread but the session's (TINKRA_HEAP_REFUSE_OTHERS, from
// `dim full(777, 77)` until that array goes): the gain control's thread, started by `write inst llc auto`
// at each of four rounds, finds no memory for its frame and says so from its own thread, while the
// user's waits, acquisitions and changes of live video go on beside it, the acquisitions saying that the
// light is not regulated; then the array goes, live video starts the control again (before, the mode
// read "Manual" for good), and `quit` ends the session in order: the instrument switched off (the
// bridge's connection closed after the power-off) and the world's folder removed. Before, the thread's
// line ended the process at the first round (std::bad_alloc out of the print hook: std::terminate,
// status 134, the instrument left on, the world's logs unwritten and its folder left).
TEST(MemoryLimits, TheGainControlsThreadWithoutMemorySaysSoAndTheSessionEndsInOrder)
{
    const GainControlDemo demos[] = {
        {"HVT-CAN", "scenarios/hvtcan.toml", "hvtcan.cal"},
        {"WsHvt-CAN", "scenarios/wshvtcan.toml", "wshvtcan.cal", false},
        {"RDX-CAN", "scenarios/rdxcan.toml", "rdxcan.cal"},
    };
    for (const GainControlDemo &d : demos) {
        SCOPED_TRACE(d.name);
        DemoCopy demo(d.scenario, DemoCopy::kCanGainControlSpeed, "log_dir = \"logs\"\n");
        std::filesystem::create_directories(demo.path("scenarios/logs"));
        const std::string input = "reset 1 \"" + std::string(d.cal) + "\"\nreset inst 1\nwindow default\n" +
                                  "100 on error gosub 900\n105 print \"full\"\n110 dim full(777, 77)\n"
                                  "120 for i = 1 to 4\n125 write inst llc auto\n130 wait 4\n140 acquire 0 0\n"
                                  "150 acquire 0 0\n"
                                  "160 fg_grab_live(0)\n170 fg_grab_live(1)\n180 next i\n190 dim full(1)\n"
                                  "192 print \"back\"\n194 fg_grab_live(0)\n196 fg_grab_live(1)\n"
                                  "198 read inst llc status\n199 acquire 0 0\n"
                                  "200 print \"done\"\n210 end\n900 print \"error \"; errn\n910 error return\n"
                                  "run\nquit\n";
        console_harness::RunOptions o = demo.options();
        o.exe = testpaths::binary_dir() + "/tinkra_heap_cap";
        o.env.emplace_back("TINKRA_HEAP_REFUSE_OTHERS", "1");
        o.timeout_ms = demo.timeout_ms;
        const auto result = console_harness::run_piped({}, input, o);
        EXPECT_EQ(result.status, 1) << result.out << result.err;
        EXPECT_FALSE(has(result.err, "terminate") || has(result.err, "Sanitizer")) << result.err;
        const std::string rest = after_full(result.out);
        EXPECT_TRUE(has(rest, "done\n")) << result.out << result.err;
        EXPECT_TRUE(has(rest.substr(rest.find("done\n") + 1), "Instrument OFF\n")) << rest;
        EXPECT_TRUE(has(rest, "can_agc_thread_func: Error allocating frame buffer: ERR_NO_MEM\n")) << rest;
        // An acquisition while the control cannot run says the light is not regulated (the wait before
        // the first of each round gives the thread a second of real time to meet its lack of memory);
        // with memory back, live video starts the control again: the mode is automatic, and the
        // acquisition says nothing of the light.
        const std::string unregulated =
            "ac_acquire: The light is not regulated: the automatic light control has stopped (ERR_NO_MEM)\n";
        const size_t back = rest.find("back\n");
        ASSERT_NE(back, std::string::npos) << rest;
        EXPECT_EQ(has(rest.substr(0, back), unregulated), d.acquires) << rest;
        EXPECT_TRUE(has(rest.substr(back), "  Mode = Auto\n")) << rest.substr(back);
        EXPECT_FALSE(has(rest.substr(back), unregulated)) << rest.substr(back);
        const std::string log = scratch::read_file(demo.path("scenarios/logs/CAN.log"));
        const size_t connected = log.rfind("CAN_Connect"), closed = log.rfind("CAN_Disconnect");
        ASSERT_NE(connected, std::string::npos) << "never on\n" << result.out;
        EXPECT_TRUE(closed != std::string::npos && closed > connected) << "left on\n" << result.out << result.err;
        EXPECT_EQ(demo.world_folders(), std::vector<std::string>{});
    }
}

// The end with every request of the session's thread refused from the array on, to the process's end
// (TINKRA_HEAP_REFUSE_SESSION): `quit`, and SIGTERM at the idle prompt, switch the Dunlin off and take
// the world's folder away with them. Before, the folder's removal walked it with the C library's walk,
// which takes memory, and the folder was left in the temporary folder without a word.
TEST(MemoryLimits, TheEndShortOfMemoryRemovesTheWorldsFolder)
{
    const struct {
        const char *name;
        int signo;   // 0: `quit`
        int status;
    } ends[] = {{"quit", 0, 1}, {"SIGTERM", SIGTERM, 128 + SIGTERM}};
    for (const auto &e : ends) {
        SCOPED_TRACE(e.name);
        DemoCopy demo("scenario.toml", 4.0, "log_dir = \"logs\"\n");
        std::filesystem::create_directories(demo.path("logs"));
        console_harness::RunOptions o = demo.options();
        o.exe = testpaths::binary_dir() + "/tinkra_heap_cap";
        o.env.emplace_back("TINKRA_HEAP_REFUSE_SESSION", "1");
        console_harness::HeldInputConsole console({}, o);
        console.send(std::string(kLitPowerOn) + "print \"on \"; si.instrumentOn\n");
        ASSERT_TRUE(console.expect("on 1\n", demo.timeout_ms)) << console.output();
        ASSERT_EQ(demo.world_folders().size(), 1u);
        console.send("dim full(777, 77)\n");
        if (e.signo == 0)
            console.send("quit\n");
        else
            console.send_signal(e.signo);
        EXPECT_EQ(console.wait_exit(demo.timeout_ms, true), e.status) << console.output();
        EXPECT_EQ(demo.world_folders(), std::vector<std::string>{});
        EXPECT_TRUE(switched_off(scratch::read_file(demo.path("logs/RTIO0.log")), "\nW 1 84\n", "\nW 12 0\nW 13 0\n"));
    }
}

// The console started short of memory, one request refused at a time counted from the process's
// first (tests/e2e/fakes/heap_cap.cpp, TINKRA_HEAP_REFUSE_FROM_START): every one of the first
// (the program's static objects, the loading of the simulated world and its scenario's reading),
// then every twentieth to the end of a session that prints a number. Each start says that memory ran
// out (the console's "Out of memory", the loader's or the world's words with memory in them) or runs
// as if nothing was refused, and ends with the console's status 1, its world's folder removed. Before,
// a refusal in the static making of the CAN event queues ended the process before `main` (status 134),
// one in the interpreter's first reset threw its error out of every handler ("terminate called after
// throwing an instance of 'BasicUnwind'", the folder left), and one in the loader, which gave up the
// world's library half loaded, had the library loaded again by its name without its static objects
// made, and the scenario's reader ended the process by SIGSEGV.
TEST(MemoryLimits, TheConsoleStartedShortOfMemorySaysSoAndEndsInOrder)
{
    bool untouched = false;
    for (long n = 0; !untouched; n += n < 32 ? 1 : 20) {
        SCOPED_TRACE("request " + std::to_string(n) + " from the start refused");
        DemoCopy demo;
        console_harness::RunOptions o = demo.options();
        o.exe = testpaths::binary_dir() + "/tinkra_heap_cap";
        o.timeout_ms = demo.timeout_ms;
        o.env.emplace_back("TINKRA_HEAP_REFUSE_FROM_START", "1");
        o.env.emplace_back("TINKRA_HEAP_REFUSE_AT", std::to_string(n));
        o.env.emplace_back("TINKRA_HEAP_REFUSAL_NOTE", demo.path("refused"));
        o.env.emplace_back("LSAN_OPTIONS", libc_leaks::lsan_options(demo.dir.path()));
        const auto result = console_harness::run_piped({}, "print 6*7\n", o);
        untouched = !std::filesystem::exists(demo.path("refused"));
        EXPECT_EQ(result.status, 1) << result.out << result.err;
        EXPECT_FALSE(has(result.err, "terminate") || has(result.err, "Sanitizer") || has(result.err, "runtime error"))
            << result.err;
        const std::string said = result.out + result.err;
        EXPECT_TRUE(has(said, "42\n") || has(said, "Out of memory") || has(said, "out of memory") ||
                    has(said, "Cannot allocate memory") || has(said, "ERR_NO_MEM"))
            << said;
        EXPECT_EQ(demo.world_folders(), std::vector<std::string>{});
        ASSERT_LT(n, 100000) << "the start never ran untouched";

    }
}

// A typed line with one request refused at each position of its parse and run in turn (a sample that
// turns with the day, support/refused_positions.h; tools/workspace_sweep.sh runs them all): a new
// literal and name entered in the string table, trees, the value's copies. Each refusal says "Out of memory" as
// every other refusal of a line does (before, the string table's own said "Basic interpreter error", an
// internal error no handler takes), the parse's trees made so far are freed (before, the sanitizer
// build's leak report listed them), and the next line runs.
TEST(MemoryLimits, ATypedLineRefusedAtEachPositionSaysOutOfMemoryAndLeavesNothing)
{
    scratch::Dir dir;
    const std::string input =
        "dim full(777, 77)\nprint \"<<\"; \"a brand new literal\"; len(\"another new one\") + 1\ndim full(1)\nprint 6*7\n";
    const auto run_at = [&](long n) {
        console_harness::RunOptions o;
        o.cwd = dir.path();
        o.exe = testpaths::binary_dir() + "/tinkra_heap_cap";
        o.env = {{"WX_SIM", ""}, {"TINKRA_HEAP_REFUSE_AT", std::to_string(n)}};
        return console_harness::run_piped({}, input, o);
    };
    const auto whole = run_at(1L << 40);
    ASSERT_EQ(whole.out, "<<a brand new literal16\n42\n") << whole.err;
    const long count = refused_positions::said_count(whole.err);
    ASSERT_GT(count, 0) << whole.err;
    const refused_positions::Sample sample = refused_positions::choose(count, 8);
    const auto runs = refused_positions::run_each(sample.positions, run_at);
    std::printf("[   road   ] a typed line's parse and run: %ld requests, %zu of them refused in turn (%s)\n", count,
                runs.size(), refused_positions::repeat_with(sample).c_str());
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE("request " + std::to_string(sample.positions[i]) + " of " + std::to_string(count) + " refused (" +
                     refused_positions::repeat_with(sample) + ")");
        const auto &r = runs[i];
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_FALSE(has(r.err, "Sanitizer") || has(r.err, "runtime error")) << r.err;
        EXPECT_FALSE(has(r.out, "interpreter error")) << r.out;
        // The line refused as it is parsed, or its statement (or the array's letting go) as it runs.
        EXPECT_TRUE(r.out.size() >= 3 && r.out.substr(r.out.size() - 3) == "42\n") << r.out;
        if (r.out != whole.out) {
            EXPECT_TRUE(has(r.out, "Error:\nOut of memory\n") || has(r.out, "Error:\nNot enough memory for array"))
                << r.out;
        }
    }
}
