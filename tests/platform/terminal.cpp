// Terminal test and key peek on streams that are not terminals, and on a pseudo-terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>

#include "platform/terminal.h"

TEST(Terminal, FilesAndPipesAreNoTerminals)
{
    FILE *file = std::tmpfile();
    EXPECT_FALSE(pl_is_terminal(file));
    std::fclose(file);
    EXPECT_FALSE(pl_is_terminal(nullptr));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    FILE *reader = fdopen(fds[0], "r");
    EXPECT_FALSE(pl_is_terminal(reader));
    std::fclose(reader);
    close(fds[1]);
}

TEST(Terminal, PseudoTerminalIsATerminal)
{
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    FILE *stream = fdopen(slave, "r");
    EXPECT_TRUE(pl_is_terminal(stream));
    std::fclose(stream);
    close(master);
}

TEST(Terminal, NoKeyWaitingWhenStandardInputIsNoTerminal)
{
    // Standard input of the test is replaced by a pipe that holds data: still no key.
    int saved = dup(STDIN_FILENO);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "k\n", 2), 2);
    dup2(fds[0], STDIN_FILENO);
    EXPECT_FALSE(pl_key_waiting());
    dup2(saved, STDIN_FILENO);
    close(saved);
    close(fds[0]);
    close(fds[1]);
}

TEST(Terminal, KeyWaitingOnATerminalStandardInput)
{
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    int saved = dup(STDIN_FILENO);
    dup2(slave, STDIN_FILENO);
    EXPECT_FALSE(pl_key_waiting());
    ASSERT_EQ(write(master, "x\n", 2), 2);  // a whole line: readable in canonical mode
    bool seen = false;
    for (int i = 0; i < 200 && !seen; ++i) {  // the line discipline passes it on promptly
        seen = pl_key_waiting();
        if (!seen)
            usleep(1000);
    }
    EXPECT_TRUE(seen);
    dup2(saved, STDIN_FILENO);
    close(saved);
    close(slave);
    close(master);
}
