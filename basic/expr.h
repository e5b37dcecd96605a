// The expression evaluator and lvalues.
#pragma once

#include <cstdint>

#include "basic/bic.h"
#include "basic/symbol.h"
#include "basic/tree.h"
#include "basic/value.h"

struct Symbol;
struct TreeNode;

// Pushes the value of an expression (nothing for a call of a function without result; the
// Real 1.0 for no node).
void ExecTree(TreeNode *node);
// ExecTree followed by PopReal or PopInt, without pushing what is popped at once: numeric
// operands are kept in registers, with the same results, errors and stack overflow.
double EvalReal(TreeNode *node);
int32_t EvalInt(TreeNode *node);
// The same as if the stack held depth cells (an operand evaluated while others wait on it).
int32_t EvalIntAt(TreeNode *node, int32_t depth);
// ExecTree followed by PopString, as if the stack held depth cells.
const char *EvalStringAt(TreeNode *node, int32_t depth);
// ExecTree followed by PopValue for a numeric result: a Real or Integer cell; a value of any other
// type comes back as a cell of type T_NULL.
Value EvalCell(TreeNode *node);
// Pushes a pointer cell for the storage of an assignment, input or read target.
void LValue(TreeNode *node);
// The cell LValue would push when the stack holds depth cells, raising what the push would raise.
Value LValueCell(TreeNode *node, int32_t depth);
// The cell of an array element (a subscripted name), subscripts evaluated at that depth; not pushed.
Value ElementCell(TreeNode *node, int32_t depth);
// The symbol of a name node, looked up once per node and cached while the symbol table is
// unchanged; null when missing.
inline Symbol *LookupCached(TreeNode *node);
// Invalidates every cached symbol (after variables were freed).
void InvalidateSymbolCache();

// Option S is on: every push and pop is traced, so nothing may skip the stack.
inline bool StackTraceOn()
{
    return bic->options[static_cast<unsigned char>('S')] != 0;
}

// ---- private: the symbol cache kept in name nodes ----

// A name node keeps its symbol in two argument slots that its print format never reaches: the
// symbol and the epoch of the symbol table when it was found.
constexpr int SYMBOL_CACHE_SLOT = TREE_MAX_ARGS - 2;
constexpr int SYMBOL_EPOCH_SLOT = TREE_MAX_ARGS - 1;
// Bumped whenever symbols are freed: every lookup cached before is stale.
extern uint64_t symbolEpoch;
Symbol *LookupAndCache(TreeNode *node);

inline Symbol *LookupCached(TreeNode *node)
{
    const TreeArg &sym = node->args[SYMBOL_CACHE_SLOT];
    if (sym.raw != 0 && static_cast<uint64_t>(node->args[SYMBOL_EPOCH_SLOT].raw) == symbolEpoch)
        return static_cast<Symbol *>(reinterpret_cast<void *>(sym.raw));
    return LookupAndCache(node);
}

// The value of a constant or of a Real variable found before, taken at once when the stack has room
// for it; false for any other node (evaluated the full way).
inline bool QuickReal(const TreeNode *node, int32_t depth, double *value)
{
    if (node == nullptr || depth >= VALUE_STACK_CELLS)
        return false;
    if (node->op == OP_NUMBER) {
        *value = node->args[0].number;
        return true;
    }
    if (node->op != OP_ID)
        return false;
    const TreeArg &sym = node->args[SYMBOL_CACHE_SLOT];
    if (sym.raw == 0 || static_cast<uint64_t>(node->args[SYMBOL_EPOCH_SLOT].raw) != symbolEpoch)
        return false;
    const auto *s = static_cast<const Symbol *>(reinterpret_cast<void *>(sym.raw));
    if (s->value.type != T_REAL_VAR)
        return false;
    *value = s->value.v.real;
    return true;
}

// The value of a sum, difference or product of two such operands, when the node is one.
inline bool QuickArithmetic(const TreeNode *node, int32_t depth, double *value)
{
    if (node == nullptr || (node->op != OP_PLUS && node->op != OP_MINUS && node->op != OP_TIMES))
        return false;
    double l, r;
    if (!QuickReal(node->args[0].tree, depth, &l) || !QuickReal(node->args[1].tree, depth + 1, &r))
        return false;
    *value = node->op == OP_PLUS ? l + r : (node->op == OP_MINUS ? l - r : l * r);
    return true;
}
