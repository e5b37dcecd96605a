// Terminal test, key peek and the fit of a text on streams that are not terminals, and on a pseudo-terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <string>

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

// Whether a text fits on a terminal of 10 rows and 20 columns above the prompt's line: its lines
// counted as the rows they wrap to; a tab to the next eighth column; a character of several bytes as
// one column. A stream that is no terminal is taken as 24 rows of 80 columns.
TEST(Terminal, ATextFitsWhenItsWrappedLinesLeaveThePromptsRow)
{
    int master = -1, slave = -1;
    winsize size{};
    size.ws_row = 10;
    size.ws_col = 20;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    FILE *stream = fdopen(slave, "w");
    ASSERT_NE(stream, nullptr);
    auto lines = [](int count, const std::string &line) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += line + "\n";
        return text;
    };
    const struct {
        const char *what;
        std::string text;
        bool fits;
    } cases[] = {
        {"nothing", "", true},
        {"9 short lines", lines(9, "x"), true},
        {"10 short lines", lines(10, "x"), false},
        {"9 lines, the last without its end", lines(8, "x") + "x", true},
        {"9 empty lines", lines(9, ""), true},
        {"4 lines of 40 columns and 1", lines(4, std::string(40, 'x')) + "x\n", true},
        {"4 lines of 41 columns", lines(4, std::string(41, 'x')), false},
        {"9 lines of 20 columns", lines(9, std::string(20, 'x')), true},
        {"9 lines of 2 tabs and a character", lines(9, "\t\tx"), true},
        {"9 lines of 3 tabs and 5 characters", lines(9, "\t\t\txxxxx"), false},
        {"9 lines of 20 two-byte characters", lines(9, [] {
             std::string s;
             for (int i = 0; i < 20; ++i)
                 s += "\xC3\xBC";
             return s;
         }()),
         true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pl_text_fits_terminal(stream, c.text), c.fits) << c.what;
    FILE *file = std::tmpfile();
    EXPECT_TRUE(pl_text_fits_terminal(file, lines(23, std::string(80, 'x'))));
    EXPECT_FALSE(pl_text_fits_terminal(file, lines(24, "x")));
    std::fclose(file);
    std::fclose(stream);
    close(master);
}
