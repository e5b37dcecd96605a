// The edit cycle with editors that misbehave: a workspace that cannot be read back is kept, a
// quit in the edited text ends only the edit, and no temporary file stays behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "support/console_harness.h"
#include "support/scratch.h"

using console_harness::RunOptions;
using console_harness::run_piped;

namespace {

// Runs the typed lines with an editor that is the given shell script body ("$1" is the file).
console_harness::RunResult edit_with(const std::string &script, const std::string &input)
{
    scratch::Dir dir;
    scratch::Dir tmp;
    const std::string editor = dir / "editor.sh";
    scratch::write_file(editor, "#!/bin/sh\n" + script + "\n");
    chmod(editor.c_str(), 0755);
    RunOptions options;
    options.cwd = dir.path();
    options.env = {{"VISUAL", ""}, {"EDITOR", editor}, {"TMPDIR", tmp.path()}};
    auto r = run_piped({}, input, options);
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path())) << "a temporary file was left behind";
    return r;
}

}  // namespace

TEST(EditCycle, EditedLinesReplaceTheWorkspace)
{
    auto r = edit_with("echo '20 print 2' >> \"$1\"", "10 print 1\nedit\nlist\n");
    EXPECT_EQ(r.out, "   10\tprint 1\n   20\tprint 2\n");
}

TEST(EditCycle, FolderInPlaceOfTheFileKeepsTheWorkspace)
{
    auto r = edit_with("rm -f \"$1\" && mkdir \"$1\"", "10 print 1\nedit\nlist\n");
    const size_t at = r.out.find("Error: The edited file '");
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("' cannot be read back (it is no longer a plain file); the workspace is left as it was.\n",
                         at),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - 14), "   10\tprint 1\n") << r.out;
}

TEST(EditCycle, RemovedFileKeepsTheWorkspace)
{
    auto r = edit_with("rm -f \"$1\"", "10 print 1\nedit\nlist\n");
    EXPECT_NE(r.out.find("' cannot be read back (No such file or directory); the workspace is left as it was.\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - 14), "   10\tprint 1\n") << r.out;
}

TEST(EditCycle, QuitInTheEditedTextEndsOnlyTheEdit)
{
    auto r = edit_with("printf 'quit\\n30 print 3\\n' >> \"$1\"", "10 print 1\nedit\nprint \"alive\"\nlist\n");
    EXPECT_EQ(r.out, "alive\n   10\tprint 1\n");
}
