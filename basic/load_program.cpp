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
#include "basic/compile_error.h"
#include "basic/program_text.h"
#include "basic/repl_io.h"
#include "basic/workspace.h"
#include "platform/file_open.h"

int AddLoadsubFile(const char *name, bool *added)
{
    if (added != nullptr)
        *added = false;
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
    if (added != nullptr)
        *added = true;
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

namespace {

// What a main program's load sets aside: the workspace as it was, which comes back whole when the new
// program cannot be stored whole. (The printer and log files it closes as it begins stay closed.)
struct OldProgram {
    ProgramAside lines;
    char name[BIC_NAME_SIZE];
    char *loadsub[LOADSUB_SLOTS];
    uint8_t changed;
    uint32_t provenance;
};

// Sets the workspace aside for a new main program named `name`; false when memory for that cannot
// be had (nothing changed).
bool set_aside(OldProgram *old, const char *name)
{
    if (!SetProgramAside(&old->lines))
        return false;
    std::memcpy(old->name, bic->programFile, sizeof old->name);
    std::memcpy(old->loadsub, bic->loadsub, sizeof old->loadsub);
    old->changed = bic->changed;
    old->provenance = bic->provenance;
    CloseWorkspaceFiles();
    std::memset(bic->loadsub, 0, sizeof bic->loadsub);
    // The name may be the program file name itself (a reload): copied through a local.
    char copy[BIC_NAME_SIZE];
    std::snprintf(copy, sizeof copy, "%s", name);
    std::memcpy(bic->programFile, copy, sizeof copy);
    return true;
}

// A loadsub's new slot given up: freed when it still holds the name (a load the file ran may have
// freed the list meanwhile).
void free_loadsub_slot(int slot, const char *name)
{
    char *&held = bic->loadsub[slot];
    if (held != nullptr && std::strcmp(held, name) == 0) {
        std::free(held);
        held = nullptr;
    }
}

void keep_new(OldProgram *old)
{
    KeepNewProgram(&old->lines);
    for (char *held : old->loadsub)
        std::free(held);
}

void put_back(OldProgram *old)
{
    PutProgramBack(&old->lines);
    FreeLoadsubFiles();
    std::memcpy(bic->loadsub, old->loadsub, sizeof old->loadsub);
    std::memcpy(bic->programFile, old->name, sizeof old->name);
    bic->changed = old->changed;
    bic->provenance = old->provenance;
}

// Says why a load was refused once its text was read: a line that could not be stored, or memory that
// ran out before the text could go through the loop. Said even past a program's too many errors.
void say_refused(const char *name, int32_t line, int64_t listing)
{
    if (line > 0 && listing > 0)
        NotStoredError("Cannot load '%s': its line %d would be listed %lld characters long even as written, more "
                       "than %lld; the workspace is left as it was.",
                       name, line, static_cast<long long>(listing), static_cast<long long>(MAX_LISTING_LENGTH));
    else if (line > 0)
        NotStoredError("Cannot load '%s': out of memory at its line %d; the workspace is left as it was.", name, line);
    else
        NotStoredError("Cannot load '%s': out of memory; the workspace is left as it was.", name);
}

}  // namespace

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
    FILE *file = pl_fopen(name, "r");  // a FIFO without a writer is refused below, never waited on
    if (file == nullptr) {
        if (errno == ENOMEM)
            CompileError("Cannot open file '%s': %s", name, std::strerror(ENOMEM));
        else
            CompileError("Cannot open file '%s'", name);
        return 0;
    }
    // The file is read whole before the workspace changes: one that cannot be read whole leaves the
    // workspace, the program's name and the loadsub list as they were.
    std::string text;
    bool whole = false;
    const int64_t size_opened = ProgramFileSize(file);
    try {
        whole = ReadProgramText(file, name, size_opened, text);
    } catch (const std::bad_alloc &) {
        CompileError("Cannot load '%s': out of memory; the workspace is left as it was.", name);
    }
    std::fclose(file);
    if (!whole)
        return 0;

    // The new program is built apart: a main program in a table of its own while the workspace is set
    // aside, a loadsub file's lines behind the program's last line. Only once every line is stored does
    // it stand; a line that cannot be stored (memory, or a listing too long even as written) stops the
    // load there and the workspace is as it was before it.
    int32_t index;
    OldProgram old{};
    int32_t loadsub_from = 0;   // a loadsub's first line number: all it stores is from here on
    const LineTable *loadsub_table = bic->lineTable;
    const uint8_t was_changed = bic->changed;
    bool new_slot = false;
    if (loadsub) {
        int slot = AddLoadsubFile(name, &new_slot);
        if (slot < 0)
            return 0;
        index = slot + 1;
        loadsub_from = WorkspaceLines() == 0 ? 0 : LastLineNumber() + 1;
    } else {
        if (!set_aside(&old, name)) {
            say_refused(name, 0, 0);
            return 0;
        }
        index = ORIGIN_MAIN;
    }
    if (refused != nullptr)
        *refused = false;

    const int32_t outer_refused = bic->refusedLine;
    const int64_t outer_listing = bic->refusedListing;
    bic->refusedLine = 0;
    bic->refusedListing = 0;
    const uint8_t was_interactive = bic->interactive;
    bic->interactive = 0;
    int32_t stopped_at = 0;
    int errors = 0;
    bool out_of_memory = false;
    try {
        errors = ReadEvalText(text.data(), text.size(), index, &stopped_at);
    } catch (const std::bad_alloc &) {
        out_of_memory = true;
    }
    bic->interactive = was_interactive;
    const int32_t refused_line = bic->refusedLine;
    const int64_t refused_listing = bic->refusedListing;
    bic->refusedLine = outer_refused;
    bic->refusedListing = outer_listing;

    if (refused_line != 0 || out_of_memory) {
        if (loadsub) {
            // Unless a load the file ran has replaced the program meanwhile (its lines are not ours).
            if (bic->lineTable == loadsub_table)
                TakeBackLinesFrom(loadsub_from);
            bic->changed = was_changed;
            if (new_slot)
                free_loadsub_slot(index - 1, name);
        } else {
            put_back(&old);
        }
        if (refused != nullptr)
            *refused = true;
        say_refused(name, refused_line, refused_listing);
        return 0;
    }
    if (!loadsub)
        keep_new(&old);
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
