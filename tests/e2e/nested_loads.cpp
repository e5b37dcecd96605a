// Loads and edits that nest: a file that loads itself, two files that load each other and an
// edit cycle that edits again stop at the nesting limit with an error; the session goes on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "support/console_harness.h"
#include "support/scratch.h"

using console_harness::in_folder;
using console_harness::RunOptions;
using console_harness::run_piped;

namespace {

const std::string kLimitMessage = "Error: Cannot load '";

size_t count_of(const std::string &text, const std::string &part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

}  // namespace

TEST(NestedLoads, FileThatLoadsItselfStopsAtTheLimit)
{
    scratch::Dir dir;
    scratch::write_file(dir / "a.bas", "10 print 1\nload \"a.bas\"\n");
    auto r = run_piped({}, "load \"a.bas\"\nprint \"alive\"\nlist\n", in_folder(dir.path()));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(count_of(r.out, "Error: Cannot load 'a.bas': loads are nested 16 deep already.\n"), 1u) << r.out;
    // The session went on, and the workspace holds the file's line.
    EXPECT_NE(r.out.find("alive\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("   10\tprint 1\n"), std::string::npos) << r.out;
}

TEST(NestedLoads, FilesThatLoadEachOtherAndTheCommandLine)
{
    scratch::Dir dir;
    scratch::write_file(dir / "a.bas", "10 print 1\nload \"b.bas\"\n");
    scratch::write_file(dir / "b.bas", "20 print 2\nload \"a.bas\"\n");
    auto r = run_piped({}, "load \"a.bas\"\nprint \"alive\"\n", in_folder(dir.path()));
    EXPECT_EQ(count_of(r.out, kLimitMessage), 1u) << r.out;
    EXPECT_NE(r.out.find("alive\n"), std::string::npos) << r.out;

    // The program named on the command line nests the same way.
    auto named = run_piped({"a.bas"}, "print \"alive\"\n", in_folder(dir.path()));
    EXPECT_EQ(named.status, 1) << named.err;
    EXPECT_EQ(count_of(named.out, kLimitMessage), 1u) << named.out;
    EXPECT_NE(named.out.find("alive\n"), std::string::npos) << named.out;
}

TEST(NestedLoads, EditThatEditsAgainStopsAndLeavesNoTemporaryFile)
{
    scratch::Dir dir;
    scratch::Dir tmp;
    // An editor that appends the command edit to the file it is given.
    const std::string editor = dir / "append_edit.sh";
    scratch::write_file(editor, "#!/bin/sh\necho edit >> \"$1\"\n");
    chmod(editor.c_str(), 0755);
    RunOptions options = in_folder(dir.path());
    options.env = {{"VISUAL", ""}, {"EDITOR", editor}, {"TMPDIR", tmp.path()}};
    auto r = run_piped({}, "10 print 1\nedit\nprint \"alive\"\nlist\n", options);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(count_of(r.out, "Error: Cannot edit: loads are nested 16 deep already.\n"), 1u) << r.out;
    EXPECT_NE(r.out.find("alive\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("   10\tprint 1\n"), std::string::npos) << r.out;
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}
