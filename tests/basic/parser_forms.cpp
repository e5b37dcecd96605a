// Every statement form through the parser and back through PrintTree: the listing reads back
// to the same tree (with the parentheses the listing adds).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "basic/keywords.h"
#include "basic/tree.h"
#include "parser_fixture.h"

namespace {

// The whole tree with ops, types and argument values, walked by the print formats. With
// without_parens, a parenthesis node stands for the expression inside it.
std::string dump(const TreeNode *t, bool without_parens = false)
{
    // An absent subtree still leaves a mark, so a tree that lacks an optional child cannot compare
    // equal to one that has it.
    if (t == nullptr)
        return "-";
    // The parenthesis node vanishes and its operand takes its place. Passing true on keeps nested
    // parentheses out as well, so (2^2) and 2^2 give the same text at any depth.
    if (without_parens && t->op == OP_PAREN)
        return dump(t->args[0].tree, true);
    // Op and type are written as plain numbers: the literal 7 comes out as (100:1 7). The expected
    // strings in PrecedenceTrees hold these numbers, so renumbering the ops or types means
    // changing them too.
    std::string out = "(" + std::to_string(t->op) + ":" + std::to_string(t->type);
    // The node is read through the format its op has in OpTable: the letters after each percent
    // sign tell which member of an argument is in use, and so how it may be read.
    const char *f = OpTable[t->op].format;
    // Index of the argument the next letter reads. It moves on only in the cases that use an
    // argument up, so it does not follow the position in the format.
    int i = 0;
    char buf[64];
    for (; *f != '\0'; ++f) {
        // Literal characters of the format are spacing and keywords of the listing. They are left
        // out, so a change of wording in a format does not change the dump.
        if (*f != '%')
            continue;
        // Steps onto the letter after the percent sign; the loop's own increment then steps past
        // it.
        char d = *++f;
        const TreeArg &a = t->args[i];
        switch (d) {
        // Subtrees recurse with the same flag. Without it, parentheses deeper down would show up
        // again in a dump that should leave them out.
        case 't': case 'o': out += " " + dump(a.tree, without_parens); ++i; break;
        // The quotes set text apart from numbers and subtrees, as in (101:1 'a'). A null text
        // gives a dash, since adding a null pointer to a std::string is not allowed.
        case 's': case 'q': out += std::string(" '") + (a.text ? a.text : "-") + "'"; ++i; break;
        case 'f': out += std::string(" ") + a.func->name; ++i; break;
        // Seventeen significant digits tell any two different doubles apart, so
        // 0.30000000000000004 does not pass for 0.3, while a whole number such as 7 still prints
        // as just 7.
        case 'g': snprintf(buf, sizeof buf, " %.17g", a.number); out += buf; ++i; break;
        case 'c': case 'i': case 'x': case '*': out += " " + std::to_string(a.integer); ++i; break;
        // Shows the integer without moving i, so the letter that follows reads the same argument
        // again.
        case 'n': out += " " + std::to_string(a.integer); break;
        // Marks the rest of the format as optional. When the current argument is zero the dump
        // ends here, with its own closing parenthesis; otherwise i stays put, so the next letter
        // prints the argument just tested.
        case '?': if (a.raw == 0) return out + ")"; break;
        // Other letters take no argument and add nothing, so i must not move for them.
        default: break;
        }
    }
    return out + ")";
}

// One statement as a user types it, and the text PrintTree should give for it. The listed text has
// to be valid input too, because the second test types it in again.
struct Form {
    const char *typed;
    const char *listed;  // null: as typed
};

// Both tests below go through this table, so an entry has to parse with and without a line number
// and must print no message. Where the two texts differ, the listing has put the statement in its
// standard form: "let" is dropped, "ri" becomes "read inst", a bare target after "then" gains
// "goto", and blanks around most operators go away. Parentheses are added where an operand needs
// them, as in -(2^2) for -2^2.
const Form kForms[] = {
    {"assign @f to x", nullptr},
    {"assign @f to x \"COM1\"", nullptr},
    {"data 1, -2, 3*0, 1, \"s\", 0x10, +4", "data 1, -2, 3*0, 1, \"s\", 0x10, 4"},
    {"dim a(10), b$[20], c%(2,3), d$(4)[8], e$", nullptr},
    {"end", nullptr},
    {"error return", nullptr},
    {"error 5+x", nullptr},
    {"deg", nullptr},
    {"movez(1.5)", nullptr},
    {"moverp(1, 2, 3)", nullptr},
    {"dg_noise(a, b$, 1, 2)", nullptr},
    {"gosub 100", nullptr},
    {"goto lab", nullptr},
    {"if a > b then 100", "if a > b then goto 100"},
    {"if x = 1 goto 50", "if x = 1 then goto 50"},
    {"if a$ = \"y\" then print 1 else print 2", nullptr},
    {"if a > 1 then if b > 1 then x = 1 else x = 2", nullptr},
    {"if x <> 1 then", "if x <> 1 then "},
    {"if a >= 1 then lab else 200", "if a >= 1 then goto lab else goto 200"},
    {"input a, b$, c(1), d%(i, j)", "input a, b$, c(1), d%(i,j)"},
    {"input \"Name\", n$", nullptr},
    {"input \"Go\"", nullptr},
    {"read a, b", nullptr},
    {"enter @f; a, b", nullptr},
    {"enterline @f; s$", nullptr},
    {"mat input a, b", nullptr},
    {"mat enter @f; a", nullptr},
    {"mat read a", nullptr},
    {"let x = 1", "x = 1"},
    {"a$ = \"x\"\"y\"", nullptr},
    {"a$ = 'say \"hi\"'", nullptr},
    {"a$ = 'it''s' + \"\\\"\" + 'q\"\"'", "a$ = \"it''s\"+\"\\\"\"+\"q\"\"\""},
    {"a(i, j, k) = b(1)", "a(i,j,k) = b(1)"},
    {"logfile is \"log.txt\"", nullptr},
    {"else", nullptr},
    {"endif", nullptr},
    {"mat a = b", nullptr},
    {"mat a = b+c", nullptr},
    {"mat a = b - c", "mat a = b-c"},
    {"mat a = b*c", nullptr},
    {"mat a = (2)", nullptr},
    {"mat a = (2) + b", nullptr},
    {"mat a = (x*2) - b", nullptr},
    {"mat a = (2)*b", "mat a = (2) * b"},
    {"mat a = rnd", nullptr},
    {"mat a = sin(b)", nullptr},
    {"mat a = -b", nullptr},
    {"mat a = +b", "mat a = b"},
    {"mat a = idn", nullptr},
    {"mat a = zer", nullptr},
    {"mat a = inv(b)", nullptr},
    {"mat a = trn(b)", nullptr},
    {"next i", nullptr},
    {"next i%", nullptr},
    {"off error", nullptr},
    {"on x goto 10, 20, lab", nullptr},
    {"on x+1 gosub 10", nullptr},
    {"on error goto 100", nullptr},
    {"on error gosub lab", nullptr},
    {"pause", nullptr},
    {"print", "print "},
    {"print a, b; c", nullptr},
    {"print a,", "print a"},
    {"print ;", nullptr},
    {"print , , x", nullptr},
    {"? \"x\";", "print \"x\";"},
    {"output @f; a", "output @f ; a"},
    {"mat print a, b", "mat print a, b"},
    {"mat print a; b;", nullptr},
    {"mat output @f; a", "mat output @f ; a"},
    {"printer is \"p\"", nullptr},
    {"randomize", "randomize "},
    {"randomize 5", nullptr},
    {"restore", nullptr},
    {"return", nullptr},
    {"stop", "stop "},
    {"stop \"why\"", nullptr},
    {"wait 0.5", nullptr},
    {"for i = 1 to 10", nullptr},
    {"for i = 1 to 10 step 2", nullptr},
    {"for i% = 1 to n step -1", nullptr},
    {"reset default", "reset default "},
    {"reset 1 \"cal\"", nullptr},
    {"config lca", "config lca "},
    {"config lca \"f\"", nullptr},
    {"map default", nullptr},
    {"map 3", nullptr},
    {"map ram 4", nullptr},
    {"readb 0x10", "readb  0x10"},
    {"readb loop a", nullptr},
    {"writeb 0x10 5", "writeb  0x10 5"},
    {"writes loop a 5", "writes  loop a 5"},
    {"writel readb loop a", nullptr},
    {"cursor clear", nullptr},
    {"cursor 1 2", "cursor 1 2 "},
    {"cursor 1 2 3", nullptr},
    {"cursor circ 1 2 3 4", "cursor circ 1 2 3 4 "},
    {"cursor rect 1 2 3 4 5", nullptr},
    {"status", nullptr},
    {"test cursor ram", "test cursor ram "},
    {"test data ram 3", nullptr},
    {"read inst power", nullptr},
    {"ri status", "read inst status"},
    {"reset inst 1", nullptr},
    {"reset inst motion", "reset motion"},
    {"reset motion", nullptr},
    {"wi status", "write inst status"},
    {"ri llc", "read inst llc"},
    {"read inst llc status", nullptr},
    {"write inst llc auto", nullptr},
    {"write inst llc autohi", "write inst llc auto_hi"},
    {"write inst llc best", nullptr},
    {"write inst llc dark", nullptr},
    {"write inst llc knob", nullptr},
    {"write inst llc man", nullptr},
    {"write inst llc max", nullptr},
    {"write inst llc min", nullptr},
    {"write inst llc 50", nullptr},
    {"del inst ramp all", nullptr},
    {"del inst ramp 3", nullptr},
    {"load inst ramp pmi 2", nullptr},
    {"load inst ramp swli n", nullptr},
    {"load inst ramp 2", "load inst ramp  2"},
    {"ri ramp", "read inst ramp"},
    {"ri ramp status", "read inst ramp status"},
    {"reset inst ramp", nullptr},
    {"wi ramp default", "write inst ramp default"},
    {"wi ramp def", "write inst ramp default"},
    {"wi ramp on", "write inst ramp on"},
    {"wi ramp off", "write inst ramp off"},
    {"wi ramp conn", "write inst ramp conn"},
    {"wi ramp connxr", "write inst ramp conn_xr"},
    {"wi ramp disc", "write inst ramp disc"},
    {"wi ramp 5", "write inst ramp 5"},
    {"wi ramp 1 2 3", "write inst ramp 1 2 3"},
    {"wi ramp offset 2.5", "write inst ramp offset 2.5"},
    {"ri turret", "read inst turret"},
    {"wi turret 2", "write inst turret 2"},
    {"ri 0x20", "read inst 0x20"},
    {"wi 0x20 v", "write inst 0x20 v"},
    {"acquire 4 1", nullptr},
    {"grab 3", nullptr},
    {"copy grab", nullptr},
    {"copy live", nullptr},
    {"window", nullptr},
    {"window 1 2 3 4", nullptr},
    {"window default", nullptr},
    {"calvert", nullptr},
    {"convert", nullptr},
    {"magvert 2", "magvert 2 "},
    {"magvert 2 3", nullptr},
    {"write grab", "write grab "},
    {"write grab \"f\"", nullptr},
    {"connect", nullptr},
    {"copy a b", nullptr},
    {"fit", nullptr},
    {"ptov", nullptr},
    {"remove", nullptr},
    {"subtract a b", nullptr},
    {"write data \"d\"", nullptr},
    {"calfile \"c\"", nullptr},
    {"read calfile", "read calfile "},
    {"read ramp \"r\"", nullptr},
    {"write calfile \"w\"", nullptr},
    {"write ramp", "write ramp "},
    {"select ramp 2", nullptr},
    {"print ramp", "print ramp "},
    {"print ramp 3", nullptr},
    {"print ramps", nullptr},
    {"print pmi ramps", nullptr},
    {"print swli ramps", nullptr},
    // Expressions.
    {"x = -2^2", "x = -(2^2)"},
    {"x = 2^3^2", nullptr},
    {"x = 2^-3", nullptr},
    {"x = (2^3)^2", nullptr},
    {"x = -a*b", nullptr},
    {"x = a-(b-c)", nullptr},
    {"x = a - b - c", "x = a-b-c"},
    {"x = (a+b)*c", nullptr},
    {"x = a DIV b*c", nullptr},
    {"x = a * b div c", "x = (a*b) DIV c"},
    {"x = a mod 3", "x = a MOD 3"},
    // Operands that bind less than unary minus, not, DIV, MOD, & or a string comparison get
    // parentheses; the listing reads back to the same operations.
    {"x = -a^b*c", "x = -(a^b)*c"},
    {"x = 2^-2^2", "x = 2^-(2^2)"},
    {"x = -(a+b)", nullptr},
    {"x = not a + b", "x = not a+b"},
    {"x = a div b div c", "x = a DIV b DIV c"},
    {"x = a div (b div c)", "x = a DIV (b DIV c)"},
    {"x = a mod b ^ 2", "x = a MOD (b^2)"},
    {"s$ = a$ + b$ & c$", "s$ = a$+b$ & c$"},
    {"s$ = (a$ + b$) & c$", "s$ = (a$+b$) & c$"},
    {"if a$ + b$ = c$ then 10", "if (a$+b$) = c$ then goto 10"},
    {"if a$ & b$ <> c$ then 10", "if a$ & b$ <> c$ then goto 10"},
    {"s$ = a$ & b$ + c$", "s$ = a$ & b$+c$"},
    {"s$ = a$[2]", nullptr},
    {"s$ = a$[2,3]", nullptr},
    {"s$ = a$(i)[2;3]", nullptr},
    {"x = det(m) + dot(a, b) + sum(a)", "x = det(m)+dot(a, b)+sum(a)"},
    {"x% = errl(100)", nullptr},
    {"x = maxreal", nullptr},
    {"x = -maxreal", nullptr},
    {"x = 1e20", "x = 1e+20"},
    {"x = 3.14159265", nullptr},
    {"x = 0.1 + 1e-39", "x = 0.1+1e-39"},
    {"x = 15e-1", "x = 1.5"},
    {"x = 123456789012", "x = 123456789012"},
    {"x = 0.30000000000000004", nullptr},
    {"x = 0X1f", "x = 0x1f"},
    {"x = rnd()", "x = rnd"},
    {"x = atn2(1, y) * sqrt(2)", "x = atn2(1, y)*sqrt(2)"},
    {"n% = rr_get_ramp_index(1, 2, 3, 4, 5, 6)", nullptr},
    {"s$ = val$(a$) + strrepl$(a$, \"x\", \"y\")", "s$ = val$(a$)+strrepl$(a$, \"x\", \"y\")"},
    {"if not x = y then 10", "if not x = y then goto 10"},
    {"if not x + 1 = 2 then 10", "if not x+1 = 2 then goto 10"},
    {"if a$ < b$ and c > 1 or d <> 2 then 10", "if a$ < b$ and c > 1 or d <> 2 then goto 10"},
    {"if (a = 1 or b = 2) and c = 3 then 10", "if (a = 1 or b = 2) and c = 3 then goto 10"},
    {"x = y = z", nullptr},
};

// Adds nothing to the fixture; TEST_F takes the suite's name from the class, so these tests are
// reported under a name of their own.
class ParserForms : public ParserFixture {};

// A statement without a line number is left in bic->immediateTree, where immediate() prints it.
// The forms are parsed but not run, so statements such as "stop" or "reset motion" are harmless
// here.
TEST_F(ParserForms, ImmediateStatementsPrintAsListed)
{
    for (const Form &f : kForms) {
        const std::string expected = f.listed ? f.listed : f.typed;
        // Wrapped in a std::string so that the characters are compared; with == on two char
        // pointers the addresses would be.
        if (std::string(f.typed) == "x = y = z")
            continue;  // a comparison assigned to a Real: see the type tests
        // parse() frees the previous tree and clears errorFlag, so a form that fails cannot pass
        // on the result of the one before it.
        parse(f.typed);
        EXPECT_EQ(bic->errorFlag, 0u) << f.typed;
        EXPECT_EQ(immediate(), expected) << f.typed;
    }
    // Nothing was taken during the loop, so this covers the messages of all the forms at once. A
    // failure shows the message but not the form that caused it.
    EXPECT_EQ(take_output(), "");
}

// Types each form as a numbered line, lists it, types the listing over the same line, and compares
// both the text and the tree. Text alone would miss a listing that reads the same but groups its
// operands differently.
TEST_F(ParserForms, NumberedLinesReadBackToTheSameTree)
{
    // Each form gets a line number of its own and stays in the program, so the loop also makes the
    // line table grow far past the small capacity the fixture sets.
    int32_t n = 10;
    for (const Form &f : kForms) {
        if (std::string(f.typed) == "x = y = z")
            continue;
        const std::string expected = f.listed ? f.listed : f.typed;
        parse(std::to_string(n) + " " + f.typed);
        ASSERT_EQ(bic->errorFlag, 0u) << f.typed;
        // Stops the test on a mismatch. listed() gives "<no line>" when line n is absent, so
        // getting past this point also means that FindLine(n) below is the line just typed.
        ASSERT_EQ(listed(n), expected) << f.typed;
        // Taken as a string now, because the second parse replaces line n and the tree that
        // belongs to it.
        const std::string first = dump(FindLine(n)->statement, true);
        // What the listing shows, typed again, lists the same and is the same tree once the
        // parentheses the listing added around operands are left out.
        parse(std::to_string(n) + "\t" + listed(n));
        // The listing must be stable: listing, typing and listing again gives the same text, so a
        // saved program does not change a little more with each load.
        EXPECT_EQ(listed(n), expected) << f.typed;
        // For "x = -2^2" the first tree is a minus over a power; retyped as "x = -(2^2)" it has a
        // parenthesis node between them. With those nodes skipped both dump alike, and any other
        // difference is a real change of meaning.
        EXPECT_EQ(dump(FindLine(n)->statement, true), first) << f.typed;
        n += 10;
    }
    EXPECT_EQ(take_output(), "");
}

// Pins down how operators group, which the round trip cannot do: a wrong grouping that lists and
// reads back consistently would pass there.
TEST_F(ParserForms, PrecedenceTrees)
{
    // The expected text is the right-hand side alone. Unary minus binds less than power, so -2^2
    // is -4 and not 4. Power groups from the right, so 2^3^2 is 2^9 = 512 and not 8^2 = 64.
    // Subtraction groups from the left, so 10 - 3 - 2 would be 5 and not 9.
    const struct {
        const char *line;
        const char *rhs;
    } cases[] = {
        {"x = -2^2", "(121:1 (91:1 (100:1 2) (100:1 2)))"},
        {"x = 2^3^2", "(91:1 (100:1 2) (91:1 (100:1 3) (100:1 2)))"},
        {"x = a - b - c", "(74:1 (74:1 (101:1 'a') (101:1 'b')) (101:1 'c'))"},
        {"x = a + b * c", "(90:1 (101:1 'a') (76:1 (101:1 'b') (101:1 'c')))"},
        {"x = -a * b", "(76:1 (121:1 (101:1 'a')) (101:1 'b'))"},
        {"x% = 7 div 2", "(16:1 (100:1 7) (100:1 2))"},
    };
    for (const auto &c : cases) {
        parse(c.line);
        ASSERT_NE(bic->immediateTree, nullptr) << c.line;
        // Argument 0 of an assignment is its target and argument 1 the expression. Parentheses are
        // not skipped here, so an unexpected parenthesis node would show up.
        EXPECT_EQ(dump(bic->immediateTree->args[1].tree), c.rhs) << c.line;
    }
    parse("if not a = b then 10");
    ASSERT_NE(bic->immediateTree, nullptr);
    // "not" takes just a, and the comparison is the root: (not a) = b. It is a numeric operator
    // here, which is why the whole still has a type that "if" accepts.
    EXPECT_EQ(dump(bic->immediateTree->args[0].tree), "(17:3 (79:1 (101:1 'a')) (101:1 'b'))");
    parse("if a < b and c < d or e = f then 10");
    ASSERT_NE(bic->immediateTree, nullptr);
    // With "or" at the root and "and" as its left operand, the condition reads as (a < b and c <
    // d) or e = f.
    EXPECT_EQ(bic->immediateTree->args[0].tree->op, OP_OR);
    EXPECT_EQ(bic->immediateTree->args[0].tree->args[0].tree->op, OP_AND);
    // Comparisons do not chain.
    parse("if a = b = c then 10");
    EXPECT_EQ(bic->immediateTree, nullptr);
    EXPECT_EQ(bic->errorFlag, 1u);
    // The caret stands under the second equals sign: 9 columns into the line, plus 8 for the
    // prompt, makes 17 dashes.
    EXPECT_EQ(take_output(), "-----------------^--- parse error\n");
}

// The same typed operator becomes another op when its operands are strings, so the choice made
// while parsing is checked on the node itself.
TEST_F(ParserForms, StringOperatorsTakeTheirStringForms)
{
    parse("a$ = b$");
    ASSERT_NE(bic->immediateTree, nullptr);
    EXPECT_EQ(bic->immediateTree->op, OP_STRING_ASS);
    parse("if a$ >= b$ then 10");
    ASSERT_NE(bic->immediateTree, nullptr);
    EXPECT_EQ(bic->immediateTree->args[0].tree->op, OP_STRING_GE);
    // The comparison must be Boolean whatever its operands are, since "if" refuses a condition of
    // another type.
    EXPECT_EQ(bic->immediateTree->args[0].tree->type, T_BOOLEAN);
    parse("x$ = a$ + b$");
    ASSERT_NE(bic->immediateTree, nullptr);
    EXPECT_EQ(bic->immediateTree->args[1].tree->type, T_STRING);
}

}  // namespace
