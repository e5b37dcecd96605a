// The run state and the run loop: resetting, running, single steps, breakpoints and error reports.
#pragma once

#include <cstdint>

#include "basic/break_count.h"
#include "basic/channel.h"

struct LineEntry;
struct TreeNode;

// ExecStmt outcomes.
enum : int {
    STMT_DONE = 0,    // the statement completed
    STMT_FATAL = 1,   // an error stopped the run
    STMT_CAUGHT = 2,  // an error the on error handler is to take
};

// Brings the run state back to its start; keep = 1 keeps variables and existing labels.
// 0, or 1 when the labels cannot be defined.
int ResetRun(int keep);
// Runs from the next line until the program ends, stops, fails or (single step) after one line.
void RunProgram();
// The run command: 1 for an empty workspace or a failed reset, else 0 after the run.
int RunCommand();
// Runs the statement tree of the line just typed.
void ExecImmediate();
// Runs one statement: STMT_DONE, STMT_FATAL or STMT_CAUGHT.
int ExecStmt(TreeNode *tree);
// Ends a pending partial line of a channel.
void EndLine(Channel *ch);
// The break command with a <decint> or <labelid> node.
void SetBreakLine(const TreeNode *target);
// "Next statement:" and the listing of the entry (null: the entry of the next line number).
void PrintNextStatement(const LineEntry *entry);
// Raises error 300 (one break) or 1004 (more) when a Ctrl-C is pending; while a handler runs only
// the second one, 1004.
void CheckBreak();
// Inside a statement whose work grows with the user's data, between two steps of that work (a row of
// a matrix, a block of elements): stops the statement as the check before a statement would, so that
// Ctrl-C and the session's end never wait for the whole of it. One load while no break is pending.
inline void CheckBreakWithinStatement()
{
    if (BreakPending()) [[unlikely]]
        CheckBreak();
}
// The depth of the on error handlers running (0: none); a break waits for the handler's end while
// one runs. Every change of the depth goes through here.
void SetRecoveryDepth(int32_t depth);
// Outside a statement (between the runs of run loop, between the lines of a file being loaded):
// when a Ctrl-C is pending, clears it, reports the break error and returns true.
bool ReportPendingBreak();

// Keeps the run state valid after the line table changed: the entry pointers are looked up
// again from their line numbers; a DATA cursor inside a replaced or deleted statement starts
// again at that line. oldStatement is the statement tree that is about to be freed (or null).
void RunStateLineEdited(int32_t line, const TreeNode *oldStatement);
// Renumbering: every line number the run state holds goes through MapLine.
void RunStateRenumbered();
// The line table was emptied: entry pointers are looked up again, the DATA cursor is cleared.
void RunStateWorkspaceCleared();
