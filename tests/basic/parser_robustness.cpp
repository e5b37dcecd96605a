// Lines of random tokens through the parser: every line ends in a stored, run or rejected
// line, never a crash or a leak, and every stored line reads back from its listing.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "parser_fixture.h"

namespace {

const char *const kWords[] = {
    "x", "a$", "i%", "lab:", "1", "2.5", "0x1f", "\"s\"", "'t'", "(", ")", "[", "]", ",", ";", "=", "+", "-",
    "*", "/", "^", "&", "<", "<=", "<>", ">", ">=", "and", "or", "not", "div", "mod", "if", "then", "else",
    "goto", "gosub", "for", "to", "step", "next", "print", "?", "input", "read", "data", "dim", "mat", "let",
    "on", "error", "return", "end", "stop", "sin", "chr$", "rnd", "movez", "deg", "max", "inst", "ramp",
    "wi", "ri", "llc", "reset", "default", "cursor", "circ", "window", "write", "grab", "copy", "@", "!", "rem",
    "#", "%", "$", "|", "maxreal", "1e39", "det", "errl", "idn", "inv", "trn", "zer", "readb", "loop",
};

class ParserRobustness : public ParserFixture {};

TEST_F(ParserRobustness, RandomTokenLines)
{
    std::mt19937 rng(12345);
    std::uniform_int_distribution<size_t> pick(0, std::size(kWords) - 1);
    std::uniform_int_distribution<int> length(0, 12);
    for (int round = 0; round < 3000; ++round) {
        std::string body;
        int n = length(rng);
        for (int i = 0; i < n; ++i)
            body += std::string(i ? " " : "") + kWords[pick(rng)];
        const bool numbered = round % 2 == 0;
        parse(numbered ? "100 " + body : body);
        if (numbered && FindLine(100)->lineNumber == 100) {
            // A stored line, typed again as listed, lists the same.
            const std::string first = listed(100);
            parse("100\t" + first);
            ASSERT_EQ(FindLine(100)->lineNumber, 100) << body;
            EXPECT_EQ(listed(100), first) << body;
            DeleteLine(100);
        }
    }
    take_output();
}

}  // namespace
