// Program loading: a main program or a loadsub file read whole, then fed through the read-eval loop;
// the loadsub list.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "basic/bic.h"
#include "basic/break_count.h"
#include "basic/repl_io.h"
#include "basic/compile_error.h"
#include "basic/run.h"
#include "basic/workspace.h"
#include "core/serial_port.h"
#include "core/text_line.h"
#include "platform/end_signal.h"
#include "platform/file_open.h"

namespace {

constexpr unsigned char kCtrlZ = 26;

bool stop_reading(void *)
{
    return GetBreakCount() != 0 || pl_end_signal_pending() != 0;
}

// Reads the whole text of a program file, line by line as the read-eval loop reads its lines (a CR
// before a LF dropped), and checks each line as the loop would take it: a line the loop would drop
// (longer than it reads, or holding a NUL byte, at which the parser would end the line), a read that
// fails part-way, a Ctrl-C or the session's end while reading, each refuse the whole file, naming it
// and the line, so that no program is ever left with a line missing. A line led by Ctrl-Z ends the
// text, as it ends the loop's input. False after the report.
bool read_program_text(FILE *file, const char *name, std::string &text)
{
    // A regular file's size is known: the text takes its block once (a FIFO or device grows it, and
    // so does a file larger than a program is likely to be, whose first line may refuse it).
    constexpr long kReserveAtMost = long(256) << 20;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long size = std::ftell(file);
        if (size > 0)
            text.reserve(static_cast<size_t>(std::min(size, kReserveAtMost)));
        std::rewind(file);
    }
    std::clearerr(file);
    char line[LINE_READ_SIZE];
    for (int32_t number = 1;; ++number) {
        size_t length = 0;
        u_line_status_t read = u_read_line_lf(file, line, sizeof line, &length, stop_reading, nullptr);
        const int read_error = errno;
        // A read that fails part-way through a line gives what it read: that line is the one not read.
        if (read == U_LINE_READ && line[length - 1] != '\n' && std::ferror(file))
            read = U_LINE_FAILED;
        // A regular file never keeps a read waiting: the Ctrl-C is asked at every line too.
        if (read == U_LINE_STOPPED || stop_reading(nullptr)) {
            if (pl_end_signal_pending() != 0)
                return false;   // the session is ending: nothing more is said or loaded
            ReportPendingBreak();
            CompileError("Cannot load '%s': stopped at its line %d; the workspace is left as it was.", name, number);
            return false;
        }
        if (read == U_LINE_END)
            return true;
        if (read == U_LINE_FAILED) {
            CompileError("Cannot load '%s': its line %d cannot be read (%s); the workspace is left as it was.", name,
                         number, std::strerror(read_error));
            return false;
        }
        if (static_cast<unsigned char>(line[0]) == kCtrlZ)
            return true;
        if (length > static_cast<size_t>(LINE_TOO_LONG_POS) && line[LINE_TOO_LONG_POS] != '\n') {
            ReplPrintf("\nInput line too long!\n");
            CompileError("Cannot load '%s': its line %d is longer than %d characters; the workspace is left as it was.",
                         name, number, LINE_TOO_LONG_POS);
            return false;
        }
        if (const void *nul = std::memchr(line, '\0', length)) {
            CompileError("Cannot load '%s': its line %d holds a NUL byte at character %d; the workspace is left as "
                         "it was.",
                         name, number, static_cast<int>(static_cast<const char *>(nul) - line + 1));
            return false;
        }
        text.append(line, length);
    }
}

}  // namespace

int AddLoadsubFile(const char *name)
{
    int free_slot = -1;
    for (int slot = 0; slot < LOADSUB_SLOTS; ++slot) {
        const char *held = bic->loadsub[slot];
        if (held == nullptr) {
            if (free_slot < 0)
                free_slot = slot;
        } else if (std::strcmp(held, name) == 0) {
            return slot;
        }
    }
    if (free_slot < 0) {
        CompileError("Too many loadsub files");
        return -1;
    }
    char *copy = strdup(name);
    if (copy == nullptr) {
        CompileError("Out of memory");
        return -1;
    }
    bic->loadsub[free_slot] = copy;
    return free_slot;
}

void FreeLoadsubFiles()
{
    for (char *&name : bic->loadsub) {
        std::free(name);
        name = nullptr;
    }
}

const char *OriginFileName(int32_t fileIndex)
{
    if (fileIndex == ORIGIN_MAIN)
        return bic->programFile;
    if (fileIndex > 0 && fileIndex <= LOADSUB_SLOTS && bic->loadsub[fileIndex - 1] != nullptr)
        return bic->loadsub[fileIndex - 1];
    return "";
}

int LoadProgram(const char *name, int loadsub, int verbose, bool *refused, bool *stopped)
{
    if (refused != nullptr)
        *refused = true;
    if (stopped != nullptr)
        *stopped = false;
    // A file that loads itself (or two that load each other) would nest without end.
    if (bic->loopDepth >= MAX_LOOP_DEPTH) {
        CompileError("Cannot load '%s': loads are nested %d deep already.", name, MAX_LOOP_DEPTH);
        return 0;
    }
    FILE *file = pl_fopen(name, "r");  // a FIFO without a writer reads as empty, never waits
    if (file == nullptr) {
        CompileError("Cannot open file '%s'", name);
        return 0;
    }
    // The file is read whole before the workspace changes: one that cannot be read whole leaves the
    // workspace, the program's name and the loadsub list as they were.
    std::string text;
    bool whole = false;
    try {
        whole = read_program_text(file, name, text);
    } catch (const std::bad_alloc &) {
        CompileError("Cannot load '%s': out of memory; the workspace is left as it was.", name);
    }
    std::fclose(file);
    if (!whole)
        return 0;
    int32_t index;
    if (loadsub) {
        int slot = AddLoadsubFile(name);
        if (slot < 0)
            return 0;
        index = slot + 1;
    } else {
        ClearWorkspace();
        FreeLoadsubFiles();
        // The name may be the program file name itself (a reload): copy through a local.
        char copy[BIC_NAME_SIZE];
        std::snprintf(copy, sizeof copy, "%s", name);
        std::memcpy(bic->programFile, copy, sizeof copy);
        index = ORIGIN_MAIN;
    }
    if (refused != nullptr)
        *refused = false;

    const uint8_t was_interactive = bic->interactive;
    bic->interactive = 0;
    int32_t stopped_at = 0;
    const int errors = ReadEvalText(text.data(), text.size(), index, &stopped_at);
    bic->interactive = was_interactive;
    ClearChanged();
    // The second Ctrl-C stops a load where it is: it says that the program is not whole.
    if (stopped != nullptr)
        *stopped = stopped_at > 0;
    if (stopped_at > 0)
        CompileError("The load of '%s' was stopped at its line %d: that line and the lines after it are not loaded.",
                     name, stopped_at);

    if (verbose) {
        int32_t lines_loaded = bic->lineCount > 0 ? bic->lineCount - 1 : 0;
        ReplPrintf("\t'%s', %d lines loaded.\n", name, lines_loaded);
    }
    return errors == 0 ? 1 : 0;
}
