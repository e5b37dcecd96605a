// Loading and starting the simulated world named by WX_SIM, through its C entry points.
#include "console/startup/sim_start.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/dynlib.h"
#include "platform/end_signal.h"
#include "platform/write_now.h"

namespace {

using sim_start_fn = int32_t (*)(const char *);
using sim_stop_fn = void (*)();
using sim_text_fn = const char *(*)();

sim_stop_fn running_stop = nullptr;

// Without a world there is nothing of its own to take away at the end.
void nothing_more() {}

// Says why the world could not start, on standard error, never waiting on a reader that does not
// read: the end's watcher may already stand, and its bound must not run out in a message. It takes
// no memory: the world may not start for want of it.
void say_failure(const char *text, const char *detail)
{
    char line[1200];
    std::snprintf(line, sizeof line, "%s%s\n", text, detail);
    pl_say_now(line);
}

bool start_simulator()
{
    const char *scenario = std::getenv("WX_SIM");
    if (scenario == nullptr || scenario[0] == '\0') {
        // SIGTERM and SIGHUP still take the file being written with them.
        pl_end_signal_install(nothing_more);
        return true;
    }
    void *lib = pl_dl_open("libTinkraSim.so");
    if (lib == nullptr) {
        say_failure("Simulator: cannot load libTinkraSim.so: ", pl_dl_error());
        return false;
    }
    auto start = reinterpret_cast<sim_start_fn>(pl_dl_symbol(lib, "sim_start"));
    auto stop = reinterpret_cast<sim_stop_fn>(pl_dl_symbol(lib, "sim_stop"));
    auto error = reinterpret_cast<sim_text_fn>(pl_dl_symbol(lib, "sim_error"));
    auto config_dir = reinterpret_cast<sim_text_fn>(pl_dl_symbol(lib, "sim_config_dir"));
    auto remove_folder = reinterpret_cast<sim_stop_fn>(pl_dl_symbol(lib, "sim_remove_folder"));
    if (start == nullptr || stop == nullptr || error == nullptr || config_dir == nullptr || remove_folder == nullptr) {
        say_failure("Simulator: libTinkraSim.so lacks its entry points", "");
        pl_dl_close(lib);
        return false;
    }
    // A console ended by SIGTERM or SIGHUP (its terminal closed) takes the world's folder, with the
    // copy of the configuration folder it may hold, away with it; set before the world makes it.
    pl_end_signal_install(remove_folder);
    if (start(scenario) != 0) {
        say_failure(error(), "");
        // The world keeps what it read until it is stopped; the library stays loaded, since the
        // process ends at once.
        stop();
        pl_end_signal_remove();
        return false;
    }
    const char *dir = config_dir();
    if (dir[0] != '\0' && std::getenv("WX_CONFIG_DIR") == nullptr && setenv("WX_CONFIG_DIR", dir, 1) != 0) {
        // The world's own configuration folder could not be named: the console would read another.
        say_failure("Simulator: ", "Out of memory");
        stop();
        pl_end_signal_remove();
        return false;
    }
    running_stop = stop;
    return true;
}

}  // namespace

bool StartSimulator()
{
    // Memory refused before the world has started (the library's name, its folder) is said; the world
    // itself answers its own refusals with its message.
    try {
        return start_simulator();
    } catch (const std::bad_alloc &) {
        say_failure("Out of memory", "");
        return false;
    }
}

void StopSimulator()
{
    // A main thread that came free past the end's bound leaves the world to the forced end, whose
    // clean-up stops it: the two never stop it at once.
    pl_end_signal_leave_to_forced_end();
    if (running_stop != nullptr)
        running_stop();
    running_stop = nullptr;
    pl_end_signal_remove();
}
