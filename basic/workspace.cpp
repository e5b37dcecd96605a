// The line table: storing, replacing and deleting numbered lines, clearing the workspace.
#include "basic/workspace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "basic/bic.h"
#include "basic/channel_io.h"
#include "basic/compile_error.h"
#include "basic/held_write.h"
#include "basic/line_entry.h"
#include "basic/run.h"
#include "basic/run_error.h"
#include "basic/symbol.h"
#include "basic/tree.h"

namespace {

uint32_t generation = 1;

int trace_level()
{
    return bic->options[static_cast<unsigned char>('F')];
}

void release_entry(LineEntry *e)
{
    FreeTree(e->label);
    FreeTree(e->statement);
    if (e->comment != nullptr)
        FreeString(e->comment);
    e->label = e->statement = nullptr;
    e->comment = nullptr;
}

void set_closing(LineEntry *e)
{
    *e = LineEntry{};
    e->lineNumber = MAX_LINE_NUM;
}

// Closes the printer or the log file; a write that failed on it (a full disk) is reported.
void close_file_channel(Channel *ch)
{
    int write_error = 0;
    CloseChannel(ch, &write_error);
    if (write_error != 0) {
        char message[256];
        WriteErrorMessage(ch, write_error, message, sizeof message);
        ReportError(BE_OPEN, "%s", message);
    }
}

// Label conflicts go to the output stream (standard output in the console).
void label_message(const char *format, int32_t line, const char *name)
{
    HeldWrite(&bic->out, nullptr, OnStop::Say, [&](Channel *, FILE *stream) {
        if (name == nullptr)
            std::fputs(format, stream);
        else
            std::fprintf(stream, format, line, name);
        std::fflush(stream);
    });
}

}  // namespace

uint32_t LineTableGeneration()
{
    return generation;
}

void LineTableChanged()
{
    ++generation;
}

int32_t WorkspaceLines()
{
    return bic->lineBuf == nullptr || bic->lineCount < 1 ? 0 : bic->lineCount - 1;
}

void AllocFastTab()
{
    if (bic->lineBuf != nullptr) {
        CompileError("AllocFastTab: reallocation.\n");
        std::exit(1);
    }
    int32_t capacity = bic->lineCapacity > 0 ? bic->lineCapacity : 128;
    auto *buf = static_cast<LineEntry *>(std::calloc(static_cast<size_t>(capacity), sizeof(LineEntry)));
    if (buf == nullptr) {
        CompileError("AllocFastTab: malloc failed.\n");
        std::exit(1);
    }
    set_closing(&buf[0]);
    bic->lineBuf = bic->lineFirst = bic->lineEnd = buf;
    bic->lineCount = 1;
    bic->lineCapacity = capacity;
    bic->nextLine = buf;
    bic->nextLineNum = MAX_LINE_NUM;
    ++generation;
}

void FreeFastTab()
{
    if (bic->lineBuf != nullptr) {
        for (int32_t i = 0; i + 1 < bic->lineCount; ++i)
            release_entry(&bic->lineBuf[i]);
    }
    std::free(bic->lineBuf);
    bic->lineBuf = bic->lineFirst = bic->lineEnd = nullptr;
    bic->nextLine = nullptr;
    bic->lineCount = 0;
    for (int32_t i = 0; i < bic->forCount; ++i)
        bic->forStack[i].loopEntry = nullptr;
    // The on error handler is the run state's own copy of a program statement: it goes with the table.
    TreeNode *handler = bic->errHandler;
    bic->errHandler = nullptr;
    FreeTree(handler);
    ++generation;
}

LineEntry *FindLine(int32_t n)
{
    if (bic->lineBuf == nullptr)
        return nullptr;
    if (trace_level())
        std::fprintf(stderr, "finding line %d\n", n);
    int32_t lo = 0, hi = bic->lineCount - 1;  // the closing record ends every search
    // A program is loaded, and mostly typed, in increasing order: a number past the last line
    // needs no search.
    if (hi == 0 || bic->lineBuf[hi - 1].lineNumber < n)
        lo = hi;
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (bic->lineBuf[mid].lineNumber < n)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (trace_level())
        std::fprintf(stderr, "return line %d\n", bic->lineBuf[lo].lineNumber);
    return &bic->lineBuf[lo];
}

void InsertLine(int32_t n, int32_t indent, TreeNode *label, TreeNode *statement, char *comment)
{
    if (bic->lineBuf == nullptr) {
        FreeTree(label);
        FreeTree(statement);
        if (comment != nullptr)
            FreeString(comment);
        return;
    }
    const LineEntry fresh{bic->fileIndex, bic->inputLine, n, indent, label, statement, comment};
    // A program is saved as its listing and read back line by line: a line whose listing would
    // not fit an input line could be saved but never loaded again.
    const int64_t listed = ListingLength(&fresh);
    if (listed > MAX_LISTING_LENGTH) {
        CompileError("Line %d is not stored: its listing would be %lld characters long, more than %lld.", n,
                     static_cast<long long>(listed), static_cast<long long>(MAX_LISTING_LENGTH));
        bic->errorFlag = 1;
        FreeTree(label);
        FreeTree(statement);
        if (comment != nullptr)
            FreeString(comment);
        return;
    }
    if (bic->lineCount >= bic->lineCapacity) {
        if (trace_level())
            std::fprintf(stderr, "allocating %d lines\n", bic->lineCapacity);
        int64_t capacity = static_cast<int64_t>(bic->lineCapacity) * 2;
        void *grown = capacity <= INT32_MAX
                          ? std::realloc(bic->lineBuf, static_cast<size_t>(capacity) * sizeof(LineEntry))
                          : nullptr;
        if (grown == nullptr) {
            // The workspace stays as it was; the new line is dropped with a message.
            CompileError("Out of memory: line %d not stored.", n);
            bic->errorFlag = 1;
            FreeTree(label);
            FreeTree(statement);
            if (comment != nullptr)
                FreeString(comment);
            return;
        }
        bic->lineBuf = bic->lineFirst = static_cast<LineEntry *>(grown);
        bic->lineEnd = bic->lineBuf + bic->lineCount - 1;
        bic->lineCapacity = static_cast<int32_t>(capacity);
        ++generation;
        RunStateLineEdited(MAX_LINE_NUM, nullptr);  // every entry pointer moved
    }
    LineEntry *r = FindLine(n);
    if (r->lineNumber != n) {
        if (trace_level())
            std::fprintf(stderr, "insert %d before %d\n", n, r->lineNumber);
        LineEntry *end = bic->lineBuf + bic->lineCount;
        if (trace_level() >= 3) {
            for (LineEntry *p = end - 1; p >= r; --p) {
                int idx = static_cast<int>(p - bic->lineBuf);
                std::fprintf(stderr, "move %d to %d+1\n", idx, idx);
            }
        }
        std::memmove(r + 1, r, static_cast<size_t>(end - r) * sizeof(LineEntry));
        *r = fresh;
        ++bic->lineCount;
        bic->lineEnd = bic->lineBuf + bic->lineCount - 1;
        ++generation;
        RunStateLineEdited(n, nullptr);
        SetChanged();
        if (trace_level() >= 2)
            DumpLineTable(bic->lineBuf, bic->lineCount);
    } else {
        // The run state may point into the old statement: it is put right before the tree goes.
        ++generation;
        RunStateLineEdited(n, r->statement);
        release_entry(r);
        *r = fresh;
    }
}

void DeleteLine(int32_t n)
{
    LineEntry *r = FindLine(n);
    if (r == nullptr || r->lineNumber != n || r == bic->lineEnd)
        return;
    const TreeNode *old = r->statement;
    ++generation;
    // The entry pointers are fixed after the move; the DATA cursor must leave the old tree first.
    RunStateLineEdited(n, old);
    release_entry(r);
    LineEntry *end = bic->lineBuf + bic->lineCount;
    std::memmove(r, r + 1, static_cast<size_t>(end - r - 1) * sizeof(LineEntry));
    --bic->lineCount;
    bic->lineEnd = bic->lineBuf + bic->lineCount - 1;
    RunStateLineEdited(n, nullptr);
    SetChanged();
    if (trace_level() >= 2)
        DumpLineTable(bic->lineBuf, bic->lineCount);
}

int32_t DeleteLines(int32_t from, int32_t to)
{
    if (bic->lineBuf == nullptr)
        return 0;
    LineEntry *first = FindLine(from);
    LineEntry *last = first;
    while (last != bic->lineEnd && last->lineNumber <= to)
        ++last;
    const auto count = static_cast<int32_t>(last - first);
    if (count == 0)
        return 0;
    if (trace_level()) {
        // Traced line by line, as single deletions are.
        std::vector<int32_t> doomed;
        for (const LineEntry *e = first; e != last; ++e)
            doomed.push_back(e->lineNumber);
        for (int32_t n : doomed)
            DeleteLine(n);
        return count;
    }
    // The lines go in one move of the rest of the table: deleting them one by one would move it once
    // per line. The run state leaves each line as a single deletion has it leave.
    for (LineEntry *e = first; e != last; ++e) {
        ++generation;
        RunStateLineEdited(e->lineNumber, e->statement);
        release_entry(e);
    }
    const int32_t last_number = (last - 1)->lineNumber;
    LineEntry *end = bic->lineBuf + bic->lineCount;
    std::memmove(first, last, static_cast<size_t>(end - last) * sizeof(LineEntry));
    bic->lineCount -= count;
    bic->lineEnd = bic->lineBuf + bic->lineCount - 1;
    RunStateLineEdited(last_number, nullptr);
    SetChanged();
    return count;
}

void ClearWorkspace()
{
    close_file_channel(&bic->printer);
    close_file_channel(&bic->log);
    bic->provenance = 0;
    if (bic->lineBuf != nullptr) {
        for (int32_t i = 0; i + 1 < bic->lineCount; ++i)
            release_entry(&bic->lineBuf[i]);
        set_closing(&bic->lineBuf[0]);
        bic->lineFirst = bic->lineEnd = bic->lineBuf;
        bic->lineCount = 1;
    }
    ++generation;
    RunStateWorkspaceCleared();
    ClearChanged();
}

void SetChanged()
{
    bic->changed = 1;
    bic->singleStep = 0;
}

void ClearChanged()
{
    bic->changed = 0;
}

void DumpLineTable(const LineEntry *records, int32_t count)
{
    HeldWrite(&bic->out, nullptr, OnStop::Say, [&](Channel *, FILE *stream) {
        for (int32_t i = 0; i < count; ++i) {
            if (i % 10 == 0)
                std::fputc('\n', stream);
            std::fprintf(stream, "%7d", records[i].lineNumber);
        }
        std::fputc('\n', stream);
        std::fflush(stream);
    });
}

int DefineLabels(int allowExisting)
{
    if (bic->lineBuf == nullptr)
        return 0;
    for (int32_t i = 0; i + 1 < bic->lineCount; ++i) {
        const LineEntry *e = &bic->lineBuf[i];
        if (e->label == nullptr)
            continue;
        if (e->label->op != OP_LABEL) {
            label_message("Error: Label is not a T_LABEL", 0, nullptr);
            return 1;
        }
        const char *name = e->label->args[0].text;
        Symbol *s = FindSymbol(name);
        if (s == nullptr) {
            s = CreateSymbol(name, 1);  // a label may not be mistaken for a special name
            s->value.type = T_LINENUM;
            s->value.v.integer = e->lineNumber;
        } else if (!allowExisting) {
            label_message("Error: Line %d, label name %s already in use\n", e->lineNumber, name);
            return 1;
        }
    }
    return 0;
}
