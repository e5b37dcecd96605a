// The pager of long help texts: $PAGER when set (else more), with the file name kept out of the shell.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/pager.h"
#include "support/scratch.h"

namespace {

TEST(Pager, PagerVariableChoosesTheCommandAndMoreIsTheDefault)
{
    {
        scratch::Env unset("PAGER", "");
        EXPECT_EQ(pl_pager_command(), "more");
    }
    scratch::Env set("PAGER", "less -R");
    EXPECT_EQ(pl_pager_command(), "less -R");
}

TEST(Pager, TextWrittenToThePagerReachesIt)
{
    scratch::Dir dir;
    scratch::Env pager("PAGER", "cat > '" + (dir / "seen") + "'");
    FILE *stream = pl_pager_open();
    ASSERT_NE(stream, nullptr);
    std::fputs("line one\nline two\n", stream);
    pl_pager_close(stream);
    EXPECT_EQ(scratch::read_file(dir / "seen"), "line one\nline two\n");
}

TEST(Pager, AFileNameIsAnArgumentNeverShellText)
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
