// Stand-ins for the workspace, immediate-command and channel functions the parser calls,
// until their modules land. Each is removed when its real function is written.
#include "basic/parser_stubs.h"

#include <cstdlib>
#include <cstring>

#include "basic/bic.h"
#include "basic/compile_error.h"
#include "basic/line_entry.h"
#include "basic/symbol.h"
#include "basic/tree.h"

namespace {

// Keeps the program's lines in one array sorted by number, and answers most immediate commands
// with a compile error. The array is reached through bic and ends with a closing record numbered
// MAX_LINE_NUM, which lineCount includes. The first search or insertion creates it; later changes
// find their place with FindLine, shift the tail and set lineEnd again. Either change can move
// records, so a LineEntry pointer must not be kept across one.
void not_available(const char *command)
{
    CompileError("The %s command is not available yet.", command);
}

// The line table with its closing record, made on first use.
bool ensure_table()
{
    if (bic->lineBuf != nullptr)
        return true;
    auto *buf = static_cast<LineEntry *>(calloc(128, sizeof(LineEntry)));
    if (buf == nullptr)
        return false;
    buf[0].lineNumber = MAX_LINE_NUM;
    bic->lineBuf = buf;
    bic->lineFirst = buf;
    bic->lineEnd = buf;
    bic->lineCount = 1;
    bic->lineCapacity = 128;
    return true;
}

// Frees what the record owns but leaves its pointers stale, so the caller must overwrite the
// record or shift others over it at once.
void release_entry(LineEntry *e)
{
    FreeTree(e->label);
    FreeTree(e->statement);
    if (e->comment != nullptr)
        FreeString(e->comment);
}

}  // namespace

// ---- workspace ----

LineEntry *FindLine(int32_t n)
{
    if (!ensure_table())
        return nullptr;
    int lo = 0, hi = bic->lineCount - 1;  // the closing record ends every search
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (bic->lineBuf[mid].lineNumber < n)
            lo = mid + 1;
        else
            hi = mid;
    }
    return &bic->lineBuf[lo];
}

// The record takes over label, statement and comment; when line n already exists, its old ones are
// freed first.
void InsertLine(int32_t n, int32_t indent, TreeNode *label, TreeNode *statement, char *comment)
{
    if (!ensure_table())
        return;
    // Growing comes before the search because realloc may move the table, which would leave a
    // record pointer found earlier dangling.
    if (bic->lineCount >= bic->lineCapacity) {
        int64_t capacity = static_cast<int64_t>(bic->lineCapacity) * 2;
        auto *grown = static_cast<LineEntry *>(realloc(bic->lineBuf, static_cast<size_t>(capacity) * sizeof(LineEntry)));
        if (grown == nullptr) {
            CompileError("Out of memory");
            FreeTree(label);
            FreeTree(statement);
            if (comment != nullptr)
                FreeString(comment);
            return;
        }
        bic->lineBuf = grown;
        bic->lineFirst = grown;
        bic->lineCapacity = static_cast<int32_t>(capacity);
    }
    LineEntry *r = FindLine(n);
    if (r->lineNumber != n) {
        // The closing record moves too: with four records and r at index 2, two are shifted. The
        // ranges overlap, hence memmove.
        memmove(r + 1, r, static_cast<size_t>(bic->lineBuf + bic->lineCount - r) * sizeof(LineEntry));
        ++bic->lineCount;
        bic->changed = 1;
        bic->singleStep = 0;
    } else {
        release_entry(r);
    }
    bic->lineEnd = bic->lineBuf + bic->lineCount - 1;
    *r = LineEntry{bic->fileIndex, bic->inputLine, n, indent, label, statement, comment};
}

void DeleteLine(int32_t n)
{
    LineEntry *r = FindLine(n);
    // FindLine may return the next higher line or the closing record. Neither may be deleted, and
    // searches depend on the closing one.
    if (r == nullptr || r->lineNumber != n || r == bic->lineBuf + bic->lineCount - 1)
        return;
    release_entry(r);
    memmove(r, r + 1, static_cast<size_t>(bic->lineBuf + bic->lineCount - r - 1) * sizeof(LineEntry));
    --bic->lineCount;
    bic->lineEnd = bic->lineBuf + bic->lineCount - 1;
    bic->changed = 1;
    bic->singleStep = 0;
}

// ---- immediate commands ----

void CmdEmptyLine() {}
void CmdBreak(const TreeNode *) { not_available("break"); }
void CmdContinue(int, double) { not_available("continue"); }
void CmdEdit() { not_available("edit"); }
void CmdHelp() { not_available("help"); }
void CmdHelpPattern(const char *) { not_available("help"); }
void CmdHelpMore() { not_available("help more"); }
void CmdHelpComments(const char *) { not_available("help do"); }
void CmdHelpMap() {}
void CmdQuit() { bic->quitRequested = 1; }
void CmdRun() { not_available("run"); }
void CmdRunLoop(double) { not_available("run loop"); }
void CmdScratch() { not_available("scratch"); }
void CmdStep() { not_available("step"); }
void CmdLoad(const char *) { not_available("load"); }
void CmdLoadsub(const char *) { not_available("loadsub"); }
void CmdSave(const char *) { not_available("save"); }
void CmdDel(int32_t, int32_t) { not_available("del"); }
void CmdList(int, int32_t, int32_t) { not_available("list"); }
void CmdDumptree(int32_t, int32_t) {}
void CmdRenum(int32_t, int32_t, int32_t) { not_available("renum"); }

// ---- channels ----

int CheckFileName(const char *name, char *message)
{
    // Returns 1 with the reason in message, or 0 with message untouched. The caller's buffer must
    // hold 128 bytes, the limit given to snprintf below.
    if (name == nullptr || name[0] == '\0') {
        strcpy(message, "File name is null.");
        return 1;
    }
    for (const char *p = name; *p != '\0'; ++p) {
        // Unsigned, so that a byte such as 0xE9 is compared as 233 and reported as 0xE9, not as a
        // sign-extended negative number.
        auto c = static_cast<unsigned char>(*p);
        if (c < 32 || c > 126) {
            snprintf(message, 128, "File name contains invalid character 0x%2.2X.", c);
            return 1;
        }
        if (strchr("\"*<>?|", c) != nullptr) {
            snprintf(message, 128, "File name contains invalid character '%c'.", c);
            return 1;
        }
    }
    return 0;
}
