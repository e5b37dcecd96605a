// The command, keyword and operator tables: order, rows, built-in ids and signatures.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "basic/grammar.tab.hpp"
#include "basic/keywords.h"
#include "basic/tree.h"
#include "basic/value.h"

namespace {

// strcmp must come out below zero for each neighbouring pair, so a duplicate name fails here just
// as a misplaced one does.
TEST(KeywordTable, IsInStrictByteOrderWithItsEndRow)
{
    ASSERT_EQ(KEYWORD_ROWS, 320);
    for (int i = 1; i < KEYWORD_ROWS; ++i)
        EXPECT_LT(std::strcmp(KeywordTable[i - 1].name, KeywordTable[i].name), 0)
            << KeywordTable[i - 1].name << " / " << KeywordTable[i].name;
    // The end row's name is the byte 0x7f, which sorts after every ASCII letter, digit and
    // punctuation mark and so keeps the order with the last real keyword. The loops of the next
    // two tests stop one row early to leave it out.
    EXPECT_STREQ(KeywordTable[KEYWORD_ROWS - 1].name, "\x7f");
    EXPECT_EQ(KeywordTable[KEYWORD_ROWS - 1].token, TK_ID);
}

TEST(KeywordTable, EveryRowIsFoundByTheSearch)
{
    // Comparing addresses instead of names shows that the search lands on the very row, and with
    // it on the right token, id and signature.
    for (int i = 0; i < KEYWORD_ROWS - 1; ++i)
        EXPECT_EQ(FindKeyword(KeywordTable[i].name), &KeywordTable[i]) << KeywordTable[i].name;
    EXPECT_EQ(FindKeyword("sb_inst_on")->id, 345);
    EXPECT_EQ(FindKeyword("sb_inst_has_llc_auto")->id, 343);
    EXPECT_EQ(FindKeyword("nosuchword"), nullptr);
    EXPECT_EQ(FindKeyword("bright"), nullptr);  // the mode word has no row
}

TEST(KeywordTable, BuiltinsCoverIds220To415)
{
    // The set drops repeated ids while the counter takes each function row. Since 415 - 220 + 1 =
    // 196, a set of 196 ids with 220 the lowest and 415 the highest has no gap.
    std::set<int32_t> ids;
    int functions = 0;
    for (int i = 0; i < KEYWORD_ROWS - 1; ++i) {
        const KeywordEntry &row = KeywordTable[i];
        if (row.token != TK_FUNC)
            continue;
        ++functions;
        ASSERT_GE(row.id, BUILTIN_FIRST_ID) << row.name;
        ASSERT_LE(row.id, BUILTIN_LAST_ID) << row.name;
        ids.insert(row.id);
        EXPECT_LE(row.minArgs, row.maxArgs) << row.name;
        // A type must be nonzero in exactly the first maxArgs of the nine places, optional
        // arguments included. For moverp, which takes 2 to 3 arguments, places 0 to 2 are set and
        // 3 to 8 are 0.
        for (int k = 0; k < 9; ++k)
            EXPECT_EQ(row.argTypes[k] != 0, k < row.maxArgs) << row.name << " arg " << k;
    }
    EXPECT_EQ(functions, 201);
    EXPECT_EQ(ids.size(), 196u);  // five ids have two names
    EXPECT_EQ(*ids.begin(), 220);
    EXPECT_EQ(*ids.rbegin(), 415);
}

// The expected row of one builtin. The args list has maxArgs types, so it covers optional
// arguments too, and result is 0 where the row names no result type.
struct Signature {
    const char *name;
    int32_t id, minArgs, maxArgs, result;
    std::initializer_list<int32_t> args;
};

TEST(KeywordTable, SignaturesOfSampleBuiltins)
{
    const Signature cases[] = {
        {"abs", 220, 1, 1, T_REAL, {T_REAL}},
        {"chr$", 225, 1, 1, T_STRING, {T_INTEGER}},
        {"getppos", 238, 0, 0, T_REAL, {}},
        {"getpitchpos", 238, 0, 0, T_REAL, {}},
        {"strrepl$", 269, 3, 3, T_STRING, {T_STRING, T_STRING, T_STRING}},
        {"val$", 277, 1, 1, T_STRING, {T_ANY}},
        {"dg_noise", 289, 4, 4, 0, {T_ANY, T_ANY, T_INTEGER, T_INTEGER}},
        {"moverp", 324, 2, 3, 0, {T_REAL, T_REAL, T_INTEGER}},
        {"movez", 327, 1, 2, 0, {T_REAL, T_INTEGER}},
        {"rr_get_ramp_index", 337, 6, 6, T_INTEGER,
         {T_INTEGER, T_INTEGER, T_REAL, T_INTEGER, T_REAL, T_INTEGER}},
        {"qb_ramp_request", 379, 0, 0, T_STRING, {}},
        {"xr_ramp_start", 415, 1, 1, 0, {T_INTEGER}},
    };
    for (const Signature &c : cases) {
        const KeywordEntry *row = FindKeyword(c.name);
        // ASSERT leaves the test here on a missing name, because the checks below read through
        // row.
        ASSERT_NE(row, nullptr) << c.name;
        EXPECT_EQ(row->token, TK_FUNC) << c.name;
        EXPECT_EQ(row->id, c.id) << c.name;
        EXPECT_EQ(row->minArgs, c.minArgs) << c.name;
        EXPECT_EQ(row->maxArgs, c.maxArgs) << c.name;
        EXPECT_EQ(row->resultType, c.result) << c.name;
        int k = 0;
        // Only the listed types are compared; that the places after them are 0 is checked by
        // BuiltinsCoverIds220To415.
        for (int32_t t : c.args)
            EXPECT_EQ(row->argTypes[k++], t) << c.name;
    }
}

TEST(KeywordTable, WordOperatorsAndSharedTokens)
{
    // A word operator's token gives its class and its id the operator code, so div shares TK_MULOP
    // with the entries OpMul and OpDiv and differs from them by OP_DIV alone.
    EXPECT_EQ(FindKeyword("and")->token, TK_LOGOP);
    EXPECT_EQ(FindKeyword("and")->id, static_cast<int32_t>(OP_AND));
    EXPECT_EQ(FindKeyword("or")->id, static_cast<int32_t>(OP_OR));
    EXPECT_EQ(FindKeyword("div")->token, TK_MULOP);
    EXPECT_EQ(FindKeyword("div")->id, static_cast<int32_t>(OP_DIV));
    EXPECT_EQ(FindKeyword("mod")->id, static_cast<int32_t>(OP_MOD));
    EXPECT_EQ(FindKeyword("not")->id, KW_NO_ID);
    // The two words of each pair reach the parser as one token, so the token number does not show
    // which of them was typed.
    EXPECT_EQ(FindKeyword("do")->token, FindKeyword("gosub")->token);
    EXPECT_EQ(FindKeyword("def")->token, FindKeyword("default")->token);
    EXPECT_EQ(FindKeyword("autohi")->token, FindKeyword("auto_hi")->token);
    EXPECT_EQ(FindKeyword("connxr")->token, FindKeyword("conn_xr")->token);
    EXPECT_EQ(FindKeyword("print")->id, KW_NO_ID);
}

TEST(CommandTable, SortedBetweenItsEndRowsWithSharedTokens)
{
    ASSERT_EQ(COMMAND_ROWS, 21);
    EXPECT_STREQ(CommandTable[0].name, " ");
    EXPECT_STREQ(CommandTable[COMMAND_ROWS - 1].name, "\x7f");
    for (int i = 1; i < COMMAND_ROWS; ++i)
        EXPECT_LT(std::strcmp(CommandTable[i - 1].name, CommandTable[i].name), 0);
    std::map<std::string, int32_t> tokens;
    for (const KeywordEntry &row : CommandTable)
        tokens[row.name] = row.token;
    EXPECT_EQ(tokens["exit"], tokens["quit"]);
    EXPECT_EQ(tokens["edit"], tokens["vi"]);
    // Commands that are also keywords carry the keyword's token.
    for (const char *both : {"del", "load", "run", "step"})
        EXPECT_EQ(tokens[both], FindKeyword(both)->token) << both;
}

TEST(OpName, TableRowsThenBuiltinIds)
{
    // Operator codes and builtin ids are looked up through one function, so their numbers must not
    // overlap: 220 to 415 give builtin names, and 416, one past the last, gives the invalid text.
    EXPECT_STREQ(OpName(OP_MINUS), "-");
    EXPECT_STREQ(OpName(OP_BLANK), "");
    EXPECT_STREQ(OpName(220), "abs");
    EXPECT_STREQ(OpName(238), "getpitchpos");  // the first of two names in table order
    EXPECT_STREQ(OpName(415), "xr_ramp_start");
    EXPECT_STREQ(OpName(416), "<Invalid op>");
    EXPECT_STREQ(OpName(OP_NULL), "NULL");
}

TEST(OperatorEntries, TokensAndOps)
{
    // OpConcat has the token of * and /, so only the id separates them. There is no entry for '=',
    // which the lexer returns as a plain character.
    const struct {
        const KeywordEntry *entry;
        int32_t token;
        uint32_t op;
    } cases[] = {
        {&OpAdd, TK_ADDOP, OP_PLUS}, {&OpSub, TK_ADDOP, OP_MINUS}, {&OpMul, TK_MULOP, OP_TIMES},
        {&OpDiv, TK_MULOP, OP_DIVIDE}, {&OpPow, TK_POWOP, OP_POWER}, {&OpConcat, TK_MULOP, OP_CONCAT},
        {&OpGe, TK_RELOP, OP_GE}, {&OpGt, TK_RELOP, OP_GT}, {&OpLe, TK_RELOP, OP_LE},
        {&OpLt, TK_RELOP, OP_LT}, {&OpNe, TK_RELOP, OP_NE},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.entry->token, c.token) << c.entry->name;
        EXPECT_EQ(static_cast<uint32_t>(c.entry->id), c.op) << c.entry->name;
    }
}

}  // namespace
