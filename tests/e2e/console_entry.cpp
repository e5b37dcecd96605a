// The console process: option letters, the program file argument and the exit statuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "support/console_harness.h"

using console_harness::run_piped;

namespace {

// A temporary folder, removed with everything in it.
struct EntryDir {
    std::filesystem::path path;
    EntryDir()
    {
        char pattern[] = "/tmp/tinkra_entry_XXXXXX";
        path = mkdtemp(pattern);
    }
    ~EntryDir() { std::filesystem::remove_all(path); }
    std::string write(const std::string &name, const std::string &text) const
    {
        std::ofstream(path / name, std::ios::binary) << text;
        return (path / name).string();
    }
};

const std::regex kVersionLine(
    "Tinkra created [A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\n");

}  // namespace

TEST(ConsoleEntry, VersionLineEndsWithStatusZero)
{
    // v ends the process where it stands: letters before it are set, letters after never read.
    for (const char *arg : {"-v", "-pv", "-vp", "-Cv"}) {
        auto r = run_piped({arg}, "!echo never\n");
        EXPECT_EQ(r.status, 0) << arg;
        EXPECT_TRUE(std::regex_match(r.out, kVersionLine)) << arg << ": " << r.out;
        EXPECT_EQ(r.err, "") << arg;
    }
}

TEST(ConsoleEntry, VersionAfterAFileNameStillEnds)
{
    EntryDir dir;
    std::string prog = dir.write("p.bas", "!echo loaded\n");
    auto r = run_piped({prog, "-v"}, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(std::regex_match(r.out, kVersionLine)) << r.out;
}

// The message names the path the console tried: a relative name from the working folder.
TEST(ConsoleEntry, InaccessibleFileEndsWithStatusZero)
{
    EntryDir dir;
    std::string missing = (dir.path / "missing.bas").string();
    const struct {
        std::string name;   // as given
        std::string cwd;    // where the console runs; empty: the test's own folder
    } names[] = {{missing, ""}, {"missing.bas", dir.path.string()}};
    for (const auto &n : names) {
        SCOPED_TRACE(n.name);
        console_harness::RunOptions options;
        options.cwd = n.cwd;
        auto r = run_piped({n.name}, "!echo never\n", options);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "Cannot access file '" + missing + "'\n");
        EXPECT_EQ(r.out, "");
    }
}

TEST(ConsoleEntry, SessionEndsAtEndOfPipedInputWithStatusOne)
{
    auto r = run_piped({}, "!echo one\n!echo two\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "one\ntwo\n");

    auto empty = run_piped({}, "");
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.out, "");
}

TEST(ConsoleEntry, PromptOnPipedInputOnlyWithOptionP)
{
    auto plain = run_piped({}, "# nothing\n");
    EXPECT_EQ(plain.out, "");
    auto prompted = run_piped({"-p"}, "# nothing\n!echo x\n");
    EXPECT_EQ(prompted.out, "Tinkra> Tinkra> x\nTinkra> ");
    EXPECT_EQ(prompted.status, 1);
    auto lone_dash = run_piped({"-", "-Fp"}, "");
    EXPECT_EQ(lone_dash.out, "Tinkra> ");
}

TEST(ConsoleEntry, SecondFileNameIsIgnoredAndTheFirstRuns)
{
    EntryDir dir;
    std::string first = dir.write("first.bas", "!echo first ran\n");
    std::string second = dir.write("second.bas", "!echo second ran\n");
    auto r = run_piped({first, second}, "!echo from stdin\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "File name " + second + " ignored\n");
    EXPECT_EQ(r.out, "first ran\nfrom stdin\n");
}

TEST(ConsoleEntry, ProgramFileLinesRunBeforeStandardInput)
{
    EntryDir dir;
    std::string prog = dir.write("prog.bas", "# a comment\n!echo file line\n");
    auto r = run_piped({"-p", prog}, "!echo typed line\n");
    EXPECT_EQ(r.status, 1);
    // No prompt while the file loads; prompts for standard input with option p.
    EXPECT_EQ(r.out, "file line\nTinkra> typed line\nTinkra> ");
}
