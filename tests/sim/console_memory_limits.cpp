// A power-on that runs out of memory on the simulated instrument, on the console as a process whose
// heap gets a ceiling just before it (tinkra_heap_cap, as a process memory limit gives one): the
// world's models, on their own threads and behind the substitutes' calls, go without what they
// cannot have and never leave half of something built, so the power-on ends in an error or runs,
// and the session's end switches the instrument off.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/demo_copy.h"
#include "support/paths.h"
#include "support/scratch.h"
#include "support/text_find.h"

namespace {

struct CappedFamily {
    const char *name;
    const char *scenario;   // a scenario of the demo folder
    const char *cal;        // its calibration file
    double speed;
    // The world's device log (in logs/ beside the scenario) in which the last `off` must follow the
    // last `on` once the session has ended: whenever `on` is there when it switches a supply on, only
    // after a power-on that succeeded when it is the bridge's connection (a failed power-on keeps it).
    const char *log;
    const char *on;
    const char *off;
    bool on_switches = true;
    // A supply the power-on switches on, as the log shows it (the nodes: the diffuser disks enabled),
    // and the line with which the family's power-on says its own failure (its failure path ran).
    const char *supply_on = nullptr;
    const char *own_failure = nullptr;
    // Whether one of the power-on's steps after the supply lets the lack of memory out rather than
    // answering it with a status (the encoded zoom's calibration read of the HVT CAN bring-up).
    bool a_step_throws = false;
    // A statement after the power-on that brings up more of the instrument (the motion wrapper's).
    const char *then = "";
    // A line an early step of the power-on says when its memory is refused (the ramp configuration's
    // opening, the gain control's events of the CAN power-on), met by refusing each of the first
    // requests in turn.
    const char *early_step = nullptr;
};

const CappedFamily kFamilies[] = {
    {"Dunlin", "scenario.toml", "dunlin.cal", 4.0, "RTIO0.log", "\nW 1 84\n", "\nW 1 0\n", true, "\nW 1 84\n",
     "dunlin_inst_on: "},
    {"Pmac", "pmac.toml", "pmac.cal", 4.0, "RTIO0.log", "\nW 1 84\n", "\nW 1 0\n", true, "\nW 1 84\n",
     "dunlin_inst_on: "},
    {"Hvt", "scenarios/hvt.toml", "hvt.cal", 4.0, "COM3.log", "\\x03\\x02\\x01\\x03", "\\x03\\x02\\x00\\x02", true,
     "\\x03\\x02\\x01\\x03", "hvt_inst_on: ", false, "", "Cannot open ramp config file"},
    {"HvtCan", "scenarios/hvtcan.toml", "hvtcan.cal", DemoCopy::kCanGainControlSpeed, "CAN.log", "CAN_Connect",
     "CAN_Disconnect", false, "CAN_SDOWrite node=70 index=0x2044 sub=8", "can_inst_on: ", true, "",
     "can_agc_init: Error creating event object\n"},
    // The Dunlin with its stage behind the motion wrapper, which `reset motion` opens on a worker.
    {"Qsx", "qsx.toml", "qsx.cal", 4.0, "RTIO0.log", "\nW 1 84\n", "\nW 1 0\n", true, "\nW 1 84\n",
     "dunlin_inst_on: ", false, "125 reset motion\n"},
};

// The heap's room after the ceiling, in kilobytes: from so little that the power-on's first steps
// fail, through the ramp list half read (HVT: 128 to 184 KB), enough for the power-on but not for the
// first frame's camera field (three buffers of 1.2 MB for the demos' 640 x 480 camera: the room runs out
// at the first, the second or the third), to enough for all of it.
const int kRoomsKb[] = {1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 32, 64, 136, 144, 160, 256, 1024, 1536, 2048, 2560, 3072, 4096, 8192};

void PrintTo(const CappedFamily &f, std::ostream *os)
{
    *os << f.name;
}

// The power-on in a program typed before memory runs out: line 110 sets the ceiling
// (tests/e2e/fakes/heap_cap.cpp), line 120 powers on (and line 125 brings up what the family's
// statement after it does), and the array's memory is given back after it (or in the handler, which
// prints the error), so the session's own end has its memory.
std::string capped_program(const CappedFamily &f)
{
    return "reset 1 \"" + std::string(f.cal) + "\"\n" +
           "100 on error gosub 900\n105 print \"full\"\n110 dim full(777, 77)\n120 reset inst 1\n" + f.then +
           "130 dim full(1)\n140 print \"on \"; si.instrumentOn\n150 end\n"
           "900 dim full(1)\n905 print \"error \"; errn; \": \"; errm$\n910 error return\nrun\n";
}

class PowerOnWithoutMemory : public ::testing::TestWithParam<CappedFamily> {};

TEST_P(PowerOnWithoutMemory, FailsSaidOrRunsAndTheInstrumentIsOffAtTheEnd)
{
    const CappedFamily &f = GetParam();
    for (int room : kRoomsKb) {
        SCOPED_TRACE(std::to_string(room) + " KB of room");
        DemoCopy demo(f.scenario, f.speed, "log_dir = \"logs\"\n");
        const std::string logs = (std::filesystem::path(f.scenario).parent_path() / "logs").string();
        std::filesystem::create_directories(demo.path(logs));
        console_harness::RunOptions o = demo.options();
        o.exe = testpaths::binary_dir() + "/tinkra_heap_cap";
        o.env.emplace_back("TINKRA_HEAP_ROOM_KB", std::to_string(room));
        const console_harness::RunResult r = console_harness::run_piped({}, capped_program(f), o);
        EXPECT_LT(r.status, 128) << "the console ended by a signal\n" << r.out << r.err;
        EXPECT_FALSE(has(r.err, "Sanitizer") || has(r.err, "runtime error")) << r.err;
        const size_t full = r.out.find("full\n");
        ASSERT_NE(full, std::string::npos) << r.out << r.err;
        const std::string rest = r.out.substr(full);
        // The power-on ran, or it failed and said so (the statement's error, or a step's failure
        // where the program's own handler had no memory left to say it).
        const bool powered = has(rest, "on 1\n");
        if (!powered) {
            EXPECT_TRUE(has(rest, "error ") || has(rest, "ERR_") || has(rest, "memory")) << rest << r.err;
        }
        const std::string log = scratch::read_file(demo.path(logs + "/" + f.log));
        const size_t on = log.rfind(f.on), off = log.rfind(f.off);
        if (on != std::string::npos && (powered || f.on_switches)) {
            ASSERT_NE(off, std::string::npos) << "never switched off\n" << rest << r.err;
            EXPECT_GT(off, on) << "left on\n" << rest << r.err;
        }
    }
}

namespace {

// One power-on in the console whose heap refuses as `env` says (tests/e2e/fakes/heap_cap.cpp): what it
// printed after the array, the board's log and the worlds' folders left; run_refusing: the session
// thread refused its n-th request after the program's array that throws when refused
// (TINKRA_HEAP_REFUSE_AT).
struct RefusedRun {
    console_harness::RunResult result;
    std::string rest;
    std::string log;
    std::vector<std::string> world_folders;   // left in the copy's temporary folder
};

RefusedRun run_capped(const CappedFamily &f, const std::vector<std::pair<std::string, std::string>> &env)
{
    DemoCopy demo(f.scenario, f.speed, "log_dir = \"logs\"\n");
    const std::string logs = (std::filesystem::path(f.scenario).parent_path() / "logs").string();
    std::filesystem::create_directories(demo.path(logs));
    console_harness::RunOptions o = demo.options();
    o.exe = testpaths::binary_dir() + "/tinkra_heap_cap";
    o.env.insert(o.env.end(), env.begin(), env.end());
    RefusedRun run;
    run.result = console_harness::run_piped({}, capped_program(f), o);
    const size_t full = run.result.out.find("full\n");
    run.rest = full == std::string::npos ? "" : run.result.out.substr(full);
    run.log = scratch::read_file(demo.path(logs + "/" + f.log));
    run.world_folders = demo.world_folders();
    return run;
}

RefusedRun run_refusing(const CappedFamily &f, long n)
{
    return run_capped(f, {{"TINKRA_HEAP_REFUSE_AT", std::to_string(n)}, {"TINKRA_HEAP_REFUSE_THROWING", "1"}});
}

}  // namespace

// Memory that runs out after a step of the power-on has switched a supply on (the PZT's high voltage,
// the shutter gate, the nodes): of the requests of the session's thread that throw when refused (the
// C++ containers and strings, TINKRA_HEAP_REFUSE_THROWING), the first whose refusal finds the supply on
// in the board's log is found by halving, and it and the ones after it are refused one at a time. Each
// power-on that fails says it was memory, and what it switched on is off again in the board's log:
// by the family's own failure path, or, where a step let the lack of memory out, by the power-off the
// power-on then runs. Those rows go on until such a step was met where the family has one.
TEST_P(PowerOnWithoutMemory, RunningOutAfterASupplyIsOnSwitchesItOffAndSaysMemory)
{
    const CappedFamily &f = GetParam();
    auto supply_on = [&](const RefusedRun &run) { return has(run.log, f.supply_on); };
    // A refusal late enough for the supply to come on, then the first one that does.
    long late = 16;
    while (!supply_on(run_refusing(f, late))) {
        ASSERT_LT(late, 1L << 20) << "the supply never came on";
        late *= 2;
    }
    long early = -1;   // a refusal that finds the supply off (none: the first one already finds it on)
    while (late - early > 1) {
        const long mid = early + (late - early) / 2;
        (supply_on(run_refusing(f, mid)) ? late : early) = mid;
    }
    // The first rows one after the other; then, looking for a step that lets the lack of memory out
    // (such a step makes a few requests in a row), every third request, and the rows after one found.
    constexpr int kRows = 4;
    constexpr int kRowsAtMost = 24;
    int rows = 0, thrown = 0;
    for (long n = late; rows < kRowsAtMost && (rows < kRows || (f.a_step_throws && thrown < 2));
         n += rows < kRows || thrown > 0 ? 1 : 3, ++rows) {
        SCOPED_TRACE("request " + std::to_string(n) + " refused");
        const RefusedRun run = run_refusing(f, n);
        EXPECT_LT(run.result.status, 128) << run.result.err;
        EXPECT_FALSE(has(run.result.err, "Sanitizer") || has(run.result.err, "runtime error")) << run.result.err;
        if (has(run.rest, "on 1\n"))
            continue;   // the power-on went on without what it could not have
        EXPECT_TRUE(has(run.rest, "ERR_NO_MEM") || has(run.rest, "Out of memory")) << run.rest << run.result.err;
        const bool step_threw = !has(run.rest, f.own_failure);
        thrown += step_threw ? 1 : 0;
        const size_t on = run.log.rfind(f.on), off = run.log.rfind(f.off);
        ASSERT_NE(on, std::string::npos) << run.rest;
        if (f.on_switches || step_threw) {
            EXPECT_TRUE(off != std::string::npos && off > on) << "left on\n" << run.rest << run.result.err;
        }
    }
    if (f.a_step_throws) {
        EXPECT_GT(thrown, 0) << "no step let the lack of memory out in " << rows << " rows";
    }
}

// The process's memory run out under every thread but the session's (TINKRA_HEAP_REFUSE_OTHERS) from the
// program's array until it is let go: the devices' and the library's threads go without, the power-on
// (and the motion wrapper's opening, on a worker of its own) runs or says its failure, and the session
// ends in order: the instrument off in the board's log and the world's folder removed. Before, the
// QSX worker's first look at the loader's message had the C library register that text's destructor,
// and the refused registration ended the process (status 134, the world's folder left).
TEST_P(PowerOnWithoutMemory, WithEveryOtherThreadRefusedTheSessionEndsInOrder)
{
    const CappedFamily &f = GetParam();
    const RefusedRun run = run_capped(f, {{"TINKRA_HEAP_REFUSE_OTHERS", "1"}});
    EXPECT_EQ(run.result.status, 1) << run.result.out << run.result.err;
    EXPECT_FALSE(has(run.result.err, "Sanitizer") || has(run.result.err, "runtime error")) << run.result.err;
    const bool powered = has(run.rest, "on 1\n");
    if (!powered) {
        EXPECT_TRUE(has(run.rest, "error ")) << run.rest << run.result.err;
    }
    const size_t on = run.log.rfind(f.on), off = run.log.rfind(f.off);
    if (on != std::string::npos && (powered || f.on_switches)) {
        EXPECT_TRUE(off != std::string::npos && off > on) << "left on\n" << run.rest << run.result.err;
    }
    EXPECT_EQ(run.world_folders, std::vector<std::string>{});
}

// Each of the session thread's first requests after the array refused in turn (TINKRA_HEAP_REFUSE_AT,
// every request counted), up to the one that meets the family's early step: the steps of the power-on
// that cannot have their memory (the board's line, the ramp configuration's file; the CAN gain
// control's events) end it with memory named, by the statement's error and the family's own failure
// line. Before, the board's line said "ERR_QB_COMM", the ramp configuration "ERR_CANT_OPEN_FILE" and
// the gain control's events "ERR_INTERNAL_WX", where memory had run out.
TEST(PowerOnWithoutMemoryNamed, EachEarlyRequestRefusedInTurnNamesMemory)
{
    for (const CappedFamily &f : kFamilies) {
        if (f.early_step == nullptr)
            continue;
        SCOPED_TRACE(f.name);
        bool met = false;
        for (long n = 0; n < 64 && !met; ++n) {
            SCOPED_TRACE("request " + std::to_string(n) + " refused");
            const RefusedRun run = run_capped(f, {{"TINKRA_HEAP_REFUSE_AT", std::to_string(n)}});
            EXPECT_LT(run.result.status, 128) << run.result.err;
            EXPECT_FALSE(has(run.result.err, "Sanitizer") || has(run.result.err, "runtime error")) << run.result.err;
            met = has(run.rest, f.early_step);
            if (has(run.rest, "on 1\n"))
                continue;   // the power-on went on without what it could not have, or the refusal fell elsewhere
            // Said by the statement's error (or the family's own line, where the handler had no memory
            // left to say it), or the interpreter's own out-of-memory error; never another code.
            EXPECT_TRUE(has(run.rest, "Wexhaven: ERR_NO_MEM\n") ||
                        has(run.rest, std::string(f.own_failure) + "ERR_NO_MEM\n") || has(run.rest, "Out of memory"))
                << run.rest;
            const size_t named = run.rest.find("Wexhaven: ERR_");
            if (named != std::string::npos) {
                EXPECT_EQ(run.rest.find("Wexhaven: ERR_NO_MEM\n"), named) << run.rest;
            }
            const size_t own = run.rest.find(f.own_failure);
            if (own != std::string::npos) {
                EXPECT_EQ(run.rest.find(std::string(f.own_failure) + "ERR_NO_MEM\n"), own) << run.rest;
            }
        }
        EXPECT_TRUE(met) << "no refusal met the step that says \"" << f.early_step << "\"";
    }
}

INSTANTIATE_TEST_SUITE_P(Families, PowerOnWithoutMemory, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<CappedFamily> &info) { return std::string(info.param.name); });

}  // namespace
