// A test double of the live-display module: its five entry points log their calls to $FAKE_LD_LOG.
// Built with FAKE_LD_NO_RUNLDCOMMAND it lacks RunLDCommand.
#include <cstdio>
#include <cstdlib>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

void log_line(const char *text, double value)
{
    const char *path = std::getenv("FAKE_LD_LOG");
    if (path == nullptr || *path == '\0')
        return;
    if (FILE *f = std::fopen(path, "a")) {
        std::fprintf(f, "%s %g\n", text, value);
        std::fclose(f);
    }
}

__attribute__((constructor)) void on_load() { log_line("loaded", 0); }
__attribute__((destructor)) void on_unload() { log_line("unloaded", 0); }

}  // namespace

EXPORT int SetLDNFringes(int n) { log_line("SetLDNFringes", n); return 0; }
EXPORT int SetLDPhaseRes(int r) { log_line("SetLDPhaseRes", r); return 0; }
EXPORT int SetLDVarnScale(double s) { log_line("SetLDVarnScale", s); return 0; }
EXPORT int SetLDMinArea(int a) { log_line("SetLDMinArea", a); return 0; }
#ifndef FAKE_LD_NO_RUNLDCOMMAND
EXPORT int RunLDCommand(const char *) { log_line("RunLDCommand", 0); return 0; }
#endif
