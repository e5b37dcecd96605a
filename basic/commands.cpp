// The immediate commands that manage the workspace and the run (each runs inside the parser
// action of its line).
#include <cmath>
#include <cstdio>
#include <vector>

#include "basic/bic.h"
#include "basic/break_count.h"
#include "basic/compile_error.h"
#include "basic/held_write.h"
#include "basic/line_entry.h"
#include "basic/commands.h"
#include "basic/repl_io.h"
#include "basic/run.h"
#include "basic/workspace.h"

namespace {

// Every command but a few marks the session as no longer a pure program load.
void mark_command()
{
    bic->provenance |= PROV_NOT_PROGRAM;
}

// A command that runs the program: a break typed before it belongs to no run, and neither does a
// break an error handler took in the run before. The count is not cleared again while the command
// goes on, so that a break during a reset between runs is kept.
void start_run()
{
    mark_command();
    ClearBreakCount();
    ForgetBreakTakenByHandler();
}

}  // namespace

void CmdEmptyLine()
{
    if (!bic->singleStep)
        return;
    start_run();
    RunProgram();
}

void CmdBreak(const TreeNode *target)
{
    SetBreakLine(target);
}

void CmdContinue(int hasCount, double count)
{
    start_run();
    if (!bic->singleStep) {
        CompileError("Not in single-step mode.");
        return;
    }
    if (!hasCount) {
        RunProgram();
        return;
    }
    // The count is truncated; one that is not a number or below 1 runs nothing.
    const double limit = std::isnan(count) ? 0.0 : std::trunc(count);
    for (double done = 0.0; done < limit && !bic->stopped; done += 1.0)
        RunProgram();
}

void CmdEdit()
{
    mark_command();
    EditProgram("notepad");
}

void CmdQuit()
{
    mark_command();
    bic->quitRequested = 1;
}

void CmdRun()
{
    start_run();
    if (bic->stopped)
        bic->singleStep = 0;
    if (bic->singleStep) {
        bic->singleStep = 0;
        RunProgram();
    } else {
        RunCommand();
    }
}

void CmdRunLoop(double count)
{
    start_run();
    const double limit = std::isnan(count) ? 0.0 : count;
    for (double done = 0.0; done < limit; done += 1.0) {
        // A Ctrl-C that came after the last statement of a run stops the loop here.
        if (ReportPendingBreak())
            break;
        if (bic->singleStep) {
            bic->singleStep = 0;
            RunProgram();
        } else if (RunCommand() != 0) {
            break;
        }
    }
}

void CmdScratch()
{
    mark_command();
    // The workspace is new whole before the run state is reset, which may run out of memory.
    ClearWorkspace();
    FreeLoadsubFiles();
    bic->programFile[0] = '\0';
    ResetRun(0);
}

void CmdStep()
{
    if (WorkspaceLines() == 0) {
        CompileError("Workspace empty.");
        return;
    }
    mark_command();
    if (ResetRun(0) == 0) {
        PrintNextStatement(bic->lineFirst);
        bic->singleStep = 1;
    }
}

void CmdLoad(const char *name)
{
    mark_command();
    if (name == nullptr) {
        if (bic->programFile[0] == '\0') {
            CompileError("No file name specified.");
            return;
        }
        name = bic->programFile;
    }
    LoadProgram(name, 0, bic->interactive);
    ResetRun(0);
}

void CmdLoadsub(const char *name)
{
    if (bic->programFile[0] == '\0') {
        CompileError("No main program.");
        return;
    }
    bic->provenance |= PROV_LOADSUB;
    LoadProgram(name, 1, bic->interactive);
    ResetRun(0);
}

void CmdSave(const char *name)
{
    if (WorkspaceLines() == 0) {
        CompileError("No program to save.");
        return;
    }
    if (name == nullptr) {
        if (bic->programFile[0] == '\0') {
            CompileError("No file name specified.");
            return;
        }
        // Lines typed or merged from loadsub files would be written into the program's own file.
        if (bic->provenance != 0) {
            CompileError("Saving to the default filename '%s'\n\tmay produce unintended results.", bic->programFile);
            return;
        }
        SaveProgram(bic->programFile, 1);
        return;
    }
    if (bic->programFile[0] == '\0')
        std::snprintf(bic->programFile, sizeof bic->programFile, "%s", name);
    SaveProgram(name, 1);
    mark_command();
}

void CmdDel(int32_t from, int32_t to)
{
    mark_command();
    const int32_t deleted = DeleteLines(from, to);
    if (deleted == 0) {
        CompileError("No lines in range.");
        return;
    }
    if (deleted == 1)
        ReplPrintf("\t1 line deleted.\n");
    else
        ReplPrintf("\t%d lines deleted.\n", static_cast<int>(deleted));
}

void CmdList(int whole, int32_t from, int32_t to)
{
    mark_command();
    if (whole && bic->programFile[0] != '\0')
        ReplPrintf("%s:\n", bic->programFile);
    if (bic->out.stream == nullptr)
        return;
    if (WorkspaceLines() == 0) {
        CompileError("Workspace empty.");
        return;
    }
    // The listing goes out a piece at a time, each a held write of its own followed by its echo into
    // the log file (a log whose reader stopped reading is closed at the user's stop, or the session's
    // end, and the output says so): a Ctrl-C stops a long listing (a large program, a slow terminal)
    // between two pieces, where one write of the whole listing would hold it back to the last line.
    constexpr int32_t kPieceLines = 256;
    bool any = false;
    for (int32_t next = from; next >= 0;) {
        const int32_t at = next;
        int32_t listed = 0;
        HeldWrite(&bic->out, nullptr, OnStop::Say,
                  [&](Channel *, FILE *stream) { listed = ListSomeLines(stream, at, to, kPieceLines, &next); });
        if (listed == 0)
            break;
        any = true;
        HeldWrite(&bic->log, nullptr, OnStop::Say,
                  [&](Channel *, FILE *stream) { int32_t ignored; ListSomeLines(stream, at, to, kPieceLines, &ignored); });
        if (next >= 0 && ReportPendingBreak())
            return;
    }
    if (!any)
        CompileError("No lines in range.");
}

void CmdDumptree(int32_t, int32_t)
{
    mark_command();
}

void CmdRenum(int32_t from, int32_t to, int32_t start)
{
    mark_command();
    Renumber(from, to, start);
}
