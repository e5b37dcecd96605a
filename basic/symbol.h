// Symbol table (variables, arrays, labels, file channels, bound special symbols) and interned strings.
#pragma once

#include <cstdint>

#include "basic/channel.h"
#include "basic/value.h"

struct TreeNode;

constexpr int SYMBOL_CHAINS = 128;
constexpr uint32_t INTERN_CHAINS = 128;  // chains of the interned-string table to begin with
constexpr int STRING_VAR_CAPACITY = 32;  // characters a string variable created by use holds

struct Symbol {
    char *name;     // owned copy
    Symbol *next;   // next symbol of the same hash chain
    uint32_t bound; // nonzero: a special symbol bound by the console; its storage is not owned
    Value value;    // type, length, value, extra, column
    Channel channel;  // the channel of a *File symbol (type T_FILE); unused otherwise
};

// One interned text: the text is stored right behind the entry, in one allocation.
struct InternEntry {
    char *text;
    int32_t refs;
    InternEntry *next;
};

// Hash chain of a name in the symbol table.
uint32_t SymbolHash(const char *text);

// The shared copy of the text, its count raised; throws std::bad_alloc when a new one cannot be had.
char *InternString(const char *text);
void FreeString(const char *text);
void FreeStringTable();
int32_t InternRefCount(const char *text);  // reference count of an interned text, 0 when absent
int32_t InternLongestChain();  // entries on the longest chain of the interned-string table

Symbol *CreateSymbol(const char *name, int special);
Symbol *FindSymbol(const char *name);
Symbol *CreateVariable(const TreeNode *identifier);
void ClearSymbols(int all);
void ClearVariables();
void FreeSymbol(Symbol *symbol);
