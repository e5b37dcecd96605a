// Memory refused at every position of every road. The console linked with tests/e2e/fakes/heap_cap.cpp
// refuses one request only, the n-th of a road (TINKRA_HEAP_REFUSE_AT on the session's thread,
// TINKRA_HEAP_REFUSE_OTHERS_AT on the others), n = 0, 1, 2, ... until the road runs untouched: the
// console's start (counted from the process's first request), each statement that changes the
// workspace, a run, the measurement, each family's power-on, help with and without the pager, `!` and
// `execute`, and the end. A road lies between `dim full(777, 77)`, which starts the count, and
// `dim full(1)`, which ends it (the end's road goes on to the process's end). At every position: no
// death by a signal and no abort, no sanitizer's report; a road that did not run whole says so, naming
// memory; the state after it is the old one or the new one, never between (the listing and the run of
// the workspace, a file the road writes); the instrument, when it was on, is switched off once at the
// end; the world's folder is gone.
//
// The suite runs a sample of positions, chosen anew each day (a few on each road, spread from its
// first requests to its last); TINKRA_MEMORY_POSITIONS=all runs every position (tools/memory_sweep.sh
// runs the whole sweep, in shards: TINKRA_MEMORY_POSITIONS_SHARD=i/k takes the positions n with
// n % k == i), a list ("12,57") those positions, and TINKRA_MEMORY_POSITIONS_SEED=n the sample of
// that seed. Each case prints one line "memory positions: <road> <thread>: <p> positions, <r> refused,
// <f> faults" for the sweep's counts.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/demo_copy.h"
#include "support/libc_leaks.h"
#include "support/paths.h"
#include "support/scratch.h"
#include "support/text_find.h"

namespace memory_positions {

// Which thread's requests are counted.
enum class Side { Session, Others };

// What switches the instrument on and off, as a family's board log shows it.
struct Switch {
    std::string log;    // the log's file, in logs/ beside the scenario ("" : the console's lines only)
    std::string on;     // written as a supply goes on
    std::string off;    // written as it goes off again
    size_t offs = 1;    // times `off` is written by one power-off
};

struct Road {
    std::string name;
    std::string scenario = "scenario.toml";
    double speed = 4.0;
    std::string before;     // typed before the count starts
    std::string road;       // the road: typed while requests are counted
    std::string after;      // typed once the count has ended: what shows the state
    std::string done;       // what the road prints when it runs whole ("" : nothing of its own)
    // Whether the state after the road is compared whole with the state of a run without the road
    // and of a run untouched (the workspace statements), else only `done` says whether it ran.
    bool old_or_new = false;
    bool from_start = false;     // counted from the process's first request: `road` is all the input
    bool ends_session = false;   // the road is the end: nothing after it, the count goes to the end
    bool on_terminal = false;    // on a pseudo-terminal (help through the pager)
    bool threads = false;        // the road's other threads take memory (swept too)
    int samples = 3;             // positions of the session's thread the suite's sample takes
    std::vector<std::pair<std::string, std::string>> files;   // written into the demo copy first
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::string> kept;   // files of the demo copy the road writes: wholly old or wholly new
    Switch instrument;               // the family's switch when the road's session powers on
    // What the console says as the instrument goes on and off.
    std::string said_on = "Instrument on at", said_off = "Instrument off at";
};

void PrintTo(const Road &r, std::ostream *os)
{
    *os << r.name;
}

// ---- one run ----

struct Run {
    long n = -1;             // the refused request (-1: none)
    bool refused = false;    // the refusal came within the road
    console_harness::RunResult result;
    std::string road_out;    // what the road printed
    std::string after_out;   // what the statements after it printed
    std::map<std::string, std::string> kept;   // the kept files' contents after the run
    std::string log;         // the family's board log
    std::vector<std::string> folders;   // world folders left
};

const char kRoadMark[] = "[road]\n";
const char kAfterMark[] = "[after]\n";

// The session's input: what comes before, the road between the array that starts the count and its
// release that ends it, and what shows the state. `with_road` false: the same without the road.
std::string input_of(const Road &r, bool with_road)
{
    if (r.from_start)
        return r.road;
    std::string text = r.before + "print \"[road]\"\ndim full(777, 77)\n" + (with_road ? r.road : "");
    if (r.ends_session)
        return text;
    text += "dim full(1)\nprint \"[after]\"\n" + r.after;
    return r.on_terminal ? text + "quit\n" : text;
}

std::string between(const std::string &text, const std::string &from, const std::string &to)
{
    const size_t a = text.find(from);
    if (a == std::string::npos)
        return "";
    const size_t b = to.empty() ? std::string::npos : text.find(to, a + from.size());
    return text.substr(a + from.size(), b == std::string::npos ? std::string::npos : b - a - from.size());
}

// Runs the road with the n-th request of `side` refused (n < 0: none; `with_road` false: without the
// road).
Run run_road(const Road &r, Side side, long n, bool with_road = true)
{
    namespace fs = std::filesystem;
    DemoCopy demo(r.scenario, r.speed, r.instrument.log.empty() ? "" : "log_dir = \"logs\"\n");
    const std::string logs = (fs::path(r.scenario).parent_path() / "logs").string();
    fs::create_directories(demo.path(logs));
    for (const auto &[name, text] : r.files) {
        scratch::write_file(demo.path(name), text);
        if (name.size() > 3 && name.compare(name.size() - 3, 3, ".sh") == 0)
            chmod(demo.path(name).c_str(), 0755);
    }
    console_harness::RunOptions o = demo.options();
    o.exe = testpaths::binary_dir() + "/tinkra_heap_cap";
    o.timeout_ms = demo.timeout_ms;
    for (const auto &[name, value] : r.env)
        o.env.emplace_back(name, value.find("$DEMO") == 0 ? demo.path(value.substr(6)) : value);
    const std::string note = demo.path("refused.note");
    if (n >= 0) {
        o.env.emplace_back(side == Side::Session ? "TINKRA_HEAP_REFUSE_AT" : "TINKRA_HEAP_REFUSE_OTHERS_AT",
                           std::to_string(n));
        o.env.emplace_back("TINKRA_HEAP_REFUSAL_NOTE", note);
        if (r.from_start)
            o.env.emplace_back("TINKRA_HEAP_REFUSE_FROM_START", "1");
        // The end's road is counted past the array's release at the session's end: the power-off, the
        // world's stop and its folder's removal come after it.
        if (r.ends_session)
            o.env.emplace_back("TINKRA_HEAP_REFUSE_TO_THE_END", "1");
    }
    o.env.emplace_back("LSAN_OPTIONS", libc_leaks::lsan_options(demo.dir.path()));
    Run run;
    run.n = n;
    const std::string input = input_of(r, with_road);
    if (r.on_terminal) {
        o.env.emplace_back("TERM", "xterm");
        console_harness::PtySession session({}, o);
        session.send(input);
        run.result.status = session.wait_exit(demo.timeout_ms);
        run.result.timed_out = run.result.status == -1;
        run.result.out = session.output();
    } else {
        run.result = console_harness::run_piped({}, input, o);
    }
    run.refused = std::filesystem::exists(note);
    const std::string &out = run.result.out;
    if (r.from_start) {
        run.road_out = out;
    } else {
        run.road_out = between(out, kRoadMark, r.ends_session ? "" : kAfterMark);
        run.after_out = r.ends_session ? "" : between(out, kAfterMark, "");
    }
    for (const std::string &name : r.kept)
        run.kept[name] = fs::exists(demo.path(name)) ? scratch::read_file(demo.path(name)) : "(none)";
    if (!r.instrument.log.empty())
        run.log = scratch::read_file(demo.path(logs + "/" + r.instrument.log));
    run.folders = demo.world_folders();
    return run;
}

// ---- what every position must show ----

bool names_memory(const std::string &text)
{
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return has(lower, "memory") || has(lower, "err_no_mem");
}

// The references a position is compared with: the state without the road and untouched.
struct References {
    Run without, untouched;
};

// What is wrong with the position; "" when nothing.
std::string faults_of(const Road &r, Side side, const References &ref, const Run &run)
{
    std::ostringstream f;
    const std::string all = run.result.out + run.result.err;
    if (run.result.timed_out)
        f << "the console hung (killed at the run's bound)\n";
    else if (run.result.status >= 128)
        f << "ended by signal " << run.result.status - 128 << "\n";
    else if (run.result.status != 1)
        f << "ended with status " << run.result.status << " (the console ends with 1)\n";
    for (const char *report : {"terminate called", "Sanitizer", "runtime error", "bad_alloc"})
        if (has(all, report))
            f << "reports \"" << report << "\"\n";
    if (!run.folders.empty())
        f << "the world's folder is left: " << run.folders.front() << "\n";
    // The road ran whole, or its failure names memory.
    const bool ran = r.done.empty() || has(run.road_out, r.done);
    bool whole = ran;
    if (r.old_or_new) {
        const bool is_old = run.after_out == ref.without.after_out && run.kept == ref.without.kept;
        const bool is_new = run.after_out == ref.untouched.after_out && run.kept == ref.untouched.kept;
        if (!is_old && !is_new)
            f << "the state after the road is neither the old nor the new one:\n"
              << run.after_out << "--- old:\n" << ref.without.after_out << "--- new:\n" << ref.untouched.after_out;
        whole = is_new && ran;
    }
    // A refusal on another thread may be a simulated device's (the world's threads are among them): the
    // console meets a device that does not answer, and says that failure instead.
    const std::string said = run.road_out + run.result.err;
    const bool failure_said = names_memory(said) || (side == Side::Others && has(said, "Error:\n"));
    if (run.refused && !whole && !failure_said)
        f << "the road did not run whole and memory is not named\n";
    // The instrument switched off once after its last switching on: in the board's log, where the
    // family switches a supply, and as the console says it.
    const Switch &s = r.instrument;
    if (!s.on.empty()) {
        const size_t on = run.log.rfind(s.on);
        const size_t offs = on == std::string::npos ? 0 : count(run.log.substr(on), s.off);
        if (on != std::string::npos && offs != s.offs)
            f << "the board's log has " << offs << " of its " << s.offs << " lines of a power-off after the last on\n";
    }
    const size_t ons = count(run.result.out, r.said_on), offs = count(run.result.out, r.said_off);
    if (ons > 0 ? offs != ons : offs > 1)
        f << "the console says it switched on " << ons << " times and off " << offs << " times\n";
    return f.str();
}

// ---- the positions ----

// How the positions are chosen: TINKRA_MEMORY_POSITIONS "all", a list, or the day's sample.
struct Choice {
    bool all = false;
    std::vector<long> listed;
    unsigned long seed = 0;
    long shard = 0, shards = 1;
};

Choice choice()
{
    Choice c;
    const char *positions = std::getenv("TINKRA_MEMORY_POSITIONS");
    const std::string text = positions != nullptr ? positions : "";
    if (text == "all") {
        c.all = true;
    } else if (!text.empty()) {
        std::istringstream in(text);
        for (std::string item; std::getline(in, item, ',');)
            c.listed.push_back(std::stol(item));
    }
    const char *seed = std::getenv("TINKRA_MEMORY_POSITIONS_SEED");
    c.seed = seed != nullptr && seed[0] != '\0' ? std::stoul(seed) : static_cast<unsigned long>(std::time(nullptr) / 86400);
    if (const char *shard = std::getenv("TINKRA_MEMORY_POSITIONS_SHARD"); shard != nullptr && shard[0] != '\0') {
        const std::string s = shard;
        c.shard = std::stol(s.substr(0, s.find('/')));
        c.shards = std::stol(s.substr(s.find('/') + 1));
    }
    return c;
}

// The sample's next position after `at` (the k-th taken): spread out, each four to eight times the one
// before, moved by the seed, so that the days' samples meet a road's first requests, its middle and its
// last.
long next_sampled(long at, int k, unsigned long seed)
{
    if (at < 0)
        return long(seed % 3);
    const unsigned long spread = 4 * static_cast<unsigned long>(at) + 4;
    return at * 4 + 3 + long((seed / (k + 1) + 7 * k) % spread);
}

void sweep(const Road &r, Side side)
{
    const Choice c = choice();
    const std::string thread = side == Side::Session ? "session thread" : "other threads";
    SCOPED_TRACE(r.name + ", " + thread + ", sample seed " + std::to_string(c.seed) +
                 " (TINKRA_MEMORY_POSITIONS=n runs position n)");
    // The old and the new state, made when a position first needs them.
    References ref;
    bool made = !r.old_or_new;
    auto references = [&]() -> const References & {
        if (!made) {
            made = true;
            ref.without = run_road(r, side, -1, false);
            ref.untouched = run_road(r, side, -1);
            EXPECT_EQ(faults_of(r, side, ref, ref.untouched), "") << ref.untouched.result.out << ref.untouched.result.err;
            EXPECT_TRUE(ref.without.after_out != ref.untouched.after_out || ref.without.kept != ref.untouched.kept)
                << "the road changes nothing:\n"
                << ref.untouched.result.out << "--- errors:\n" << ref.untouched.result.err;
        }
        return ref;
    };
    const int samples = side == Side::Session ? r.samples : 1;
    long positions = 0, refused = 0, faults = 0;
    auto position = [&](long n) {
        const Run run = run_road(r, side, n);
        ++positions;
        refused += run.refused ? 1 : 0;
        // An untouched run is the new state: compared with the references too (a shard of the whole
        // sweep may start past the road's last request).
        const std::string f = faults_of(r, side, references(), run);
        if (!f.empty()) {
            ++faults;
            ADD_FAILURE() << "request " << n << " refused: " << f << "--- output:\n"
                          << run.result.out << "--- errors:\n" << run.result.err;
        }
        return run.refused;
    };
    if (!c.listed.empty()) {
        for (long n : c.listed)
            position(n);
    } else if (c.all) {
        for (long n = c.shard; position(n); n += c.shards) {
        }
    } else {
        long n = -1;
        for (int k = 0; k < samples; ++k) {
            n = next_sampled(n, k, c.seed);
            if (!position(n))
                break;
        }
    }
    std::cout << "memory positions: " << r.name << " " << thread << ": " << positions << " positions, " << refused
              << " refused, " << faults << " faults\n";
}

// ---- the roads ----

const char kProgram[] = "10 x = 42\n20 print \"x is \"; x\n30 end\n";
const char kShowWorkspace[] = "list\nprint \"[ran]\"\nrun\n";
const char kDunlinOn[] = "reset 1 \"dunlin.cal\"\nreset inst 1\n";
// The Dunlin's supply on, and the light's register set to 0 as the board is let go.
const Switch kDunlin{"RTIO0.log", "\nW 1 84\n", "\nW 12 0\nW 13 0\n"};

// A program file of `lines` lines that leaves its count in y.
std::string counting_program(int lines)
{
    std::string text = "10 y = 0\n";
    for (int i = 2; i < lines; ++i)
        text += std::to_string(i * 10) + " y = y + 1\n";
    return text + std::to_string(lines * 10) + " print \"y is \"; y\n";
}

Road workspace(const std::string &name, const std::string &road)
{
    Road r;
    r.name = name;
    r.before = kProgram;
    r.road = road;
    r.after = kShowWorkspace;
    r.old_or_new = true;
    return r;
}

// A road of one statement that runs whole when its output shows `done`; a print after it shows that
// the session goes on.
Road statement(const std::string &name, const std::string &road, const std::string &done,
               const std::string &after = "print \"after\"\n")
{
    Road r;
    r.name = name;
    r.road = road;
    r.done = done;
    r.after = after;
    return r;
}

struct Family {
    const char *name;
    const char *scenario;
    const char *cal;
    double speed;
    Switch instrument;
    // What the console says as the instrument goes on and off: "Instrument ON" and "Instrument OFF" on the
    // CAN bridge's families, the TFX's lines of its own.
    const char *said_on = "Instrument on at";
    const char *said_off = "Instrument off at";
};

const Family kFamilies[] = {
    {"Dunlin", "scenario.toml", "dunlin.cal", 4.0, kDunlin},
    {"Pifoc", "pifoc.toml", "pifoc.cal", 4.0, {"COM3.log", "\\x03\\x04\\x01\\x05", "\\x03\\x04\\x00\\x04"}},
    {"Hvt", "scenarios/hvt.toml", "hvt.cal", 4.0, {"COM3.log", "\\x03\\x02\\x01\\x03", "\\x03\\x02\\x00\\x02"}},
    {"Tru", "scenarios/tru.toml", "tru.cal", 4.0, {"COM3.log", "\\x03\\x02\\x01\\x03", "\\x03\\x02\\x00\\x02"}},
    {"Tfx", "scenarios/tfx.toml", "tfx.cal", 4.0, {}, "TFX Instrument on ", "TFX Instrument off at"},
    {"VoveGp", "scenarios/vovegp.toml", "vovegp.cal", 4.0, {"COM3.log", "\\x03\\x04\\x01\\x05", "\\x03\\x04\\x00\\x04"}},
    {"Lmw", "scenarios/lmw.toml", "lmw.cal", 4.0, {}},
    {"WsHvt", "scenarios/wshvt.toml", "wshvt.cal", 4.0, {}},
    {"Kq7000", "scenarios/kq7000.toml", "kq7000.cal", DemoCopy::kCanGainControlSpeed,
     {"CAN.log", "CAN_Connect", "CAN_Disconnect"}, "Instrument ON\n", "Instrument OFF\n"},
    {"Kq700p", "scenarios/kq700p.toml", "kq700p.cal", DemoCopy::kCanGainControlSpeed,
     {"CAN.log", "CAN_Connect", "CAN_Disconnect"}, "Instrument ON\n", "Instrument OFF\n"},
    {"HvtCan", "scenarios/hvtcan.toml", "hvtcan.cal", DemoCopy::kCanGainControlSpeed,
     {"CAN.log", "CAN_Connect", "CAN_Disconnect"}, "Instrument ON\n", "Instrument OFF\n"},
    {"RdxCan", "scenarios/rdxcan.toml", "rdxcan.cal", DemoCopy::kCanGainControlSpeed,
     {"CAN.log", "CAN_Connect", "CAN_Disconnect"}, "Instrument ON\n", "Instrument OFF\n"},
    {"WsHvtCan", "scenarios/wshvtcan.toml", "wshvtcan.cal", DemoCopy::kCanGainControlSpeed,
     {"CAN.log", "CAN_Connect", "CAN_Disconnect"}, "Instrument ON\n", "Instrument OFF\n"},
};

std::vector<Road> roads()
{
    std::vector<Road> all;
    {
        Road r;
        r.name = "ConsoleStart";
        r.road = "print 6*7\n";
        r.done = "42\n";
        r.from_start = true;
        all.push_back(r);
    }
    all.push_back(workspace("Scratch", "scratch\n"));
    all.push_back(workspace("DelEveryLine", "del 10-30\n"));
    {
        Road r = workspace("DelALine", "del 20\n");
        all.push_back(r);
    }
    {
        Road r = workspace("Renum", "renum 100\n");
        r.before = "10 x = 42\n20 goto 40\n30 x = 0\n40 print \"x is \"; x\n";
        all.push_back(r);
    }
    all.push_back(workspace("TypedLine", "15 x = x + 1\n"));
    all.push_back(workspace("TypedLineReplaced", "10 x = 43\n"));
    {
        Road r = workspace("Load", "load \"other.bas\"\n");
        r.files = {{"other.bas", counting_program(32)}};
        all.push_back(r);
    }
    {
        Road r = workspace("Loadsub", "loadsub \"sub.bas\"\n");
        r.files = {{"main.bas", std::string(kProgram)}, {"sub.bas", "1000 print \"in sub\"\n1010 return\n"}};
        r.before = "load \"main.bas\"\n";
        all.push_back(r);
    }
    {
        Road r = workspace("Edit", "edit\n");
        r.files = {{"edit.sh", "#!/bin/sh\nsed -i 's/42/43/' \"$1\"\n"}};
        r.env = {{"EDITOR", "$DEMO/edit.sh"}, {"VISUAL", ""}};
        all.push_back(r);
    }
    {
        Road r = workspace("Save", "save \"saved.bas\"\n");
        r.files = {{"saved.bas", "10 rem the file before\n"}};
        r.after = "";
        r.kept = {"saved.bas"};
        all.push_back(r);
    }
    {
        Road r;
        r.name = "Run";
        r.before = "10 dim a(100), s$[40]\n20 for i = 1 to 100\n30 a(i) = i\n40 next i\n50 s$ = \"sum \" & str$(a(100))\n"
                   "60 gosub 100\n70 print s$; \" x is \"; x\n80 end\n100 x = 42\n110 return\n";
        r.road = "run\n";
        r.done = "x is 42\n";
        all.push_back(r);
    }
    {
        Road r;
        r.name = "Measurement";
        r.before = std::string(kDunlinOn) + "window default\nwrite inst llc 1000\n";
        r.road = "acquire 0 0\nconvert\nconnect\nfit\nremove\nptov\n";
        r.done = "PV =";
        r.after = "print \"on \"; si.instrumentOn\n";
        r.instrument = kDunlin;
        r.threads = true;
        all.push_back(r);
    }
    for (const Family &f : kFamilies) {
        Road r;
        r.name = std::string("PowerOn") + f.name;
        r.scenario = f.scenario;
        r.speed = f.speed;
        r.before = std::string("reset 1 \"") + f.cal + "\"\n";
        r.road = "reset inst 1\n";
        r.after = "print \"on \"; si.instrumentOn\n";
        r.said_on = f.said_on;
        r.said_off = f.said_off;
        r.done = r.said_on;
        r.instrument = f.instrument;   // none: the console's own lines say it
        r.threads = true;
        r.samples = 2;   // thirteen families: fewer each, the suite's time kept
        all.push_back(r);
    }
    all.push_back(statement("Help", "help \"e\"\n", "String   = strerror$( Integer )\n"));
    {
        Road r = statement("HelpThroughThePager", "help \"e\"\n", "String   = strerror$( Integer )\n",
                           "print \"af\"; \"ter\"\n");
        r.on_terminal = true;
        r.env = {{"PAGER", "cat"}};
        all.push_back(r);
    }
    all.push_back(statement("ShellEscape", "!echo shell said\n", "shell said\n"));
    all.push_back(statement("Execute", "print execute(\"echo executed\")\n", "executed\n0\n"));
    {
        Road r;
        r.name = "TheEnd";
        r.before = kDunlinOn;
        r.road = "quit\n";
        r.ends_session = true;
        r.instrument = kDunlin;
        r.threads = true;
        all.push_back(r);
    }
    return all;
}

// The roads whose other threads take memory meanwhile (the world's devices, the frame grabber, the gain
// control, the end's watcher): the others make no request on the rest.
std::vector<Road> roads_with_threads()
{
    std::vector<Road> some;
    for (const Road &r : roads())
        if (r.threads)
            some.push_back(r);
    return some;
}

class MemoryPositions : public ::testing::TestWithParam<Road> {};
class MemoryPositionsOfThreads : public ::testing::TestWithParam<Road> {};

TEST_P(MemoryPositions, EachRequestOfTheSessionThreadRefusedInTurn)
{
    sweep(GetParam(), Side::Session);
}

TEST_P(MemoryPositionsOfThreads, EachRequestOfTheOtherThreadsRefusedInTurn)
{
    sweep(GetParam(), Side::Others);
}

INSTANTIATE_TEST_SUITE_P(Roads, MemoryPositions, ::testing::ValuesIn(roads()),
                         [](const ::testing::TestParamInfo<Road> &info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Roads, MemoryPositionsOfThreads, ::testing::ValuesIn(roads_with_threads()),
                         [](const ::testing::TestParamInfo<Road> &info) { return info.param.name; });

}  // namespace memory_positions
