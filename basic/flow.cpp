// Control flow: jump targets, goto, gosub, return, on, if blocks, for and next loops.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "basic/bic.h"
#include "basic/expr.h"
#include "basic/held_write.h"
#include "basic/line_entry.h"
#include "basic/run.h"
#include "basic/run_error.h"
#include "basic/stmt.h"
#include "basic/symbol.h"
#include "basic/symbol_internal.h"
#include "basic/tree.h"
#include "basic/workspace.h"

namespace {

// A <decint> target keeps its line entry in two argument slots its print format never reaches,
// valid while the line table is unchanged.
constexpr int kCacheEntry = TREE_MAX_ARGS - 2;
constexpr int kCacheGeneration = TREE_MAX_ARGS - 1;

// A for statement keeps the next that closes it in three slots its print format never reaches (the
// last two hold its variable's symbol, see LookupCached): the entry of that next, the entry the
// search started from and the line table's generation then.
constexpr int kForNext = TREE_MAX_ARGS - 5;
constexpr int kForFrom = TREE_MAX_ARGS - 4;
constexpr int kForGeneration = TREE_MAX_ARGS - 3;

void jump_to(LineEntry *entry, int32_t n)
{
    bic->nextLine = entry;
    bic->nextLineNum = n;
}

// The entry each gosub returns to, beside the line number the gosub stack keeps, so that a return
// finds its line without a search. A kept entry is only taken while the line table is as it was
// when it was kept (a changed table may have freed it) and it holds the line asked for: then it
// is the entry a search would find.
struct ReturnEntry {
    LineEntry *entry;
    uint32_t generation;
};
ReturnEntry return_entries[GOSUB_DEPTH];

void push_gosub(const char *overflow)
{
    if (bic->gosubCount >= GOSUB_DEPTH)
        RunError(BE_FATAL, overflow, GOSUB_DEPTH);
    return_entries[bic->gosubCount] = {bic->nextLine, LineTableGeneration()};
    bic->gosubStack[bic->gosubCount++] = bic->nextLineNum;
}

// The entry of line n (FindLine's answer), from the entry kept for that gosub stack slot when it holds it.
LineEntry *return_line(int32_t slot, int32_t n)
{
    const ReturnEntry &kept = return_entries[slot];
    if (kept.entry != nullptr && kept.generation == LineTableGeneration() && kept.entry->lineNumber == n &&
        bic->options[static_cast<unsigned char>('F')] == 0)  // the line trace prints every search
        return kept.entry;
    return FindLine(n);
}

bool is_block_if(const TreeNode *t)
{
    return t != nullptr && t->op == OP_IF && t->args[1].tree == nullptr && t->args[2].tree == nullptr;
}

[[noreturn]] void no_endif()
{
    RunError(BE_FATAL, "'if then' does not have an 'endif'.");
}

// The entry of the endif that closes the block if at e.
LineEntry *skip_if_block(LineEntry *e)
{
    if (!is_block_if(e->statement))
        return e;  // a one-line if is skipped at once
    for (LineEntry *p = e->next; p != bic->lineEnd; p = p->next) {
        const TreeNode *t = p->statement;
        if (is_block_if(t))
            p = skip_if_block(p);
        else if (t != nullptr && t->op == OP_ENDIF)
            return p;
    }
    no_endif();
}

// From the next line on: the first else or endif (with_else) or endif of this level.
LineEntry *skip_to(bool with_else)
{
    if (bic->nextLine == nullptr)
        no_endif();
    for (LineEntry *p = bic->nextLine; p != bic->lineEnd; p = p->next) {
        const TreeNode *t = p->statement;
        if (is_block_if(t))
            p = skip_if_block(p);
        else if (t != nullptr && (t->op == OP_ENDIF || (with_else && t->op == OP_ELSE)))
            return p;
    }
    no_endif();
}

void continue_after(LineEntry *p)
{
    jump_to(p->next, p->next->lineNumber);
}

// Rounds half away from zero into 32 bits; a value beyond them is error 104, since an Integer
// counter cannot take it.
int32_t round_int(double v)
{
    return RealToIntInRange(std::round(v));
}

// Whether a loop whose counter now holds value runs its body again (the next statement's test).
bool loop_again(double value, double step, double limit)
{
    if (step < 0)
        return !(value < limit);
    if (step > 0)
        return !(value > limit);
    RunError(BE_FATAL, "'step' in 'for' statement is zero.");
}

}  // namespace

int32_t ResolveTarget(TreeNode *target, LineEntry **entry)
{
    if (target->op == OP_DECINT && static_cast<uint32_t>(target->args[kCacheGeneration].raw) == LineTableGeneration() &&
        target->args[kCacheEntry].raw != 0) {
        *entry = static_cast<LineEntry *>(reinterpret_cast<void *>(target->args[kCacheEntry].raw));
        return target->args[0].integer;
    }
    ExecTree(target);
    const Value value = *PopValue();
    if (value.type != T_INTEGER && value.type != T_LINENUM)
        RunError(BE_FATAL, "Symbol '%s' not a label", TreeName(target));
    const int32_t n = value.v.integer;
    LineEntry *e = FindLine(n);
    if (e == nullptr || e == bic->lineEnd || e->lineNumber != n)
        RunError(BE_FATAL, "Line number %d does not exist.", n);
    if (target->op == OP_DECINT) {
        target->args[kCacheEntry].raw = reinterpret_cast<intptr_t>(e);
        target->args[kCacheGeneration].raw = LineTableGeneration();
    }
    *entry = e;
    return n;
}

void ExecGoto(TreeNode *target)
{
    LineEntry *e;
    const int32_t n = ResolveTarget(target, &e);
    jump_to(e, n);
}

void ExecGosub(TreeNode *target)
{
    LineEntry *e;
    const int32_t n = ResolveTarget(target, &e);
    push_gosub("'gosub' stack overflow: more than %d gosubs.");
    jump_to(e, n);
}

void ExecReturn()
{
    if (bic->gosubCount <= 0)
        RunError(BE_FATAL, "'gosub' stack underflow: too many 'return' statements.");
    const int32_t n = bic->gosubStack[--bic->gosubCount];
    bic->nextLineNum = n;
    if (n == 0) {
        bic->stopped = 1;
        return;
    }
    if (n == bic->errln)
        SetRecoveryDepth(0);
    bic->nextLine = return_line(bic->gosubCount, n);
}

void ExecOn(TreeNode *stmt)
{
    const int32_t n = EvalInt(stmt->args[0].tree);
    if (n < 1)
        RunError(BE_FATAL, "'on N go' value < 0, N = %d.", n);
    TreeNode *item = stmt->args[2].tree;
    for (int32_t i = 1; item != nullptr && i < n; ++i)
        item = item->args[1].tree;
    if (item == nullptr)
        RunError(BE_FATAL, "'on N go' value out of range, N = %d.", n);
    LineEntry *e;
    const int32_t line = ResolveTarget(item->args[0].tree, &e);
    if (stmt->args[1].integer == static_cast<int32_t>(OP_GOSUB))
        push_gosub("'gosub' stack overflow: more than %d 'gosubs'.");
    jump_to(e, line);
}

int ExecIf(TreeNode *stmt)
{
    const bool truth = EvalInt(stmt->args[0].tree) != 0;
    TreeNode *then_branch = stmt->args[1].tree;
    TreeNode *else_branch = stmt->args[2].tree;
    if (then_branch == nullptr && else_branch == nullptr) {  // a block
        if (!truth)
            continue_after(skip_to(true));
        return STMT_DONE;
    }
    if (truth)
        return ExecStmt(then_branch);
    return ExecStmt(else_branch);
}

void ExecElse()
{
    continue_after(skip_to(false));
}

// The first next of the loop variable from the line after the for on (null when there is none).
LineEntry *find_next(TreeNode *stmt, const char *name)
{
    LineEntry *from = bic->nextLine;
    if (from == nullptr)
        return nullptr;
    if (stmt->args[kForNext].raw != 0 && static_cast<uint32_t>(stmt->args[kForGeneration].raw) == LineTableGeneration() &&
        static_cast<LineEntry *>(reinterpret_cast<void *>(stmt->args[kForFrom].raw)) == from)
        return static_cast<LineEntry *>(reinterpret_cast<void *>(stmt->args[kForNext].raw));
    for (LineEntry *p = from; p != bic->lineEnd; p = p->next) {
        const TreeNode *t = p->statement;
        if (t != nullptr && t->op == OP_NEXT && std::strcmp(t->args[0].text, name) == 0) {
            stmt->args[kForNext].raw = reinterpret_cast<intptr_t>(p);
            stmt->args[kForFrom].raw = reinterpret_cast<intptr_t>(from);
            stmt->args[kForGeneration].raw = LineTableGeneration();
            return p;
        }
    }
    return nullptr;
}

// Whether a for frame runs the loop of this name. Names are unique in the symbol table and a frame's
// variable is always in it, so the symbol found for the name decides.
bool frame_of(const ForFrame &f, const Symbol *named, const char *name)
{
    if (named != nullptr)
        return f.var == named;
    return std::strcmp(f.var->name, name) == 0;
}

void ExecFor(TreeNode *stmt)
{
    const char *name = stmt->args[0].text;
    const bool integer = stmt->op == OP_FOR_INT;
    const Symbol *named = LookupCached(stmt);
    for (int32_t i = bic->forCount - 1; i >= 0; --i) {
        if (frame_of(bic->forStack[i], named, name)) {
            bic->forCount = i;
            break;
        }
    }
    const double start = EvalReal(stmt->args[1].tree);
    const double limit = EvalReal(stmt->args[2].tree);
    double step = 1.0;
    if (stmt->args[3].tree != nullptr)
        step = EvalReal(stmt->args[3].tree);
    // An Integer counter starts one step before its first value, which the next makes: both the first
    // value and the step must be Integers (error 104 otherwise, before the loop is set up).
    const int32_t istep = !integer || step == 1.0 ? 1 : round_int(step);
    const double before = integer ? std::round(start - step) : 0.0;
    const int32_t first = integer ? round_int(before + istep) : 0;
    if (bic->forCount >= FOR_DEPTH)
        RunError(BE_FATAL, "'for' stack overflow: too many nested 'for' statements.");
    Symbol *var = LookupCached(stmt);
    if (var == nullptr)
        var = CreateVariableNamed(name, integer ? OP_INTID : OP_ID);
    else if (var->value.type != T_REAL_VAR && var->value.type != T_INT_VAR)
        RunError(BE_FATAL, "'for' variable %s not a numeric variable.", name);

    LineEntry *next = find_next(stmt, name);
    if (next == nullptr)
        RunError(BE_FATAL, "'for %s' has no corresp 'next %s' statement.", name, name);

    ForFrame &f = bic->forStack[bic->forCount++];
    f.loopLine = static_cast<uint32_t>(bic->nextLineNum);
    f.loopEntry = bic->nextLine;
    f.var = var;
    f.limit = limit;
    f.step = step;
    if (integer) {
        var->value.type = T_INT_VAR;
        if (!RealFitsInt(before)) {
            // A first value at the edge of the range has no Integer a step before it: the loop's first
            // test is made here, as the next would make it.
            var->value.v.integer = first;
            if (!loop_again(first, step, limit)) {
                --bic->forCount;
                continue_after(next);
            }
            return;
        }
        var->value.v.integer = RealToInt(before);
    } else {
        var->value.type = T_REAL_VAR;
        var->value.v.real = start - step;
    }
    jump_to(next, next->lineNumber);
}

namespace {

// Every next the usual one below does not take: leaving inner loops, other steps, overflow and errors.
__attribute__((noinline)) void next_general(TreeNode *stmt)
{
    const char *name = stmt->args[0].text;
    int32_t top = bic->forCount - 1;
    if (!frame_of(bic->forStack[top], LookupCached(stmt), name)) {
        // Leaving inner loops: the stack is searched by name, as it always was.
        int32_t i = top - 1;
        while (i >= 0 && std::strcmp(bic->forStack[i].var->name, name) != 0)
            --i;
        if (i < 0)
            return;
        if (bic->options[static_cast<unsigned char>('F')])
            HeldTrace("\tpopping %d to %d %s\n", top, i, name);
        bic->forCount = i + 1;
        top = i;
    }
    ForFrame &f = bic->forStack[top];
    Symbol *var = f.var;
    if (var == nullptr)
        RunError(BE_ABORT, "'for' variable %s not initialized.", name);
    double value;
    bool fits = true;
    if (var->value.type == T_REAL_VAR) {
        value = var->value.v.real + f.step;
        var->value.v.real = value;
    } else if (var->value.type == T_INT_VAR) {
        const int32_t step = f.step == 1.0 ? 1 : round_int(f.step);  // the usual step needs no rounding
        const int64_t v = static_cast<int64_t>(var->value.v.integer) + step;
        fits = v >= INT32_MIN && v <= INT32_MAX;
        var->value.v.integer = fits ? static_cast<int32_t>(v) : (v > 0 ? INT32_MAX : INT32_MIN);
        value = static_cast<double>(v);
    } else {
        RunError(BE_FATAL, "'for' variable %s not a numeric variable.", name);
    }
    const bool again = loop_again(value, f.step, f.limit);
    // A counter that a step carries past the Integer range stops at the range's end, past the loop's
    // limit as a finished loop's counter always is (a program may test that); one the loop would still
    // run with cannot be held: error 104.
    if (again && !fits)
        RealToIntInRange(value);
    if (again && fits) {
        jump_to(f.loopEntry, static_cast<int32_t>(f.loopLine));
    } else {
        --bic->forCount;
    }
}

}  // namespace

void ExecNext(TreeNode *stmt)
{
    BIC *const b = bic;
    if (b->forCount <= 0)
        return;
    // The usual next: it closes the innermost loop, whose variable its name found before, counting
    // up. The same steps as next_general, without the searches.
    ForFrame &f = b->forStack[b->forCount - 1];
    Symbol *var = f.var;
    if (var != nullptr && CachedSymbol(stmt) == var && f.step > 0) {
        double value;
        if (var->value.type == T_REAL_VAR) {
            value = var->value.v.real + f.step;
            var->value.v.real = value;
        } else if (var->value.type == T_INT_VAR && f.step == 1.0 && var->value.v.integer != INT32_MAX) {
            var->value.v.integer += 1;
            value = var->value.v.integer;
        } else {
            next_general(stmt);
            return;
        }
        if (!(value > f.limit)) {
            b->nextLine = f.loopEntry;
            b->nextLineNum = static_cast<int32_t>(f.loopLine);
        } else {
            --b->forCount;
        }
        return;
    }
    next_general(stmt);
}
