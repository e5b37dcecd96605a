// The six comparison operators in an if, on operands that no shortcut of the evaluator takes (a
// function call, a Real array element whose subscript is an expression, an Integer array element
// against a Real), below, at and above equality and on either side of the operator: each decides as
// the comparison does on numbers, as the same comparison on constants, and as the one the stack
// trace (option S) makes on the value stack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basic/run.h"
#include "basic/symbol.h"
#include "basic/workspace.h"
#include "parser_fixture.h"

namespace {

class Comparisons : public ParserFixture {
protected:
    void TearDown() override
    {
        ClearWorkspace();
        ParserFixture::TearDown();
    }

    // Runs the lines as a program; the values of the named Real variables afterwards.
    std::vector<double> run(const std::vector<std::string> &program, const std::vector<const char *> &names)
    {
        ClearWorkspace();
        for (const std::string &line : program)
            EXPECT_EQ(parse(line), 0) << line;
        EXPECT_EQ(RunCommand(), 0) << output();
        std::vector<double> values;
        for (const char *name : names) {
            Symbol *s = FindSymbol(name);
            values.push_back(s != nullptr && s->value.type == T_REAL_VAR ? s->value.v.real : -1.0);
        }
        return values;
    }
};

struct Op {
    const char *text;
    bool (*holds)(double, double);
};

const Op kOps[] = {
    {"=", [](double l, double r) { return l == r; }}, {"<>", [](double l, double r) { return l != r; }},
    {"<", [](double l, double r) { return l < r; }},  {"<=", [](double l, double r) { return l <= r; }},
    {">", [](double l, double r) { return l > r; }},  {">=", [](double l, double r) { return l >= r; }},
};

// An operand no shortcut takes, of the value `odd`; the other operand is the Real variable y.
struct Kind {
    const char *name;
    const char *operand;
    double odd;                   // the operand's value
    std::vector<double> plain;    // values of y: above, at and below it
};

const Kind kKinds[] = {
    {"a function call", "abs(x)", 2.0, {2.5, 2.0, 1.5}},
    {"a Real element computed from an expression", "a(i + 1)", 2.0, {2.5, 2.0, 1.5}},
    {"an Integer element against a Real", "b%(2)", 2.0, {2.5, 2.0, 1.5}},
};

std::string number(double v)
{
    std::string text = std::to_string(v);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.')
        text.pop_back();
    return text;
}

TEST_F(Comparisons, AtAndAroundEqualityTheyDecideAsOnConstantsAndOnTheStack)
{
    for (const Kind &kind : kKinds) {
        for (const Op &op : kOps) {
            for (double y : kind.plain) {
                for (bool odd_left : {true, false}) {
                    const std::string odd = number(kind.odd), plain = number(y);
                    const std::string expr = odd_left ? std::string(kind.operand) + " " + op.text + " y"
                                                      : "y " + std::string(op.text) + " " + kind.operand;
                    const std::string constants = odd_left ? odd + " " + op.text + " " + plain
                                                           : plain + " " + op.text + " " + odd;
                    const bool holds = odd_left ? op.holds(kind.odd, y) : op.holds(y, kind.odd);
                    const std::vector<std::string> program = {
                        "10 dim a(3), b%(3)",
                        "20 i = 1",
                        "30 x = -" + odd,
                        "40 a(2) = " + odd,
                        "50 b%(2) = " + odd,
                        "60 y = " + plain,
                        "70 if " + expr + " then held = 1 else held = 0",
                        "80 if " + constants + " then want = 1 else want = 0",
                    };
                    const std::string name = std::string(kind.name) + ": " + expr + " with y = " + plain;

                    std::vector<double> registers = run(program, {"held", "want"});
                    EXPECT_EQ(registers[0], holds ? 1.0 : 0.0) << name;
                    EXPECT_EQ(registers[1], holds ? 1.0 : 0.0) << name << ": on constants";

                    bic->options[static_cast<unsigned char>('S')] = 1;
                    ::testing::internal::CaptureStderr();  // the trace of every push and pop
                    std::vector<double> stack = run(program, {"held", "want"});
                    ::testing::internal::GetCapturedStderr();
                    bic->options[static_cast<unsigned char>('S')] = 0;
                    EXPECT_EQ(stack, registers) << name << ": on the value stack";
                }
            }
        }
    }
}

}  // namespace
