// Running out of memory is an error the session survives: on the simulated demo instrument, in a
// console whose heap gets a ceiling part-way through the session (tinkra_heap_cap, as a process
// memory limit would give it), each statement that cannot have its memory ends in an error and the
// next statement runs. A map statement that fails so leaves nothing a later statement measures.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/demo_copy.h"
#include "support/paths.h"
#include "support/text_find.h"

namespace {

const char kPowerOn[] = "reset 1 \"dunlin.cal\"\nreset inst 1\n";
const char kAcquire[] = "window default\nwrite inst llc 1000\nacquire 0 0\n";
// The array that sets the ceiling (refused itself): from then on the heap may hold only the case's
// room more than it held then.
const char kFull[] = "print \"full\"\ndim full(7777, 777)\n";
const char kRefusedFull[] = "full\nError:\nNot enough memory for array with 6042729 elements.\n";
// A line that works after the failure.
const char kAfter[] = "print 6*7\n";

struct Room {
    const char *name;
    std::string before;     // the session up to the point where memory runs out
    int room_kb;            // what the heap may still take then
    std::string statement;  // what runs out of memory
    std::string says;       // what the console prints from the statement on (without kAfter's 42)
    // The statement needs only a few kilobytes: the world's threads, which free blocks as they go,
    // may have left it that much. Then it runs; else it says `says`.
    bool may_run = false;
};

// The console on the demo copy with the heap ceiling set by kFull and `room_kb`.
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
    size_t at = out.find(kRefusedFull);
    return at == std::string::npos ? "" : out.substr(at + std::string(kRefusedFull).size());
}

}  // namespace

// Each statement that cannot have its memory (its buffers, the ramp list, the ramp file, the world's
// logs, the live display's picture) ends in an error, or goes on without what it could not have, and
// the session runs the next statement: before, an uncaught std::bad_alloc ended the console with the
// instrument on.
TEST(MemoryLimits, AStatementWithoutItsMemoryFailsAndTheSessionGoesOn)
{
    const std::string road = std::string(kPowerOn) + kAcquire;
    const std::vector<Room> rooms = {
        {"convert", road, 64, "convert\n", "Error:\nWexhaven: ERR_NO_MEM\n"},
        // The power-on fails as a failed power-on does: the instrument is off.
        {"reset inst 1", "reset 1 \"dunlin.cal\"\n", 16, "reset inst 1\nprint si.instrumentOn\n",
         "rr_get_ramp_info: ERR_NO_MEM\ndunlin_inst_on: ERR_NO_MEM\nError:\nWexhaven: ERR_NO_MEM\n0\n"},
        {"rr_gen_pmi_ramp", kPowerOn, 2, "rr_gen_pmi_ramp(7, 20, 10)\n", "Error:\nWexhaven: ERR_NO_MEM\n", true},
        {"write ramp", kPowerOn, 4, "write ramp\n", "Error:\nWexhaven: ERR_NO_MEM\n", true},
        {"reset motion", kPowerOn, 2, "reset motion\n",
         "mc_init failed: ERR_NO_MEM\nmc_setup failed: ERR_NO_MEM\nError:\nWexhaven: ERR_NO_MEM\n", true},
        {"copy grab", road, 16, "copy grab\n", "Error:\nWexhaven: ERR_ACQ_CMD\n"},
        // These need no memory of the console's own: the frame grabber's and the live display's
        // substitutes, which could not have theirs, go on without it.
        {"grab", road, 16, "grab 0\n", ""},
        {"fg_grab_live", road, 16, "fg_grab_live(1)\n", ""},
        {"acquire", road, 16, "acquire 0 0\n", ""},
    };
    for (const Room &r : rooms) {
        SCOPED_TRACE(r.name);
        DemoCopy demo;
        auto result = run_capped(demo, r.room_kb, r.before + kFull + r.statement + kAfter);
        EXPECT_LT(result.status, 128) << "the console ended by a signal\n" << result.err;
        EXPECT_FALSE(has(result.err, "bad_alloc")) << result.err;
        const std::string rest = after_full(result.out);
        ASSERT_FALSE(rest.empty()) << result.out;
        if (r.may_run && !has(rest, "Error:"))
            EXPECT_TRUE(has(rest, "42\n")) << rest;
        else
            EXPECT_TRUE(has(rest, r.says + "42\n")) << rest;
    }
}

// The last resort: an allocation a statement does not check itself (here the copy of a long string
// that print makes) is the program's out-of-memory error, 109, which an on error handler receives.
TEST(MemoryLimits, AnUncheckedAllocationIsTheOutOfMemoryErrorAHandlerReceives)
{
    DemoCopy demo;
    const std::string program = "10 dim a$[4000]\n20 a$ = \"0123456789\"\n30 for i = 1 to 8\n40 a$ = a$ & a$\n"
                                "50 next i\n60 end\n100 on error goto 200\n110 print a$\n120 end\n"
                                "200 print \"caught \"; errn; \" \"; errm$\n210 end\nrun\n";
    auto result = run_capped(demo, 2, program + kFull + "print a$\n" + kAfter + "goto 100\n" + kAfter);
    EXPECT_LT(result.status, 128) << result.err;
    EXPECT_EQ(after_full(result.out).rfind("Error:\nOut of memory\n42\ncaught 109 Out of memory\n42\n", 0), 0u)
        << result.out;
}

// A connect that fails for want of memory leaves no map: fit, remove and ptov then say there is none,
// where ptov printed the PV of the unjoined map (a third lower than the measurement's).
TEST(MemoryLimits, AMapStatementThatFailsLeavesNoMapToMeasure)
{
    const std::string road = std::string(kPowerOn) + kAcquire + "convert\n";
    const std::string none = "Error:\nNo converted data\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"connect\nptov\n", none},
        {"connect\nfit\nremove\nptov\n", none + none + none},
    };
    for (const auto &[steps, then] : cases) {
        SCOPED_TRACE(steps);
        DemoCopy demo;
        auto result = run_capped(demo, 64, road + kFull + steps + kAfter);
        EXPECT_LT(result.status, 128) << result.err;
        EXPECT_EQ(after_full(result.out).rfind("Error:\nWexhaven: ERR_NO_MEM\n" + then + "42\n", 0), 0u)
            << result.out;
        EXPECT_FALSE(has(result.out, "PV =")) << result.out;
    }
}
