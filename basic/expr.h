// The expression evaluator and lvalues.
#pragma once

#include <cstddef>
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
// A substring (s[i], s[i;n], s[i,j]) as EvalStringAt would make it, with the same errors, but not
// copied: where its characters stand in its string, and in *count how many.
const char *EvalSubstringAt(TreeNode *node, int32_t depth, int32_t *count);
// A concatenation as EvalStringAt would make it, with the same errors, but not joined: its left text
// (returned) and right text, and the lengths of the two parts the joined text takes (at most 4,095 in all).
const char *EvalConcatAt(TreeNode *node, int32_t depth, size_t *left_length, const char **right,
                         size_t *right_length);
// The joined text of two such parts in a new string temporary.
const char *JoinedTemp(const char *left, size_t left_length, const char *right, size_t right_length);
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

// The symbol a name node found before, while the symbol table is unchanged since; null otherwise.
inline Symbol *CachedSymbol(const TreeNode *node)
{
    const TreeArg &sym = node->args[SYMBOL_CACHE_SLOT];
    if (sym.raw == 0 || static_cast<uint64_t>(node->args[SYMBOL_EPOCH_SLOT].raw) != symbolEpoch)
        return nullptr;
    return static_cast<Symbol *>(reinterpret_cast<void *>(sym.raw));
}

inline Symbol *LookupCached(TreeNode *node)
{
    if (Symbol *s = CachedSymbol(node))
        return s;
    return LookupAndCache(node);
}

// What QuickReal and QuickNumber find: the value, and whether there is one.
struct QuickValue {
    double value;
    bool ok;
};

// The value of a name node (OP_ID or OP_INTID) whose numeric variable was found before, as PopReal
// takes it; not ok for anything else.
inline QuickValue QuickName(const TreeNode *node)
{
    const Symbol *s = CachedSymbol(node);
    if (s == nullptr)
        return {0.0, false};
    if (s->value.type == T_INT_VAR)  // pushed as an Integer, popped as a Real
        return {static_cast<double>(s->value.v.integer), true};
    if (s->value.type == T_REAL_VAR && node->op == OP_ID)
        return {s->value.v.real, true};
    return {0.0, false};
}

// The value of a constant or of a numeric variable found before, as PopReal takes it, taken at once
// when the stack has room for it; false for any other node (evaluated the full way).
inline bool QuickReal(const TreeNode *node, int32_t depth, double *value)
{
    if (node == nullptr || depth >= VALUE_STACK_CELLS)
        return false;
    if (node->op == OP_NUMBER) {
        *value = node->args[0].number;
        return true;
    }
    if (node->op == OP_DECINT || node->op == OP_HEXINT) {
        *value = node->args[0].integer;
        return true;
    }
    if (node->op != OP_ID && node->op != OP_INTID)
        return false;
    const QuickValue q = QuickName(node);
    if (q.ok)
        *value = q.value;
    return q.ok;
}

// The storage of an element of a Real array (one or two subscripts, each a constant or a Real
// variable found before) when it lies inside the array; null for anything else (evaluated the full
// way, which reports what is wrong). Taking such subscripts has no effects, so they may be taken twice.
inline double *QuickElement(const TreeNode *node, int32_t depth)
{
    if (node == nullptr || (node->op != OP_ELEM1 && node->op != OP_ELEM2) || depth >= VALUE_STACK_CELLS)
        return nullptr;
    const Symbol *s = CachedSymbol(node->args[0].tree);
    if (s == nullptr)
        return nullptr;
    const bool one = node->op == OP_ELEM1;
    if (s->value.type != (one ? T_REAL_ARRAY1 : T_REAL_MAT2) || s->value.v.ptr == nullptr)
        return nullptr;
    double x1, x2 = 0.0;
    if (!QuickReal(node->args[1].tree, depth, &x1) || (!one && !QuickReal(node->args[2].tree, depth, &x2)))
        return nullptr;
    const int64_t base = s->bound ? 0 : 1;
    const int64_t i1 = RealToInt(x1) - base;
    const int64_t i2 = one ? 0 : RealToInt(x2) - base;
    const int64_t n1 = s->value.x.dims.dim1;
    const int64_t n2 = one ? 1 : s->value.x.dims.dim2;
    if (i1 < 0 || i1 >= n1 || i2 < 0 || i2 >= n2)
        return nullptr;
    return static_cast<double *>(s->value.v.ptr) + (i1 * n2 + i2);
}

// The value of a numeric expression made only of constants, numeric variables found before, Real
// array elements inside their bounds, parentheses and the arithmetic, comparison and logical operators,
// as ExecTree followed by PopReal gives it (an Integer, exact in a Real, goes on as one), worked out
// when the stack holds depth cells without touching it. ok is false for anything else, including an
// expression that would raise an error or overflow the stack: evaluated the full way then, which
// raises it. Taking the value has no effects, so a failed attempt may be followed by the full way.
QuickValue QuickNumber(const TreeNode *node, int32_t depth);

// An operator node keeps in this argument slot, which its print format never reaches, what QuickNumber
// found of its tree's shape: 0 not yet known, else one of the marks below.
constexpr int QUICK_SHAPE_SLOT = TREE_MAX_ARGS - 1;
constexpr int32_t QUICK_SHAPE_ANY = 1;   // every node one QuickNumber takes
constexpr int32_t QUICK_SHAPE_NONE = 2;  // some node QuickNumber never takes
constexpr int32_t QUICK_SHAPE_PAIR = 3;  // a sum, difference or product of two names or constants

// The value of a sum, difference or product of two such operands, when the node is one (as QuickNumber
// marked it).
inline bool QuickArithmetic(const TreeNode *node, int32_t depth, double *value)
{
    if (node == nullptr || (node->op != OP_PLUS && node->op != OP_MINUS && node->op != OP_TIMES) ||
        node->args[QUICK_SHAPE_SLOT].integer != QUICK_SHAPE_PAIR)
        return false;
    double l, r;
    if (!QuickReal(node->args[0].tree, depth, &l) || !QuickReal(node->args[1].tree, depth + 1, &r))
        return false;
    *value = node->op == OP_PLUS ? l + r : (node->op == OP_MINUS ? l - r : l * r);
    return true;
}
