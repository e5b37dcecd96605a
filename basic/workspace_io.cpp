// Listing and saving the workspace, and the edit cycle through a temporary file.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "basic/bic.h"
#include "basic/compile_error.h"
#include "basic/held_write.h"
#include "basic/line_entry.h"
#include "basic/repl_io.h"
#include "basic/tree.h"
#include "basic/workspace.h"
#include "core/file_replace.h"
#include "platform/end_signal.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/tempfile.h"

namespace {

// The listing also goes to the log file; a message to both, flushed.
void say(const char *format, const char *name, int32_t count, bool with_count)
{
    if (with_count)
        ReplPrintf(format, count);
    else
        ReplPrintf(format, name);
}

// The user's editor as a command line: $VISUAL, else $EDITOR, else vi.
std::string user_editor()
{
    for (const char *var : {"VISUAL", "EDITOR"}) {
        const char *value = std::getenv(var);
        if (value != nullptr && value[0] != '\0')
            return value;
    }
    return "vi";
}

}  // namespace

void PrintLine(FILE *stream, const LineEntry *entry)
{
    std::fprintf(stream, "%5d\t", entry->lineNumber);
    int32_t indent = entry->indent > 0 ? entry->indent : 0;
    for (int32_t t = indent / 8 - 1; t > 0; --t)
        std::fputc('\t', stream);
    for (int32_t b = indent % 8; b > 0; --b)
        std::fputc(' ', stream);
    if (entry->label != nullptr)
        PrintTree(stream, entry->label);
    if (entry->statement != nullptr)
        PrintTree(stream, entry->statement);
    if (entry->comment != nullptr)
        std::fprintf(stream, "%s\n", entry->comment);
    else
        std::fputc('\n', stream);
}

int64_t ListingLength(const LineEntry *entry)
{
    // Every stored line is measured: the listing is counted as it is written, through a buffer on
    // the stack, rather than built in a stream of its own whose buffer is allocated each time.
    int64_t count = 0;
    cookie_io_functions_t counter{};
    counter.write = [](void *cookie, const char *, size_t size) -> ssize_t {
        *static_cast<int64_t *>(cookie) += static_cast<int64_t>(size);
        return static_cast<ssize_t>(size);
    };
    FILE *stream = fopencookie(&count, "w", counter);
    if (stream == nullptr)
        return -1;
    char buffer[1024];
    std::setvbuf(stream, buffer, _IOFBF, sizeof buffer);
    PrintLine(stream, entry);
    const bool ok = std::fclose(stream) == 0;
    return ok && count > 0 ? count - 1 : -1;
}

int ListLines(FILE *stream, int32_t from, int32_t to)
{
    if (WorkspaceLines() == 0) {
        CompileError("Workspace empty.");
        return 1;
    }
    int printed = 0;
    for (const LineEntry *e = FindLine(from); e != bic->lineEnd && e->lineNumber <= to; e = e->next) {
        PrintLine(stream, e);
        ++printed;
    }
    std::fflush(stream);
    if (printed == 0) {
        CompileError("No lines in range.");
        return 1;
    }
    return 0;
}

int32_t ListSomeLines(FILE *stream, int32_t from, int32_t to, int32_t most, int32_t *next)
{
    int32_t printed = 0;
    const LineEntry *e = bic->lineTable != nullptr ? FindLine(from) : nullptr;
    for (; e != nullptr && e != bic->lineEnd && e->lineNumber <= to && printed < most; e = e->next) {
        PrintLine(stream, e);
        ++printed;
    }
    std::fflush(stream);
    *next = e != nullptr && e != bic->lineEnd && e->lineNumber <= to ? e->lineNumber : -1;
    return printed;
}

void ResetLineOrigins()
{
    if (bic->lineTable != nullptr) {
        int32_t position = 0;
        for (LineEntry *e = bic->lineFirst; e != bic->lineEnd; e = e->next) {
            e->fileIndex = ORIGIN_MAIN;
            e->sourceLine = ++position;
        }
    }
    FreeLoadsubFiles();
}

int SaveProgram(const char *name, int verbose)
{
    if (WorkspaceLines() == 0) {
        CompileError("Workspace empty.");
        return 1;
    }
    // The listing replaces the old file only once it is whole: a save that fails half-way (a full
    // disk, a size limit) leaves the program saved before. A file the user may not write is refused.
    u_replace_t out;
    if (!u_replace_begin(&out, name)) {
        CompileError("Cannot create file '%s': %s", name, u_replace_reason(errno));
        return 1;
    }
    if (verbose)
        say("\t'%s'", name, 0, false);
    int result = ListLines(out.f, 1, MAX_LINE_NUM);
    if (result != 0) {
        u_replace_abandon(&out);
        return result;
    }
    // A listing that did not reach the disk whole is a failed save: the changed flag stays set.
    if (!u_replace_commit(&out)) {
        CompileError("Cannot write file '%s': %s", name, u_replace_reason(errno));
        return 1;
    }
    if (result == 0) {
        ClearChanged();
        ResetLineOrigins();
        if (verbose)
            say(", %d lines\n", nullptr, WorkspaceLines(), true);
    }
    return result;
}

void EditProgram(const char *editor)
{
    // The edited text is loaded in a nested loop; an edit inside it nests one more.
    if (bic->loopDepth >= MAX_LOOP_DEPTH) {
        CompileError("Cannot edit: loads are nested %d deep already.", MAX_LOOP_DEPTH);
        return;
    }
    // A fresh unique file for every cycle: a name left in the temporary folder could be taken
    // over by someone else between two cycles.
    std::string path;
    if (!pl_make_temp_file("", "SCR", path)) {
        CompileError("Cannot create file '%s'", (pl_temp_dir() + "/SCR...").c_str());
        return;
    }
    // The temporary file goes whichever way the cycle ends, unless it holds an edit the load refused.
    struct RemoveAtEnd {
        const std::string &path;
        bool keep = false;
        ~RemoveAtEnd()
        {
            if (!keep)
                pl_remove_file(path.c_str());
        }
    } remove_at_end{path};
    std::snprintf(bic->editFile, sizeof bic->editFile, "%s", path.c_str());
    if (path.size() >= sizeof bic->editFile) {
        CompileError("Cannot create file '%s'", path.c_str());
        return;
    }
    if (WorkspaceLines() > 0 && SaveProgram(path.c_str(), 0) != 0)
        return;

    std::string command = editor == nullptr || std::strcmp(editor, "notepad") == 0 ? user_editor() : editor;
    std::vector<std::string> argv = pl_split_command_line(command.c_str());
    if (argv.empty())
        argv.push_back("vi");
    argv.push_back(path);
    // What was written so far comes before the editor's screen; a write there that a stop ended
    // (the user's second Ctrl-C, the session's end) stops the edit before the editor starts.
    if (!HeldFlushEvery(OnStop::Say) || pl_end_signal_pending() != 0)
        return;
    int exit_code = 0;
    if (const int not_started = pl_run_program(argv, true, &exit_code); not_started != 0) {
        CompileError("Cannot run the editor '%s': %s", argv[0].c_str(), std::strerror(not_started));
        return;
    }
    if (pl_child_ended_at_break()) {
        // Whatever the ended editor left is not what the user chose to keep.
        ReportChildEndedAtBreak(argv[0].c_str());
        return;
    }

    // Loading replaces the workspace: only a plain file the editor left behind may do that.
    PlFileInfo info{};
    if (!pl_file_info(path.c_str(), info) || !info.is_regular) {
        CompileError("The edited file '%s' cannot be read back (%s); the workspace is left as it was.", path.c_str(),
                     info.exists ? "it is no longer a plain file" : std::strerror(errno));
        return;
    }
    char program[BIC_NAME_SIZE];
    std::memcpy(program, bic->programFile, sizeof program);
    bool refused = false;
    bool stopped = false;
    try {
        LoadProgram(path.c_str(), 0, 0, &refused, &stopped);
    } catch (const std::bad_alloc &) {
        // Memory ran out around the load, which left the workspace as it was (refused) or took the
        // whole edit: the edit is kept unless it is in the workspace now.
        remove_at_end.keep = refused && pl_end_signal_pending() == 0;
        if (remove_at_end.keep)
            CompileError("The edited text is kept in '%s'.", path.c_str());
        throw;
    }
    if (stopped) {
        // The part loaded is the program being edited still, by its own name, and changed.
        SetChanged();
        std::memcpy(bic->programFile, program, sizeof program);
    }
    if (refused || stopped) {
        // Refused, the workspace is as it was before the edit; stopped by a second Ctrl-C, it holds the
        // edited lines before the stop. Either way the edit itself is not lost (unless the session is
        // ending, whose end leaves no temporary file).
        remove_at_end.keep = pl_end_signal_pending() == 0;
        if (!remove_at_end.keep)
            return;
        CompileError("The edited text is kept in '%s'.", path.c_str());
        return;
    }
    bic->quitRequested = 0;  // a quit in the edited text ends its load, as it ends a load command
    SetChanged();
    std::memcpy(bic->programFile, program, sizeof program);
}
