// The value cell of every token and grammar symbol of the BASIC parser (16 bytes).
#pragma once

#include <cstdint>

struct TreeNode;
struct KeywordEntry;

union ParseValue {
    double number;                // NUMBER
    int32_t integer;              // HEXNUM, line numbers, op codes
    char *text;                   // ID, INTID, STRID, LABEL, STRING (interned), comments, file names
    const char *bang;             // BANG: the "!" in the line buffer
    const KeywordEntry *keyword;  // FUNC, the operator tokens, keywords whose id is not NULL
    TreeNode *tree;               // statements, expressions, constants, variables, labels
    struct {
        TreeNode *first;
        TreeNode *last;
    } list;  // lists: first and last list node
    struct {
        TreeNode *x;
        TreeNode *y;
    } pair;  // point, extent
    struct {
        int32_t from;
        int32_t to;
    } range;  // line_range
};

static_assert(sizeof(ParseValue) == 16, "the parser's value cell is 16 bytes");
