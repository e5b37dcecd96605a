// Program loading: a main program or a loadsub file fed through the read-eval loop; the loadsub list.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "basic/bic.h"
#include "basic/repl_io.h"
#include "basic/compile_error.h"
#include "basic/run.h"
#include "basic/workspace.h"
#include "core/serial_port.h"
#include "platform/file_open.h"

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

int LoadProgram(const char *name, int loadsub, int verbose)
{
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
    int32_t index;
    if (loadsub) {
        int slot = AddLoadsubFile(name);
        if (slot < 0) {
            std::fclose(file);
            return 0;
        }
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

    const uint8_t was_interactive = bic->interactive;
    bic->interactive = 0;
    int errors = ReadEvalLoop(file, index, 0);
    std::fclose(file);
    bic->interactive = was_interactive;
    ClearChanged();

    if (verbose) {
        int32_t lines = bic->lineCount > 0 ? bic->lineCount - 1 : 0;
        ReplPrintf("\t'%s', %d lines loaded.\n", name, lines);
    }
    return errors == 0 ? 1 : 0;
}
