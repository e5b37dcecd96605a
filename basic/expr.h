// The expression evaluator and lvalues.
#pragma once

#include <cstdint>

struct Symbol;
struct TreeNode;

// Pushes the value of an expression (nothing for a call of a function without result; the
// Real 1.0 for no node).
void ExecTree(TreeNode *node);
// Pushes a pointer cell for the storage of an assignment, input or read target.
void LValue(TreeNode *node);
// The symbol of a name node, looked up once per node and cached while the symbol table is
// unchanged; null when missing.
Symbol *LookupCached(TreeNode *node);
// Invalidates every cached symbol (after variables were freed).
void InvalidateSymbolCache();
