// Program entry of the Tinkra console: option letters, the program file, the library and the session.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "basic/bic.h"
#include "basic/host.h"
#include "console/startup/session.h"
#include "console/startup/lib_init.h"
#include "console/startup/sim_start.h"
#include "platform/break_signal.h"
#include "platform/end_signal.h"
#include "platform/file_open.h"
#include "platform/files.h"
#include "platform/pipe_signal.h"
#include "platform/reaper.h"
#include "platform/size_signal.h"

int main(int argc, char **argv)
{
    uint8_t options[OPTION_FLAGS] = {};
    const char *program_file = nullptr;

    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (arg[0] == '-') {
            for (const char *p = arg + 1; *p != '\0'; ++p) {
                auto letter = static_cast<unsigned char>(*p);
                if (letter == 'v') {
                    std::printf("%s created %s\n", TINKRA_PROGRAM_NAME, BuildDateText());
                    std::fflush(stdout);
                    std::exit(0);
                }
                if (letter < OPTION_FLAGS)
                    options[letter] = 1;
            }
        } else if (program_file == nullptr) {
            program_file = arg;
        } else {
            std::fprintf(stderr, "File name %s ignored\n", arg);
        }
    }

    if (program_file != nullptr) {
        FILE *test = pl_fopen(program_file, "r");
        if (test == nullptr) {
            std::fprintf(stderr, "Cannot access file '%s'\n", pl_path_from_here(program_file).c_str());
            return 0;
        }
        std::fclose(test);
    }

    // A file-size limit (`ulimit -f`) fails the write that passes it, which says so and keeps the old
    // file, instead of ending the console with the instrument on.
    pl_file_size_signal_ignore();
    // Ctrl-C is counted from the start, whether the input is a terminal or a pipe: one pressed while
    // the simulated world starts is a Ctrl-C like any other, never the end of the process with the
    // world's folder left behind. It stays caught until the process ends (the session's end ignores
    // it once nothing is left for it to stop).
    pl_break_install();
    // The programs the console starts share its process group, as system() runs them, and it is the
    // reaper of what they start: a program whose parent died is still found when the console ends it.
    pl_reaper_install();
    // A printer, log, file or FIFO whose reader goes away fails its write (named, and the session
    // goes on) rather than ending the session with the program in it; so does a message of the
    // world's stop (a log it could not write), which must not end the process before the world's
    // folder is removed.
    pl_broken_pipe_ignore();
    // The simulated instrument must stand before the library touches any device.
    if (!StartSimulator()) {
        pl_end_signal_finish();
        return 1;
    }
    lib_init();
    int32_t status = RunSession(program_file, options);
    pl_end_signal_stage("stopping the simulated instrument");
    StopSimulator();   // after the session has shut the instrument down
    // Only now that the world has stopped: output whose reader has gone ends the process as it would
    // have ended without this program's handling.
    pl_broken_pipe_restore();
    // A session ended by a signal (or by the loss of its output) ends the process by that signal now,
    // writing out its output only as far as its reader takes it at once: the bound has stopped.
    pl_end_signal_finish();
    // The session's channels are closed: only its output may still hold text.
    std::fflush(stdout);
    return status == 0 ? 1 : 0;
}
