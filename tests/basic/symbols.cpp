// Interned strings and the symbol table.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "basic/symbol.h"
#include "basic/symbol_internal.h"
#include "basic/tree.h"
#include "support/bic_fixture.h"

namespace {

// The chain of a text, written out from the rule: h = 2h + c over signed bytes in 32-bit
// arithmetic, a negative h negated, modulo 128.
uint32_t reference_hash(const std::string &text)
{
    uint64_t h = 0;
    for (char ch : text)
        h = (2 * h + static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(ch)))) & 0xFFFFFFFFu;
    int64_t s = h >= 0x80000000u ? static_cast<int64_t>(h) - 0x100000000LL : static_cast<int64_t>(h);
    if (s < 0)
        s = -s;
    return static_cast<uint32_t>(s % 128);
}

}  // namespace

TEST(SymbolHash, FollowsTheChainRule)
{
    EXPECT_EQ(SymbolHash(""), 0u);
    EXPECT_EQ(SymbolHash("A"), 65u);
    EXPECT_EQ(SymbolHash("ab"), (2u * 97 + 98) % 128);
    EXPECT_EQ(SymbolHash("\xff"), 1u);  // a byte above 127 counts negative
    const std::string texts[] = {"x", "name$", "count%", "si.rampIndex", std::string(40, 'z'),
                                 "\xc3\xa9t\xc3\xa9", std::string(33, '\x80')};
    for (const std::string &t : texts)
        EXPECT_EQ(SymbolHash(t.c_str()), reference_hash(t)) << t;
}

using Interning = BicFixture;

TEST_F(Interning, EqualTextsShareOneCountedCopy)
{
    char buffer[] = "alpha";
    char *first = InternString(buffer);
    char *second = InternString("alpha");
    EXPECT_EQ(first, second);
    EXPECT_NE(first, buffer);
    EXPECT_EQ(InternRefCount("alpha"), 2);
    EXPECT_NE(InternString("beta"), first);

    FreeString(first);
    EXPECT_EQ(InternRefCount("alpha"), 1);
    FreeString(second);
    EXPECT_EQ(InternRefCount("alpha"), 0);
    EXPECT_EQ(InternRefCount("beta"), 1);
    EXPECT_NE(InternString("alpha"), nullptr);  // a new entry after the old one was removed
}

TEST_F(Interning, EveryReleaseDiscardsThePrintFormats)
{
    char *text = InternString("gamma");
    InternString("gamma");
    bic->ofmti = strdup("%5d");
    bic->ofmtr = strdup("%.2f");
    FreeString(text);  // the entry stays, the formats go
    EXPECT_EQ(bic->ofmti, nullptr);
    EXPECT_EQ(bic->ofmtr, nullptr);
    EXPECT_EQ(InternRefCount("gamma"), 1);
}

TEST_F(Interning, ReleasingNothingIsReported)
{
    ::testing::internal::CaptureStderr();
    FreeString(nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "FreeString NULL\n");
}

TEST_F(Interning, TextsOfOneChainStayApart)
{
    // A second text on the chain of "a", found from the rule.
    std::string a = "a";
    std::string b;
    for (int c = 1; c < 128 && b.empty(); ++c) {
        std::string candidate = "q" + std::string(1, static_cast<char>(c));
        if (candidate != a && reference_hash(candidate) == reference_hash(a))
            b = candidate;
    }
    ASSERT_FALSE(b.empty());
    char *ta = InternString(a.c_str());
    char *tb = InternString(b.c_str());
    EXPECT_STREQ(ta, a.c_str());
    EXPECT_STREQ(tb, b.c_str());
    FreeString(ta);
    EXPECT_EQ(InternRefCount(b.c_str()), 1);
    EXPECT_EQ(InternRefCount(a.c_str()), 0);
}

TEST_F(Interning, ManyNumberedTextsKeepTheChainsShort)
{
    // A program of numbered literals: under the symbol table's rule their last bytes agree, and
    // they would all share a handful of chains, every lookup walking thousands of texts.
    constexpr int kTexts = 20000;
    auto text_of = [](int k) { return "line " + std::to_string(k) + " of the program"; };
    uint32_t first_chain = reference_hash(text_of(0));
    int on_first_chain = 0;
    for (int k = 0; k < kTexts; ++k)
        on_first_chain += reference_hash(text_of(k)) == first_chain ? 1 : 0;
    ASSERT_GT(on_first_chain, kTexts / 100);

    std::vector<char *> stored;
    for (int k = 0; k < kTexts; ++k)
        stored.push_back(InternString(text_of(k).c_str()));
    EXPECT_LE(InternLongestChain(), 16);
    for (int k = 0; k < kTexts; k += 997) {
        EXPECT_EQ(InternString(text_of(k).c_str()), stored[k]);  // found again, counted twice
        EXPECT_EQ(InternRefCount(text_of(k).c_str()), 2);
        FreeString(stored[k]);
    }
    // Released in the order they came, as a program's lines are when the workspace is cleared.
    for (int k = 0; k < kTexts; ++k) {
        EXPECT_STREQ(stored[k], text_of(k).c_str());
        FreeString(stored[k]);
    }
    EXPECT_EQ(InternLongestChain(), 0);
    EXPECT_EQ(InternRefCount(text_of(0).c_str()), 0);
    // A text that was never interned (the lexer's literal buffer) is not taken for a stored one.
    char *kept = InternString("kept");
    char buffer[8] = "kept";
    FreeString(buffer);
    EXPECT_EQ(InternRefCount("kept"), 1);
    FreeString(kept);
}

TEST_F(Interning, TheTableStartsAgainAfterItIsFreed)
{
    char *text = InternString("alpha");
    EXPECT_EQ(InternRefCount("alpha"), 1);
    FreeStringTable();  // the session's end, and a test's; the entry goes with the table
    EXPECT_EQ(InternRefCount("alpha"), 0);
    EXPECT_EQ(InternLongestChain(), 0);
    text = InternString("alpha");
    EXPECT_EQ(InternRefCount("alpha"), 1);
    FreeString(text);
}

using Symbols = BicFixture;

TEST_F(Symbols, DottedNamesNeedTheSpecialFlag)
{
    EXPECT_TRUE(raises([] { CreateSymbol("gl.nothing", 0); }, BE_FATAL,
                       "Undefined special variable 'gl.nothing'"));
    EXPECT_EQ(FindSymbol("gl.nothing"), nullptr);
    Symbol *special = CreateSymbol("gl.thing", 1);
    EXPECT_EQ(FindSymbol("gl.thing"), special);
    EXPECT_EQ(special->bound, 0u);
    EXPECT_EQ(special->value.type, T_NULL);
}

TEST_F(Symbols, VariablesCreatedByUse)
{
    Symbol *real = CreateVariableNamed("x", OP_ID);
    EXPECT_EQ(real->value.type, T_REAL_VAR);
    EXPECT_EQ(real->value.v.real, 0.0);

    Symbol *integer = CreateVariableNamed("n%", OP_INTID);
    EXPECT_EQ(integer->value.type, T_INT_VAR);
    EXPECT_EQ(integer->value.v.integer, 0);

    Symbol *text = CreateVariableNamed("s$", OP_STRINGID);
    EXPECT_EQ(text->value.type, T_STRING);
    EXPECT_EQ(text->value.length, 32u);
    EXPECT_STREQ(text->value.v.text, "");
    std::memset(text->value.v.text, 'w', 32);  // the whole capacity is usable, the zero stays
    EXPECT_EQ(std::strlen(text->value.v.text), 32u);

    EXPECT_EQ(FindSymbol("x"), real);
    EXPECT_EQ(FindSymbol("n%"), integer);
    EXPECT_EQ(FindSymbol("s$"), text);
    EXPECT_EQ(FindSymbol("y"), nullptr);
}

TEST_F(Symbols, VariableFromAnIdentifierNode)
{
    TreeNode *node = Tree(OP_INTID, {ArgText(InternString("k%"))});
    Symbol *symbol = CreateVariable(node);
    EXPECT_EQ(symbol->value.type, T_INT_VAR);
    EXPECT_STREQ(symbol->name, "k%");
    EXPECT_NE(symbol->name, node->args[0].text);  // the symbol owns its own copy
    FreeTree(node);
    EXPECT_EQ(FindSymbol("k%"), symbol);
}

TEST_F(Symbols, ClearKeepsBoundSymbolsInOrderAndClosesChannels)
{
    // Two bound symbols on one chain, a variable between them.
    Symbol *bound_a = CreateSymbol("si.a", 1);
    bound_a->bound = 1;
    static double field = 3.0;
    bound_a->value.type = T_REAL_PTR;
    bound_a->value.v.ptr = &field;
    CreateVariableNamed("v$", OP_STRINGID);
    Symbol *bound_b = CreateSymbol("si.b", 1);
    bound_b->bound = 1;

    // A file channel on a pipe: clearing it must close the stream.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    Symbol *file = CreateSymbol("f1", 0);
    file->value.type = T_FILE;
    file->channel.stream = fdopen(fds[1], "w");
    ASSERT_NE(file->channel.stream, nullptr);

    auto *array = static_cast<double *>(std::calloc(10, sizeof(double)));
    Symbol *arr = CreateSymbol("a", 0);
    arr->value.type = T_REAL_ARRAY1;
    arr->value.v.ptr = array;

    ClearVariables();
    EXPECT_EQ(FindSymbol("v$"), nullptr);
    EXPECT_EQ(FindSymbol("f1"), nullptr);
    EXPECT_EQ(FindSymbol("a"), nullptr);
    EXPECT_EQ(FindSymbol("si.a"), bound_a);
    EXPECT_EQ(FindSymbol("si.b"), bound_b);
    EXPECT_EQ(field, 3.0);  // bound storage is not the symbol's
    char byte;
    EXPECT_EQ(read(fds[0], &byte, 1), 0);  // the write end was closed
    close(fds[0]);

    ClearSymbols(1);
    EXPECT_EQ(FindSymbol("si.a"), nullptr);
    EXPECT_EQ(FindSymbol("si.b"), nullptr);
}

TEST_F(Symbols, NewestSymbolOfANameIsFoundFirst)
{
    Symbol *older = CreateSymbol("dup", 0);
    Symbol *newer = CreateSymbol("dup", 0);
    EXPECT_NE(older, newer);
    EXPECT_EQ(FindSymbol("dup"), newer);
}

TEST_F(Symbols, FailedSerialCloseIsReportedAfterEverythingIsFreed)
{
    Symbol *port = CreateSymbol("com", 0);
    port->value.type = T_FILE;
    port->channel.port = 987654;  // no such port: closing it fails
    CreateVariableNamed("other", OP_ID);
    bic->errn = 0;
    bool raised = false;
    try {
        ClearVariables();
    } catch (const BasicUnwind &) {
        raised = true;
    }
    EXPECT_TRUE(raised);
    EXPECT_EQ(bic->errn, BE_SERIAL);
    EXPECT_EQ(std::string(bic->errm).rfind("Error closing serial port: ", 0), 0u) << bic->errm;
    EXPECT_EQ(FindSymbol("com"), nullptr);
    EXPECT_EQ(FindSymbol("other"), nullptr);
}
