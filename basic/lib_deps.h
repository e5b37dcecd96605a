// Functions of other interpreter and console modules that the immediate commands, the built-in
// functions and the matrix statements call; declared here until those modules publish headers.
#pragma once

#include <cstdint>
#include <cstdio>

#include "basic/channel.h"
#include "basic/value.h"

struct LineEntry;
struct TreeNode;

// ---- workspace ----
// Prints the lines from..to; 0, or 1 when nothing was printed.
int ListLines(FILE *stream, int32_t from, int32_t to);
// Writes the workspace as its listing; 0, or 1 on failure.
int SaveProgram(const char *name, int verbose);
// Renumbers the lines from..to from start in steps of 10, rewriting line references.
void Renumber(int32_t from, int32_t to, int32_t start);
// The edit cycle through a temporary file with the given editor.
void EditProgram(const char *editor);

// ---- run state ----
// Runs from the next line until the program ends, stops, fails or (single step) after one statement.
void RunProgram();
// The run command: 0 when the program ran, 1 when it could not start.
int RunCommand();
// The break command with a <decint> or <labelid> node; the node stays the caller's.
void SetBreakLine(const TreeNode *target);
// Shows the next statement ("Next statement:" and its line); none: the entry of the next line number.
void PrintNextStatement(LineEntry *entry);
// Ends the channel's open line: a line feed when its column is above 0.
void EndLine(Channel *ch);

// ---- channels and statements ----
// Prints one value on the channel, in a 14-column zone when wide.
void PrintValue(Channel *ch, const Value *cell, int wide);
// Reads one typed value of the target type from the channel ("? " prompts as needed).
Value InputValue(Channel *ch, uint32_t type);
// The next DATA item.
Value ReadDataItem();
// Stores an input or DATA value through a target cell made for an element.
void StoreValue(const TreeNode *target, Value *targetCell, Value *value);

// ---- console ----
// Built-in ids the interpreter does not handle: 1 when handled with that argument count, else 0.
int ApplyInstFunc0(int32_t id, void *result);
int ApplyInstFunc1(int32_t id, void *result, void *a1);
int ApplyInstFunc2(int32_t id, void *result, void *a1, void *a2);
int ApplyInstFunc3(int32_t id, void *result, void *a1, void *a2, void *a3);
int ApplyInstFunc4(int32_t id, void *result, void *a1, void *a2, void *a3, void *a4);
int ApplyInstFunc5(int32_t id, void *result, void *a1, void *a2, void *a3, void *a4, void *a5);
int ApplyInstFunc6(int32_t id, void *result, void *a1, void *a2, void *a3, void *a4, void *a5, void *a6);
int ApplyInstFunc7(int32_t id, void *result, void *a1, void *a2, void *a3, void *a4, void *a5, void *a6,
                   void *a7);
int ApplyInstFunc8(int32_t id, void *result, void *a1, void *a2, void *a3, void *a4, void *a5, void *a6,
                   void *a7, void *a8);
int ApplyInstFunc9(int32_t id, void *result, void *a1, void *a2, void *a3, void *a4, void *a5, void *a6,
                   void *a7, void *a8, void *a9);
// The bound special symbols whose name or type name contains the (upper-cased) pattern; null: all.
void ListSpecialSymbols(const char *pattern, FILE *stream);
