// Every change of the workspace with one memory request refused, at each position in turn: `scratch`,
// `del` of a range and of every line, typed lines, `renum`, `load`, `loadsub` and `edit`, on the console
// whose n-th request after `dim full(777, 77)` is refused (tests/e2e/fakes/heap_cap.cpp; `dim full(1)`,
// which lets that array go, ends the count and says how many requests it saw). At every position the
// workspace after the change is wholly the one before or wholly the new one (its listing and its run are
// the one or the other's); a change refused names memory; a load refused while it stored a line names
// its file and that line; an edit refused keeps its text in the temporary file it names; and the console
// ends in order, never by a signal, with no sanitizer report (leaks included). Before, a refusal in the
// line index's emptying left an index without its closing record (the next `run` or the end died by
// SIGSEGV), and a load or an edit kept part of its program, the rest of it running.
//
// A row runs a sample of its road's positions that turns with the day (support/refused_positions.h);
// tools/workspace_sweep.sh runs them all.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/console_harness.h"
#include "support/demo_copy.h"
#include "support/paths.h"
#include "support/refused_positions.h"
#include "support/scratch.h"
#include "support/text_find.h"

namespace {

// Positions a road runs in the suite, about.
constexpr long kRefusalsSampled = 5;

// A program of 32 lines that adds up its line numbers: any line missing changes what it prints.
std::string summing_program(const std::string &var)
{
    std::string text = "10 " + var + " = 1\n";
    for (int k = 2; k <= 31; ++k)
        text += std::to_string(10 * k) + " " + var + " = " + var + " + " + std::to_string(k) + "\n";
    return text + "320 print \"" + var + " is \"; " + var + "\n";
}

struct WorkspaceRoad {
    const char *name;
    std::string before;    // the session's lines that make the workspace before the change
    std::string change;    // the change, one line
    std::vector<std::pair<std::string, std::string>> files;   // written into the session's folder
    std::string edited;    // the text the editor leaves (an edit's road)
};

// One console on the road: what `list` and `run` said before the change, what the change said (between
// "<<" and ">>"), what `list` and `run` said after it, and the files the edit left in the temporary
// folder (with what they hold).
struct RoadRun {
    console_harness::RunResult result;
    std::string before;
    std::string said;
    std::string after;
    std::vector<std::pair<std::string, std::string>> kept;
    bool editor_ran = false;
};

// The editor of an edit's road: it notes that it ran and leaves the edited text, both in the folder of
// the console that runs it (EDITED_IN). One script for every console: a script written while another
// thread starts a console could be held open for writing by that console's child ("Text file busy").
const std::string &road_editor()
{
    static const scratch::Dir dir;
    static const std::string path = [] {
        const std::string editor = dir / "editor.sh";
        scratch::write_file(editor, "#!/bin/sh\ntouch \"$EDITED_IN/editor.ran\"\ncat \"$EDITED_IN/edited.txt\" > \"$1\"\n");
        chmod(editor.c_str(), 0755);
        return editor;
    }();
    return path;
}

RoadRun run_road(const WorkspaceRoad &road, long refused_at)
{
    scratch::Dir dir;
    scratch::Dir tmp;
    for (const auto &[name, text] : road.files)
        scratch::write_file(dir / name, text);
    console_harness::RunOptions o;
    o.cwd = dir.path();
    o.exe = testpaths::binary_dir() + "/tinkra_heap_cap";
    o.env = {{"WX_SIM", ""}, {"TMPDIR", tmp.path()}, {"TINKRA_HEAP_REFUSE_AT", std::to_string(refused_at)}};
    if (!road.edited.empty()) {
        scratch::write_file(dir / "edited.txt", road.edited);
        o.env.emplace_back("VISUAL", "");
        o.env.emplace_back("EDITOR", road_editor());
        o.env.emplace_back("EDITED_IN", dir.path());
    }
    RoadRun r;
    r.result = console_harness::run_piped({}, road.before + "list\nrun\nprint \"<<\"\ndim full(777, 77)\n" + road.change +
                                                  "dim full(1)\nprint \">>\"\nlist\nrun\n",
                                          o);
    const std::string &out = r.result.out;
    const size_t from = out.find("<<\n"), to = out.find(">>\n");
    if (from != std::string::npos && to != std::string::npos && to >= from) {
        r.before = out.substr(0, from);
        r.said = out.substr(from + 3, to - from - 3);
        r.after = out.substr(to + 3);
    }
    for (const auto &entry : std::filesystem::directory_iterator(tmp.path()))
        r.kept.emplace_back(entry.path().string(), scratch::read_file(entry.path().string()));
    r.editor_ran = std::filesystem::exists(dir / "editor.ran");
    return r;
}

// The lines of a program's text, each as its load echoes it.
std::vector<std::string> text_lines(const std::string &text)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t lf = text.find('\n', at);
        lines.push_back(text.substr(at, lf - at));
        at = lf + 1;
    }
    return lines;
}

// What must hold at one refused position, given the workspace's listing and run before and after a
// change that nothing refused; `file` is what a load reads (empty: none; "*": a name not known before).
::testing::AssertionResult whole_or_untouched(const WorkspaceRoad &road, const RoadRun &r, const std::string &old_after,
                                              const std::string &new_after, const std::string &file)
{
    auto fail = [&](const std::string &why) {
        return ::testing::AssertionFailure() << why << "\n-- said:\n" << r.said << "-- after:\n" << r.after
                                             << "-- stdout:\n" << r.result.out << "-- stderr:\n" << r.result.err;
    };
    if (r.result.timed_out || r.result.status != 1)
        return fail("the console ended with status " + std::to_string(r.result.status));
    for (const char *report : {"Sanitizer", "runtime error", "terminate called"}) {
        if (has(r.result.err, report))
            return fail(std::string("a report on standard error: ") + report);
    }
    const bool old = r.after == old_after;
    if (!old && r.after != new_after)
        return fail("the workspace is neither the one before nor the new one:\n-- before:\n" + old_after + "-- new:\n" +
                    new_after);
    if (old && !has(r.said, "ut of memory") && !has(r.said, "Cannot allocate memory"))
        return fail("the change was refused without naming memory");
    if (!file.empty() && old) {
        // A line the load echoes is one whose storing was refused: the refusal names the file and it.
        const std::vector<std::string> lines = text_lines(road.edited.empty() ? road.files.back().second : road.edited);
        for (size_t k = 0; k < lines.size(); ++k) {
            if (has(r.said, lines[k] + "\nError: ") &&
                !has(r.said, "': out of memory at its line " + std::to_string(k + 1) + ";"))
                return fail("the refused load does not name its line " + std::to_string(k + 1));
        }
        if (file != "*" && has(r.said, "Cannot load '") && !has(r.said, "Cannot load '" + file + "'"))
            return fail("the refused load does not name its file");
    }
    if (!road.edited.empty()) {
        // The edit refused keeps the edited text where it says; one that stands, or whose editor never
        // ran, leaves nothing behind.
        if (old && r.editor_ran) {
            if (r.kept.size() != 1 || r.kept[0].second != road.edited)
                return fail("the refused edit's text is not kept");
            if (!has(r.said, "The edited text is kept in '" + r.kept[0].first + "'."))
                return fail("the refused edit does not name where its text is kept");
        } else if (!r.kept.empty()) {
            return fail("a temporary file was left: " + r.kept[0].first);
        }
    }
    return ::testing::AssertionSuccess();
}

// The road with each sampled position refused in turn. `file` names what a load of the road reads.
void refuse_each_position(const WorkspaceRoad &road, const std::string &file = "")
{
    SCOPED_TRACE(road.name);
    if (!road.edited.empty())
        road_editor();   // written before any console starts
    const RoadRun whole = run_road(road, 1L << 40);
    ASSERT_EQ(whole.result.status, 1) << whole.result.out << whole.result.err;
    const long count = refused_positions::said_count(whole.result.err);
    ASSERT_GT(count, 0) << whole.result.err;
    ASSERT_NE(whole.before, whole.after) << "the change changes nothing";
    const refused_positions::Sample sample = refused_positions::choose(count, kRefusalsSampled);
    const auto runs = refused_positions::run_each(sample.positions, [&](long n) { return run_road(road, n); });
    std::printf("[   road   ] %s: %ld requests, %zu of them refused in turn (%s)\n", road.name, count, runs.size(),
                refused_positions::repeat_with(sample).c_str());
    int failures = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        const auto held = whole_or_untouched(road, runs[i], whole.before, whole.after, file);
        if (!held && ++failures <= 3)
            ADD_FAILURE() << "request " << sample.positions[i] << " of " << count << " refused ("
                          << refused_positions::repeat_with(sample) << "): " << held.message();
    }
    EXPECT_EQ(failures, 0) << "positions failed of " << runs.size() << " run, " << count << " in all ("
                           << refused_positions::repeat_with(sample) << ")";
}

const char kWorkspaceBefore[] = "10 x = 42\n20 print \"x is \"; x\n30 data 1, 2\n";

}  // namespace

// scratch, del of a range and of every line, renum: each asks for its memory before it changes a line.
TEST(WorkspaceRefusals, ScratchDelAndRenumChangeTheWorkspaceWholeOrNotAtAll)
{
    const std::string with_goto = std::string(kWorkspaceBefore) + "40 if x = 0 then goto 20\n";
    refuse_each_position({"scratch", kWorkspaceBefore, "scratch\n", {}, ""});
    refuse_each_position({"del of a range", kWorkspaceBefore, "del 10-20\n", {}, ""});
    refuse_each_position({"del of every line", kWorkspaceBefore, "del 10-30\n", {}, ""});
    refuse_each_position({"renum", with_goto, "renum 100\n", {}, ""});
}

// A typed line that adds, replaces or deletes a program line.
TEST(WorkspaceRefusals, ATypedLineIsStoredWholeOrNotAtAll)
{
    refuse_each_position({"a new line", kWorkspaceBefore, "25 print \"twice \"; 2*x\n", {}, ""});
    refuse_each_position({"a line replaced", kWorkspaceBefore, "20 print \"x was \"; x\n", {}, ""});
    refuse_each_position({"a line deleted", kWorkspaceBefore, "20\n", {}, ""});
}

// load: the new program replaces the workspace only once every line of it is stored.
TEST(WorkspaceRefusals, ALoadReplacesTheWorkspaceWholeOrNotAtAll)
{
    refuse_each_position({"load", kWorkspaceBefore, "load \"prog.bas\"\n", {{"prog.bas", summing_program("y")}}, ""},
                         "prog.bas");
}

// loadsub: the file's lines are merged behind the program all of them or none.
TEST(WorkspaceRefusals, ALoadsubMergesItsLinesWholeOrNotAtAll)
{
    refuse_each_position({"loadsub", "load \"main.bas\"\n", "loadsub \"sub.bas\"\n",
                          {{"main.bas", kWorkspaceBefore}, {"sub.bas", summing_program("y")}}, ""},
                         "sub.bas");
}

// edit: the edited text replaces the workspace whole, or stays in the temporary file the console names.
TEST(WorkspaceRefusals, AnEditReplacesTheWorkspaceWholeOrKeepsItsText)
{
    refuse_each_position({"edit", kWorkspaceBefore, "edit\n", {}, summing_program("y")}, "*");
}

// A load whose file cannot be opened for want of memory (the stream's own block refused) names memory,
// as `save` does; before, it said "Cannot open file" alone, as for a file that is not there.
TEST(WorkspaceRefusals, ALoadWhoseOpenIsRefusedForMemoryNamesMemory)
{
    const WorkspaceRoad road{"load", kWorkspaceBefore, "load \"prog.bas\"\n", {{"prog.bas", summing_program("y")}}, ""};
    if (!road.edited.empty())
        road_editor();   // written before any console starts
    bool seen = false;
    for (long n = 0; n < 16 && !seen; ++n) {
        const RoadRun r = run_road(road, n);
        if (!has(r.said, "Cannot open file"))
            continue;
        seen = true;
        EXPECT_EQ(r.said, "load \"prog.bas\"\nError: Cannot open file 'prog.bas': Cannot allocate memory\n");
        EXPECT_EQ(r.after, r.before);
    }
    EXPECT_TRUE(seen) << "no request of the first ones is the open's";
}

// On the demo instrument, switched on (the Dunlin board): `scratch`, and `load` of a small program, with a
// request refused at each position in turn (the load's a sample) leave the workspace whole, `run` runs
// what it holds, and the end of input switches the instrument off once and removes the world's folder.
// Before, a `scratch` refused while it emptied the line index made the `run` after it die by SIGSEGV,
// the instrument left on and the world's folder left behind.
TEST(WorkspaceRefusals, OnTheInstrumentARefusedChangeLeavesTheEndInOrder)
{
    const std::string program = "10 x = 42\n20 print \"x is \"; x\n";
    const struct {
        const char *name;
        std::string change;
        long sampled;
    } roads[] = {{"scratch", "scratch\n", 0}, {"load", "load \"prog.bas\"\n", 4}};
    for (const auto &road : roads) {
        SCOPED_TRACE(road.name);
        const auto run_at = [&](long n) {
            DemoCopy demo("scenario.toml", 4.0, "log_dir = \"logs\"\n");
            std::filesystem::create_directories(demo.path("logs"));
            scratch::write_file(demo.path("prog.bas"), "10 y = 5\n20 print \"y is \"; y\n");
            console_harness::RunOptions o = demo.options();
            o.exe = testpaths::binary_dir() + "/tinkra_heap_cap";
            o.env.emplace_back("TINKRA_HEAP_REFUSE_AT", std::to_string(n));
            o.timeout_ms = demo.timeout_ms;
            const auto result = console_harness::run_piped(
                {}, "reset 1 \"dunlin.cal\"\nreset inst 1\n" + program + "print \"<<\"\ndim full(777, 77)\n" +
                        road.change + "dim full(1)\nprint \">>\"\nrun\n",
                o);
            const std::string log = scratch::read_file(demo.path("logs/RTIO0.log"));
            const size_t on = log.rfind("\nW 1 84\n"), off = log.rfind("\nW 1 0\n");
            struct Ended {
                console_harness::RunResult result;
                bool switched_off;
                std::vector<std::string> folders;
            };
            return Ended{result, on != std::string::npos && off != std::string::npos && off > on,
                         demo.world_folders()};
        };
        const auto whole = run_at(1L << 40);
        const long requests = refused_positions::said_count(whole.result.err);
        ASSERT_GT(requests, 0) << whole.result.out << whole.result.err;
        const refused_positions::Sample sample = refused_positions::choose(requests, road.sampled);
        const auto runs = refused_positions::run_each(sample.positions, run_at);
        std::printf("[   road   ] %s on the instrument: %ld requests, %zu of them refused in turn (%s)\n", road.name,
                    requests, runs.size(), refused_positions::repeat_with(sample).c_str());
        for (size_t i = 0; i < runs.size(); ++i) {
            SCOPED_TRACE("request " + std::to_string(sample.positions[i]) + " of " + std::to_string(requests) +
                         " refused (" + refused_positions::repeat_with(sample) + ")");
            const auto &r = runs[i];
            EXPECT_EQ(r.result.status, 1) << r.result.out << r.result.err;
            EXPECT_FALSE(has(r.result.err, "Sanitizer") || has(r.result.err, "runtime error")) << r.result.err;
            const std::string &out = r.result.out;
            const std::string after = out.find(">>\n") == std::string::npos ? "" : out.substr(out.find(">>\n") + 3);
            EXPECT_TRUE(has(after, "x is 42\n") || has(after, "y is 5\n") || has(after, "Workspace empty.\n")) << out;
            EXPECT_EQ(count(out, "Instrument off"), 1u) << out;
            EXPECT_TRUE(r.switched_off) << out << r.result.err;
            EXPECT_EQ(r.folders, std::vector<std::string>{});
        }
    }
}
