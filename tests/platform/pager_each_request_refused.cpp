// The help's pager and the text gathered for it, with each of their requests refused in turn, the C
// library's among them (this program's allocation calls are the heap-capped console's,
// support/refused_in_turn.h).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <new>
#include <string>

#include "platform/pager.h"
#include "platform/process.h"
#include "support/refused_in_turn.h"
#include "support/scratch.h"

// A child fed through a pipe (the pager) starts reading the pipe, or does not start and the start says
// ENOMEM. Before, a refused step of the child's set-up (its input made the pipe) was not looked at and
// the child started anyway, reading the terminal: the console waited for a pager that waited for it.
TEST(PagerEachRequestRefused, TheFedChildReadsThePipeOrDoesNotStart)
{
    scratch::Dir dir;
    const std::string got = dir / "got";
    const std::string command = "cat > " + got;
    // The child's own input, were it not given the pipe: nothing (it would end at once, having read
    // nothing, where a pager would wait on the terminal); and no signal for a write that finds no reader.
    const int keep_stdin = dup(STDIN_FILENO);
    const int nothing = open("/dev/null", O_RDONLY);
    ASSERT_GE(nothing, 0);
    dup2(nothing, STDIN_FILENO);
    close(nothing);
    const sighandler_t kept_pipe = signal(SIGPIPE, SIG_IGN);
    FILE *stream = nullptr;
    int pid = -1;
    bool fed = false, refused = false;
    const auto runs = refused_in_turn::each(
        [&] {
            unlink(got.c_str());
            stream = nullptr;
            pid = -1;
            return int32_t(pl_run_shell_fed(command.c_str(), &stream, &pid));
        },
        [&](const refused_in_turn::Run &run) {
            if (run.status != 0) {
                EXPECT_EQ(run.status, ENOMEM) << "request " << run.n;
                EXPECT_EQ(stream, nullptr);
                refused = true;
                return;
            }
            std::fputs("fed\n", stream);
            std::fclose(stream);
            pl_wait_process(pid);
            EXPECT_EQ(scratch::read_file(got), "fed\n") << "request " << run.n << ": the child did not read the pipe";
            fed = true;
        });
    dup2(keep_stdin, STDIN_FILENO);
    close(keep_stdin);
    signal(SIGPIPE, kept_pipe);
    ASSERT_FALSE(runs.empty());
    EXPECT_FALSE(runs.back().met) << "the start never ran untouched";
    EXPECT_TRUE(refused) << "no refusal kept the child from starting";
    EXPECT_TRUE(fed);
}

// A text gathered to be measured against the terminal gives the text, or false, and lets go of what it
// gathered either way (the program's leak check at its end sees any block left). Before, a copy of
// the text refused for memory threw out before the gathered block was let go.
TEST(PagerEachRequestRefused, AGatheredTextIsLetGoWhateverIsRefused)
{
    std::string text;
    const auto runs = refused_in_turn::each(
        [&] {
            PlGatheredText gathered;
            if (!pl_gather_begin(&gathered))
                return int32_t(ENOMEM);
            for (int i = 0; i < 400; ++i)
                std::fputs("a line of help gathered before it is shown\n", gathered.sink);
            try {
                return int32_t(pl_gather_end(&gathered, &text) ? 0 : ENOMEM);
            } catch (const std::bad_alloc &) {
                return int32_t(ENOMEM);
            }
        },
        [&](const refused_in_turn::Run &run) {
            if (run.status == 0) {
                EXPECT_EQ(text.size(), 400 * std::string("a line of help gathered before it is shown\n").size());
            }
            text.clear();
            text.shrink_to_fit();
        });
    ASSERT_FALSE(runs.empty());
    EXPECT_FALSE(runs.back().met);
}
