// A power-on that runs out of memory on the simulated instrument, on the console as a process whose
// heap gets a ceiling just before it (tinkra_heap_cap, as a process memory limit gives one): the
// world's models, on their own threads and behind the substitutes' calls, go without what they
// cannot have and never leave half of something built, so the power-on ends in an error or runs,
// and the session's end switches the instrument off.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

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
};

const CappedFamily kFamilies[] = {
    {"Dunlin", "scenario.toml", "dunlin.cal", 4.0, "RTIO0.log", "\nW 1 84\n", "\nW 1 0\n"},
    {"Pmac", "pmac.toml", "pmac.cal", 4.0, "RTIO0.log", "\nW 1 84\n", "\nW 1 0\n"},
    {"Hvt", "scenarios/hvt.toml", "hvt.cal", 4.0, "COM3.log", "\\x03\\x02\\x01\\x03", "\\x03\\x02\\x00\\x02"},
    {"HvtCan", "scenarios/hvtcan.toml", "hvtcan.cal", DemoCopy::kCanGainControlSpeed, "CAN.log", "CAN_Connect",
     "CAN_Disconnect", false},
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
// (tests/e2e/fakes/heap_cap.cpp), line 120 powers on, and the array's memory is given back after it
// (or in the handler, which prints the error), so the session's own end has its memory.
std::string capped_program(const CappedFamily &f)
{
    return "reset 1 \"" + std::string(f.cal) + "\"\n" +
           "100 on error gosub 900\n105 print \"full\"\n110 dim full(777, 77)\n120 reset inst 1\n"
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

INSTANTIATE_TEST_SUITE_P(Families, PowerOnWithoutMemory, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<CappedFamily> &info) { return std::string(info.param.name); });

}  // namespace
