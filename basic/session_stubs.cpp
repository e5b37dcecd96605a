// Stand-ins for interpreter and library functions that the session code calls and that do not
// exist yet; each reports that it is missing. Remove one as soon as the real function lands.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "basic/bic.h"
#include "basic/line_entry.h"
#include "basic/repl_io.h"
#include "basic/run_error.h"
#include "basic/session_deps.h"
#include "basic/symbol.h"
#include "basic/tree.h"
#include "core/err.h"
#include "core/hooks.h"

namespace {

void not_implemented(const char *name)
{
    u_print_hook("%s failed: %s\n", name, err_name(ERR_NOT_IMPLEMENTED));
}

}  // namespace

// ---- run state ----

void ExecImmediate()
{
    not_implemented("ExecImmediate");
}

// Nothing to reset until the run state exists.
int ResetRun(int)
{
    return 0;
}

// Records the error as the run loop will and abandons the statement.
void RunError(int32_t number, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(bic->errm, sizeof bic->errm, format, args);
    va_end(args);
    bic->errn = number;
    bic->errln = bic->stmtLine;
    ReplEndLine(&bic->out);
    ReplPrintf("%s:\n%s\n", number == BE_ABORT ? "Basic interpreter error" : "Error", bic->errm);
    throw BasicUnwind{0};
}

void RunWarning(int32_t level, const char *format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    const char *prefix = level == BW_NOTE ? "Note: " : level == BW_WARNING ? "Warning: " : "";
    ReplPrintf("%s%s%s", prefix, text, level == BW_PLAIN ? "" : "\n");
}

// ---- workspace ----

// A plain line table until the workspace module lands: made at session start, emptied by a
// program load and freed at session end, so that nothing the parser stored is lost or leaked.
void AllocFastTab()
{
    if (bic->lineBuf != nullptr)
        return;
    int32_t capacity = bic->lineCapacity > 0 ? bic->lineCapacity : 128;
    auto *buf = static_cast<LineEntry *>(std::calloc(static_cast<size_t>(capacity), sizeof(LineEntry)));
    if (buf == nullptr) {
        std::fprintf(stderr, "AllocFastTab: malloc failed.\n");
        std::exit(1);
    }
    buf[0].lineNumber = MAX_LINE_NUM;
    bic->lineBuf = bic->lineFirst = bic->lineEnd = buf;
    bic->lineCount = 1;
    bic->lineCapacity = capacity;
}

void ClearWorkspace()
{
    if (bic->lineBuf == nullptr)
        return;
    for (int32_t i = 0; i + 1 < bic->lineCount; ++i) {
        LineEntry *e = &bic->lineBuf[i];
        FreeTree(e->label);
        FreeTree(e->statement);
        if (e->comment != nullptr)
            FreeString(e->comment);
    }
    bic->lineBuf[0] = LineEntry{};
    bic->lineBuf[0].lineNumber = MAX_LINE_NUM;
    bic->lineFirst = bic->lineEnd = bic->lineBuf;
    bic->lineCount = 1;
    bic->provenance = 0;
}

void FreeFastTab()
{
    std::free(bic->lineBuf);
    bic->lineBuf = bic->lineFirst = bic->lineEnd = nullptr;
    bic->lineCount = 0;
}

void ClearChanged()
{
    bic->changed = 0;
}

// ---- serial ports ----

int32_t sio_close_port(int64_t *handle)
{
    not_implemented("sio_close_port");
    *handle = -1;
    return ERR_NOT_IMPLEMENTED;
}
