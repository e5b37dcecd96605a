// Statements and control flow: assignment, jumps, conditions, loops, DATA, option, wait, randomize.
#pragma once

#include <cstdint>

#include "basic/value.h"

struct LineEntry;
struct TreeNode;

// Runs one statement by its op (ExecStmt has done the break check and the resets).
int DispatchStmt(TreeNode *tree);

void ExecAssign(TreeNode *target, TreeNode *expr);
void ExecStringAssign(TreeNode *target, TreeNode *expr);
// Stores a numeric value through a pointer cell made by LValue.
void AssignValue(const Value *target, const Value *value);
void AssignReal(TreeNode *target, double value);
void AssignInt(TreeNode *target, int32_t value);
// Stores an input or DATA value.
void StoreValue(TreeNode *target, const Value *cell, const Value *value);
// The line number and entry of a jump target.
int32_t ResolveTarget(TreeNode *target, LineEntry **entry);

void ExecGoto(TreeNode *target);
void ExecGosub(TreeNode *target);
void ExecReturn();
void ExecOn(TreeNode *stmt);
int ExecIf(TreeNode *stmt);
void ExecElse();
void ExecFor(TreeNode *stmt);
void ExecNext(TreeNode *stmt);
void ExecRead(TreeNode *list);
void ExecOption(const char *text);
void ExecWait(TreeNode *expr);
void ExecRandomize(TreeNode *seed);

// The DATA cursor.
Value ReadDataItem();
void NextDataStatement();
void RestoreData();
