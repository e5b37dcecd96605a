// The run state and the run loop: reset, running lines, single steps, breakpoints and immediate lines.
#include "basic/run.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <cstdlib>
#include <cstring>
#include <new>

#include "basic/arrays.h"
#include "basic/bic.h"
#include "basic/break_count.h"
#include "basic/channel_io.h"
#include "basic/compile_error.h"
#include "basic/expr.h"
#include "basic/functions.h"
#include "basic/held_write.h"
#include "basic/host.h"
#include "basic/line_entry.h"
#include "basic/mat.h"
#include "basic/repl_io.h"
#include "basic/run_error.h"
#include "basic/stmt.h"
#include "basic/symbol.h"
#include "basic/tree.h"
#include "basic/workspace.h"

namespace {

bool run_failed = false;  // the last run ended with an error

void free_handler()
{
    TreeNode *h = bic->errHandler;
    bic->errHandler = nullptr;
    FreeTree(h);
}

void drop_stop_value()
{
    if (bic->stopValue.type == T_STRING)
        std::free(bic->stopValue.v.text);
    bic->stopValue = Value{};
}

void reset_columns()
{
    bic->in.column = bic->out.column = bic->printer.column = bic->log.column = 0;
}

bool refused_immediately(const TreeNode *t)
{
    switch (t->op) {
    case OP_DATA:
    case OP_FOR:
    case OP_ELSE:
    case OP_ENDIF:
    case OP_NEXT:
    case OP_PAUSE:
        return true;
    default:
        return false;
    }
}

LineEntry *entry_of(int32_t n)
{
    LineEntry *e = FindLine(n);
    return e != nullptr ? e : bic->lineEnd;
}

}  // namespace

void CheckBreak()
{
    if (!BreakDue())
        return;
    const uint32_t count = GetBreakCount();
    ClearBreakCount();
    if (count == 1)
        RunError(BE_BREAK, "Processing aborted.");
    RunError(BE_FATAL, "Processing aborted.");
}

void SetRecoveryDepth(int32_t depth)
{
    bic->recoveryDepth = depth;
    // Inside an error handler a single break waits for the handler's end, where the check before
    // the next statement sees it; a second one is the fatal break at any depth, so that a handler
    // that never returns (one that starts the work again) can still be stopped.
    SetBreakHeldByHandler(depth > 0);
}

bool ReportPendingBreak()
{
    const uint32_t count = GetBreakCount();
    if (count == 0)
        return false;
    ClearBreakCount();
    ReportError(count == 1 ? BE_BREAK : BE_FATAL, "Processing aborted.");
    return true;
}

int ResetRun(int keep)
{
    if (!keep) {
        // A file channel that fails to close is reported as it stands, not as an error of the
        // last run's line nor to its on error handler.
        bic->stmtLine = 0;
        free_handler();
        try {
            ClearVariables();
        } catch (const BasicUnwind &) {
            // A channel that failed to close has been reported; the variables are gone all the same.
        }
        InvalidateSymbolCache();
        RestoreData();
        std::free(bic->ofmti);
        std::free(bic->ofmtr);
        bic->ofmti = bic->ofmtr = nullptr;
        bic->angleIn = 1.0;
        bic->angleOut = 1.0;
        bic->angleToDeg = 180.0 / M_PI;
        bic->lengthToLib = 1.0 / 25.4;
        bic->lengthFromLib = 25.4;
        BindGlobalSymbols();
    }
    if (DefineLabels(keep) != 0)
        return 1;
    bic->quitRequested = 0;
    bic->immediate = 0;
    reset_columns();
    bic->nextLine = bic->lineFirst != nullptr ? bic->lineFirst : nullptr;
    bic->nextLineNum = bic->nextLine != nullptr ? bic->nextLine->lineNumber : MAX_LINE_NUM;
    bic->stmtLine = 0;
    bic->stopped = 0;
    bic->stmtCount = 0;
    bic->gosubCount = 0;
    bic->forCount = 0;
    bic->errm[0] = '\0';
    bic->errln = 0;
    bic->errn = 0;
    SetRecoveryDepth(0);
    free_handler();
    drop_stop_value();
    return 0;
}

void PrintNextStatement(const LineEntry *entry)
{
    if (entry == nullptr)
        entry = entry_of(bic->nextLineNum);
    ReplPrintf("Next statement:\n");
    if (entry == nullptr || entry == bic->lineEnd)
        return;
    HeldWrite(&bic->out, &bic->log, OnStop::Say, [entry](Channel *, FILE *stream) {
        PrintLine(stream, entry);
        std::fflush(stream);
    });
}

namespace {

// Where a statement abandoned by an error goes on: to the on error handler, or to the end of the run.
int unwound(const BasicUnwind &unwind)
{
    if (unwind.caught)
        return STMT_CAUGHT;
    bic->stopped = 1;
    bic->lexPos = bic->line;
    bic->line[0] = '\0';
    return STMT_FATAL;
}

// The record after e. Lines stored in order lie in order in memory (the line table hands out its
// records so): the next record is then the one after e, which the processor can take, on the
// branch it predicts, before the link has been read; the empty asm keeps the compiler from using
// the link's value for it on that branch, which would make the run wait for the read again.
__attribute__((always_inline)) inline LineEntry *next_record(LineEntry *e)
{
    LineEntry *next = e->next;
    LineEntry *after = e + 1;
    if (after == next) [[likely]] {
        asm("" : "+r"(after));
        return after;
    }
    return next;
}

// A break is pending before a statement: a stopped run drops it, a running one stops when the break
// is due (one, or the second inside an error handler).
__attribute__((noinline, cold)) void break_before_statement()
{
    if (bic->stopped)
        ClearBreakCount();
    else
        CheckBreak();
}

// One statement under the run loop's error handling (ExecStmt, inlined into the run loop).
__attribute__((always_inline)) inline int exec_stmt(TreeNode *tree)
{
    if (tree == nullptr || tree->op == OP_REM)
        return STMT_DONE;
    try {
        // With no break pending this is the whole check: one load and a compare.
        if (BreakPending()) [[unlikely]]
            break_before_statement();
        // Most statements leave the stack empty and make no temporaries: nothing to reset then.
        if (bic->sp != 0)
            ResetValueStack();
        if (bic->stringTempPos != 0 || bic->stringTemp[0] != '\0' || bic->doubleTemp != nullptr ||
            bic->intTemp != nullptr)
            ResetTemporaries();
        // The statements of every loop go straight to their handlers, as DispatchStmt sends them.
        switch (tree->op) {
        case OP_NEXT:
            ExecNext(tree);
            return STMT_DONE;
        case OP_ASSIGN:
            if (tree->type == T_STRING)
                ExecStringAssign(tree->args[0].tree, tree->args[1].tree);
            else
                ExecAssign(tree->args[0].tree, tree->args[1].tree);
            return STMT_DONE;
        case OP_GOSUB:
            ExecGosub(tree->args[0].tree);
            return STMT_DONE;
        case OP_RETURN:
            ExecReturn();
            return STMT_DONE;
        default:
            return DispatchStmt(tree);
        }
    } catch (const BasicUnwind &unwind) {
        return unwound(unwind);
    } catch (const std::bad_alloc &) {
        // The last resort for an allocation the statement did not check itself: what it held is
        // released by the unwinding, and the failure is the program's out-of-memory error, which
        // an on error handler may take, as every other error of the statement.
        try {
            RunError(BE_ALLOC, "Out of memory");
        } catch (const BasicUnwind &unwind) {
            return unwound(unwind);
        }
    }
}

}  // namespace

int ExecStmt(TreeNode *tree)
{
    return exec_stmt(tree);
}

void RunProgram()
{
    // The break count is cleared once, when the command that runs the program starts: a Ctrl-C
    // that comes while a run is prepared (the reset between the runs of `run loop`, or between
    // the steps of `continue`) must stop it, not vanish.
    run_failed = false;
    bool at_breakpoint = false;
    do {
        if (bic->stopped)
            break;
        LineEntry *e = bic->nextLine;
        if (e == nullptr || e == bic->lineEnd) {
            bic->stopped = 1;
            break;
        }
        if (!bic->singleStep && e->lineNumber == bic->breakLine) {
            bic->singleStep = 1;
            ReplPrintf("BREAK\n");
            PrintNextStatement(e);
            at_breakpoint = true;
            break;
        }
        bic->stmtLine = e->lineNumber;
        bic->nextLine = next_record(e);
        bic->nextLineNum = bic->nextLine->lineNumber;
        if (e->statement != nullptr) {
            int r = exec_stmt(e->statement);
            if (r == STMT_FATAL) {
                bic->stopped = 1;
                run_failed = true;
            } else if (r == STMT_CAUGHT) {
                bic->nextLineNum = bic->stmtLine;
                TreeNode *handler = bic->errHandler;
                int hr = ExecStmt(handler);
                if (hr == STMT_DONE && handler->op == OP_GOTO) {
                    SetRecoveryDepth(0);
                    bic->gosubCount = bic->savedGosubCount;
                    bic->forCount = bic->savedForCount;
                } else if (hr != STMT_DONE) {
                    bic->stopped = 1;
                    run_failed = true;
                }
            }
        }
        ++bic->stmtCount;
    } while (!bic->singleStep);

    if (bic->singleStep && !at_breakpoint) {
        const LineEntry *next = FindLine(bic->nextLineNum);
        if (!bic->stopped && next != nullptr && next != bic->lineEnd && next->lineNumber == bic->nextLineNum) {
            PrintNextStatement(next);
        } else {
            ReplPrintf("STOP\n");
            bic->stopped = 1;
        }
    }
    if (bic->interactive && bic->stopValue.type != T_NULL) {
        for (Channel *ch : {&bic->out, &bic->printer}) {
            if (ch->stream == nullptr)
                continue;
            HeldText(ch, "Stop value: ", OnStop::Raise);
            ch->column += 12;
            PrintValue(ch, &bic->stopValue, 0);
            EndLine(ch);
        }
    }
    if (bic->options[static_cast<unsigned char>('C')] && !bic->singleStep)
        HeldTrace("\n%u statements executed\n", bic->stmtCount);
    bic->lexPos = bic->line;
    bic->line[0] = '\0';
    if (bic->stopped)
        bic->singleStep = 0;
}

int RunCommand()
{
    if (WorkspaceLines() == 0) {
        CompileError("Workspace empty.");
        return 1;
    }
    if (ResetRun(0) != 0)
        return 1;
    RunProgram();
    return run_failed ? 1 : 0;
}

void ExecImmediate()
{
    TreeNode *tree = bic->immediateTree;
    if (tree == nullptr)
        return;
    if (refused_immediately(tree)) {
        CompileError("That statement can only be executed in a program.");
        return;
    }
    reset_columns();
    bic->stopped = 0;
    const int32_t saved_depth = bic->recoveryDepth;
    TreeNode *saved_handler = bic->errHandler;
    SetRecoveryDepth(0);
    bic->errHandler = nullptr;

    if (tree->op != OP_GOTO && tree->op != OP_GOSUB) {
        bic->immediate = 1;
        ExecStmt(tree);
        bic->immediate = 0;
        free_handler();  // an on error typed at the console lasts for its own line only
        SetRecoveryDepth(saved_depth);
        bic->errHandler = saved_handler;
        return;
    }
    FreeTree(saved_handler);  // the run reset drops the handler
    ClearBreakCount();
    if (ResetRun(1) != 0)
        return;
    if (tree->op == OP_GOSUB)
        bic->nextLineNum = 0;
    bic->immediate = 1;
    int r = ExecStmt(tree);
    bic->immediate = 0;
    if (r != STMT_DONE)
        return;
    if (bic->singleStep)
        PrintNextStatement(nullptr);
    else
        RunProgram();
}

void SetBreakLine(const TreeNode *target)
{
    int32_t n;
    if (target->op == OP_DECINT) {
        n = target->args[0].integer;
        const LineEntry *e = FindLine(n);
        if (e == nullptr || e == bic->lineEnd || e->lineNumber != n) {
            CompileError("Line number %d does not exist.", n);
            return;
        }
    } else {
        DefineLabels(1);
        const char *name = target->args[0].text;
        Symbol *s = FindSymbol(name);
        if (s == nullptr) {
            CompileError("Label '%s' undefined.", name);
            return;
        }
        if (s->value.type != T_LINENUM) {
            CompileError("Symbol '%s' not a label", name);
            return;
        }
        n = s->value.v.integer;
    }
    bic->breakLine = n;
}

// ---- keeping the run state valid while the program is edited ----

void RunStateLineEdited(int32_t line, const TreeNode *oldStatement)
{
    if (bic->lineTable == nullptr)
        return;
    bic->nextLine = entry_of(bic->nextLineNum);
    for (int32_t i = 0; i < bic->forCount; ++i)
        bic->forStack[i].loopEntry = entry_of(static_cast<int32_t>(bic->forStack[i].loopLine));
    if (oldStatement != nullptr && bic->data.node != nullptr && bic->data.nodeLine == line) {
        // The list being read goes away with its line: reading starts again at that line.
        bic->data.node = nullptr;
        bic->data.taken = 0;
        bic->data.dataLine = line;
        RunWarning(BW_NOTE, "Line %d changed: READ goes on with the DATA from line %d on.", line, line);
    }
}

void RunStateRenumbered()
{
    bic->nextLineNum = MapLine(bic->nextLineNum);
    bic->stmtLine = MapLine(bic->stmtLine);
    bic->breakLine = MapLine(bic->breakLine);
    bic->errln = MapLine(bic->errln);
    for (int32_t i = 0; i < bic->gosubCount; ++i)
        bic->gosubStack[i] = MapLine(bic->gosubStack[i]);
    for (int32_t i = 0; i < bic->forCount; ++i)
        bic->forStack[i].loopLine = static_cast<uint32_t>(MapLine(static_cast<int32_t>(bic->forStack[i].loopLine)));
    bic->data.dataLine = MapLine(bic->data.dataLine);
    bic->data.nodeLine = MapLine(bic->data.nodeLine);
    if (bic->errHandler != nullptr) {
        TreeNode *ref = bic->errHandler->args[0].tree;
        if (ref != nullptr && ref->op == OP_DECINT)
            ref->args[0].integer = MapLine(ref->args[0].integer);
    }
    for (Symbol *chain : bic->symbols) {
        for (Symbol *s = chain; s != nullptr; s = s->next) {
            if (s->value.type == T_LINENUM && !s->bound)
                s->value.v.integer = MapLine(s->value.v.integer);
        }
    }
}

void RunStateWorkspaceCleared()
{
    bic->nextLine = bic->lineEnd;
    bic->nextLineNum = MAX_LINE_NUM;
    bic->gosubCount = 0;
    bic->forCount = 0;
    bic->data.node = nullptr;
    bic->data.taken = 0;
    bic->data.dataLine = 0;
    bic->data.nodeLine = 0;
    bic->stopped = 1;
    bic->singleStep = 0;
}
