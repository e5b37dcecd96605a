// The command, keyword and operator tables of the BASIC lexer, with the built-in function signatures.
#pragma once

#include <cstdint>

// One row of the command table, the keyword table or an operator entry.
struct KeywordEntry {
    const char *name;     // the word as typed (lower case)
    int32_t token;        // parser token
    int32_t minArgs;      // built-in functions: fewest arguments
    int32_t maxArgs;      // built-in functions: most arguments
    int32_t resultType;   // TYPE code of the result; 0 = returns no value
    int32_t argTypes[9];  // TYPE code expected for each argument; 0 = no argument
    int32_t id;           // op code (below 220) or built-in id (220 to 415); KW_NO_ID = none
};

constexpr int32_t KW_NO_ID = 81;          // the NULL op: the row carries no id
constexpr int32_t BUILTIN_FIRST_ID = 220;
constexpr int32_t BUILTIN_LAST_ID = 415;
constexpr int COMMAND_ROWS = 21;          // end rows included
constexpr int KEYWORD_ROWS = 320;         // end row included

// Sorted by name in byte order; the first row's name is " ", the last row's is "\x7f".
extern const KeywordEntry CommandTable[COMMAND_ROWS];
// Sorted by name in byte order (the lexer's search is binary); the last row, named "\x7f", ends it.
extern const KeywordEntry KeywordTable[KEYWORD_ROWS];

// The operator entries, one per symbol: + - * / ^ & >= > <= < <>
extern const KeywordEntry OpAdd, OpSub, OpMul, OpDiv, OpPow, OpConcat;
extern const KeywordEntry OpGe, OpGt, OpLe, OpLt, OpNe;

// The first keyword row (table order) whose id is the given one, or null.
const KeywordEntry *FindKeywordById(int32_t id);
// The keyword row of exactly this name, or null.
const KeywordEntry *FindKeyword(const char *name);
