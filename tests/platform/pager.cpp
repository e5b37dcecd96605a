// The pager of long help texts: $PAGER when set (else one that leaves at the end of its text), with the file
// name kept out of the shell.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/pager.h"
#include "platform/pipe_signal.h"
#include "support/scratch.h"

namespace {

// The console ignores SIGPIPE for its whole session, so that a write into a pager whose reader has
// gone (one that could not be run ends at once, maybe before the text is written) fails instead of
// ending the process: these tests run as the console does.
class Pager : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pl_broken_pipe_ignore()); }
    void TearDown() override { pl_broken_pipe_restore(); }
};

// Without PAGER the pager leaves at the end of its text: less so (-E, and -d: no stop at a warning on a
// dumb terminal) when it is found in PATH, else more so (-e).
TEST_F(Pager, PagerVariableChoosesTheCommandAndTheDefaultLeavesAtTheEndOfItsText)
{
    {
        scratch::Dir dir;
        scratch::Env unset("PAGER", "");
        scratch::Env path("PATH", "/nonexistent:" + dir.path());
        EXPECT_EQ(pl_pager_command(), "more -e");
        scratch::write_file(dir / "less", "#!/bin/sh\n");
        std::filesystem::permissions(dir / "less", std::filesystem::perms::owner_all);
        EXPECT_EQ(pl_pager_command(), "less -dFXE");
    }
    scratch::Env set("PAGER", "less -R");
    EXPECT_EQ(pl_pager_command(), "less -R");
}

// A text gathered in memory comes back whole.
TEST_F(Pager, AGatheredTextComesBackWhole)
{
    PlGatheredText gathered;
    ASSERT_TRUE(pl_gather_begin(&gathered));
    const std::string long_line(100000, 'x');
    std::fputs("line one\n", gathered.sink);
    std::fputs(long_line.c_str(), gathered.sink);
    std::string text;
    ASSERT_TRUE(pl_gather_end(&gathered, &text));
    EXPECT_EQ(text, "line one\n" + long_line);
}

TEST_F(Pager, TextWrittenToThePagerReachesIt)
{
    scratch::Dir dir;
    scratch::Env pager("PAGER", "cat > '" + (dir / "seen") + "'");
    FILE *stream = pl_pager_open();
    ASSERT_NE(stream, nullptr);
    std::fputs("line one\nline two\n", stream);
    EXPECT_EQ(pl_pager_close(stream), PlPagerEnd::Shown);
    EXPECT_EQ(scratch::read_file(dir / "seen"), "line one\nline two\n");
}

// A pager whose command cannot be run (no such program, or one that is not runnable) is told apart
// from one that ran, so that its text can go to the output instead.
TEST_F(Pager, APagerThatCannotBeRunIsToldApart)
{
    scratch::Dir dir;
    scratch::write_file(dir / "not-runnable", "text, no program\n");
    for (const std::string &command : {std::string("/nonexistent/pager"), dir / "not-runnable"}) {
        SCOPED_TRACE(command);
        scratch::Env pager("PAGER", command);
        FILE *stream = pl_pager_open();
        ASSERT_NE(stream, nullptr);
        std::fputs("line one\n", stream);
        EXPECT_EQ(pl_pager_close(stream), PlPagerEnd::NotStarted);
        EXPECT_EQ(pl_pager_show_file(dir / "not-runnable"), -1);
    }
}

TEST_F(Pager, AFileNameIsAnArgumentNeverShellText)
{
    scratch::Dir dir;
    const std::string name = dir / "odd $(touch hacked) name;.txt";
    scratch::write_file(name, "help text\n");
    scratch::Env pager("PAGER", "cat > '" + (dir / "seen") + "'");
    EXPECT_EQ(pl_pager_show_file(name), 0);
    EXPECT_EQ(scratch::read_file(dir / "seen"), "help text\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "hacked"));
}

}  // namespace
